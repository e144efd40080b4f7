// The sign and verify engine as the national provider sees it: which calls
// the verify and sign roads make with which bytes, the choice between the
// plain and the context forms, the bounds and the realignment.
#include "national/certs/sign_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/params/dstu4145_params.h"
#include "national/params/sbox.h"
#include "providers/national_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

namespace slot = testing::uacsp_slot;
using testing::ProviderInterface;

constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
// Positions in the sample file, so they fit this sample alone. TBSCertificate, header included,
// takes bytes 4 to 440. The signature's two halves start at 461, after the outer algorithm and the
// string headers, and the DKE at 233 lies inside TBSCertificate.
constexpr size_t kTbsOffset = 4;
constexpr size_t kTbsLength = 437;
constexpr size_t kSignatureOffset = 461;
constexpr size_t kSignatureLength = 64;
constexpr size_t kDkeOffset = 233;
constexpr uint32_t kCurveIndex = 6;
// DER of the two identifiers Sign writes.
const std::vector<uint8_t> kPolynomialOidDer = test::FromHex(
    "060B2A862402010101010301"
    "01");
// Differs from the polynomial identifier in its last byte. The content starts with 2A for 1.2 and
// 86 24 for 804 (6 * 128 + 36), and its 11 bytes give the length 0B.
const std::vector<uint8_t> kNormalOidDer = test::FromHex(
    "060B2A862402010101010301"
    "02");

bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

class SignEngineTest : public ::testing::Test {
protected:
    // The provider goes into the module first, so it is in place for whatever the certificate asks
    // of it later.
    void SetUp() override {
        frame::Module().national = provider_.Csp();
        cert_ = New<UACertificate>();
    }
    void TearDown() override {
        // Tests that neither load the sample nor build a certificate leave params_ null. Both
        // objects are released while the module still points at the provider, and the pointer is
        // cleared last.
        if (params_ != nullptr) params_->Release();
        cert_->Release();
        frame::Module().national = nullptr;
    }

    template <class T>
    static T* New() {
        // The cast goes through the interface IASN1TypeEx before it reaches T, so the compiler can
        // adjust the address for a class with several bases. The caller owns the object and must
        // release it.
        return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
    }

    // The sample decoded into cert_, its key and parameters in key_, params_.
    void LoadSample() {
        // The file's bytes stay in sample_ after the decode because tests compare them with what
        // the provider received.
        sample_ = *test::ReadFile(test::SharedPath(kSample));
        ByteBuffer in{static_cast<uint32_t>(sample_.size()), sample_.data()};
        ASSERT_EQ(cert_->Decode(&in), QMK_OK);
        int32_t bits = 0;
        // The parameter object comes back with a reference that belongs to the fixture and is
        // given up in TearDown.
        ASSERT_EQ(cert_->GetDSTUPublicKey(key_, &bits, &params_), QMK_OK);
    }

