// ContentInfo, IssuerAndSerialNumber and the recipient, originator and
// signer identifiers: their members, CHOICE forms and edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "structures/cms/content_info.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "x509_test_util.h"

namespace qmk::structures {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::ToHex;

constexpr const char* kData = kOidCmsData;
// ContentInfo { id-data, [0] OCTET STRING "123" }.
constexpr char kDataInfo[] = "301206092A864886F70D010701A0050403313233";

TEST(CmsContentInfo, DecodedDataReadsBackAndEncodesAsItCame) {
    // The guard is declared first so that it is destroyed last, after the Refs below have released
    // their objects. A Ref declared above it would still hold its object when the guard ends. The
    // other tests here keep the same order.
    test::LiveObjectGuard guard;
    Ref info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo));
    Ref type(test::TypeOf(info.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), FromHex(kDataInfo)), QMK_OK);

    int32_t size = 0;
    ASSERT_EQ(info->GetContentType(nullptr, &size), QMK_OK);
    // The runtime's identifier size: the text, its NUL and one spare byte.
    EXPECT_EQ(size, static_cast<int32_t>(std::strlen(kData)) + 2);
    // The call with a null buffer gave the size, and the second call fills a string of that size.
    // The string then also holds the NUL and the spare byte, so it is compared as a C string and
    // not with ==.
    std::string text(static_cast<size_t>(size), '\0');
    ASSERT_EQ(info->GetContentType(text.data(), &size), QMK_OK);
    EXPECT_STREQ(text.c_str(), kData);

    // The stored element is the OCTET STRING's whole TLV.
    void* out = nullptr;
    ASSERT_EQ(info->GetContentAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                 QMK_IID_IASN1OctetString, &out),
              QMK_OK);
    // The pointer handed out through out carries a reference of its own, which this Ref takes over
    // and releases.
    Ref octets(static_cast<IASN1OctetString*>(out));
    uint8_t bytes[3] = {};
    uint32_t length = sizeof bytes;
    ASSERT_EQ(octets->GetValue(bytes, &length), QMK_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), "123");
    // Reading the content as another type must leave the stored element alone: the object still
    // encodes to the 20 bytes it was decoded from.
    EXPECT_EQ(ToHex(DerOf(info.Get())), kDataInfo);
}

