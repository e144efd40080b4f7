// The signing-certificate value of a time-stamp token that `openssl ts
// -reply` writes with ess_cert_id_alg = sha256: the default algorithm is
// left out there and reads as SHA-256 of the TSA certificate, while the
// library's own value writes the algorithm out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/cms/signing_cert.h"
#include "cms_national_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::DerOf;
using test::FromHex;
using test::ToHex;

// Sets up a throw-away time-stamping authority with the openssl command, lets it answer one
// request, and decodes the token as a signed message to reach its signing-certificate attribute.
// The value is checked twice: as raw DER, and through the typed object the signer info returns. A
// second value is then built for the same certificate and compared with DER put together by hand.
// That expected DER reuses the token's hash field and the issuer and serial of the signer id, so
// the second half depends on the first.
TEST(UASigningCertV2, TimeStampTokenOfOpensslReadsAndOurValueWritesTheAlgorithm) {
    test::LiveObjectGuard live;
    const std::string d = test::TempDir("cades_tsa");
    // Only the directory is filled in here; openssl expands $dir itself. The file names have to
    // match those the shell command below writes.
    const std::string config =
        "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\ndir = " + d +
        "\nserial = $dir/serial\ncrypto_device = builtin\nsigner_cert = $dir/tsa.crt\n"
        "certs = $dir/tsa.crt\nsigner_key = $dir/tsa.key\nsigner_digest = sha256\n"
        "default_policy = 1.2.3.4.1\ndigests = sha256\nordering = yes\ntsa_name = no\n"
        "ess_cert_id_chain = no\ness_cert_id_alg = sha256\n";
    const std::string serial = "01\n";
    ASSERT_TRUE(test::WriteFile(d + "/tsa.cnf", std::vector<uint8_t>(config.begin(), config.end())));
    ASSERT_TRUE(test::WriteFile(d + "/serial", std::vector<uint8_t>(serial.begin(), serial.end())));
    const std::string run = "cd " + d + " && ";
    // The steps are joined with && so that one failure makes the whole command fail. -token_out
    // writes the bare token instead of the full response, which is the ContentInfo that
    // SignedMessage decodes.
    ASSERT_EQ(test::RunCommand(
                  run +
                  "openssl req -x509 -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.crt "
                  "-subj /O=Stamps/CN=TSA -days 1 -addext extendedKeyUsage=critical,timeStamping "
                  ">/dev/null 2>&1 && printf 123 > data && openssl ts -query -data data -sha256 "
                  "-cert -out q.tsq 2>/dev/null && openssl ts -reply -config tsa.cnf -queryfile "
                  "q.tsq -token_out -out token.der 2>/dev/null && openssl x509 -in tsa.crt "
                  "-outform DER -out tsa.der"),
              0);
    std::string digest;
    ASSERT_EQ(test::RunCommand("openssl dgst -sha256 -r " + d + "/tsa.der", &digest), 0);

    test::SignedMessage token(*test::ReadFile(d + "/token.der"));
    ASSERT_EQ(token.decoded, QMK_OK);
    Ref<IUASignerInfo> signer = token.Signer();
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(signer->GetSignedAttributeByCode(QMK_ATTR_SIGNING_CERT_V2, 0, attribute.Out()),
              QMK_OK);
    ByteBuffer encoded{0, nullptr};
    ASSERT_EQ(attribute->GetValueEncoded(0, &encoded), QMK_OK);
    const std::vector<uint8_t> theirs(encoded.data, encoded.data + encoded.length);
    frame::FreeBuffer(&encoded);
    // Path {0, 0} goes to the list of certificate ids and then to its first entry. That entry
    // starts with 04, the hash OCTET STRING, when the algorithm is absent, and with 30 when it is
    // present.
    std::optional<test::Element> certId = test::ElementAtPath(theirs, {0, 0});
    ASSERT_TRUE(certId);
    const std::vector<uint8_t> certIdContent = certId->Content(theirs);
    ASSERT_GE(certIdContent.size(), 2u);
    EXPECT_EQ(certIdContent[0], 0x04) << "openssl leaves the SHA-256 algorithm out";

    Ref<IUASigningCertV2> value;
    ASSERT_EQ(signer->GetSigningCertificateV2(value.Out()), QMK_OK);
    uint8_t hash[64];
    int32_t bits = 0;
    qmk_wchar_t issuer[2048];
    int32_t issuerLength = 0;
    uint8_t serialNumber[20];
    // The 256 bits come from the default, since the DER names no algorithm.
    ASSERT_EQ(value->GetCertID(0, hash, &bits, issuer, &issuerLength, serialNumber), QMK_OK);
    EXPECT_EQ(bits, 256);
    EXPECT_EQ(ToHex(hash, 32), ToHex(FromHex(digest.substr(0, 64))));
    EXPECT_EQ(issuerLength, 0) << "openssl writes no issuerSerial without a chain";
    EXPECT_EQ(DerOf(value.Get()), theirs) << "read and written back as it came";

    // Ours for the same certificate (issuer and serial from the signer id):
    // SHA-256 written out in front, issuerSerial behind.
    Ref<IQmkInterface> issuerName;
    ASSERT_EQ(signer->GetSignerIssuer(issuerName.Out()), QMK_OK);
    int32_t idType = 0;
    uint32_t idSize = 0;
    uint8_t keyId[32];
    ASSERT_EQ(signer->GetSignerID(&idType, nullptr, &idSize, serialNumber, keyId), QMK_OK);
    // The serial comes as 20 octets padded with zeros in front, but a DER INTEGER must be minimal:
    // 00 00 1A becomes 1A, and one octet stays for zero.
    std::vector<uint8_t> serialBytes(serialNumber, serialNumber + 20);
    while (serialBytes.size() > 1 && serialBytes[0] == 0) serialBytes.erase(serialBytes.begin());
    // A leading octet of 80 or more would read as negative, so 9A becomes 00 9A.
    if ((serialBytes[0] & 0x80) != 0) serialBytes.insert(serialBytes.begin(), 0);
    // The name is a CHOICE, so its tag A4 wraps the whole Name, with the Name's own SEQUENCE kept
    // inside.
    std::vector<uint8_t> issuerSerial = test::WithLengthOctets(
        0x30, test::WithLengthOctets(0xA4, DerOf(issuerName.Get()), 0), 0);
    const std::vector<uint8_t> serialInteger = test::WithLengthOctets(0x02, serialBytes, 0);
    issuerSerial.insert(issuerSerial.end(), serialInteger.begin(), serialInteger.end());
    issuerSerial = test::WithLengthOctets(0x30, issuerSerial, 0);
    Ref<IUASigningCertV2> ours;
    ASSERT_EQ(ours.Create(asn1::FactoryOf<UASigningCertV2>(), QMK_IID_IUASigningCertV2), QMK_OK);
    ASSERT_EQ(ours->AddCertIDEx(hash, 256, 1, issuerName.Get(), serialNumber), QMK_OK);
    std::vector<uint8_t> expected = FromHex("300B0609608648016503040201");
    // Without an issuerSerial the token's entry holds just the hash, 04 20 and 32 octets, so it
    // fits unchanged between algorithm and issuerSerial.
    expected.insert(expected.end(), certIdContent.begin(), certIdContent.end());
    expected.insert(expected.end(), issuerSerial.begin(), issuerSerial.end());
    expected = test::WithLengthOctets(0x30, expected, 0);
    // The inner SEQUENCE is the list of ids, the outer one the value itself.
    expected = test::WithLengthOctets(0x30, test::WithLengthOctets(0x30, expected, 0), 0);
    EXPECT_EQ(ToHex(DerOf(ours.Get())), ToHex(expected));
    test::RunCommand("rm -rf " + d);
}

}  // namespace
}  // namespace qmk::national
