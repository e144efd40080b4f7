// The structure-class pattern through a test-local class declared with it:
// query answers, presence defaults, holders, embedded members, optional
// members, lists, hooks, times, bit strings and factory setters.
#include <gtest/gtest.h>

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/list_accessors.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"
#include "support/test_support.h"
#include "tests/structures/structures_test_util.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using test::EncodeOf;
using test::FromHex;
using test::LiveObjectGuard;
using test::ToHex;

// Must differ from the ids that the class already answers, 1 and 275, or a query could not tell
// the interfaces apart.
constexpr int32_t kIidTestRecord = 0x7F01;

// The trailing numbers follow the order of declaration, which fixes the order of the virtual
// methods. A method inserted in the middle would shift those after it, so new ones belong at the
// end.
struct ITestRecord : IQmkInterface {
    virtual uint32_t GetVersion(int32_t* out) = 0;                      // 3
    virtual uint32_t GetAlgorithm(void** out) = 0;                      // 4
    virtual uint32_t SetAlgorithm(IQmkInterface* algorithm) = 0;        // 5
    virtual uint32_t GetName(void** out) = 0;                           // 6
    virtual uint32_t SetName(IQmkInterface* name) = 0;                  // 7
    virtual uint32_t HasNote(int32_t* present) = 0;                     // 8
    virtual uint32_t GetNote(uint8_t* buf, uint32_t* length) = 0;       // 9
    virtual uint32_t SetNote(const uint8_t* buf, uint32_t length) = 0;  // 10
    virtual uint32_t RemoveNote() = 0;                                  // 11
    virtual uint32_t GetEntryCount(int32_t* count) = 0;                 // 12
    virtual uint32_t GetEntry(int32_t index, IX509ATV** out) = 0;       // 13
    virtual uint32_t FindEntry(const char* oid, int32_t* index) = 0;    // 14
    virtual uint32_t AddEntry(IQmkInterface* entry) = 0;                // 15
    virtual uint32_t RemoveAllEntries() = 0;                            // 16

protected:
    // Protected and not virtual: code that holds this interface cannot delete the object and has
    // to call Release.
    ~ITestRecord() = default;
};

// Used as a template argument of Structure, so it has to be a compile-time constant.
inline constexpr StructureTraits kRecordTraits{kIidTestRecord};

