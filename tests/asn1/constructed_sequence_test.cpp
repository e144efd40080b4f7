// SEQUENCE and SET: the member walk, optional and required members, presence,
// member list operations, ownership of shared and embedded members, cloning
// and the interface tables.
#include <gtest/gtest.h>

#include <vector>

#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set.h"
#include "asn1/type_ptr.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

std::vector<int32_t> PresentFlags(ASN1Collection* c) {
    std::vector<int32_t> flags;
    for (int32_t i = 0; i < c->MemberCount(); ++i) {
        int32_t p = -1;
        c->GetPresent(i, &p);
        flags.push_back(p);
    }
    return flags;
}

// SEQUENCE { INTEGER, [0] IMPLICIT INTEGER OPTIONAL, BOOLEAN (optional or not) }
class ThreeMembers : public ::testing::Test {
protected:
    void Build(bool booleanOptional) {
        seq_ = new ASN1Sequence();
        auto* first = NewInteger(0);
        auto* second = NewInteger(0, 0x80);
        auto* third = new ASN1Boolean();
        ASSERT_EQ(seq_->AddMember(first, 0), QMK_OK);
        ASSERT_EQ(seq_->AddMember(second, 1), QMK_OK);
        ASSERT_EQ(seq_->AddMember(third, booleanOptional ? 1 : 0), QMK_OK);
        first->Release();
        second->Release();
        third->Release();
    }
    void TearDown() override {
        if (seq_ != nullptr) seq_->Release();
    }

    test::LiveObjectGuard live_;
    ASN1Sequence* seq_ = nullptr;
};

TEST_F(ThreeMembers, MemberWalk) {
    const struct {
        const char* name;
        bool booleanOptional;
        const char* input;
        uint32_t code;
        std::vector<int32_t> present;
    } cases[] = {
        {"optional member absent", false, "3006020105 0101FF", QMK_OK, {1, 0, 1}},
        {"all present", false, "3009020105 800107 0101FF", QMK_OK, {1, 1, 1}},
        {"required member missing", false, "3003020105", QMK_E_ENCODING, {}},
        {"optional trailing member missing", true, "3003020105", QMK_OK, {1, 0, 0}},
        {"input left over", true, "3009020105 800107 020106", QMK_E_ENCODING, {}},
        {"required member of the wrong type keeps its code",
         false,
         "30030101FF",
         QMK_E_ENCODING,
         {}},
        {"required member runs past the content", false, "30020201", QMK_E_HEADER, {}},
        {"empty content with required members", false, "3000", QMK_E_ENCODING, {}},
        {"SET identifier", false, "3106020105 0101FF", QMK_E_ENCODING, {}},
        {"primitive form", false, "1006020105 0101FF", QMK_E_ENCODING, {}},
        {"content past input", false, "3007020105 0101FF", QMK_E_HEADER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.booleanOptional);
        uint32_t used = 0;
        ASSERT_EQ(DecodeHex(seq_, c.input, &used), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(PresentFlags(seq_), c.present);
            auto bytes = FromHex(c.input);
            EXPECT_EQ(used, bytes.size());
            EXPECT_EQ(EncodeHex(seq_), ToHex(bytes)) << "decoded input re-encodes byte for byte";
            EXPECT_EQ(IntOf(seq_->MemberAt(0)), 5);
        }
        seq_->Release();
        seq_ = nullptr;
    }
}

TEST_F(ThreeMembers, AbsentMemberLeavesNoEarlierValue) {
    Build(true);
    ASSERT_EQ(DecodeHex(seq_, "3009020105 800107 0101FF"), QMK_OK);
    IASN1Type* before = seq_->MemberAt(1);
    before->AddRef();
    EXPECT_EQ(IntOf(before), 7);

    ASSERT_EQ(DecodeHex(seq_, "3006020106 0101FF"), QMK_OK);
    EXPECT_EQ(PresentFlags(seq_), (std::vector<int32_t>{1, 0, 1}));
    IASN1Type* after = seq_->MemberAt(1);
    EXPECT_NE(after, before) << "the old value must not stay reachable";
    void* p = nullptr;
    ASSERT_EQ(after->QueryInterface(QMK_IID_IASN1Integer, &p), QMK_OK);
    uint32_t length = 99;
    EXPECT_EQ(static_cast<IASN1Integer*>(p)->GetValue(nullptr, &length, 0), QMK_OK);
    EXPECT_EQ(length, 0u) << "a fresh value of the member's type";
    static_cast<IASN1Integer*>(p)->Release();
    int32_t tag = 0;
    after->GetTag(&tag);
    EXPECT_EQ(tag, 0x80) << "the member keeps its declared tag word";
    EXPECT_EQ(IntOf(before), 7) << "the caller's own reference is untouched";
    before->Release();

    // Marking it present again encodes the fresh value, not the earlier 7.
    ASSERT_EQ(seq_->SetMemberPresent(1, 1), QMK_OK);
    EXPECT_EQ(EncodeHex(seq_),
              "3008020106"
              "8000"
              "0101FF");
    // The declaration still decodes the member when it comes back.
    ASSERT_EQ(DecodeHex(seq_, "3009020105 800108 0101FF"), QMK_OK);
    EXPECT_EQ(IntOf(seq_->MemberAt(1)), 8);
}

