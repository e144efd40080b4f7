// Distinguished names: the semicolon text both ways, the formatted form,
// attribute access, and the RDN and attribute classes.
#include "structures/x509/name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asn1/sequence.h"
#include "asn1/set_of.h"
#include "support/test_support.h"
#include "tests/structures/structures_test_util.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using test::EncodeOf;
using test::FromHex;
using test::LiveObjectGuard;
using test::ToHex;

// A new name and its interfaces, released at scope exit.
class Name {
public:
    // The factory returns an untyped pointer to the interface that was asked for, so the cast must
    // name that same interface, IX509Name. Casting the void pointer to another base would give a
    // wrong address.
    Name() {
        void* made = nullptr;
        EXPECT_EQ(CreateFromFactory(FactoryOf<X509Name>(), QMK_IID_IX509Name, &made), QMK_OK);
        name_ = static_cast<IX509Name*>(made);
        // A second view of the same object, taken without a reference of its own. It is valid as
        // long as name_ is and must not be released separately.
        type_ = static_cast<IASN1Type*>(static_cast<X509Name*>(name_)->Value());
    }
    // Gives back the single reference taken at creation. Tests declare their LiveObjectGuard
    // before the Name, so this release runs before the guard is destroyed.
    ~Name() { name_->Release(); }
    // A copy would hold the same pointer and release the one reference a second time.
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    IX509Name* operator->() const { return name_; }
    IX509Name* get() const { return name_; }
    IASN1Type* type() const { return type_; }
    X509Name& object() const { return *static_cast<X509Name*>(name_); }

    // GetText through both passes. Both report the same size: 1 for the
    // empty text, else the text's length plus 2 (one more than the text and
    // its NUL need).
    std::u16string Text() const {
        // The first pass has no buffer and yields just the size. The second starts with again at 0
        // and still expects the full text, so the argument carries a result and not the capacity;
        // the buffer has to be sized from the first pass.
        uint32_t size = 0;
        EXPECT_EQ(name_->GetText(nullptr, &size), QMK_OK);
        std::u16string buf(size, u'#');
        uint32_t again = 0;
        EXPECT_EQ(name_->GetText(buf.data(), &again), QMK_OK);
        EXPECT_EQ(again, size);
        // Building from c_str() stops at the first NUL, which drops the spare units at the end of
        // the buffer. Without that, the comparison with the expected text would include them.
        const std::u16string text(buf.c_str());
        // For "CN=A" the text has 4 characters and the reported size is 6; for an empty name it is
        // 1, the NUL alone.
        EXPECT_EQ(size, text.empty() ? 1u : text.size() + 2);
        return text;
    }

private:
    IX509Name* name_ = nullptr;
    IASN1Type* type_ = nullptr;
};

// Cuts each UTF-16 unit down to a char, so it suits ASCII text. Tests with Cyrillic values compare
// the u16string directly.
std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Stored order and text order differ. The encoding keeps the order of the input, CN, O, C, while
// GetText puts O before CN. The unknown name X is skipped without an error. The outer length 2A is
// 42 bytes: RDNs of 15, 14 and 13. C is written as a PrintableString (tag 13), the other two as
// UTF8String (0C).
TEST(NameText, SetTextWritesOneRdnPerKnownPair) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=Test;O=Org;X=1;C=UA"), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(name.type())),
              "302A"
              "310D300B06035504030C0454657374"
              "310C300A060355040A0C034F7267"
              "310B3009060355040613025541");
    EXPECT_EQ(Narrow(name.Text()), "O=Org;CN=Test;C=UA");
    uint32_t size = 0;
    name->GetText(nullptr, &size);
    // "O=Org;CN=Test;C=UA" has 18 characters, plus 2 makes 20.
    EXPECT_EQ(size, 20u);
}

