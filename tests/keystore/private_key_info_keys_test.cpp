// The private-key container's ECDSA keys (openssl keys both ways, the
// named-curve search, the key beside a main key of another kind), the RSA
// key size bound, and a container holding four keys that each still sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frame/ref.h"
#include "keystore/private_key_info_test_util.h"
#include "national/certs/certificate.h"
#include "national/keystore/private_key_info.h"
#include "national/params/ec_parameters.h"
#include "support/asn1_test_util.h"
#include "support/openssl_keys.h"
#include "support/openssl_text.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::Owned;
using namespace keystore_test;

// Moves keys of three kinds in and out of UAPrivateKeyInfo and checks them against independent
// sources: openssl's text and file output, the provider's curve records, and real signatures.
// OpensslECKey generates a fresh P-256 key for each of its tests and keeps the file, the two key
// values and the curve for comparison. FourKeyContainer prepares a DSTU 4145 key from the shared
// files and generates the other three, then signs with what a decoded container gives back. The
// RSA size test stands alone and needs just the international provider.
constexpr char kP256[] = "1.2.840.10045.3.1.7";

// The international provider's record of a named curve.
ECCurveRecord ProviderCurve(test::RegisteredIntlProvider& intl, const char* oid) {
    ECCurveRecord curve{};
    uint32_t index = 0;
    // The lookup takes two steps: the OID gives an index, and the index gives the record. Both
    // calls report success by a non-zero result.
    EXPECT_NE(intl->Curves()->FindCurve(oid, &index), 0) << oid;
    EXPECT_NE(intl->Curves()->GetCurve(index, &curve), 0) << oid;
    return curve;
}

// The curve the main key's algorithm names, or "" for explicit parameters.
std::string MainCurveName(UAPrivateKeyInfo& info) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(info.GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IUAECParametersEx> parameters;
    // Reads the algorithm's parameters as an EC parameters object, made by the factory given here.
    EXPECT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<UAECParametersEx>(), 0,
                                         QMK_IID_IUAECParametersEx, parameters.Out()),
              QMK_OK);
    // IsNamedCurve answers through its result code, QMK_OK meaning yes. Explicit parameters
    // therefore end here with an empty string and no test failure.
    if (!parameters || parameters->IsNamedCurve() != QMK_OK) return {};
    char oid[QMK_EC_CURVE_OID_CHARS] = {};
    EXPECT_EQ(parameters->GetCurveOID(oid), QMK_OK);
    return oid;
}

// Compares the records byte by byte, the seed and any unused bytes included. Callers pass records
// that began as zeros, so leftovers cannot make equal curves differ.
bool SameRecord(const ECCurveRecord& left, const ECCurveRecord& right) {
    return std::memcmp(&left, &right, sizeof left) == 0;
}

// An openssl P-256 key written as PKCS #8, and its values as `openssl pkey
// -text` prints them.
class OpensslECKey : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir("keystore-ecdsa");
        // Leaves the key in the directory as ec.pem, which openssl prints below, and as ec.p8,
        // whose bytes the tests compare with.
        ASSERT_TRUE(WriteOpensslKey(dir_, "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "ec"));
        std::string text;
        ASSERT_EQ(test::RunCommand("openssl pkey -in " + dir_ + "/ec.pem -text -noout", &text), 0);
        std::map<std::string, Bytes> values = test::ParseOpensslText(text);
        // The container's key and point buffers have a fixed size with the number at the end, so
        // the shorter values from openssl are padded in front to match.
        priv_ = test::RightAligned(values["priv"], QMK_EC_NUMBER_BYTES);
        pub_ = test::RightAligned(values["pub"], QMK_EC_POINT_BYTES);
        // Looking up a missing label in the map yields an empty value, which padding would turn
        // into plausible zeros. These checks catch output that was not parsed.
        ASSERT_FALSE(values["priv"].empty());
        ASSERT_FALSE(values["pub"].empty());
        file_ = *test::ReadFile(dir_ + "/ec.p8");
        curve_ = ProviderCurve(intl_, kP256);
    }

    // Declared first and so destroyed last, after the provider and the other members.
    test::LiveObjectGuard live_;
    test::RegisteredIntlProvider intl_;
    std::string dir_;
    Bytes file_, priv_, pub_;
    ECCurveRecord curve_{};
};