// TestRecord ::= SEQUENCE {
//     version    [0] EXPLICIT INTEGER,          -- 1, checked after decoding
//     algorithm  ANY (holder, default NULL),
//     name       Name,
//     note       [1] IMPLICIT OCTET STRING OPTIONAL,
//     entries    [3] EXPLICIT SEQUENCE OF AttributeTypeAndValue OPTIONAL }
class TestRecord final
    : public Structure<TestRecord, asn1::ASN1Sequence, ITestRecord, kRecordTraits> {
public:
    using Entries = ListOf<IX509ATV, QMK_IID_IX509ATV, &IX509ATV::GetType>;

    // The 5 matches the five Member calls, and their order is the order of the fields in the
    // encoding. Tags from 0x180 up wrap the field's own encoding, as in A003020101 for the
    // version, while 0x81 replaces the OCTET STRING tag and gives 8101AB for a one-byte note.
    TestRecord() : Structure(5), algorithm_(FactoryOf<asn1::ASN1Null>()) {
        Member(*this, version_, {.tag = 0x180});
        Member(*this, algorithm_);
        Member(*this, name_);
        // The note starts absent and appears once SetNote marks it. The entries get no such start
        // state, because BeforeEncode works out their presence from the content.
        Member(*this, note_, {.tag = 0x81, .presence = Presence::kOptionalAbsent});
        Member(*this, entries_,
               {.tag = 0x183, .presence = Presence::kOptional, .elements = FactoryOf<X509ATV>()});
        // AfterDecode accepts version 1 alone, so a new record needs this value for its own
        // encoding to be decodable.
        version_.SetInt(1);
    }

    uint32_t GetVersion(int32_t* out) override { return accessors::GetInt(version_, out); }
    uint32_t GetAlgorithm(void** out) override { return accessors::GetHeld(*algorithm_, 275, out); }
    // Stores a reference to the caller's object. Later changes to that object show in the record,
    // in contrast to SetName.
    uint32_t SetAlgorithm(IQmkInterface* a) override { return accessors::SetHeld(*algorithm_, a); }
    uint32_t GetName(void** out) override { return accessors::GetEmbedded(name_, out); }
    // Encodes the given name and decodes the bytes into the embedded member, so the record keeps
    // an independent copy and name_ itself is not replaced.
    uint32_t SetName(IQmkInterface* name) override {
        return accessors::CopyThroughDer(name, name_);
    }
    uint32_t HasNote(int32_t* present) override { return accessors::Has(*this, note_, present); }
    // The lambda is for a note that is present; for an absent one the helper returns QMK_E_ABSENT.
    uint32_t GetNote(uint8_t* buf, uint32_t* length) override {
        return accessors::GetIfPresent(*this, note_, [&] { return note_.GetValue(buf, length); });
    }
    // Setting the value also has to mark the member as present, or the encoder would go on leaving
    // it out.
    uint32_t SetNote(const uint8_t* buf, uint32_t length) override {
        return accessors::SetAndMark(*this, note_, [&] { return note_.SetValue(buf, length); });
    }
    uint32_t RemoveNote() override { return accessors::Remove(*this, note_); }
    uint32_t GetEntryCount(int32_t* count) override { return Entries::Count(entries_, count); }
    uint32_t GetEntry(int32_t i, IX509ATV** out) override { return Entries::Get(entries_, i, out); }
    uint32_t FindEntry(const char* oid, int32_t* index) override {
        return Entries::Find(entries_, oid, index);
    }
    uint32_t AddEntry(IQmkInterface* entry) override { return Entries::Add(entries_, entry); }
    uint32_t RemoveAllEntries() override { return Entries::RemoveAll(entries_); }

    asn1::ASN1SequenceOf& EntryList() { return entries_; }

protected:
    // Runs ahead of encoding because AddEntry and RemoveAllEntries change the list without
    // touching its presence. Without this step an emptied list could be written as A3023000 and
    // not be left out.
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, entries_); }
    // Refuses a decoded record whose version is unreadable or not 1. The error makes the whole
    // decode fail, and the record gets its former content back.
    uint32_t AfterDecode() override {
        int32_t version = 0;
        return version_.GetInt(&version) == QMK_OK && version == 1 ? QMK_OK : QMK_E_ENCODING;
    }

private:
    asn1::ASN1Integer version_;
    // Refers to a separately counted object that can be swapped or shared. The other fields are
    // part of the record and live exactly as long as it does.
    HolderMember algorithm_;
    X509Name name_;
    asn1::ASN1OctetString note_;
    asn1::ASN1SequenceOf entries_;
};

// The caller owns the returned reference.
IASN1Type* NewRecord() {
    void* made = nullptr;
    EXPECT_EQ(CreateFromFactory(FactoryOf<TestRecord>(), QMK_IID_IASN1Type, &made), QMK_OK);
    return static_cast<IASN1Type*>(made);
}

// The query adds a reference, so the result needs a Release of its own besides that of the type
// pointer.
ITestRecord* AsRecord(IASN1Type* type) {
    void* out = nullptr;
    EXPECT_EQ(type->QueryInterface(kIidTestRecord, &out), QMK_OK);
    return static_cast<ITestRecord*>(out);
}

// Returns a complete UTF8String attribute with one reference owned by the caller. Adding it to a
// list does not use that reference up.
IX509ATV* NewAtv(const char* oid, const char16_t* text) {
    void* made = nullptr;
    EXPECT_EQ(CreateFromFactory(FactoryOf<X509ATV>(), QMK_IID_IX509ATV, &made), QMK_OK);
    auto* atv = static_cast<IX509ATV*>(made);
    EXPECT_EQ(atv->SetType(oid), QMK_OK);
    EXPECT_EQ(atv->SetValue(text, QMK_ATV_KIND_UTF8), QMK_OK);
    return atv;
}

class PatternTest : public ::testing::Test {
protected:
    // Two references to one record, one per interface. The reference counts expected in the tests
    // start from 2 for this reason.
    void SetUp() override {
        type_ = NewRecord();
        record_ = AsRecord(type_);
    }
    void TearDown() override {
        record_->Release();
        type_->Release();
    }
    // A fixture member, so it is constructed before SetUp creates the record and destroyed after
    // TearDown has released it.
    LiveObjectGuard guard_;
    IASN1Type* type_ = nullptr;
    ITestRecord* record_ = nullptr;
};

