// UACertificate with RSA and elliptic-curve keys: certificates the library
// signs with RSA (every hash size it writes) and ECDSA (P-256, P-384,
// P-521) pass `openssl verify`, self-signed and under an openssl CA;
// certificates openssl makes verify here and fail for one changed byte; a
// certificate with national fields under an openssl EC CA is checked both
// ways. Below them, the rules of the key and signature slots.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "structures/x509/algorithm.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/openssl_keys.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;
namespace slot = testing::intlcsp_slot;

// Used by the national-fields test alone, which first asserts that the certificate in it carries a
// DSTU 4145 key, then replaces its issuer and signature.
constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
// The sign rows store these arrays' addresses, and the CA test compares by address to pick
// openssl's curve name, so a row has to use the constant and not a second literal with the same
// text.
constexpr char kP256[] = "1.2.840.10045.3.1.7";
constexpr char kP384[] = "1.3.132.0.34";
constexpr char kP521[] = "1.3.132.0.35";

// The cast to T goes down from the IASN1TypeEx base, so the compiler can adjust the address if
// that base does not sit at the start of T. Callers put the result straight into a Ref, which then
// owns it.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// The bytes are copied into a vector before FreeBuffer gives the library's buffer back, so the
// result outlives it. A failed Encode is recorded by EXPECT_EQ and the helper goes on; with `out`
// still in its starting state the result is an empty vector.
Bytes Encoded(UACertificate* cert) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(cert->Encode(&out), QMK_OK);
    Bytes der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// `size` goes in as the capacity of the buffer. The buffer starts zeroed, so a call that fails
// without writing yields an empty string and the caller's comparison fails as well.
std::string OidOf(IX509Algorithm* algorithm) {
    char oid[kIdentifierTextSize] = {};
    int32_t size = sizeof oid;
    EXPECT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    return oid;
}

// Reads the identifier through the certificate's getter rather than from the DER, so it also works
// between a failed signing and the next encoding.
std::string SignatureOid(UACertificate* cert) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(cert->GetSignatureAlgorithm(algorithm.Out()), QMK_OK);
    return algorithm ? OidOf(algorithm.Get()) : "";
}

// `to`'s issuer becomes `from`'s subject.
uint32_t CopySubjectToIssuer(UACertificate* from, UACertificate* to) {
    // GetSubjectName hands out a reference that this function must release, whether or not
    // SetIssuerName succeeds; that is why the second code is kept in `rc` until after Release.
    // When the subject cannot be read, `to` is left as it was.
    IQmkInterface* name = nullptr;
    uint32_t rc = static_cast<IUACertificate*>(from)->GetSubjectName(&name);
    if (rc != QMK_OK) return rc;
    rc = to->SetIssuerName(name);
    name->Release();
    return rc;
}

// Standard error is merged into the output, so the text a test prints on failure holds openssl's
// own message. `args` passes through a shell: values with spaces, such as the -subj names, need
// their quotes.
std::string RunOpenssl(const std::string& args, int* status) {
    std::string output;
    *status = test::RunCommand("openssl " + args + " 2>&1", &output);
    return output;
}

// Both providers registered as a host registers them.
class IntlCertificates : public ::testing::Test {
protected:
    // frame::Module() holds plain pointers to the providers, which are members of this fixture.
    // They are valid just for the life of one test object.
    void SetUp() override {
        frame::Module().intl = intl_.Csp();
        frame::Module().national = national_.Csp();
    }
    // Both pointers are cleared before the fixture's members are destroyed, so no later test finds
    // a pointer to a dead provider. Clearing twice does no harm: one test sets `intl` to null
    // itself.
    void TearDown() override {
        frame::Module().intl = nullptr;
        frame::Module().national = nullptr;
    }

    // A new certificate with a serial, names and validity, no key yet.
    static Ref<UACertificate> Fields(const char16_t* subject, const char16_t* issuer) {
        Ref<UACertificate> cert(New<UACertificate>());
        // The number stands at the end of the fixed-size block with zeros in front of it: the last
        // two bytes are 0x12 and 0x34.
        const uint8_t serial[QMK_SERIAL_BYTES] = {0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34};
        // The third field of SYSTEMTIME is the day of the week, left at 0 here, and the fourth is
        // the day of the month: this is 1 January 2024, 00:00.
        const SYSTEMTIME notBefore{2024, 1, 0, 1, 0, 0, 0, 0};
        // 31 December 2049, 00:00, by the same field order. Openssl checks the validity period
        // against the current time, so the chain tests need today to fall between the two dates.
        const SYSTEMTIME notAfter{2049, 12, 0, 31, 0, 0, 0, 0};
        EXPECT_EQ(cert->SetSerialNumber(serial), QMK_OK);
        EXPECT_EQ(cert->SetSubjectText(subject), QMK_OK);
        EXPECT_EQ(cert->SetIssuerText(issuer), QMK_OK);
        EXPECT_EQ(cert->SetValidity(&notBefore, &notAfter), QMK_OK);
        return cert;
    }
    // Callers pass temporaries such as Encoded(...), which are gone once the statement ends, so
    // the tests rely on the certificate not pointing into `input` afterwards. A decoding failure
    // is recorded but the certificate is still returned; tests with changed bytes therefore also
    // require that the change leaves the DER decodable.
    static Ref<UACertificate> Decoded(const Bytes& input) {
        Ref<UACertificate> cert(New<UACertificate>());
        ByteBuffer in{static_cast<uint32_t>(input.size()), const_cast<uint8_t*>(input.data())};
        EXPECT_EQ(cert->Decode(&in), QMK_OK);
        return cert;
    }
    // The curve record of a named curve of the provider, with `hashBits`.
    ECDSACallRecord CurveOf(const char* oid, uint32_t hashBits) {
        // Two lookups: the OID gives an index and the index gives the record. Both calls return
        // non-zero for success, the reverse of the QMK_OK convention used elsewhere. Taking the
        // record from the provider lets later tests compare whole records with memcmp.
        ECDSACallRecord rec{};
        uint32_t index = 0;
        EXPECT_NE(intl_.Curves()->FindCurve(oid, &index), 0) << oid;
        EXPECT_NE(intl_.Curves()->GetCurve(index, &rec.curve), 0) << oid;
        rec.hashBits = hashBits;
        return rec;
    }
    // One 2048-bit RSA key for the whole suite.
    static const test::OpensslKey& RSAKey() {
        // The initialiser runs at the first call and the pair is then kept for the life of the
        // process, since generating an RSA key is slow. The tests share the same object through a
        // const reference.
        static test::OpensslKey key = [] {
            test::OpensslKey made;
            made.rsa = true;
            made.rsaBits = 2048;
            testing::IntlProvider::GenerateRSAKey(2048, &made.rsaPrivate, &made.rsaPublic);
            return made;
        }();
        return key;
    }
    // Unlike RSAKey, each call makes a new pair, so a test must keep the result to sign and verify
    // with the same key. The `rsa` flag is not set here; KeyAndSign needs it to read false for
    // these keys.
    test::OpensslKey ECKey(const ECDSACallRecord& rec) {
        test::OpensslKey key;
        EXPECT_TRUE(testing::IntlProvider::GenerateECKey(rec.curve, key.ecPrivate, key.ecPublic));
        return key;
    }
    // The certificate's PEM (the library's armour) in `dir`/`name`.
    static std::string WritePem(UACertificate* cert, const std::string& dir,
                                const std::string& name) {
        // The armoured text is written out before its buffer is freed. The path is returned so
        // that it can go directly into an openssl command line.
        ByteBuffer pem{0, nullptr};
        EXPECT_EQ(cert->GetPEM(&pem), QMK_OK);
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(test::WriteFile(path, Bytes(pem.data, pem.data + pem.length)));
        frame::FreeBuffer(&pem);
        return path;
    }