TEST(CmsContentInfo, EdgeCases) {
    test::LiveObjectGuard guard;
    Ref info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo));
    Ref type(test::TypeOf(info.Get()));
    // out starts as a non-null address, so the null check after the call proves that the failing
    // call cleared it.
    void* out = &out;
    EXPECT_EQ(info->GetContentAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                 QMK_IID_IASN1OctetString, &out),
              QMK_E_NOVALUE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(test::EncodeCode(type.Get()), QMK_E_NOVALUE) << "a new object has no content";
    out = &out;
    EXPECT_EQ(info->QueryInterface(QMK_IID_IASN1TypeEx, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(DecodeAll(type.Get(), FromHex(kDataInfo)), QMK_OK);
    Ref integer(Make<asn1::ASN1Integer, IASN1Type>(QMK_IID_IASN1Type));
    // The stored content begins with 04, the OCTET STRING tag, while an INTEGER expects 02, so the
    // decode is refused.
    EXPECT_EQ(info->DecodeContentInto(integer.Get()), QMK_E_ENCODING) << "wrong tag";

    // A content that does not encode leaves no element stored.
    Ref empty(Make<CMSContentInfo, IASN1Type>(QMK_IID_IASN1Type));
    EXPECT_EQ(info->SetContentFromType(empty.Get()), QMK_E_NOVALUE);
    out = nullptr;
    // The OCTET STRING decoded above is gone as well. Were it still stored, reading it as an
    // INTEGER would run into its 04 tag instead of reporting a missing value.
    EXPECT_EQ(info->GetContentAs(asn1::FactoryOf<asn1::ASN1Integer>(), 0, QMK_IID_IASN1Type, &out),
              QMK_E_NOVALUE);

    Ref built(Make<asn1::ASN1Integer, IASN1Integer>(QMK_IID_IASN1Integer));
    ASSERT_EQ(built->SetInt(5), QMK_OK);
    Ref builtType(test::TypeOf(built.Get()));
    ASSERT_EQ(info->SetContentFromType(builtType.Get()), QMK_OK);
    ASSERT_EQ(info->SetContentType("1.2.3"), QMK_OK);
    // The text 1.2.3 becomes 2A 03, as the first two arcs share one byte, 1 * 40 + 2 = 42. The
    // identifier takes 4 bytes and the [0] wrapper with INTEGER 5 takes 5, which gives the length
    // 09.
    EXPECT_EQ(ToHex(DerOf(info.Get())), "300906022A03A003020105");
    EXPECT_EQ(info->SetContentType("x.y"), QMK_E_INVALIDARG);
}

// The setter takes an unsigned big-endian number and stores the shortest INTEGER that stays
// positive. Leading zeros go, so 18 zeros and 01 02 become 02 02 01 02. 80 01 gains a 00, because
// its top bit would otherwise make it negative. 00 00 00 keeps one zero byte, since an INTEGER
// cannot be empty.
TEST(CmsIssuerAndSerial, SerialsAreStoredPositive) {
    const struct {
        const char* name;
        std::vector<uint8_t> set;
        const char* der;  // of the serial INTEGER
    } cases[] = {
        {"20 bytes with leading zeros",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
         "02020102"},
        {"top bit keeps its 00", {0x80, 0x01}, "0203008001"},
        {"zeros only", {0, 0, 0}, "020100"},
    };
    test::LiveObjectGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref ias(Make<CMSIssuerAndSerial, ICMSIssuerAndSerial>(QMK_IID_ICMSIssuerAndSerial));
        ASSERT_EQ(ias->SetIssuerText(u"CN=A"), QMK_OK);
        ASSERT_EQ(ias->SetSerialNumber(c.set.data(), static_cast<uint32_t>(c.set.size())), QMK_OK);
        const std::string der = ToHex(DerOf(ias.Get()));
        // The serial is the last member of the SEQUENCE, so the encoding must end with its TLV.
        // Comparing the tail keeps the issuer's encoding out of this test.
        EXPECT_EQ(der.substr(der.size() - std::strlen(c.der)), c.der);
    }
    // No issuer is set on this object: storing and reading the serial must work without one.
    Ref ias(Make<CMSIssuerAndSerial, ICMSIssuerAndSerial>(QMK_IID_ICMSIssuerAndSerial));
    const uint8_t serial[] = {1, 2};
    ASSERT_EQ(ias->SetSerialNumber(serial, 2), QMK_OK);
    uint8_t out[20];
    // The filler shows that the leading zeros are written by the getter and were not there before.
    std::memset(out, 0xEE, sizeof out);
    uint32_t length = 0;
    // The last argument is the width of the field to fill. The serial is right-aligned in it, so
    // 01 02 in 20 bytes comes out as 18 zero bytes followed by 01 02.
    ASSERT_EQ(ias->GetSerialNumber(out, &length, 20), QMK_OK);
    EXPECT_EQ(ToHex(out, 20), "0000000000000000000000000000000000000102");
    // One byte cannot hold the two-byte serial, and the call fails rather than cutting it.
    EXPECT_EQ(ias->GetSerialNumber(out, &length, 1), QMK_E_INVALIDARG);
}

TEST(CmsIssuerAndSerial, IssuerTextIsBoundedByTheTextBuffer) {
    test::LiveObjectGuard guard;
    Ref ias(Make<CMSIssuerAndSerial, ICMSIssuerAndSerial>(QMK_IID_ICMSIssuerAndSerial));
    const std::u16string part(1000, u'x');
    // The text has 3 + 1000 + 3 + 1000 + 4 + 1000 = 3010 units, more than the 2,048 the getter
    // will write. The setter still accepts it and the size query still answers; the limit applies
    // when the text is copied out.
    const std::u16string text = u"CN=" + part + u";O=" + part + u";OU=" + part;
    ASSERT_EQ(ias->SetIssuerText(text.c_str()), QMK_OK);
    uint32_t size = 0;
    ASSERT_EQ(ias->GetIssuerText(nullptr, &size), QMK_OK);
    EXPECT_GT(size, 2048u);
    std::vector<qmk_wchar_t> buf(2048 + 16, u'#');
    // size still holds the larger value from the query and the call fails all the same, so the
    // limit is fixed and not taken from size.
    EXPECT_EQ(ias->GetIssuerText(buf.data(), &size), QMK_E_SIZE);
    for (qmk_wchar_t c : buf) ASSERT_EQ(c, u'#') << "nothing is written";

    // A text of exactly 2,048 units with its NUL fits.
    const std::u16string fits = u"CN=" + std::u16string(2047 - 3, u'y');
    ASSERT_EQ(ias->SetIssuerText(fits.c_str()), QMK_OK);
    ASSERT_EQ(ias->GetIssuerText(buf.data(), &size), QMK_OK);
    EXPECT_EQ(std::u16string(buf.data()), fits);
    // The 2,047 units of text end at buf[2046] and the NUL goes to buf[2047]. This is the first
    // unit past the limit and must still hold the marker.
    EXPECT_EQ(buf[2048], u'#');
}