TEST_F(PatternTest, NewObjectEncodesDefaultsWithoutAbsentMembers) {
    // NULL holder, [0] { INTEGER 1 }, empty Name; no note, no entries.
    EXPECT_EQ(ToHex(EncodeOf(type_)), "3009A00302010105003000");
    // Counted levels: the class, its SEQUENCE base, INTEGER, Name (2 levels),
    // OCTET STRING, SEQUENCE OF, holder and the NULL it created.
    EXPECT_EQ(guard_.Delta(), 9);
}

TEST_F(PatternTest, QueryInterfaceAnswersOnlyThePatternIds) {
    struct Row {
        int32_t iid;
        uint32_t code;
    };
    for (Row row :
         {Row{1, QMK_OK}, Row{275, QMK_OK}, Row{kIidTestRecord, QMK_OK},
          Row{276, QMK_E_NOINTERFACE}, Row{261, QMK_E_NOINTERFACE}, Row{269, QMK_E_NOINTERFACE},
          Row{271, QMK_E_NOINTERFACE}, Row{521, QMK_E_NOINTERFACE}}) {
        // A non-null start value, so the null check below proves that a refused query clears the
        // pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(type_->QueryInterface(row.iid, &out), row.code) << row.iid;
        if (row.code == QMK_OK) {
            static_cast<IQmkInterface*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    void* primary = nullptr;
    ASSERT_EQ(type_->QueryInterface(1, &primary), QMK_OK);
    // Id 1 yields the address of the record's own interface, not that of its ASN.1 type interface.
    EXPECT_EQ(primary, static_cast<void*>(record_));
    static_cast<IQmkInterface*>(primary)->Release();
    // One count through every interface.
    EXPECT_EQ(record_->AddRef(), 3u);
    EXPECT_EQ(type_->Release(), 2u);
}

TEST_F(PatternTest, CloneIsNotSupportedAndFactoryIsTheClass) {
    void* copy = reinterpret_cast<void*>(1);
    EXPECT_EQ(type_->Clone(275, &copy), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(copy, nullptr);
    QmkCreateFunction create = nullptr;
    ASSERT_EQ(type_->GetFactory(&create), QMK_OK);
    EXPECT_EQ(create, FactoryOf<TestRecord>());
}

TEST_F(PatternTest, HolderGetterCreatesTheDefaultObjectOnce) {
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(record_->GetAlgorithm(&first), QMK_OK);
    ASSERT_EQ(record_->GetAlgorithm(&second), QMK_OK);
    // Both calls return one object, so the default is not built anew for each caller. Every get
    // adds a reference, hence two releases at the end.
    EXPECT_EQ(first, second);
    QmkCreateFunction create = nullptr;
    static_cast<IASN1Type*>(first)->GetFactory(&create);
    EXPECT_EQ(create, FactoryOf<asn1::ASN1Null>());
    static_cast<IASN1Type*>(first)->Release();
    static_cast<IASN1Type*>(second)->Release();
}

TEST_F(PatternTest, HolderSetterSharesEmbeddedSetterCopies) {
    auto* integer = new asn1::ASN1Integer();
    integer->SetInt(5);
    ASSERT_EQ(record_->SetAlgorithm(static_cast<IASN1Integer*>(integer)), QMK_OK);
    integer->SetInt(6);  // shared: shows in the record
    // The integer replaces the NULL: 5 bytes of version, 3 for 020106 and 2 for the empty name
    // make 0A.
    EXPECT_EQ(ToHex(EncodeOf(type_)), "300AA0030201010201063000");
    // The record has its own reference, so the integer is still encoded as 020106 in the last
    // check.
    integer->Release();

    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<X509Name>(), QMK_IID_IX509Name, &made), QMK_OK);
    auto* name = static_cast<IX509Name*>(made);
    ASSERT_EQ(name->SetText(u"CN=A"), QMK_OK);
    ASSERT_EQ(record_->SetName(name), QMK_OK);
    ASSERT_EQ(name->SetText(u"CN=B"), QMK_OK);  // copied: the record keeps CN=A
    name->Release();
    EXPECT_EQ(ToHex(EncodeOf(type_)), "3016A003020101020106300C310A300806035504030C0141");
}

TEST_F(PatternTest, EmbeddedMemberHandedOutKeepsItsContainerAlive) {
    void* name = nullptr;
    ASSERT_EQ(record_->GetName(&name), QMK_OK);
    auto* nameType = static_cast<IASN1Type*>(name);
    // Drops both fixture references, leaving the one gained through the name. An embedded member
    // has no life of its own, so a reference to it has to count for the whole record.
    record_->Release();
    record_ = nullptr;
    type_->Release();
    type_ = nullptr;
    EXPECT_GT(guard_.Delta(), 0);  // the record lives on through its name
    IX509Name* iname = nullptr;
    ASSERT_EQ(nameType->QueryInterface(QMK_IID_IX509Name, reinterpret_cast<void**>(&iname)),
              QMK_OK);
    EXPECT_EQ(iname->SetText(u"CN=A"), QMK_OK);
    iname->Release();
    // Zero means that this was the last reference, and the whole record goes with it; the live
    // count falls back to its start.
    EXPECT_EQ(nameType->Release(), 0u);
    EXPECT_EQ(guard_.Delta(), 0);
    // TearDown releases both pointers without a null check, so it needs a new record here.
    type_ = NewRecord();
    record_ = AsRecord(type_);
}

TEST_F(PatternTest, OptionalMemberFamily) {
    // Starts at 1 to prove that HasNote writes the 0.
    int32_t present = 1;
    ASSERT_EQ(record_->HasNote(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    uint32_t length = 0;
    EXPECT_EQ(record_->GetNote(nullptr, &length), QMK_E_ABSENT);
    const uint8_t note[] = {0xAB};
    ASSERT_EQ(record_->SetNote(note, 1), QMK_OK);
    // The implicit tag 81 stands in place of 04. The three bytes 8101AB raise the length from 9 to
    // 12, or 0C.
    EXPECT_EQ(ToHex(EncodeOf(type_)), "300CA003020101050030008101AB");
    ASSERT_EQ(record_->RemoveNote(), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(type_)), "3009A00302010105003000");
    EXPECT_EQ(record_->GetNote(nullptr, &length), QMK_E_ABSENT);
}

TEST_F(PatternTest, ListFamilyAndPresenceHook) {
    IX509ATV* cn = NewAtv("2.5.4.3", u"A");
    IX509ATV* o = NewAtv("2.5.4.10", u"B");
    ASSERT_EQ(record_->AddEntry(cn), QMK_OK);
    ASSERT_EQ(record_->AddEntry(o), QMK_OK);
    // The length 21 is 33 bytes: 9 for the defaults and 24 for the entries. Inside A316 the
    // SEQUENCE OF holds two attributes of 10 bytes, or 14 in hex.
    EXPECT_EQ(ToHex(EncodeOf(type_)),
              "3021A00302010105003000A3163014"
              "300806035504030C0141"
              "3008060355040A0C0142");
    int32_t index = -1;
    EXPECT_EQ(record_->FindEntry("2.5.4.10", &index), QMK_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(record_->FindEntry("2.5.4.11", &index), QMK_E_ABSENT);
    IX509ATV* got = nullptr;
    // Indexes run from 0, so 2 is just past the end of two entries. A bad index is an argument
    // error, while a search without a match gives QMK_E_ABSENT.
    EXPECT_EQ(record_->GetEntry(2, &got), QMK_E_INVALIDARG);
    EXPECT_EQ(got, nullptr);
    ASSERT_EQ(record_->GetEntry(0, &got), QMK_OK);
    // The list returns the object that was added, not a copy.
    EXPECT_EQ(got, cn);
    got->Release();

    // An element of another creation function is refused; the list stays.
    void* rdn = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<X509RDN>(), QMK_IID_IX509RDN, &rdn), QMK_OK);
    EXPECT_EQ(record_->AddEntry(static_cast<IQmkInterface*>(rdn)), QMK_E_INVALIDARG);
    int32_t count = 0;
    record_->GetEntryCount(&count);
    EXPECT_EQ(count, 2);

    // Emptied: the hook leaves the [3] field out altogether.
    ASSERT_EQ(record_->RemoveAllEntries(), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(type_)), "3009A00302010105003000");

    // A factory setter changes what the list accepts.
    auto& list = static_cast<TestRecord*>(record_)->EntryList();
    // The list was emptied just above. From here on cn, which it took before, is refused, and the
    // RDN that it refused is accepted.
    SetListFactory(list, FactoryOf<X509RDN>());
    EXPECT_EQ(record_->AddEntry(cn), QMK_E_INVALIDARG);
    EXPECT_EQ(record_->AddEntry(static_cast<IQmkInterface*>(rdn)), QMK_OK);
    static_cast<IQmkInterface*>(rdn)->Release();
    cn->Release();
    o->Release();
}