// Decodes openssl's file, expects the same bytes when it is encoded again, and compares each part
// of the key with what openssl printed.
TEST_F(OpensslECKey, ReadsAsTheMainKeyAndWritesBack) {
    Owned<UAPrivateKeyInfo> info;
    ASSERT_EQ(DecodeBytes(info.Get(), file_), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(info->Value()), file_);
    int32_t dstu = -1, rsa = -1, mask = -1;
    // GetKeyKinds reports on DSTU 4145 and RSA, so an ECDSA key gives two zeros here and shows up
    // in the mask instead.
    ASSERT_EQ(info->GetKeyKinds(&dstu, &rsa), QMK_OK);
    EXPECT_EQ(dstu, 0);
    EXPECT_EQ(rsa, 0);
    ASSERT_EQ(info->GetKeyKindMask(&mask), QMK_OK);
    EXPECT_EQ(mask, QMK_KIND_ECDSA);

    uint8_t key[QMK_EC_NUMBER_BYTES], pub[QMK_EC_POINT_BYTES];
    int32_t bits = 0, hasPublic = 0;
    ECCurveRecord curve{};
    ASSERT_EQ(info->GetECDSAPrivateKey(key, &bits, &hasPublic, pub, &curve), QMK_OK);
    EXPECT_EQ(Bytes(key, key + sizeof key), priv_);
    EXPECT_EQ(bits, 256);
    EXPECT_EQ(hasPublic, 1);
    EXPECT_EQ(Bytes(pub, pub + sizeof pub), pub_);
    EXPECT_TRUE(SameRecord(curve, curve_));
    // The optional outputs may be left out.
    ASSERT_EQ(info->GetECDSAPrivateKey(key, nullptr, nullptr, nullptr, &curve), QMK_OK);
    // The key buffer and the curve record are the two outputs that must be given; the bit count,
    // the public key flag and the public key may be null.
    EXPECT_EQ(info->GetECDSAPrivateKey(nullptr, &bits, nullptr, nullptr, &curve), QMK_E_INVALIDARG);
    EXPECT_EQ(info->GetECDSAPrivateKey(key, &bits, nullptr, nullptr, nullptr), QMK_E_INVALIDARG);
}

// The container built from openssl's values is openssl's own file (the curve
// named in the algorithm, none inside the key) and openssl reads it.
TEST_F(OpensslECKey, BuiltContainerIsOpensslsFile) {
    Owned<UAPrivateKeyInfo> info;
    // The container is empty, so the key becomes its main key, as the identifier on the next line
    // shows.
    ASSERT_EQ(info->SetECDSAPrivateKey(priv_.data(), pub_.data(), &curve_), QMK_OK);
    EXPECT_EQ(MainKeyOID(*info.Get()), "1.2.840.10045.2.1");
    EXPECT_EQ(MainCurveName(*info.Get()), kP256);
    const Bytes der = test::EncodeBytes(info->Value());
    // Byte equality also fixes the details openssl chooses, such as naming the curve once and
    // including the public key.
    EXPECT_EQ(der, file_);
    ASSERT_TRUE(test::WriteFile(dir_ + "/built.p8", der));
    std::string text;
    // Error output is joined to the text so that a failed check prints openssl's own message.
    EXPECT_EQ(test::RunCommand(
                  "openssl pkey -inform DER -in " + dir_ + "/built.p8 -check -noout 2>&1", &text),
              0)
        << text;
    // Without the public key openssl still reads the key.
    ASSERT_EQ(info->SetECDSAPrivateKey(priv_.data(), nullptr, &curve_), QMK_OK);
    ASSERT_TRUE(test::WriteFile(dir_ + "/nopub.p8", test::EncodeBytes(info->Value())));
    ASSERT_EQ(
        test::RunCommand("openssl pkey -inform DER -in " + dir_ + "/nopub.p8 -text -noout", &text),
        0);
    EXPECT_EQ(test::RightAligned(test::ParseOpensslText(text)["priv"], QMK_EC_NUMBER_BYTES), priv_);
    int32_t hasPublic = -1;
    uint8_t key[QMK_EC_NUMBER_BYTES];
    ECCurveRecord curve{};
    ASSERT_EQ(info->GetECDSAPrivateKey(key, nullptr, &hasPublic, nullptr, &curve), QMK_OK);
    EXPECT_EQ(hasPublic, 0);
}

