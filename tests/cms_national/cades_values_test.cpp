// The CAdES value attributes and the reference hashes against outside
// answers: certificates, a CRL and an OCSP response that openssl writes,
// hashed through the references equal `openssl dgst -sha1` and the GOST
// engine's md_gost94 of their DER; references and values built for the
// chain of the national sample message attach as unsigned attributes and
// come back byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/cms/cades_refs.h"
#include "national/cms/cades_values.h"
#include "national/cms/signer_info.h"
#include "national/ocsp/basic_response.h"
#include "national/ocsp/response.h"
#include "ocsp/ocsp_test_util.h"
#include "providers/provider_test_util.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "support/der_walk.h"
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

// The first hex word `openssl dgst <digest> -r` prints for `file`, or
// empty when the command fails.
std::string Dgst(const std::string& digest, const std::string& file) {
    // With -r openssl prints the digest, a space and the file name, so the text is cut at the
    // first space. Going through FromHex and ToHex gives the digits the same form as the library
    // hashes they are compared with. The empty result of a failed command cannot equal a real
    // hash, so the comparison fails instead of passing unnoticed.
    std::string out;
    if (test::RunCommand("openssl dgst " + digest + " -r " + file + " 2>/dev/null", &out) != 0)
        return {};
    return ToHex(FromHex(out.substr(0, out.find(' '))));
}

// Runs a real digest over one byte, so the exit status covers both loading the engine and finding
// the algorithm in it.
bool HasGostEngine() {
    return test::RunCommand("printf x | openssl dgst -engine gost -md_gost94 >/dev/null 2>&1") ==
           0;
}

// A signed message decoded with national signer infos and certificates.
struct Message {
    Ref<structures::CMSContentInfo> info;
    Ref<structures::CMSSignedData> data;
    uint32_t decoded = QMK_E_NOVALUE;

    // Decoding takes two stages: the outer ContentInfo first, then its content into the
    // SignedData. Both factories are set before the second stage because they supply the objects
    // for the signer infos and certificates, which Signer() and Certificate() then query for the
    // national interfaces.
    explicit Message(const std::vector<uint8_t>& der) {
        structures::MakeObject(&info);
        structures::MakeObject(&data);
        data->SetSignerInfoFactory(asn1::FactoryOf<UASignerInfo>());
        data->SetCertificateFactory(asn1::FactoryOf<UACertificate>());
        decoded = DecodeValue(info->Value(), der);
        // Runs only after the first stage succeeded, so `decoded` keeps the code of whichever
        // stage failed.
        if (decoded == QMK_OK) decoded = info->DecodeContentInto(data->Value());
    }
    Ref<IUASignerInfo> Signer() const {
        Ref<IQmkInterface> element;
        Ref<IUASignerInfo> signer;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a Ref. Callers check `decoded` before they come here.
        EXPECT_EQ(data->GetSignerInfo(0, element.Out()), QMK_OK);
        EXPECT_EQ(signer.Query(element.Get(), QMK_IID_IUASignerInfo), QMK_OK);
        return signer;
    }
    Ref<IUACertificate> Certificate() const {
        Ref<IQmkInterface> element;
        Ref<IUACertificate> certificate;
        EXPECT_EQ(data->GetCertificate(0, element.Out()), QMK_OK);
        EXPECT_EQ(certificate.Query(element.Get(), QMK_IID_IUACertificate), QMK_OK);
        return certificate;
    }
};