    // Members are built in this order and destroyed in reverse, so `live_` exists before both
    // providers and goes after them. Keep it first.
    test::LiveObjectGuard live_;
    testing::IntlProvider intl_;
    testing::NationalProvider national_;
};

// A certificate the library signs: its key kind, hash size and curve.
struct SignRow {
    const char* name;
    bool rsa;
    uint32_t hashBits;
    const char* curve;  // EC only
    // The identifier the certificate must report after signing. The tests never pass it to the
    // signing call, which has to derive it from the key kind and hashBits.
    const char* identifier;
};

// There is no RSA row with 384: the library refuses that size, as
// SigningRefusesBeforeAnythingChanges checks. The hash size need not match the curve, so P-256
// appears with 160 and 224 bits too. `name` becomes part of the test name and of a directory name.
const SignRow kSignRows[] = {
    {"rsa_sha1", true, 160, nullptr, kOidSha1WithRsa},
    {"rsa_sha224", true, 224, nullptr, kOidSha224WithRsa},
    {"rsa_sha256", true, 256, nullptr, kOidSha256WithRsa},
    {"rsa_sha512", true, 512, nullptr, kOidSha512WithRsa},
    {"p256_sha1", false, 160, kP256, kOidEcdsaWithSha1},
    {"p256_sha224", false, 224, kP256, kOidEcdsaWithSha224},
    {"p256_sha256", false, 256, kP256, kOidEcdsaWithSha256},
    {"p384_sha384", false, 384, kP384, kOidEcdsaWithSha384},
    {"p521_sha512", false, 512, kP521, kOidEcdsaWithSha512},
};

class LibrarySigned : public IntlCertificates, public ::testing::WithParamInterface<SignRow> {
protected:
    // The base runs first so that the providers are registered. A skip raised in SetUp keeps the
    // test body from running, and TearDown still follows.
    void SetUp() override {
        IntlCertificates::SetUp();
        if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    }
    // Gives `cert` the subject's key (on `subjectCurve` when it is an EC
    // key) and signs it with `signer`'s key (on `signerCurve`) at the row's
    // hash size.
    void KeyAndSign(UACertificate* cert, const test::OpensslKey& subject,
                    const ECCurveRecord& subjectCurve, const test::OpensslKey& signer,
                    const ECCurveRecord& signerCurve) {
        const SignRow& row = GetParam();
        // The subject's key and the signer's key are chosen separately, each by its own `rsa`
        // flag, so an RSA key can be certified by an EC signer and the reverse. The key goes in
        // before signing because it is part of the to-be-signed bytes; setting it later would make
        // the signature stale.
        if (subject.rsa) {
            ASSERT_EQ(cert->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&subject.rsaPublic)),
                      QMK_OK);
        } else {
            ASSERT_EQ(cert->SetECPublicKey(subject.ecPublic, &subjectCurve), QMK_OK);
        }
        if (signer.rsa) {
            // The key size comes from the signer and the hash size from the row: the library's
            // 2048-bit key in the row rsa_sha224 gives {2048, 224}.
            const RSACallRecord rec{signer.rsaBits, static_cast<int32_t>(row.hashBits)};
            ASSERT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&signer.rsaPrivate), 1, &rec),
                      QMK_OK);
        } else {
            ECDSACallRecord rec{signerCurve, row.hashBits};
            ASSERT_EQ(cert->SignECDSA(signer.ecPrivate, 1, &rec), QMK_OK);
        }
        // A failed ASSERT above returns from this helper only, not from the test that called it,
        // so the caller continues with an unsigned certificate and reports further failures.
        EXPECT_EQ(SignatureOid(cert), row.identifier);
    }
};