TEST(NameText, ParseCases) {
    struct Row {
        const char16_t* text;
        const char* der;   // of the whole name
        const char* back;  // GetText
    };
    // Long and short names are both accepted, but matching is case-sensitive, so "cn" is unknown.
    // The value starts after the first "=", which lets "a=b" keep its own sign. A name with no "="
    // adds nothing, whereas "CN=" adds an attribute with an empty value (0C00). A single leading
    // ";" is skipped. In the last row the telephone number is stored second but printed first,
    // because GetText uses its own order of types.
    const Row rows[] = {
        {u"commonName=A", "300C310A300806035504030C0141", "CN=A"},
        {u"CN=A", "300C310A300806035504030C0141", "CN=A"},
        {u"CN=a=b", "300E310C300A06035504030C03613D62", "CN=a=b"},
        {u"CN", "3000", ""},
        {u"", "3000", ""},
        {u"X=1;Y=2", "3000", ""},
        {u";CN=A", "300C310A300806035504030C0141", "CN=A"},
        // The second ";" becomes part of the next name, which is unknown.
        {u"CN=A;;O=B", "300C310A300806035504030C0141", "CN=A"},
        {u"cn=A", "3000", ""},
        {u"CN=", "300B3109300706035504030C00", "CN="},
        {u"countryName=UA;TelephoneNumber=123",
         "301B310B3009060355040613025541310C300A06035504141303313233", "TelephoneNumber=123;C=UA"},
    };
    // A fresh guard and name for every row, so nothing set by one row can influence the next.
    for (const Row& row : rows) {
        LiveObjectGuard guard;
        Name name;
        ASSERT_EQ(name->SetText(row.text), QMK_OK) << Narrow(row.text);
        std::string der = row.der;
        der.erase(std::remove(der.begin(), der.end(), ' '), der.end());
        EXPECT_EQ(ToHex(EncodeOf(name.type())), der) << Narrow(row.text);
        EXPECT_EQ(Narrow(name.Text()), row.back) << Narrow(row.text);
    }
}

// SetText is not all-or-nothing. The old content goes first, then pairs are added until one is
// refused, so after a failure the name holds the pairs before the bad one and the old value is
// lost. A caller that needs the old name must keep a copy.
TEST(NameText, SetTextReplacesAndStopsAtARefusedValue) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=Old"), QMK_OK);
    // PrintableString cannot hold the Cyrillic country; CN stays, O is never read.
    EXPECT_EQ(name->SetText(u"CN=A;C=\u0416;O=B"), QMK_E_INVALIDARG);
    EXPECT_EQ(Narrow(name.Text()), "CN=A");
    // Null is an error, unlike the empty text, which succeeds and gives an empty name.
    EXPECT_EQ(name->SetText(nullptr), QMK_E_INVALIDARG);
}

// GetText drops ST when L equals one of the two Cyrillic values in the first rows, whichever of
// the pair was given first. The Latin spelling in the third row does not trigger the rule, and
// neither does a trailing space in the fourth.
TEST(NameText, LocalityRuleLeavesStateOut) {
    struct Row {
        const char16_t* text;
        const char16_t* back;
    };
    const Row rows[] = {
        {u"ST=Region;L=\u041A\u0438\u0457\u0432;CN=A", u"CN=A;L=\u041A\u0438\u0457\u0432"},
        {u"L=\u0421\u0435\u0432\u0430\u0441\u0442\u043E\u043F\u043E\u043B\u044C;ST=X",
         u"L=\u0421\u0435\u0432\u0430\u0441\u0442\u043E\u043F\u043E\u043B\u044C"},
        {u"ST=Region;L=Kyiv", u"L=Kyiv;ST=Region"},
        // Exact match only: a longer value keeps the state.
        {u"ST=R;L=\u041A\u0438\u0457\u0432 ", u"L=\u041A\u0438\u0457\u0432 ;ST=R"},
    };
    for (const Row& row : rows) {
        LiveObjectGuard guard;
        Name name;
        ASSERT_EQ(name->SetText(row.text), QMK_OK);
        // Compared as UTF-16, since narrowing would destroy the Cyrillic letters that decide the
        // outcome.
        EXPECT_EQ(name.Text(), row.back);
    }
}

TEST(NameText, GetTextOfAnEmptyName) {
    LiveObjectGuard guard;
    Name name;
    // The size and the buffer start with values that differ from the expected ones, so the checks
    // prove that both were written.
    uint32_t size = 7;
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    ASSERT_EQ(name->GetText(buf, &size), QMK_OK);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buf[0], u'\0');
}