TEST_F(PatternTest, OccurrenceSearches) {
    using Entries = TestRecord::Entries;
    auto& list = static_cast<TestRecord*>(record_)->EntryList();
    for (const char* oid : {"2.5.4.3", "2.5.4.10", "2.5.4.3", "2.5.4.3"}) {
        IX509ATV* atv = NewAtv(oid, u"x");
        ASSERT_EQ(Entries::Add(list, atv), QMK_OK);
        atv->Release();
    }
    int32_t index = 0;
    // Occurrences count from 0, so occurrence 2 is the third match, at index 3. Occurrence 3 does
    // not exist and is not wrapped here.
    EXPECT_EQ(Entries::Find(list, "2.5.4.3", 2, &index), QMK_OK);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(Entries::Find(list, "2.5.4.3", 3, &index), QMK_E_ABSENT);
    int32_t count = 0;
    EXPECT_EQ(Entries::CountOf(list, "2.5.4.3", &count), QMK_OK);
    EXPECT_EQ(count, 3);
    // No match is a valid answer for a count: QMK_OK with 0.
    EXPECT_EQ(Entries::CountOf(list, "1.2.3", &count), QMK_OK);
    EXPECT_EQ(count, 0);
    IX509ATV* got = nullptr;
    IX509ATV* second = nullptr;
    // Occurrence 4 of three matches wraps to the second match (index 2).
    ASSERT_EQ(Entries::GetMatch(list, "2.5.4.3", 4, true, &got), QMK_OK);
    ASSERT_EQ(Entries::Get(list, 2, &second), QMK_OK);
    EXPECT_EQ(got, second);
    got->Release();
    second->Release();
    // Wrapping cannot help when there is no match at all, so this is QMK_E_NOELEMENT, not the
    // QMK_E_ABSENT of Find.
    EXPECT_EQ(Entries::GetMatch(list, "1.2.3", 0, true, &got), QMK_E_NOELEMENT);
    // Only occurrence 0 exists for this type, so nothing is removed.
    EXPECT_EQ(Entries::Remove(list, "2.5.4.10", 1), QMK_E_NOELEMENT);
    EXPECT_EQ(Entries::RemoveAll(list, "2.5.4.3"), QMK_OK);
    EXPECT_EQ(list.ElementCount(), 1);
    EXPECT_EQ(Entries::Find(list, "2.5.4.10", &index), QMK_OK);
    // Removing the three matches moves the remaining entry from index 1 to 0, so indexes found
    // earlier no longer hold after a removal.
    EXPECT_EQ(index, 0);
}

