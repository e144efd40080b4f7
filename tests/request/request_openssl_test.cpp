// Certification requests and openssl, both ways: requests that `openssl req
// -new` writes (RSA 2048 and P-256, with subjectAltName, keyUsage and
// extendedKeyUsage requested and a challenge password) decode, read back
// what `openssl req -text` prints, encode back byte for byte and verify
// through the international provider; requests the library builds and signs
// with RSA and ECDSA pass `openssl req -verify` and show the same subject
// and requested extensions in `openssl req -text`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/alt_name.h"
#include "national/certs/cert_request.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/key_usage.h"
#include "national/params/sbox.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "support/asn1_test_util.h"
#include "support/openssl_keys.h"
#include "support/openssl_text.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using Bytes = std::vector<uint8_t>;

// FindCurve takes the curve by this identifier and gives back an index, which GetCurve then turns
// into the full curve record.
constexpr char kP256[] = "1.2.840.10045.3.1.7";
constexpr char kChallengePasswordOid[] = "1.2.840.113549.1.9.7";

// What openssl is asked to put into its request.
constexpr const char* kRequestConfig = R"([req]
prompt=no
distinguished_name=dn
attributes=attrs
req_extensions=ext
[dn]
C=UA
O=QMK Test
CN=host.example.ua
[attrs]
challengePassword=secret-pass
[ext]
subjectAltName=DNS:host.example.ua,email:admin@example.ua
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth,clientAuth
)";

// Makes an object of a concrete class, so that a test can call methods of T that go beyond a
// single interface. The pointer passes through IASN1TypeEx because the second static_cast steps
// down from that base to T; T has to derive from it. Callers hand the result straight to a Ref.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Joins stderr to stdout, so the returned text holds openssl's messages as well as its normal
// output, and a failed check can print them. The arguments go into the command line as they are,
// without quoting, so a path inside them must not contain spaces.
std::string RunOpenssl(const std::string& args, int* status) {
    std::string output;
    *status = test::RunCommand("openssl " + args + " 2>&1", &output);
    return output;
}

Bytes Encoded(UACertRequest* request) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(request->Encode(&out), QMK_OK);
    // The bytes are copied before FreeBuffer gives the library's buffer back; out.data must not be
    // used after that.
    Bytes der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// Asks for the size with a null buffer first, then fills a string of that size. Cutting at the
// first NUL makes the result the same whether or not the size counts a terminator. Each UTF-16
// unit is narrowed to one char, so this suits ASCII subjects only.
std::string SubjectText(UACertRequest* request) {
    uint32_t size = 0;
    EXPECT_EQ(request->GetSubjectText(nullptr, &size), QMK_OK);
    std::u16string text(size, u'\0');
    EXPECT_EQ(request->GetSubjectText(text.data(), &size), QMK_OK);
    return std::string(text.begin(), std::find(text.begin(), text.end(), u'\0'));
}

// The names of a subjectAltName value as "type:text".
std::vector<std::string> Names(IQmkInterface* value) {
    Ref<IUAAltName> names;
    EXPECT_EQ(names.Query(value, QMK_IID_IUAAltName), QMK_OK);
    std::vector<std::string> out;
    int32_t count = 0;
    // The helper returns a value, so it can't use ASSERT macros, which need a void function. A
    // wrong interface is recorded by the EXPECT above and an empty list goes back, which then also
    // fails the caller's comparison.
    if (!names || names->GetCount(&count) != QMK_OK) return out;
    for (int32_t i = 0; i < count; ++i) {
        int32_t type = 0;
        char text[256] = {};
        int32_t length = 0;
        EXPECT_EQ(names->GetName(i, &type, text, &length), QMK_OK);
        // The number is the GeneralName choice: 2 is a DNS name and 1 an email address, so the
        // config's first name becomes "2:host.example.ua".
        out.push_back(std::to_string(type) + ":" + text);
    }
    return out;
}