// Fixture that keeps the files of one test authority. Each test calls MakeCrl with a directory
// name of its own, which fills pki_ and crlDer_; the tests then decode crlDer_ or read further
// files from the directory, and TearDown removes it.
class CadesHashes : public test::OcspProviders {
protected:
    // A throw-away CA (with an RSA or EC key) and the version 2 CRL that
    // `openssl ca -gencrl` writes for it (CRL number 0x1000, one entry).
    void MakeCrl(const std::string& name, test::PkiKey key) {
        ASSERT_TRUE(test::MakeOcspPki(name, key, &pki_));
        const std::string& d = pki_.dir;
        // The CRL is drawn from the index.txt already in the authority's directory. The crlnumber
        // entry makes openssl add the CRL number extension, and with it write version 2;
        // default_crl_days supplies the next update time.
        const std::string config =
            "[ ca ]\ndefault_ca = CA_default\n[ CA_default ]\ndir = " + d +
            "\ndatabase = $dir/index.txt\ncertificate = $dir/ca.crt\nprivate_key = $dir/ca.key\n"
            "default_md = sha256\ndefault_crl_days = 30\ncrlnumber = $dir/crlnumber\n";
        // openssl reads this file as hexadecimal, so the number is 0x1000, or the octets 10 00.
        // The chain test sets the same value in its CRL reference.
        const std::string number = "1000\n";
        ASSERT_TRUE(test::WriteFile(d + "/crl.cnf", std::vector<uint8_t>(config.begin(), config.end())));
        ASSERT_TRUE(test::WriteFile(d + "/crlnumber", std::vector<uint8_t>(number.begin(), number.end())));
        ASSERT_TRUE(test::Run("openssl ca -batch -gencrl -config " + d + "/crl.cnf -out " + d +
                              "/crl.pem"));
        // The ca command writes PEM, while both the decoder and the digests need the DER octets.
        ASSERT_TRUE(test::Run("openssl crl -in " + d + "/crl.pem -outform DER -out " + d +
                              "/crl.der"));
        crlDer_ = *test::ReadFile(d + "/crl.der");
    }
    void TearDown() override {
        // The directory name is still empty when a test ends before it reaches MakeCrl. The base
        // class is torn down last.
        if (!pki_.dir.empty()) test::RunCommand("rm -rf " + pki_.dir);
        OcspProviders::TearDown();
    }

    test::OcspPki pki_;
    std::vector<uint8_t> crlDer_;
};

