// Algorithm identifiers, extensions, attributes, general names and other
// names: encodings checked against the bytes openssl writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/string.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"
#include "structures/x509/attributes.h"
#include "structures/x509/extension.h"
#include "structures/x509/general_name.h"
#include "structures/x509/general_names.h"
#include "structures/x509/name.h"
#include "structures/x509/other_name.h"
#include "x509_test_util.h"

namespace qmk::test {
namespace {

using structures::X509Algorithm;
using structures::X509Attribute;
using structures::X509Attributes;
using structures::X509Extension;
using structures::X509GeneralName;
using structures::X509GeneralNames;
using structures::X509Name;
using structures::X509OtherName;

// Builds small X.509 values through their interfaces and compares their DER with what openssl
// writes or with literal hex; other tests decode DER and look at what the object then reports and
// encodes. Objects are reference counted: what Make, TypeOf, NewNull and the Get...As calls hand
// out is released before the test ends, after which the guard declared first goes out of scope.
// The NULL from NewNull serves as the simplest value to store in an object, and as a target to
// decode into. Output variables are often preset to a wrong value, so that a call that writes
// nothing fails the check.
IASN1Type* NewNull() {
    return Make<asn1::ASN1Null, IASN1Type>(QMK_IID_IASN1Type);
}

// Absent parameters and NULL parameters are different encodings: without them the SEQUENCE holds
// just the OID, with NULL it also holds 05 00. The test moves one object through absent, NULL and
// absent again.
TEST(X509Algorithm, ParametersAbsentByDefaultThenNullThenRemoved) {
    LiveObjectGuard guard;
    auto* alg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    ASSERT_EQ(alg->SetAlgorithmOID("1.2.840.113549.1.1.1"), QMK_OK);
    int32_t present = 1;
    EXPECT_EQ(alg->HasParameters(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(DerOf(alg), OpensslGenConf("asn1=SEQUENCE:a\n[a]\no=OID:1.2.840.113549.1.1.1\n"));
    void* out = nullptr;
    EXPECT_EQ(alg->GetParametersAs(asn1::FactoryOf<asn1::ASN1Null>(), 0, QMK_IID_IASN1Type, &out),
              QMK_E_ABSENT);

    IASN1Type* null = NewNull();
    ASSERT_EQ(alg->SetParameters(null), QMK_OK);
    // Released before the encoding is compared, so the algorithm has to keep the parameters
    // without the caller's reference.
    null->Release();
    EXPECT_EQ(DerOf(alg),
              OpensslGenConf("asn1=SEQUENCE:a\n[a]\no=OID:1.2.840.113549.1.1.1\np=NULL\n"));
    ASSERT_EQ(alg->GetParametersAs(asn1::FactoryOf<asn1::ASN1Null>(), 0, QMK_IID_IASN1Null, &out),
              QMK_OK);
    static_cast<IQmkInterface*>(out)->Release();

    EXPECT_EQ(alg->RemoveParameters(), QMK_OK);
    // The OID element takes 11 bytes (06 09 and nine octets), hence length 0B. With NULL
    // parameters it would be 0D.
    EXPECT_EQ(DerOf(alg), FromHex("300B06092A864886F70D010101"));
    alg->Release();
}

// Decodes twice into the same object. The second input has no parameters, so NULL left over from
// the first would show up both in HasParameters and in the encoding.
TEST(X509Algorithm, DecodingWithoutParametersLeavesNoEarlierOnes) {
    LiveObjectGuard guard;
    auto* alg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    IASN1Type* type = TypeOf(alg);
    ASSERT_EQ(DecodeAll(type, FromHex("300D06092A864886F70D0101010500")), QMK_OK);
    int32_t present = 0;
    alg->HasParameters(&present);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(DecodeAll(type, FromHex("300B06092A864886F70D010101")), QMK_OK);
    alg->HasParameters(&present);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(EncodeOf(type), FromHex("300B06092A864886F70D010101"));
    type->Release();
    alg->Release();
}

// The critical field defaults to FALSE, and DER leaves out a field equal to its default.
// SetCritical(0) therefore has to remove the BOOLEAN from the encoding rather than write 01 01 00.
TEST(X509Extension, CriticalWrittenOnlyWhenTrue) {
    LiveObjectGuard guard;
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    const std::vector<uint8_t> value = FromHex("30030101FF");
    ASSERT_EQ(ext->SetExtnID("2.5.29.19"), QMK_OK);
    ASSERT_EQ(ext->SetValue(value.data(), static_cast<uint32_t>(value.size())), QMK_OK);
    ASSERT_EQ(ext->SetCritical(1), QMK_OK);
    EXPECT_EQ(DerOf(ext), OpensslGenConf("asn1=SEQUENCE:e\n[e]\nid=OID:2.5.29.19\n"
                                         "c=BOOLEAN:TRUE\nv=FORMAT:HEX,OCTETSTRING:30030101FF\n"));
    int32_t critical = 0;
    EXPECT_EQ(ext->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 1);
    ASSERT_EQ(ext->SetCritical(0), QMK_OK);
    EXPECT_EQ(DerOf(ext), OpensslGenConf("asn1=SEQUENCE:e\n[e]\nid=OID:2.5.29.19\n"
                                         "v=FORMAT:HEX,OCTETSTRING:30030101FF\n"));
    ext->GetCritical(&critical);
    EXPECT_EQ(critical, 0);
    ext->Release();
}

// The first input carries 01 01 FF and has length 0C; the second lacks those three bytes and has
// length 09. Decoding the second must reset the flag, not just skip the missing field.
TEST(X509Extension, AbsentCriticalReadsFalseAfterAnEarlierTrue) {
    LiveObjectGuard guard;
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    IASN1Type* type = TypeOf(ext);
    ASSERT_EQ(DecodeAll(type, FromHex("300C0603551D130101FF04023000")), QMK_OK);
    int32_t critical = 0;
    ext->GetCritical(&critical);
    EXPECT_EQ(critical, 1);
    ASSERT_EQ(DecodeAll(type, FromHex("30090603551D1304023000")), QMK_OK);
    // Preset to 1, so the 0 checked below must come from GetCritical.
    critical = 1;
    EXPECT_EQ(ext->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 0);
    EXPECT_EQ(EncodeOf(type), FromHex("30090603551D1304023000"));
    type->Release();
    ext->Release();
}

// Unlike a flag cleared with SetCritical(0), a FALSE that was present in the input (01 01 00) is
// written out again. Dropping it would change the bytes of a decoded structure, and with them any
// signature made over those bytes.
TEST(X509Extension, ExplicitFalseIsKeptAndWrittenBack) {
    LiveObjectGuard guard;
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    IASN1Type* type = TypeOf(ext);
    const std::vector<uint8_t> der = FromHex("300C0603551D1301010004023000");
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), der);
    type->Release();
    ext->Release();
}

TEST(X509Extension, ValueFromAnObjectAndBack) {
    LiveObjectGuard guard;
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    ext->SetExtnID("1.2.3.4");
    IASN1Type* null = NewNull();
    // Stores the DER of the object as the extension's octets: a NULL becomes the two bytes 05 00.
    // The first GetValue call, without a buffer, asks for that length and the second fetches the
    // bytes.
    ASSERT_EQ(ext->SetValueFrom(null), QMK_OK);
    uint32_t length = 0;
    ASSERT_EQ(ext->GetValue(nullptr, &length), QMK_OK);
    std::vector<uint8_t> bytes(length);
    ASSERT_EQ(ext->GetValue(bytes.data(), &length), QMK_OK);
    EXPECT_EQ(bytes, FromHex("0500"));
    EXPECT_EQ(ext->DecodeValueInto(null), QMK_OK);
    void* out = nullptr;
    // The octets are one NULL: as an OID they do not decode.
    EXPECT_NE(
        ext->GetValueAs(asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, QMK_IID_IASN1Type, &out),
        QMK_OK);
    // A failed conversion must leave no pointer behind, since a caller could otherwise release an
    // object it was not given.
    EXPECT_EQ(out, nullptr);
    null->Release();
    ext->Release();
}

TEST(X509Attribute, NeedsAValueAndKeepsValuesInOrder) {
    LiveObjectGuard guard;
    auto* attr = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
    ASSERT_EQ(attr->SetType("1.2.840.113549.1.9.3"), QMK_OK);
    IASN1Type* attrType = TypeOf(attr);
    // An attribute with a type but no value is refused already by the size query, which is as far
    // as EncodeCode goes.
    EXPECT_EQ(EncodeCode(attrType), QMK_E_SIZE);
    attrType->Release();
    auto* oid =
        Make<asn1::ASN1ObjectIdentifier, IASN1ObjectIdentifier>(QMK_IID_IASN1ObjectIdentifier);
    oid->SetValue("1.2.840.113549.1.7.1");
    IASN1Type* null = NewNull();
    // The values go in with ascending tags, 05, 06 and 0C, which is also the order DER asks of a
    // SET OF. Expected bytes and positions therefore agree; values added in another order would
    // need separate thought here.
    ASSERT_EQ(attr->AddValue(null), QMK_OK);
    ASSERT_EQ(attr->AddValue(oid), QMK_OK);
    // AddEncodedValue takes a complete element, tag and length included: 0C 02 68 69 is the
    // UTF8String "hi".
    const std::vector<uint8_t> utf8 = FromHex("0C026869");
    ASSERT_EQ(attr->AddEncodedValue(utf8.data(), static_cast<uint32_t>(utf8.size())), QMK_OK);
    EXPECT_EQ(DerOf(attr), OpensslGenConf("asn1=SEQUENCE:a\n[a]\nt=OID:1.2.840.113549.1.9.3\n"
                                          "v=SET:v\n[v]\n1=NULL\n2=OID:1.2.840.113549.1.7.1\n"
                                          "3=UTF8:hi\n"));
    int32_t count = 0;
    attr->GetValueCount(&count);
    EXPECT_EQ(count, 3);
    void* out = nullptr;
    // Positions count from 0, so 1 is the OID, the second value added.
    ASSERT_EQ(attr->GetValueAs(1, asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
                               QMK_IID_IASN1ObjectIdentifier, &out),
              QMK_OK);
    char text[64];
    int32_t size = sizeof text;
    static_cast<IASN1ObjectIdentifier*>(out)->GetValue(text, &size);
    EXPECT_STREQ(text, "1.2.840.113549.1.7.1");
    static_cast<IQmkInterface*>(out)->Release();
    EXPECT_EQ(attr->DecodeValueInto(0, null), QMK_OK);
    // With three values the valid positions are 0 to 2; -1 and 3 are the nearest ones outside. The
    // refused removals must leave the values alone.
    for (int32_t bad : {-1, 3}) {
        EXPECT_EQ(
            attr->GetValueAs(bad, asn1::FactoryOf<asn1::ASN1Null>(), 0, QMK_IID_IASN1Type, &out),
            QMK_E_INVALIDARG);
        EXPECT_EQ(attr->DecodeValueInto(bad, null), QMK_E_INVALIDARG);
        EXPECT_EQ(attr->RemoveValue(bad), QMK_E_INVALIDARG);
    }
    EXPECT_EQ(attr->RemoveValue(0), QMK_OK);
    EXPECT_EQ(attr->RemoveAllValues(), QMK_OK);
    attr->GetValueCount(&count);
    EXPECT_EQ(count, 0);
    null->Release();
    oid->Release();
    attr->Release();
}

// The SET is there but empty (31 00), and decoding gives the same code as encoding an attribute
// without values.
TEST(X509Attribute, EmptyValueSetDoesNotDecode) {
    LiveObjectGuard guard;
    auto* attr = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
    IASN1Type* type = TypeOf(attr);
    EXPECT_EQ(DecodeAll(type, FromHex("300706032A03043100")), QMK_E_SIZE);
    type->Release();
    attr->Release();
}

// An attributes list holding attributes of the given types, each with one
// INTEGER value equal to its position.
X509Attributes* ListOfTypes(const std::vector<const char*>& types) {
    // Created directly, so the caller owns the list and must release it.
    auto* list = new X509Attributes();
    for (size_t i = 0; i < types.size(); ++i) {
        auto* attr = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
        attr->SetType(types[i]);
        // A one-byte INTEGER, written by hand. It reads back as the position while that stays
        // below 128; from 0x80 on, the byte would be a negative number.
        const uint8_t value[] = {0x02, 0x01, static_cast<uint8_t>(i)};
        attr->AddEncodedValue(value, sizeof value);
        EXPECT_EQ(list->AddAttribute(attr), QMK_OK);
        attr->Release();
    }
    return list;
}

// The INTEGER value (its position in the list) of `attr`'s value 0.
int32_t PositionOf(IX509Attribute* attr) {
    void* out = nullptr;
    EXPECT_EQ(
        attr->GetValueAs(0, asn1::FactoryOf<asn1::ASN1Integer>(), 0, QMK_IID_IASN1Integer, &out),
        QMK_OK);
    // A position cannot be -1, so a GetInt that leaves the variable untouched is noticed by the
    // comparison in the caller.
    int32_t value = -1;
    static_cast<IASN1Integer*>(out)->GetInt(&value);
    static_cast<IQmkInterface*>(out)->Release();
    return value;
}

TEST(X509Attributes, OccurrenceWrapsAroundTheMatches) {
    LiveObjectGuard guard;
    X509Attributes* list = ListOfTypes({"1.2.3", "2.5.4.3", "1.2.3", "2.5.4.3", "1.2.3"});
    const struct {
        const char* oid;
        int32_t occurrence;
        uint32_t code;
        int32_t position;
    } cases[] = {
        {"1.2.3", 0, QMK_OK, 0},
        {"1.2.3", 1, QMK_OK, 2},
        {"1.2.3", 3, QMK_OK, 0},
        {"1.2.3", 4, QMK_OK, 2},  // three matches: 4 is the second
        {"2.5.4.3", 5, QMK_OK, 3},
        {"9.9", 0, QMK_E_NOELEMENT, -1},
        {"1.2.3", -1, QMK_E_INVALIDARG, -1},
    };
    for (const auto& c : cases) {
        IX509Attribute* attr = nullptr;
        EXPECT_EQ(list->GetAttributeByOID(c.oid, c.occurrence, &attr), c.code)
            << c.oid << " " << c.occurrence;
        if (c.code == QMK_OK) {
            EXPECT_EQ(PositionOf(attr), c.position) << c.oid << " " << c.occurrence;
            attr->Release();
        } else {
            EXPECT_EQ(attr, nullptr);
        }
    }
    list->Release();
}

TEST(X509Attributes, SortOrdersByEncodingAndFactoryChangesTheElementType) {
    LiveObjectGuard guard;
    X509Attributes* list = ListOfTypes({"2.5.4.3", "1.2.3"});
    ASSERT_EQ(list->Sort(), QMK_OK);
    IX509Attribute* first = nullptr;
    ASSERT_EQ(list->GetAttribute(0, &first), QMK_OK);
    EXPECT_EQ(PositionOf(first), 1);  // 1.2.3 encodes shorter
    first->Release();
    EXPECT_EQ(list->GetAttribute(2, &first), QMK_E_INVALIDARG);
    EXPECT_EQ(list->GetAttribute(-1, &first), QMK_E_INVALIDARG);

    // Changing the factory empties the list, because the attributes held do not match the new
    // element type. From then on an X509Attribute is refused.
    list->SetAttributeFactory(asn1::FactoryOf<X509Extension>());
    int32_t count = -1;
    list->GetCount(&count);
    EXPECT_EQ(count, 0);
    auto* attr = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
    EXPECT_EQ(list->AddAttribute(attr), QMK_E_INVALIDARG);
    attr->Release();
    list->Release();
}

// One row of the general-name table: what SetName gets and what the
// encoding and GetName give back.
struct GeneralNameCase {
    const char* what;
    // Given to SetName and expected back from GetName. It is the interface's own numbering, not
    // the tag in the encoding: 3 is written with tag [6], for example.
    int32_t type;
    // Used in both directions: the text set must come back unchanged.
    std::u16string text;
    std::string openssl;  // -genconf body for the expected DER
};

TEST(X509GeneralName, EachTypeEncodesAsOpensslWritesItAndReadsBack) {
    // Types 4, 5 and 6 share tag [0] and differ in the type-id of the otherName, so reading back
    // has to look at that OID to tell them apart. The directory name is tagged EXPLICIT because
    // Name is a CHOICE, which cannot be tagged implicitly.
    const GeneralNameCase cases[] = {
        {"rfc822Name", 1, u"a@b.c", "asn1=IMPLICIT:1,IA5:a@b.c\n"},
        {"dNSName", 2, u"x.y", "asn1=IMPLICIT:2,IA5:x.y\n"},
        {"uniformResourceIdentifier", 3, u"http://x/", "asn1=IMPLICIT:6,IA5:http://x/\n"},
        {"otherName UA 1", 4, u"\u0406\u0432\u0430\u043D",
         "asn1=IMPLICIT:0,SEQUENCE:o\n[o]\nt=OID:1.3.6.1.4.1.19398.1.1.4.1\n"
         "v=EXPLICIT:0,FORMAT:UTF8,UTF8:\u0406\u0432\u0430\u043D\n"},
        {"otherName UA 2", 5, u"12345678",
         "asn1=IMPLICIT:0,SEQUENCE:o\n[o]\nt=OID:1.3.6.1.4.1.19398.1.1.4.2\n"
         "v=EXPLICIT:0,UTF8:12345678\n"},
        {"otherName UPN", 6, u"user@dom",
         "asn1=IMPLICIT:0,SEQUENCE:o\n[o]\nt=OID:1.3.6.1.4.1.311.20.2.3\n"
         "v=EXPLICIT:0,UTF8:user@dom\n"},
        {"directoryName", 7, u"CN=A;C=UA",
         "asn1=EXPLICIT:4,SEQUENCE:n\n[n]\n1=SET:cn\n2=SET:c\n[cn]\na=SEQUENCE:cna\n"
         "[cna]\nt=OID:2.5.4.3\nv=UTF8:A\n[c]\na=SEQUENCE:ca\n[ca]\nt=OID:2.5.4.6\n"
         "v=PRINTABLESTRING:UA\n"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so the guard covers one row at a time and its scope ends after
        // that row's releases.
        LiveObjectGuard guard;
        auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
        ASSERT_EQ(name->SetName(c.type, c.text.c_str()), QMK_OK) << c.what;
        EXPECT_EQ(ToHex(DerOf(name)), ToHex(OpensslGenConf(c.openssl))) << c.what;
        int32_t type = 0;
        // GetName is not told the buffer's size, so the buffer has to be large enough for the
        // longest text used here.
        qmk_wchar_t buf[2048];
        ASSERT_EQ(name->GetName(&type, buf), QMK_OK) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(std::u16string(buf), c.text) << c.what;
        // Decoded from the bytes, the same again.
        auto* decoded = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
        IASN1Type* type_of = TypeOf(decoded);
        ASSERT_EQ(DecodeAll(type_of, DerOf(name)), QMK_OK) << c.what;
        // Cleared, because it still holds the right answer from the first object.
        type = 0;
        // A null text pointer asks for the type alone.
        EXPECT_EQ(decoded->GetName(&type, nullptr), QMK_OK) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        type_of->Release();
        decoded->Release();
        name->Release();
    }
}

TEST(X509GeneralName, DirectoryNameFromAnObjectIsACopy) {
    LiveObjectGuard guard;
    auto* source = Make<X509Name, IX509Name>(QMK_IID_IX509Name);
    source->SetText(u"CN=Copy;O=Org");
    auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
    // Type 8 passes an object through the text parameter. The cast to IQmkInterface has to come
    // first: reinterpret_cast does not adjust the address for a base class, and the receiver gets
    // nothing but that address.
    ASSERT_EQ(
        name->SetName(8, reinterpret_cast<const qmk_wchar_t*>(static_cast<IQmkInterface*>(source))),
        QMK_OK);
    // Changed after the call; if the general name merely referred to the source, the text read
    // below would be "CN=Changed".
    source->SetText(u"CN=Changed");
    int32_t type = 0;
    qmk_wchar_t buf[2048];
    ASSERT_EQ(name->GetName(&type, buf), QMK_OK);
    // Type 8 is a way of setting the name, not a kind of its own: it reads back as 7, a directory
    // name.
    EXPECT_EQ(type, 7);
    // The parts come back in the reverse of the order given to X509Name::SetText. A directory name
    // set as text with type 7 comes back as written, as the table above shows with "CN=A;C=UA".
    EXPECT_EQ(std::u16string(buf), u"O=Org;CN=Copy");
    name->Release();
    source->Release();
}

TEST(X509GeneralName, RefusalsLeaveTheNameUnchanged) {
    LiveObjectGuard guard;
    auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
    int32_t type = 0;
    // A new object has no name yet, which is a different code from a name that has no text form.
    EXPECT_EQ(name->GetName(&type, nullptr), QMK_E_NOVALUE);
    ASSERT_EQ(name->SetName(2, u"x.y"), QMK_OK);
    // 0 and 9 lie just outside the types used in these tests, 1 to 8. The third refusal has a
    // valid type but a Cyrillic letter, which an IA5String cannot hold.
    EXPECT_EQ(name->SetName(0, u"x"), QMK_E_INVALIDARG);
    EXPECT_EQ(name->SetName(9, u"x"), QMK_E_INVALIDARG);
    EXPECT_EQ(name->SetName(1, u"\u0416@b.c"), QMK_E_INVALIDARG);
    // Still the dNSName set before the refusals: tag 82, length 3, then "x.y".
    EXPECT_EQ(ToHex(DerOf(name)), "8203782E79");
    name->Release();
}

TEST(X509GeneralName, FormsWithoutTextGive259) {
    const struct {
        const char* what;
        std::string openssl;
        // What DecodeAll is expected to return. An iPAddress or an unfamiliar otherName is
        // accepted though it has no text; the forms registeredID and x400Address are refused while
        // decoding.
        uint32_t decode;
    } cases[] = {
        {"iPAddress", "asn1=IMPLICIT:7,FORMAT:HEX,OCTETSTRING:01020304\n", QMK_OK},
        {"otherName of another type-id",
         "asn1=IMPLICIT:0,SEQUENCE:o\n[o]\nt=OID:1.2.3.4\nv=EXPLICIT:0,UTF8:hi\n", QMK_OK},
        {"registeredID", "asn1=IMPLICIT:8,OID:1.2.3.4\n", QMK_E_ENCODING},
        {"x400Address", "asn1=IMPLICIT:3,SEQUENCE:e\n[e]\n", QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        LiveObjectGuard guard;
        auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
        IASN1Type* type_of = TypeOf(name);
        const std::vector<uint8_t> der = OpensslGenConf(c.openssl);
        ASSERT_EQ(DecodeAll(type_of, der), c.decode) << c.what;
        if (c.decode == QMK_OK) {
            int32_t type = 0;
            // The refusal concerns the form, not the missing buffer: for names with a text form
            // the same call with a null pointer succeeds.
            EXPECT_EQ(name->GetName(&type, nullptr), QMK_E_ENCODING) << c.what;
            // Having no text form must not lose the content, which is written back byte for byte.
            EXPECT_EQ(EncodeOf(type_of), der) << c.what;
        }
        type_of->Release();
        name->Release();
    }
}

TEST(X509OtherName, ValueUnderExplicitZero) {
    LiveObjectGuard guard;
    auto* other = Make<X509OtherName, IX509OtherName>(QMK_IID_IX509OtherName);
    ASSERT_EQ(other->SetTypeId("1.2.3.4"), QMK_OK);
    IASN1Type* null = NewNull();
    ASSERT_EQ(other->SetValue(null), QMK_OK);
    // EXPLICIT wraps the complete element, so the NULL appears as A0 02 05 00 after the type-id.
    // DecodeValueInto and GetValueAs have to look inside that wrapper, or the NULL would not
    // decode.
    EXPECT_EQ(DerOf(other),
              OpensslGenConf("asn1=SEQUENCE:o\n[o]\nt=OID:1.2.3.4\nv=EXPLICIT:0,NULL\n"));
    EXPECT_EQ(other->DecodeValueInto(null), QMK_OK);
    void* out = nullptr;
    ASSERT_EQ(other->GetValueAs(asn1::FactoryOf<asn1::ASN1Null>(), 0, QMK_IID_IASN1Null, &out),
              QMK_OK);
    static_cast<IQmkInterface*>(out)->Release();
    char text[32];
    // Passes the buffer's capacity in, so it must be set before the call.
    int32_t size = sizeof text;
    ASSERT_EQ(other->GetTypeId(text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.3.4");
    null->Release();
    other->Release();
}

TEST(X509GeneralNames, HoldsGeneralNamesOnly) {
    LiveObjectGuard guard;
    auto* names = Make<X509GeneralNames, IX509GeneralNames>(QMK_IID_IX509GeneralNames);
    void* list = nullptr;
    ASSERT_EQ(names->QueryInterface(QMK_IID_IASN1Type, &list), QMK_OK);
    auto* type = static_cast<IASN1Type*>(list);
    const std::vector<uint8_t> der =
        OpensslGenConf("asn1=SEQUENCE:g\n[g]\n1=IMPLICIT:1,IA5:a@b.c\n2=IMPLICIT:2,IA5:x.y\n");
    ASSERT_EQ(DecodeAll(type, der), QMK_OK);
    EXPECT_EQ(EncodeOf(type), der);
    void* seq = nullptr;
    // The list encodes as a SEQUENCE of names but does not offer the generic list interface, so
    // callers cannot use that to put in elements of another kind.
    EXPECT_EQ(names->QueryInterface(QMK_IID_IASN1SequenceOf, &seq), QMK_E_NOINTERFACE);
    type->Release();
    names->Release();
}

// Ids every class answers, and what it refuses.
TEST(X509SmallClasses, QueryInterfaceAndClone) {
    LiveObjectGuard guard;
    const struct {
        const char* what;
        QmkCreateFunction create;
        // The class's own interface. Its pointer is used as an IQmkInterface below without a
        // conversion, so the two must share an address.
        int32_t iid;
    } classes[] = {
        {"X509Algorithm", asn1::FactoryOf<X509Algorithm>(), QMK_IID_IX509Algorithm},
        {"X509Attribute", asn1::FactoryOf<X509Attribute>(), QMK_IID_IX509Attribute},
        {"X509Attributes", asn1::FactoryOf<X509Attributes>(), QMK_IID_IX509Attributes},
        {"X509Extension", asn1::FactoryOf<X509Extension>(), QMK_IID_IX509Extension},
        {"X509GeneralName", asn1::FactoryOf<X509GeneralName>(), QMK_IID_IX509GeneralName},
        {"X509OtherName", asn1::FactoryOf<X509OtherName>(), QMK_IID_IX509OtherName},
        {"X509GeneralNames", asn1::FactoryOf<X509GeneralNames>(), QMK_IID_IX509GeneralNames},
    };
    for (const auto& c : classes) {
        void* own = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, c.iid, &own), QMK_OK) << c.what;
        auto* object = static_cast<IQmkInterface*>(own);
        void* out = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IQmkInterface, &out), QMK_OK) << c.what;
        // Asking for the base interface must give the same address as the class's own interface.
        EXPECT_EQ(out, own) << c.what;
        static_cast<IQmkInterface*>(out)->Release();
        EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1TypeEx, &out), QMK_E_NOINTERFACE) << c.what;
        // `out` still held the earlier pointer, so null here shows that a refused QueryInterface
        // clears it.
        EXPECT_EQ(out, nullptr);
        IASN1Type* type = TypeOf(object);
        QmkCreateFunction factory = nullptr;
        type->GetFactory(&factory);
        // An object must report the creation function it was made with, so that a caller holding
        // just its ASN.1 interface can create another of the same class.
        EXPECT_EQ(factory, c.create) << c.what;
        EXPECT_EQ(type->Clone(QMK_IID_IASN1Type, &out), QMK_E_NOTSUPPORTED) << c.what;
        type->Release();
        object->Release();
    }
}

}  // namespace
}  // namespace qmk::test