    // A named-curve parameter object, a key pair of it and a certificate
    // with every field set and the public key stored.
    void BuildUnsigned() {
        params_ = New<UADSTU4145Params>();
        ASSERT_EQ(params_->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        // The S-box is not asked for, as key generation needs only the curve and the point.
        ASSERT_EQ(params_->GetCurve(&curve, &point, nullptr), QMK_OK);
        ASSERT_EQ(provider_.GenerateKeyPair(&curve, &point, privateKey_, key_), 0u);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        serial[19] = 0x2A;
        const SYSTEMTIME from{2024, 3, 0, 1, 8, 0, 0, 0};
        const SYSTEMTIME to{2026, 3, 0, 1, 8, 0, 0, 0};
        ASSERT_EQ(cert_->SetSerialNumber(serial), QMK_OK);
        ASSERT_EQ(cert_->SetIssuerText(u"O=Test CA;CN=Root"), QMK_OK);
        ASSERT_EQ(cert_->SetSubjectText(u"O=Test CA;CN=Leaf"), QMK_OK);
        ASSERT_EQ(cert_->SetValidity(&from, &to), QMK_OK);
        ASSERT_EQ(cert_->SetDSTUPublicKey(key_, curve.m, params_), QMK_OK);
        // Kept for the test that works out the length of the stored signature from it.
        L_ = point.L;
    }

    std::vector<uint8_t> Tbs() {
        // Encodes the certificate as it stands now, so a test that wants the bytes of a certain
        // moment must call this before the next change. The first call, with a null buffer, only
        // reports the size.
        uint32_t n = 0;
        EXPECT_EQ(cert_->EncodeTBSCertificate(nullptr, &n), QMK_OK);
        std::vector<uint8_t> tbs(n);
        EXPECT_EQ(cert_->EncodeTBSCertificate(tbs.data(), &n), QMK_OK);
        return tbs;
    }

    std::string SignatureOID() {
        // The getter hands over a reference, which is released once the text has been copied into
        // the local buffer.
        IX509Algorithm* algorithm = nullptr;
        EXPECT_EQ(cert_->GetSignatureAlgorithm(&algorithm), QMK_OK);
        char oid[64];
        int32_t size = sizeof oid;
        EXPECT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
        algorithm->Release();
        return oid;
    }

    // Declared first, so it exists before SetUp creates the certificate and is destroyed after
    // TearDown has released it.
    test::LiveObjectGuard live_;
    testing::NationalProvider provider_;
    UACertificate* cert_ = nullptr;
    IUADSTU4145Params* params_ = nullptr;
    std::vector<uint8_t> sample_;
    uint8_t key_[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t privateKey_[QMK_DSTU_FIELD_BYTES] = {};
    uint32_t L_ = 0;
};

TEST_F(SignEngineTest, VerifyRoadCallsTheProviderExactlySo) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    // Read before recording starts, so the provider calls made by GetCurve itself do not appear in
    // the sequence checked below. The records start zeroed because one of them is compared byte by
    // byte.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_EQ(params_->GetCurve(&curve, &point, sbox), QMK_OK);

    provider_.Log().SetRecording(true);
    ASSERT_EQ(cert_->Verify(key_, 0, params_), QMK_OK);
    const testing::CallLog& log = provider_.Log();
    // The order carries meaning: parameters are checked before anything is hashed, and the
    // capability is asked for before the choice between the two verify forms.
    EXPECT_EQ(log.SlotSequence(), (std::vector<int>{slot::kCheckParams, slot::kHash,
                                                    slot::kQueryCapability, slot::kVerify}));
    EXPECT_EQ(log.SlotSequence(ProviderInterface::kSecond),
              (std::vector<int>{slot::kGetStandardCurve}))
        << "the curve is named; the S-box comes from the DKE";

    const auto* check = log.LastCallOf(slot::kCheckParams);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(test::ToHex(check->buffers[0]),
              test::ToHex(reinterpret_cast<uint8_t*>(&curve), sizeof curve));

    const auto* hash = log.LastCallOf(slot::kHash);
    ASSERT_NE(hash, nullptr);
    EXPECT_EQ(hash->buffers[0], std::vector<uint8_t>(sample_.begin() + kTbsOffset,
                                                     sample_.begin() + kTbsOffset + kTbsLength))
        << "exactly the TBS bytes of the input";
    EXPECT_EQ(hash->buffers[1], std::vector<uint8_t>(sbox, sbox + sizeof sbox));
    // The unpacking works in place, so the copy has the size of the full S-box from the start and
    // not that of the packed form.
    std::vector<uint8_t> unpacked(sample_.begin() + kDkeOffset,
                                  sample_.begin() + kDkeOffset + QMK_GOST_SBOX_BYTES);
    DKEToSBox(unpacked.data());
    EXPECT_EQ(hash->buffers[1], unpacked) << "the S-box is the sample's DKE unpacked";
    EXPECT_EQ(hash->buffers[2], std::vector<uint8_t>(QMK_GOST_HASH_BYTES, 0));

    const auto* verify = log.LastCallOf(slot::kVerify);
    ASSERT_NE(verify, nullptr);
    // The provider gets a buffer of fixed size: the 64 signature bytes without the OCTET STRING
    // header, then zeros up to 152.
    std::vector<uint8_t> expected(QMK_DSTU_SIGNATURE_BYTES, 0);
    std::copy_n(sample_.begin() + kSignatureOffset, kSignatureLength, expected.begin());
    EXPECT_EQ(verify->buffers[4], expected);
    EXPECT_EQ(verify->buffers[3], std::vector<uint8_t>(key_, key_ + QMK_DSTU_FIELD_BYTES));
}

TEST_F(SignEngineTest, VerifyChoosesPlainOrContextForm) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    // The rows fix the precedence. Without the capability the plain form is used whatever contexts
    // exist. With it, a context on the parameters wins over the provider's default, the default
    // goes into the third word when the parameters have none, and if both are empty the plain form
    // is used again.
    const struct {
        const char* name;
        bool capability;
        uint64_t providerDefault;
        CSPContext paramsContext;
        int slot;
        CSPContext passed;
    } rows[] = {
        {"capability refused", false, 0x55, {{1, 2, 3}}, slot::kVerify, {}},
        {"default context set", true, 0x77, {}, slot::kVerifyWithContext, {{0, 0, 0x77}}},
        {"context on the parameters",
         true,
         0x77,
         {{0, 9, 0}},
         slot::kVerifyWithContext,
         {{0, 9, 0}}},
        {"no context", true, 0, {}, slot::kVerify, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        provider_.SetCapability(QMK_UACSP_CAP_KEY_CONTEXT, row.capability);
        provider_.SetDefaultKeyContext(row.providerDefault);
        void* holder = nullptr;
        ASSERT_EQ(params_->QueryInterface(QMK_IID_IUACSPCtxHolder, &holder), QMK_OK);
        auto* ctx = static_cast<IUACSPCtxHolder*>(holder);
        // All rows share params_, so the context of the row before must go first; otherwise the
        // rows that expect no context on the parameters could still find one.
        ctx->ClearContext(QMK_CSP_CONTEXT_MASK_ALL);
        ctx->SetContext(&row.paramsContext, QMK_CSP_CONTEXT_MASK_ALL);
        ctx->Release();

        // Drops the calls of earlier rows, which would otherwise make the check that the other
        // form was not called fail.
        provider_.Log().Clear();
        provider_.Log().SetRecording(true);
        EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_OK);
        provider_.Log().SetRecording(false);
        const int other = row.slot == slot::kVerify ? slot::kVerifyWithContext : slot::kVerify;
        EXPECT_TRUE(provider_.Log().CallsOf(other).empty());
        const auto* call = provider_.Log().LastCallOf(row.slot);
        ASSERT_NE(call, nullptr);
        if (row.slot == slot::kVerifyWithContext) {
            EXPECT_EQ(
                test::ToHex(call->buffers[0]),
                test::ToHex(reinterpret_cast<const uint8_t*>(&row.passed), sizeof row.passed));
        }
    }
}

