// A failed decode changes nothing: every kind of value a decode records,
// fresh, built through setters or decoded, is as it was after a decode that
// fails after reaching it, and so is a member the decode never reached but
// reset as absent.
#include "asn1/undo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "asn1/bit_string.h"
#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/type_ptr.h"
#include "frame/ref.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

ASN1SequenceOf* NewIntegerList(int32_t tagWord) {
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    EXPECT_EQ(list->SetTag(tagWord), QMK_OK);
    return list;
}

void AddInteger(ASN1SequenceOf* list, int32_t value) {
    Ref<ASN1Integer> element(NewInteger(value));
    ASSERT_EQ(list->AddElement(element.Get()), QMK_OK);
}

ASN1Choice* NewIntegerOrBoolean(int32_t tagWord) {
    auto* choice = new ASN1Choice();
    choice->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    choice->AddAlternative(FactoryOf<ASN1Boolean>(), 0);
    EXPECT_EQ(choice->SetTag(tagWord), QMK_OK);
    return choice;
}

// A CHOICE of six context-tagged INTEGERs, then INTEGER and BOOLEAN: the
// last two lie past the alternatives kept in the object.
ASN1Choice* NewChoiceOfEight() {
    auto* choice = new ASN1Choice();
    for (int32_t tag = 0x80; tag <= 0x85; ++tag)
        choice->AddAlternative(FactoryOf<ASN1Integer>(), tag);
    choice->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    choice->AddAlternative(FactoryOf<ASN1Boolean>(), 0);
    return choice;
}

ASN1TypePtr* NewIntegerHolder(int32_t tagWord) {
    return ASN1TypePtr::Make(FactoryOf<ASN1Integer>(), tagWord);
}

// [0] IMPLICIT SEQUENCE { INTEGER } with a shared member holding `value`.
ASN1Sequence* NewTaggedSequenceOfInteger(int32_t value) {
    auto* sequence = new ASN1Sequence();
    EXPECT_EQ(sequence->SetTag(0xA0), QMK_OK);
    Ref<ASN1Integer> member(NewInteger(value));
    EXPECT_EQ(sequence->AddMember(member.Get(), 0), QMK_OK);
    return sequence;
}

// A SEQUENCE of short content given as hex.
std::string SequenceHex(const std::string& content) {
    const std::vector<uint8_t> bytes = FromHex(content);
    return "30" + ToHex(std::vector<uint8_t>{static_cast<uint8_t>(bytes.size())}) + content;
}

// SEQUENCE { inner SEQUENCE { a INTEGER, member OPTIONAL }, last INTEGER }:
// an input whose inner SEQUENCE ends after `a` and whose last element is no
// INTEGER resets the member as absent, then fails.
class UnreachedMember : public ::testing::Test {
protected:
    void Build(IASN1Type* member, bool embedded) {
        outer_ = new ASN1Sequence();
        inner_ = new ASN1Sequence();
        a_ = NewInteger(1);
        last_ = NewInteger(3);
        ASSERT_EQ(inner_->AddMember(a_, 0), QMK_OK);
        ASSERT_EQ(embedded ? inner_->AddEmbeddedMember(member, 1) : inner_->AddMember(member, 1),
                  QMK_OK);
        ASSERT_EQ(outer_->AddMember(inner_, 0), QMK_OK);
        ASSERT_EQ(outer_->AddMember(last_, 0), QMK_OK);
    }
    // Releases what the last row built and builds around `member` (shared).
    void Rebuild(IASN1Type* member) {
        TearDown();
        Build(member, false);
    }
    void TearDown() override {
        for (ProtoType* value : {static_cast<ProtoType*>(outer_), static_cast<ProtoType*>(inner_),
                                 static_cast<ProtoType*>(a_), static_cast<ProtoType*>(last_)}) {
            if (value != nullptr) value->Release();
        }
    }

