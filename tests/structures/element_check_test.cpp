// Lists and holders decoded from bytes check their elements over the bytes
// and make them when first reached: the check must give the code a decode of
// the element alone gives, for runtime values (with their tag words) and for
// the name, attribute, extension and algorithm classes (checked through
// their check plans) and a class checked by its own decode, and the elements
// made later must write the bytes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/null.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set_of.h"
#include "asn1/string.h"
#include "asn1/t61_string.h"
#include "asn1/time.h"
#include "asn1/type_ptr.h"
#include "qmk/ids.h"
#include "structures/pattern/structure.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/atv.h"
#include "structures/x509/attribute.h"
#include "structures/x509/extension.h"
#include "structures/x509/name.h"
#include "structures/x509/rdn.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using namespace qmk::test;

// An interface with no methods of its own: TestTagged hands it to Structure as the interface it
// implements. No test calls through it; the values are reached as IASN1Type.
struct ITestTagged : IQmkInterface {
protected:
    // Protected, so deleting a value through an ITestTagged pointer does not compile; the tests
    // give values up with Release.
    ~ITestTagged() = default;
};

// The four test structures carry the iids 0x7F02 to 0x7F05, one each, and all of them set
// checkedAsBase.
inline constexpr StructureTraits kTaggedTraits{.iid = 0x7F02, .checkedAsBase = true};

// The second field is a tag word: its low eight bits are the identifier octet seen in the bytes
// (0x80 for 800105, 0xA1 for A1030C0141), 0x100 marks EXPLICIT, and 0 leaves the type its
// universal tag. UTF8String stands here twice, so only the tag word tells its two entries apart.
constexpr Alternative kTaggedAlternatives[] = {
    {FactoryOf<asn1::ASN1Integer>(), 0x80},         // [0] IMPLICIT
    {FactoryOf<asn1::ASN1Boolean>(), 0x1F},         // a tag word SetTag refuses
    {FactoryOf<asn1::ASN1UTF8String>(), 0x1A1},     // [1] EXPLICIT
    {FactoryOf<asn1::ASN1ObjectIdentifier>(), 0},   // universal
    {FactoryOf<asn1::ASN1UTF8String>(), 0x82},      // [2] IMPLICIT
};

// Tagged ::= SEQUENCE { value CHOICE { [0] IMPLICIT INTEGER, BOOLEAN under
// a refused tag word, [1] EXPLICIT UTF8String, OBJECT IDENTIFIER,
// [2] IMPLICIT UTF8String } }: a class checked over the bytes whose
// alternatives are primitives under tag words.
class TestTagged final
    : public Structure<TestTagged, asn1::ASN1Sequence, ITestTagged, kTaggedTraits> {
public:
    // Structure is built before value_, so the member is registered in the body, where it already
    // exists. The 1 given to Structure matches the single Member call.
    TestTagged() : Structure(1) { Member(*this, value_, {.alternatives = kTaggedAlternatives}); }

private:
    // Holds whichever alternative the identifier octet selects: 80 leads to the INTEGER, A1 to the
    // wrapped UTF8String, 06 to the OBJECT IDENTIFIER and 82 to the bare UTF8String.
    asn1::ASN1Choice value_;
};

// No tag words are given, so the universal identifiers decide: 0C is a UTF8String and 13 a
// PrintableString. The rows 30060201050C0141 and 300702020101130141 take one each.
constexpr Alternative kTextAlternatives[] = {
    {FactoryOf<asn1::ASN1UTF8String>()},
    {FactoryOf<asn1::ASN1PrintableString>()},
};

// Shared by TestNumbered, TestFlagged and TestSized, which differ in their traits and members and
// not in their interface. Like ITestTagged it adds no methods.
struct ITestShapes : IQmkInterface {
protected:
    // Keeps delete through an ITestShapes pointer from compiling, as in ITestTagged.
    ~ITestShapes() = default;
};

// TestNumbered and TestFlagged share an interface but not an iid, so each has traits of its own.
inline constexpr StructureTraits kNumberedTraits{.iid = 0x7F03, .checkedAsBase = true};
inline constexpr StructureTraits kFlaggedTraits{.iid = 0x7F04, .checkedAsBase = true};

// Numbered ::= SEQUENCE { number INTEGER (an unsigned magnitude), text
// CHOICE { UTF8String, PrintableString } }: an attribute's layout with
// another rule in the identifier's place.
class TestNumbered final
    : public Structure<TestNumbered, asn1::ASN1Sequence, ITestShapes, kNumberedTraits> {
public:
    // The 2 is the number of Member calls below. Their order is the order of the members in the
    // bytes: number first, then text.
    TestNumbered() : Structure(2) {
        Member(*this, number_);
        Member(*this, text_, {.alternatives = kTextAlternatives});
    }

private:
    // The magnitude class and not ASN1Integer, which is what gives this layout a rule of its own
    // in its first place. The row with 02020001 carries a padded zero octet and the one with
    // 02020101 a genuine two-octet number.
    asn1::ASN1IntegerX number_;
    asn1::ASN1Choice text_;
};

// Flagged ::= SEQUENCE { id OBJECT IDENTIFIER, flag BOOLEAN, value OCTET
// STRING }: an extension's layout with the flag required.
class TestFlagged final
    : public Structure<TestFlagged, asn1::ASN1Sequence, ITestShapes, kFlaggedTraits> {
public:
    // Three members in the order of the bytes: 06 for id, 01 for flag, 04 for value. An extension
    // has the same identifiers in the same order, so only the rules on the members can tell the
    // two apart.
    TestFlagged() : Structure(3) {
        Member(*this, id_);
        // Registered without a presence option, so a flag is required. The row
        // 30080603550403040141 goes straight from the OID to the OCTET STRING and tries its
        // absence.
        Member(*this, flag_);
        Member(*this, value_);
    }

private:
    asn1::ASN1ObjectIdentifier id_;
    asn1::ASN1Boolean flag_;
    asn1::ASN1OctetString value_;
};

// The last of the test iids; the traits are otherwise those of the other test structures.
inline constexpr StructureTraits kSizedTraits{.iid = 0x7F05, .checkedAsBase = true};

// Sized ::= SEQUENCE { id OBJECT IDENTIFIER, flag BOOLEAN OPTIONAL, value
// OCTET STRING (SIZE (1..2)) }: an extension's layout with size limits on
// its value.
class TestSized final
    : public Structure<TestSized, asn1::ASN1Sequence, ITestShapes, kSizedTraits> {
public:
    // Still 3 with an optional flag: the number counts the registered members, not the ones an
    // encoding happens to hold.
    TestSized() : Structure(3) {
        Member(*this, id_);
        // With the flag left out, the identifier 04 after the OID must be taken as the value:
        // 30080603551D13040100 has no flag, 300B0603551D130101FF040100 has one.
        Member(*this, flag_, {.presence = Presence::kOptionalAbsent});
        Member(*this, value_);
        // Both limits are inclusive and count content octets. The rows put 040100 and 04020000 on
        // the limits, and 0400 and 0403000000 just outside them, the last both with and without a
        // flag before it.
        value_.SetMinSize(1);
        value_.SetMaxSize(2);
    }

private:
    asn1::ASN1ObjectIdentifier id_;
    asn1::ASN1Boolean flag_;
    asn1::ASN1OctetString value_;
};

