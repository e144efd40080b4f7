// The attribute-type registry and UAAttribute: the 32 rows and their
// lookups, unknown identifiers and codes, typed values of one attribute,
// and setters that leave the attribute as it was when they fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "asn1/time.h"
#include "frame/buffers.h"
#include "frame/class_table.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/extension_request.h"
#include "national/certs/key_id.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/cms/cades_refs.h"
#include "national/cms/cades_values.h"
#include "national/cms/content_info.h"
#include "national/cms/sign_ext_info.h"
#include "national/cms/signing_cert.h"
#include "national/cms/small_values.h"
#include "national/params/ec_private_key.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost34311_params.h"
#include "national/params/private_key.h"
#include "national/params/rsa_keys.h"
#include "qmk/national_ext.h"
#include "cms_national_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::BufferOf;
using test::DecodeInto;
using test::DerOf;
using test::FromHex;
using test::ToHex;

Ref<IUAAttributeEx> NewAttribute(const char* oid) {
    Ref<IUAAttributeEx> attribute;
    EXPECT_EQ(attribute.Create(asn1::FactoryOf<UAAttribute>(), QMK_IID_IUAAttributeEx), QMK_OK);
    EXPECT_EQ(attribute->SetTypeOID(oid), QMK_OK);
    return attribute;
}

// The count starts at -1, which no attribute can have, so a call that reports success without
// writing its result is noticed.
int32_t ValueCount(IUAAttribute* attribute) {
    int32_t count = -1;
    EXPECT_EQ(attribute->GetValueCount(&count), QMK_OK);
    return count;
}

// ---- The registry ----------------------------------------------------------

struct RegistryRow {
    // The dotted text is not a key of the table: 1.3.6.1.4.1.19398.1.1.2.7 stands in two rows.
    const char* oid;
    // The code is different in each row, so it picks out one row even where the identifier is
    // shared.
    int32_t code;
    // Written as a plain number and not through the QMK_IID names, so renumbering a constant makes
    // the comparison fail.
    int32_t iid;
    QmkCreateFunction create;  // null: the value class is not built yet
};

