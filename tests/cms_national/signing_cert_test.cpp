// The signing-certificate value: what openssl -cades writes (no hash
// algorithm, SHA-256 by default) read back against the certificate's hash,
// the identifiers the adders write, and the forms that do not decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ref.h"
#include "national/cms/signer_info.h"
#include "national/cms/signing_cert.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "structures/oids.h"
#include "cms_national_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::BufferOf;
using test::DecodeInto;
using test::DerOf;
using test::FromHex;
using test::ToHex;

// Creation goes through the class factory and asks for the interface by its IID. The check is an
// EXPECT because gtest's ASSERT macros return without a value and so need a void function; after a
// failed creation the caller still gets the Ref and runs on.
Ref<IUASigningCertV2> NewValue() {
    Ref<IUASigningCertV2> value;
    EXPECT_EQ(value.Create(asn1::FactoryOf<UASigningCertV2>(), QMK_IID_IUASigningCertV2), QMK_OK);
    return value;
}

TEST(UASigningCertV2, OpensslCadesValueReadsAsTheCertificateHash) {
    // Declared before the Refs, so it is destroyed after them, once they have released their
    // objects.
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("cades");
    const std::string run = "cd " + dir + " && ";
    // Makes a self-signed certificate, so its issuer equals its subject, then signs the three
    // bytes 123 with the content embedded. The certificate is also written as DER, because the
    // identifier's hash is taken over those bytes and not over the PEM text.
    ASSERT_EQ(test::RunCommand(run +
                               "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                               "-subj /O=Cades/CN=Signer -days 1 >/dev/null 2>&1 && printf 123 > d "
                               "&& openssl cms -sign -in d -signer c.pem -inkey k.pem -cades -md "
                               "sha256 -nodetach -outform DER -out m.der && openssl x509 -in c.pem "
                               "-outform DER -out c.der && openssl x509 -in c.pem -noout -serial"),
              0);
    std::string serialLine;
    ASSERT_EQ(test::RunCommand("openssl x509 -in " + dir + "/c.pem -noout -serial", &serialLine), 0);
    std::string digest;
    ASSERT_EQ(test::RunCommand("openssl dgst -sha256 -r " + dir + "/c.der", &digest), 0);
    // With -r the digest comes first on the line, as 64 hex digits for 32 bytes. Passing it
    // through FromHex and ToHex gives it the same letter case as the value it is compared with.
    const std::string hash = ToHex(FromHex(digest.substr(0, 64)));
    std::string serialHex = serialLine.substr(serialLine.find('=') + 1);
    while (!serialHex.empty() && (serialHex.back() == '\n' || serialHex.back() == '\r'))
        serialHex.pop_back();
    // openssl prints the serial's own bytes (random, 19 or 20 of them, a
    // 00 dropped); the getter gives it right-aligned in 20.
    if (serialHex.size() % 2 != 0) serialHex.insert(0, "0");
    // A 19-byte serial prints as 38 digits and gets two zeros in front, which makes the 40 digits
    // of the 20-byte field.
    if (serialHex.size() < 40) serialHex.insert(0, 40 - serialHex.size(), '0');

    const std::vector<uint8_t> der = *test::ReadFile(dir + "/m.der");
    Ref<structures::CMSContentInfo> info;
    Ref<structures::CMSSignedData> data;
    ASSERT_EQ(structures::MakeObject(&info), QMK_OK);
    ASSERT_EQ(structures::MakeObject(&data), QMK_OK);
    // Must come before the content is decoded: the factory decides which class the signer infos
    // are made as, and the query for IUASignerInfo below relies on it.
    data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
    ASSERT_EQ(DecodeInto(info->Value(), der), QMK_OK);
    // Decoding takes two steps: the outer ContentInfo first, then the content it holds into the
    // SignedData.
    ASSERT_EQ(info->DecodeContentInto(data->Value()), QMK_OK);
    Ref<IQmkInterface> element;
    ASSERT_EQ(data->GetSignerInfo(0, element.Out()), QMK_OK);
    Ref<IUASignerInfo> signer;
    ASSERT_EQ(signer.Query(element.Get(), QMK_IID_IUASignerInfo), QMK_OK);
    int32_t bes = 0;
    ASSERT_EQ(signer->IsCAdESBES(&bes), QMK_OK);
    EXPECT_EQ(bes, 1);

    Ref<IUASigningCertV2> value;
    ASSERT_EQ(signer->GetSigningCertificateV2(value.Out()), QMK_OK);
    uint8_t got[64] = {};
    int32_t bits = 0;
    qmk_wchar_t issuer[2048] = {};
    int32_t issuerLength = 0;
    uint8_t serial[20] = {};
    ASSERT_EQ(value->GetCertID(0, got, &bits, issuer, &issuerLength, serial), QMK_OK);
    EXPECT_EQ(bits, 256);
    EXPECT_EQ(ToHex(got, 32), hash);
    EXPECT_EQ(std::u16string(issuer), u"O=Cades;CN=Signer");
    // "O=Cades" is 7 characters, the separator 1 and "CN=Signer" 9, so 17: the length leaves out
    // the terminating zero.
    EXPECT_EQ(issuerLength, 17);
    EXPECT_EQ(ToHex(serial, 20), serialHex);
    // An omitted algorithm gives QMK_E_ABSENT here, while an algorithm that is present but not the
    // GOST one gives QMK_E_ENCODING, as the next test shows.
    EXPECT_EQ(value->GetCertIDNational(0, got, issuer, &issuerLength, serial), QMK_E_ABSENT)
        << "no algorithm is no GOST hash";
    EXPECT_EQ(DerOf(element.Get()).size() > 0, true);
    EXPECT_EQ(DerOf(info->Value()), der) << "written back byte for byte";
    test::RunCommand("rm -rf " + dir);
}