    static constexpr const char* kRefused = "3007 3003020105 0400";
    test::LiveObjectGuard live_;
    ASN1Sequence* outer_ = nullptr;
    ASN1Sequence* inner_ = nullptr;
    ASN1Integer* a_ = nullptr;
    ASN1Integer* last_ = nullptr;
};

TEST_F(UnreachedMember, IsPutBackAfterALaterFailure) {
    struct Row {
        const char* name;
        std::function<IASN1Type*()> make;  // the member, holding a value; one reference
    };
    const Row rows[] = {
        {"list with elements",
         [] {
             ASN1SequenceOf* list = NewIntegerList(0x80);
             AddInteger(list, 7);
             return static_cast<IASN1Type*>(list);
         }},
        {"holder holding the last reference of its value",
         [] {
             ASN1TypePtr* holder = NewIntegerHolder(0x80);
             Ref<ASN1Integer> value(NewInteger(8, 0x80));
             EXPECT_EQ(holder->SetValue(value.Get()), QMK_OK);
             return static_cast<IASN1Type*>(holder);
         }},
        {"CHOICE with a selection",
         [] {
             ASN1Choice* choice = NewIntegerOrBoolean(0x180);
             Ref<ASN1Integer> value(NewInteger(4));
             EXPECT_EQ(choice->SetValue(value.Get()), QMK_OK);
             return static_cast<IASN1Type*>(choice);
         }},
        {"SEQUENCE with a member",
         [] { return static_cast<IASN1Type*>(NewTaggedSequenceOfInteger(6)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IASN1Type* member = row.make();
        Rebuild(member);
        member->Release();
        const std::string before = EncodeHex(outer_);
        ASSERT_EQ(before.substr(0, 2), "30");
        EXPECT_EQ(DecodeAllHex(outer_, kRefused), QMK_E_ENCODING);
        EXPECT_EQ(EncodeHex(outer_), before);
        int32_t present = 0;
        inner_->GetPresent(1, &present);
        EXPECT_EQ(present, 1);
        EXPECT_EQ(IntOf(static_cast<IASN1Integer*>(a_)), 1) << "the member the decode reached is back too";
    }
}

TEST_F(UnreachedMember, DecodedBytesOfAnEmbeddedMemberComeBack) {
    // An embedded member of a class that cannot be reset keeps its value
    // when found absent, but not its decoded bytes: a long-form length.
    Ref<ASN1Integer> member(NewInteger(0, 0x80));
    Build(member.Get(), true);
    ASSERT_EQ(DecodeAllHex(outer_, "300D 3008020101 8081020105 020103"), QMK_OK);
    ASSERT_EQ(a_->SetInt(2), QMK_OK);
    const std::string before = EncodeHex(outer_);
    ASSERT_EQ(before, "300D30080201028081020105020103");
    EXPECT_EQ(DecodeAllHex(outer_, kRefused), QMK_E_ENCODING);
    EXPECT_EQ(EncodeHex(outer_), before);
    outer_->Release();
    inner_->Release();
    outer_ = inner_ = nullptr;
}

TEST_F(UnreachedMember, ReplacedSharedMemberIsTheOneAHostHolds) {
    // A shared member that cannot be reset is replaced by a new value when
    // found absent; after the failure the one the host holds is back in its
    // place, whether the SEQUENCE was decoded or built through setters.
    for (const bool decoded : {true, false}) {
        SCOPED_TRACE(decoded ? "decoded" : "built through setters");
        TearDown();
        outer_ = nullptr;
        Ref<ASN1Integer> member(NewInteger(0, 0x80));
        Build(member.Get(), false);
        if (decoded) {
            ASSERT_EQ(DecodeAllHex(outer_, "300B 3006020101800107 020103"), QMK_OK);
        } else {
            ASSERT_EQ(member->SetInt(7), QMK_OK);
        }
        const std::string before = EncodeHex(outer_);
        ASSERT_EQ(before, "300B3006020101800107020103");
        EXPECT_EQ(DecodeAllHex(outer_, kRefused), QMK_E_ENCODING);
        EXPECT_EQ(EncodeHex(outer_), before);
        ASSERT_EQ(member->SetInt(5), QMK_OK);
        EXPECT_EQ(EncodeHex(outer_), "300B3006020101800105020103");
    }
}

TEST_F(UnreachedMember, ValueAHostHoldsInADecodedMemberStaysInIt) {
    // The SEQUENCE was decoded, so the failed decode records it by its
    // bytes; the member, found absent and reset, gives up the value the host
    // holds. After the failure a change through that value is in the
    // encoding again.
    struct Row {
        const char* name;
        std::function<IASN1Type*()> make;  // the member, empty; one reference
        const char* decoded;               // outer SEQUENCE with the member holding 7
        std::function<IQmkInterface*(IASN1Type*)> held;  // the INTEGER inside; a reference
        const char* changed;                             // the same once it holds 9
    };
    auto query = [](IQmkInterface* value) {
        void* out = nullptr;
        if (value != nullptr) {
            EXPECT_EQ(value->QueryInterface(QMK_IID_IASN1Integer, &out), QMK_OK);
        }
        return static_cast<IQmkInterface*>(out);
    };
    const Row rows[] = {
        {"holder", [] { return static_cast<IASN1Type*>(NewIntegerHolder(0x80)); },
         "300B 3006020101800107 020103",
         [query](IASN1Type* member) {
             IASN1Type* value = nullptr;
             EXPECT_EQ(static_cast<ASN1TypePtr*>(member)->GetValue(&value), QMK_OK);
             IQmkInterface* out = query(value);
             if (value != nullptr) value->Release();
             return out;
         },
         "300B3006020101800109020103"},
        {"CHOICE", [] { return static_cast<IASN1Type*>(NewIntegerOrBoolean(0x180)); },
         "300D 3008020101A003020107 020103",
         [](IASN1Type* member) {
             void* out = nullptr;
             EXPECT_EQ(static_cast<ASN1Choice*>(member)->GetValue(QMK_IID_IASN1Integer, &out),
                       QMK_OK);
             return static_cast<IQmkInterface*>(out);
         },
         "300D3008020101A003020109020103"},
        {"list", [] { return static_cast<IASN1Type*>(NewIntegerList(0x80)); },
         "300D 3008020101A003020107 020103",
         [](IASN1Type* member) {
             void* out = nullptr;
             EXPECT_EQ(static_cast<ASN1SequenceOf*>(member)->GetElement(0, QMK_IID_IASN1Integer,
                                                                         &out),
                       QMK_OK);
             return static_cast<IQmkInterface*>(out);
         },
         "300D3008020101A003020109020103"},
        {"SEQUENCE with a shared member",
         [] { return static_cast<IASN1Type*>(NewTaggedSequenceOfInteger(0)); },
         "300D 3008020101A003020107 020103",
         [](IASN1Type* member) {
             void* out = nullptr;
             EXPECT_EQ(static_cast<ASN1Sequence*>(member)->GetMember(0, QMK_IID_IASN1Integer, &out),
                       QMK_OK);
             return static_cast<IQmkInterface*>(out);
         },
         "300D3008020101A003020109020103"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IASN1Type* member = row.make();
        Rebuild(member);
        ASSERT_EQ(DecodeAllHex(outer_, row.decoded), QMK_OK);
        Ref<IQmkInterface> held(row.held(member));
        member->Release();
        ASSERT_TRUE(held);
        const std::string before = EncodeHex(outer_);
        EXPECT_EQ(DecodeAllHex(outer_, kRefused), QMK_E_ENCODING);
        EXPECT_EQ(EncodeHex(outer_), before);
        ASSERT_EQ(static_cast<IASN1Integer*>(held.Get())->SetInt(9), QMK_OK);
        EXPECT_EQ(EncodeHex(outer_), row.changed);
    }
}

// Each kind of value as the first member of SEQUENCE { member, INTEGER }:
// an input whose member decodes and whose INTEGER does not leaves the
// member, fresh or decoded and then changed through a pointer the host
// holds, exactly as it was.
TEST(FailedDecode, LeavesEveryKindOfValueAsItWas) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        std::function<IASN1Type*()> make;  // a fresh member; one reference
        const char* element;               // an encoding the member decodes
        std::function<void(IASN1Type*)> change;  // a setter's change
    };
    const Row rows[] = {
        {"INTEGER with a value set at construction",
         [] { return static_cast<IASN1Type*>(NewInteger(2, 0x180)); }, "A003020105",
         [](IASN1Type* v) { static_cast<ASN1Integer*>(v)->SetInt(9); }},
        {"empty INTEGER", [] { return static_cast<IASN1Type*>(new ASN1Integer()); }, "020105",
         [](IASN1Type* v) { static_cast<ASN1Integer*>(v)->SetInt(-1); }},
        {"BIT STRING with a default tag",
         [] {
             auto* bits = new ASN1BitString();
             EXPECT_EQ(bits->SetTag(0x81), QMK_OK);
             return static_cast<IASN1Type*>(bits);
         },
         "81020780",
         [](IASN1Type* v) {
             const uint8_t two[] = {0x03};
             static_cast<ASN1BitString*>(v)->SetValue(two, 2);
         }},
        {"BIT STRING of bytes", [] { return static_cast<IASN1Type*>(new ASN1BitStringX()); },
         "030300ABCD",
         [](IASN1Type* v) {
             const uint8_t one[] = {0x01};
             static_cast<ASN1BitStringX*>(v)->SetValue(one, 1, 0);
         }},
        {"SEQUENCE",
         [] {
             auto* sequence = new ASN1Sequence();
             Ref<ASN1Integer> first(NewInteger(5));
             Ref<ASN1Boolean> flag(new ASN1Boolean());
             sequence->AddMember(first.Get(), 0);
             sequence->AddMember(flag.Get(), 1);
             sequence->SetPresent(1, 0);
             return static_cast<IASN1Type*>(sequence);
         },
         "30060201070101FF",
         [](IASN1Type* v) { static_cast<ASN1Sequence*>(v)->SetPresent(1, 0); }},
        {"CHOICE", [] { return static_cast<IASN1Type*>(NewIntegerOrBoolean(0)); }, "0101FF",
         [](IASN1Type* v) {
             Ref<ASN1Integer> value(NewInteger(4));
             static_cast<ASN1Choice*>(v)->SetValue(value.Get());
         }},
        {"SEQUENCE OF", [] { return static_cast<IASN1Type*>(NewIntegerList(0)); },
         "3006020101020102", [](IASN1Type* v) { AddInteger(static_cast<ASN1SequenceOf*>(v), 3); }},
        {"holder", [] { return static_cast<IASN1Type*>(NewIntegerHolder(0)); }, "020105",
         [](IASN1Type* v) {
             Ref<ASN1Integer> value(NewInteger(6));
             static_cast<ASN1TypePtr*>(v)->SetValue(value.Get());
         }},
    };
    for (const Row& row : rows) {
        for (const bool decoded : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (decoded ? ", decoded then changed" : ", fresh"));
            Ref<IASN1Type> member(row.make());
            Ref<ASN1Sequence> outer(new ASN1Sequence());
            Ref<ASN1Integer> last(NewInteger(3));
            ASSERT_EQ(outer->AddMember(member.Get(), 0), QMK_OK);
            ASSERT_EQ(outer->AddMember(last.Get(), 0), QMK_OK);
            if (decoded) {
                ASSERT_EQ(DecodeAllHex(outer.Get(), SequenceHex(std::string(row.element) + "020103")),
                          QMK_OK);
                row.change(member.Get());
            }
            const std::string before = EncodeHex(member.Get());
            EXPECT_EQ(DecodeAllHex(outer.Get(), SequenceHex(std::string(row.element) + "0400")),
                      QMK_E_ENCODING);
            EXPECT_EQ(EncodeHex(member.Get()), before);
            EXPECT_EQ(IntOf(static_cast<IASN1Integer*>(last.Get())), 3);
        }
    }
}

// The presence a host set on an entry, also one other than 0 and 1, is as
// it was after a decode that reached every entry and failed at the last,
// whether the members are embedded in the object (kept as one word of
// flags) or shared.
TEST(FailedDecode, KeepsThePresenceAHostSet) {
    test::LiveObjectGuard live;
    for (const bool embedded : {true, false}) {
        for (const int32_t presence : {0, 1, 5, -1}) {
            SCOPED_TRACE(std::string(embedded ? "embedded" : "shared") + " members, presence " +
                         std::to_string(presence));
            // SEQUENCE { first INTEGER, flag BOOLEAN OPTIONAL, last INTEGER }.
            Ref<ASN1Integer> first(NewInteger(1));
            Ref<ASN1Boolean> flag(new ASN1Boolean());
            Ref<ASN1Integer> last(NewInteger(3));
            Ref<ASN1Sequence> outer(new ASN1Sequence());
            for (const auto& [member, optional] :
                 {std::pair<IASN1Type*, int32_t>{first.Get(), 0}, {flag.Get(), 1},
                  {last.Get(), 0}}) {
                ASSERT_EQ(embedded ? outer->AddEmbeddedMember(member, optional)
                                   : outer->AddMember(member, optional),
                          QMK_OK);
            }
            ASSERT_EQ(outer->SetPresent(1, presence), QMK_OK);
            const std::string before = EncodeHex(outer.Get());
            // The first INTEGER decodes, the optional flag is passed over,
            // the last element is no INTEGER.
            EXPECT_EQ(DecodeAllHex(outer.Get(), "3005020105" "0400"), QMK_E_ENCODING);
            const int32_t expected[] = {1, presence, 1};
            for (int32_t i = 0; i < 3; ++i) {
                int32_t present = -2;
                ASSERT_EQ(outer->GetPresent(i, &present), QMK_OK);
                EXPECT_EQ(present, expected[i]) << "entry " << i;
            }
            EXPECT_EQ(EncodeHex(outer.Get()), before);
            EXPECT_EQ(IntOf(static_cast<IASN1Integer*>(first.Get())), 1);
        }
    }
}

// Each kind of value decoded from bytes that are not DER (a long-form
// length) as the first member of SEQUENCE { member, INTEGER }, the INTEGER
// then changed through the pointer the host holds: a decode that reaches
// the member with other bytes and fails after it leaves the member writing
// the bytes it was decoded from.
TEST(FailedDecode, DecodedMembersKeepTheirBytes) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        std::function<IASN1Type*()> make;  // a fresh member; one reference
        const char* decoded;               // what the member is decoded from
        const char* other;                 // another encoding the member decodes
    };
    const Row rows[] = {
        {"BOOLEAN", [] { return static_cast<IASN1Type*>(new ASN1Boolean()); }, "018101FF",
         "010100"},
        {"INTEGER", [] { return static_cast<IASN1Type*>(new ASN1Integer()); }, "02810105",
         "020107"},
        {"BIT STRING of bytes", [] { return static_cast<IASN1Type*>(new ASN1BitStringX()); },
         "03810200AB", "030200CD"},
        {"CHOICE", [] { return static_cast<IASN1Type*>(NewIntegerOrBoolean(0)); }, "02810105",
         "0101FF"},
        {"SEQUENCE OF", [] { return static_cast<IASN1Type*>(NewIntegerList(0)); },
         "308103020101", "3003020102"},
        {"SEQUENCE",
         [] {
             auto* sequence = new ASN1Sequence();
             Ref<ASN1Integer> first(NewInteger(0));
             sequence->AddMember(first.Get(), 0);
             return static_cast<IASN1Type*>(sequence);
         },
         "308103020101", "3003020102"},
        {"holder", [] { return static_cast<IASN1Type*>(NewIntegerHolder(0)); }, "02810105",
         "020107"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IASN1Type> member(row.make());
        Ref<ASN1Sequence> outer(new ASN1Sequence());
        Ref<ASN1Integer> last(NewInteger(0));
        ASSERT_EQ(outer->AddMember(member.Get(), 0), QMK_OK);
        ASSERT_EQ(outer->AddMember(last.Get(), 0), QMK_OK);
        ASSERT_EQ(DecodeAllHex(outer.Get(), SequenceHex(std::string(row.decoded) + "020103")),
                  QMK_OK);
        ASSERT_EQ(last->SetInt(9), QMK_OK);
        const std::string before = EncodeHex(outer.Get());
        ASSERT_EQ(before, SequenceHex(std::string(row.decoded) + "020109"));
        EXPECT_EQ(DecodeAllHex(outer.Get(), SequenceHex(std::string(row.other) + "0400")),
                  QMK_E_ENCODING);
        EXPECT_EQ(EncodeHex(outer.Get()), before);
    }
}

