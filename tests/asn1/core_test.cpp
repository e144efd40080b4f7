// DER headers, tag words, explicit wrapping, creation functions, cloning and
// the member holder, checked on NULL values.
#include <gtest/gtest.h>

#include "asn1/der.h"
#include "asn1/null.h"
#include "asn1/type_ptr.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// Checks how DER headers are read and written, how a tag word changes the encoding of a value, and
// how objects are created, cloned and kept in a holder. The header and tag tests run tables of hex
// strings; the object tests follow lifetimes through the count Release returns and through the
// guard's Delta, the number of live objects since the guard was made. Objects are raw pointers
// here, so a test must release by hand each reference it creates, queries or is handed.
struct HeaderCase {
    const char* name;
    const char* bytes;
    // The two readers get separate expectations because a length of five octets fits only the
    // 64-bit one.
    bool ok32;
    bool ok64;
    // Both lengths are compared only for a reader that accepts the input, so rows refused by both
    // hold zeros.
    uint32_t headerLength;
    uint64_t contentLength;
};

TEST(DerHeader, ParsesBothWidths) {
    // The inputs are bare headers: 0405 announces five content octets that are absent and still
    // parses, so these readers do not compare the length with the input. In 0484FFFFFFFF the
    // header is the identifier, the octet 84 and four length octets, six in all.
    const HeaderCase cases[] = {
        {"short form", "0405", true, true, 2, 5},
        {"non-minimal long form accepted", "048105", true, true, 3, 5},
        {"two octets", "04820100", true, true, 4, 256},
        {"four octets", "0484FFFFFFFF", true, true, 6, 0xFFFFFFFFu},
        {"indefinite refused", "0480", false, false, 0, 0},
        {"five octets only in 64-bit reader", "04850100000000", false, true, 7, 0x100000000ull},
        {"nine octets refused", "0489010000000000000000", false, false, 0, 0},
        {"length octets past input", "048201", false, false, 0, 0},
        {"one byte", "04", false, false, 0, 0},
        {"high tag number read as 31", "1F05", true, true, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = FromHex(c.bytes);
        Header h{};
        ASSERT_EQ(ParseHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), &h), c.ok32);
        if (c.ok32) {
            EXPECT_EQ(h.headerLength, c.headerLength);
            EXPECT_EQ(h.contentLength, c.contentLength);
        }
        Header64 h64{};
        ASSERT_EQ(ParseHeader64(bytes.data(), static_cast<uint32_t>(bytes.size()), &h64), c.ok64);
        if (c.ok64) {
            EXPECT_EQ(h64.headerLength, c.headerLength);
            EXPECT_EQ(h64.contentLength, c.contentLength);
        }
    }
    // The table has no column for the tag number, so this input is parsed once more. The low five
    // bits of 1F are taken as number 31, and 05 is the length, not a continued tag number.
    Header h{};
    auto hi = FromHex("1F05");
    ASSERT_TRUE(ParseHeader(hi.data(), 2, &h));
    EXPECT_EQ(h.number, 31);
}