TEST_F(PatternTest, DecodeRunsTheCheckAndReplacesContent) {
    // Another record's bytes, with a note and one entry.
    const auto der = FromHex("3019A00302010105003000810101A30B3009300706035504030C00");
    // The length 19 is 25 bytes: the 9 default ones, 3 for the note 810101 and 13 for the list
    // with a single attribute of empty value.
    ASSERT_EQ(test::DecodeAll(type_, der), QMK_OK);
    int32_t present = 0;
    record_->HasNote(&present);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(ToHex(EncodeOf(type_)), ToHex(der));
    // Version 2: the members decode, the check refuses, and the record is
    // as it was before the call.
    EXPECT_EQ(test::DecodeAll(type_, FromHex("3009A00302010205003000")), QMK_E_ENCODING);
    int32_t version = 0;
    record_->GetVersion(&version);
    EXPECT_EQ(version, 1);
    // The refused bytes had neither note nor entries, so getting the earlier encoding back shows
    // that every member was restored and not the version alone.
    EXPECT_EQ(ToHex(EncodeOf(type_)), ToHex(der));
}

TEST(PatternAccessors, TimeChoiceFollowsTheUtcYears) {
    LiveObjectGuard guard;
    struct Row {
        uint16_t year;
        const char* tag;
    };
    asn1::ASN1Choice time;
    time.AddAlternative(FactoryOf<asn1::ASN1UTCTime>(), 0);
    time.AddAlternative(FactoryOf<asn1::ASN1GeneralizedTime>(), 0);
    // The rows sit on both sides of each limit. Years 1950 to 2049 use UTCTime (tag 17), which
    // stores two year digits, and those outside use GeneralizedTime (18). One choice serves all
    // rows, so each call must also replace the alternative chosen before.
    for (Row row : {Row{1949, "18"}, Row{1950, "17"}, Row{2049, "17"}, Row{2050, "18"}}) {
        SYSTEMTIME t{row.year, 6, 0, 15, 12, 30, 45, 0};
        ASSERT_EQ(accessors::SetTime(time, &t), QMK_OK) << row.year;
        EXPECT_EQ(ToHex(EncodeOf(&time)).substr(0, 2), row.tag) << row.year;
        SYSTEMTIME back{};
        ASSERT_EQ(accessors::GetTime(time, &back), QMK_OK);
        // UTCTime stores 2049 as 49 and 1950 as 50, so reading has to restore the right century.
        EXPECT_EQ(back.wYear, row.year);
    }
    EXPECT_EQ(accessors::SetTime(time, nullptr), QMK_E_INVALIDARG);
    time.SetValue(nullptr);
}

