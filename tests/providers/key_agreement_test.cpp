// Key agreement, key derivation and the 44-byte key wrap of the national
// test provider against the worked example of an independent national
// implementation (vectors/national-key-agreement.txt), and both sides of an
// agreement through the provider's slots.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>

#include "provider_test_util.h"
#include "providers/dstu4145.h"
#include "providers/gost.h"
#include "providers/national_provider.h"

namespace qmk::test {
namespace {

using testing::DstuCurve;
using testing::NationalProvider;
namespace result = testing::uacsp_result;

constexpr const char* kVectorFile = "vectors/national-key-agreement.txt";
constexpr uint32_t kCurveIndex = 6;  // the example's curve, m = 257
constexpr uint8_t kZeroIV[32] = {};
// The tests pass these as the flag argument of the agreement slots. A set flag goes with the
// file's Z and KEK, a clear one with Z_nocofactor and KEK_nocofactor.
constexpr int32_t kFlagSet = 1, kFlagClear = 0;

// The named values of the vector file, hex in upper case as ToHex writes it.
std::map<std::string, std::string> ExampleValues() {
    std::map<std::string, std::string> values;
    for (const std::string& line : VectorLines(kVectorFile)) {
        std::istringstream in(line);
        std::string name, value;
        // A line with fewer than two fields is skipped, and anything after the second field is
        // ignored. If a name occurs twice, the later value replaces the earlier one.
        if (!(in >> name >> value)) continue;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char can hold.
        for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        values[name] = value;
    }
    return values;
}

// A big-endian hex number as 76 bytes least significant first.
Bytes Field76(const std::string& hex) {
    // An odd digit count gets a leading zero so that digits pair up from the right: "ABC" becomes
    // "0ABC", bytes 0A BC, and the result starts BC 0A 00.
    Bytes be = FromHex(hex.size() % 2 != 0 ? "0" + hex : hex);
    Bytes le(QMK_DSTU_FIELD_BYTES, 0);
    // Short numbers keep the zero fill at their most significant end. A number longer than the
    // field would lose its top bytes without an error.
    for (size_t i = 0; i < be.size() && i < le.size(); ++i) le[i] = be[be.size() - 1 - i];
    return le;
}

struct BnDeleter {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct PointDeleter {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};

// SetUp has a fixed order: the file's values first, then the curve, then the two public keys,
// because Compressed needs both v_ and dstu_. GoogleTest builds a new fixture for each test, so no
// test sees another's changes to these fields.
class KeyAgreementExample : public ::testing::Test {
protected:
    void SetUp() override {
        // A missing vector file skips the test instead of failing it; GTEST_SKIP returns from
        // SetUp and the test body does not run.
        if (!ReadFile(SharedPath(kVectorFile))) GTEST_SKIP() << kVectorFile << " not found";
        v_ = ExampleValues();
        // Names are checked up front because the tests read them with v_[...], which inserts an
        // empty string for a missing key. A misspelt or absent name would otherwise surface later
        // as a confusing comparison with "".
        for (const char* name :
             {"d", "Q_orig.x", "Q_orig.y", "Q_recip.x", "Q_recip.y", "ukm", "SharedInfo", "Z",
              "KEK", "Z_nocofactor", "KEK_nocofactor", "CEK", "IV", "ICV", "wrapped"})
            ASSERT_EQ(v_.count(name), 1u) << name;
        ASSERT_TRUE(testing::StandardDstuCurve(kCurveIndex, &curve_, &point_));
        dstu_ = DstuCurve::Load(curve_, point_);
        ASSERT_TRUE(dstu_);
        // The private key is held least significant byte first in 76 bytes, the form that both
        // ReadPrivateKey and the provider's slots are given.
        d_ = Field76(v_["d"]);
        qOrig_ = Compressed("Q_orig");
        qRecip_ = Compressed("Q_recip");
        sharedInfo_ = FromHex(v_["SharedInfo"]);
        sbox_ = NationalProvider::DefaultSBox();
    }