TEST_P(LibrarySigned, SelfSignedPassesOpensslAndVerifiesHere) {
    const SignRow& row = GetParam();
    // RSA rows have a null curve, so CurveOf must not be called for them. The empty record then
    // travels through KeyAndSign unused, since curves are read for EC keys only.
    const ECDSACallRecord curve = row.rsa ? ECDSACallRecord{} : CurveOf(row.curve, row.hashBits);
    const test::OpensslKey key = row.rsa ? RSAKey() : ECKey(curve);
    // Subject and issuer have to be the same name: that is how openssl recognises the certificate
    // as its own issuer.
    Ref<UACertificate> cert = Fields(u"O=QMK Test;CN=self-signed", u"O=QMK Test;CN=self-signed");
    KeyAndSign(cert.Get(), key, curve.curve, key, curve.curve);

    const std::string dir = test::TempDir(std::string("cert-intl-") + row.name);
    const std::string pem = WritePem(cert.Get(), dir, "self.pem");
    int status = 0;
    // The same file is both the trusted root and the certificate to check. Openssl does not
    // normally check a trusted root's own signature, so without -check_ss_sig a wrong signature
    // would still pass. Security level 0 admits the SHA-1 rows, which higher levels reject.
    std::string out =
        RunOpenssl("verify -auth_level 0 -check_ss_sig -CAfile " + pem + " " + pem, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(": OK"), std::string::npos) << out;

    // Read back from the DER: the key and its record, then the signature.
    Ref<UACertificate> back = Decoded(Encoded(cert.Get()));
    if (row.rsa) {
        RSAPublicKeyBlock pub;
        RSACallRecord rec{};
        ASSERT_EQ(back->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec), QMK_OK);
        // The whole key block is compared, so the key must survive encoding and decoding exactly,
        // including any padding in its fixed-size fields.
        EXPECT_EQ(std::memcmp(&pub, &key.rsaPublic, sizeof pub), 0);
        EXPECT_EQ(rec.keyBits, 2048);
        // The hash size is not stored with the key; it is worked out from the certificate's
        // signature algorithm. For rsa_sha512 the record reads {2048, 512} and goes unchanged into
        // VerifyRSA.
        EXPECT_EQ(rec.hashBits, static_cast<int32_t>(row.hashBits));
        EXPECT_EQ(back->VerifyRSA(reinterpret_cast<uint8_t*>(&pub), 0, &rec), QMK_OK);
    } else {
        uint8_t pub[QMK_EC_POINT_BYTES];
        ECDSACallRecord rec{};
        ASSERT_EQ(back->GetECPublicKey(pub, &rec.curve), QMK_OK);
        EXPECT_EQ(std::memcmp(pub, key.ecPublic, sizeof pub), 0);
        EXPECT_EQ(std::memcmp(&rec.curve, &curve.curve, sizeof rec.curve), 0);
        // Only the curve part of `rec` has been filled, so hashBits is still 0 here. Verification
        // succeeds all the same because the hash is taken from the certificate's signature
        // identifier.
        EXPECT_EQ(back->VerifyECDSA(pub, 0, &rec), QMK_OK);
    }
}

TEST_P(LibrarySigned, UnderAnOpensslCAPassesOpensslAndVerifiesHere) {
    const SignRow& row = GetParam();
    const std::string dir = test::TempDir(std::string("cert-intl-ca-") + row.name);
    // These are pointer comparisons, valid because the rows hold the addresses of kP256, kP384 and
    // kP521. A new curve needs its own branch, as anything unmatched becomes P-521.
    const std::string keygen = row.rsa ? "-newkey rsa:2048"
                                       : std::string("-newkey ec -pkeyopt ec_paramgen_curve:") +
                                             (row.curve == kP256   ? "P-256"
                                              : row.curve == kP384 ? "P-384"
                                                                   : "P-521");
    int status = 0;
    // No digest is named, so each row's CA is signed with openssl's default one, whatever hash
    // size the leaf uses. -nodes leaves the private key unencrypted for LoadOpensslKey.
    std::string out = RunOpenssl("req -x509 " + keygen + " -nodes -keyout " + dir +
                                     "/ca.key -subj \"/C=UA/O=QMK Test/CN=Test CA\" -days 30 "
                                     "-out " +
                                     dir + "/ca.pem",
                                 &status);
    ASSERT_EQ(status, 0) << out;
    test::OpensslKey caKey;
    ASSERT_TRUE(test::LoadOpensslKey(dir + "/ca.key", &caKey));
    // The file is PEM, so Decode is given armoured text here, while other tests give it DER.
    Ref<UACertificate> ca = Decoded(*test::ReadFile(dir + "/ca.pem"));
    ECDSACallRecord caCurve{};
    if (!row.rsa) {
        uint8_t point[QMK_EC_POINT_BYTES];
        ASSERT_EQ(ca->GetECPublicKey(point, &caCurve.curve), QMK_OK);
        // The point read from the certificate must equal the one loaded from the key file;
        // otherwise a later verification failure could come from the wrong key rather than from
        // the signature.
        EXPECT_EQ(std::memcmp(point, caKey.ecPublic, sizeof point), 0);
    }

    // The subject's own key is of the other kind.
    const ECDSACallRecord subjectCurve = CurveOf(kP256, 256);
    // Rows with an RSA signer certify a P-256 key and rows with an EC signer certify the RSA key.
    // This shows that the signature identifier follows the signer and not the subject's key.
    const test::OpensslKey subject = row.rsa ? ECKey(subjectCurve) : RSAKey();
    Ref<UACertificate> cert = Fields(u"O=QMK Test;CN=leaf", u"");
    // Openssl finds the issuer by matching names, so the CA's decoded subject is copied as it
    // stands instead of being typed again as text, which might be encoded differently. It replaces
    // the empty issuer set just above, and must be in place before signing.
    ASSERT_EQ(CopySubjectToIssuer(ca.Get(), cert.Get()), QMK_OK);
    KeyAndSign(cert.Get(), subject, subjectCurve.curve, caKey, caCurve.curve);
    const std::string leaf = WritePem(cert.Get(), dir, "leaf.pem");
    // -check_ss_sig is not needed here: the signature on a leaf is checked in any case, and the
    // self-signed root is merely trusted.
    out = RunOpenssl("verify -auth_level 0 -CAfile " + dir + "/ca.pem " + leaf, &status);
    EXPECT_EQ(status, 0) << out;

    // The CA's key as the library reads it from the CA's certificate.
    Ref<UACertificate> back = Decoded(Encoded(cert.Get()));
    if (caKey.rsa) {
        RSAPublicKeyBlock pub;
        RSACallRecord rec{};
        ASSERT_EQ(ca->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec), QMK_OK);
        // rec.hashBits describes the CA's own signature, which has the same digest in each RSA
        // row, while the leaves use four different sizes. The check can pass in all four only if
        // the hash comes from the leaf's identifier.
        EXPECT_EQ(back->VerifyRSA(reinterpret_cast<uint8_t*>(&pub), 0, &rec), QMK_OK);
    } else {
        uint8_t pub[QMK_EC_POINT_BYTES];
        ASSERT_EQ(ca->GetECPublicKey(pub, &caCurve.curve), QMK_OK);
        // As in the self-signed test, the record's hashBits is 0 and the leaf's identifier decides
        // the hash.
        EXPECT_EQ(back->VerifyECDSA(pub, 0, &caCurve), QMK_OK);
    }
}