// A value inside a decoded member, held by the host across a failed decode,
// is still the one its container writes: a change through it afterwards is
// in the next encoding. The container is unchanged (the decode recorded it
// by its bytes), or changed elsewhere first, or built through setters; the
// member comes before the refused element or after it (never reached, but
// decoded again with the container's saved bytes).
TEST(FailedDecode, KeepsTheValuesAHostHolds) {
    test::LiveObjectGuard live;
    struct Row {
        const char* name;
        std::function<IASN1Type*()> make;  // a fresh member; one reference
        const char* decoded;               // what the member holds, as decoded
        const char* other;                 // another encoding the member decodes
        std::function<IASN1Integer*(IASN1Type*)> held;  // the INTEGER inside; a reference
        const char* changed;  // the member once the held INTEGER is 5
    };
    auto element = [](IASN1Type* member) {
        void* out = nullptr;
        EXPECT_EQ(static_cast<ASN1SequenceOf*>(member)->GetElement(1, QMK_IID_IASN1Integer, &out),
                  QMK_OK);
        return static_cast<IASN1Integer*>(out);
    };
    auto selection = [](IASN1Type* member) {
        void* out = nullptr;
        EXPECT_EQ(static_cast<ASN1Choice*>(member)->GetValue(QMK_IID_IASN1Integer, &out), QMK_OK);
        return static_cast<IASN1Integer*>(out);
    };
    const Row rows[] = {
        {"element of a list", [] { return static_cast<IASN1Type*>(NewIntegerList(0)); },
         "3006020101020102", "3003020107", element, "3006020101020105"},
        {"element of a list refused at its own header",
         [] { return static_cast<IASN1Type*>(NewIntegerList(0)); }, "3006020101020102", "020107",
         element, "3006020101020105"},
        {"value of a holder", [] { return static_cast<IASN1Type*>(NewIntegerHolder(0)); },
         "020102", "020107",
         [](IASN1Type* member) {
             IASN1Type* value = nullptr;
             EXPECT_EQ(static_cast<ASN1TypePtr*>(member)->GetValue(&value), QMK_OK);
             void* out = nullptr;
             if (value != nullptr) {
                 value->QueryInterface(QMK_IID_IASN1Integer, &out);
                 value->Release();
             }
             return static_cast<IASN1Integer*>(out);
         },
         "020105"},
        {"selection of a CHOICE", [] { return static_cast<IASN1Type*>(NewIntegerOrBoolean(0)); },
         "020102", "0101FF", selection, "020105"},
        {"selection of a CHOICE past its sixth alternative",
         [] { return static_cast<IASN1Type*>(NewChoiceOfEight()); }, "020102", "0101FF",
         selection, "020105"},
    };
    enum class Before { kDecoded, kContainerChanged, kBuiltBySetters };
    for (const Row& row : rows) {
        for (const Before before : {Before::kDecoded, Before::kContainerChanged,
                                    Before::kBuiltBySetters}) {
            for (const bool reached : {true, false}) {
                SCOPED_TRACE(std::string(row.name) + " " +
                             std::to_string(static_cast<int>(before)) +
                             (reached ? " reached" : " never reached"));
                Ref<IASN1Type> member(row.make());
                Ref<ASN1Sequence> outer(new ASN1Sequence());
                Ref<ASN1Integer> last(NewInteger(3));
                ASSERT_EQ(outer->AddMember(reached ? member.Get() : last.Get(), 0), QMK_OK);
                ASSERT_EQ(outer->AddMember(reached ? last.Get() : member.Get(), 0), QMK_OK);
                // SEQUENCE { member, last } or SEQUENCE { last, member }.
                auto outerHex = [reached](const std::string& memberHex, const char* lastHex) {
                    return SequenceHex(reached ? memberHex + lastHex : lastHex + memberHex);
                };
                if (before == Before::kBuiltBySetters) {
                    // The same content, decoded into the member alone and then
                    // changed, so that nothing holds decoded bytes.
                    ASSERT_EQ(DecodeAllHex(member.Get(), row.decoded), QMK_OK);
                    Ref<IASN1Integer> first(row.held(member.Get()));
                    ASSERT_TRUE(first);
                    ASSERT_EQ(first->SetInt(2), QMK_OK);
                } else {
                    ASSERT_EQ(DecodeAllHex(outer.Get(), outerHex(row.decoded, "020103")), QMK_OK);
                    if (before == Before::kContainerChanged) {
                        ASSERT_EQ(last->SetInt(3), QMK_OK);
                    }
                }
                Ref<IASN1Integer> held(row.held(member.Get()));
                ASSERT_TRUE(held);
                EXPECT_EQ(DecodeAllHex(outer.Get(), outerHex(row.other, "0400")), QMK_E_ENCODING);
                EXPECT_EQ(EncodeHex(outer.Get()), outerHex(row.decoded, "020103"));
                ASSERT_EQ(held->SetInt(5), QMK_OK);
                EXPECT_EQ(EncodeHex(outer.Get()), outerHex(row.changed, "020103"));
            }
        }
    }
}