std::vector<std::string> Purposes(IQmkInterface* value) {
    Ref<IUAExtKeyUsage> usage;
    EXPECT_EQ(usage.Query(value, QMK_IID_IUAExtKeyUsage), QMK_OK);
    std::vector<std::string> out;
    int32_t count = 0;
    if (!usage || usage->GetCount(&count) != QMK_OK) return out;
    for (int32_t i = 0; i < count; ++i) {
        char oid[kIdentifierTextSize] = {};
        // Goes in as the room in oid, not as zero.
        int32_t size = sizeof oid;
        EXPECT_EQ(usage->GetPurpose(i, oid, &size), QMK_OK);
        out.push_back(oid);
    }
    return out;
}

// Gives 0 if the value is not a key usage, after recording the failure, so the caller's comparison
// with a nonzero mask fails too.
int32_t KeyUsageOf(IQmkInterface* value) {
    Ref<IUAKeyUsage> usage;
    EXPECT_EQ(usage.Query(value, QMK_IID_IUAKeyUsage), QMK_OK);
    int32_t bits = 0;
    if (usage) {
        EXPECT_EQ(usage->GetKeyUsage(&bits), QMK_OK);
    }
    return bits;
}

// Lends its two providers to the frame's module for the length of one test. The module holds plain
// pointers that come from members of the fixture, so TearDown clears them before those members are
// destroyed.
class RequestOpenssl : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the providers are not installed and the test body
        // doesn't run. TearDown still runs and merely sets the pointers to null.
        if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
        frame::Module().intl = intl_.Csp();
        frame::Module().national = national_.Csp();
    }
    void TearDown() override {
        frame::Module().intl = nullptr;
        frame::Module().national = nullptr;
    }

    // Decodes from the caller's vector without copying it first; the const_cast is there only
    // because ByteBuffer holds a non-const pointer. The buffer is borrowed, so it is not passed to
    // FreeBuffer. The request comes back even when decoding fails, with the failure recorded.
    static Ref<UACertRequest> Decoded(const Bytes& input) {
        Ref<UACertRequest> request(New<UACertRequest>());
        ByteBuffer in{static_cast<uint32_t>(input.size()), const_cast<uint8_t*>(input.data())};
        EXPECT_EQ(request->Decode(&in), QMK_OK);
        return request;
    }

    // `openssl req -new` with the config above and `keygen`: the DER, and
    // what `openssl pkey -text` prints of its key.
    Bytes OpensslRequest(const std::string& dir, const std::string& keygen, std::string* text) {
        EXPECT_TRUE(test::WriteFile(dir + "/req.cnf", Bytes(kRequestConfig,
                                                            kRequestConfig +
                                                                std::strlen(kRequestConfig))));
        int status = 0;
        // -nodes leaves the new key unencrypted, so the pkey command below can read it without
        // asking for a passphrase. Its printout comes from the key file and not from the request,
        // which gives the tests a separate source to compare the decoded key with.
        std::string out = RunOpenssl("req -new -config " + dir + "/req.cnf " + keygen +
                                         " -nodes -keyout " + dir + "/key.pem -outform DER -out " +
                                         dir + "/req.der",
                                     &status);
        EXPECT_EQ(status, 0) << out;
        *text = RunOpenssl("pkey -in " + dir + "/key.pem -noout -text", &status);
        EXPECT_EQ(status, 0) << *text;
        auto der = test::ReadFile(dir + "/req.der");
        // An unreadable file gives an empty vector; the tests assert on that before they decode or
        // change bytes at fixed offsets.
        return der ? *der : Bytes{};
    }

    // The requested extensions openssl was asked for, read through the typed slots.
    static void ExpectRequestedExtensions(UACertRequest* request) {
        Ref<IQmkInterface> value;
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_EQ(request->GetSubjectAltNameExt(value.Out()), QMK_OK);
        EXPECT_EQ(Names(value.Get()),
                  (std::vector<std::string>{"2:host.example.ua", "1:admin@example.ua"}));
        ASSERT_EQ(request->GetKeyUsageExt(value.Out()), QMK_OK);
        // In DER the first named bit is the top bit of the byte, so these two usages are encoded
        // as 0xA0. GetKeyUsage counts from the low end instead: 1 << 0 plus 1 << 2 is 0x05.
        EXPECT_EQ(KeyUsageOf(value.Get()), 0x05) << "digitalSignature (bit 0), keyEncipherment (bit 2)";
        ASSERT_EQ(request->GetExtKeyUsageExt(value.Out()), QMK_OK);
        EXPECT_EQ(Purposes(value.Get()),
                  (std::vector<std::string>{"1.3.6.1.5.5.7.3.1", "1.3.6.1.5.5.7.3.2"}));
    }

    // The challenge password: the text of the attribute's one value, a
    // PrintableString or UTF8String.
    static std::string ChallengePassword(UACertRequest* request) {
        Ref<IUAAttribute> attribute;
        EXPECT_EQ(request->GetAttributeByOID(kChallengePasswordOid, 0, attribute.Out()), QMK_OK);
        if (!attribute) return "";
        ByteBuffer value{0, nullptr};
        EXPECT_EQ(attribute->GetValueEncoded(0, &value), QMK_OK);
        const Bytes der(value.data, value.data + value.length);
        frame::FreeBuffer(&value);
        // Tag 0x13 is PrintableString and 0x0C is UTF8String. The second byte must count
        // everything after the two header bytes: "secret-pass" has 11 characters, so the length
        // byte is 0x0B and the whole value takes 13 bytes. Anything else is returned as hex, so
        // that the failed comparison shows it.
        if (der.size() < 2 || (der[0] != 0x13 && der[0] != 0x0C) || der[1] + 2u != der.size())
            return "not a short string: " + test::ToHex(der);
        return std::string(der.begin() + 2, der.end());
    }

    testing::IntlProvider intl_;
    testing::NationalProvider national_;
};