TEST(DerHeader, WritesMinimalLengths) {
    // The rows sit where the header grows: 127 is the last length held in one octet, 128 needs 81
    // 80, and 256 needs two length octets after 82.
    const struct {
        uint64_t length;
        const char* header;
    } cases[] = {{0, "3000"},
                 {127, "307F"},
                 {128, "308180"},
                 {255, "3081FF"},
                 {256, "30820100"},
                 {65536, "3083010000"},
                 {0xFFFFFFFFull, "3084FFFFFFFF"},
                 {0x100000000ull, "30850100000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t out[16] = {};
        uint32_t n = WriteHeader64(kTagSequence, kClassUniversal, true, c.length, out);
        EXPECT_EQ(ToHex(out, n), c.header);
        // A null output only asks for the size, which must equal the count really written so that
        // a caller can allocate first.
        EXPECT_EQ(WriteHeader64(kTagSequence, kClassUniversal, true, c.length, nullptr), n);
        // The 32-bit writer cannot take the last row: the cast would turn 0x100000000 into 0.
        if (c.length <= 0xFFFFFFFFull) {
            uint8_t out32[16] = {};
            uint32_t n32 = WriteHeader(kTagSequence, kClassUniversal, true,
                                       static_cast<uint32_t>(c.length), out32);
            EXPECT_EQ(ToHex(out32, n32), c.header);
        }
    }
}

// The caller owns the one reference returned and must release it.
IASN1Type* NewNull() {
    return static_cast<IASN1Type*>(CreateInstance<ASN1Null>());
}

TEST(TaggedValue, TagWordsChooseIdentifier) {
    test::LiveObjectGuard live;
    // Word 0 keeps the universal identifier 05, and a word below 0x100 replaces it. Bit 0x100
    // instead wraps the whole value: for 0x1C5 the low byte C5 gains the constructed bit 0x20 and
    // becomes E5, followed by length 02 and the untouched 0500.
    const struct {
        int32_t tag;
        const char* der;
    } cases[] = {{0, "0500"},         {0x82, "8200"},      {0x40 | 3, "4300"},
                 {0x180, "A0020500"}, {0x1C5, "E5020500"}, {0x100, "20020500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        IASN1Type* v = NewNull();
        ASSERT_EQ(v->SetTag(c.tag), QMK_OK);
        EXPECT_EQ(EncodeHex(v), c.der);
        auto bytes = FromHex(c.der);
        uint32_t used = 0;
        EXPECT_EQ(v->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used), QMK_OK);
        EXPECT_EQ(used, bytes.size());
        v->Release();
    }
}

TEST(TaggedValue, DecodeErrors) {
    test::LiveObjectGuard live;
    // QMK_E_HEADER stands for a length that is unreadable or runs past the input, QMK_E_ENCODING
    // for a wrong identifier or content. The identifier is judged first: BF0500 also announces
    // more than it holds, yet gives QMK_E_ENCODING. In A003050000 the inner value uses two of the
    // three wrapped octets, and the one left over is refused.
    const struct {
        const char* name;
        int32_t tag;
        const char* input;
        uint32_t code;
    } cases[] = {
        {"content past input", 0, "0501", QMK_E_HEADER},
        {"non-empty NULL", 0, "050100", QMK_E_ENCODING},
        {"wrong tag", 0, "0400", QMK_E_ENCODING},
        {"constructed form", 0, "2500", QMK_E_ENCODING},
        {"implicit tag expected", 0x82, "0500", QMK_E_ENCODING},
        {"implicit primitive stays primitive", 0x82, "A200", QMK_E_ENCODING},
        {"explicit wrapper primitive", 0x180, "80020500", QMK_E_ENCODING},
        {"explicit inner leaves bytes", 0x180, "A003050000", QMK_E_ENCODING},
        {"explicit indefinite", 0x180, "A080050000", QMK_E_HEADER},
        {"explicit content past input", 0x180, "A0050500", QMK_E_HEADER},
        {"high tag number", 0x180, "BF0500", QMK_E_ENCODING},
        {"empty input", 0, "", QMK_E_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IASN1Type* v = NewNull();
        ASSERT_EQ(v->SetTag(c.tag), QMK_OK);
        auto bytes = FromHex(c.input);
        uint32_t used = 77;
        EXPECT_EQ(v->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used), c.code);
        v->Release();
    }
}

TEST(TaggedValue, EncodeRespectsCapacity) {
    test::LiveObjectGuard live;
    IASN1Type* v = NewNull();
    ASSERT_EQ(v->SetTag(0x180), QMK_OK);
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // n carries the capacity in and the needed size out. The wrapped value takes four octets,
    // A0020500, so three is one too few, and the first octet must stay 0xEE.
    uint32_t n = 3;
    EXPECT_EQ(v->Encode(out, &n), QMK_E_SIZE);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(out[0], 0xEE);
    v->Release();
}

TEST(TaggedValue, SetTagRefusesHighTagNumber) {
    test::LiveObjectGuard live;
    IASN1Type* v = NewNull();
    // The low five bits of 0x9F are 31, the DER mark for a longer tag number, so the word is
    // refused with or without the explicit bit. 0x9E, number 30, is the highest that passes.
    EXPECT_EQ(v->SetTag(0x9F), QMK_E_INVALIDARG);
    EXPECT_EQ(v->SetTag(0x19F), QMK_E_INVALIDARG);
    // Starting at -1 proves that GetTag wrote the 0, and so that the refused calls left the old
    // word in place.
    int32_t tag = -1;
    EXPECT_EQ(v->GetTag(&tag), QMK_OK);
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(v->SetTag(0x9E), QMK_OK);
    EXPECT_EQ(v->ResetTag(), QMK_OK);
    EXPECT_EQ(v->GetTag(&tag), QMK_OK);
    EXPECT_EQ(tag, 0);
    v->Release();
}

TEST(Creation, FactoryQueryAndClone) {
    test::LiveObjectGuard live;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateFromFactory(FactoryOf<ASN1Null>(), QMK_IID_IASN1Null, &out), QMK_OK);
    ASSERT_NE(out, nullptr);
    auto* null = static_cast<IASN1Null*>(out);
    EXPECT_EQ(live.Delta(), 1);
    test::ExpectSameInterface(out, QMK_IID_IQmkInterface);

    // A void pointer holds the address of the interface asked for and may be cast only to that
    // type, so reaching IASN1Type takes a query.
    void* type = nullptr;
    ASSERT_EQ(null->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    auto* t = static_cast<IASN1Type*>(type);
    test::ExpectFactory(t, FactoryOf<ASN1Null>());
    EXPECT_EQ(t->SetTag(0x83), QMK_OK);
    void* copy = nullptr;
    ASSERT_EQ(t->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
    EXPECT_EQ(live.Delta(), 2);
    auto* c = static_cast<IASN1Type*>(copy);
    int32_t tag = 0;
    EXPECT_EQ(c->GetTag(&tag), QMK_OK);
    EXPECT_EQ(tag, 0x83);
    EXPECT_EQ(c->SetTag(0), QMK_OK);
    EXPECT_EQ(t->GetTag(&tag), QMK_OK);
    EXPECT_EQ(tag, 0x83) << "clone shares state with its original";
    EXPECT_EQ(c->Release(), 0u);

    test::ExpectCloneRefused(t, QMK_IID_IASN1OctetString);
    EXPECT_EQ(live.Delta(), 1);
    // t and null are two references to one object, so only the second release reports 0.
    t->Release();
    EXPECT_EQ(null->Release(), 0u);

    // A non-null start shows that a refused interface clears the pointer.
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateFromFactory(FactoryOf<ASN1Null>(), QMK_IID_IASN1OctetString, &out),
              QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(Creation, OneCountThroughEveryInterfaceAndHostSlots) {
    test::LiveObjectGuard live;
    void* out = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<ASN1Null>(), QMK_IID_IASN1Type, &out), QMK_OK);
    // Slots as a host calls them: 0 AddRef, 2 QueryInterface, 5 Encode, 1 Release.
    EXPECT_EQ(test::CallSlot<uint32_t>(out, 0), 2u);
    void* primary = nullptr;
    EXPECT_EQ(test::CallSlot<uint32_t>(out, 2, int32_t{QMK_IID_IASN1Null}, &primary), QMK_OK);
    // One count serves both pointers: creation 1, AddRef 2, the query 3, and this AddRef 4. The
    // releases below may therefore go through either pointer.
    EXPECT_EQ(test::CallSlot<uint32_t>(primary, 0), 4u);
    uint32_t n = 0;
    EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*>(out, 5, nullptr, &n)), QMK_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(test::CallSlot<uint32_t>(primary, 1), 3u);
    EXPECT_EQ(test::CallSlot<uint32_t>(primary, 1), 2u);
    EXPECT_EQ(test::CallSlot<uint32_t>(out, 1), 1u);
    EXPECT_EQ(test::CallSlot<uint32_t>(out, 1), 0u);
}