TEST_F(SignEngineTest, RefusalsBeforeTheHash) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    // A 153-byte signature: 259 before anything is hashed.
    std::vector<uint8_t> longSignature(QMK_DSTU_SIGNATURE_BYTES + 1, 0x11);
    // The length is given in bits: 8 * 153 = 1224, one byte more than the provider's signature
    // buffer holds.
    ASSERT_EQ(cert_->SetSignature(longSignature.data(), 8 * 153, 1), QMK_OK);
    provider_.Log().SetRecording(true);
    EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_E_ENCODING);
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kHash).empty());
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kVerify).empty());

    // 152 bytes are read and reach the provider (which refuses them: 10).
    std::vector<uint8_t> full(QMK_DSTU_SIGNATURE_BYTES, 0x11);
    // The limit itself is allowed. The result changes from QMK_E_ENCODING to QMK_E_PROVIDER, which
    // shows that the refusal now comes from the provider and not from the length check.
    ASSERT_EQ(cert_->SetSignature(full.data(), 8 * 152, 1), QMK_OK);
    EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_E_PROVIDER);

    // The provider refusing the parameters: 10 and no hash.
    provider_.Log().Clear();
    provider_.Log().FailCall(slot::kCheckParams, 1, 2);
    EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_E_PROVIDER);
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kHash).empty());
}