TEST(UASigningCertV2, AddersWriteTheirIdentifiers) {
    test::LiveObjectGuard live;
    uint8_t hash[64];
    // Each byte holds its own index, so a hash copied from a wrong offset would show. The
    // identifiers checked below use the first 32 bytes.
    for (int i = 0; i < 64; ++i) hash[i] = static_cast<uint8_t>(i);
    // The value sits at the right end of the 20 bytes. 0x85 has its top bit set, so the DER
    // INTEGER needs a leading 00 to stay positive: 02 02 00 85.
    const uint8_t serial[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x85};
    Ref<IUASigningCertV2> value = NewValue();
    // The order of the adds fixes the indices used below: 0 is GOST, 1 is SHA-256, 2 is SHA-1.
    ASSERT_EQ(value->AddCertIDNational(hash, u"CN=I", serial), QMK_OK);
    ASSERT_EQ(value->AddCertID(hash, 256, u"CN=I", serial), QMK_OK);
    ASSERT_EQ(value->AddCertID(hash, 160, u"CN=I", serial), QMK_OK);
    EXPECT_EQ(value->AddCertID(hash, 384, u"CN=I", serial), QMK_E_HEADER);
    int32_t count = 0;
    ASSERT_EQ(value->GetCertIDCount(&count), QMK_OK);
    EXPECT_EQ(count, 3) << "nothing appended for 384 bits";
    // hashAlgorithm, certHash, issuerSerial { [4] directoryName, 00 85 }.
    const std::string gost = "300C060A2A8624020101010102010420" + ToHex(hash, 32) +
                             "30163010A40E300C310A300806035504030C0149" "020200" "85";
    // The lengths in the expected text nest: the [4] name takes 2 + 14 bytes, hence 30 10, and
    // with the four bytes of the serial INTEGER the issuerSerial is 30 16.
    const std::vector<uint8_t> der = DerOf(value.Get());
    EXPECT_NE(ToHex(der).find(gost), std::string::npos) << ToHex(der);
    EXPECT_NE(ToHex(der).find("0609608648016503040201"), std::string::npos)
        << "SHA-256 written explicitly";

    uint8_t got[64];
    int32_t bits = 0;
    qmk_wchar_t issuer[2048];
    int32_t length = 0;
    uint8_t back[20];
    ASSERT_EQ(value->GetCertIDNational(0, got, issuer, &length, back), QMK_OK);
    EXPECT_EQ(ToHex(got, 32), ToHex(hash, 32));
    EXPECT_EQ(ToHex(back, 20), ToHex(serial, 20));
    EXPECT_EQ(value->GetCertIDNational(2, got, issuer, &length, back), QMK_E_ENCODING)
        << "a SHA-1 identifier";
    // The two getters divide the identifiers by algorithm: this one reads the SHA-1 entry that the
    // national getter has just refused, and below it refuses the GOST entry.
    ASSERT_EQ(value->GetCertID(2, got, &bits, issuer, &length, back), QMK_OK);
    EXPECT_EQ(bits, 160);
    EXPECT_EQ(value->GetCertID(0, got, &bits, issuer, &length, back), QMK_E_ENCODING)
        << "a GOST identifier";
    // Three identifiers have indices 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(value->GetCertID(3, got, &bits, issuer, &length, back), QMK_E_INVALIDARG);
    ASSERT_EQ(value->RemoveCertID(0), QMK_OK);
    ASSERT_EQ(value->RemoveAllCertIDs(), QMK_OK);
    ASSERT_EQ(value->GetCertIDCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(UASigningCertV2, DecodedForms) {
    test::LiveObjectGuard live;
    const std::string hash(64, 'A');
    // Each outer length counts what it encloses. In the first row the hash takes 2 + 32 = 0x22
    // bytes, its SEQUENCE 0x24 and the list 0x26; the empty policies SEQUENCE of the second row
    // adds two, giving 0x28.
    struct Row {
        const char* name;
        std::string der;
        uint32_t rc;
    } rows[] = {
        {"hash only", "3026" "3024" "3022" "0420" + hash, QMK_OK},
        {"with policies", "3028" "3024" "3022" "0420" + hash + "3000", QMK_E_ENCODING},
        {"two issuer names",
         "3035" "3033" "3031" "0420" + hash + "300D" "3008" "A4023000" "A4023000" "020101",
         QMK_E_ENCODING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IUASigningCertV2> value = NewValue();
        const std::vector<uint8_t> der = FromHex(row.der);
        EXPECT_EQ(DecodeInto(value.Get(), der), row.rc);
        // The rows that must be refused end here, as there is no decoded value to read.
        if (row.rc != QMK_OK) continue;
        EXPECT_EQ(DerOf(value.Get()), der);
        // No issuerSerial: empty text, length 0, zero serial.
        uint8_t got[64];
        int32_t bits = 0;
        // The outputs start with values the getter must overwrite: text "x", length -1 and serial
        // bytes EE. Zeros found afterwards were therefore written by the call.
        qmk_wchar_t issuer[8] = {u'x'};
        int32_t length = -1;
        uint8_t serial[20];
        std::fill(serial, serial + 20, 0xEE);
        ASSERT_EQ(value->GetCertID(0, got, &bits, issuer, &length, serial), QMK_OK);
        EXPECT_EQ(bits, 256);
        EXPECT_EQ(issuer[0], 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(ToHex(serial, 20), std::string(40, '0'));
    }
}

}  // namespace
}  // namespace qmk::national
