// The signer info's CAdES slots: references made from certificates (DSTU
// 4145 by GOST 34.311 with the certificate's own S-box, RSA by SHA-1) and
// found again, and values extended element by element; a refused element
// leaves the attribute as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/cms/cades_refs.h"
#include "national/cms/signer_info.h"
#include "national/ocsp/response.h"
#include "ocsp/ocsp_test_util.h"
#include "support/test_support.h"
#include "cades_test_util.h"

namespace qmk::national {
namespace {

using test::Decoded;
using test::DecodeValue;
using test::DerOf;
using test::Make;
using test::FromHex;
using test::ToHex;

// The DER of the signer's only unsigned attribute of `code`.
std::vector<uint8_t> AttributeDer(IUASignerInfo* signer, int32_t code) {
    Ref<IUAAttribute> attribute;
    // The index 0 takes the first attribute of that code. An absent attribute gives an empty
    // vector, so a caller that searches the bytes fails on its own check.
    if (signer->GetUnsignedAttributeByCode(code, 0, attribute.Out()) != QMK_OK) return {};
    return DerOf(attribute.Get());
}

// Each test gets its own certificate directory and an empty signer info on top of the test
// providers, so no test sees references or values added by another.
class CadesSigner : public test::OcspProviders {
protected:
    void SetUp() override {
        OcspProviders::SetUp();
        ASSERT_TRUE(test::MakeOcspPki("cades_signer", test::PkiKey::kRsa, &pki_));
        // The decoder and the SHA-1 digest below both need the DER bytes, so the certificate is
        // written once more in that form.
        ASSERT_TRUE(test::Run("openssl x509 -in " + pki_.File("good.crt") + " -outform DER -out " +
                              pki_.File("good.der")));
        signer_ = Make<UASignerInfo, IUASignerInfo>(QMK_IID_IUASignerInfo);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the member would otherwise hold its object until
        // the fixture is destroyed, after the base class has already torn down.
        signer_.Reset();
        test::RunCommand("rm -rf " + pki_.dir);
        OcspProviders::TearDown();
    }