TEST_F(SignEngineTest, LongIdentifierVerifiesLikeTheShortOne) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    for (const char* oid : {kDSTUSignPolynomialLong, kDSTUSignNormalLong}) {
        SCOPED_TRACE(oid);
        IX509Algorithm* algorithm = nullptr;
        // The getter returns the certificate's own object, so setting the identifier changes the
        // certificate. The two identifiers name different bases and the sample's curve has one,
        // yet both must verify: the identifier is checked for being known, not for matching the
        // curve.
        ASSERT_EQ(cert_->GetSignatureAlgorithm(&algorithm), QMK_OK);
        ASSERT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
        algorithm->Release();
        // Only the outer field changed: the TBS and its signature still hold.
        EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_OK);
    }
}

TEST_F(SignEngineTest, SignedCertificateVerifiesAndOpensslReadsIt) {
    BuildUnsigned();
    provider_.Log().SetRecording(true);
    ASSERT_EQ(cert_->Sign(privateKey_, 1, params_), QMK_OK);
    provider_.Log().SetRecording(false);

    // The identifier is stored in both fields before hashing.
    EXPECT_EQ(SignatureOID(), kDSTUSignPolynomial);
    const auto* hash = provider_.Log().LastCallOf(slot::kHash);
    ASSERT_NE(hash, nullptr);
    // Tbs() encodes the certificate after signing. Equality with the hashed bytes means that
    // nothing inside TBSCertificate was changed after the hash; an identifier stored later would
    // make the new signature fail.
    EXPECT_EQ(hash->buffers[0], Tbs());
    EXPECT_TRUE(Contains(hash->buffers[0], kPolynomialOidDer));
    EXPECT_EQ(hash->buffers[1],
              std::vector<uint8_t>(testing::NationalProvider::DefaultSBox(),
                                   testing::NationalProvider::DefaultSBox() + QMK_GOST_SBOX_BYTES))
        << "parameters without a DKE hash with the default S-box";

    // The signature: an OCTET STRING of two halves of ceil(L/8) bytes.
    ASSERT_NE(L_, 0u);
    // Rounds up to whole bytes: 257 gives 264 / 8 = 33. The stored value is then 2 + 66 = 68 bytes
    // and starts with 04 42. The one-byte length checked below holds for n up to 63.
    const uint32_t n = (L_ + 7) / 8;
    int32_t bits = 0;
    ASSERT_EQ(cert_->GetSignatureBits(nullptr, &bits), QMK_OK);
    std::vector<uint8_t> stored(static_cast<size_t>(bits) / 8);
    ASSERT_EQ(cert_->GetSignatureBits(stored.data(), &bits), QMK_OK);
    ASSERT_EQ(stored.size(), 2 + 2 * n);
    EXPECT_EQ(stored[0], 0x04);
    EXPECT_EQ(stored[1], 2 * n);

    EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_OK);

    // Every field reads back after a round trip through DER.
    ByteBuffer der{0, nullptr};
    ASSERT_EQ(cert_->Encode(&der), QMK_OK);
    // Encode allocates the buffer, so the bytes are copied out and the buffer goes back through
    // FreeBuffer before the tests that could end the function early.
    std::vector<uint8_t> bytes(der.data, der.data + der.length);
    frame::FreeBuffer(&der);
    UACertificate* copy = New<UACertificate>();
    ByteBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
    ASSERT_EQ(copy->Decode(&in), QMK_OK);
    uint8_t serial[QMK_SERIAL_BYTES];
    ASSERT_EQ(copy->GetSerialNumber(serial), QMK_OK);
    EXPECT_EQ(serial[19], 0x2A);
    qmk_wchar_t text[64];
    uint32_t size = 64;
    ASSERT_EQ(copy->GetSubjectText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"O=Test CA;CN=Leaf");
    size = 64;
    ASSERT_EQ(copy->GetIssuerText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"O=Test CA;CN=Root");
    SYSTEMTIME from{}, to{};
    ASSERT_EQ(copy->GetValidity(&from, &to), QMK_OK);
    EXPECT_EQ(from.wYear, 2024);
    EXPECT_EQ(to.wYear, 2026);
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    IUADSTU4145Params* params = nullptr;
    // Key and parameters are taken from the decoded copy, so the Verify below depends on nothing
    // but what the DER carried. The parameter object is a reference of its own and is released
    // with the copy.
    ASSERT_EQ(copy->GetDSTUPublicKey(key, &bits, &params), QMK_OK);
    EXPECT_EQ(test::ToHex(key, sizeof key), test::ToHex(key_, sizeof key_));
    EXPECT_EQ(copy->Verify(key, 0, params), QMK_OK);
    params->Release();
    copy->Release();

    const std::string path = test::TempDir("sign-engine") + "/signed.cer";
    ASSERT_TRUE(test::WriteFile(path, bytes));
    std::string text509;
    const int status =
        test::RunCommand("openssl x509 -inform DER -noout -text -in " + path + " 2>&1", &text509);
    // 127 is the shell's status for a command it cannot find. The skip stands after the library's
    // own checks, so those have run even where the tool is missing.
    if (status == 127) GTEST_SKIP() << "openssl is not available";
    EXPECT_EQ(status, 0) << text509;
    EXPECT_NE(text509.find("CN = Leaf"), std::string::npos) << text509;
    // OpenSSL names the identifier, or shows it dotted where it does not.
    EXPECT_TRUE(text509.find("Signature Algorithm: DSTU 4145-2002 little endian") !=
                    std::string::npos ||
                text509.find("Signature Algorithm: 1.2.804.2.1.1.1.1.3.1.1") != std::string::npos)
        << text509;
}