TEST_F(RequestOpenssl, RSARequestOfOpensslReadsBackEncodesAndVerifies) {
    // Declared before every Ref in the test, so it is destroyed after them, once they have let go
    // of their objects.
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("request-openssl-rsa");
    std::string text;
    const Bytes der = OpensslRequest(dir, "-newkey rsa:2048", &text);
    ASSERT_FALSE(der.empty());
    Ref<UACertRequest> request = Decoded(der);

    EXPECT_EQ(Encoded(request.Get()), der) << "decoded bytes are written back";
    // The text has an order of its own: the config lists C, O, CN, yet C comes last here. The byte
    // comparison above is what covers the encoded order.
    EXPECT_EQ(SubjectText(request.Get()), "O=QMK Test;CN=host.example.ua;C=UA");
    int32_t kind = 0;
    ASSERT_EQ(request->GetPublicKeyAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_RSA);
    ASSERT_EQ(request->GetSignatureAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_RSA);

    RSAPublicKeyBlock pub{};
    RSACallRecord rec{};
    ASSERT_EQ(request->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&pub), &rec), QMK_OK);
    EXPECT_EQ(rec.keyBits, 2048);
    EXPECT_EQ(rec.hashBits, 256) << "openssl signs with SHA-256";
    const auto fields = test::ParseOpensslText(text);
    ASSERT_TRUE(fields.count("modulus")) << text;
    // openssl prints a leading zero byte when the top bit of the modulus is set, while the key
    // block has a field of fixed width. The printed bytes are therefore brought to that width,
    // aligned to the right, before the comparison.
    EXPECT_EQ(test::ToHex(pub.modulus, sizeof pub.modulus),
              test::ToHex(test::RightAligned(fields.at("modulus"), sizeof pub.modulus)));
    EXPECT_EQ(ChallengePassword(request.Get()), "secret-pass");
    ExpectRequestedExtensions(request.Get());
    EXPECT_EQ(Encoded(request.Get()), der) << "reading the extensions changes nothing";

    // Both the key and the record are the ones GetRSAPublicKey filled, so verification runs on
    // what was read from the request itself, including the 256-bit hash size.
    EXPECT_EQ(request->VerifyRSA(reinterpret_cast<uint8_t*>(&pub), 0, &rec), QMK_OK);
    Bytes changed = der;
    // Two 4-byte sequence headers and the 3-byte version put the subject at offset 11. Its own
    // header and the 13 bytes of C=UA follow, and the text "QMK Test" starts at 37, so byte 40 is
    // the space, changed from 0x20 to 0x21. No tag or length is touched: the request still decodes
    // and only the signature check fails.
    changed[40] ^= 0x01;  // a byte of the subject
    Ref<UACertRequest> tampered = Decoded(changed);
    EXPECT_EQ(tampered->VerifyRSA(reinterpret_cast<uint8_t*>(&pub), 0, &rec), QMK_E_PROVIDER);
}

