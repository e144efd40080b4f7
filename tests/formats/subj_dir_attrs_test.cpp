// UASubjDirAttrs: generic access to its attributes, the national text
// attributes with their limits and transliteration, and failed sets that
// leave the list as it was; UAPrintableString as the value of one of them.
#include "national/certs/subj_dir_attrs.h"

#include <gtest/gtest.h>

#include <string>

#include "asn1/string.h"
#include "frame/buffers.h"
#include "frame/text.h"
#include "national/certs/attribute.h"
#include "national/ext_test_support.h"
#include "qmk/national_ext.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::ext::Bytes;
using test::ext::DecodeAll;
using test::ext::Der;
using test::ext::New;

// The range after each code is the fewest and the most characters a value may have. For the
// transliterated ones it is the stored Latin form that is counted, not the text the caller passes.
constexpr char kCode3[] = "1.2.804.2.1.1.1.11.1.4.3.1";    // 0..6
constexpr char kCode1[] = "1.2.804.2.1.1.1.11.1.4.1.1";    // 0..10, transliterated
constexpr char kCode2[] = "1.2.804.2.1.1.1.11.1.4.2.1";    // 0..10, transliterated
constexpr char kCode5[] = "1.2.804.2.1.1.1.11.1.4.5.1";    // 0..32
constexpr char kCode11[] = "1.2.804.2.1.1.1.11.1.4.11.1";  // 14..14

// As openssl asn1parse -genconf writes them: .4.3.1 = "123456" and .4.1.1 =
// "Zghoda" as PrintableStrings; .4.1.1 = "12345" as a NumericString.
constexpr char kTwoAttributesHex[] =
    "30343018060C2A8624020101010B01040301310813063132333435363018060C2A8624020101010B0104010131"
    "0813065A67686F6461";
// The value has tag 12, NumericString, where the attributes above have 13, PrintableString.
constexpr char kNumericHex[] = "30193017060C2A8624020101010B01040101310712053132333435";

// Each test starts with a fresh, empty list. TearDown releases it before the fixture's members are
// destroyed, so live_ outlasts the list.
class SubjDirAttrsTest : public ::testing::Test {
protected:
    void SetUp() override { list_ = New<UASubjDirAttrs, IUASubjDirAttrs>(QMK_IID_IUASubjDirAttrs); }
    void TearDown() override { list_->Release(); }

    std::string Hex() { return test::ToHex(Der(list_)); }
    std::u16string Get(const char* oid, uint32_t expected = QMK_OK) {
        // The 40 units leave room for the longest limit used here, 32 characters and the
        // terminator. The # fill makes a missing terminator or an unwritten buffer show up in the
        // comparison.
        qmk_wchar_t out[40];
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(list_->GetAttributeString(oid, out), expected) << oid;
        // When a failure is expected, the buffer isn't read and an empty text is returned, so such
        // callers use only the check of the code.
        return expected == QMK_OK ? std::u16string(out) : std::u16string();
    }
    // An attribute of `oid` holding the PrintableString `text`, appended.
    void AddRaw(const char* oid, const char16_t* text) {
        // This builds the attribute by hand and so goes round the limits and the transliteration
        // of SetAttributeString. That is how tests get stored values the setter would refuse, and
        // two attributes of one type.
        auto* attribute = New<UAAttribute, IUAAttributeEx>(QMK_IID_IUAAttributeEx);
        ASSERT_EQ(attribute->SetTypeOID(oid), QMK_OK);
        Ref<asn1::ASN1PrintableString> value;
        ASSERT_EQ(structures::MakeObject(&value), QMK_OK);
        ASSERT_EQ(value->SetValue(text), QMK_OK);
        ASSERT_EQ(attribute->AddValue(asn1::TypeOf(value.Get())), QMK_OK);
        ASSERT_EQ(list_->AddAttribute(attribute), QMK_OK);
        // The list still has the attribute after this, so only the helper's own reference is given
        // up.
        attribute->Release();
    }