// The row's name becomes the suffix of the test name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LibrarySigned, ::testing::ValuesIn(kSignRows),
                         [](const auto& row) { return std::string(row.param.name); });

// A self-signed certificate of `openssl req -x509`.
struct OpensslRow {
    // Besides naming the test, this goes into the directory name and the certificate's common name
    // inside a quoted shell argument.
    const char* name;
    const char* keygen;
    const char* digest;
};

// The 3072-bit row shows that the key size is read from the certificate, since every other RSA key
// in these tests has 2048 bits. The row p521_sha224 pairs a large curve with a short hash, so
// neither size may be derived from the other.
const OpensslRow kOpensslRows[] = {
    {"rsa2048_sha1", "-newkey rsa:2048", "sha1"},
    {"rsa2048_sha224", "-newkey rsa:2048", "sha224"},
    {"rsa2048_sha256", "-newkey rsa:2048", "sha256"},
    {"rsa3072_sha512", "-newkey rsa:3072", "sha512"},
    {"p256_sha256", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", "sha256"},
    {"p256_sha1", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", "sha1"},
    {"p384_sha384", "-newkey ec -pkeyopt ec_paramgen_curve:P-384", "sha384"},
    {"p521_sha512", "-newkey ec -pkeyopt ec_paramgen_curve:P-521", "sha512"},
    {"p521_sha224", "-newkey ec -pkeyopt ec_paramgen_curve:P-521", "sha224"},
};

class OpensslMade : public IntlCertificates, public ::testing::WithParamInterface<OpensslRow> {
protected:
    void SetUp() override {
        IntlCertificates::SetUp();
        if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    }
    // Verifies `der` with the key it carries itself.
    uint32_t VerifySelf(const Bytes& der) {
        Ref<UACertificate> cert = Decoded(der);
        // Starts as a value that leads to neither a false RSA match nor an unset variable if the
        // getter fails.
        int32_t kind = QMK_KIND_OTHER;
        EXPECT_EQ(cert->GetPublicKeyAlgorithmKind(&kind), QMK_OK);
        if (kind == QMK_KIND_RSA) {
            RSAPublicKeyBlock pub;
            RSACallRecord rec{};
            // A failure to read the key is returned as it is, so the caller can tell it from a
            // failed signature check.
            uint32_t rc = cert->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec);
            return rc != QMK_OK ? rc : cert->VerifyRSA(reinterpret_cast<uint8_t*>(&pub), 0, &rec);
        }
        // Every kind other than RSA is read as an EC key; GetECPublicKey returns an error if it is
        // something else.
        uint8_t pub[QMK_EC_POINT_BYTES];
        ECDSACallRecord rec{};
        uint32_t rc = cert->GetECPublicKey(pub, &rec.curve);
        return rc != QMK_OK ? rc : cert->VerifyECDSA(pub, 0, &rec);
    }
};

TEST_P(OpensslMade, VerifiesAndFailsForOneChangedByte) {
    const OpensslRow& row = GetParam();
    const std::string dir = test::TempDir(std::string("cert-openssl-") + row.name);
    int status = 0;
    const std::string out =
        RunOpenssl(std::string("req -x509 ") + row.keygen + " -" + row.digest + " -nodes -keyout " +
                       dir + "/k.pem -subj \"/C=UA/O=QMK Test/CN=" + row.name +
                       "\" -days 30 -outform DER -out " + dir + "/c.der",
                   &status);
    ASSERT_EQ(status, 0) << out;
    const Bytes der = *test::ReadFile(dir + "/c.der");
    // The signature covers the exact to-be-signed bytes, so a different encoding of the same
    // fields would no longer match it.
    EXPECT_EQ(Encoded(Decoded(der).Get()), der) << "encodes back byte for byte";
    EXPECT_EQ(VerifySelf(der), QMK_OK);

    // The serial's last byte; the last byte of the signature value (for
    // ECDSA the last byte of s).
    const auto serial = test::ElementAtPath(der, {0, 1});
    ASSERT_TRUE(serial);
    // End() is one past the element, hence the minus one. The first offset alters what was signed,
    // the second the signature itself. Both are content bytes, so tags and lengths stay intact and
    // decoding still succeeds.
    for (size_t offset : {serial->End() - 1, der.size() - 1}) {
        SCOPED_TRACE(offset);
        Bytes changed = der;
        changed[offset] ^= 0x01;
        // The changed certificate must get as far as the signature check and be refused there;
        // QMK_E_ENCODING would mean that it failed earlier.
        EXPECT_EQ(VerifySelf(changed), QMK_E_PROVIDER);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, OpensslMade, ::testing::ValuesIn(kOpensslRows),
                         [](const auto& row) { return std::string(row.param.name); });

// The national sample's fields (DSTU 4145 key, national extensions) under
// an openssl EC CA: the library's ECDSA signature checks in openssl, and
// openssl's signature of the same to-be-signed bytes checks here.
TEST_F(IntlCertificates, NationalFieldsUnderAnOpensslECCABothWays) {
    QMK_REQUIRE_SHARED(kSample);
    if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    const std::string dir = test::TempDir("cert-national-ec");
    int status = 0;
    std::string out = RunOpenssl(
        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-keyout " +
            dir +
            "/ca.key -subj \"/C=UA/O=QMK Test/CN=EC CA\" -days 30 "
            "-out " +
            dir + "/ca.pem",
        &status);
    ASSERT_EQ(status, 0) << out;
    // `openssl dgst -verify` takes a bare public key and not a certificate, so the key is
    // extracted into its own file.
    out = RunOpenssl("x509 -in " + dir + "/ca.pem -pubkey -noout -out " + dir + "/ca.pub", &status);
    ASSERT_EQ(status, 0) << out;
    test::OpensslKey caKey;
    ASSERT_TRUE(test::LoadOpensslKey(dir + "/ca.key", &caKey));
    Ref<UACertificate> ca = Decoded(*test::ReadFile(dir + "/ca.pem"));
    uint8_t caPoint[QMK_EC_POINT_BYTES];
    ECDSACallRecord caCurve{};
    ASSERT_EQ(ca->GetECPublicKey(caPoint, &caCurve.curve), QMK_OK);

    Ref<UACertificate> cert = Decoded(*test::ReadFile(test::SharedPath(kSample)));
    int32_t kind = QMK_KIND_OTHER;
    ASSERT_EQ(cert->GetPublicKeyAlgorithmKind(&kind), QMK_OK);
    ASSERT_EQ(kind, QMK_KIND_DSTU4145);
    // The issuer is replaced while the sample keeps its own subject key and extensions. It has to
    // happen before signing, as the issuer name is among the signed bytes.
    ASSERT_EQ(CopySubjectToIssuer(ca.Get(), cert.Get()), QMK_OK);
    // Reading the CA's key filled the curve and left hashBits at 0, which is no usable size for
    // signing. 256 selects SHA-256, to agree with `dgst -sha256` below.
    caCurve.hashBits = 256;
    ASSERT_EQ(cert->SignECDSA(caKey.ecPrivate, 1, &caCurve), QMK_OK);
    const Bytes der = Encoded(cert.Get());

    // openssl checks the library's signature over the to-be-signed bytes.
    const auto tbs = test::ElementAtPath(der, {0});
    // A certificate has three elements: 0 is the to-be-signed part, 1 the signature algorithm and
    // 2 the signature value as a BIT STRING.
    const auto signature = test::ElementAtPath(der, {2});
    ASSERT_TRUE(tbs && signature);
    const Bytes sigValue = signature->Content(der);
    ASSERT_TRUE(test::WriteFile(dir + "/tbs.der", tbs->Whole(der)));
    // The content of a BIT STRING begins with the count of unused bits. Skipping that one octet
    // leaves the DER ECDSA signature that openssl expects.
    ASSERT_TRUE(test::WriteFile(dir + "/ours.sig", Bytes(sigValue.begin() + 1, sigValue.end())));
    // The check runs on the extracted bytes with `dgst`, so openssl does not have to understand
    // the DSTU 4145 subject key inside them.
    out = RunOpenssl("dgst -sha256 -verify " + dir + "/ca.pub -signature " + dir + "/ours.sig " +
                         dir + "/tbs.der",
                     &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Verified OK"), std::string::npos) << out;
    EXPECT_EQ(cert->VerifyECDSA(caPoint, 0, &caCurve), QMK_OK);

    // openssl signs the same bytes; the certificate with its signature
    // verifies here, and not after one changed byte.
    out = RunOpenssl(
        "dgst -sha256 -sign " + dir + "/ca.key -out " + dir + "/theirs.sig " + dir + "/tbs.der",
        &status);
    ASSERT_EQ(status, 0) << out;
    // The reverse of the step above: the unused-bits octet, 0 because the signature is whole
    // bytes, goes in front of openssl's signature.
    Bytes bits{0x00};
    const Bytes theirs = *test::ReadFile(dir + "/theirs.sig");
    bits.insert(bits.end(), theirs.begin(), theirs.end());
    // The certificate is put together again in its order: the to-be-signed bytes, the algorithm,
    // then a BIT STRING (tag 0x03), all in a SEQUENCE (tag 0x30). The algorithm can be reused
    // because openssl signed with the same key kind and SHA-256.
    Bytes content = tbs->Whole(der);
    const Bytes algorithm = test::ElementAtPath(der, {1})->Whole(der);
    content.insert(content.end(), algorithm.begin(), algorithm.end());
    const Bytes bitString = test::WithLengthOctets(0x03, bits, 0);
    content.insert(content.end(), bitString.begin(), bitString.end());
    const Bytes signedByOpenssl = test::WithLengthOctets(0x30, content, 0);
    EXPECT_EQ(Decoded(signedByOpenssl)->VerifyECDSA(caPoint, 0, &caCurve), QMK_OK);
    Bytes changed = signedByOpenssl;
    // The last byte of the serial number again, now in the rebuilt certificate. The signature
    // bytes are untouched, so the failure must come from the changed content.
    changed[test::ElementAtPath(changed, {0, 1})->End() - 1] ^= 0x01;
    EXPECT_EQ(Decoded(changed)->VerifyECDSA(caPoint, 0, &caCurve), QMK_E_PROVIDER);
}

// ---- Rules of the slots ----------------------------------------------------------

TEST_F(IntlCertificates, SigningRefusesBeforeAnythingChanges) {
    const test::OpensslKey& key = RSAKey();
    Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
    ASSERT_EQ(cert->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&key.rsaPublic)), QMK_OK);
    const RSACallRecord good{2048, 256};
    ASSERT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &good), QMK_OK);
    // The certificate is signed once so that it encodes and gives each refusal a complete state to
    // be compared with.
    const Bytes before = Encoded(cert.Get());
    const ECDSACallRecord p256 = CurveOf(kP256, 0);

    // The two keyBits bounds in numbers: 4808 bits are 601 bytes, one more than the 600-byte field
    // holds, while 4800 bits would fill it exactly; 0 and -8 lie below the valid range.
    const struct {
        const char* name;
        RSACallRecord rsa;  // used when hashBits or keyBits is set
        // A non-zero value selects the SignECDSA branch of the loop, so an ECDSA row cannot test a
        // hash size of 0.
        uint32_t ecHash;
    } rows[] = {
        {"RSA with SHA-384 (no identifier)", {2048, 384}, 0},
        {"RSA with an unknown hash", {2048, 1}, 0},
        {"RSA with keyBits 0", {0, 256}, 0},
        {"RSA with keyBits beyond the 600-byte field", {4808, 256}, 0},
        {"RSA with negative keyBits", {-8, 256}, 0},
        {"ECDSA with an unknown hash", {0, 0}, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the log for each row means that a recorded call can be blamed on that row
        // alone.
        intl_.Log().Clear();
        intl_.Log().SetRecording(true);
        if (row.ecHash == 0) {
            EXPECT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &row.rsa),
                      QMK_E_INVALIDARG);
        } else {
            ECDSACallRecord rec = p256;
            rec.hashBits = row.ecHash;
            // `key` is the RSA key and no EC private key was generated in it, which is harmless
            // only because the hash size must be refused before the key is used.
            EXPECT_EQ(cert->SignECDSA(key.ecPrivate, 1, &rec), QMK_E_INVALIDARG);
        }
        intl_.Log().SetRecording(false);
        EXPECT_TRUE(intl_.Log().Calls().empty()) << "no provider call";
        // Comparing the whole encoding covers both the algorithm identifier and the signature
        // value. A call that set the identifier before validating its arguments would show up
        // here.
        EXPECT_EQ(Encoded(cert.Get()), before) << "nothing changed";
    }
    // Verification bounds keyBits too.
    const RSACallRecord wide{4808, 256};
    // The same 601-byte key size is refused by the verifier as an invalid argument, not as a
    // failed signature.
    EXPECT_EQ(cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&key.rsaPublic), 0, &wide),
              QMK_E_INVALIDARG);
}