TEST_F(RequestOpenssl, P256RequestOfOpensslReadsBackEncodesAndVerifies) {
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("request-openssl-ec");
    std::string text;
    const Bytes der = OpensslRequest(dir, "-newkey ec -pkeyopt ec_paramgen_curve:P-256", &text);
    ASSERT_FALSE(der.empty());
    Ref<UACertRequest> request = Decoded(der);

    EXPECT_EQ(Encoded(request.Get()), der);
    int32_t kind = 0;
    ASSERT_EQ(request->GetPublicKeyAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_ECDSA);
    uint8_t point[QMK_EC_POINT_BYTES];
    ECDSACallRecord rec{};
    // The curve is written straight into the record that VerifyECDSA gets later.
    ASSERT_EQ(request->GetECPublicKey(point, &rec.curve), QMK_OK);
    const auto fields = test::ParseOpensslText(text);
    ASSERT_TRUE(fields.count("pub")) << text;
    EXPECT_EQ(test::ToHex(point, sizeof point),
              test::ToHex(test::RightAligned(fields.at("pub"), sizeof point)));
    uint32_t index = 0;
    ASSERT_NE(intl_.Curves()->FindCurve(kP256, &index), 0);
    ECCurveRecord p256{};
    ASSERT_NE(intl_.Curves()->GetCurve(index, &p256), 0);
    // memcmp covers the whole record, so any bytes a curve leaves unused must match too; both
    // records start zeroed.
    EXPECT_EQ(std::memcmp(&rec.curve, &p256, sizeof p256), 0) << "the named curve";
    EXPECT_EQ(ChallengePassword(request.Get()), "secret-pass");
    ExpectRequestedExtensions(request.Get());

    // GetECPublicKey fills only the point and the curve, so the hash size is still zero and has to
    // be set by hand before verifying.
    rec.hashBits = 256;
    EXPECT_EQ(request->VerifyECDSA(point, 0, &rec), QMK_OK);
    Bytes changed = der;
    // The same offset as in the RSA test: the headers before the subject have the same sizes here,
    // so this is again the space in "QMK Test".
    changed[40] ^= 0x01;
    EXPECT_EQ(Decoded(changed)->VerifyECDSA(point, 0, &rec), QMK_E_PROVIDER);
}