// FormatText takes a capacity in units, including the NUL, and reports no size. When space runs
// out it drops whole pairs, still terminates the text and returns QMK_E_SIZE, so a caller has to
// check the code to notice a shortened name.
TEST(NameFormat, CapacityRule) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"O=Org;CN=Test;C=UA"), QMK_OK);
    std::vector<char16_t> buf(64, u'#');
    ASSERT_EQ(name->FormatText(buf.data(), 64, nullptr, u','), QMK_OK);
    EXPECT_EQ(std::u16string(buf.data()), u"O=Org,CN=Test,C=UA");
    // "O=Org,CN=Test,C=UA" is 18 characters and the NUL makes 19.
    const int32_t fits = 19;  // the text in stored order and its NUL
    std::fill(buf.begin(), buf.end(), u'#');
    EXPECT_EQ(name->FormatText(buf.data(), fits, u"", u','), QMK_OK);
    EXPECT_EQ(std::u16string(buf.data()), u"O=Org,CN=Test,C=UA");
    std::fill(buf.begin(), buf.end(), u'#');
    // At 18 the last pair no longer fits together with the NUL, so the text ends after "CN=Test"
    // and not in the middle of "C=UA".
    EXPECT_EQ(name->FormatText(buf.data(), fits - 1, u"", u','), QMK_E_SIZE);
    // The pairs that fit, terminated; nothing written past the capacity.
    EXPECT_EQ(std::u16string(buf.data()), u"O=Org,CN=Test");
    EXPECT_EQ(buf[static_cast<size_t>(fits - 1)], u'#');
    // Not even "O=Org" fits in 3 units, so the result is an empty terminated string. A capacity of
    // 0 leaves no room for the NUL and is refused as an argument error instead.
    EXPECT_EQ(name->FormatText(buf.data(), 3, u"", u','), QMK_E_SIZE);
    EXPECT_EQ(buf[0], u'\0');
    EXPECT_EQ(name->FormatText(buf.data(), 0, u"", u','), QMK_E_INVALIDARG);
    Name empty;
    buf[0] = u'#';
    // One unit is enough for an empty name, which is a success and not a size error.
    EXPECT_EQ(empty->FormatText(buf.data(), 1, u"", u','), QMK_OK);
    EXPECT_EQ(buf[0], u'\0');
}

TEST(NameFormat, TypesWithoutShortNameTakeThePrefix) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=A;StreetAddress=S"), QMK_OK);
    IASN1Type* rdn = nullptr;
    ASSERT_EQ(X509Name::CreateRDN("1.2.3.4", u"v", QMK_ATV_KIND_UTF8, &rdn), QMK_OK);
    // Index 1 puts the RDN between CN and StreetAddress. The name holds its own reference, so ours
    // is released right after and the RDN still appears in the text.
    ASSERT_EQ(name.object().Insert(rdn, 1), QMK_OK);
    rdn->Release();
    char16_t buf[64];
    ASSERT_EQ(name->FormatText(buf, 64, u"OID.", u';'), QMK_OK);
    EXPECT_EQ(std::u16string(buf), u"CN=A;OID.1.2.3.4=v;OID.2.5.4.9=S");
    // The semicolon form leaves out the type with no table row.
    EXPECT_EQ(Narrow(name.Text()), "CN=A;StreetAddress=S");
    // A null prefix works like an empty one and leaves the bare OID.
    ASSERT_EQ(name->FormatText(buf, 64, nullptr, u'/'), QMK_OK);
    EXPECT_EQ(std::u16string(buf), u"CN=A/1.2.3.4=v/2.5.4.9=S");
}