TEST(SequenceReset, AbsentListHolderAndNestedSequenceAreEmptied) {
    test::LiveObjectGuard live;
    // SEQUENCE { INTEGER, [0] IMPLICIT SEQUENCE OF INTEGER OPTIONAL,
    //            [1] EXPLICIT holder(INTEGER) OPTIONAL,
    //            [2] IMPLICIT SEQUENCE { INTEGER, BOOLEAN OPTIONAL } OPTIONAL }
    auto* seq = new ASN1Sequence();
    auto* first = NewInteger(0);
    auto* list = new ASN1SequenceOf();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    list->SetTag(0x80);
    ASN1TypePtr* holder = ASN1TypePtr::Make(FactoryOf<ASN1Integer>(), 0x181);
    auto* nested = new ASN1Sequence();
    nested->SetTag(0x82);
    auto* nestedInt = NewInteger(0);
    auto* nestedBool = new ASN1Boolean();
    nested->AddMember(nestedInt, 0);
    nested->AddMember(nestedBool, 1);
    for (IASN1Type* m : std::vector<IASN1Type*>{first, list, holder, nested}) {
        ASSERT_EQ(seq->AddMember(m, m == first ? 0 : 1), QMK_OK);
        m->Release();
    }
    nestedInt->Release();
    nestedBool->Release();

    const char* full = "3018 020101 A006020102020103 A103020104 A206020105 0101FF";
    ASSERT_EQ(DecodeHex(seq, full), QMK_OK);
    EXPECT_EQ(PresentFlags(seq), (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(list->ElementCount(), 2);
    EXPECT_EQ(holder->IsEmpty(), 0);

    ASSERT_EQ(DecodeHex(seq, "3003020109"), QMK_OK);
    EXPECT_EQ(PresentFlags(seq), (std::vector<int32_t>{1, 0, 0, 0}));
    EXPECT_EQ(seq->MemberAt(1), list) << "a list is emptied in place";
    EXPECT_EQ(list->ElementCount(), 0);
    EXPECT_EQ(holder->IsEmpty(), 1) << "a holder drops what it held";
    EXPECT_EQ(PresentFlags(nested), (std::vector<int32_t>{1, 0}));
    uint32_t length = 99;
    void* p = nullptr;
    ASSERT_EQ(nested->MemberAt(0)->QueryInterface(QMK_IID_IASN1Integer, &p), QMK_OK);
    static_cast<IASN1Integer*>(p)->GetValue(nullptr, &length, 0);
    static_cast<IASN1Integer*>(p)->Release();
    EXPECT_EQ(length, 0u) << "members of an absent nested SEQUENCE are reset too";

    // The declarations survive: the same input decodes again in full.
    ASSERT_EQ(DecodeHex(seq, full), QMK_OK);
    EXPECT_EQ(EncodeHex(seq), ToHex(FromHex(full)));
    seq->Release();
}

TEST(SequenceOwnership, SharedMembersKeepTheirOwnCount) {
    test::LiveObjectGuard live;
    auto* seq = new ASN1Sequence();
    auto* a = NewInteger(1);
    auto* b = NewInteger(2);
    ASSERT_EQ(seq->AddMember(a, 0), QMK_OK);
    ASSERT_EQ(seq->AddMember(b, 0), QMK_OK);
    EXPECT_EQ(live.Delta(), 3);
    EXPECT_EQ(a->Release(), 1u) << "the sequence holds a reference";
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(live.Delta(), 3);
    void* handed = nullptr;
    ASSERT_EQ(seq->GetMember(1, QMK_IID_IASN1Integer, &handed), QMK_OK);
    EXPECT_EQ(seq->Release(), 0u);
    EXPECT_EQ(live.Delta(), 1) << "a member handed out outlives the sequence";
    EXPECT_EQ(static_cast<IASN1Integer*>(handed)->Release(), 0u);
}

// A structure that embeds its members by value, their counts forwarding to
// it, as the structure classes do.
class EmbeddingStructure final : public ASN1Sequence {
public:
    EmbeddingStructure() : ASN1Sequence(2) {
        number_.Refs().SetOwner(static_cast<IASN1TypeEx*>(this));
        flag_.Refs().SetOwner(static_cast<IASN1TypeEx*>(this));
        AddEmbeddedMember(&number_, 0);
        AddEmbeddedMember(&flag_, 1);
    }
    ASN1Integer number_;
    ASN1Boolean flag_;
};

TEST(SequenceOwnership, EmbeddedMembersMakeNoCycle) {
    test::LiveObjectGuard live;
    auto* s = new EmbeddingStructure();
    EXPECT_EQ(live.Delta(), 3);
    ASSERT_EQ(DecodeHex(s, "3006020105 0101FF"), QMK_OK);
    void* handed = nullptr;
    ASSERT_EQ(s->GetMember(0, QMK_IID_IASN1Integer, &handed), QMK_OK);
    EXPECT_EQ(s->Release(), 1u) << "the handed-out member holds the structure";
    EXPECT_EQ(live.Delta(), 3);
    int32_t v = 0;
    EXPECT_EQ(static_cast<IASN1Integer*>(handed)->GetInt(&v), QMK_OK);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(static_cast<IASN1Integer*>(handed)->Release(), 0u);
    EXPECT_EQ(live.Delta(), 0) << "the last release destroys the structure";

    // Removal and decoding with an absent embedded member release nothing.
    s = new EmbeddingStructure();
    ASSERT_EQ(DecodeHex(s, "3003020105"), QMK_OK);
    EXPECT_EQ(PresentFlags(s), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(s->RemoveMember(1), QMK_OK);
    EXPECT_EQ(s->RemoveAllMembers(), QMK_OK);
    EXPECT_EQ(s->Release(), 0u);
}

// A shared member joined to embedded ones is released with the structure,
// whichever way it came in; so are the members of a copy, all shared.
TEST(SequenceOwnership, SharedMemberBesideEmbeddedOnesIsReleased) {
    struct Case {
        const char* how;
        uint32_t (*join)(EmbeddingStructure* s, IASN1Type* member);
    };
    const Case cases[] = {
        {"added at the end",
         [](EmbeddingStructure* s, IASN1Type* m) { return s->AddMember(m, 1); }},
        {"inserted in front",
         [](EmbeddingStructure* s, IASN1Type* m) { return s->InsertMember(m, 1, 0); }},
        {"added after a decode",
         [](EmbeddingStructure* s, IASN1Type* m) {
             uint32_t rc = DecodeHex(s, "3006020105 0101FF");
             return rc != QMK_OK ? rc : s->AddMember(m, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        test::LiveObjectGuard live;
        auto* s = new EmbeddingStructure();
        auto* shared = NewInteger(7);
        ASSERT_EQ(c.join(s, shared), QMK_OK);
        EXPECT_EQ(s->Release(), 0u);
        EXPECT_EQ(shared->Release(), 0u) << "the structure let go of its reference";
        EXPECT_EQ(live.Delta(), 0);
    }
    test::LiveObjectGuard live;
    auto* s = new EmbeddingStructure();
    void* copy = nullptr;
    ASSERT_EQ(s->Clone(QMK_IID_IASN1Sequence, &copy), QMK_OK);
    EXPECT_EQ(s->Release(), 0u);
    EXPECT_EQ(live.Delta(), 3) << "the copy holds copies of both members";
    EXPECT_EQ(static_cast<IASN1Sequence*>(copy)->Release(), 0u);
    EXPECT_EQ(live.Delta(), 0);
}

TEST(SequenceMembers, ListOperations) {
    test::LiveObjectGuard live;
    auto* seq = new ASN1Sequence();
    for (int32_t i = 0; i < 9; ++i) {
        auto* v = NewInteger(i);
        ASSERT_EQ(seq->AddMember(v, i % 2), QMK_OK);
        v->Release();
    }
    for (int32_t index : {0, 2, 2, 2, 2}) ASSERT_EQ(seq->RemoveMember(index), QMK_OK);
    ASSERT_EQ(seq->MemberCount(), 4);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 4; ++i) values.push_back(IntOf(seq->MemberAt(i)));
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 7, 8}));
    int32_t optional = -1;
    EXPECT_EQ(seq->GetMemberOptional(2, &optional), QMK_OK);
    EXPECT_EQ(optional, 1) << "flags move with their members";
    EXPECT_EQ(live.Delta(), 5);

    auto* m = NewInteger(42);
    EXPECT_EQ(seq->InsertMember(m, 0, 5), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->InsertMember(m, 0, -1), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->InsertMember(m, 0, 0), QMK_OK);
    EXPECT_EQ(IntOf(seq->MemberAt(0)), 42);
    EXPECT_EQ(seq->InsertMember(m, 1, 5), QMK_OK) << "index = count appends";
    EXPECT_EQ(seq->MemberAt(5), m);
    EXPECT_EQ(seq->AddMember(nullptr, 0), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->AddMember(seq, 0), QMK_E_INVALIDARG) << "a sequence inside itself";
    m->Release();

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(seq->GetMember(6, QMK_IID_IASN1Type, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(seq->GetMember(-1, QMK_IID_IASN1Type, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->RemoveMember(6), QMK_E_INVALIDARG);
    int32_t flag = 0;
    EXPECT_EQ(seq->GetMemberPresent(6, &flag), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->SetMemberPresent(6, 1), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->GetMemberOptional(6, &flag), QMK_E_INVALIDARG);
    EXPECT_EQ(seq->SetMemberOptional(6, 1), QMK_E_INVALIDARG);

    // Absent members are not encoded.
    for (int32_t i = 1; i < 6; ++i) seq->SetMemberPresent(i, 0);
    EXPECT_EQ(EncodeHex(seq), "300302012A");
    EXPECT_EQ(seq->RemoveAllMembers(), QMK_OK);
    EXPECT_EQ(EncodeHex(seq), "3000");
    EXPECT_EQ(live.Delta(), 1);
    seq->Release();
}

TEST(SequenceMembers, MemberArraysAcrossTheInlineRoom) {
    // A member array lives in the value up to a few entries and in a block
    // past them: a SEQUENCE made with each capacity and given each count of
    // members writes them all in order, also after members leave its front
    // and others are added at its end.
    test::LiveObjectGuard live;
    const auto content = [](int32_t from, int32_t to) {
        std::string hex;
        for (int32_t i = from; i < to; ++i) hex += "0201" + ToHex(std::vector<uint8_t>{uint8_t(i)});
        return hex;
    };
    const auto element = [](const std::string& hex) {
        return "30" + ToHex(std::vector<uint8_t>{uint8_t(hex.size() / 2)}) + hex;
    };
    for (int32_t capacity : {0, 4, 10, 11, 16}) {
        for (int32_t count : {1, 4, 5, 10, 11, 12, 23}) {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", count " << count);
            auto* seq = capacity == 0 ? new ASN1Sequence() : new ASN1Sequence(capacity);
            for (int32_t i = 0; i < count; ++i) {
                auto* v = NewInteger(i);
                ASSERT_EQ(seq->AddMember(v, 0), QMK_OK);
                v->Release();
            }
            EXPECT_EQ(EncodeHex(seq), element(content(0, count)));
            const int32_t gone = count / 2;
            for (int32_t i = 0; i < gone; ++i) ASSERT_EQ(seq->RemoveMember(0), QMK_OK);
            for (int32_t i = count; i < count + 9; ++i) {
                auto* v = NewInteger(i);
                ASSERT_EQ(seq->AddMember(v, 0), QMK_OK);
                v->Release();
            }
            EXPECT_EQ(EncodeHex(seq), element(content(gone, count + 9)));
            seq->Release();
        }
    }
}

TEST(SequenceEncode, TagWordsAndErrors) {
    test::LiveObjectGuard live;
    auto* seq = new ASN1Sequence();
    auto* v = NewInteger(5);
    seq->AddMember(v, 0);
    v->Release();
    const struct {
        int32_t tag;
        const char* der;
    } cases[] = {{0, "3003020105"}, {0x81, "A103020105"}, {0x181, "A1053003020105"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        ASSERT_EQ(seq->SetTag(c.tag), QMK_OK);
        EXPECT_EQ(EncodeHex(seq), c.der);
        EXPECT_EQ(DecodeHex(seq, c.der), QMK_OK);
    }
    seq->ResetTag();
    // A member that cannot be encoded fails the encoding with its code.
    auto* holder = ASN1TypePtr::Make();
    seq->AddMember(holder, 1);
    holder->Release();
    uint32_t n = 0;
    EXPECT_EQ(seq->Encode(nullptr, &n), QMK_E_NOVALUE);
    seq->SetMemberPresent(1, 0);
    EXPECT_EQ(EncodeHex(seq), "3003020105");
    seq->Release();
}

TEST(Set, DecodesAnyOrderEncodesMemberOrder) {
    test::LiveObjectGuard live;
    auto* set = new ASN1Set();
    auto* i = NewInteger(0);
    auto* b = new ASN1Boolean();
    set->AddMember(i, 0);
    set->AddMember(b, 0);
    i->Release();
    b->Release();
    const struct {
        const char* name;
        const char* input;
        uint32_t code;
        const char* encoding;
    } cases[] = {
        {"member order", "3106020107010100", QMK_OK, "3106020107010100"},
        {"other order, written back as it came", "3106010100020107", QMK_OK, "3106010100020107"},
        {"required member missing", "3103020107", QMK_E_ENCODING, nullptr},
        {"element no member takes", "3105020107 0500", QMK_E_ENCODING, nullptr},
        {"second element for a member", "3109020107 010100 020108", QMK_E_ENCODING, nullptr},
        {"SEQUENCE identifier", "3006020107010100", QMK_E_ENCODING, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(DecodeHex(set, c.input), c.code);
        if (c.encoding != nullptr) {
            EXPECT_EQ(EncodeHex(set), c.encoding);
            EXPECT_EQ(IntOf(set->MemberAt(0)), 7);
        }
    }

    // An optional member that does not come is absent.
    set->SetMemberOptional(1, 1);
    ASSERT_EQ(DecodeHex(set, "3103020109"), QMK_OK);
    EXPECT_EQ(PresentFlags(set), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(EncodeHex(set), "3103020109");
    set->Release();
}

TEST(Set, ElementTakenWholeNotHalfDecoded) {
    test::LiveObjectGuard live;
    // SET { SEQUENCE { INTEGER, INTEGER }, SEQUENCE { INTEGER, BOOLEAN } }:
    // the second element starts like the first member's type and must not
    // change that member once it is decoded.
    auto* set = new ASN1Set();
    auto* s1 = new ASN1Sequence();
    auto* s2 = new ASN1Sequence();
    for (IASN1Type* m : std::vector<IASN1Type*>{NewInteger(0), NewInteger(0)}) {
        s1->AddMember(m, 0);
        m->Release();
    }
    auto* i2 = NewInteger(0);
    auto* b2 = new ASN1Boolean();
    s2->AddMember(i2, 0);
    s2->AddMember(b2, 0);
    i2->Release();
    b2->Release();
    set->AddMember(s1, 0);
    set->AddMember(s2, 0);
    s1->Release();
    s2->Release();
    const char* input = "3110 3006020101020102 30060201030101FF";
    ASSERT_EQ(DecodeHex(set, input), QMK_OK);
    EXPECT_EQ(EncodeHex(set), ToHex(FromHex(input)));
    set->Release();
}

TEST(Collections, InterfacesFactoryAndClone) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        QmkCreateFunction create;
        int32_t own;
        bool answersTypeEx;
    } classes[] = {
        {"SEQUENCE", FactoryOf<ASN1Sequence>(), QMK_IID_IASN1Sequence, true},
        {"SET", FactoryOf<ASN1Set>(), QMK_IID_IASN1Set, false},
    };
    EXPECT_NE(FactoryOf<ASN1Sequence>(), FactoryOf<ASN1Set>());
    for (const auto& c : classes) {
        SCOPED_TRACE(c.name);
        void* primary = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, c.own, &primary), QMK_OK);
        EXPECT_EQ(live.Delta(), 1);
        test::ExpectSameInterface(primary, QMK_IID_IQmkInterface);
        void* type = nullptr;
        ASSERT_EQ(static_cast<IQmkInterface*>(primary)->QueryInterface(QMK_IID_IASN1Type, &type),
                  QMK_OK);
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(static_cast<IQmkInterface*>(primary)->QueryInterface(QMK_IID_IASN1TypeEx, &p),
                  c.answersTypeEx ? QMK_OK : QMK_E_NOINTERFACE);
        if (c.answersTypeEx) {
            EXPECT_EQ(p, type);
            static_cast<IQmkInterface*>(p)->Release();
        } else {
            EXPECT_EQ(p, nullptr);
        }
        test::ExpectNoInterfaces(
            primary, {QMK_IID_IASN1Collection, QMK_IID_IASN1SequenceOf, 0x7777,
                      c.own == QMK_IID_IASN1Set ? QMK_IID_IASN1Sequence : QMK_IID_IASN1Set});

        // Host-style calls: slot 5 AddMember, slot 3 GetCount, slot 12
        // SetMemberPresent on the primary table; slot 3 GetFactory, slot 4
        // Clone on IASN1Type.
        auto* member = NewInteger(5);
        EXPECT_EQ((test::CallSlot<uint32_t, IASN1Type*, int32_t>(primary, 5, member, 0)), QMK_OK);
        member->Release();
        int32_t count = 0;
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(primary, 3, &count)), QMK_OK);
        EXPECT_EQ(count, 1);
        test::ExpectFactory(type, c.create);
        static_cast<IASN1Type*>(type)->SetTag(0x83);
        void* copy = nullptr;
        ASSERT_EQ((test::CallSlot<uint32_t, int32_t, void**>(type, 4, QMK_IID_IASN1Type, &copy)),
                  QMK_OK);
        EXPECT_EQ(live.Delta(), 4) << "the copy has its own member";
        auto* c1 = static_cast<IASN1Type*>(copy);
        EXPECT_EQ(EncodeHex(c1), EncodeHex(static_cast<IASN1Type*>(type)));
        // Changing the copy's member leaves the original as it was.
        void* copyPrimary = nullptr;
        ASSERT_EQ(c1->QueryInterface(c.own, &copyPrimary), QMK_OK);
        void* copyMember = nullptr;
        ASSERT_EQ(static_cast<IASN1Collection*>(copyPrimary)
                      ->GetMember(0, QMK_IID_IASN1Integer, &copyMember),
                  QMK_OK);
        static_cast<IASN1Integer*>(copyMember)->SetInt(6);
        static_cast<IASN1Integer*>(copyMember)->Release();
        EXPECT_EQ(EncodeHex(c1).substr(4), "020106");
        EXPECT_EQ(EncodeHex(static_cast<IASN1Type*>(type)).substr(4), "020105");
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t, int32_t>(copyPrimary, 12, 0, 0)), QMK_OK);
        EXPECT_EQ(EncodeHex(c1), "A300");
        static_cast<IQmkInterface*>(copyPrimary)->Release();
        c1->Release();

        test::ExpectCloneRefused(static_cast<IASN1Type*>(type), QMK_IID_IASN1Choice);
        static_cast<IASN1Type*>(type)->Release();
        static_cast<IQmkInterface*>(primary)->Release();
        EXPECT_EQ(live.Delta(), 0);
    }
}