// The order is part of what is tested, since rows are compared by index. It also decides the
// lookup of the shared identifier: 0x1123 stands before 0x1112, so a search by text finds 0x1123.
// Swapping the two would change which code and which value class such an attribute gets.
const RegistryRow kRows[] = {
    {"1.2.840.113549.1.9.3", 0x1103, 267, asn1::FactoryOf<asn1::ASN1ObjectIdentifier>()},
    {"1.3.6.1.4.1.19398.1.1.2.1", 0x1106, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"1.3.6.1.4.1.19398.1.1.2.2", 0x1107, 4115, asn1::FactoryOf<UAECDHParams>()},
    {"1.3.6.1.4.1.19398.1.1.2.3", 0x1108, 4126, asn1::FactoryOf<UAPrivateKey>()},
    {"1.3.6.1.4.1.19398.1.1.1.5", 0x1124, 1312, asn1::FactoryOf<UARSAPrivKey>()},
    {"1.3.6.1.4.1.19398.1.1.1.6", 0x1128, 1324, asn1::FactoryOf<UAECPrivateKey>()},
    {"1.3.6.1.4.1.19398.1.1.2.5", 0x110A, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"1.3.6.1.4.1.19398.1.1.2.7", 0x1123, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"1.3.6.1.4.1.19398.1.1.2.8", 0x1129, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"1.2.840.113549.1.9.4", 0x110E, 268, asn1::FactoryOf<asn1::ASN1OctetString>()},
    {"1.3.6.1.4.1.19398.1.1.2.6", 0x110B, 4129, asn1::FactoryOf<UAPRNGParams>()},
    {"1.3.6.1.4.1.19398.1.1.2.14", 0x1111, 4135, asn1::FactoryOf<UASignExtInfo>()},
    {"1.3.6.1.4.1.19398.1.1.2.7", 0x1112, 4121, asn1::FactoryOf<UAIssuerAndSerial>()},
    {"1.3.6.1.4.1.19398.1.1.2.20", 0x1126, 268, asn1::FactoryOf<asn1::ASN1OctetString>()},
    {"1.2.840.113549.1.9.16.2.14", 0x1116, 4113, asn1::FactoryOf<UAContentInfo>()},
    {"1.2.804.2.1.1.1.11.1.4.1.1", 0x1105, 273, asn1::FactoryOf<UAPrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.2.1", 0x110C, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.3.1", 0x110F, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.4.1", 0x1113, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.840.113549.1.9.14", 0x1117, 4177, asn1::FactoryOf<UAExtensionRequest>()},
    {"1.2.804.2.1.1.1.11.1.4.5.1", 0x1118, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.6.1", 0x1119, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.7.1", 0x111A, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.804.2.1.1.1.11.1.4.11.1", 0x1127, 273, asn1::FactoryOf<asn1::ASN1PrintableString>()},
    {"1.2.840.113549.1.9.5", 0x111B, 274, asn1::FactoryOf<asn1::ASN1UTCTime>()},
    {"1.2.840.113549.1.9.16.2.20", 0x1120, 4113, asn1::FactoryOf<UAContentInfo>()},
    {"1.2.840.113549.1.9.16.2.21", 0x1121, 4195, asn1::FactoryOf<UACompleteCertRefs>()},
    {"1.2.840.113549.1.9.16.2.22", 0x1122, 4197, asn1::FactoryOf<UACompleteRevocationRefs>()},
    {"1.2.840.113549.1.9.16.2.23", 0x111C, 4181, asn1::FactoryOf<UACertValues>()},
    {"1.2.840.113549.1.9.16.2.24", 0x111D, 4196, asn1::FactoryOf<UARevocationValues>()},
    {"1.2.840.113549.1.9.16.2.47", 0x111F, 4192, asn1::FactoryOf<UASigningCertV2>()},
    {"1.2.840.113549.1.9.21", 0x1125, 4131, asn1::FactoryOf<UAPublicKeyID>()},
};

TEST(AttributeRegistry, EveryRowMapsIdentifierCodeAndValueInterface) {
    // Declared first, so it is destroyed last, after the references made below have let go of
    // their objects.
    test::LiveObjectGuard live;
    auto rows = AttributeRegistry().Rows();
    // Stops the test when the sizes differ, because the loop indexes the registry's rows by the
    // position in kRows.
    ASSERT_EQ(rows.size(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const RegistryRow& want = kRows[i];
        SCOPED_TRACE(testing::Message() << want.oid << " code " << std::hex << want.code);
        EXPECT_EQ(rows[i].code, want.code) << "row order";
        EXPECT_STREQ(rows[i].oid, want.oid);
        EXPECT_EQ(rows[i].valueIid, want.iid);
        EXPECT_EQ(rows[i].create, want.create);

        EXPECT_TRUE(AttributeRegistry().IsKnownOID(want.oid));
        int32_t code = 0;
        ASSERT_EQ(AttributeRegistry().CodeByOID(want.oid, &code), QMK_OK);
        // The identifier shared by 0x1123 and 0x1112 finds the first row.
        EXPECT_EQ(code, want.code == 0x1112 ? 0x1123 : want.code);
        // First pass of two: with no buffer the call only reports the size, the NUL included. For
        // 1.2.840.113549.1.9.3, which has 20 characters, that is 21.
        int32_t size = 0;
        ASSERT_EQ(AttributeRegistry().OIDByCode(want.code, nullptr, &size), QMK_OK);
        EXPECT_EQ(size, static_cast<int32_t>(std::strlen(want.oid) + 1));
        // Filled with x up to the last place, so the comparison as a C string fails if the second
        // pass leaves out the NUL.
        std::string text(static_cast<size_t>(size), 'x');
        ASSERT_EQ(AttributeRegistry().OIDByCode(want.code, text.data(), &size), QMK_OK);
        EXPECT_STREQ(text.c_str(), want.oid);

        Ref<IASN1Type> value;
        int32_t iid = 0;
        uint32_t rc = AttributeRegistry().CreateValueByCode(want.code, value.Out(), &iid);
        if (want.create == nullptr) {
            EXPECT_EQ(rc, QMK_E_CREATEFAILED) << "a value class not built fails as a creation";
            EXPECT_FALSE(value);
        } else {
            ASSERT_EQ(rc, QMK_OK);
            EXPECT_EQ(iid, want.iid);
            // The interface number handed out together with the value is put to the value itself,
            // because callers cast by that number. The reference is typed as the base interface,
            // as the real type differs from row to row.
            Ref<IQmkInterface> typed;
            EXPECT_EQ(typed.Query(value.Get(), iid), QMK_OK) << "the value answers its interface";
        }

        // The same code must also lead to an attribute that already carries the type. No value is
        // made along with it, so the count is 0.
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(CreateAttributeByCode(want.code, attribute.Out()), QMK_OK);
        char type[64] = {};
        int32_t typeSize = sizeof type;
        ASSERT_EQ(attribute->GetTypeOID(type, &typeSize), QMK_OK);
        EXPECT_STREQ(type, want.oid);
        EXPECT_EQ(ValueCount(attribute.Get()), 0);
    }
}

// Registered codes run from 0x1103 to 0x1129 with gaps. The list takes the gaps, the neighbours on
// both sides (0x1102 and 0x112A) and some values farther off, so a lookup that treats the range as
// dense fails here.
TEST(AttributeRegistry, UnknownIdentifiersAndCodesGiveTwo) {
    for (int32_t code : {0x1101, 0x1102, 0x1104, 0x1109, 0x110D, 0x1110, 0x1114, 0x1115, 0x111E,
                         0x1100, 0x112A, 0x1201, 0}) {
        SCOPED_TRACE(code);
        int32_t size = 0;
        EXPECT_EQ(AttributeRegistry().OIDByCode(code, nullptr, &size), QMK_E_INVALIDARG);
        Ref<IUAAttribute> attribute;
        EXPECT_EQ(CreateAttributeByCode(code, attribute.Out()), QMK_E_INVALIDARG);
        EXPECT_FALSE(attribute);
        Ref<IASN1Type> value;
        int32_t iid = 0;
        EXPECT_EQ(AttributeRegistry().CreateValueByCode(code, value.Out(), &iid), QMK_E_INVALIDARG);
    }
    // The first text is a registered identifier cut before its last number and the second is one
    // with a number added, so the match has to cover the whole text and not a prefix.
    for (const char* oid : {"1.2.840.113549.1.9.", "1.2.840.113549.1.9.3.0", "2.5.29.14", ""}) {
        SCOPED_TRACE(oid);
        EXPECT_FALSE(AttributeRegistry().IsKnownOID(oid));
        // The lookup must leave this output alone when it refuses, which the -1 shows.
        int32_t code = -1;
        EXPECT_EQ(AttributeRegistry().CodeByOID(oid, &code), QMK_E_INVALIDARG);
        EXPECT_EQ(code, -1);
    }
    EXPECT_FALSE(AttributeRegistry().IsKnownOID(nullptr));
}

TEST(AttributeRegistry, SharedIdentifierTextOfTheCodeOnlyRow) {
    int32_t size = 0;
    ASSERT_EQ(AttributeRegistry().OIDByCode(0x1112, nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 26);
    // The text has 25 characters and needs 26 with its NUL, so this buffer is short by exactly
    // one.
    char small[25];
    int32_t capacity = sizeof small;
    EXPECT_EQ(AttributeRegistry().OIDByCode(0x1112, small, &capacity), QMK_E_SIZE)
        << "a buffer without room for the NUL is not written past";
}

// ---- UAAttribute ------------------------------------------------------------

TEST(UAAttribute, AnswersItsInterfacesOnOneObject) {
    test::LiveObjectGuard live;
    void* made = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAAttribute, QMK_IID_IUAAttribute, &made), QMK_OK);
    Ref<IUAAttribute> attribute(static_cast<IUAAttribute*>(made));
    for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IUAAttribute, QMK_IID_IUAAttributeEx}) {
        void* out = nullptr;
        ASSERT_EQ(attribute->QueryInterface(iid, &out), QMK_OK);
        EXPECT_EQ(out, attribute.Get()) << iid;
        // Each successful query hands out a reference of its own, which has to be released here or
        // the object would outlive the test.
        static_cast<IQmkInterface*>(out)->Release();
    }
    // This view is not compared by address. That it belongs to the same object is shown by setting
    // the type through it and reading the effect through the first view.
    Ref<IX509Attribute> plain;
    ASSERT_EQ(plain.Query(attribute.Get(), QMK_IID_IX509Attribute), QMK_OK);
    ASSERT_EQ(plain->SetType("1.2.840.113549.1.9.5"), QMK_OK);
    int32_t known = 0;
    ASSERT_EQ(attribute->IsKnownType(&known), QMK_OK);
    EXPECT_EQ(known, 1) << "both views reach one type";
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(attribute.Get(), QMK_IID_IASN1Type), QMK_OK);
    // Starts as a non-null pointer to show that a refused query clears the output instead of
    // leaving it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(attribute->QueryInterface(QMK_IID_IX509Extension, &other), QMK_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    QmkCreateFunction factory = nullptr;
    ASSERT_EQ(type->GetFactory(&factory), QMK_OK);
    EXPECT_EQ(factory, asn1::FactoryOf<UAAttribute>());
}

