// The blocks values are made in: a value whose constructor refuses gives its
// block back, through the creation function (no-throw allocation) and
// through Clone (throwing allocation) alike; the sanitizer build's leak
// check sees a block that is not given back.
#include <gtest/gtest.h>

#include <cstdint>

#include "asn1/value.h"
#include "qmk/asn1_scalars.h"
#include "qmk/ids.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

// A NULL value that refuses to be made while `refuse` is set, and refuses
// every copy, after its bases and its counted level were made.
class Refusing final : public Value<Refusing, TaggedType, IASN1Null> {
public:
    static inline bool refuse = false;

    Refusing() {
        if (refuse) throw QmkException(QMK_E_NOTSUPPORTED);
    }
    Refusing(const Refusing& other) : Value(other) { throw QmkException(QMK_E_OUTOFMEMORY); }

    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        if (iid == QMK_IID_IASN1Type) return Give<IASN1TypeEx>(out);
        return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
    uint8_t GetUniversalTag() const override { return kTagNull; }
    bool IsConstructed() const override { return false; }
    uint32_t EncodeContent(uint8_t*, uint32_t* length) override {
        *length = 0;
        return QMK_OK;
    }
    uint32_t DecodeContent(const uint8_t*, uint32_t length) override {
        return length == 0 ? QMK_OK : QMK_E_ENCODING;
    }

private:
    LiveCount live_;
};

TEST(ValueBlocks, RefusedConstructionGivesItsBlockBack) {
    test::LiveObjectGuard live;
    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<Refusing>(), QMK_IID_IASN1Type, &made), QMK_OK);
    auto* value = static_cast<IASN1Type*>(made);
    EXPECT_EQ(live.Delta(), 1);

    struct Case {
        const char* name;
        uint32_t (*attempt)(IASN1Type* value, void** out);
        uint32_t code;
    } cases[] = {
        {"creation function",
         [](IASN1Type*, void** out) {
             Refusing::refuse = true;
             const uint32_t rc = CreateFromFactory(FactoryOf<Refusing>(), QMK_IID_IASN1Type, out);
             Refusing::refuse = false;
             return rc;
         },
         QMK_E_NOTSUPPORTED},
        {"clone", [](IASN1Type* from, void** out) { return from->Clone(QMK_IID_IASN1Type, out); },
         QMK_E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the second attempt takes the block a first one gave back.
        for (int round = 0; round < 2; ++round) {
            void* out = reinterpret_cast<void*>(1);
            EXPECT_EQ(c.attempt(value, &out), c.code);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(live.Delta(), 1);
        }
    }
    // A value made after the refusals works in whatever block it got.
    void* again = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<Refusing>(), QMK_IID_IASN1Type, &again), QMK_OK);
    uint8_t der[2] = {};
    uint32_t length = sizeof(der);
    EXPECT_EQ(static_cast<IASN1Type*>(again)->Encode(der, &length), QMK_OK);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(der[0], 0x05);
    EXPECT_EQ(der[1], 0x00);
    static_cast<IASN1Type*>(again)->Release();
    value->Release();
}

}  // namespace
}  // namespace qmk::asn1