    test::LiveObjectGuard live_;
    IUASubjDirAttrs* list_ = nullptr;
};

TEST_F(SubjDirAttrsTest, WritesTheNationalTextsAsPrintableStrings) {
    // An empty list is still encoded, as a SEQUENCE of length 0.
    EXPECT_EQ(Hex(), "3000");
    ASSERT_EQ(list_->SetAttributeString(kCode3, u"123456"), QMK_OK);
    // The five Cyrillic letters become the six Latin ones of "Zghoda", so a text can grow when it
    // is stored.
    ASSERT_EQ(list_->SetAttributeString(kCode1, u"Згода"), QMK_OK);
    EXPECT_EQ(Hex(), kTwoAttributesHex) << "the Cyrillic text is stored in Latin";
    EXPECT_EQ(Get(kCode3), u"123456");
    // Reading turns the Latin form back into Cyrillic, so the caller doesn't see what is stored.
    EXPECT_EQ(Get(kCode1), u"Згода");
}

TEST_F(SubjDirAttrsTest, DecodedAttributesReadBackAndReencode) {
    // The text getters must work on decoded attributes just as on ones set through the interface,
    // and encoding again must give the same bytes.
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kTwoAttributesHex)), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(list_->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Get(kCode3), u"123456");
    EXPECT_EQ(Get(kCode1), u"Згода");
    EXPECT_EQ(Hex(), kTwoAttributesHex);
    // A NumericString value of 0x1105 reads as its PrintableString would.
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kNumericHex)), QMK_OK);
    // The second decode replaced the two earlier attributes and didn't add to them, as the
    // encoding below also shows.
    EXPECT_EQ(Get(kCode1), u"12345");
    // Reading the value as text doesn't convert it: tag 12 is kept when the list is encoded again.
    EXPECT_EQ(Hex(), kNumericHex);
}

// The limits: a length outside them is refused on the way in (2) and on the
// way out (259); for the transliterated rows they hold for the Latin form.
TEST_F(SubjDirAttrsTest, LengthLimits) {
    // The rows share one list, so a successful set replaces the value an earlier row stored for
    // the same type, and a refused one leaves that value in place. "Щастячко" shows which form is
    // measured: its 8 letters would fit in 10, but the 11 Latin characters don't.
    const struct {
        const char* shows;
        const char* oid;
        std::u16string text;
        uint32_t rc;
    } rows[] = {
        {"13 characters where 14 are needed", kCode11, std::u16string(13, u'1'), QMK_E_INVALIDARG},
        {"exactly 14", kCode11, std::u16string(14, u'1'), QMK_OK},
        {"15 characters", kCode11, std::u16string(15, u'1'), QMK_E_INVALIDARG},
        {"six of six", kCode3, u"123456", QMK_OK},
        {"seven of six", kCode3, u"1234567", QMK_E_INVALIDARG},
        {"32 of 32", kCode5, std::u16string(32, u'a'), QMK_OK},
        {"33 of 32", kCode5, std::u16string(33, u'a'), QMK_E_INVALIDARG},
        {"an empty text", kCode5, u"", QMK_OK},
        {"8 letters whose Latin form is 11", kCode2, u"Щастячко", QMK_E_INVALIDARG},
        {"10 letters whose Latin form is 10", kCode2, u"Олександра", QMK_OK},
        {"11 characters", kCode2, u"ABCDEFGHIJK", QMK_E_INVALIDARG},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(list_->SetAttributeString(row.oid, row.text.c_str()), row.rc) << row.shows;
        // Only stored texts are read back. The empty text is among them: it is a present attribute
        // of length 0 and reads with QMK_OK, unlike an absent one, which gives QMK_E_ABSENT.
        if (row.rc == QMK_OK) {
            EXPECT_EQ(Get(row.oid), row.text) << row.shows;
        }
    }
    // A stored value of 13 characters of a 14-character attribute.
    ASSERT_EQ(list_->RemoveAll(), QMK_OK);
    // The list had to be emptied first. The rows left a value of this type, and AddRaw appends, so
    // the read would otherwise fail for having two attributes of one type and prove nothing about
    // length.
    AddRaw(kCode11, u"1234567890123");
    Get(kCode11, QMK_E_ENCODING);
    // A stored Latin value whose Cyrillic form would not fit: 11 characters.
    AddRaw(kCode2, u"Scastiachko");
    // The stored text has 11 characters against a limit of 10, so the getter refuses it instead of
    // returning it cut short.
    Get(kCode2, QMK_E_ENCODING);
}