TEST(NameAttributes, GetSetAndAdd) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=One;C=UA;CN=Two"), QMK_OK);
    // GetAttributeValue is given no capacity, so the caller must provide room for its fixed limit
    // of 2,048 units.
    char16_t buf[2048];
    // The index counts matches of this type and not RDN positions: occurrence 1 of CN is "Two",
    // although it is the third RDN. An index past the matches, or a negative one, gives
    // QMK_E_ABSENT.
    ASSERT_EQ(name->GetAttributeValue("2.5.4.3", 1, buf), QMK_OK);
    EXPECT_EQ(std::u16string(buf), u"Two");
    EXPECT_EQ(name->GetAttributeValue("2.5.4.3", 2, buf), QMK_E_ABSENT);
    EXPECT_EQ(name->GetAttributeValue("2.5.4.3", -1, nullptr), QMK_E_ABSENT);
    EXPECT_EQ(name->GetAttributeValue("2.5.4.10", 0, nullptr), QMK_E_ABSENT);
    // With a null buffer the call works as a test for presence.
    EXPECT_EQ(name->GetAttributeValue("2.5.4.6", 0, nullptr), QMK_OK);

    // The string type stays: the country remains a PrintableString.
    ASSERT_EQ(name->SetAttributeValue("2.5.4.6", 0, u"PL"), QMK_OK);
    // The searched bytes end in 1302504C, a PrintableString of two bytes, "PL".
    EXPECT_NE(ToHex(EncodeOf(name.type()))
                  .find("3009060355040613025"
                        "04C"),
              std::string::npos);
    // The refused value leaves the old one in place, as "C=PL" in the text below shows.
    EXPECT_EQ(name->SetAttributeValue("2.5.4.6", 0, u"\u0416\u0416"), QMK_E_INVALIDARG);
    // Setting changes an existing attribute and does not create a missing one; adding is the job
    // of AddAttribute.
    EXPECT_EQ(name->SetAttributeValue("2.5.4.7", 0, u"L"), QMK_E_ABSENT);

    // Not every OID can be added: this one is refused as an argument error and leaves no trace in
    // the text checked below.
    EXPECT_EQ(name->AddAttribute("2.5.4.13", u"x"), QMK_E_INVALIDARG);
    ASSERT_EQ(name->AddAttribute("2.5.4.20", u"+380 44"), QMK_OK);  // PrintableString
    EXPECT_EQ(Narrow(name.Text()), "TelephoneNumber=+380 44;CN=One;CN=Two;C=PL");
    // Tag 13 and length 07 after the OID show the seven characters of "+380 44" stored as a
    // PrintableString.
    EXPECT_NE(ToHex(EncodeOf(name.type())).find("06035504141307"), std::string::npos);
}

TEST(NameAttributes, LongValueGivesSizeWithoutOverrun) {
    LiveObjectGuard guard;
    Name name;
    // 2,048 characters and the NUL do not fit the 2,048 units.
    std::u16string text = u"CN=" + std::u16string(2048, u'a');
    ASSERT_EQ(name->SetText(text.c_str()), QMK_OK);
    // Twice the limit and filled with a marker, so a write past unit 2,047 would show up as a
    // changed "#".
    std::vector<char16_t> buf(4096, u'#');
    EXPECT_EQ(name->GetAttributeValue("2.5.4.3", 0, buf.data()), QMK_E_SIZE);
    EXPECT_EQ(buf[0], u'#');
    // The largest value that fits: 2,047 characters and the NUL fill the 2,048 units exactly, with
    // the NUL at index 2047 and the marker behind it untouched.
    ASSERT_EQ(name->SetText((u"CN=" + std::u16string(2047, u'a')).c_str()), QMK_OK);
    ASSERT_EQ(name->GetAttributeValue("2.5.4.3", 0, buf.data()), QMK_OK);
    EXPECT_EQ(buf[2047], u'\0');
    EXPECT_EQ(buf[2048], u'#');
    // The semicolon form has a size query and is not bounded.
    ASSERT_EQ(name->SetText(text.c_str()), QMK_OK);
    EXPECT_EQ(name.Text(), text);
}

TEST(NameObject, AssignCopiesAndQueryAnswers) {
    LiveObjectGuard guard;
    Name source;
    Name target;
    ASSERT_EQ(source->SetText(u"CN=A;O=B"), QMK_OK);
    ASSERT_EQ(target->Assign(source.get()), QMK_OK);
    // Changing the source after Assign must not show in the target, which proves a copy and not a
    // shared object.
    ASSERT_EQ(source->SetText(u"CN=C"), QMK_OK);
    EXPECT_EQ(Narrow(target.Text()), "O=B;CN=A");
    EXPECT_EQ(target->Assign(nullptr), QMK_E_INVALIDARG);
    // Assigning a name to itself must keep its content, so Assign may not clear the target before
    // it has read the source.
    ASSERT_EQ(target->Assign(target.get()), QMK_OK);
    EXPECT_EQ(Narrow(target.Text()), "O=B;CN=A");

    void* primary = nullptr;
    void* type = nullptr;
    ASSERT_EQ(target->QueryInterface(1, &primary), QMK_OK);
    ASSERT_EQ(target->GetASN1Type(&type), QMK_OK);
    // Compared as void pointers, so both calls must return the very same interface address. Each
    // successful call also hands out a reference, hence the two releases.
    EXPECT_EQ(primary, static_cast<void*>(target.type()));
    EXPECT_EQ(type, primary);
    static_cast<IQmkInterface*>(primary)->Release();
    static_cast<IQmkInterface*>(type)->Release();
    // Starts as a non-null value to prove that a failed query clears the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(target->QueryInterface(270, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(target.type()->Clone(275, &out), QMK_E_NOTSUPPORTED);
}