TEST_F(IntlCertificates, AProviderRefusalKeepsTheNewAlgorithmAndTheOldSignature) {
    const test::OpensslKey& key = RSAKey();
    Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
    ASSERT_EQ(cert->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&key.rsaPublic)), QMK_OK);
    const RSACallRecord sha256{2048, 256};
    ASSERT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &sha256), QMK_OK);
    const Bytes before = Encoded(cert.Get());
    // The whole BIT STRING is kept, tag and length included, to compare with the one after the
    // failed signing.
    const Bytes signature = test::ElementAtPath(before, {2})->Whole(before);

    // Makes the provider's RSA signing slot fail, so SignRSA gets past its argument checks and the
    // hash before it is refused.
    intl_.Log().FailCall(slot::kSignRSA, 1, 1);
    const RSACallRecord sha512{2048, 512};
    EXPECT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &sha512),
              QMK_E_PROVIDER);
    // The identifier is itself among the signed bytes, so it has to be set before they are hashed
    // and signed. A refusal after that point leaves it in place: the certificate now names SHA-512
    // but still holds the SHA-256 signature, and needs a successful signing to become consistent
    // again.
    EXPECT_EQ(SignatureOid(cert.Get()), kOidSha512WithRsa);
    const Bytes after = Encoded(cert.Get());
    EXPECT_EQ(test::ElementAtPath(after, {2})->Whole(after), signature);

    intl_.Log().FailCall(slot::kVerifyRSA, 1, 1);
    EXPECT_EQ(cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&key.rsaPublic), 0, &sha256),
              QMK_E_PROVIDER);
    // A failure in hashing, the step before signing, is reported with the same code as a failure
    // of the signing itself.
    intl_.Log().FailCall(slot::kHash, 1, 1);
    EXPECT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &sha256),
              QMK_E_PROVIDER);

    // With no provider registered, both operations return QMK_E_ABSENT, a code distinct from that
    // of a provider that refuses.
    frame::Module().intl = nullptr;
    EXPECT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &sha256),
              QMK_E_ABSENT);
    EXPECT_EQ(cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&key.rsaPublic), 0, &sha256),
              QMK_E_ABSENT);
}