TEST(Collections, CloneKeepsHolderIdentity) {
    test::LiveObjectGuard live;
    auto* seq = new ASN1Sequence();
    ASN1TypePtr* typed = ASN1TypePtr::Make(FactoryOf<ASN1Null>(), 0x80);
    ASN1TypePtr* holding = ASN1TypePtr::Make(FactoryOf<ASN1Null>(), 0);
    ASSERT_EQ(holding->CreateValue(FactoryOf<ASN1Null>(), 0x81), QMK_OK);
    seq->AddMember(typed, 1);
    seq->AddMember(holding, 0);
    typed->Release();
    holding->Release();
    seq->SetMemberPresent(0, 0);

    void* copy = nullptr;
    ASSERT_EQ(seq->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
    EXPECT_EQ(typed->IsEmpty(), 1) << "cloning does not create the typed holder's value";
    auto* c = static_cast<ASN1Sequence*>(static_cast<IASN1TypeEx*>(copy));
    auto* typedCopy = dynamic_cast<ASN1TypePtr*>(c->MemberAt(0));
    auto* holdingCopy = dynamic_cast<ASN1TypePtr*>(c->MemberAt(1));
    ASSERT_NE(typedCopy, nullptr);
    ASSERT_NE(holdingCopy, nullptr);
    EXPECT_EQ(typedCopy->StoredTag(), 0x80);
    EXPECT_EQ(typedCopy->IsEmpty(), 1);
    EXPECT_NE(holdingCopy->Peek(), holding->Peek()) << "the held value is copied";
    EXPECT_EQ(EncodeHex(c), "30028100");
    c->SetMemberPresent(0, 1);
    EXPECT_EQ(EncodeHex(c), "300480008100");
    c->Release();
    seq->Release();
}

}  // namespace
}  // namespace qmk::asn1