// The [0] tag is written as A0 or as 80. In both forms set here the key sits in an OCTET STRING of
// its own inside the tag: 04 20 and 32 bytes make 34, the length byte 22.
TEST(CmsIdentifiers, KeyIdentifierForms) {
    test::LiveObjectGuard guard;
    std::vector<uint8_t> key(32);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
    const std::string keyHex = ToHex(key);
    const struct {
        const char* name;
        bool primitive;
        std::string der;
    } cases[] = {
        {"constructed", false, "A0220420" + keyHex},
        {"primitive", true, "80220420" + keyHex},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref id(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
        ASSERT_EQ(c.primitive ? id->SetKeyIdentifierPrimitive(key.data(), 32)
                              : id->SetKeyIdentifier(key.data(), 32),
                  QMK_OK);
        EXPECT_EQ(ToHex(DerOf(id.Get())), c.der);
        int32_t type = 0;
        ASSERT_EQ(id->GetType(&type), QMK_OK);
        EXPECT_EQ(type, QMK_CMS_ID_KEY_ID);

        // Decoded in either form, it reads back and keeps its form, also
        // when written afresh after a change.
        Ref decoded(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
        Ref decodedType(test::TypeOf(decoded.Get()));
        ASSERT_EQ(DecodeAll(decodedType.Get(), FromHex(c.der)), QMK_OK);
        uint8_t back[32];
        uint32_t length = 0;
        ASSERT_EQ(decoded->GetKeyIdentifier(back, &length), QMK_OK);
        EXPECT_EQ(ToHex(back, length), keyHex);
        EXPECT_EQ(ToHex(DerOf(decoded.Get())), c.der);
        // Selected() gives the alternative that the CHOICE holds. The cast must succeed in both
        // rows, as one class serves both forms and keeps the form as part of its state.
        auto* keyId =
            dynamic_cast<CMSRecipKeyID*>(dynamic_cast<CMSRecipID*>(decoded.Get())->Selected());
        ASSERT_NE(keyId, nullptr);
        const uint8_t other[] = {0xAB};
        // The change is made on the alternative and not through the CHOICE, yet the CHOICE's next
        // encoding must show it. If the decoded bytes were simply repeated, the old 32-byte key
        // would come out.
        ASSERT_EQ(keyId->SetSubjectKeyIdentifier(other, 1), QMK_OK);
        EXPECT_EQ(ToHex(DerOf(decoded.Get())), std::string(c.primitive ? "80" : "A0") + "030401AB");
    }
}

TEST(CmsIdentifiers, ChoiceFormsAndWrongSelections) {
    test::LiveObjectGuard guard;
    Ref ias(Make<CMSIssuerAndSerial, ICMSIssuerAndSerial>(QMK_IID_ICMSIssuerAndSerial));
    ASSERT_EQ(ias->SetIssuerText(u"CN=A"), QMK_OK);
    const uint8_t serial[] = {7};
    ASSERT_EQ(ias->SetSerialNumber(serial, 1), QMK_OK);
    const std::string iasHex = ToHex(DerOf(ias.Get()));
    const uint8_t key[] = {1, 2, 3};

    Ref trans(Make<CMSTransRecipID, ICMSTransRecipID>(QMK_IID_ICMSTransRecipID));
    Ref orig(Make<CMSOrigIDOrKey, ICMSOrigIDOrKey>(QMK_IID_ICMSOrigIDOrKey));
    Ref recip(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
    int32_t type = 0;
    EXPECT_EQ(trans->GetType(&type), QMK_E_NOVALUE) << "nothing selected";

    ASSERT_EQ(trans->SetIssuerAndSerial(ias.Get()), QMK_OK);
    ASSERT_EQ(orig->SetIssuerAndSerial(ias.Get()), QMK_OK);
    ASSERT_EQ(recip->SetIssuerAndSerial(ias.Get()), QMK_OK);
    // This alternative has no tag of its own in the CHOICE, so the result is the bare SEQUENCE,
    // byte for byte.
    EXPECT_EQ(ToHex(DerOf(trans.Get())), iasHex);
    ASSERT_EQ(trans->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_ID_ISSUER_AND_SERIAL);
    uint8_t buf[8];
    uint32_t length = 0;
    // Asking for an alternative other than the selected one is an encoding error, which keeps it
    // apart from the missing value that an empty CHOICE reports above.
    EXPECT_EQ(trans->GetSubjectKeyID(buf, &length), QMK_E_ENCODING);
    EXPECT_EQ(orig->GetSubjectKeyID(buf, &length), QMK_E_ENCODING);
    EXPECT_EQ(recip->GetKeyIdentifier(buf, &length), QMK_E_ENCODING);
    void* out = &out;
    EXPECT_EQ(orig->GetOriginatorKey(&out), QMK_E_ENCODING);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(recip->GetIssuerAndSerial(&out), QMK_OK);
    // The getter returned a reference that no Ref holds, so it is released by hand; otherwise the
    // object would outlive the test.
    static_cast<IQmkInterface*>(out)->Release();

    // Setting the key replaces the earlier selection, so the issuer and serial can no longer be
    // read. The key follows 80 03 directly, whereas SetKeyIdentifierPrimitive of the recipient
    // identifier puts an OCTET STRING header before it.
    ASSERT_EQ(trans->SetSubjectKeyID(key, 3), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(trans.Get())), "8003010203");
    EXPECT_EQ(trans->GetIssuerAndSerial(&out), QMK_E_ENCODING);
    ASSERT_EQ(orig->SetSubjectKeyID(key, 3), QMK_OK);
    ASSERT_EQ(orig->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_ID_KEY_ID);

    // An IssuerAndSerialNumber under another tag word is no alternative.
    Ref iasType(test::TypeOf(ias.Get()));
    // The new tag changes the shared object itself, so this step has to come last: the steps above
    // rely on ias encoding as a plain SEQUENCE.
    ASSERT_EQ(iasType->SetTag(0x80), QMK_OK);
    EXPECT_EQ(trans->SetIssuerAndSerial(ias.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(recip->SetIssuerAndSerial(ias.Get()), QMK_E_INVALIDARG);
}

TEST(CmsIdentifiers, OriginatorKey) {
    test::LiveObjectGuard guard;
    Ref key(Make<CMSOrigPublicKey, ICMSOrigPublicKey>(QMK_IID_ICMSOrigPublicKey));
    Ref algorithm(Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm));
    ASSERT_EQ(algorithm->SetAlgorithmOID("1.2.840.10045.2.1"), QMK_OK);
    ASSERT_EQ(key->SetAlgorithm(algorithm.Get()), QMK_OK);
    std::vector<uint8_t> bytes(33, 0x5A);
    // 257 bits need 33 bytes: 32 full ones and a single bit. The last argument, 1, wraps those
    // bytes in an OCTET STRING. The wrapper holds whole bytes, so the count read back below is 33
    // * 8 = 264 and not 257.
    ASSERT_EQ(key->SetPublicKey(bytes.data(), 257, 1), QMK_OK);
    std::vector<uint8_t> back(64);
    int32_t bits = 0;
    // With 0 as the last argument the stored bytes come back with their wrapper, 04 21 and then
    // the key. With 1, as below, the header is stripped.
    ASSERT_EQ(key->GetPublicKey(back.data(), &bits, 0), QMK_OK);
    ASSERT_EQ(bits, 35 * 8) << "an OCTET STRING header and 33 bytes";
    EXPECT_EQ(ToHex(back.data(), 2), "0421");
    ASSERT_EQ(key->GetPublicKey(back.data(), &bits, 1), QMK_OK);
    EXPECT_EQ(bits, 33 * 8);

    Ref orig(Make<CMSOrigIDOrKey, ICMSOrigIDOrKey>(QMK_IID_ICMSOrigIDOrKey));
    ASSERT_EQ(orig->SetOriginatorKey(key.Get()), QMK_OK);
    int32_t type = 0;
    ASSERT_EQ(orig->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_ID_ORIGINATOR_KEY);
    const std::vector<uint8_t> der = DerOf(orig.Get());
    ASSERT_FALSE(der.empty());
    // Implicit tagging puts A1 in place of the SEQUENCE's 30, so the first byte is enough to tell
    // the alternative.
    EXPECT_EQ(der[0], 0xA1) << "[1] IMPLICIT";

    Ref decoded(Make<CMSOrigIDOrKey, ICMSOrigIDOrKey>(QMK_IID_ICMSOrigIDOrKey));
    Ref decodedType(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(decodedType.Get(), der), QMK_OK);
    void* out = nullptr;
    ASSERT_EQ(decoded->GetOriginatorKey(&out), QMK_OK);
    Ref back2(static_cast<ICMSOrigPublicKey*>(out));
    ASSERT_EQ(back2->GetPublicKey(back.data(), &bits, 1), QMK_OK);
    // The last byte comes back as a full 5A, although 257 bits cover just its top bit.
    EXPECT_EQ(ToHex(back.data(), 33), ToHex(bytes));
    EXPECT_EQ(DerOf(decoded.Get()), der);
}

TEST(CmsIdentifiers, RecipientKeyIdentifierOptionalMembers) {
    // date and other take any element, in order, and come back as they came.
    const char* cases[] = {
        "A0030401AB",
        "A0140401AB180F32303236313232363030303030305A",
        "A0190401AB180F32303236313232363030303030305A3003020101",
        "80030401AB",
    };
    // The outer lengths follow the members present: 3 bytes for the key, 3 + 17 = 20 (14) with the
    // time, and 20 + 5 = 25 (19) with the SEQUENCE after it.
    test::LiveObjectGuard guard;
    for (const char* hex : cases) {
        SCOPED_TRACE(hex);
        Ref id(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
        Ref type(test::TypeOf(id.Get()));
        ASSERT_EQ(DecodeAll(type.Get(), FromHex(hex)), QMK_OK);
        EXPECT_EQ(ToHex(DerOf(id.Get())), hex);
    }
}

TEST(CmsIdentifiers, BareKeyIdentifierOfOtherSigners) {
    // RFC 5652's primitive [0] SubjectKeyIdentifier, as openssl -keyid writes
    // it: read as the key identifier and written back bare.
    test::LiveObjectGuard guard;
    const struct {
        const char* der;
        const char* key;
    } forms[] = {
        {"8003AABBCC", "AABBCC"},
        {"8081022547", "2547"},  // a long-form length comes back as it came
        {"8000", ""},
    };
    // These values carry no inner 04 header, unlike the 80 form in KeyIdentifierForms, so the
    // whole value is the key. An empty value is a key of length 0 and not an error.
    for (const auto& form : forms) {
        SCOPED_TRACE(form.der);
        Ref id(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
        Ref type(test::TypeOf(id.Get()));
        ASSERT_EQ(DecodeAll(type.Get(), FromHex(form.der)), QMK_OK);
        uint8_t key[8];
        uint32_t length = 0;
        ASSERT_EQ(id->GetKeyIdentifier(key, &length), QMK_OK);
        EXPECT_EQ(ToHex(key, length), form.key);
        EXPECT_EQ(ToHex(DerOf(id.Get())), form.der);
    }
    Ref id(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
    Ref type(test::TypeOf(id.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), FromHex("8003AABBCC")), QMK_OK);
    uint8_t key[8];
    uint32_t length = 0;
    ASSERT_EQ(id->GetKeyIdentifier(key, &length), QMK_OK);
    EXPECT_EQ(ToHex(key, length), "AABBCC");
    EXPECT_EQ(ToHex(DerOf(id.Get())), "8003AABBCC");
    auto* keyId = dynamic_cast<CMSRecipKeyID*>(dynamic_cast<CMSRecipID*>(id.Get())->Selected());
    ASSERT_NE(keyId, nullptr);
    const uint8_t other[] = {0x01};
    ASSERT_EQ(keyId->SetSubjectKeyIdentifier(other, 1), QMK_OK);
    // The bare form outlives the change: 80 01 01, with no OCTET STRING header inside.
    EXPECT_EQ(ToHex(DerOf(id.Get())), "800101");
    // Going over to the constructed form brings the inner OCTET STRING back, so the length grows
    // from 1 to 3.
    ASSERT_EQ(keyId->SetConstructedForm(1), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(id.Get())), "A003040101");
}

}  // namespace
}  // namespace qmk::structures