// Decoding keeps the string type and the order it read. In the first RDN the 300A element stands
// before the 3008 one and stays there when encoded again. The text comes out in GetText order, O,
// OU, CN, even though O and CN share an RDN.
TEST(NameObject, DecodeReplacesAndRefusesOtherStringTypes) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=Old;O=Old"), QMK_OK);
    // One RDN holding an IA5String and a T61String, then a BMPString RDN.
    const auto der = FromHex(
        "3029"
        "3116300A06035504031603414243"
        "3008060355040A140178"
        "310F300D060355040B1E06041A04380457");
    ASSERT_EQ(test::DecodeAll(name.type(), der), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(name.type())), ToHex(der));
    EXPECT_EQ(name.Text(), u"O=x;OU=\u041A\u0438\u0457;CN=ABC");
    // A NumericString value is no alternative of the attribute value.
    EXPECT_EQ(test::DecodeAll(name.type(), FromHex("300C310A30080603550403120131")),
              QMK_E_ENCODING);
}

TEST(RdnAndAtv, RdnHoldsOneAddedAttribute) {
    LiveObjectGuard guard;
    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(FactoryOf<X509RDN>(), QMK_IID_IX509RDN, &made), QMK_OK);
    auto* rdn = static_cast<IX509RDN*>(made);
    ASSERT_EQ(CreateFromFactory(FactoryOf<X509ATV>(), QMK_IID_IX509ATV, &made), QMK_OK);
    auto* atv = static_cast<IX509ATV*>(made);
    ASSERT_EQ(atv->SetType("2.5.4.3"), QMK_OK);
    ASSERT_EQ(atv->SetValue(u"A", QMK_ATV_KIND_BMP), QMK_OK);
    ASSERT_EQ(rdn->AddATV(atv), QMK_OK);
    // Adding again replaces the attribute, so the count stays 1.
    ASSERT_EQ(rdn->AddATV(atv), QMK_OK);
    int32_t count = 0;
    rdn->GetCount(&count);
    EXPECT_EQ(count, 1);
    IX509ATV* got = nullptr;
    EXPECT_EQ(rdn->GetATV(1, &got), QMK_E_INVALIDARG);
    ASSERT_EQ(rdn->GetATV(0, &got), QMK_OK);
    // The RDN keeps the object it was given and not a copy, and GetATV hands out a new reference
    // that the caller releases.
    EXPECT_EQ(got, atv);
    got->Release();
    // Not an attribute: 2, and the RDN is left empty.
    EXPECT_EQ(rdn->AddATV(rdn), QMK_E_INVALIDARG);
    rdn->GetCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rdn->AddATV(nullptr), QMK_E_INVALIDARG);

    void* out = reinterpret_cast<void*>(1);
    // RDN and attribute answer an unknown id with QMK_E_INVALIDARG, whereas the name above returns
    // QMK_E_NOINTERFACE. The output is cleared in both cases.
    EXPECT_EQ(rdn->QueryInterface(272, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(atv->QueryInterface(269, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    rdn->Release();
    atv->Release();
}

TEST(RdnAndAtv, AttributeValueKindsAndText) {
    LiveObjectGuard guard;
    struct Row {
        int32_t kind;
        const char16_t* text;
        uint32_t code;
        const char* der;
    };
    // The rows build on one another, because one attribute is used for all of them. The second row
    // expects the bytes of the first, since its value was refused. U+0416 becomes D096 in UTF-8
    // and 0416 as a BMPString. Rows without bytes check just the return code.
    const Row rows[] = {
        {QMK_ATV_KIND_PRINTABLE, u"UA", QMK_OK, "300906035504031302 5541"},
        // Refused: the value stays.
        {QMK_ATV_KIND_PRINTABLE, u"\u0416", QMK_E_INVALIDARG, "300906035504031302 5541"},
        {QMK_ATV_KIND_UTF8, u"\u0416", QMK_OK, "300906035504030C02D096"},
        {QMK_ATV_KIND_BMP, u"\u0416", QMK_OK, "300906035504031E020416"},
        {4, u"A", QMK_E_INVALIDARG, nullptr},
        {0, u"A", QMK_E_INVALIDARG, nullptr},
    };
    X509ATV atv;
    ASSERT_EQ(atv.SetType("2.5.4.3"), QMK_OK);
    int32_t count = 0;
    // The type is set but no value yet, which has a code of its own, QMK_E_NOVALUE.
    EXPECT_EQ(atv.GetValue(nullptr, &count), QMK_E_NOVALUE);
    for (const Row& row : rows) {
        EXPECT_EQ(atv.SetValue(row.text, row.kind), row.code) << row.kind;
        if (row.der == nullptr) continue;
        std::string der = row.der;
        der.erase(std::remove(der.begin(), der.end(), ' '), der.end());
        EXPECT_EQ(ToHex(EncodeOf(atv.Value())), der) << row.kind;
    }
    ASSERT_EQ(atv.GetValue(nullptr, &count), QMK_OK);
    // One character and the NUL: this count includes the terminator.
    EXPECT_EQ(count, 2);
    char16_t buf[4];
    ASSERT_EQ(atv.GetValue(buf, &count), QMK_OK);
    EXPECT_EQ(std::u16string(buf), u"\u0416");
    IASN1String* string = nullptr;
    ASSERT_EQ(atv.GetValueString(&string), QMK_OK);
    int32_t kind = 0;
    string->GetKind(&kind);
    // The last two rows were refused, so the string is still the BMPString of the fourth row.
    EXPECT_EQ(kind, QMK_STRING_KIND_BMP);
    string->Release();
}

TEST(RdnAndAtv, ClonesArePlainIndependentCopies) {
    LiveObjectGuard guard;
    Name name;
    ASSERT_EQ(name->SetText(u"CN=A"), QMK_OK);
    X509ATV* atv = nullptr;
    // This pointer is not released here, so it is used as a borrowed one, and just until SetText
    // below replaces the content.
    ASSERT_EQ(name.object().FindATV("2.5.4.3", 0, &atv), QMK_OK);
    const std::string atvDer = ToHex(EncodeOf(atv->Value()));
    void* copy = nullptr;
    ASSERT_EQ(atv->Value()->Clone(QMK_IID_IASN1Sequence, &copy), QMK_OK);
    auto* sequence = static_cast<IASN1Sequence*>(copy);
    void* asType = nullptr;
    ASSERT_EQ(sequence->QueryInterface(QMK_IID_IASN1Type, &asType), QMK_OK);
    void* notAtv = reinterpret_cast<void*>(1);
    // The clone has the bytes of an attribute but is a plain SEQUENCE, so it does not answer the
    // attribute interface.
    EXPECT_EQ(sequence->QueryInterface(QMK_IID_IX509ATV, &notAtv), QMK_E_NOINTERFACE);

    X509RDN* rdn = ElementAs<X509RDN>(name.object().ElementAt(0));
    ASSERT_NE(rdn, nullptr);
    void* rdnCopy = nullptr;
    ASSERT_EQ(rdn->Value()->Clone(QMK_IID_IASN1SetOf, &rdnCopy), QMK_OK);

    // The copies outlive the name and keep their bytes.
    ASSERT_EQ(name->SetText(u"CN=B"), QMK_OK);
    EXPECT_EQ(ToHex(EncodeOf(static_cast<IASN1Type*>(asType))), atvDer);
    // The copy has two references, one from Clone and one from QueryInterface, and both must go.
    static_cast<IASN1Type*>(asType)->Release();
    sequence->Release();
    auto* set = static_cast<IASN1SetOf*>(rdnCopy);
    int32_t count = 0;
    set->GetCount(&count);
    EXPECT_EQ(count, 1);
    set->Release();
}

}  // namespace
}  // namespace qmk::structures