// GetRSAPublicKey tells the hash size only for a request signed with RSA;
// otherwise the record's hash field keeps what the caller put there.
TEST_F(RequestOpenssl, RSAKeyRecordTellsTheHashOnlyOfAnRSASignature) {
    test::LiveObjectGuard live;
    RSAPrivateKeyBlock priv{};
    RSAPublicKeyBlock pub{};
    ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(1024, &priv, &pub));
    Ref<UACertRequest> request(New<UACertRequest>());
    ASSERT_EQ(request->SetSubjectText(u"CN=rsa"), QMK_OK);
    ASSERT_EQ(request->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&pub)), QMK_OK);
    RSAPublicKeyBlock read{};
    // 999 is no real hash size, so finding it afterwards proves the field was left alone. keyBits
    // starts at 0 and must become 1024, which shows that the key size comes from the key and needs
    // no signature.
    RSACallRecord rec{0, 999};
    ASSERT_EQ(request->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&read), &rec), QMK_OK)
        << "not signed yet";
    EXPECT_EQ(rec.keyBits, 1024);
    EXPECT_EQ(rec.hashBits, 999);
    EXPECT_EQ(std::memcmp(&read, &pub, sizeof pub), 0);

    const RSACallRecord sha512{1024, 512};
    ASSERT_EQ(request->SignRSA(reinterpret_cast<const uint8_t*>(&priv), 1, &sha512), QMK_OK);
    // Reset before each read, so that a value left by an earlier call can't pass for a fresh one.
    rec = RSACallRecord{0, 999};
    ASSERT_EQ(request->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&read), &rec), QMK_OK);
    EXPECT_EQ(rec.hashBits, 512);

    uint8_t hash[QMK_GOST_HASH_BYTES];
    // Called for its effect on the request: it switches the signature algorithm to DSTU 4145 while
    // the RSA key stays in place. The 512 reported after SignRSA must therefore disappear, while
    // the key size is still told. The hash itself is not looked at.
    ASSERT_EQ(request->HashToBeSigned(kDSTUSignPolynomial, BuiltInSBox(), hash), QMK_OK);
    rec = RSACallRecord{0, 999};
    ASSERT_EQ(request->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&read), &rec), QMK_OK)
        << "a DSTU 4145 signature algorithm";
    EXPECT_EQ(rec.hashBits, 999);
    EXPECT_EQ(rec.keyBits, 1024);
}

// A request the library builds: subject, key, key usage, extended key usage
// and subjectAltName requested, then signed with RSA or ECDSA.
struct BuildRow {
    // Serves as the test name and as the end of the temporary directory's name, so it must be
    // unique among the rows and hold only letters, digits and underscores.
    const char* name;
    bool rsa;
    uint32_t hashBits;
    const char* opensslDigest;  // what `req -text` names the signature
};

const BuildRow kBuildRows[] = {
    {"rsa_sha256", true, 256, "sha256WithRSAEncryption"},
    {"rsa_sha512", true, 512, "sha512WithRSAEncryption"},
    {"p256_sha256", false, 256, "ecdsa-with-SHA256"},
};

// RequestOpenssl already derives from Test, so only the parameter interface is added; the
// providers and the skip without openssl are inherited.
class LibraryRequest : public RequestOpenssl, public ::testing::WithParamInterface<BuildRow> {};