TEST_F(SignEngineTest, SignWithoutKeyLeavesTheChoiceToTheProvider) {
    BuildUnsigned();
    // The provider holds the key that belongs to key_, while `other` is a different one. With the
    // second argument of Sign at 0 the key passed in must be ignored; had it been used, the
    // signature would not verify with key_.
    provider_.SetOwnKey(privateKey_);
    uint8_t other[QMK_DSTU_FIELD_BYTES];
    std::memset(other, 0x5A, sizeof other);
    provider_.Log().SetRecording(true);
    ASSERT_EQ(cert_->Sign(other, 0, params_), QMK_OK);
    const auto* sign = provider_.Log().LastCallOf(slot::kSign);
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->buffers[3].empty()) << "a null key reaches the provider";
    EXPECT_EQ(cert_->Verify(key_, 0, params_), QMK_OK);
}

TEST_F(SignEngineTest, NormalBasisIdentifierIsStoredBeforeAFailingSignature) {
    BuildUnsigned();
    // A first, successful signature gives the certificate something to lose: its bits are saved in
    // `before` and compared after the failed attempt.
    ASSERT_EQ(cert_->Sign(privateKey_, 1, params_), QMK_OK);
    int32_t bits = 0;
    ASSERT_EQ(cert_->GetSignatureBits(nullptr, &bits), QMK_OK);
    std::vector<uint8_t> before(static_cast<size_t>(bits) / 8);
    ASSERT_EQ(cert_->GetSignatureBits(before.data(), &bits), QMK_OK);

    // The same curve given explicitly without its polynomial reads as
    // normal basis.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(params_->GetCurve(&curve, &point, nullptr), QMK_OK);
    curve.k1 = curve.k2 = curve.k3 = 0;
    auto* normal = New<UADSTU4145Params>();
    ASSERT_EQ(normal->SetCurve(&curve, &point, nullptr), QMK_OK);

    provider_.Log().SetRecording(true);
    provider_.Log().FailCall(slot::kSign, 1, 5);
    EXPECT_EQ(cert_->Sign(privateKey_, 1, normal), QMK_E_PROVIDER);
    // A failed Sign does not undo everything: the new identifier stays while the signature value
    // is still the old one. Since TBSCertificate contains the identifier, that signature covers
    // different bytes, and the certificate has to be signed again before it can verify.
    EXPECT_EQ(SignatureOID(), kDSTUSignNormal);
    const auto* hash = provider_.Log().LastCallOf(slot::kHash);
    ASSERT_NE(hash, nullptr);
    EXPECT_TRUE(Contains(hash->buffers[0], kNormalOidDer));
    std::vector<uint8_t> after(before.size());
    ASSERT_EQ(cert_->GetSignatureBits(after.data(), &bits), QMK_OK);
    EXPECT_EQ(after, before) << "the old signature remains";
    normal->Release();
}