// A curve is stored by name only when every field the provider lists
// matches, the base point included; the seed is not compared.
TEST_F(OpensslECKey, CurveIsNamedOnlyWhenEveryFieldButTheSeedMatches) {
    // The change is applied to a copy of the provider's curve, and named tells whether the stored
    // curve may still go by its OID.
    struct Row {
        const char* what;
        std::function<void(ECCurveRecord&)> change;
        bool named;
    };
    // Each alteration is as small as possible: a single bit in the last byte of a field, or a
    // cofactor of 2 where P-256 has 1. A comparison that skipped a field would therefore still
    // name the curve and fail its row.
    const Row rows[] = {
        {"same curve", [](ECCurveRecord&) {}, true},
        {"seed differs", [](ECCurveRecord& c) { c.seed[QMK_EC_NUMBER_BYTES - 1] ^= 1; }, true},
        {"base point differs", [](ECCurveRecord& c) { c.base[QMK_EC_POINT_BYTES - 1] ^= 1; },
         false},
        {"order differs", [](ECCurveRecord& c) { c.order[QMK_EC_NUMBER_BYTES - 1] ^= 2; }, false},
        {"b differs", [](ECCurveRecord& c) { c.b[QMK_EC_NUMBER_BYTES - 1] ^= 1; }, false},
        {"cofactor differs", [](ECCurveRecord& c) { c.cofactor = 2; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ECCurveRecord curve = curve_;
        row.change(curve);
        Owned<UAPrivateKeyInfo> info;
        ASSERT_EQ(info->SetECDSAPrivateKey(priv_.data(), pub_.data(), &curve), QMK_OK);
        EXPECT_EQ(MainCurveName(*info.Get()), row.named ? kP256 : "");
        // Explicit parameters read back as they were given.
        Ref<UAPrivateKeyInfo> decoded = RoundTrip(*info.Get());
        uint8_t key[QMK_EC_NUMBER_BYTES];
        ECCurveRecord read{};
        ASSERT_EQ(decoded->GetECDSAPrivateKey(key, nullptr, nullptr, nullptr, &read), QMK_OK);
        // A named curve is read back from the provider's record, so the altered seed of the second
        // row is not kept and curve_ is expected. Explicit parameters carry the given values, and
        // the altered record itself must return.
        EXPECT_TRUE(SameRecord(read, row.named ? curve_ : curve));
        EXPECT_EQ(Bytes(key, key + sizeof key), priv_);
    }
}

// A key of all zeros is stored and read back without an error, with a bit count of 0. Just null
// pointers for the key or the curve are refused.
TEST_F(OpensslECKey, KeyOfZerosHasNoBits) {
    Owned<UAPrivateKeyInfo> info;
    const uint8_t zero[QMK_EC_NUMBER_BYTES] = {};
    ASSERT_EQ(info->SetECDSAPrivateKey(zero, nullptr, &curve_), QMK_OK);
    uint8_t key[QMK_EC_NUMBER_BYTES];
    // Starts at -1 so that the expected 0 must have been written by the call.
    int32_t bits = -1;
    ECCurveRecord curve{};
    ASSERT_EQ(info->GetECDSAPrivateKey(key, &bits, nullptr, nullptr, &curve), QMK_OK);
    EXPECT_EQ(bits, 0);
    EXPECT_EQ(Bytes(key, key + sizeof key), Bytes(sizeof key, 0));
    EXPECT_EQ(info->SetECDSAPrivateKey(nullptr, nullptr, &curve_), QMK_E_INVALIDARG);
    EXPECT_EQ(info->SetECDSAPrivateKey(zero, nullptr, nullptr), QMK_E_INVALIDARG);
}

// Beside a DSTU 4145 main key the ECDSA key goes into its attribute with its
// curve inside; the main key stays.
TEST_F(OpensslECKey, KeyBesideADSTUMainKeyKeepsItsCurve) {
    QMK_REQUIRE_SHARED(kKeyFile);
    test::RegisteredNationalProvider national;
    Owned<UAPrivateKeyInfo> info;
    const Bytes file = Read(kKeyFile);
    ASSERT_EQ(DecodeBytes(info.Get(), file), QMK_OK);
    uint8_t key[QMK_EC_NUMBER_BYTES];
    ECCurveRecord curve{};
    // Before the key is added, asking for it finds nothing: the DSTU 4145 main key is not taken
    // for an ECDSA key.
    EXPECT_EQ(info->GetECDSAPrivateKey(key, nullptr, nullptr, nullptr, &curve), QMK_E_ABSENT);
    const std::string mainOid = MainKeyOID(*info.Get());

    ASSERT_EQ(info->SetECDSAPrivateKey(priv_.data(), pub_.data(), &curve_), QMK_OK);
    EXPECT_EQ(MainKeyOID(*info.Get()), mainOid);
    int32_t mask = 0;
    ASSERT_EQ(info->GetKeyKindMask(&mask), QMK_OK);
    // Both kinds are now present, while the unchanged main identifier above shows that the new key
    // did not take the main place.
    EXPECT_EQ(mask, QMK_KIND_DSTU4145 | QMK_KIND_ECDSA);

    Ref<UAPrivateKeyInfo> decoded = RoundTrip(*info.Get());
    uint8_t pub[QMK_EC_POINT_BYTES];
    int32_t bits = 0, hasPublic = 0;
    // Reads the key from the attribute; the curve comes out complete although the main key's
    // algorithm belongs to another kind of key.
    ASSERT_EQ(decoded->GetECDSAPrivateKey(key, &bits, &hasPublic, pub, &curve), QMK_OK);
    EXPECT_EQ(Bytes(key, key + sizeof key), priv_);
    EXPECT_EQ(Bytes(pub, pub + sizeof pub), pub_);
    EXPECT_EQ(bits, 256);
    EXPECT_TRUE(SameRecord(curve, curve_));
    // The DSTU 4145 main key reads as before.
    Owned<UAPrivateKeyInfo> original;
    // Decodes the file afresh for the expected values, since info has been changed since it was
    // read.
    ASSERT_EQ(DecodeBytes(original.Get(), file), QMK_OK);
    uint8_t dstu[QMK_DSTU_PRIVATE_KEY_BYTES], expected[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t dstuBits = 0, expectedBits = 0;
    Ref<IUADSTU4145Params> params, expectedParams;
    ASSERT_EQ(decoded->GetDSTUPrivateKey(dstu, &dstuBits, params.Out()), QMK_OK);
    ASSERT_EQ(original->GetDSTUPrivateKey(expected, &expectedBits, expectedParams.Out()), QMK_OK);
    EXPECT_EQ(Bytes(dstu, dstu + sizeof dstu), Bytes(expected, expected + sizeof expected));
    EXPECT_EQ(dstuBits, expectedBits);
}

// RSA key sizes outside 1-4800 bits are refused before anything changes.
TEST(PrivateKeyInfoKeys, RSAKeySizeIsBounded) {
    test::LiveObjectGuard live;
    test::RegisteredIntlProvider intl;
    RSAPrivateKeyBlock block{};
    RSAPublicKeyBlock pub{};
    // One 1024-bit key serves all rows. The bit count in a row is just the size declared with the
    // block, not the size of this key.
    ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(1024, &block, &pub));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
    struct Row {
        int32_t bits;
        uint32_t rc;
    };
    // 1 and 4800 are the ends of the accepted range, 0 and 4801 the nearest refused counts. A
    // negative and a very large count must be refused as well.
    const Row rows[] = {{1024, QMK_OK},
                        {4800, QMK_OK},
                        {1, QMK_OK},
                        {0, QMK_E_INVALIDARG},
                        {-1024, QMK_E_INVALIDARG},
                        {4801, QMK_E_INVALIDARG},
                        {1 << 30, QMK_E_INVALIDARG}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        // Covers both places a key can go: with the RSA identifier it is the main key, with the
        // DSTU 4145 identifier it is kept beside a main key of another kind. The bound must hold
        // in both.
        for (const char* mainOid : {"1.2.840.113549.1.1.1", "1.2.804.2.1.1.1.1.3.1.1"}) {
            SCOPED_TRACE(mainOid);
            Owned<UAPrivateKeyInfo> info;
            // The main key content is an empty SEQUENCE, enough to have an encoding to compare
            // with after a refusal.
            SetMainKey(*info.Get(), mainOid, {0x30, 0x00});
            const Bytes before = test::EncodeBytes(info->Value());
            // The first number is the size in bits. The second must come back as it was given,
            // which the 3 makes visible.
            const int32_t keyInfo[2] = {row.bits, 3};
            ASSERT_EQ(info->SetRSAPrivateKey(bytes, keyInfo), row.rc);
            if (row.rc != QMK_OK) {
                EXPECT_EQ(test::EncodeBytes(info->Value()), before);
                continue;
            }
            RSAPrivateKeyBlock read{};
            int32_t bits = 0;
            int32_t readInfo[2] = {};
            ASSERT_EQ(info->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&read), &bits, readInfo),
                      QMK_OK);
            EXPECT_EQ(readInfo[0], row.bits);
            EXPECT_EQ(readInfo[1], 3);
            // The whole block is compared: even with 1 declared bit, no part of the key is cut
            // off.
            EXPECT_EQ(std::memcmp(&read, &block, sizeof block), 0);
        }
    }
}