    // The compressed public key of the point named `name` (x and y given).
    Bytes Compressed(const std::string& name) {
        BIGNUM* x = nullptr;
        BIGNUM* y = nullptr;
        // BN_hex2bn allocates the number when the pointer it is given is null, and returns 0 on
        // failure. That is why x and y must start as null.
        EXPECT_NE(BN_hex2bn(&x, v_[name + ".x"].c_str()), 0);
        EXPECT_NE(BN_hex2bn(&y, v_[name + ".y"].c_str()), 0);
        // The smart pointers take over both numbers here; the raw x and y stay usable until the
        // function returns.
        std::unique_ptr<BIGNUM, BnDeleter> bx(x), by(y);
        std::unique_ptr<EC_POINT, PointDeleter> q(EC_POINT_new(dstu_->Group()));
        Bytes out(QMK_DSTU_FIELD_BYTES, 0);
        EXPECT_EQ(EC_POINT_set_affine_coordinates(dstu_->Group(), q.get(), x, y, nullptr), 1);
        // This separates a wrong coordinate in the file from a fault in compression: a mistyped x
        // or y almost surely gives a point off the curve, and the message names it.
        EXPECT_EQ(EC_POINT_is_on_curve(dstu_->Group(), q.get(), nullptr), 1) << name;
        EXPECT_TRUE(dstu_->Compress(q.get(), out.data()));
        return out;
    }

    Bytes Z(bool withCofactor) {
        // The secret is computed from the originator's side, with the example's d and the
        // recipient's public key. If the key cannot be read, the && below skips SharedSecret, the
        // expectation fails and an empty z is returned.
        std::unique_ptr<BIGNUM, BnDeleter> d(dstu_->ReadPrivateKey(d_.data()));
        Bytes z;
        EXPECT_TRUE(d && dstu_->SharedSecret(d.get(), qRecip_.data(), withCofactor, &z));
        return z;
    }