TEST(SignEngineBounds, RealignAndHalfBytes) {
    // L = 257: n = 33; a 76-byte signature has h = 38.
    uint8_t sig[QMK_DSTU_SIGNATURE_BYTES];
    // Each byte holds its own index, so the expected result shows where a byte came from. The rest
    // of the buffer is zero, as it is after reading a shorter signature.
    for (uint32_t i = 0; i < sizeof sig; ++i) sig[i] = static_cast<uint8_t>(i < 76 ? i : 0);
    SignEngine::Realign(sig, 76 * 8, 257);
    std::vector<uint8_t> expected(QMK_DSTU_SIGNATURE_BYTES, 0);
    for (uint32_t i = 0; i < 33; ++i) expected[i] = static_cast<uint8_t>(i);
    // The second half moves from 38 to 33. Bytes 33 to 37 and 71 to 75, the tails of the two
    // halves, are dropped even though they are not zero here, and everything from 66 on must be
    // zero.
    for (uint32_t i = 0; i < 33; ++i) expected[33 + i] = static_cast<uint8_t>(38 + i);
    EXPECT_EQ(std::vector<uint8_t>(sig, sig + sizeof sig), expected);

    // Halves that are not longer than n stay as read.
    uint8_t same[QMK_DSTU_SIGNATURE_BYTES];
    for (uint32_t i = 0; i < sizeof same; ++i) same[i] = static_cast<uint8_t>(i);
    // 64 bytes make halves of 32, and 256 needs 32, so nothing moves. The buffer is filled to its
    // end to show that the bytes behind the signature are not cleared either.
    SignEngine::Realign(same, 64 * 8, 256);
    for (uint32_t i = 0; i < sizeof same; ++i) ASSERT_EQ(same[i], i);

    // 608 is the largest accepted value: 615 / 8 = 76, and two halves fill the 152 bytes exactly.
    // For 0xFFFFFFFF the sum L + 7 would wrap around to 6 in 32 bits and give a half of 0, so the
    // range must be checked before rounding.
    const struct {
        uint32_t L;
        bool fits;
        uint32_t half;
    } rows[] = {
        {0, true, 0}, {257, true, 33}, {608, true, 76}, {609, false, 0}, {0xFFFFFFFF, false, 0}};
    for (const auto& row : rows) {
        uint32_t half = 0;
        EXPECT_EQ(SignEngine::HalfBytes(row.L, &half), row.fits) << row.L;
        if (row.fits) {
            EXPECT_EQ(half, row.half) << row.L;
        }
    }

    EXPECT_TRUE(SignEngine::IsAccepted(kDSTUSignNormalLong, AcceptedIdentifiers::kAll));
    EXPECT_FALSE(SignEngine::IsAccepted(kDSTUSignNormalLong, AcceptedIdentifiers::kShort));
    EXPECT_TRUE(SignEngine::IsAccepted(kDSTUSignNormal, AcceptedIdentifiers::kShort));
    // The polynomial identifier with one more arc: a text that merely starts with an accepted
    // identifier is refused.
    EXPECT_FALSE(SignEngine::IsAccepted("1.2.804.2.1.1.1.1.3.1.1.1", AcceptedIdentifiers::kAll));
}

TEST(SignEngineBounds, EncodeFailureLeavesAnEmptyBuffer) {
    test::LiveObjectGuard live;
    auto* cert = static_cast<UACertificate*>(
        static_cast<IASN1TypeEx*>(asn1::CreateInstance<UACertificate>()));
    // Starts with a false length and a pointer to the variable itself, so the checks below pass
    // only if Encode resets both fields on failure. A caller may then look at the buffer without
    // knowing the result.
    ByteBuffer out{7, reinterpret_cast<uint8_t*>(&out)};
    EXPECT_NE(cert->Encode(&out), QMK_OK) << "a new certificate has no values to encode";
    EXPECT_EQ(out.length, 0u);
    EXPECT_EQ(out.data, nullptr);
    cert->Release();
}

}  // namespace
}  // namespace qmk::national