TEST_F(SubjDirAttrsTest, ASecondSetReplacesTheValue) {
    ASSERT_EQ(list_->SetAttributeString(kCode3, u"111"), QMK_OK);
    ASSERT_EQ(list_->SetAttributeString(kCode3, u"222"), QMK_OK);
    int32_t count = 0;
    // The attribute count alone isn't enough: the second text could also have been added as
    // another value inside the same attribute, so the values are counted further down too.
    ASSERT_EQ(list_->CountAttributesOfType(kCode3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(list_->GetAttributeByType(kCode3, 0, attribute.Out()), QMK_OK);
    int32_t values = 0;
    ASSERT_EQ(attribute->GetValueCount(&values), QMK_OK);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(Get(kCode3), u"222");
}

// A text that cannot be stored leaves the list as it was: no attribute is
// added, and an existing value stays.
TEST_F(SubjDirAttrsTest, AFailedSetLeavesTheListUnchanged) {
    // The character @ isn't in the PrintableString set, so the text is refused although its 3
    // characters are within the limit of 32.
    EXPECT_EQ(list_->SetAttributeString(kCode5, u"a@b"), QMK_E_INVALIDARG);
    int32_t count = -1;
    ASSERT_EQ(list_->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 0) << "no attribute without a value";
    ASSERT_EQ(list_->SetAttributeString(kCode5, u"ok"), QMK_OK);
    // The whole encoding is kept, so any change by the three refused calls below would show, not
    // just a change of this text.
    const std::string before = Hex();
    // This fails on the exclamation mark alone; spaces are allowed, and 7 characters fit.
    EXPECT_EQ(list_->SetAttributeString(kCode5, u"not ok!"), QMK_E_INVALIDARG);
    EXPECT_EQ(list_->SetAttributeString(kCode5, std::u16string(40, u'a').c_str()),
              QMK_E_INVALIDARG);
    // A null text is an error for the single setter, while SetAttributeStrings takes a null entry
    // to mean that the attribute is skipped.
    EXPECT_EQ(list_->SetAttributeString(kCode5, nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(Hex(), before);
    EXPECT_EQ(Get(kCode5), u"ok");
}

// The text methods work on the one attribute of a type, so with two they refuse to choose:
// reading, setting and removing all give QMK_E_ENCODING, and both attributes stay.
TEST_F(SubjDirAttrsTest, TwoAttributesOfOneTypeAreRefused) {
    AddRaw(kCode3, u"1");
    AddRaw(kCode3, u"2");
    Get(kCode3, QMK_E_ENCODING);
    EXPECT_EQ(list_->SetAttributeString(kCode3, u"3"), QMK_E_ENCODING);
    EXPECT_EQ(list_->RemoveAttributeByType(kCode3), QMK_E_ENCODING);
    EXPECT_EQ(list_->RemoveDirAttr3(), QMK_E_ENCODING);
    int32_t count = 0;
    ASSERT_EQ(list_->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
}

TEST_F(SubjDirAttrsTest, TypesWithoutLimits) {
    // The answers separate three cases: a known type that isn't a national text, a type that isn't
    // registered, and a proper text type that the list doesn't hold. The buffer stays unset
    // because each of these reads is refused.
    qmk_wchar_t out[40];
    // Registered, but no national text.
    EXPECT_EQ(list_->SetAttributeString("1.2.840.113549.1.9.5", u"x"), QMK_E_ENCODING);
    EXPECT_EQ(list_->GetAttributeString("1.2.840.113549.1.9.5", out), QMK_E_ENCODING);
    // Not registered.
    EXPECT_EQ(list_->SetAttributeString("1.2.3.4", u"x"), QMK_E_INVALIDARG);
    EXPECT_EQ(list_->GetAttributeString("1.2.3.4", out), QMK_E_INVALIDARG);
    // Registered with limits, absent.
    EXPECT_EQ(list_->GetAttributeString(kCode3, out), QMK_E_ABSENT);
}

TEST_F(SubjDirAttrsTest, SeveralAtOnce) {
    const char* oids[] = {kCode3, kCode5, kCode1};
    // The null entry creates no attribute, so the call succeeds with two attributes stored for
    // three types.
    const qmk_wchar_t* texts[] = {u"12", nullptr, u"Київ"};
    ASSERT_EQ(list_->SetAttributeStrings(3, oids, texts), QMK_OK);
    int32_t presents[3] = {-1, -1, -1};
    ASSERT_EQ(list_->HasAttributes(3, oids, presents), QMK_OK);
    EXPECT_EQ(presents[0], 1);
    EXPECT_EQ(presents[1], 0);
    EXPECT_EQ(presents[2], 1);
    // The middle buffer starts with #, so the empty text checked below must have been written by
    // the call. An absent attribute isn't an error here, while the single getter gives
    // QMK_E_ABSENT for it.
    qmk_wchar_t a[40], b[40] = {u'#'}, c[40];
    qmk_wchar_t* outs[] = {a, b, c};
    ASSERT_EQ(list_->GetAttributeStrings(3, oids, outs), QMK_OK);
    EXPECT_EQ(std::u16string(a), u"12");
    EXPECT_EQ(std::u16string(b), u"") << "a missing one gives an empty text";
    // Київ is stored as Kyiv, which reads back as Киів.
    EXPECT_EQ(std::u16string(c), u"Киів");
    // The first failure stops the rest.
    const qmk_wchar_t* bad[] = {u"1234567", u"x", u"y"};
    // The first text has 7 characters against a limit of 6. The entries are handled in order, so
    // the second type, which was absent before, must still be absent.
    EXPECT_EQ(list_->SetAttributeStrings(3, oids, bad), QMK_E_INVALIDARG);
    ASSERT_EQ(list_->HasAttribute(kCode5, &presents[0]), QMK_OK);
    EXPECT_EQ(presents[0], 0);
    // Nothing is rolled back: the first type is removed, then the missing second one ends the call
    // with an error. After a failure the caller must expect the earlier entries to be gone.
    ASSERT_EQ(list_->RemoveAttributesByType(2, oids), QMK_E_ABSENT) << "the second is absent";
    ASSERT_EQ(list_->HasAttribute(kCode3, &presents[0]), QMK_OK);
    EXPECT_EQ(presents[0], 0) << "the first was removed";
}

// The seven groups reach their attributes.
TEST_F(SubjDirAttrsTest, TheGroupsOfSlotsReachTheirAttributes) {
    // The methods are held as member pointers, so one loop can drive all seven groups.
    struct Row {
        const char* oid;
        uint32_t (IUASubjDirAttrs::*has)(int32_t*);
        uint32_t (IUASubjDirAttrs::*get)(qmk_wchar_t*);
        uint32_t (IUASubjDirAttrs::*set)(const qmk_wchar_t*);
        uint32_t (IUASubjDirAttrs::*remove)();
    };
// The number is pasted into all four method names, so a row can't mix methods of different groups.
// Only the OID has to be matched by hand.
#define QMK_ROW(n, oid)                                                         \
    Row {                                                                       \
        oid, &IUASubjDirAttrs::HasDirAttr##n, &IUASubjDirAttrs::GetDirAttr##n,  \
            &IUASubjDirAttrs::SetDirAttr##n, &IUASubjDirAttrs::RemoveDirAttr##n \
    }
    const Row rows[] = {
        QMK_ROW(2, kCode2),
        QMK_ROW(1, kCode1),
        QMK_ROW(3, kCode3),
        QMK_ROW(4, "1.2.804.2.1.1.1.11.1.4.4.1"),
        QMK_ROW(5, kCode5),
        QMK_ROW(6, "1.2.804.2.1.1.1.11.1.4.6.1"),
        QMK_ROW(7, "1.2.804.2.1.1.1.11.1.4.7.1"),
    };
#undef QMK_ROW
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        // The parentheses around list_->*row.set are needed because a call binds tighter than ->*.
        // The text "1" is short enough for all seven types.
        ASSERT_EQ((list_->*row.set)(u"1"), QMK_OK);
        int32_t present = 0;
        // The value was set through the group's own slot and is looked up here by OID, which ties
        // the group to the right attribute.
        ASSERT_EQ(list_->HasAttribute(row.oid, &present), QMK_OK);
        EXPECT_EQ(present, 1);
        ASSERT_EQ((list_->*row.has)(&present), QMK_OK);
        EXPECT_EQ(present, 1);
        qmk_wchar_t out[40];
        ASSERT_EQ((list_->*row.get)(out), QMK_OK);
        EXPECT_EQ(std::u16string(out), u"1");
        ASSERT_EQ((list_->*row.remove)(), QMK_OK);
        // The second removal finds nothing, which shows that the first one worked and leaves the
        // list empty for the next row.
        EXPECT_EQ((list_->*row.remove)(), QMK_E_ABSENT);
    }
}

TEST_F(SubjDirAttrsTest, GenericListOperations) {
    ASSERT_EQ(DecodeAll(list_, test::FromHex(kTwoAttributesHex)), QMK_OK);
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(list_->GetAttribute(1, attribute.Out()), QMK_OK);
    char oid[64];
    // The size goes in as the capacity of the buffer, passed by address.
    int32_t size = sizeof oid;
    ASSERT_EQ(attribute->GetTypeOID(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, kCode1);
    // Valid indexes are 0 and 1 for the two decoded attributes, so both 2 and -1 are refused.
    EXPECT_EQ(list_->GetAttribute(2, attribute.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(list_->GetAttribute(-1, attribute.Out()), QMK_E_INVALIDARG);
    int32_t index = -1, count = -1;
    // The second argument picks the occurrence within the type, while the answer is a position in
    // the whole list: .4.1.1 stands second, at index 1.
    ASSERT_EQ(list_->FindAttributeByCode(QMK_ATTR_UA_4_1, 0, &index), QMK_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list_->FindAttribute(kCode1, 1, &index), QMK_E_ABSENT);
    ASSERT_EQ(list_->CountAttributesOfCode(QMK_ATTR_UA_4_3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    // A code outside the national attributes is refused, not counted as 0.
    EXPECT_EQ(list_->CountAttributesOfCode(0x1101, &count), QMK_E_INVALIDARG);
    ASSERT_EQ(list_->GetAttributeByCode(QMK_ATTR_UA_4_3, 0, attribute.Out()), QMK_OK);

    // Insert shares the attribute: a change made through it shows in the list.
    ASSERT_EQ(list_->InsertAttribute(0, attribute.Get()), QMK_OK);
    // The list now holds three attributes, so position 4 lies past even the end of the list.
    EXPECT_EQ(list_->InsertAttribute(4, attribute.Get()), QMK_E_INVALIDARG);
    // Inserting at 0 moved .4.1.1 to index 2, so that is the one removed. The two entries left are
    // the same .4.3.1 attribute, and index 2 is no longer valid.
    ASSERT_EQ(list_->RemoveAttribute(2), QMK_OK);
    EXPECT_EQ(list_->RemoveAttribute(2), QMK_E_INVALIDARG);
    // Only national attributes enter the list.
    Ref<asn1::ASN1PrintableString> other;
    ASSERT_EQ(structures::MakeObject(&other), QMK_OK);
    // The argument is a valid ASN.1 object but not an attribute, so it is refused just like null,
    // and the count below stays at 2.
    EXPECT_EQ(list_->AddAttribute(asn1::TypeOf(other.Get())), QMK_E_INVALIDARG);
    EXPECT_EQ(list_->AddAttribute(nullptr), QMK_E_INVALIDARG);
    ASSERT_EQ(list_->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(list_->RemoveAll(), QMK_OK);
    EXPECT_EQ(Hex(), "3000");
}

TEST_F(SubjDirAttrsTest, ByteBufferEncodeAndDecode) {
    ASSERT_EQ(list_->SetAttributeString(kCode3, u"123456"), QMK_OK);
    ASSERT_EQ(list_->SetAttributeString(kCode1, u"Згода"), QMK_OK);
    // The buffer starts empty and Encode provides the memory, which the caller has to free with
    // FreeBuffer.
    ByteBuffer out{0, nullptr};
    ASSERT_EQ(list_->Encode(&out), QMK_OK);
    EXPECT_EQ(test::ToHex(out.data, out.length), kTwoAttributesHex);
    auto* read = New<UASubjDirAttrs, IUASubjDirAttrs>(QMK_IID_IUASubjDirAttrs);
    // A second list reads the bytes, so the text below can only come from the encoding and not
    // from anything the first list remembers.
    ASSERT_EQ(read->Decode(&out), QMK_OK);
    qmk_wchar_t text[40];
    ASSERT_EQ(read->GetDirAttr1(text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"Згода");
    read->Release();
    // The buffer is freed last, once both the comparison and the decode have used it.
    frame::FreeBuffer(&out);
}

TEST_F(SubjDirAttrsTest, AnswersItsInterfaces) {
    for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IUASubjDirAttrs, QMK_IID_IUASubjDirAttrsEx,
                        QMK_IID_IUASubjDirAttrsCollection}) {
        test::ExpectSameInterface(list_, iid);
    }
    // Asking the list for the interface of a single attribute, or for an unknown id, gives a plain
    // refusal.
    test::ExpectNoInterfaces(list_, {QMK_IID_IUAAttribute, 4141}, QMK_E_NOINTERFACE);
    test::ExpectCloneRefused(static_cast<UASubjDirAttrs*>(list_)->Value(), QMK_IID_IASN1Type,
                             QMK_E_NOTSUPPORTED);
}

TEST(UAPrintableString, ChoosesAPrintableStringWhenAskedForAString) {
    test::LiveObjectGuard live;
    auto* choice = New<UAPrintableString, IUAPrintableString>(QMK_IID_IQmkInterface);
    Ref<IASN1String> string;
    // Asking for the string interface is more than a lookup: on a choice with nothing chosen yet
    // it selects a PrintableString, which is why the encoding below starts with 13.
    ASSERT_EQ(string.Query(choice, QMK_IID_IASN1String), QMK_OK);
    ASSERT_EQ(string->SetValue(u"AB 12"), QMK_OK);
    EXPECT_EQ(test::ToHex(Der(choice)), "13054142203132");
    // Decoded as a NumericString, the same id gives that string.
    ASSERT_EQ(DecodeAll(choice, test::FromHex("120431323334")), QMK_OK);
    // The string is asked for again because decoding has put a NumericString in place of the
    // earlier choice.
    ASSERT_EQ(string.Query(choice, QMK_IID_IASN1String), QMK_OK);
    qmk_wchar_t text[8];
    // The count goes in as the capacity in units; 8 is enough for the four digits and the
    // terminator.
    int32_t count = 8;
    ASSERT_EQ(string->GetValue(text, &count), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"1234");
    // Tag 0C is UTF8String, which isn't one of the alternatives, so even a single plain digit is
    // refused.
    EXPECT_EQ(DecodeAll(choice, test::FromHex("0C0131")), QMK_E_ENCODING) << "no UTF8String";
    test::ExpectNoInterfaces(choice, {QMK_IID_IASN1Choice, 1326}, QMK_E_NOINTERFACE);
    // The string's reference is dropped before the choice it came from is released.
    string.Reset();
    choice->Release();
}

}  // namespace
}  // namespace qmk::national