TEST(UAAttribute, KnownTypesCodesAndTypedValues) {
    test::LiveObjectGuard live;
    // Unregistered: not known, no code, no typed value.
    Ref<IUAAttributeEx> unknown = NewAttribute("1.2.3.4");
    int32_t known = -1;
    ASSERT_EQ(unknown->IsKnownType(&known), QMK_OK);
    EXPECT_EQ(known, 0);
    int32_t code = 0;
    EXPECT_EQ(unknown->GetCode(&code), QMK_E_INVALIDARG);
    // Storing a value does not need the registry; only reading it as a typed object does. With a
    // value present at index 0, the refusal below comes from the unknown type and not from the
    // index.
    ASSERT_EQ(unknown->SetOIDValue("1.2.3"), QMK_OK);
    void* value = reinterpret_cast<void*>(1);
    EXPECT_EQ(unknown->GetValueAt(0, &value), QMK_E_INVALIDARG);
    EXPECT_EQ(value, nullptr);

    // The identifier shared with 0x1112 reads as 0x1123, its values as key
    // identifiers.
    Ref<IUAAttributeEx> keyId = NewAttribute("1.3.6.1.4.1.19398.1.1.2.7");
    ASSERT_EQ(keyId->GetCode(&code), QMK_OK);
    EXPECT_EQ(code, 0x1123);
    // An OCTET STRING (tag 04) of 0x20 = 32 bytes, each 0xAA. The digits are given in lower case
    // and come back from ToHex in upper case.
    const std::vector<uint8_t> id = FromHex("0420" + std::string(64, 'a'));
    const ByteBuffer der = BufferOf(id);
    ASSERT_EQ(keyId->AddValueEncoded(&der), QMK_OK);
    Ref<IUAPublicKeyID> typed;
    ASSERT_EQ(keyId->GetValueAt(0, typed.Out()), QMK_OK);
    uint8_t bytes[32] = {};
    ASSERT_EQ(typed->GetKeyID(bytes), QMK_OK);
    EXPECT_EQ(ToHex(bytes, sizeof bytes), std::string(64, 'A'));
    // A new object per call: changing it leaves the attribute.
    const uint8_t other[32] = {1};
    ASSERT_EQ(typed->SetKeyID(other), QMK_OK);
    // GetValueEncoded gives the caller a buffer of its own, to be returned with frame::FreeBuffer.
    // Reading the stored encoding again is what proves that the SetKeyID above reached only the
    // decoded copy.
    ByteBuffer encoded{0, nullptr};
    ASSERT_EQ(keyId->GetValueEncoded(0, &encoded), QMK_OK);
    EXPECT_EQ(ToHex(encoded.data, encoded.length), ToHex(id));
    frame::FreeBuffer(&encoded);
    EXPECT_EQ(keyId->GetValueAt(1, typed.Out()), QMK_E_INVALIDARG) << "index outside the values";
    EXPECT_EQ(keyId->GetValueEncoded(1, &encoded), QMK_E_INVALIDARG);

    // A signing time decodes into its registry class.
    Ref<IUAAttributeEx> time = NewAttribute("1.2.840.113549.1.9.5");
    ASSERT_EQ(time->IsKnownType(&known), QMK_OK);
    EXPECT_EQ(known, 1);
    // A UTCTime of 13 characters (0x0D) that starts with the year digits 18 and ends with the
    // seconds 05 and a Z. Two-digit years below 50 belong to the 2000s, hence 2018 below.
    const std::vector<uint8_t> utc = FromHex("170D3138313032323139323530355A");
    const ByteBuffer utcDer = BufferOf(utc);
    ASSERT_EQ(time->AddValueEncoded(&utcDer), QMK_OK);
    Ref<IASN1Time> at;
    ASSERT_EQ(time->GetValueAt(0, at.Out()), QMK_OK);
    SYSTEMTIME t{};
    ASSERT_EQ(at->GetTime(&t), QMK_OK);
    EXPECT_EQ(t.wYear, 2018);
    EXPECT_EQ(t.wSecond, 5);
}