// What GetRSAPublicKey reports for each signature algorithm, and the kinds
// of signature each verifier refuses.
TEST_F(IntlCertificates, KeyRecordsFollowTheSignatureAlgorithm) {
    const test::OpensslKey& key = RSAKey();
    Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
    ASSERT_EQ(cert->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&key.rsaPublic)), QMK_OK);
    // Plain rsaEncryption as a signature identifier names no hash and is reported as 160 bits, the
    // SHA-1 size. Identifiers outside the five accepted ones make the whole key read fail, even
    // though the key in the certificate is a valid RSA key.
    const struct {
        const char* signature;
        uint32_t code;
        int32_t hashBits;
    } rows[] = {
        {kOidRsaEncryption, QMK_OK, 160},
        {kOidSha1WithRsa, QMK_OK, 160},
        {kOidSha224WithRsa, QMK_OK, 224},
        {kOidSha256WithRsa, QMK_OK, 256},
        {kOidSha512WithRsa, QMK_OK, 512},
        {"1.2.840.113549.1.1.12", QMK_E_ENCODING, 0},  // SHA-384 with RSA
        {kDSTUSignPolynomial, QMK_E_ENCODING, 0},
        {kOidEcdsaWithSha256, QMK_E_ENCODING, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.signature);
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithm(row.signature, false, &algorithm), QMK_OK);
        ASSERT_EQ(cert->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
        RSAPublicKeyBlock pub;
        // Starts at -1 so that a successful call which left a field unwritten could not pass the
        // checks below.
        RSACallRecord rec{-1, -1};
        EXPECT_EQ(cert->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec), row.code);
        if (row.code == QMK_OK) {
            EXPECT_EQ(rec.keyBits, 2048);
            EXPECT_EQ(rec.hashBits, row.hashBits);
        }
    }
    // The DER of the key info: rsaEncryption with NULL, RSAPublicKey unwrapped.
    const Bytes der = Encoded(cert.Get());
    // In the to-be-signed part of a version 3 certificate, element 6 is the key info, after
    // version, serial, signature, issuer, validity and subject. Its element 0 is the key's
    // algorithm and element 1 the key's BIT STRING.
    const auto keyAlgorithm = test::ElementAtPath(der, {0, 6, 0});
    ASSERT_TRUE(keyAlgorithm);
    EXPECT_EQ(test::ToHex(keyAlgorithm->Whole(der)), "300D06092A864886F70D0101010500");
    const auto keyBits = test::ElementAtPath(der, {0, 6, 1});
    ASSERT_TRUE(keyBits);
    // offset + header is the first content byte, the unused-bits count. The byte after it is the
    // first of the wrapped key, where 0x30 opens the SEQUENCE.
    EXPECT_EQ(der[keyBits->offset + keyBits->header], 0x00) << "no unused bits";
    EXPECT_EQ(der[keyBits->offset + keyBits->header + 1], 0x30) << "RSAPublicKey itself";

    // An elliptic-curve key is no RSA key, and each verifier refuses the
    // other's identifier before the provider is asked.
    const ECDSACallRecord p256 = CurveOf(kP256, 256);
    const test::OpensslKey ec = ECKey(p256);
    ASSERT_EQ(cert->SetECPublicKey(ec.ecPublic, &p256.curve), QMK_OK);
    RSAPublicKeyBlock pub;
    RSACallRecord rec{};
    EXPECT_EQ(cert->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec), QMK_E_ENCODING);
    // Signing with the EC key moves the identifier to ECDSA with SHA-256, which is what VerifyRSA
    // then refuses.
    ASSERT_EQ(cert->SignECDSA(ec.ecPrivate, 1, &p256), QMK_OK);
    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    const RSACallRecord rsa{2048, 256};
    EXPECT_EQ(cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&key.rsaPublic), 0, &rsa),
              QMK_E_ENCODING);
    // Signing with RSA moves the identifier back, now against VerifyECDSA. The subject's EC key
    // stays: signing does not require the signer to match it.
    ASSERT_EQ(cert->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &rsa), QMK_OK);
    // The signing just done went to the provider and was recorded; without this Clear the final
    // check for an empty log would fail.
    intl_.Log().Clear();
    EXPECT_EQ(cert->VerifyECDSA(ec.ecPublic, 0, &p256), QMK_E_ENCODING);
    intl_.Log().SetRecording(false);
    EXPECT_TRUE(intl_.Log().Calls().empty());
}