// A SET OF exactly two attributes: a list with count bounds whose elements
// the check walks over short-form headers.
class AttributePair final : public asn1::ASN1SetOf {
public:
    // Element type and bounds are set in the constructor, so a value made through the factory has
    // them before it decodes anything.
    AttributePair() {
        SetElementType(FactoryOf<X509ATV>(), 0);
        // Equal bounds ask for exactly two. The rows hold one attribute (11 octets, 310B), two (11
        // + 13 = 24 octets, 3118) and three (11 + 13 + 11 = 35 octets, 3123), so the count is
        // missed by one on either side.
        SetMinCountOf(2);
        SetMaxCountOf(2);
    }
    // Reports this class as the one to create. Without the override the base class's answer would
    // stand, and a value made from that would not run the constructor that sets the element type
    // and the bounds.
    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<AttributePair>(out);
    }
};

// A SET OF attributes that holds none: a bound that refuses a single
// attribute.
class AttributeNone final : public asn1::ASN1SetOf {
public:
    // The element type is set although no element may be present: the row
    // 310C300A06035504030C03616263 holds one valid attribute, so only the bound can speak against
    // it.
    AttributeNone() {
        SetElementType(FactoryOf<X509ATV>(), 0);
        // Zero is a real upper bound here, not a way to say "unbounded"; the bounded list test
        // below uses -1 for that. The empty SET 3100 stays within it.
        SetMaxCountOf(0);
    }
    // Overridden for the same reason as in AttributePair: the bound lives in this class's
    // constructor.
    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<AttributeNone>(out);
    }
};

// One row of the tables: a type, the tag word it is used under and the bytes to try. It carries no
// expected code, because the tests get that by running LoneCode on the row.
struct ElementCase {
    const char* name;
    // Makes an empty value of the type. The nested list test also compares it with
    // FactoryOf<X509ATV>() to pick out the attribute rows.
    QmkCreateFunction create;
    // Goes to SetTag for the lone value, to SetElementType for a list and to ASN1TypePtr::Make for
    // a holder; 0 keeps the universal tag.
    int32_t tagWord;
    // May contain spaces, which Hex removes, even between the two digits of an octet. The pointer
    // owns nothing, so the text has to outlive the table.
    const char* element;  // one element, hex
};

// The low eight bits are the identifier octet on the wire: the INTEGER 5 is 810105 under this
// word.
constexpr int32_t kImplicit1 = 0x81;     // [1] IMPLICIT
// The bit 0x100 added to the octet A0 asks for a wrapper around the universal encoding: the
// INTEGER 5 becomes A003020105.
constexpr int32_t kExplicit0 = 0x1A0;    // [0] EXPLICIT
// In BER, five low bits all set announce a tag number in further octets, so the word names no tag
// that fits in one identifier octet.
constexpr int32_t kBadTagNumber = 0x1F;  // refused by SetTag

// A relative name whose SET length octet has its top bit set (a long-form
// length of ten octets), the octets after it laid out as a short-form SET of
// one attribute that fills 138 octets would be.
std::string Repeated(const char* hex, size_t times) {
    // Repeats the text, not octets: "61" given 129 times is 258 digits, which is 129 octets. Zero
    // times gives an empty string.
    std::string out;
    for (size_t i = 0; i < times; ++i) out += hex;
    return out;
}
// Read as short-form lengths, the numbers all agree: 8A is 138 = 2 + 136, 88 is 136 = 5 + 2 + 129,
// and 81 is 129, the count of 61 octets. A walk that took a length octet as it stands, without
// testing its top bit, would find a complete name part here. The string must stay defined above
// kCases, which stores its c_str() while being initialized; within one source file, that runs in
// the order of definition.
const std::string kSetLengthWithTopBit = "318A308806035504030C81" + Repeated("61", 129);