TEST(UAAttribute, SingleValuesAndTheirSetters) {
    test::LiveObjectGuard live;
    Ref<IUAAttributeEx> attribute = NewAttribute("1.2.840.113549.1.9.3");
    // The flag means exactly one value. It is 0 both for none and for several, so it cannot serve
    // as a test for an empty attribute; ValueCount can.
    int32_t single = -1;
    ASSERT_EQ(attribute->IsSingleValued(&single), QMK_OK);
    EXPECT_EQ(single, 0) << "no value";
    // Setting the same value three times must replace it. If the setter added instead, the count
    // below would be 3.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(attribute->SetOIDValue("1.2.840.113549.1.7.1"), QMK_OK);
    EXPECT_EQ(ValueCount(attribute.Get()), 1) << "each setter leaves one value";
    ASSERT_EQ(attribute->IsSingleValued(&single), QMK_OK);
    EXPECT_EQ(single, 1);
    char oid[64] = {};
    int32_t size = sizeof oid;
    ASSERT_EQ(attribute->GetOIDValue(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.2.840.113549.1.7.1");

    Ref<asn1::ASN1OctetString> octets;
    ASSERT_EQ(structures::MakeObject(&octets), QMK_OK);
    // AddValue appends, unlike the setters, and takes the same object twice without dropping the
    // duplicate. It also does not mind that an OCTET STRING is no usual value for this type.
    ASSERT_EQ(attribute->AddValue(static_cast<IASN1TypeEx*>(octets.Get())), QMK_OK);
    ASSERT_EQ(attribute->AddValue(static_cast<IASN1TypeEx*>(octets.Get())), QMK_OK);
    ASSERT_EQ(attribute->IsSingleValued(&single), QMK_OK);
    EXPECT_EQ(single, 0) << "three values";
    // A setter replaces all the values there are, here an identifier and two OCTET STRINGs,
    // whatever their types.
    ASSERT_EQ(attribute->SetIntegerValue(-129), QMK_OK);
    EXPECT_EQ(ValueCount(attribute.Get()), 1);
    int32_t number = 0;
    ASSERT_EQ(attribute->GetIntegerValue(&number), QMK_OK);
    EXPECT_EQ(number, -129);
    // The tail 31 04 02 02 FF 7F is the value set with one INTEGER. -129 needs two bytes, because
    // 7F alone would read as 127. The identifier takes 11 bytes and the set 6, which makes the
    // outer length 0x11 = 17.
    EXPECT_EQ(ToHex(DerOf(attribute.Get())), "301106092A864886F70D01090331040202FF7F");

    const uint8_t bytes[] = {0xDE, 0xAD};
    // ByteBuffer has a pointer to changeable bytes for input as well as output, so constant data
    // needs the cast.
    const ByteBuffer in{sizeof bytes, const_cast<uint8_t*>(bytes)};
    ASSERT_EQ(attribute->SetOctetStringValue(&in), QMK_OK);
    ByteBuffer out{0, nullptr};
    ASSERT_EQ(attribute->GetOctetStringValue(&out), QMK_OK);
    EXPECT_EQ(ToHex(out.data, out.length), "DEAD");
    frame::FreeBuffer(&out);
    EXPECT_EQ(attribute->GetIntegerValue(&number), QMK_E_ENCODING) << "value 0 is no INTEGER";

    // An INTEGER of five bytes is no int.
    const std::vector<uint8_t> wide = FromHex("02050100000000");
    const ByteBuffer wideDer = BufferOf(wide);
    Ref<IUAAttributeEx> counter = NewAttribute("1.2.3");
    ASSERT_EQ(counter->AddValueEncoded(&wideDer), QMK_OK);
    EXPECT_EQ(counter->GetIntegerValue(&number), QMK_E_INVALIDARG);
}

TEST(UAAttribute, FailedSetterLeavesTheValuesAsTheyWere) {
    test::LiveObjectGuard live;
    Ref<IUAAttributeEx> attribute = NewAttribute("1.2.840.113549.1.9.3");
    ASSERT_EQ(attribute->SetOIDValue("1.2.840.113549.1.7.1"), QMK_OK);
    // The whole encoding is kept for comparison, so a change to the type, the value or the number
    // of values would all show.
    const std::vector<uint8_t> before = DerOf(attribute.Get());
    EXPECT_EQ(attribute->SetOIDValue("not an identifier"), QMK_E_INVALIDARG);
    EXPECT_EQ(attribute->SetOIDValue(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(attribute->SetOctetStringValue(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(DerOf(attribute.Get()), before) << "the old value stays";
    // The type setter follows the same rule: the text is checked before the old type is given up.
    EXPECT_EQ(attribute->SetTypeOID("x.1"), QMK_E_INVALIDARG);
    EXPECT_EQ(DerOf(attribute.Get()), before);
}

TEST(UAAttribute, NoValueEncodesNothing) {
    Ref<IUAAttributeEx> attribute = NewAttribute("1.2.840.113549.1.9.4");
    Ref<IASN1Type> type;
    ASSERT_EQ(type.Query(attribute.Get(), QMK_IID_IASN1Type), QMK_OK);
    uint32_t length = 0;
    // A type without any value does not make an encodable attribute: the call fails with
    // QMK_E_SIZE even with a null buffer, where there is nothing to write.
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_E_SIZE);
}

TEST(UAAttributes, DecodedElementsAreNationalAttributes) {
    test::LiveObjectGuard live;
    // SET OF { contentType data, messageDigest AB CD }.
    const std::vector<uint8_t> der =
        FromHex("312D"
                "301806092A864886F70D010903310B06092A864886F70D010701"
                "301106092A864886F70D01090431040402ABCD");
    // The list is used through the general X.509 interface. The two elements take 26 and 19 bytes,
    // together the 0x2D = 45 of the outer length.
    Ref<IX509Attributes> list;
    ASSERT_EQ(list.Create(asn1::FactoryOf<UAAttributes>(), QMK_IID_IX509Attributes), QMK_OK);
    ASSERT_EQ(DecodeInto(list.Get(), der), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(list->GetCount(&count), QMK_OK);
    ASSERT_EQ(count, 2);
    for (int32_t i = 0; i < count; ++i) {
        Ref<IX509Attribute> element;
        ASSERT_EQ(list->GetAttribute(i, element.Out()), QMK_OK);
        Ref<IUAAttribute> national;
        // The elements are created by the list while it decodes, so this query shows which class
        // it chose for them.
        EXPECT_EQ(national.Query(element.Get(), QMK_IID_IUAAttribute), QMK_OK) << i;
    }
    // The longer attribute comes first in the input, though sorting the encodings as DER does for
    // a SET OF would put the 3011 element before the 3018 one. The order read is therefore kept,
    // which matters where the bytes are hashed or signed.
    EXPECT_EQ(DerOf(list.Get()), der) << "written back as read";
    // Only national attributes join the list.
    Ref<IX509Attribute> plain;
    // A plain X509Attribute answers the interface that AddAttribute takes, so the compiler lets it
    // through and the list has to refuse it at run time.
    ASSERT_EQ(plain.Create(asn1::FactoryOf<structures::X509Attribute>(), QMK_IID_IX509Attribute),
              QMK_OK);
    EXPECT_EQ(list->AddAttribute(plain.Get()), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::national