// A container with a DSTU 4145 main key, a second DSTU 4145 key for key
// agreement, an RSA key and an ECDSA key, built by moving keys about, keeps
// every key usable: each signs and its signature verifies.
class FourKeyContainer : public ::testing::Test {
protected:
    void SetUp() override {
        QMK_REQUIRE_SHARED(kKeyFile);
        QMK_REQUIRE_SHARED(kCertFile);
        Owned<UAPrivateKeyInfo> file;
        ASSERT_EQ(DecodeBytes(file.Get(), Read(kKeyFile)), QMK_OK);
        // The private key comes from the key file and its public key from the certificate below,
        // so a later signature check proves that the two still belong together.
        ASSERT_EQ(file->GetDSTUPrivateKey(mainKey_, &mainBits_, params_.Out()), QMK_OK);
        Owned<UACertificate> cert;
        ASSERT_EQ(DecodeBytes(cert.Get(), Read(kCertFile)), QMK_OK);
        int32_t publicBits = 0;
        Ref<IUADSTU4145Params> certParams;
        ASSERT_EQ(cert->GetDSTUPublicKey(mainPublic_, &publicBits, certParams.Out()), QMK_OK);
        uint8_t sbox[QMK_GOST_SBOX_BYTES];
        // The curve and base point of the file's own parameters are used to generate the second
        // DSTU 4145 key, so both keys share them.
        ASSERT_EQ(params_->GetCurve(&curve_, &point_, sbox), QMK_OK);
        ASSERT_EQ(national_->Csp()->GenerateKeyPair(&curve_, &point_, agreeKey_, agreePublic_),
                  QMK_OK);
        // The key's octets up to its last non-zero byte.
        const uint8_t* end = agreeKey_ + sizeof agreeKey_;
        while (end != agreeKey_ && end[-1] == 0) --end;
        // Rounds to whole bytes: if the last non-zero byte is at index 32, end is 33 bytes in and
        // the count is 264.
        agreeBits_ = static_cast<int32_t>(8 * (end - agreeKey_));
        // A count of 0 would be refused by SetDSTUKeyAttribute later on, so it stops the test
        // here.
        ASSERT_GT(agreeBits_, 0);
        ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(1024, &rsaKey_, &rsaPublic_));
        // This record, with the provider's curve, is used to verify; signing later uses the curve
        // that comes out of the container.
        ec_.curve = ProviderCurve(intl_, kP256);
        ec_.hashBits = 256;
        ASSERT_TRUE(testing::IntlProvider::GenerateECKey(ec_.curve, ecKey_, ecPublic_));
    }

    test::LiveObjectGuard live_;
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
    uint8_t mainKey_[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    uint8_t mainPublic_[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t mainBits_ = 0;
    Ref<IUADSTU4145Params> params_;
    DSTUCurveRecord curve_{};
    DSTUPointRecord point_{};
    uint8_t agreeKey_[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    uint8_t agreePublic_[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t agreeBits_ = 0;
    RSAPrivateKeyBlock rsaKey_{};
    RSAPublicKeyBlock rsaPublic_{};
    ECDSACallRecord ec_{};
    uint8_t ecKey_[QMK_EC_NUMBER_BYTES] = {};
    uint8_t ecPublic_[QMK_EC_POINT_BYTES] = {};
};

TEST_F(FourKeyContainer, EveryKeyStillSigns) {
    // ECDSA and RSA main keys first, each moved aside by the next main key.
    Owned<UAPrivateKeyInfo> built;
    // In an empty container the ECDSA key takes the main place, with its curve named in the
    // algorithm.
    ASSERT_EQ(built->SetECDSAPrivateKey(ecKey_, ecPublic_, &ec_.curve), QMK_OK);
    // The DSTU 4145 key becomes the main key. The ECDSA key must survive this together with its
    // curve, as the mask and the signature below show.
    ASSERT_EQ(built->SetDSTUPrivateKey(mainKey_, mainBits_, params_.Get()), QMK_OK);
    // Without key information the size is not stated here, yet 1024 bits are expected on reading
    // below.
    ASSERT_EQ(built->SetRSAPrivateKey(reinterpret_cast<const uint8_t*>(&rsaKey_), nullptr), QMK_OK);
    // The second DSTU 4145 key goes into its own attribute; unlike SetDSTUPrivateKey this leaves
    // the main key alone.
    ASSERT_EQ(built->SetDSTUKeyAttribute(agreeKey_, agreeBits_), QMK_OK);
    int32_t mask = 0;
    ASSERT_EQ(built->GetKeyKindMask(&mask), QMK_OK);
    EXPECT_EQ(mask, QMK_KIND_DSTU4145 | QMK_KIND_RSA | QMK_KIND_ECDSA);
    int32_t dstu = 0, rsa = 0;
    ASSERT_EQ(built->GetKeyKinds(&dstu, &rsa), QMK_OK);
    EXPECT_EQ(dstu, QMK_KIND_DSTU4145);
    EXPECT_EQ(rsa, QMK_KIND_RSA);

    // All keys are taken from the decoded copy from here on, so the signatures prove what was
    // encoded and not what the built object still holds.
    Ref<UAPrivateKeyInfo> info = RoundTrip(*built.Get());
    // The DSTU 4145 main key is the certificate's.
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t bits = 0;
    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info->GetDSTUPrivateKey(key, &bits, params.Out()), QMK_OK);
    EXPECT_EQ(bits, mainBits_);
    // Signs with the key that was read and verifies with the certificate's public key.
    ExpectDSTUSigns(national_->Csp(), curve_, point_, key, mainPublic_);
    // The key-agreement key.
    ASSERT_EQ(info->GetDSTUKeyAttribute(key, &bits), QMK_OK);
    EXPECT_EQ(bits, agreeBits_);
    // Confirms that the key belongs to the public key generated in SetUp, which also rules out
    // that the main key was returned in its place.
    EXPECT_EQ(national_->Csp()->CheckKeyPair(&curve_, &point_, key, agreePublic_), QMK_OK);
    ExpectDSTUSigns(national_->Csp(), curve_, point_, key, agreePublic_);

    // The RSA key.
    IIntlCSP* csp = intl_->Csp();
    RSAPrivateKeyBlock rsaKey{};
    int32_t rsaBits = 0;
    int32_t rsaInfo[2] = {};
    ASSERT_EQ(info->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&rsaKey), &rsaBits, rsaInfo),
              QMK_OK);
    EXPECT_EQ(rsaBits, 1024);
    uint8_t hash[32] = {0x77, 1};
    uint8_t rsaSignature[600];
    // States a 1024-bit key and a 256-bit hash, matching the generated key and the 32 bytes of
    // hash.
    const RSACallRecord record{1024, 256};
    ASSERT_EQ(csp->SignRSA(hash, &record, reinterpret_cast<const uint8_t*>(&rsaKey), rsaSignature),
              QMK_OK);
    // Verifies with the public block from key generation, not with anything read from the
    // container, so a damaged private key cannot vouch for itself.
    EXPECT_EQ(
        csp->VerifyRSA(hash, &record, reinterpret_cast<const uint8_t*>(&rsaPublic_), rsaSignature),
        QMK_OK);

    // The ECDSA key with its curve.
    uint8_t ecKey[QMK_EC_NUMBER_BYTES], ecPublic[QMK_EC_POINT_BYTES];
    int32_t hasPublic = 0;
    ECDSACallRecord ec{};
    ec.hashBits = 256;
    // Fills ec.curve from the container, so a curve lost or changed when the key was moved would
    // spoil the signature.
    ASSERT_EQ(info->GetECDSAPrivateKey(ecKey, &bits, &hasPublic, ecPublic, &ec.curve), QMK_OK);
    EXPECT_EQ(hasPublic, 1);
    uint8_t rs[2 * QMK_EC_NUMBER_BYTES];
    ASSERT_EQ(csp->SignECDSA(256, hash, &ec, ecKey, rs), QMK_OK);
    // Uses the provider's curve and the generated public key, both independent of the container.
    EXPECT_EQ(csp->VerifyECDSA(256, hash, &ec_, ecPublic_, rs), QMK_OK);
    // With one bit of the hash flipped both signatures must fail, which shows that the successful
    // checks above really depended on the hash.
    hash[0] ^= 1;
    EXPECT_NE(csp->VerifyECDSA(256, hash, &ec_, ecPublic_, rs), QMK_OK);
    EXPECT_NE(
        csp->VerifyRSA(hash, &record, reinterpret_cast<const uint8_t*>(&rsaPublic_), rsaSignature),
        QMK_OK);
}

}  // namespace
}  // namespace qmk::national