    std::map<std::string, std::string> v_;
    DSTUCurveRecord curve_;
    DSTUPointRecord point_;
    std::unique_ptr<DstuCurve> dstu_;
    Bytes d_, qOrig_, qRecip_, sharedInfo_;
    // Points at the provider class's default table; the fixture does not free it.
    const uint8_t* sbox_ = nullptr;
};

TEST_F(KeyAgreementExample, AgreedSecretAndKeyEncryptionKeyForBothFlags) {
    struct Row {
        const char* name;
        bool withCofactor;
        const char* z;
        const char* kek;
    } rows[] = {
        {"flag set: the cofactor", true, "Z", "KEK"},
        {"flag clear: no cofactor, Z with a leading zero", false, "Z_nocofactor", "KEK_nocofactor"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes z = Z(row.withCofactor);
        // Comparing the whole buffer as hex makes its length count. If the leading zero byte of
        // Z_nocofactor were dropped, the text would be two digits short and the row would fail.
        EXPECT_EQ(ToHex(z), v_[row.z]);
        uint8_t kek[32];
        // Both rows use the same derivation inputs except Z, so the two KEKs differ only through
        // the cofactor.
        testing::GostAgreementKek(sbox_, kZeroIV, z.data(), z.size(), sharedInfo_.data(),
                                  sharedInfo_.size(), kek);
        EXPECT_EQ(ToHex(kek, 32), v_[row.kek]);
    }
}

TEST_F(KeyAgreementExample, WrapOfTheContentKey) {
    // The KEK comes from the file, not from the agreement, so a failure here points at the MAC or
    // the wrap and not at the derivation.
    Bytes kek = FromHex(v_["KEK"]), cek = FromHex(v_["CEK"]), iv = FromHex(v_["IV"]);
    uint8_t icv[4];
    testing::GostMac(sbox_, kek.data(), cek.data(), cek.size(), icv);
    EXPECT_EQ(ToHex(icv, 4), v_["ICV"]);
    uint8_t wrapped[44];
    // Passing the example's IV makes the output fixed, so all 44 bytes can be compared. The
    // provider draws its own IV, which is why its wraps are checked by unwrapping.
    testing::GostWrapKey(sbox_, kek.data(), cek.data(), iv.data(), wrapped);
    EXPECT_EQ(ToHex(wrapped, 44), v_["wrapped"]);
    uint8_t back[32] = {};
    // Unwrapping is given no IV, so everything it needs besides the KEK and the S-box has to come
    // from the 44 bytes.
    ASSERT_TRUE(testing::GostUnwrapKey(sbox_, kek.data(), wrapped, back));
    EXPECT_EQ(ToHex(back, 32), v_["CEK"]);
}

// The provider's slots open the example's wrapped key, in the plain form
// with the key by value and in the context form with the key bound to the
// context, and refuse it under the other flag or with one byte changed.
TEST_F(KeyAgreementExample, ProviderUnwrapsTheExampleAndRefusesChanges) {
    NationalProvider provider;
    const CSPContext ctx{{0, 0, 0x5EED}};
    // The context form below passes a null private key, so the agreement has to find d through
    // this binding.
    provider.BindContextKey(ctx, d_.data());
    IUACSP* csp = provider.Csp();
    Bytes wrapped = FromHex(v_["wrapped"]);
    // Both forms get the same curve, peer key, shared info and tables. The only difference is
    // where the private key comes from, so they must give the same results.
    auto unwrap = [&](bool withContext, int32_t flag, const Bytes& input, uint8_t* out) {
        return withContext ? csp->AgreeAndUnwrapKeyWithContext(
                                 &ctx, &curve_, &point_, nullptr, qRecip_.data(), flag,
                                 sharedInfo_.data(), static_cast<uint32_t>(sharedInfo_.size()),
                                 sbox_, kZeroIV, sbox_, input.data(), out)
                           : csp->AgreeAndUnwrapKey(&curve_, &point_, d_.data(), qRecip_.data(),
                                                    flag, sharedInfo_.data(),
                                                    static_cast<uint32_t>(sharedInfo_.size()),
                                                    sbox_, kZeroIV, sbox_, input.data(), out);
    };
    for (bool withContext : {false, true}) {
        SCOPED_TRACE(withContext ? "context form" : "plain form");
        uint8_t cek[32] = {};
        ASSERT_EQ(unwrap(withContext, kFlagSet, wrapped, cek), 0u);
        EXPECT_EQ(ToHex(cek, 32), v_["CEK"]);

        uint8_t untouched[32];
        // One buffer serves all five refused calls of a pass, and the check at the end covers them
        // together. 32 bytes of 0xEE print as 64 letters E.
        std::memset(untouched, 0xEE, sizeof untouched);
        // The other flag leads to the other Z and so to another KEK, under which the MAC check
        // fails.
        EXPECT_EQ(unwrap(withContext, kFlagClear, wrapped, untouched), result::kMismatch);
        // The first, a middle and the last of the 44 bytes, so a change is noticed wherever it
        // falls in the wrapped key.
        for (size_t at : {size_t{0}, size_t{20}, size_t{43}}) {
            Bytes changed = wrapped;
            changed[at] ^= 0x01;
            EXPECT_EQ(unwrap(withContext, kFlagSet, changed, untouched), result::kMismatch) << at;
        }
        Bytes otherInfo = sharedInfo_;
        // The shared info goes into the KEK derivation, so one flipped bit there is refused just
        // like a changed wrap. This call uses the plain form in both passes.
        otherInfo.back() ^= 0x01;
        EXPECT_EQ(csp->AgreeAndUnwrapKey(&curve_, &point_, d_.data(), qRecip_.data(), kFlagSet,
                                         otherInfo.data(), static_cast<uint32_t>(otherInfo.size()),
                                         sbox_, kZeroIV, sbox_, wrapped.data(), untouched),
                  result::kMismatch);
        EXPECT_EQ(ToHex(untouched, 32), std::string(64, 'E')) << "a refused unwrap writes nothing";
    }
}

// The provider's wrap is the example's scheme: under the example's KEK
// (flag set) or KEK_nocofactor (flag clear) it unwraps to the content key,
// whatever first-stage IV the provider drew.
TEST_F(KeyAgreementExample, ProviderWrapsUnderTheExampleKek) {
    NationalProvider provider;
    Bytes cek = FromHex(v_["CEK"]);
    for (int32_t flag : {kFlagSet, kFlagClear}) {
        SCOPED_TRACE(flag);
        uint8_t wrapped[44];
        ASSERT_EQ(provider.Csp()->AgreeAndWrapKey(&curve_, &point_, d_.data(), qRecip_.data(), flag,
                                                  sharedInfo_.data(),
                                                  static_cast<uint32_t>(sharedInfo_.size()), sbox_,
                                                  kZeroIV, sbox_, cek.data(), wrapped),
                  0u);
        Bytes kek = FromHex(v_[flag != 0 ? "KEK" : "KEK_nocofactor"]);
        uint8_t back[32] = {};
        // The stand-alone unwrap function is used with the file's KEK, not the provider's unwrap
        // slot, so a mistake that the two slots had in common could not cancel out.
        ASSERT_TRUE(testing::GostUnwrapKey(sbox_, kek.data(), wrapped, back));
        EXPECT_EQ(ToHex(back, 32), v_["CEK"]);
    }
}

// Both sides: the originator (the example's key) wraps for a recipient whose
// key pair the provider made on the same curve; the recipient opens it with
// its own private key and the originator's public key, by value and through
// a context, for both flags.
TEST_F(KeyAgreementExample, RecipientOpensWhatTheOriginatorWrapped) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    uint8_t recipientKey[76], recipientPublic[76];
    ASSERT_EQ(csp->GenerateKeyPair(&curve_, &point_, recipientKey, recipientPublic), 0u);
    // The contexts differ in value, so the provider can keep one key for each: the originator's d
    // and the recipient's new key.
    const CSPContext originatorCtx{{1, 0, 0}}, recipientCtx{{0, 2, 0}};
    provider.BindContextKey(originatorCtx, d_.data());
    provider.BindContextKey(recipientCtx, recipientKey);
    Bytes cek = FromHex(v_["CEK"]);
    const uint32_t infoLength = static_cast<uint32_t>(sharedInfo_.size());
    for (int32_t flag : {kFlagSet, kFlagClear}) {
        for (bool withContext : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "flag " << flag << (withContext ? ", context" : ""));
            uint8_t wrapped[44], back[32] = {};
            // The originator combines d with the recipient's public key; the unwrap below combines
            // the recipient's key with Q_orig. Both products are the same point, so both sides
            // derive the same KEK.
            uint32_t rc =
                withContext ? csp->AgreeAndWrapKeyWithContext(&originatorCtx, &curve_, &point_,
                                                              nullptr, recipientPublic, flag,
                                                              sharedInfo_.data(), infoLength, sbox_,
                                                              kZeroIV, sbox_, cek.data(), wrapped)
                            : csp->AgreeAndWrapKey(&curve_, &point_, d_.data(), recipientPublic,
                                                   flag, sharedInfo_.data(), infoLength, sbox_,
                                                   kZeroIV, sbox_, cek.data(), wrapped);
            ASSERT_EQ(rc, 0u);
            // The unwrap uses the same flag, shared info and tables as the wrap. A difference in
            // the flag or the shared info would give another KEK and a mismatch.
            rc = withContext
                     ? csp->AgreeAndUnwrapKeyWithContext(
                           &recipientCtx, &curve_, &point_, nullptr, qOrig_.data(), flag,
                           sharedInfo_.data(), infoLength, sbox_, kZeroIV, sbox_, wrapped, back)
                     : csp->AgreeAndUnwrapKey(&curve_, &point_, recipientKey, qOrig_.data(), flag,
                                              sharedInfo_.data(), infoLength, sbox_, kZeroIV, sbox_,
                                              wrapped, back);
            ASSERT_EQ(rc, 0u);
            EXPECT_EQ(ToHex(back, 32), v_["CEK"]);
            // A key that is not the recipient's gives the provider's MAC failure.
            uint8_t otherKey[76], otherPublic[76];
            // The stranger's key pair is valid and on the same curve, so the refusal comes from
            // the wrong KEK and not from a malformed key.
            ASSERT_EQ(csp->GenerateKeyPair(&curve_, &point_, otherKey, otherPublic), 0u);
            EXPECT_EQ(csp->AgreeAndUnwrapKey(&curve_, &point_, otherKey, qOrig_.data(), flag,
                                             sharedInfo_.data(), infoLength, sbox_, kZeroIV, sbox_,
                                             wrapped, back),
                      result::kMismatch);
        }
    }
}

}  // namespace
}  // namespace qmk::test