// Rows mostly come as a valid encoding and neighbours that differ from it in one point, such as a
// long-form length, a cut header or a padded arc. The expected code is not written down: each test
// decodes the element alone and demands the same code from the check. A new row is run by the list
// and holder tests, and by the nested test too if it is an X509ATV with tag word 0. The list test
// also puts each element twice in a row, so a row must give its lone code when a copy of itself
// follows.
const ElementCase kCases[] = {
    {"UTF8String", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C03616263"},
    {"UTF8String overlong", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C02C0AF"},
    {"UTF8String surrogate", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C03EDA080"},
    {"UTF8String letter after a word", FactoryOf<asn1::ASN1UTF8String>(), 0,
     "0C0B6162636465666768C3A969"},
    {"UTF8String surrogate after a word", FactoryOf<asn1::ASN1UTF8String>(), 0,
     "0C0C616263646566676869EDA080"},
    {"UTF8String constructed", FactoryOf<asn1::ASN1UTF8String>(), 0, "2C00"},
    {"UTF8String runs past", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C056162"},
    {"UTF8String as OCTET STRING", FactoryOf<asn1::ASN1UTF8String>(), 0, "04026162"},
    {"UTF8String long-form length", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C8103616263"},
    {"UTF8String two length octets", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C82000161"},
    {"UTF8String five length octets", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C85000000000161"},
    {"UTF8String indefinite length", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C8061620000"},
    {"UTF8String identifier alone", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C"},
    {"UTF8String length octets cut", FactoryOf<asn1::ASN1UTF8String>(), 0, "0C8200"},
    {"UTF8String high tag number", FactoryOf<asn1::ASN1UTF8String>(), 0, "1F0C0161"},
    {"PrintableString", FactoryOf<asn1::ASN1PrintableString>(), 0, "130141"},
    {"PrintableString @", FactoryOf<asn1::ASN1PrintableString>(), 0, "130140"},
    {"BMPString", FactoryOf<asn1::ASN1BMPString>(), 0, "1E020041"},
    {"BMPString odd", FactoryOf<asn1::ASN1BMPString>(), 0, "1E03000041"},
    {"IA5String 0x81", FactoryOf<asn1::ASN1IA5String>(), 0, "160181"},
    {"NumericString letter", FactoryOf<asn1::ASN1NumericString>(), 0, "120141"},
    {"T61String", FactoryOf<asn1::ASN1T61String>(), 0, "140141"},
    {"T61String byte without a character", FactoryOf<asn1::ASN1T61String>(), 0, "14024123"},
    {"T61String accented letter", FactoryOf<asn1::ASN1T61String>(), 0, "1402C141"},
    {"T61String spacing accent", FactoryOf<asn1::ASN1T61String>(), 0, "1403C12041"},
    {"T61String accent at the end", FactoryOf<asn1::ASN1T61String>(), 0, "140241C1"},
    {"T61String lone 0xCC at the end", FactoryOf<asn1::ASN1T61String>(), 0, "140241CC"},
    {"T61String two accents", FactoryOf<asn1::ASN1T61String>(), 0, "1402C1C2"},
    {"OID", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "06032A0304"},
    {"OID empty", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "0600"},
    {"OID unfinished arc", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "06022A80"},
    {"OID padded arc", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "06032A8001"},
    {"OID first octet 120", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "060178"},
    {"OID 17 arcs", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "06102A0102030405060708090A0B0C0D0E0F"},
    {"OID arc past 32 bits", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "06072A908080808000"},
    {"OID arc of 32 bits", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0, "06062A8FFFFFFF7F"},
    {"OID five-octet arc past 32 bits", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "06062A9080808000"},
    {"OID 16 arcs", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "060F2A0102030405060708090A0B0C0D0E"},
    {"OID of eleven octets", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "060B2A86240201010101030101"},
    {"OID padded arc in the last word", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "060C2A0101010101010101018001"},
    {"OID arc past 32 bits in the middle word", FactoryOf<asn1::ASN1ObjectIdentifier>(), 0,
     "060F2A0101010101908080800001010101"},
    {"BOOLEAN", FactoryOf<asn1::ASN1Boolean>(), 0, "0101FF"},
    {"BOOLEAN 01", FactoryOf<asn1::ASN1Boolean>(), 0, "010101"},
    {"BOOLEAN two octets", FactoryOf<asn1::ASN1Boolean>(), 0, "01020000"},
    {"INTEGER", FactoryOf<asn1::ASN1Integer>(), 0, "020105"},
    {"INTEGER empty", FactoryOf<asn1::ASN1Integer>(), 0, "0200"},
    {"magnitude INTEGER padded", FactoryOf<asn1::ASN1IntegerX>(), 0, "02020001"},
    {"magnitude INTEGER", FactoryOf<asn1::ASN1IntegerX>(), 0, "02020080"},
    {"NULL", FactoryOf<asn1::ASN1Null>(), 0, "0500"},
    {"NULL with content", FactoryOf<asn1::ASN1Null>(), 0, "050100"},
    {"UTCTime", FactoryOf<asn1::ASN1UTCTime>(), 0, "170D3235303130313030303030305A"},
    {"UTCTime without Z", FactoryOf<asn1::ASN1UTCTime>(), 0, "170C323530313031303030303030"},
    {"GeneralizedTime", FactoryOf<asn1::ASN1GeneralizedTime>(), 0,
     "180F32303530303130313030303030305A"},
    {"GeneralizedTime as UTCTime", FactoryOf<asn1::ASN1GeneralizedTime>(), 0,
     "170D3235303130313030303030305A"},
    {"BIT STRING", FactoryOf<asn1::ASN1BitString>(), 0, "03020780"},
    {"BIT STRING empty", FactoryOf<asn1::ASN1BitString>(), 0, "0300"},
    {"BIT STRING 8 unused", FactoryOf<asn1::ASN1BitString>(), 0, "03020880"},
    {"BIT STRING unused without bits", FactoryOf<asn1::ASN1BitString>(), 0, "030101"},
    {"key BIT STRING unused bits", FactoryOf<asn1::ASN1BitStringX>(), 0, "03020180"},
    {"OCTET STRING", FactoryOf<asn1::ASN1OctetString>(), 0, "0400"},
    {"OCTET STRING indefinite", FactoryOf<asn1::ASN1OctetString>(), 0, "248000000000"},
    {"INTEGER [1] IMPLICIT", FactoryOf<asn1::ASN1Integer>(), kImplicit1, "810105"},
    {"INTEGER [1] IMPLICIT, universal", FactoryOf<asn1::ASN1Integer>(), kImplicit1, "020105"},
    {"INTEGER [0] EXPLICIT", FactoryOf<asn1::ASN1Integer>(), kExplicit0, "A003020105"},
    {"INTEGER [0] EXPLICIT, primitive", FactoryOf<asn1::ASN1Integer>(), kExplicit0, "8003020105"},
    {"INTEGER [0] EXPLICIT, left over", FactoryOf<asn1::ASN1Integer>(), kExplicit0,
     "A0040201050000"},
    {"INTEGER [0] EXPLICIT, inner past", FactoryOf<asn1::ASN1Integer>(), kExplicit0, "A003020205"},
    {"INTEGER [0] EXPLICIT, long-form wrapper", FactoryOf<asn1::ASN1Integer>(), kExplicit0,
     "A08103020105"},
    {"INTEGER [0] EXPLICIT, wrapper identifier alone", FactoryOf<asn1::ASN1Integer>(), kExplicit0,
     "A0"},
    {"INTEGER [0] EXPLICIT, [1] wrapper", FactoryOf<asn1::ASN1Integer>(), kExplicit0, "A103020105"},
    {"INTEGER [1] IMPLICIT, long-form length", FactoryOf<asn1::ASN1Integer>(), kImplicit1,
     "81810105"},
    {"INTEGER [1] IMPLICIT, constructed", FactoryOf<asn1::ASN1Integer>(), kImplicit1, "A103020105"},
    {"INTEGER, refused tag word", FactoryOf<asn1::ASN1Integer>(), kBadTagNumber, "020105"},
    {"UTF8String [0] EXPLICIT", FactoryOf<asn1::ASN1UTF8String>(), kExplicit0, "A0030C0141"},
    {"attribute", FactoryOf<X509ATV>(), 0, "300A06035504030C03616263"},
    {"attribute, Printable @", FactoryOf<X509ATV>(), 0, "3008060355040313014 0"},
    {"attribute, T61", FactoryOf<X509ATV>(), 0, "30080603550403140141"},
    {"attribute, BOOLEAN value", FactoryOf<X509ATV>(), 0, "30080603550403010100"},
    {"attribute, no value", FactoryOf<X509ATV>(), 0, "3005060355040 3"},
    {"attribute, a third member", FactoryOf<X509ATV>(), 0, "300A0603550403130141 0500"},
    {"attribute, bad OID", FactoryOf<X509ATV>(), 0, "300906022A800C03616263"},
    {"attribute, [0] EXPLICIT", FactoryOf<X509ATV>(), kExplicit0,
     "A00C300A06035504030C03616263"},
    {"attribute, long-form lengths", FactoryOf<X509ATV>(), 0, "30810B06035504030C8103616263"},
    {"attribute, identifier alone", FactoryOf<X509ATV>(), 0, "30"},
    {"attribute as SET", FactoryOf<X509ATV>(), 0, "310A06035504030C03616263"},
    {"attribute, IA5", FactoryOf<X509ATV>(), 0, "30080603550403160141"},
    {"attribute, BMP", FactoryOf<X509ATV>(), 0, "300906035504031E020041"},
    {"attribute, value identifier alone", FactoryOf<X509ATV>(), 0, "3006060355040 30C"},
    {"attribute, high tag value", FactoryOf<X509ATV>(), 0, "300806035504031F0141"},
    {"attribute, [0] EXPLICIT, long-form wrapper", FactoryOf<X509ATV>(), kExplicit0,
     "A0810C300A06035504030C03616263"},
    // What the walk over short-form headers hands to the generic walk.
    {"attribute, long-form SEQUENCE length", FactoryOf<X509ATV>(), 0,
     "30810A06035504030C03616263"},
    {"attribute, long-form OID length", FactoryOf<X509ATV>(), 0, "300B0681035504030C03616263"},
    {"attribute, long-form value length", FactoryOf<X509ATV>(), 0, "300B06035504030C8103616263"},
    {"attribute, two-octet value length", FactoryOf<X509ATV>(), 0,
     "300C06035504030C820003616263"},
    {"attribute, type as INTEGER", FactoryOf<X509ATV>(), 0, "300A02035504030C03616263"},
    {"attribute, NumericString value", FactoryOf<X509ATV>(), 0, "30080603550403120131"},
    {"attribute, padded OID arc", FactoryOf<X509ATV>(), 0, "300A06032A80030C03616263"},
    {"attribute, first OID octet 120", FactoryOf<X509ATV>(), 0, "300A0603780403 0C03616263"},
    {"attribute, unfinished OID arc", FactoryOf<X509ATV>(), 0, "300A06035504830C03616263"},
    {"attribute, empty OID", FactoryOf<X509ATV>(), 0, "300706000C03616263"},
    {"attribute, Printable control octet", FactoryOf<X509ATV>(), 0, "3008060355040313010A"},
    {"attribute, malformed UTF-8", FactoryOf<X509ATV>(), 0, "300906035504030C02C0AF"},
    {"attribute, UTF-8 letter", FactoryOf<X509ATV>(), 0, "300906035504030C02C3A9"},
    {"attribute, one octet left over", FactoryOf<X509ATV>(), 0, "300B06035504030C0361626300"},
    {"attribute, OID runs past its SEQUENCE", FactoryOf<X509ATV>(), 0, "300306055504030C0141"},
    {"attribute, value runs past its SEQUENCE", FactoryOf<X509ATV>(), 0, "300806035504030C0541"},
    {"attribute, value header cut", FactoryOf<X509ATV>(), 0, "30060603550403 0C"},
    {"attribute, empty SEQUENCE", FactoryOf<X509ATV>(), 0, "3000"},
    {"name part", FactoryOf<X509RDN>(), 0, "310C300A06035504030C03616263"},
    {"name part, two attributes", FactoryOf<X509RDN>(), 0,
     "31183009060355040A13024F55300B06035504030C0461626364"},
    {"name part, bad attribute", FactoryOf<X509RDN>(), 0, "310A3008060355040313014 0"},
    {"name part as SEQUENCE", FactoryOf<X509RDN>(), 0, "300C300A06035504030C03616263"},
    {"name part, long-form length", FactoryOf<X509RDN>(), 0, "31810C300A06035504030C03616263"},
    {"name part, empty", FactoryOf<X509RDN>(), 0, "3100"},
    {"name part, second attribute long-form", FactoryOf<X509RDN>(), 0,
     "31193009060355040A13024F5530810B06035504030C0461626364"},
    {"name part, second attribute refused", FactoryOf<X509RDN>(), 0,
     "31183009060355040A13024F55300B06035504030C04616263FF"},
    {"name part, octet after an attribute", FactoryOf<X509RDN>(), 0,
     "310D300A06035504030C0361626300"},
    {"name part, attribute runs past", FactoryOf<X509RDN>(), 0, "310C300B06035504030C03616263"},
    // A relative name of one attribute, read in one pass, at each place it
    // hands over.
    {"name part, long-form attribute length", FactoryOf<X509RDN>(), 0,
     "310D30810A06035504030C03616263"},
    {"name part, attribute shorter than the SET", FactoryOf<X509RDN>(), 0,
     "310C300906035504030C026162 63"},
    {"name part, long-form OID length", FactoryOf<X509RDN>(), 0,
     "310D300B0681035504030C03616263"},
    {"name part, type as INTEGER", FactoryOf<X509RDN>(), 0, "310C300A02035504030C03616263"},
    {"name part, OID runs past the attribute", FactoryOf<X509RDN>(), 0,
     "310C300A06085504030C03616263"},
    {"name part, OID fills the attribute", FactoryOf<X509RDN>(), 0, "310A3008060655040300 0000"},
    {"name part, value shorter than the attribute", FactoryOf<X509RDN>(), 0,
     "310C300A06035504030C0261626 3"},
    {"name part, value runs past the attribute", FactoryOf<X509RDN>(), 0,
     "310C300A06035504030C04616263"},
    {"name part, long-form value length", FactoryOf<X509RDN>(), 0,
     "310D300B06035504030C8103616263"},
    {"name part, value without a rule", FactoryOf<X509RDN>(), 0, "310A30080603550403120131"},
    {"name part, padded OID", FactoryOf<X509RDN>(), 0, "310C300A06032A80030C03616263"},
    {"name part, malformed UTF-8", FactoryOf<X509RDN>(), 0, "310B300906035504030C02C0AF"},
    {"name part, Printable @", FactoryOf<X509RDN>(), 0, "310A30080603550403130140"},
    {"name part, empty OID", FactoryOf<X509RDN>(), 0, "3109300706000C03616263"},
    {"name part, empty value", FactoryOf<X509RDN>(), 0, "3109300706035504030C00"},
    {"name part, nine-octet type", FactoryOf<X509RDN>(), 0,
     "3113301106092A864886F70D0109010C0461626364"},
    {"name part, nine-octet type padded", FactoryOf<X509RDN>(), 0,
     "3113301106092A864886F70D0180010C0461626364"},
    {"name part, SET length octet with the top bit", FactoryOf<X509RDN>(), 0,
     kSetLengthWithTopBit.c_str()},
    {"no attributes, one", FactoryOf<AttributeNone>(), 0, "310C300A06035504030C03616263"},
    {"no attributes, none", FactoryOf<AttributeNone>(), 0, "3100"},
    {"name", FactoryOf<X509Name>(), 0, "300E310C300A06035504030C03616263"},
    {"name, empty part", FactoryOf<X509Name>(), 0, "30023100"},
    {"pair of attributes", FactoryOf<AttributePair>(), 0,
     "31183009060355040A13024F55300B06035504030C0461626364"},
    {"pair of attributes, one", FactoryOf<AttributePair>(), 0, "310B3009060355040A13024F55"},
    {"pair of attributes, three", FactoryOf<AttributePair>(), 0,
     "31233009060355040A13024F55300B06035504030C04616263643009060355040A13024F55"},
    {"name, bad UTF-8", FactoryOf<X509Name>(), 0, "300D310B300906035504030C02C0AF"},
    {"extension", FactoryOf<X509Extension>(), 0, "300C0603551D130405300302 01 00"},
    {"extension, critical", FactoryOf<X509Extension>(), 0, "300F0603551D130101FF0405300301 01 FF"},
    {"extension, critical 01", FactoryOf<X509Extension>(), 0, "300F0603551D13010101040530030101FF"},
    {"extension, no value", FactoryOf<X509Extension>(), 0, "30050603551D13"},
    {"extension, long-form value", FactoryOf<X509Extension>(), 0,
     "300D0603551D1304810530030201 00"},
    {"extension, value as BIT STRING", FactoryOf<X509Extension>(), 0, "30090603551D1303020700"},
    {"extension, long-form critical length", FactoryOf<X509Extension>(), 0,
     "30100603551D13018101FF0405300301 01 FF"},
    {"extension, long-form OID length", FactoryOf<X509Extension>(), 0,
     "300D068103551D130405300302 01 00"},
    {"extension, critical as INTEGER", FactoryOf<X509Extension>(), 0,
     "300F0603551D130201FF0405300301 01 FF"},
    {"extension, critical with two octets", FactoryOf<X509Extension>(), 0,
     "30100603551D13010200FF0405300301 01 FF"},
    {"extension, one octet left over", FactoryOf<X509Extension>(), 0,
     "300D0603551D130405300302 01 00 00"},
    {"extension, value cut", FactoryOf<X509Extension>(), 0, "30070603551D130405"},
    {"extension, no OID", FactoryOf<X509Extension>(), 0, "30070101FF04023000"},
    {"extension, one-octet value", FactoryOf<X509Extension>(), 0, "30080603551D13040100"},
    {"extension, empty value", FactoryOf<X509Extension>(), 0, "30070603551D130400"},
    {"extension, value shorter than the SEQUENCE", FactoryOf<X509Extension>(), 0,
     "30090603551D1304010000"},
    {"extension, value runs past", FactoryOf<X509Extension>(), 0, "30080603551D130402 00"},
    {"extension, flag without content", FactoryOf<X509Extension>(), 0,
     "30090603551D1301000400"},
    {"extension, flag runs past", FactoryOf<X509Extension>(), 0, "30090603551D130103FF04"},
    {"extension, flag only", FactoryOf<X509Extension>(), 0, "30080603551D130101FF"},
    {"extension, one octet after the OID", FactoryOf<X509Extension>(), 0, "30060603551D1304"},
    {"extension, nine-octet OID", FactoryOf<X509Extension>(), 0,
     "300F06092A864886F70D0109010402 3000"},
    {"extension, nine-octet OID padded", FactoryOf<X509Extension>(), 0,
     "300F06092A864886F70D0180010402 3000"},
    {"extension, padded OID", FactoryOf<X509Extension>(), 0, "30080603558003040100"},
    {"extension, long-form SEQUENCE length", FactoryOf<X509Extension>(), 0,
     "3081080603551D13040100"},
    {"extension, OID as the last member", FactoryOf<X509Extension>(), 0, "30050603551D13"},
    {"extension as SET", FactoryOf<X509Extension>(), 0, "31080603551D13040100"},
    {"extension, identifier as INTEGER", FactoryOf<X509Extension>(), 0, "30080203551D13040100"},
    {"sized", FactoryOf<TestSized>(), 0, "30080603551D13040100"},
    {"sized, flagged", FactoryOf<TestSized>(), 0, "300B0603551D130101FF040100"},
    {"sized, empty value", FactoryOf<TestSized>(), 0, "30070603551D130400"},
    {"sized, two octets", FactoryOf<TestSized>(), 0, "30090603551D1304020000"},
    {"sized, three octets", FactoryOf<TestSized>(), 0, "300A0603551D130403000000"},
    {"sized, flagged, three octets", FactoryOf<TestSized>(), 0,
     "300D0603551D130101FF0403000000"},
    {"attribute record", FactoryOf<X509Attribute>(), 0, "300B0603550403 31040C024142"},
    {"attribute record, no values", FactoryOf<X509Attribute>(), 0, "30070603550403 3100"},
    {"attribute record, high tag value", FactoryOf<X509Attribute>(), 0,
     "300C0603550403 31051F01024142"},
    {"algorithm", FactoryOf<X509Algorithm>(), 0, "300D06092A864886F70D01010B0500"},
    {"algorithm, no parameters", FactoryOf<X509Algorithm>(), 0, "300B06092A864886F70D01010B"},
    {"algorithm, high tag parameters", FactoryOf<X509Algorithm>(), 0,
     "300E06092A864886F70D01010B1F0100"},
    {"algorithm, parameters past", FactoryOf<X509Algorithm>(), 0,
     "300D06092A864886F70D01010B0502"},
    {"algorithm, long-form parameters", FactoryOf<X509Algorithm>(), 0,
     "300E06092A864886F70D01010B058100"},
    {"algorithm, parameters identifier alone", FactoryOf<X509Algorithm>(), 0,
     "300C06092A864886F70D01010B05"},
    {"algorithm, national identifier", FactoryOf<X509Algorithm>(), 0,
     "300D060B2A86240201010101030101"},
    {"algorithm, national identifier padded", FactoryOf<X509Algorithm>(), 0,
     "300D060B2A86240201018001030101"},
    {"algorithm, SEQUENCE parameters", FactoryOf<X509Algorithm>(), 0,
     "3014060B2A86240201010101030101300506032A0304"},
    {"algorithm, long-form OID length", FactoryOf<X509Algorithm>(), 0,
     "300E06810B2A86240201010101030101"},
    {"algorithm, long-form length", FactoryOf<X509Algorithm>(), 0,
     "30810D060B2A86240201010101030101"},
    {"algorithm, identifier as INTEGER", FactoryOf<X509Algorithm>(), 0,
     "300D02092A864886F70D01010B0500"},
    {"algorithm, two parameters", FactoryOf<X509Algorithm>(), 0,
     "300F06092A864886F70D01010B05000500"},
    {"algorithm, OID runs past", FactoryOf<X509Algorithm>(), 0, "300D060C2A864886F70D01010B0500"},
    {"algorithm, unfinished OID", FactoryOf<X509Algorithm>(), 0, "300B06092A864886F70D01018B"},
    {"algorithm as SET", FactoryOf<X509Algorithm>(), 0, "310D06092A864886F70D01010B0500"},
    {"algorithm, one octet of parameters", FactoryOf<X509Algorithm>(), 0,
     "300C06092A864886F70D01010B05"},
    {"algorithm, parameters with an octet after them", FactoryOf<X509Algorithm>(), 0,
     "300E06092A864886F70D01010B050000"},
    {"algorithm, long-form parameters with an octet after them", FactoryOf<X509Algorithm>(), 0,
     "300F06092A864886F70D01010B05810000"},
    {"algorithm, long-form parameters running past", FactoryOf<X509Algorithm>(), 0,
     "300E06092A864886F70D01010B058101"},
    {"algorithm, three-octet identifier", FactoryOf<X509Algorithm>(), 0, "300706032A03040500"},
    {"algorithm, three-octet identifier padded", FactoryOf<X509Algorithm>(), 0,
     "300706032A80040500"},
    {"numbered", FactoryOf<TestNumbered>(), 0, "30060201050C0141"},
    {"numbered, padded INTEGER", FactoryOf<TestNumbered>(), 0, "3007020200010C0141"},
    {"numbered, two-octet INTEGER", FactoryOf<TestNumbered>(), 0, "300702020101130141"},
    {"numbered, no text", FactoryOf<TestNumbered>(), 0, "3003020105"},
    {"flagged", FactoryOf<TestFlagged>(), 0, "300B06035504030101FF040141"},
    {"flagged, no flag", FactoryOf<TestFlagged>(), 0, "30080603550403040141"},
    {"flagged, flag 01", FactoryOf<TestFlagged>(), 0, "300B060355040301010104 0141"},
    {"tagged: [0] IMPLICIT INTEGER", FactoryOf<TestTagged>(), 0, "3003800105"},
    {"tagged: [0] IMPLICIT INTEGER, empty", FactoryOf<TestTagged>(), 0, "30028000"},
    {"tagged: [0] IMPLICIT INTEGER, past", FactoryOf<TestTagged>(), 0, "3003800205"},
    {"tagged: INTEGER untagged", FactoryOf<TestTagged>(), 0, "3003020105"},
    {"tagged: BOOLEAN untagged", FactoryOf<TestTagged>(), 0, "30030101FF"},
    {"tagged: [1] EXPLICIT UTF8String", FactoryOf<TestTagged>(), 0, "3005A1030C0141"},
    {"tagged: [1] EXPLICIT, bad UTF-8", FactoryOf<TestTagged>(), 0, "3005A1030C01FF"},
    {"tagged: [1] EXPLICIT, left over", FactoryOf<TestTagged>(), 0, "3006A1040C014100"},
    {"tagged: [1] EXPLICIT, primitive wrapper", FactoryOf<TestTagged>(), 0, "300581030C0141"},
    {"tagged: [1] IMPLICIT", FactoryOf<TestTagged>(), 0, "3003A10141"},
    {"tagged: OID", FactoryOf<TestTagged>(), 0, "30050603550403"},
    {"tagged: OID padded", FactoryOf<TestTagged>(), 0, "30050603558003"},
    {"tagged: [2] IMPLICIT UTF8String", FactoryOf<TestTagged>(), 0, "3004820241C3"},
    {"tagged: [2] IMPLICIT, letter", FactoryOf<TestTagged>(), 0, "30048202C3A9"},
    {"tagged: [2] constructed", FactoryOf<TestTagged>(), 0, "3004A2020000"},
};

// Strips the spaces used for grouping in the rows: "3008060355040313014 0" becomes
// "30080603550403130140". The tests need the result, not the row's text, since they compare it
// with encoder output and derive lengths and counts from its size.
std::string Hex(const char* spaced) {
    std::string hex;
    for (const char* p = spaced; *p != '\0'; ++p) {
        // Only the space character is dropped; any other character passes through into the hex.
        if (*p != ' ') hex += *p;
    }
    return hex;
}

// The code of decoding `element` into a new value of the case's identity;
// the tag word's code when the value refuses it.
uint32_t LoneCode(const ElementCase& c, const std::string& element) {
    // Starts as null, and the cast below relies on the interface asked for being IASN1Type, the
    // same type it casts to.
    void* made = nullptr;
    // EXPECT and not ASSERT, because a fatal googletest assertion can only be used in a function
    // returning void.
    EXPECT_EQ(CreateFromFactory(c.create, QMK_IID_IASN1Type, &made), QMK_OK);
    auto* value = static_cast<IASN1Type*>(made);
    // The tag has to be in place before the decode, which compares the bytes with it. In the row
    // "INTEGER, refused tag word" the decode is skipped, and SetTag's own code is what the lists
    // and holders must later give.
    uint32_t rc = value->SetTag(c.tagWord);
    if (rc == QMK_OK) rc = DecodeAllHex(value, element);
    // Runs on every path, whether the tag word was refused, the decode failed or it succeeded.
    value->Release();
    return rc;
}

// A DER length field of up to 65535 as hex.
std::string LengthHex(size_t n) {
    // The longest text is "82" with four digits and the terminator, seven characters, so eight are
    // enough.
    char text[8];
    // Picks the shortest of three forms, as DER demands: 12 gives "0C", 140 gives "818C" and 280
    // gives "820118". The last two occur with the 140-octet name part, once and doubled in a list.
    if (n > 0xFF) {
        // The mask keeps the number to four digits and so within the buffer. It also means that
        // 65536 would come out as 820000, so callers must stay within 65535.
        std::snprintf(text, sizeof text, "82%04X", static_cast<unsigned>(n & 0xFFFF));
        return text;
    }
    // Upper case matters: the tests compare whole hex strings, and the rows are written in upper
    // case too.
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(n));
    // Below 0x80 the octet is the length itself; from 0x80 to 0xFF it needs the prefix 81, since a
    // top bit in the first octet announces the long form.
    return (n < 0x80 ? "" : "81") + std::string(text);
}

// `content` wrapped in a header of `identifier` (hex).
std::string Wrapped(const char* identifier, const std::string& content) {
    // Two digits make an octet, so the content must already be free of spaces; a space would be
    // counted as half an octet and give a wrong length.
    return identifier + LengthHex(content.size() / 2) + content;
}

// Builds the outer SEQUENCE of the tests with a correct length whatever the content is, so a fault
// in the bytes comes from the element and not from its wrapper.
std::string InSequence(const std::string& content) {
    return Wrapped("30", content);
}

// Compares two routes to one code: the element decoded as a value of its own, and the same bytes
// checked as an element of a list. For accepted elements it then looks at what the list writes
// back, and at the first element made from it.
TEST(ElementCheck, ListGivesTheCodeOfItsElement) {
    // Declared before all else in the test, so its destructor runs after the loop has released the
    // objects it made.
    LiveObjectGuard live;
    for (const ElementCase& c : kCases) {
        // All rows share the same EXPECT lines, so the trace is what names the failing row.
        SCOPED_TRACE(c.name);
        const std::string element = Hex(c.element);
        // Worked out once for both lists: a refused element gives its code at the first place, and
        // the copy behind it must not change that.
        const uint32_t expected = LoneCode(c, element);
        // Alone, and twice (the second is checked after the first).
        for (const std::string& content : {element, element + element}) {
            auto* list = new asn1::ASN1SequenceOf();
            // The returned value, if any, is not looked at: a tag word that is refused has to show
            // up as the code of the decode below.
            list->SetElementType(c.create, c.tagWord);
            // For 0C03616263 the two lists are 30050C03616263 and 300A0C036162630C03616263.
            const std::string der = InSequence(content);
            EXPECT_EQ(DecodeAllHex(list, der), expected);
            if (expected == QMK_OK) {
                // Both sizes are in hex digits, so the quotient is the number of elements: 20 / 10
                // = 2 for the doubled UTF8String. It works because Hex has removed the spaces from
                // both.
                EXPECT_EQ(list->ElementCount(), static_cast<int32_t>(content.size() / element.size()));
                // Comes before the ElementAt call, so the list is written here before the test has
                // asked it for an element. The comparison covers every octet, the form of the
                // lengths included.
                EXPECT_EQ(EncodeHex(list), der);
                // Made from the bytes when reached, each writes them back.
                ASSERT_NE(list->ElementAt(0), nullptr);
                EXPECT_EQ(EncodeHex(list->ElementAt(0)), element);
            }
            list->Release();
        }
    }
}

// The same demand as for lists, made of a single typed value inside a SEQUENCE. Each element is
// used once here, as the sequence has one member to fill.
TEST(ElementCheck, HolderGivesTheCodeOfItsValue) {
    LiveObjectGuard live;
    for (const ElementCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string element = Hex(c.element);
        const uint32_t expected = LoneCode(c, element);
        auto* sequence = new asn1::ASN1Sequence();
        // Must give a holder for the refused tag word too: the test expects that word's code from
        // the decode, not a null pointer here.
        asn1::ASN1TypePtr* holder = asn1::ASN1TypePtr::Make(c.create, c.tagWord);
        ASSERT_NE(holder, nullptr);
        ASSERT_EQ(sequence->AddMember(holder, 0), QMK_OK);
        // Gives up the test's own reference. The sequence keeps the holder alive from AddMember
        // on, which is why holder can still be encoded further down, before the sequence is
        // released.
        holder->Release();
        // An INTEGER under [0] EXPLICIT gives 3005A003020105: the holder has to account for the
        // wrapper as well as for the INTEGER inside it.
        const std::string der = InSequence(element);
        EXPECT_EQ(DecodeAllHex(sequence, der), expected);
        if (expected == QMK_OK) {
            EXPECT_EQ(EncodeHex(sequence), der);
            // The holder alone must write the element with its tag, without the SEQUENCE around
            // it.
            EXPECT_EQ(EncodeHex(holder), element);
        }
        sequence->Release();
    }
}

// Lists of relative names and of extensions (the elements the one-pass
// walks take) under count bounds: the bounds are compared before each
// element, so a list past its upper bound gives 260 once the elements
// within the bound are accepted, or the code of the first one refused
// there; one under its lower bound gives 260 after all are accepted. Lists
// of one to four elements (one refused or not), with upper bounds below,
// at and above their count and content length.
TEST(ElementCheck, BoundedListOfShortWalkElementsGivesTheCodeOfTheBoundsAndElements) {
    LiveObjectGuard live;
    // Each kind pairs an accepted element with one refused deep inside: the name part has overlong
    // UTF-8 (C0AF) in its value, the extension a BOOLEAN of 01. Their outer lengths are right, so
    // the refusal comes from the element's content.
    const struct {
        const char* name;
        QmkCreateFunction create;
        const char* good;
        const char* bad;
    } kinds[] = {
        {"name part", FactoryOf<X509RDN>(), "310C300A06035504030C03616263",
         "310B300906035504030C02C0AF"},
        {"extension", FactoryOf<X509Extension>(), "300F0603551D130101FF040530030101FF",
         "300F0603551D130101010405300301 01 FF"},
    };
    // Pairs of lower and upper bound, with -1 for none. The longest list here has 4 * 17 = 68
    // octets, so 200 exceeds any count and any content length. 40 exceeds every count, but lies
    // between the content of two elements (at most 34 octets) and that of three (at least 41), so
    // a bound wrongly compared with octets would show.
    const int32_t bounds[][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {-1, 2}, {-1, 3},
                                 {-1, 200}, {2, -1}, {3, -1}, {4, 4}, {1, 40}};
    for (const auto& kind : kinds) {
        // Made into rows with tag word 0 so that LoneCode can decode them.
        const ElementCase good{kind.name, kind.create, 0, kind.good};
        const ElementCase bad{kind.name, kind.create, 0, kind.bad};
        const uint32_t badCode = LoneCode(bad, Hex(kind.bad));
        // The expected codes below are only meaningful if good is accepted and bad refused, so
        // both are fatal checks ahead of the loops.
        ASSERT_EQ(LoneCode(good, Hex(kind.good)), QMK_OK);
        ASSERT_NE(badCode, QMK_OK);
        for (int count = 1; count <= 4; ++count) {
            // -1 stands for a list with no refused element; the other values put the bad one at
            // each place in turn. Counts one to four give 2 + 3 + 4 + 5 = 14 lists, each tried
            // under the ten bounds.
            for (int refusedAt = -1; refusedAt < count; ++refusedAt) {
                for (const auto& bound : bounds) {
                    const int32_t min = bound[0];
                    const int32_t max = bound[1];
                    SCOPED_TRACE(testing::Message() << kind.name << ": " << count
                                                    << " elements, refused at " << refusedAt
                                                    << ", bounds " << min << ".." << max);
                    std::string content;
                    for (int i = 0; i < count; ++i) content += Hex(i == refusedAt ? kind.bad : kind.good);
                    // The number of elements looked at before the upper bound stops the walk. With
                    // four elements and an upper bound of 2 it is 2, so a bad element at index 1
                    // is met and one at index 2 is not.
                    const int checked = max == -1 ? count : std::min<int>(count, max);
                    uint32_t expected = QMK_OK;
                    // Tested before the bounds because a refused element within reach wins over
                    // them: one bad element under a lower bound of 2 gives its own code, not the
                    // size code. With an upper bound of 0 nothing is reached, and the size code is
                    // due wherever the bad element stands.
                    if (refusedAt >= 0 && refusedAt < checked) {
                        expected = badCode;
                    } else if (checked < count || (min != -1 && count < min)) {
                        expected = QMK_E_SIZE;
                    }
                    auto* list = new asn1::ASN1SequenceOf();
                    list->SetElementType(kind.create, 0);
                    // -1 is passed on like any other value, so the setters are also held to
                    // treating it as no bound.
                    list->SetMinCountOf(min);
                    list->SetMaxCountOf(max);
                    const std::string der = InSequence(content);
                    EXPECT_EQ(DecodeAllHex(list, der), expected);
                    if (expected == QMK_OK) {
                        // Only lists whose count lies within both bounds get here, so the count
                        // must be the full one and the bytes must come back unchanged.
                        EXPECT_EQ(list->ElementCount(), count);
                        EXPECT_EQ(EncodeHex(list), der);
                    }
                    list->Release();
                }
            }
        }
    }
}

// An element whose outer length runs past the list's content (what lies
// inside it is well formed up to there) gives the code of its decode
// alone, also where the octets it lacks follow the list in the same
// decode (an ANY after the list in a SEQUENCE). Not rows of kCases: twice
// in a list, the first would take the second's octets.
TEST(ElementCheck, ElementRunningPastItsListGivesTheCodeOfItsDecode) {
    LiveObjectGuard live;
    // Each outer length claims one octet more than there is: the SET says 12 and 11 follow, the
    // extensions say 9 and 10 with 8 and 9, the algorithm says 13 with 12.
    const ElementCase cases[] = {
        {"name part", FactoryOf<X509RDN>(), 0, "310C300A06035504030C036162"},
        {"extension", FactoryOf<X509Extension>(), 0, "30090603551D13040100"},
        {"extension lacking a value octet", FactoryOf<X509Extension>(), 0,
         "300A0603551D1304030000"},
        {"algorithm lacking a parameter octet", FactoryOf<X509Algorithm>(), 0,
         "300D06092A864886F70D01010B05"},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string element = Hex(c.element);
        const uint32_t expected = LoneCode(c, element);
        // The expected code is computed, so without this line a decode that accepted the short
        // element would let the test pass for the wrong reason.
        EXPECT_NE(expected, QMK_OK);
        // The second round puts real octets behind the list. A check bounded by the whole input
        // and not by the list would read on into them.
        for (const bool followed : {false, true}) {
            auto* list = new asn1::ASN1SequenceOf();
            list->SetElementType(c.create, c.tagWord);
            // Whatever is decoded and released at the end: the list itself, or the sequence that
            // takes it over.
            IASN1Type* whole = list;
            std::string der = InSequence(element);
            if (followed) {
                auto* sequence = new asn1::ASN1Sequence();
                ASSERT_EQ(sequence->AddMember(list, 0), QMK_OK);
                // From here on the sequence alone holds the list, and the one Release of whole at
                // the end frees everything in either round.
                list->Release();
                auto* any = new asn1::ASN1Any();
                ASSERT_EQ(sequence->AddMember(any, 0), QMK_OK);
                any->Release();
                whole = sequence;
                // 0000 is the encoding the ANY takes. For the algorithm the bytes become
                // 3012300E300D...05 and then 0000: a check reading past the list would join the 05
                // with the first 00 into a complete NULL.
                der = InSequence(der + "0000");
            }
            EXPECT_EQ(DecodeAllHex(whole, der), expected) << (followed ? "followed" : "alone");
            whole->Release();
        }
    }
}

// An attribute inside a name inside a list of names: the attribute is
// checked inside the checks of the lists around it.
TEST(ElementCheck, NestedListsGiveTheCodeOfTheInnermostElement) {
    LiveObjectGuard live;
    for (const ElementCase& c : kCases) {
        // Only attributes under their universal tag fit, because the relative name fixes the type
        // and tag of its elements. Rows added to kCases for X509ATV are picked up here on their
        // own.
        if (c.create != FactoryOf<X509ATV>() || c.tagWord != 0) continue;
        SCOPED_TRACE(c.name);
        const std::string element = Hex(c.element);
        const uint32_t expected = LoneCode(c, element);
        // From the inside out: a SET as the relative name, a SEQUENCE as the name, a SEQUENCE as
        // the list of names. The 12-octet attribute becomes 3010300E310C300A..., and the lengths
        // follow from the element's size, whatever is wrong inside it.
        const std::string der = InSequence(InSequence(Wrapped("31", element)));
        auto* names = new asn1::ASN1SequenceOf();
        names->SetElementType(FactoryOf<X509Name>(), 0);
        EXPECT_EQ(DecodeAllHex(names, der), expected);
        if (expected == QMK_OK) {
            EXPECT_EQ(EncodeHex(names), der);
        }
        names->Release();
        // The attribute alone in the relative names of a list of them.
        const std::string parts = InSequence(Wrapped("31", element));
        auto* list = new asn1::ASN1SequenceOf();
        list->SetElementType(FactoryOf<X509RDN>(), 0);
        EXPECT_EQ(DecodeAllHex(list, parts), expected);
        if (expected == QMK_OK) {
            EXPECT_EQ(EncodeHex(list), parts);
            // The relative name made on its own must write its SET header as well as the
            // attribute.
            EXPECT_EQ(EncodeHex(list->ElementAt(0)), Wrapped("31", element));
        }
        list->Release();
    }
}

// A relative name, an attribute and an extension checked as list elements
// or as a holder's value close to the nesting bound give the code of the
// same bytes decoded into values: the list's level is a SEQUENCE around the
// value there. Across the range one depth decodes and a deeper one is
// refused, at the level of the list, of the element or of a member.
TEST(ElementCheck, ListAtTheNestingBoundGivesTheCodeOfTheDecode) {
    LiveObjectGuard live;
    // The algorithm has a SEQUENCE as its parameters (300506032A0304).
    const struct {
        const char* name;
        QmkCreateFunction create;
        const char* element;
    } cases[] = {
        {"name part", FactoryOf<X509RDN>(), "310C300A06035504030C03616263"},
        {"attribute", FactoryOf<X509ATV>(), "300A06035504030C03616263"},
        {"extension", FactoryOf<X509Extension>(), "300F0603551D130101FF0405300301 01 FF"},
        {"algorithm", FactoryOf<X509Algorithm>(), "3014060B2A86240201010101030101300506032A0304"},
    };
    for (const auto& c : cases) {
        // Every depth sets one of these two. They show that the range tried really crosses the
        // bound; without them the loop could pass with all depths accepted, or all refused.
        bool decoded = false;
        bool refused = false;
        // Nine depths, from eight below the bound up to the bound itself. The element adds levels
        // of its own, so the change from accepted to refused falls before the last depth.
        for (int wrappers = asn1::kMaxDecodeDepth - 8; wrappers <= asn1::kMaxDecodeDepth;
             ++wrappers) {
            SCOPED_TRACE(testing::Message() << c.name << " in " << wrappers << " SEQUENCEs");
            // One SEQUENCE more than wrappers: the innermost one is the list's own encoding when
            // the bytes are decoded into the list.
            const std::vector<uint8_t> der = InSequences(FromHex(Hex(c.element)), wrappers + 1);
            void* made = nullptr;
            ASSERT_EQ(CreateFromFactory(c.create, QMK_IID_IASN1Type, &made), QMK_OK);
            // The yardstick: the same bytes decoded into real values at every level, with a plain
            // sequence where the list would stand. Only the outermost object is released at the
            // end, so the value inside goes with it.
            IASN1Type* reference =
                InNestedSequences(static_cast<IASN1Type*>(made), wrappers + 1);
            auto* list = new asn1::ASN1SequenceOf();
            list->SetElementType(c.create, 0);
            // Only wrappers sequences here, because the list is itself the level that the
            // reference fills with one more sequence. Using wrappers + 1 would no longer match the
            // bytes.
            IASN1Type* checked = InNestedSequences(static_cast<IASN1TypeEx*>(list), wrappers);
            // A holder of the element type in the list's place checks the
            // element as its value.
            IASN1Type* held = InNestedSequences(asn1::ASN1TypePtr::Make(c.create, 0), wrappers + 1);
            // Taken from the reference at each depth, so the test does not state at which depth
            // the refusal starts, only that all three agree.
            const uint32_t expected = DecodeAll(reference, der);
            EXPECT_EQ(DecodeAll(checked, der), expected);
            EXPECT_EQ(DecodeAll(held, der), expected);
            if (expected == QMK_OK) {
                // The list pointer is still good: the list lives inside checked, which is released
                // only at the end of the round.
                EXPECT_EQ(list->ElementCount(), 1);
                // Compared inside EXPECT_TRUE, so a failure reports the expression and not two
                // long byte vectors.
                EXPECT_TRUE(EncodeBytes(checked) == der);
                EXPECT_TRUE(EncodeBytes(held) == der);
            }
            (expected == QMK_OK ? decoded : refused) = true;
            reference->Release();
            checked->Release();
            held->Release();
        }
        // Checked per type after all depths: a change of the bound or of the levels an element
        // uses that moved the crossing out of the range would fail here.
        EXPECT_TRUE(decoded) << c.name;
        EXPECT_TRUE(refused) << c.name;
    }
}

}  // namespace
}  // namespace qmk::structures