// The curve of an EC key: by name when the provider's curve has the same
// parameters (the seed aside), explicit otherwise; read back unchanged.
TEST_F(IntlCertificates, ECKeysNameTheCurvesTheProviderKnows) {
    const ECDSACallRecord p256 = CurveOf(kP256, 256);
    const test::OpensslKey key = ECKey(p256);
    ECCurveRecord noSeed = p256.curve;
    // The seed only documents how the curve was generated and takes no part in the arithmetic, so
    // the curve remains P-256.
    std::memset(noSeed.seed, 0, sizeof noSeed.seed);
    ECCurveRecord otherB = p256.curve;
    otherB.b[QMK_EC_NUMBER_BYTES - 1] ^= 0x01;
    ECCurveRecord otherBase = p256.curve;
    otherBase.base[QMK_EC_POINT_BYTES - 1] ^= 0x01;
    // Named P-256 in the parameters: OBJECT IDENTIFIER 1.2.840.10045.3.1.7.
    const std::string named = "06082A8648CE3D030107";
    const struct {
        const char* name;
        const ECCurveRecord* curve;
        bool named;
        // The record expected after decoding. P-256 without its seed comes back with the seed,
        // because only the name is stored and the provider's full record is looked up from it. The
        // explicit curves return exactly as they were given.
        const ECCurveRecord* readBack;
    } rows[] = {
        {"the provider's P-256", &p256.curve, true, &p256.curve},
        {"P-256 without its seed", &noSeed, true, &p256.curve},
        {"another b", &otherB, false, &otherB},
        // A generator of its own is another group for ECDSA: kept explicit.
        {"another base point", &otherBase, false, &otherBase},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
        ASSERT_EQ(cert->SetECPublicKey(key.ecPublic, row.curve), QMK_OK);
        // A stand-in signature, so that the certificate encodes.
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(MakeAlgorithm(kOidEcdsaWithSha256, false, &algorithm), QMK_OK);
        ASSERT_EQ(cert->SetSignatureAlgorithm(algorithm.Get()), QMK_OK);
        const uint8_t stand[] = {0x30, 0x00};
        // The length is counted in bits: 16 for the two bytes of an empty SEQUENCE. Nothing
        // verifies this signature.
        ASSERT_EQ(cert->SetSignatureBits(stand, 16), QMK_OK);
        const Bytes der = Encoded(cert.Get());
        const auto parameters = test::ElementAtPath(der, {0, 6, 0, 1});
        ASSERT_TRUE(parameters);
        // Compares two truth values, so one line covers both cases: named rows must match the
        // identifier and explicit rows must differ from it.
        EXPECT_EQ(test::ToHex(parameters->Whole(der)) == named, row.named);
        const auto point = test::ElementAtPath(der, {0, 6, 1});
        ASSERT_TRUE(point);
        // An uncompressed P-256 point is one form octet and two 32-byte coordinates, 1 + 32 + 32 =
        // 65, although the library's own point buffer has a fixed size for every curve.
        EXPECT_EQ(point->length, 1u + 65u) << "unused-bits octet and the 65-byte point";

        Ref<UACertificate> back = Decoded(der);
        uint8_t pub[QMK_EC_POINT_BYTES];
        ECCurveRecord curve;
        ASSERT_EQ(back->GetECPublicKey(pub, &curve), QMK_OK);
        EXPECT_EQ(std::memcmp(pub, key.ecPublic, sizeof pub), 0);
        EXPECT_EQ(std::memcmp(&curve, row.readBack, sizeof curve), 0);
    }

    Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
    const uint8_t zero[QMK_EC_POINT_BYTES] = {};
    // An all-zero point is refused as an argument, and the next check shows that the refusal
    // leaves the certificate without a key.
    EXPECT_EQ(cert->SetECPublicKey(zero, &p256.curve), QMK_E_INVALIDARG);
    uint8_t pub[QMK_EC_POINT_BYTES];
    ECCurveRecord curve;
    EXPECT_EQ(cert->GetECPublicKey(pub, &curve), QMK_E_NOVALUE) << "no key yet";
    ASSERT_EQ(cert->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&RSAKey().rsaPublic)), QMK_OK);
    // A key of the wrong kind and a missing key give different codes, so callers can tell them
    // apart.
    EXPECT_EQ(cert->GetECPublicKey(pub, &curve), QMK_E_ENCODING) << "an RSA key";
}