TEST(PatternAccessors, BitStringFamilies) {
    LiveObjectGuard guard;
    asn1::ASN1BitStringX key;
    const uint8_t bytes[] = {1, 2, 3};
    // The length is in bits, so 24 means 3 bytes. They are put in an OCTET STRING (0403010203),
    // which becomes the content of the BIT STRING after its zero count of unused bits.
    ASSERT_EQ(accessors::SetWrapped(key, bytes, 24, 1), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(&key)),
              "030600040301020"
              "3");
    uint8_t out[8] = {};
    int32_t bits = 0;
    ASSERT_EQ(accessors::GetWrapped(key, out, &bits, 1), QMK_OK);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(ToHex(out, 3), "010203");
    ASSERT_EQ(accessors::GetBits(key, out, &bits), QMK_OK);
    // Read without unwrapping, the 5 stored bytes 0403010203 count as 40 bits.
    EXPECT_EQ(bits, 40);  // the OCTET STRING header counts as stored bytes
    ASSERT_EQ(accessors::SetBits(key, bytes, 9), QMK_OK);  // ceil(9 / 8) bytes
    // 9 bits round up to 2 bytes. The encoding gives 0 unused bits, so this class carries whole
    // bytes and the exact bit count is not kept.
    EXPECT_EQ(ToHex(EncodeOf(&key)), "0303000102");
    EXPECT_EQ(accessors::SetBits(key, bytes, -1), QMK_E_INVALIDARG);

    asn1::ASN1BitString flags;
    const uint8_t bit0[] = {0x01};
    ASSERT_EQ(accessors::SetBits(flags, bit0, 1), QMK_OK);
    // This class keeps the exact count and reverses the bit order: the lowest bit of the buffer
    // becomes the highest bit of the encoding, 80, with 7 bits unused.
    EXPECT_EQ(ToHex(EncodeOf(&flags)), "03020780");
    ASSERT_EQ(accessors::GetBits(flags, out, &bits), QMK_OK);
    EXPECT_EQ(bits, 1);
}

TEST(PatternAccessors, ValueFamilyStoresTheEncoding) {
    LiveObjectGuard guard;
    asn1::ASN1Any any;
    asn1::ASN1Integer five;
    five.SetInt(5);
    // The value keeps the encoded bytes 020105 and not a reference to the integer.
    ASSERT_EQ(accessors::SetFrom(any, static_cast<IASN1Integer*>(&five)), QMK_OK);
    void* got = nullptr;
    // Decodes the stored bytes into a new object made by the given factory, which the caller
    // releases.
    ASSERT_EQ(accessors::GetValueAs(any, FactoryOf<asn1::ASN1Integer>(), 0, 265, &got), QMK_OK);
    int32_t value = 0;
    static_cast<IASN1Integer*>(got)->GetInt(&value);
    EXPECT_EQ(value, 5);
    static_cast<IASN1Integer*>(got)->Release();
    asn1::ASN1Integer into;
    // Fills an object that the caller already has, so there is no new reference to release.
    ASSERT_EQ(accessors::DecodeInto(any, static_cast<IASN1Integer*>(&into)), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(&into)), "020105");
    EXPECT_EQ(accessors::SetFrom(any, nullptr), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::structures