TEST(Holder, CreatesFromStoredIdentity) {
    test::LiveObjectGuard live;
    ASN1TypePtr* holder = ASN1TypePtr::Make(FactoryOf<ASN1Null>(), 0x82);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->IsEmpty(), 1);
    EXPECT_EQ(live.Delta(), 1);
    // The holder knows only a factory and a tag word so far. Encoding makes the value on demand,
    // which is why Delta rises from 1 to 2 and IsEmpty turns to 0.
    EXPECT_EQ(EncodeHex(holder), "8200");
    EXPECT_EQ(holder->IsEmpty(), 0);
    EXPECT_EQ(live.Delta(), 2);
    void* nullIface = nullptr;
    ASSERT_EQ(holder->QueryInterface(QMK_IID_IASN1Null, &nullIface), QMK_OK);
    IASN1Type* held = nullptr;
    ASSERT_EQ(holder->GetValue(&held), QMK_OK);
    void* heldNull = nullptr;
    ASSERT_EQ(held->QueryInterface(QMK_IID_IASN1Null, &heldNull), QMK_OK);
    EXPECT_EQ(heldNull, nullIface) << "the holder answers with the held value's interface";
    // GetValue and both queries each handed out a reference to the held value, so three releases
    // come before the holder's own.
    static_cast<IQmkInterface*>(heldNull)->Release();
    static_cast<IQmkInterface*>(nullIface)->Release();
    held->Release();
    EXPECT_EQ(holder->Release(), 0u);
}

TEST(Holder, EmptyAndUntypedAnswers257) {
    test::LiveObjectGuard live;
    // Without a factory the holder has nothing to create a value from, so calls that need one
    // answer QMK_E_NOVALUE and clear their output pointers.
    ASN1TypePtr* holder = ASN1TypePtr::Make();
    uint32_t n = 0;
    EXPECT_EQ(holder->Encode(nullptr, &n), QMK_E_NOVALUE);
    IASN1Type* held = reinterpret_cast<IASN1Type*>(1);
    EXPECT_EQ(holder->GetValue(&held), QMK_E_NOVALUE);
    EXPECT_EQ(held, nullptr);
    void* q = reinterpret_cast<void*>(1);
    EXPECT_EQ(holder->QueryInterface(QMK_IID_IASN1Type, &q), QMK_E_NOVALUE);
    EXPECT_EQ(q, nullptr);
    holder->Release();
}

TEST(Holder, SetValueSharesAndReplaces) {
    test::LiveObjectGuard live;
    ASN1TypePtr* holder = ASN1TypePtr::Make();
    IASN1Type* v = NewNull();
    EXPECT_EQ(holder->SetValue(v), QMK_OK);
    EXPECT_EQ(v->Release(), 1u) << "holder keeps its own reference";
    // The holder now has the last reference to v, so replacing it with null destroys the value,
    // and v must not be used from here on.
    EXPECT_EQ(holder->SetValue(nullptr), QMK_OK);
    EXPECT_EQ(holder->IsEmpty(), 1);
    EXPECT_EQ(live.Delta(), 1);
    holder->Release();
}

}  // namespace
}  // namespace qmk::asn1