// ECDSA verification hashes with the certificate's identifier and hands the
// provider the caller's curve with that hash size.
TEST_F(IntlCertificates, ECDSAVerificationFollowsTheIdentifiersHash) {
    const ECDSACallRecord p384 = CurveOf(kP384, 384);
    const test::OpensslKey key = ECKey(p384);
    Ref<UACertificate> cert = Fields(u"CN=a", u"CN=a");
    ASSERT_EQ(cert->SetECPublicKey(key.ecPublic, &p384.curve), QMK_OK);
    ASSERT_EQ(cert->SignECDSA(key.ecPrivate, 1, &p384), QMK_OK);
    ASSERT_EQ(SignatureOid(cert.Get()), kOidEcdsaWithSha384);

    ECDSACallRecord asked = p384;
    // Deliberately at odds with the certificate, which was signed with SHA-384; using the caller's
    // 256 would hash to another value and fail.
    asked.hashBits = 256;
    intl_.Log().Clear();
    intl_.Log().SetRecording(true);
    EXPECT_EQ(cert->VerifyECDSA(key.ecPublic, 0, &asked), QMK_OK);
    intl_.Log().SetRecording(false);
    const testing::ProviderCall* hash = intl_.Log().LastCallOf(slot::kHash);
    ASSERT_NE(hash, nullptr);
    // The hash slot records the size it was asked for: 384 from the identifier, not 256 from
    // `asked`.
    EXPECT_EQ(hash->scalars.at(1), 384u);
    const testing::ProviderCall* verify = intl_.Log().LastCallOf(slot::kVerifyECDSA);
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(verify->scalars.at(0), 384u);
    // The record as the provider received it, kept as raw bytes. Its size is asserted before the
    // memcpy so that the copy cannot read past the end.
    const Bytes& record = verify->buffers.at(1);
    ASSERT_EQ(record.size(), sizeof(ECDSACallRecord));
    ECDSACallRecord passed;
    std::memcpy(&passed, record.data(), sizeof passed);
    EXPECT_EQ(std::memcmp(&passed.curve, &p384.curve, sizeof passed.curve), 0);
    EXPECT_EQ(passed.hashBits, 384u) << "the record says the hash of this call";
    EXPECT_EQ(asked.hashBits, 256u) << "the caller's record is not written";
}

}  // namespace
}  // namespace qmk::national

namespace qmk::national {
namespace {

// qmk-verify-cert on openssl's RSA and EC certificates: the issuer's key
// kind chooses the check; the output and exit status are those of the
// DSTU 4145 road.
TEST(VerifyCertProgram, RSAAndECCertificates) {
    const std::string program = std::string(QMK_BINARY_DIR) + "/examples/qmk-verify-cert";
    // ReadFile serves here as an existence test: the example program is a separate build target.
    if (!test::ReadFile(program)) GTEST_SKIP() << program << " is not built";
    if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    const std::string d = test::TempDir("verify-cert-intl");
    // The order matters: the leaf step reads leaf.csr, ec.der and ec.key from the steps before it,
    // and the last one converts the rsa.pem of the first.
    const std::string steps[] = {
        "req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/rsa.key -subj /CN=rsa -days 30 -out " +
            d + "/rsa.pem",
        "req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -keyout " + d +
            "/ec.key -subj /CN=ec -days 30 -outform DER -out " + d + "/ec.der",
        "req -new -newkey rsa:2048 -nodes -keyout " + d + "/leaf.key -subj /CN=leaf -out " + d +
            "/leaf.csr",
        "x509 -req -in " + d + "/leaf.csr -inform PEM -CA " + d + "/ec.der -CAform DER -CAkey " +
            d + "/ec.key -set_serial 7 -days 30 -extfile " + d + "/ext.cnf -out " + d + "/leaf.pem",
        "x509 -in " + d + "/rsa.pem -outform DER -out " + d + "/rsa.der",
    };
    // An extension makes `openssl x509 -req` write a version 3 certificate.
    const std::string ext = "basicConstraints = CA:FALSE\n";
    // Has to be written before the loop, because the leaf step names this file with -extfile.
    ASSERT_TRUE(test::WriteFile(d + "/ext.cnf", Bytes(ext.begin(), ext.end())));
    for (const std::string& step : steps) {
        int status = 0;
        const std::string out = RunOpenssl(step, &status);
        ASSERT_EQ(status, 0) << step << "\n" << out;
    }
    Bytes tampered = *test::ReadFile(d + "/rsa.der");
    // The last byte of the DER belongs to the signature value, so the certificate still parses and
    // only its signature is wrong.
    tampered.back() ^= 0x01;
    ASSERT_TRUE(test::WriteFile(d + "/tampered.der", tampered));

    // With one file the certificate is checked with its own key; a second file is the issuer. The
    // expected exit status is 0 for a valid signature, 1 for an invalid one and 2 when the check
    // could not be made.
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* kind;  // the printed key kind of the certificate
        const char* says;
    } rows[] = {
        {"RSA, self-signed, PEM", d + "/rsa.pem", 0, "RSA", "signature: valid"},
        {"P-384, self-signed, DER", d + "/ec.der", 0, "ECDSA", "signature: valid"},
        {"RSA key under the P-384 CA", d + "/leaf.pem " + d + "/ec.der", 0, "RSA",
         "signature: valid"},
        {"changed signature byte", d + "/tampered.der " + d + "/rsa.pem", 1, "RSA",
         "signature: invalid"},
        {"an issuer key of another kind", d + "/leaf.pem", 2, "RSA", "key kind: RSA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string output;
        EXPECT_EQ(test::RunCommand(program + " " + row.args + " 2>&1", &output), row.status)
            << output;
        // The printed kind is that of the certificate's own key, not the issuer's: the leaf under
        // the P-384 CA prints RSA although its signature is ECDSA.
        EXPECT_NE(output.find(std::string("key kind: ") + row.kind), std::string::npos) << output;
        EXPECT_NE(output.find(row.says), std::string::npos) << output;
    }
    std::string output;
    // The leaf given alone counts as its own issuer. Its key is RSA, so the program takes the RSA
    // path and fails while reading the key, before any signature is checked.
    EXPECT_EQ(test::RunCommand(program + " " + d + "/leaf.pem 2>&1", &output), 2);
    // The key record takes its hash size from the certificate's own RSA
    // signature identifier; under an ECDSA signature there is none.
    EXPECT_NE(output.find("reading the issuer's RSA key: result 259"), std::string::npos) << output;
}

}  // namespace
}  // namespace qmk::national