// Everything requested is set before signing, because the signature covers the subject, the key
// and the extensions. The library verifies its own signature first, then openssl reads the same
// request as PEM.
TEST_P(LibraryRequest, PassesOpensslVerifyAndShowsWhatWasRequested) {
    const BuildRow& row = GetParam();
    test::LiveObjectGuard live;
    Ref<UACertRequest> request(New<UACertRequest>());
    ASSERT_EQ(request->SetSubjectText(u"C=UA;O=QMK Test;CN=library.example.ua"), QMK_OK);

    Ref<IUAKeyUsage> usage;
    ASSERT_EQ(usage.Create(asn1::FactoryOf<UAKeyUsage>(), QMK_IID_IUAKeyUsage), QMK_OK);
    ASSERT_EQ(usage->SetKeyUsage(0x01), QMK_OK);  // digitalSignature
    ASSERT_EQ(request->SetKeyUsageExt(usage.Get()), QMK_OK);
    Ref<IUAExtKeyUsage> purposes;
    ASSERT_EQ(purposes.Create(asn1::FactoryOf<UAExtKeyUsage>(), QMK_IID_IUAExtKeyUsage), QMK_OK);
    ASSERT_EQ(purposes->AddPurpose("1.3.6.1.5.5.7.3.2"), QMK_OK);
    ASSERT_EQ(request->SetExtKeyUsageExt(purposes.Get()), QMK_OK);
    Ref<IUAAltName> names;
    ASSERT_EQ(names.Create(asn1::FactoryOf<UAAltName>(), QMK_IID_IUAAltName), QMK_OK);
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, "library.example.ua"), QMK_OK);
    ASSERT_EQ(request->SetSubjectAltNameExt(names.Get()), QMK_OK);

    if (row.rsa) {
        // This key lives only in this branch; the checks after it need just the signed request,
        // which carries the public key.
        RSAPrivateKeyBlock priv{};
        RSAPublicKeyBlock pub{};
        ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(2048, &priv, &pub));
        ASSERT_EQ(request->SetRSAPublicKey(reinterpret_cast<const uint8_t*>(&pub)), QMK_OK);
        const RSACallRecord rec{2048, static_cast<int32_t>(row.hashBits)};
        ASSERT_EQ(request->SignRSA(reinterpret_cast<const uint8_t*>(&priv), 1, &rec), QMK_OK);
        EXPECT_EQ(request->VerifyRSA(reinterpret_cast<const uint8_t*>(&pub), 0, &rec), QMK_OK);
    } else {
        ECDSACallRecord rec{};
        uint32_t index = 0;
        ASSERT_NE(intl_.Curves()->FindCurve(kP256, &index), 0);
        ASSERT_NE(intl_.Curves()->GetCurve(index, &rec.curve), 0);
        rec.hashBits = row.hashBits;
        // Used here only as storage for the private and public parts that GenerateECKey writes;
        // the curve record must be filled before that call.
        test::OpensslKey key;
        ASSERT_TRUE(testing::IntlProvider::GenerateECKey(rec.curve, key.ecPrivate, key.ecPublic));
        ASSERT_EQ(request->SetECPublicKey(key.ecPublic, &rec.curve), QMK_OK);
        ASSERT_EQ(request->SignECDSA(key.ecPrivate, 1, &rec), QMK_OK);
        EXPECT_EQ(request->VerifyECDSA(key.ecPublic, 0, &rec), QMK_OK);
    }

    const std::string dir = test::TempDir(std::string("request-library-") + row.name);
    ByteBuffer pem{0, nullptr};
    ASSERT_EQ(request->GetPEM(&pem), QMK_OK);
    ASSERT_TRUE(test::WriteFile(dir + "/req.pem", Bytes(pem.data, pem.data + pem.length)));
    frame::FreeBuffer(&pem);

    int status = 0;
    std::string out = RunOpenssl("req -in " + dir + "/req.pem -verify -noout", &status);
    EXPECT_EQ(status, 0) << out;
    // openssl reports the result of the signature check as a message, which reaches this string
    // because RunOpenssl merges stderr into the output.
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
    const std::string text = RunOpenssl("req -in " + dir + "/req.pem -noout -text", &status);
    ASSERT_EQ(status, 0) << text;
    // Each string is searched for on its own, so their order is not checked. The test never asks
    // for critical extensions, so the two "critical" lines show that the library marks key usage
    // and extended key usage that way by itself.
    for (const char* shown :
         {"Subject: C = UA, O = QMK Test, CN = library.example.ua", "Requested Extensions:",
          "X509v3 Key Usage: critical", "Digital Signature", "X509v3 Extended Key Usage: critical",
          "TLS Web Client Authentication", "X509v3 Subject Alternative Name:",
          "DNS:library.example.ua", row.opensslDigest}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
}

// Names each case after its row, such as rsa_sha256, instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Rows, LibraryRequest, ::testing::ValuesIn(kBuildRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qmk::national