    test::OcspPki pki_;
    Ref<IUASignerInfo> signer_;
};

TEST_F(CadesSigner, CertificateReferencesAreMadeAndFound) {
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    const std::vector<uint8_t> dstuDer = *test::ReadFile(test::SharedPath("samples/SELF_SIGNED1.cer"));
    auto dstu = Decoded<UACertificate, IUACertificate>(QMK_IID_IUACertificate, dstuDer);
    auto rsa = Decoded<UACertificate, IUACertificate>(QMK_IID_IUACertificate,
                                                      *test::ReadFile(pki_.File("good.der")));
    int32_t index = 0;
    // A search without the attribute succeeds with -1, while the count reports it as absent. Once
    // references exist, a certificate that matches none gives QMK_E_NOELEMENT instead, as checked
    // further down.
    ASSERT_EQ(signer_->FindCertificateRef(dstu.Get(), &index), QMK_OK);
    EXPECT_EQ(index, -1) << "no references yet";
    int32_t count = 0;
    EXPECT_EQ(signer_->GetCertificateRefCount(&count), QMK_E_ABSENT);

    // DSTU 4145 with the certificate's own S-box (the default one) and its
    // issuer and serial; RSA by SHA-1 without them.
    ASSERT_EQ(signer_->AddCertificateRef(dstu.Get(), 1, nullptr), QMK_OK);
    // The order of adding fixes the indexes used from here on: 0 is the DSTU certificate, 1 the
    // RSA one. The second argument decides whether issuer and serial are stored.
    ASSERT_EQ(signer_->AddCertificateRef(rsa.Get(), 0, nullptr), QMK_OK);
    ASSERT_EQ(signer_->GetCertificateRefCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);

    // This object is not attached to the signer. It only computes the expected hash, with the
    // default S-box passed explicitly, to compare with the one the signer chose when given null.
    auto refs = Make<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    uint8_t gost[32];
    ASSERT_EQ(refs->HashCertificateNational(dstu.Get(), testing::NationalProvider::DefaultSBox(),
                                            gost),
              QMK_OK);
    uint8_t hash[64];
    int32_t hasIssuerSerial = -1;
    qmk_wchar_t issuer[2048];
    uint32_t size = 2048;
    uint8_t serial[20], certSerial[20];
    ASSERT_EQ(signer_->GetCertificateRefNational(0, hash, &hasIssuerSerial, issuer, &size, serial),
              QMK_OK);
    EXPECT_EQ(ToHex(hash, 32), ToHex(gost, 32));
    EXPECT_EQ(hasIssuerSerial, 1);
    ASSERT_EQ(dstu->GetSerialNumber(certSerial), QMK_OK);
    EXPECT_EQ(ToHex(serial, 20), ToHex(certSerial, 20));
    // The first call, without a buffer, asks for the length and the second fills the text. The
    // extra zeroed element keeps the text terminated for the string comparison.
    uint32_t issuerLength = 0;
    ASSERT_EQ(dstu->GetIssuerText(nullptr, &issuerLength), QMK_OK);
    std::vector<qmk_wchar_t> certIssuer(issuerLength + 1);
    ASSERT_EQ(dstu->GetIssuerText(certIssuer.data(), &issuerLength), QMK_OK);
    EXPECT_EQ(std::u16string(issuer), std::u16string(certIssuer.data()));

    int32_t kind = 0;
    ASSERT_EQ(signer_->GetCertificateRefType(1, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CADES_HASH_SHA1);
    // The national getter refuses a SHA-1 reference, so a caller looks at the reference type first
    // and then picks the getter.
    EXPECT_EQ(signer_->GetCertificateRefNational(1, hash, &hasIssuerSerial, issuer, &size, serial),
              QMK_E_ENCODING);
    // The buffer is filled with a nonzero byte so that the zeros expected after the digest must
    // come from the getter and not from earlier contents.
    std::fill(hash, hash + 64, 0xEE);
    ASSERT_EQ(signer_->GetCertificateRefInternational(1, hash, &hasIssuerSerial, issuer, &size,
                                                      serial),
              QMK_OK);
    std::string sha1;
    ASSERT_EQ(test::RunCommand("openssl dgst -sha1 -r " + pki_.File("good.der"), &sha1), 0);
    // The tool prints the digest first and the file name after it, so the first 40 digits are the
    // hash. With 88 zeros that makes 128 digits, the whole 64-byte buffer: 20 bytes of SHA-1 and
    // 44 of padding.
    EXPECT_EQ(ToHex(hash, 64), ToHex(FromHex(sha1.substr(0, 40))) + std::string(88, '0'));
    EXPECT_EQ(hasIssuerSerial, 0);

    ASSERT_EQ(signer_->FindCertificateRef(dstu.Get(), &index), QMK_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(signer_->FindCertificateRef(rsa.Get(), &index), QMK_OK);
    EXPECT_EQ(index, 1) << "matched by hash without issuerSerial";
    auto other = Decoded<UACertificate, IUACertificate>(
        QMK_IID_IUACertificate, *test::ReadFile(test::SharedPath("samples/SELF_SIGNED_ENC1.cer")));
    EXPECT_EQ(signer_->FindCertificateRef(other.Get(), &index), QMK_E_NOELEMENT);

    ASSERT_EQ(signer_->RemoveCertificateRefs(), QMK_OK);
    // Removal takes away the attribute itself, so the count is absent again and not zero.
    EXPECT_EQ(signer_->GetCertificateRefCount(&count), QMK_E_ABSENT);
}

TEST_F(CadesSigner, ValuesGrowElementByElement) {
    auto rsa = Decoded<UACertificate, IUACertificate>(QMK_IID_IUACertificate,
                                                      *test::ReadFile(pki_.File("good.der")));
    // A null certificate makes the attribute with an empty value.
    ASSERT_EQ(signer_->AddCertificateValue(nullptr), QMK_OK);
    // 31 02 is a SET of two bytes and 30 00 an empty SEQUENCE inside it: the attribute has one
    // value, and that value has no certificates.
    EXPECT_NE(ToHex(AttributeDer(signer_.Get(), QMK_ATTR_CERT_VALUES)).find("31023000"),
              std::string::npos);
    int32_t count = -1;
    // An attribute with an empty value counts as zero elements and succeeds, unlike a missing
    // attribute, which gives QMK_E_ABSENT.
    ASSERT_EQ(signer_->GetCertificateValueCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(signer_->AddCertificateValue(rsa.Get()), QMK_OK);
    ASSERT_EQ(signer_->GetCertificateValueCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    Ref<IQmkInterface> value;
    ASSERT_EQ(signer_->GetCertificateValue(0, value.Out()), QMK_OK);
    // The certificate must come back byte for byte, since its signature and any reference hash
    // cover the exact encoding.
    EXPECT_EQ(DerOf(value.Get()), *test::ReadFile(pki_.File("good.der")));

    // Revocation values: a CRL, then the basic response of an OCSP response.
    ASSERT_TRUE(test::Run("openssl ocsp -issuer " + pki_.File("ca.crt") + " -cert " +
                          pki_.File("good.crt") + " -reqout " + pki_.File("req.der")));
    // The response is made from files alone, without a server: the index gives the certificate's
    // status and the CA signs with its own key.
    ASSERT_TRUE(test::Run("openssl ocsp -index " + pki_.File("index.txt") + " -rsigner " +
                          pki_.File("ca.crt") + " -rkey " + pki_.File("ca.key") + " -CA " +
                          pki_.File("ca.crt") + " -reqin " + pki_.File("req.der") +
                          " -ndays 7 -respout " + pki_.File("resp.der")));
    auto response = Decoded<UAOCSPResponse, IUAOCSPResponse>(
        QMK_IID_IUAOCSPResponse, *test::ReadFile(pki_.File("resp.der")));
    ASSERT_EQ(signer_->AddOCSPValue(response.Get()), QMK_OK);
    ASSERT_EQ(signer_->GetOCSPValueCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    Ref<IUAOCSPResponse> back;
    ASSERT_EQ(signer_->GetOCSPValue(0, back.Out()), QMK_OK);
    // The inner basic responses are compared, not the outer ones, because the basic response is
    // the part that is stored.
    Ref<IQmkInterface> basicBack, basic;
    ASSERT_EQ(back->GetBasicResponse(basicBack.Out()), QMK_OK);
    ASSERT_EQ(response->GetBasicResponse(basic.Out()), QMK_OK);
    EXPECT_EQ(DerOf(basicBack.Get()), DerOf(basic.Get()));
    int32_t status = -1;
    ASSERT_EQ(back->GetResponseStatus(&status), QMK_OK);
    // A basic response carries no response status of its own, so the returned outer response has
    // to report success by itself.
    EXPECT_EQ(status, QMK_OCSP_SUCCESSFUL);

    // A certificate is no CRL: refused, and the attribute keeps its value.
    const std::vector<uint8_t> before = AttributeDer(signer_.Get(), QMK_ATTR_REVOCATION_VALUES);
    EXPECT_EQ(signer_->AddCRLValue(rsa.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(AttributeDer(signer_.Get(), QMK_ATTR_REVOCATION_VALUES), before);
    // The attribute exists because of the OCSP value, so the CRL count succeeds with zero even
    // though no CRL was accepted.
    ASSERT_EQ(signer_->GetCRLValueCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // Revocation references: a CrlOcspRef appended and handed back.
    auto crlRefs = Make<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    // The remaining 17 bytes are zero. The value need not be the hash of a real CRL, as it is only
    // stored and read back.
    uint8_t sha1[20] = {1, 2, 3};
    ASSERT_EQ(crlRefs->AddCRLRefSHA1(sha1), QMK_OK);
    ASSERT_EQ(signer_->AddRevocationRef(crlRefs.Get()), QMK_OK);
    // Adding the same reference again appends a second element: duplicates are not merged, so the
    // count becomes 2.
    ASSERT_EQ(signer_->AddRevocationRef(crlRefs.Get()), QMK_OK);
    ASSERT_EQ(signer_->GetRevocationRefCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    Ref<IUACRLOCSPRefs> ref;
    ASSERT_EQ(signer_->GetRevocationRef(1, ref.Out()), QMK_OK);
    EXPECT_EQ(DerOf(ref.Get()), DerOf(crlRefs.Get()));
    // Valid indexes are 0 and 1, so an index equal to the count is already refused.
    EXPECT_EQ(signer_->GetRevocationRef(2, ref.Out()), QMK_E_INVALIDARG);
    ASSERT_EQ(signer_->RemoveRevocationRefs(), QMK_OK);
    EXPECT_EQ(signer_->GetRevocationRefCount(&count), QMK_E_ABSENT);
}

}  // namespace
}  // namespace qmk::national