// Decodes each object from a file openssl wrote, hashes it through the reference classes and
// compares the result with openssl's digest of that same file. Equality requires the hash to cover
// the complete DER, signature included. The SHA-1 half runs everywhere; the GOST half follows it
// because it may be skipped.
TEST_F(CadesHashes, ReferenceHashesEqualOpensslDigestsOfTheDer) {
    MakeCrl("cades_hashes", test::PkiKey::kRsa);
    const test::OcspPki& pki = pki_;
    ASSERT_TRUE(test::Run("openssl x509 -in " + pki.File("ca.crt") + " -outform DER -out " +
                          pki.File("ca.der")));
    // Request and response are both made from files, so no responder has to run. The authority
    // signs the response itself, and the status comes from its index.txt.
    ASSERT_TRUE(test::Run("openssl ocsp -issuer " + pki.File("ca.crt") + " -cert " +
                          pki.File("good.crt") + " -reqout " + pki.File("req.der")));
    ASSERT_TRUE(test::Run("openssl ocsp -index " + pki.File("index.txt") + " -rsigner " +
                          pki.File("ca.crt") + " -rkey " + pki.File("ca.key") + " -CA " +
                          pki.File("ca.crt") + " -reqin " + pki.File("req.der") +
                          " -ndays 7 -respout " + pki.File("resp.der")));
    const std::vector<uint8_t> certDer = *test::ReadFile(pki.File("ca.der"));
    const std::vector<uint8_t> respDer = *test::ReadFile(pki.File("resp.der"));
    // OCSPResponse { status, [0] { ResponseBytes { type, OCTET STRING { basic } } } }
    std::optional<test::Element> basic = test::ElementAtPath(respDer, {1, 0, 1});
    ASSERT_TRUE(basic);
    // Only the content of the OCTET STRING is written, without its tag and length, because that is
    // the DER of the basic response on its own. It gives openssl the same octets that
    // HashBasicResponseSHA1 and HashBasicResponseNational have to cover.
    ASSERT_TRUE(test::WriteFile(pki.File("basic.der"), basic->Content(respDer)));

    auto certificate = Decoded<UACertificate, IUACertificate>(QMK_IID_IUACertificate, certDer);
    auto list = Decoded<UACRL, IUACRLEx>(QMK_IID_IUACRLEx, crlDer_);
    auto response = Decoded<UAOCSPResponse, IUAOCSPResponse>(QMK_IID_IUAOCSPResponse, respDer);
    auto certRefs = Make<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    auto revRefs = Make<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);

    uint8_t out[64];
    ASSERT_EQ(certRefs->HashCertificateSHA1(certificate.Get(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 20), Dgst("-sha1", pki.File("ca.der")));
    // Filling with EE shows whether the call clears the rest of the buffer. SHA-1 takes 20 of the
    // 64 bytes, which leaves 44 bytes, or 88 zero digits, in the expected text.
    std::fill(out, out + 64, 0xEE);
    ASSERT_EQ(revRefs->HashCRLSHA1(list.Get(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 64), Dgst("-sha1", pki.File("crl.der")) + std::string(88, '0'))
        << "bytes 20-63 cleared";
    std::fill(out, out + 64, 0xEE);
    ASSERT_EQ(revRefs->HashOCSPResponseSHA1(response.Get(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 64), Dgst("-sha1", pki.File("resp.der")) + std::string(88, '0'));
    // Takes the whole response object, yet the hash must equal that of the basic response inside
    // it.
    ASSERT_EQ(revRefs->HashBasicResponseSHA1(response.Get(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 20), Dgst("-sha1", pki.File("basic.der")));

    if (!HasGostEngine()) {
        GTEST_SKIP() << "the GOST engine for OpenSSL (libengine-gost-openssl) is not installed";
    }
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    // A GOST 34.311 digest depends on the S-box, so the library has to be given the table the
    // engine works with; with another one each comparison below would fail.
    std::optional<test::SBox> engine = test::SBoxFromVectors("engine");
    ASSERT_TRUE(engine);
    const std::string gost = "-engine gost -md_gost94";
    ASSERT_EQ(certRefs->HashCertificateNational(certificate.Get(), engine->data(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), Dgst(gost, pki.File("ca.der")));
    ASSERT_EQ(revRefs->HashCRLNational(list.Get(), engine->data(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), Dgst(gost, pki.File("crl.der")));
    ASSERT_EQ(revRefs->HashOCSPResponseNational(response.Get(), engine->data(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), Dgst(gost, pki.File("resp.der")));
    ASSERT_EQ(revRefs->HashBasicResponseNational(response.Get(), engine->data(), out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), Dgst(gost, pki.File("basic.der")));
}

// Follows one CRL through a revocation-values object: added, encoded, fetched and removed, with
// the DER checked on the way. After that come a value that is only decoded and written back, and
// the certificate values with the same kind of type check.
TEST_F(CadesHashes, RevocationAndCertificateValues) {
    MakeCrl("cades_values", test::PkiKey::kEc);
    auto list = Decoded<UACRL, IUACRLEx>(QMK_IID_IUACRLEx, crlDer_);
    auto values =
        Make<UARevocationValues, IUARevocationValues>(QMK_IID_IUARevocationValues);
    // With nothing added the value is an empty SEQUENCE, tag 30 and length 00.
    EXPECT_EQ(ToHex(DerOf(values.Get())), "3000");
    ASSERT_EQ(values->AddCRL(list.Get()), QMK_OK);
    // The expected DER grows from the inside out: the CRL in a SEQUENCE OF, that list in the
    // explicit tag [0], and the tagged list in the outer SEQUENCE.
    const std::vector<uint8_t> seq = test::WithLengthOctets(0x30, crlDer_, 0);
    const std::vector<uint8_t> tagged = test::WithLengthOctets(0xA0, seq, 0);
    EXPECT_EQ(DerOf(values.Get()), test::WithLengthOctets(0x30, tagged, 0));
    Ref<IUACRLEx> back;
    ASSERT_EQ(values->GetCRL(0, back.Out()), QMK_OK);
    // Comparing pointers shows that the list keeps a reference to the added object and hands that
    // same object back, not a copy.
    EXPECT_EQ(back.Get(), list.Get()) << "the element itself";

    // A certificate is no CRL and no basic response: refused, nothing changes.
    const std::vector<uint8_t> before = DerOf(values.Get());
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    auto certificate = Decoded<UACertificate, IUACertificate>(
        QMK_IID_IUACertificate, *test::ReadFile(test::SharedPath("samples/SELF_SIGNED1.cer")));
    EXPECT_EQ(values->AddCRL(certificate.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(values->AddOCSPResponse(certificate.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(DerOf(values.Get()), before);
    ASSERT_EQ(values->RemoveCRL(0), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(values.Get())), "3000") << "an empty crlVals is left out";

    // otherRevVals is kept as it came.
    auto other = Make<UARevocationValues, IUARevocationValues>(QMK_IID_IUARevocationValues);
    // The lengths nest as follows: the OID takes 5 octets (06 03 and three more), the tag A2
    // around it makes 7, and the outer SEQUENCE therefore has length 07.
    const std::vector<uint8_t> withOther = FromHex("3007A20506032A0304");
    ASSERT_EQ(DecodeValue(other.Get(), withOther), QMK_OK);
    EXPECT_EQ(DerOf(other.Get()), withOther);
    // Starts at -1 so that the expected 0 can only come from the call.
    int32_t count = -1;
    ASSERT_EQ(other->GetCRLCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    auto certValues = Make<UACertValues, IUACertValues>(QMK_IID_IUACertValues);
    EXPECT_EQ(ToHex(DerOf(certValues.Get())), "3000");
    EXPECT_EQ(certValues->AddCertificate(list.Get()), QMK_E_INVALIDARG);
    ASSERT_EQ(certValues->AddCertificate(certificate.Get()), QMK_OK);
    // Certificate values are a plain SEQUENCE OF, so the certificate sits directly in the outer
    // SEQUENCE, without the context tag that CRLs get above.
    EXPECT_EQ(DerOf(certValues.Get()),
              test::WithLengthOctets(
                  0x30, *test::ReadFile(test::SharedPath("samples/SELF_SIGNED1.cer")), 0));
}

// The chain of the national sample message (its certificate, and a CRL
// made for the test) as references and values in unsigned attributes.
TEST_F(CadesHashes, ChainOfTheSampleMessageAttachesAndComesBack) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    MakeCrl("cades_chain", test::PkiKey::kRsa);
    Message message(*test::ReadFile(test::SharedPath("samples/message.p7")));
    ASSERT_EQ(message.decoded, QMK_OK);
    Ref<IUASignerInfo> signer = message.Signer();
    Ref<IUACertificate> certificate = message.Certificate();
    auto list = Decoded<UACRL, IUACRLEx>(QMK_IID_IUACRLEx, crlDer_);
    // One table serves for both the certificate hash and the CRL hash. These are compared only
    // with what is read back later, so the OpenSSL engine is not needed here.
    const uint8_t* sbox = testing::NationalProvider::DefaultSBox();

    auto certRefs = Make<UACompleteCertRefs, IUACompleteCertRefs>(QMK_IID_IUACompleteCertRefs);
    uint8_t certHash[32], certSha1[20];
    ASSERT_EQ(certRefs->HashCertificateNational(certificate.Get(), sbox, certHash), QMK_OK);
    ASSERT_EQ(certRefs->HashCertificateSHA1(certificate.Get(), certSha1), QMK_OK);
    // The order fixes the indexes: the GOST reference becomes entry 0 and the SHA-1 reference
    // entry 1. The issuer and serial below go to entry 0, and the checks after decoding use the
    // same numbers.
    ASSERT_EQ(certRefs->AddRefGOST(certHash), QMK_OK);
    ASSERT_EQ(certRefs->AddRefSHA1(certSha1), QMK_OK);
    // Issuer name and serial are read through the X.509 base class, which is reached by way of the
    // concrete UACertificate. If the dynamic_cast fails, its null passes through the outer cast
    // and is caught by the check below.
    auto* x509 = static_cast<structures::X509Certificate*>(dynamic_cast<UACertificate*>(
        static_cast<IUACertificate*>(certificate.Get())));
    ASSERT_NE(x509, nullptr);
    Ref<IQmkInterface> issuer;
    ASSERT_EQ(x509->GetIssuerName(issuer.Out()), QMK_OK);
    uint8_t serial[20];
    uint32_t serialLength = 0;
    ASSERT_EQ(x509->GetSerialNumber(serial, &serialLength, 20), QMK_OK);
    ASSERT_EQ(certRefs->SetRefIssuerSerialName(0, issuer.Get(), serial), QMK_OK);

    auto crlRefs = Make<UACRLOCSPRefs, IUACRLOCSPRefs>(QMK_IID_IUACRLOCSPRefs);
    uint8_t crlHash[32];
    ASSERT_EQ(crlRefs->HashCRLNational(list.Get(), sbox, crlHash), QMK_OK);
    ASSERT_EQ(crlRefs->AddCRLRefGOST(crlHash), QMK_OK);
    SYSTEMTIME thisUpdate{};
    ASSERT_EQ(list->GetThisUpdate(&thisUpdate), QMK_OK);
    // The CRL number is passed as 20 octets, most significant first, so 0x1000 has 10 at index 18
    // and 00 at index 19.
    std::vector<uint8_t> number(20, 0);
    number[18] = 0x10;  // the CRL number openssl wrote
    ASSERT_EQ(crlRefs->SetCRLRefIdentifier(0, u"C=UA;O=QMK Test;CN=OCSP Test CA", &thisUpdate,
                                           number.data()),
              QMK_OK);
    auto revRefs = Make<UACompleteRevocationRefs, IUACompleteRevocationRefs>(
        QMK_IID_IUACompleteRevocationRefs);
    ASSERT_EQ(revRefs->AddCrlOcspRef(crlRefs.Get()), QMK_OK);
    auto certValues = Make<UACertValues, IUACertValues>(QMK_IID_IUACertValues);
    ASSERT_EQ(certValues->AddCertificate(certificate.Get()), QMK_OK);
    auto revValues = Make<UARevocationValues, IUARevocationValues>(QMK_IID_IUARevocationValues);
    ASSERT_EQ(revValues->AddCRL(list.Get()), QMK_OK);

    // The table holds bare pointers; the Refs declared above keep the objects alive while it is in
    // use.
    const std::pair<int32_t, IQmkInterface*> attributes[] = {
        {QMK_ATTR_CERT_REFS, certRefs.Get()},
        {QMK_ATTR_REVOCATION_REFS, revRefs.Get()},
        {QMK_ATTR_CERT_VALUES, certValues.Get()},
        {QMK_ATTR_REVOCATION_VALUES, revValues.Get()},
    };
    // Each value gets an attribute of its own, created by its code. Unsigned attributes lie
    // outside the signed data of a signer info, so adding them leaves the signature's input as it
    // was.
    for (const auto& [code, value] : attributes) {
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(CreateAttributeByCode(code, attribute.Out()), QMK_OK);
        ASSERT_EQ(attribute->AddValue(value), QMK_OK);
        ASSERT_EQ(signer->AddUnsignedAttribute(attribute.Get()), QMK_OK);
    }
    // The message as it now encodes, read back from its bytes: the same
    // hashes and values, written back byte for byte.
    ASSERT_EQ(message.info->SetContentFromType(message.data->Value()), QMK_OK);
    const std::vector<uint8_t> der = DerOf(message.info->Value());
    Message again(der);
    ASSERT_EQ(again.decoded, QMK_OK);
    EXPECT_EQ(DerOf(again.info->Value()), der);
    Ref<IUASignerInfo> readSigner = again.Signer();
    int32_t count = 0;
    ASSERT_EQ(readSigner->GetUnsignedAttributeCount(&count), QMK_OK);
    // Four is exactly what the loop added, so the sample brings no unsigned attributes of its own.
    EXPECT_EQ(count, 4);
    Ref<IUACompleteCertRefs> readCertRefs;
    ASSERT_EQ(readSigner->GetCertificateRefs(readCertRefs.Out()), QMK_OK);
    uint8_t out[64];
    ASSERT_EQ(readCertRefs->GetRefGOSTHash(0, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), ToHex(certHash, 32));
    ASSERT_EQ(readCertRefs->GetRefSHA1Hash(1, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 20), ToHex(certSha1, 20));
    int32_t present = 0;
    qmk_wchar_t text[2048];
    uint32_t size = 2048;
    uint8_t serialBack[20];
    ASSERT_EQ(readCertRefs->GetRefIssuerSerial(0, &present, text, &size, serialBack), QMK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(ToHex(serialBack, 20), ToHex(serial, 20));

    // The three attributes not yet looked at after decoding; the certificate references were read
    // through their typed getter above.
    const struct {
        int32_t code;
        int32_t iid;
        IQmkInterface* built;
    } typed[] = {
        {QMK_ATTR_REVOCATION_REFS, QMK_IID_IUACompleteRevocationRefs, revRefs.Get()},
        {QMK_ATTR_CERT_VALUES, QMK_IID_IUACertValues, certValues.Get()},
        {QMK_ATTR_REVOCATION_VALUES, QMK_IID_IUARevocationValues, revValues.Get()},
    };
    for (const auto& row : typed) {
        // Adds the attribute code to a failure message, since the same lines run for every row.
        SCOPED_TRACE(row.code);
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(readSigner->GetUnsignedAttributeByCode(row.code, 0, attribute.Out()), QMK_OK);
        Ref<IQmkInterface> value;
        ASSERT_EQ(attribute->GetValueAt(0, value.Out()), QMK_OK);
        Ref<IQmkInterface> asked;
        // The value is asked for its specific interface to show that decoding produced the typed
        // object for this code, not just a holder of raw DER.
        EXPECT_EQ(asked.Query(value.Get(), row.iid), QMK_OK);
        EXPECT_EQ(DerOf(value.Get()), DerOf(row.built));
    }
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(readSigner->GetUnsignedAttributeByCode(QMK_ATTR_REVOCATION_REFS, 0, attribute.Out()),
              QMK_OK);
    Ref<IUACompleteRevocationRefs> readRevRefs;
    ASSERT_EQ(attribute->GetValueAt(0, readRevRefs.Out()), QMK_OK);
    Ref<IUACRLOCSPRefs> readCrlRefs;
    ASSERT_EQ(readRevRefs->GetCrlOcspRef(0, readCrlRefs.Out()), QMK_OK);
    // Goes down through both levels, from the list of revocation references to its first entry and
    // then to the first CRL reference in that entry.
    ASSERT_EQ(readCrlRefs->GetCRLRefGOSTHash(0, out), QMK_OK);
    EXPECT_EQ(ToHex(out, 32), ToHex(crlHash, 32));
    SYSTEMTIME issued{};
    int32_t hasNumber = 0;
    uint8_t numberBack[20];
    ASSERT_EQ(readCrlRefs->GetCRLRefIdentifier(0, &present, text, &size, &issued, &hasNumber,
                                               numberBack),
              QMK_OK);
    // Only the common name is searched for, so the check does not depend on how the rest of the
    // issuer text is laid out.
    EXPECT_NE(std::u16string(text).find(u"CN=OCSP Test CA"), std::u16string::npos);
    EXPECT_EQ(issued.wYear, thisUpdate.wYear);
    EXPECT_EQ(issued.wSecond, thisUpdate.wSecond);
    EXPECT_EQ(ToHex(numberBack, 20), ToHex(number));

}

}  // namespace
}  // namespace qmk::national