// What a decode saves to put a value back (the bytes of an INTEGER built
// through setters, as a private key's numbers are) is wiped when the decode
// ends, whether it succeeds or fails: in the log's store, and in the record
// itself for a short value.
TEST(FailedDecode, SavedBytesDoNotOutliveTheDecode) {
    test::LiveObjectGuard live;
    for (const size_t length : {size_t{40}, size_t{6}}) {
        std::vector<uint8_t> secret(length);
        for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(0x3C + 7 * i);
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (fails ? " bytes, failed decode" : " bytes, decode"));
            Ref<ASN1Integer> number(new ASN1Integer());
            ASSERT_EQ(number->SetValue(secret.data(), static_cast<uint32_t>(secret.size())), QMK_OK);
            Ref<ASN1Sequence> outer(new ASN1Sequence());
            ASSERT_EQ(outer->AddMember(number.Get(), 0), QMK_OK);
            EXPECT_EQ(DecodeAllHex(outer.Get(), fails ? "30020400" : "3003020105"),
                      fails ? QMK_E_ENCODING : QMK_OK);
            for (const std::span<const uint8_t> kept :
                 {UndoLog::ThreadArena(), UndoLog::ThreadRecords()}) {
                ASSERT_FALSE(kept.empty());
                EXPECT_EQ(std::search(kept.begin(), kept.end(), secret.begin(), secret.end()),
                          kept.end());
            }
        }
    }
}

}  // namespace
}  // namespace qmk::asn1
