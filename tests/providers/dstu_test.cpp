// DSTU 4145 of the national test provider: the standard curves against the
// published table, signing and verification on every curve, the real
// national files of ../shared/samples, parameter checks and key agreement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "provider_test_util.h"
#include "providers/dstu4145.h"
#include "providers/national_provider.h"

namespace qmk::test {
namespace {

using testing::NationalProvider;
namespace result = testing::uacsp_result;

// Drives DSTU 4145 through the two interfaces of NationalProvider: Params() hands out curve
// records and Csp() does the signing, checking and key agreement. A test first gets or builds a
// curve record and a point record, then passes the pair to the calls that follow, some of which
// write the point's L back. Numbers travel least significant byte first in fixed buffers, 76 bytes
// for a field element or key and 152 for a signature, with zeros above the value. The two
// interfaces report differently: Csp() calls answer 0 for success, while GetStandardCurve answers
// 0 for failure.
constexpr uint8_t kZeroIV[32] = {};

// A big-endian hex number as `width` bytes least significant first.
Bytes LittleEndian(std::string hex, size_t width) {
    // The missing digit goes in front, which keeps the value: "5FF" becomes "05FF", not "5FF0".
    if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
    Bytes be = FromHex(hex);
    Bytes le(width, 0);
    // With width 4, "0102" is read as 01 02 and stored as 02 01 00 00. The loop stops at the
    // shorter of the two lengths, so a short number keeps its zero padding.
    for (size_t i = 0; i < be.size() && i < width; ++i) le[i] = be[be.size() - 1 - i];
    return le;
}

// One row of the table. The last four fields stay as the hex text of the file, most significant
// digit first, and go through LittleEndian before they are compared with a record.
struct PublishedCurve {
    int index = 0, m = 0, a = 0;
    // Exponents of the middle terms of the field polynomial, in the order k1, k2, k3 of the curve
    // record; absent terms are left out, not stored as zero.
    std::vector<int> poly;
    std::string b, gx, gy, n;
};

// Splits each line on white space in the fixed order index, m, polynomial, a, b, gx, gy, n, so the
// exponent list must contain no blanks.
std::vector<PublishedCurve> PublishedCurves() {
    std::vector<PublishedCurve> out;
    for (const std::string& line : VectorLines("vectors/dstu4145-curves.txt")) {
        std::istringstream in(line);
        PublishedCurve c;
        std::string poly;
        // A line with too few fields, or with text in a number column, is dropped without a word;
        // the caller's check for ten curves is what notices a lost row.
        if (!(in >> c.index >> c.m >> poly >> c.a >> c.b >> c.gx >> c.gy >> c.n)) continue;
        std::istringstream ps(poly);
        for (std::string k; std::getline(ps, k, ',');) c.poly.push_back(std::stoi(k));
        out.push_back(c);
    }
    return out;
}

// Bit length of a number stored least significant byte first, found from its highest nonzero byte.
// For 00 01 00 that is byte 1, giving 8 * 1 + (32 - 31) = 9.
int BitLength(const Bytes& le) {
    // The test comes before the decrement, so the unsigned index ends at 0 without wrapping. The
    // nonzero check also matters for __builtin_clz, which is undefined for 0.
    for (size_t i = le.size(); i-- > 0;)
        if (le[i] != 0) return static_cast<int>(8 * i) + (32 - __builtin_clz(le[i]));
    return 0;
}

TEST(DstuCurves, StandardCurvesMatchThePublishedTable) {
    QMK_REQUIRE_SHARED("vectors/dstu4145-curves.txt");
    std::vector<PublishedCurve> curves = PublishedCurves();
    // Without the exact count, an empty or half-parsed file would pass simply by running fewer
    // rounds.
    ASSERT_EQ(curves.size(), 10u);
    NationalProvider provider;
    for (const PublishedCurve& pc : curves) {
        SCOPED_TRACE(pc.index);
        DSTUCurveRecord curve;
        DSTUPointRecord point;
        ASSERT_NE(
            provider.Params()->GetStandardCurve(1, static_cast<uint32_t>(pc.index), &curve, &point),
            0);
        EXPECT_EQ(curve.m, pc.m);
        EXPECT_EQ(curve.a, pc.a);
        std::vector<int> ks;
        // A record marks an unused exponent with 0. Dropping the zeros makes a trinomial compare
        // as one exponent and a pentanomial as three, like the published list.
        for (int k : {curve.k1, curve.k2, curve.k3})
            if (k != 0) ks.push_back(k);
        EXPECT_EQ(ks, pc.poly);
        // The cofactor follows from a: 2 when a is 1, and 4 when a is 0.
        EXPECT_EQ(curve.h, pc.a != 0 ? 2 : 4);
        // All 76 bytes are compared, so stray bytes above the field element fail the test as well
        // as a wrong value.
        EXPECT_EQ(ToHex(curve.b, 76), ToHex(LittleEndian(pc.b, 76)));
        Bytes n = LittleEndian(pc.n, 76);
        EXPECT_EQ(ToHex(point.n, 76), ToHex(n));
        // L is derived from the order n and not from m; signature halves are sized by it later.
        EXPECT_EQ(point.L, static_cast<uint32_t>(BitLength(n)));
        // The compressed base point is x with its lowest bit replaced.
        Bytes gx = LittleEndian(pc.gx, 76), bp(point.bp, point.bp + 76);
        // Clearing the bit on both sides leaves the part that compression keeps: an x ending in 35
        // and a compressed point ending in 34 both become 34. The replaced bit itself is covered
        // by the check of y below.
        gx[0] &= 0xFE;
        bp[0] &= 0xFE;
        EXPECT_EQ(ToHex(bp), ToHex(gx));
        // Decompressing it gives the published y.
        std::unique_ptr<testing::DstuCurve> loaded = testing::DstuCurve::Load(curve, point);
        ASSERT_TRUE(loaded);
        BIGNUM* y = BN_new();
        // The generator is borrowed from the group and must not be freed here; y is the caller's
        // own and is. Null is passed for x because its remaining bits were compared above.
        ASSERT_EQ(
            EC_POINT_get_affine_coordinates(
                loaded->Group(), EC_GROUP_get0_generator(loaded->Group()), nullptr, y, nullptr),
            1);
        Bytes yle(76);
        // Pads with zeros up to 76 bytes, the same form LittleEndian gives the published y.
        BN_bn2lebinpad(y, yle.data(), 76);
        BN_free(y);
        EXPECT_EQ(ToHex(yle), ToHex(LittleEndian(pc.gy, 76)));
    }
}

// The first argument picks the basis: 1 is polynomial, and 0, the normal basis, is refused for the
// indexes tried here.
TEST(DstuCurves, NormalBasisAndOutOfRangeAnswerFalse) {
    NationalProvider provider;
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(provider.Params()->GetStandardCurve(0, i, &curve, &point), 0);
    // Polynomial indexes run from 0 to 9, so 10 is the first one outside.
    EXPECT_EQ(provider.Params()->GetStandardCurve(1, 10, &curve, &point), 0);
    EXPECT_EQ(provider.Params()->GetStandardCurve(1, 0, nullptr, &point), 0);
}

// The parameter is the index of a polynomial-basis standard curve.
class DstuEveryCurve : public ::testing::TestWithParam<uint32_t> {};

// Makes two key pairs on one curve: the first signs, the second serves as the wrong key and later
// as the provider's own key. The order matters, since the refusal of a null key can only be seen
// before SetOwnKey.
TEST_P(DstuEveryCurve, SignThenVerifyAndRefuseTampering) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    ASSERT_NE(provider.Params()->GetStandardCurve(1, GetParam(), &curve, &point), 0);
    const uint32_t L = point.L;
    // Bytes in each of the two numbers of a signature, rounded up: an L of 163 gives 170 / 8 = 21,
    // so the signature fills 42 of its 152 bytes.
    const size_t half = (L + 7) / 8;

    uint8_t priv[76], pub[76], priv2[76], pub2[76];
    ASSERT_EQ(csp->GenerateKeyPair(&curve, &point, priv, pub), 0u);
    ASSERT_EQ(csp->GenerateKeyPair(&curve, &point, priv2, pub2), 0u);
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, priv, pub), 0u);
    // pub2 is a proper public key on the same curve, so the answer is a mismatch and not a bad
    // argument.
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, priv, pub2), result::kMismatch);
    uint8_t reversed[76] = {};
    // Only the bytes of the field element are reversed, 33 of them for an m of 257. Reversing all
    // 76 would move the zero padding to the front and give a different number.
    const size_t fieldBytes = static_cast<size_t>(curve.m + 7) / 8;
    std::reverse_copy(pub, pub + fieldBytes, reversed);
    // CheckKeyPairAlt takes the public key with its field bytes in the opposite order; the next
    // check shows that CheckKeyPair does not accept that form.
    EXPECT_EQ(csp->CheckKeyPairAlt(&curve, &point, priv, reversed), 0u);
    EXPECT_NE(csp->CheckKeyPair(&curve, &point, priv, reversed), 0u);

    // Seeding with the curve index gives each curve its own hash, and the same one on every run.
    std::mt19937 rng(GetParam());
    Bytes hash = RandomBytes(rng, 32);
    uint8_t sig[152];
    // The filler makes the check of the tail meaningful: zeros found there after Sign must have
    // been written by Sign.
    std::memset(sig, 0xAA, sizeof sig);
    // Cleared so that the L seen after the call can only come from Sign and not from
    // GetStandardCurve.
    point.L = 0;
    ASSERT_EQ(csp->Sign(hash.data(), &curve, &point, priv, sig), 0u);
    EXPECT_EQ(point.L, L) << "Sign sets L";
    EXPECT_TRUE(std::all_of(sig + 2 * half, sig + 152, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(csp->Verify(hash.data(), &curve, &point, pub, sig), 0u);

    Bytes badHash = hash;
    badHash[0] ^= 1;
    EXPECT_EQ(csp->Verify(badHash.data(), &curve, &point, pub, sig), result::kBadSignature);
    // First and last byte of both halves; with half 21 these are 0, 20, 21 and 41. A flip in a top
    // byte may also push the number past the order, and the answer expected is still a bad
    // signature, not a bad argument.
    for (size_t at : {size_t{0}, half - 1, half, 2 * half - 1}) {
        uint8_t bad[152];
        std::memcpy(bad, sig, sizeof bad);
        bad[at] ^= 0x04;
        EXPECT_EQ(csp->Verify(hash.data(), &curve, &point, pub, bad), result::kBadSignature) << at;
    }
    EXPECT_EQ(csp->Verify(hash.data(), &curve, &point, pub2, sig), result::kBadSignature);

    // A null key is the provider's own key, and refused without one.
    EXPECT_EQ(csp->Sign(hash.data(), &curve, &point, nullptr, sig), result::kBadArgument);
    // The second key is installed, not the one used so far, so a signature that verifies with pub2
    // proves the null argument led to this key.
    provider.SetOwnKey(priv2);
    ASSERT_EQ(csp->Sign(hash.data(), &curve, &point, nullptr, sig), 0u);
    EXPECT_EQ(csp->Verify(hash.data(), &curve, &point, pub2, sig), 0u);
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, nullptr, pub2), 0u);
}

// The upper bound is exclusive, so the curves are 0 to 9.
INSTANTIATE_TEST_SUITE_P(PolynomialBasis, DstuEveryCurve, ::testing::Range(0u, 10u));

// The OID 1.2.804.2.1.1.1.1.3.1.1.2 (polynomial-basis curves) without its last arc.
const Bytes kCurveOidPrefix = FromHex("2A8624020101010103010102");

// The fields of a national self-signed certificate that verification needs.
struct CertificateParts {
    // The whole encoded element with its tag and length bytes, because the signature covers the
    // hash of exactly these bytes.
    Bytes tbs;
    uint32_t curveIndex = 0;
    // dke is the packed S-box carried by the key's algorithm parameters. Key and signature are
    // padded to 76 and 152 bytes, the sizes the provider's buffers have in these tests.
    Bytes dke, publicKey, signature;
};

// Walks the DER tree by position and answers nullopt at the first departure from the expected
// layout, so a returned value has all its fields filled.
std::optional<CertificateParts> ReadCertificate(const Bytes& der) {
    Der cert, tbs, spki;
    if (!ReadDer(der.data(), der.size(), &cert)) return std::nullopt;
    std::vector<Der> top = Children(cert);
    // A certificate is the signed part, the signature algorithm and the signature, in that order.
    if (top.size() != 3) return std::nullopt;
    tbs = top[0];
    std::vector<Der> fields = Children(tbs);
    // With an explicit version, the fields are version, serial, signature algorithm, issuer,
    // validity, subject and then the public key, hence index 6. Extensions may follow, so more
    // than seven are accepted.
    if (fields.size() < 7) return std::nullopt;
    spki = fields[6];
    std::vector<Der> spkiParts = Children(spki);
    if (spkiParts.size() != 2) return std::nullopt;
    std::vector<Der> algorithm = Children(spkiParts[0]);
    if (algorithm.size() != 2) return std::nullopt;
    std::vector<Der> params = Children(algorithm[1]);
    // The parameters must be a named curve, OBJECT IDENTIFIER tag 06, followed by the packed
    // S-box, OCTET STRING tag 04. A curve written out in full is refused here.
    if (params.size() != 2 || params[0].tag != 0x06 || params[1].tag != 0x04) return std::nullopt;
    Bytes oid(params[0].content, params[0].content + params[0].length);
    // The size is checked first, so std::equal cannot read past a shorter OID. One extra byte
    // means a last arc below 128, which is why oid.back() can serve as the curve index.
    if (oid.size() != kCurveOidPrefix.size() + 1 ||
        !std::equal(kCurveOidPrefix.begin(), kCurveOidPrefix.end(), oid.begin()))
        return std::nullopt;
    CertificateParts parts;
    parts.tbs.assign(tbs.start, tbs.start + tbs.Total());
    parts.curveIndex = oid.back();
    parts.dke.assign(params[1].content, params[1].content + params[1].length);
    // Key and signature: an OCTET STRING inside the BIT STRING (after its unused-bits byte).
    auto inner = [](const Der& bits) -> std::optional<Bytes> {
        Der octets;
        // The length check must come first: with an empty BIT STRING, length - 1 would wrap
        // around.
        if (bits.tag != 0x03 || bits.length < 1 ||
            !ReadDer(bits.content + 1, bits.length - 1, &octets) || octets.tag != 0x04)
            return std::nullopt;
        return Bytes(octets.content, octets.content + octets.length);
    };
    std::optional<Bytes> key = inner(spkiParts[1]), sig = inner(top[2]);
    // The limits are enforced before the resizes below, which would otherwise cut an oversized key
    // or signature without notice.
    if (!key || !sig || key->size() > 76 || sig->size() > 152) return std::nullopt;
    parts.publicKey = *key;
    // Zeros appended after the most significant byte leave a number stored least significant byte
    // first unchanged.
    parts.publicKey.resize(76, 0);
    parts.signature = *sig;
    parts.signature.resize(152, 0);
    return parts;
}

// Loads the certificate and derives its curve and S-box from it, so the tests work with the
// parameters the file names.
class NationalSamples : public ::testing::Test {
protected:
    // The certificate comes first because both the curve index and the packed S-box are read out
    // of it. A failed ASSERT here keeps the test body from running on half-filled members.
    void SetUp() override {
        QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
        std::optional<Bytes> der = ReadFile(SharedPath("samples/SELF_SIGNED1.cer"));
        std::optional<CertificateParts> parts = ReadCertificate(*der);
        ASSERT_TRUE(parts) << "SELF_SIGNED1.cer does not have the expected layout";
        cert_ = *parts;
        ASSERT_NE(provider_.Params()->GetStandardCurve(1, cert_.curveIndex, &curve_, &point_), 0);
        // DkeToSBox gets a bare pointer and cannot check the size itself.
        ASSERT_EQ(cert_.dke.size(), 64u);
        sbox_ = DkeToSBox(cert_.dke.data());
    }

    NationalProvider provider_;
    CertificateParts cert_;
    DSTUCurveRecord curve_;
    DSTUPointRecord point_;
    SBox sbox_;
};

// Hash, byte order, curve handling and point decompression all at once.
TEST_F(NationalSamples, SelfSignedCertificateVerifies) {
    IUACSP* csp = provider_.Csp();
    uint8_t hash[32];
    // The hash uses the S-box from the certificate and a zero start vector; with another S-box the
    // digest, and so the verification, would differ.
    ASSERT_EQ(csp->Hash(cert_.tbs.data(), static_cast<uint32_t>(cert_.tbs.size()), sbox_.data(),
                        kZeroIV, hash),
              0u);
    ASSERT_EQ(csp->CheckParams(&curve_, &point_), 0u);
    // A 256-bit order means two halves of 32 bytes, so 64 bytes of the padded signature carry
    // data.
    EXPECT_EQ(point_.L, 256u);
    EXPECT_EQ(csp->Verify(hash, &curve_, &point_, cert_.publicKey.data(), cert_.signature.data()),
              0u);

    Bytes tampered = cert_.tbs;
    // One bit in the middle of the signed part changes the digest, while key, curve and signature
    // stay as they were.
    tampered[tampered.size() / 2] ^= 1;
    ASSERT_EQ(csp->Hash(tampered.data(), static_cast<uint32_t>(tampered.size()), sbox_.data(),
                        kZeroIV, hash),
              0u);
    EXPECT_EQ(csp->Verify(hash, &curve_, &point_, cert_.publicKey.data(), cert_.signature.data()),
              result::kBadSignature);
}

// PRIV1.cer holds the certificate's private key with the curve written out
// explicitly (ECBinary): the records built from it as the parameter objects
// do equal the named curve, and the key signs for the certificate's key.
TEST_F(NationalSamples, PrivateKeyContainerMatchesTheCertificate) {
    QMK_REQUIRE_SHARED("samples/PRIV1.cer");
    std::optional<Bytes> der = ReadFile(SharedPath("samples/PRIV1.cer"));
    Der top;
    ASSERT_TRUE(ReadDer(der->data(), der->size(), &top));
    std::vector<Der> info = Children(top);
    // Version, algorithm and key are required; optional attributes may follow them.
    ASSERT_GE(info.size(), 3u);
    std::vector<Der> algorithm = Children(info[1]);
    ASSERT_EQ(algorithm.size(), 2u);
    std::vector<Der> params = Children(algorithm[1]);
    // The explicit curve is the first parameter; the second is not used in this test.
    ASSERT_EQ(params.size(), 2u);
    std::vector<Der> ecbinary = Children(params[0]);
    ASSERT_EQ(ecbinary.size(), 5u);  // field, a, b, n, bp
    std::vector<Der> field = Children(ecbinary[0]);
    // Two entries, m and one exponent, mean a trinomial, so k2 and k3 keep the zeros the record
    // starts with.
    ASSERT_EQ(field.size(), 2u);
    // Folds a DER INTEGER from its most significant byte: 01 01 gives 1 << 8 | 1 = 257. It serves
    // small positive values such as m, k1 and a.
    auto integer = [](const Der& d) {
        uint64_t v = 0;
        for (size_t i = 0; i < d.length; ++i) v = v << 8 | d.content[i];
        return static_cast<int32_t>(v);
    };
    // Starting from zero matters: it supplies the unused exponents, the padding above b, bp and n,
    // and an L of 0 that CheckParams has to fill in.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    curve.m = integer(field[0]);
    curve.k1 = integer(field[1]);
    curve.a = integer(ecbinary[1]);
    // The cofactor is not among the five fields of the container, so it is derived from a.
    curve.h = curve.a != 0 ? 2 : 4;
    std::memcpy(curve.b, ecbinary[2].content, ecbinary[2].length);  // unchanged
    std::memcpy(point.bp, ecbinary[4].content, ecbinary[4].length);
    // Unlike b and bp, n is an INTEGER with its most significant byte first. DER may put a zero in
    // front to keep it positive; that byte is dropped and the rest reversed, so 00 FF 01 is stored
    // as 01 FF.
    Bytes n(ecbinary[3].content, ecbinary[3].content + ecbinary[3].length);
    while (!n.empty() && n[0] == 0) n.erase(n.begin());
    std::reverse_copy(n.begin(), n.end(), point.n);

    EXPECT_EQ(ToHex(curve.b, 76), ToHex(curve_.b, 76));
    EXPECT_EQ(ToHex(point.bp, 76), ToHex(point_.bp, 76));
    EXPECT_EQ(ToHex(point.n, 76), ToHex(point_.n, 76));
    EXPECT_EQ(curve.k1, curve_.k1);
    IUACSP* csp = provider_.Csp();
    ASSERT_EQ(csp->CheckParams(&curve, &point), 0u);
    // The built record had no L, so equality here shows CheckParams worked it out from the order.
    EXPECT_EQ(point.L, point_.L);

    ASSERT_EQ(info[2].tag, 0x04);
    // Bounds the copy into the 76-byte buffer below; a shorter key keeps zeros above it.
    ASSERT_LE(info[2].length, 76u);
    uint8_t priv[76] = {};
    std::memcpy(priv, info[2].content, info[2].length);
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, priv, cert_.publicKey.data()), 0u);
    uint8_t hash[32] = {1, 2, 3}, sig[152];
    ASSERT_EQ(csp->Sign(hash, &curve, &point, priv, sig), 0u);
    // Signed with the records built by hand but verified with the named curve, so the two must be
    // interchangeable in use and not merely look alike.
    EXPECT_EQ(csp->Verify(hash, &curve_, &point_, cert_.publicKey.data(), sig), 0u);
}

// Spoils one property at a time and expects the same refusal from both parameter checks and from
// Verify.
TEST(DstuParams, CheckParamsRefusesBrokenCurves) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    DSTUCurveRecord good;
    DSTUPointRecord goodPoint;
    ASSERT_NE(provider.Params()->GetStandardCurve(1, 3, &good, &goodPoint), 0);
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*spoil)(DSTUCurveRecord&, DSTUPointRecord&);
    };
    // Some values sit just past a limit: 76 bytes hold 608 bits, so an m of 609 cannot fit, and
    // b[30] = 1 sets bit 240. Flipping bit 1 of n[0] leaves the order odd, so a check for evenness
    // alone would not catch it.
    const Case cases[] = {
        {"normal basis", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.k1 = c.k2 = c.k3 = 0; }},
        {"field too large", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.m = 609; }},
        {"a not 0 or 1", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.a = 2; }},
        {"b changed", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.b[3] ^= 0x10; }},
        {"b beyond the field", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.b[30] = 1; }},
        {"order changed", [](DSTUCurveRecord&, DSTUPointRecord& p) { p.n[0] ^= 2; }},
        {"base point zero", [](DSTUCurveRecord&, DSTUPointRecord& p) { std::memset(p.bp, 0, 76); }},
        {"polynomial exponent at m", [](DSTUCurveRecord& c, DSTUPointRecord&) { c.k1 = c.m; }},
    };
    DSTUCurveRecord curve = good;
    DSTUPointRecord point = goodPoint;
    // The unspoiled curve must pass first; otherwise the refusals below would prove nothing about
    // the changes.
    EXPECT_EQ(csp->CheckParams(&curve, &point), 0u);
    EXPECT_EQ(csp->CheckAgreementParams(&curve, &point), 0u);
    for (const Case& c : cases) {
        // Fresh copies keep one case's damage, and any L written by a call, out of the next case.
        curve = good;
        point = goodPoint;
        c.spoil(curve, point);
        EXPECT_EQ(csp->CheckParams(&curve, &point), result::kBadArgument) << c.name;
        EXPECT_EQ(csp->CheckAgreementParams(&curve, &point), result::kBadArgument) << c.name;
        // Verify has to look at the parameters too: the answer expected is a bad argument, not a
        // bad signature.
        uint8_t hash[32] = {}, sig[152] = {}, pub[76] = {};
        EXPECT_EQ(csp->Verify(hash, &curve, &point, pub, sig), result::kBadArgument) << c.name;
    }
    EXPECT_EQ(csp->CheckParams(nullptr, &point), result::kBadArgument);
}

// Two parties with their own key pairs on one curve. A wraps with its private key and B's public
// key; B unwraps with the opposite pair.
class DstuAgreement : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        csp_ = provider_.Csp();
        ASSERT_NE(provider_.Params()->GetStandardCurve(1, GetParam(), &curve_, &point_), 0);
        ASSERT_EQ(csp_->GenerateKeyPair(&curve_, &point_, privA_, pubA_), 0u);
        ASSERT_EQ(csp_->GenerateKeyPair(&curve_, &point_, privB_, pubB_), 0u);
        sbox_ = NationalProvider::DefaultSBox();
    }

    NationalProvider provider_;
    IUACSP* csp_ = nullptr;
    DSTUCurveRecord curve_;
    DSTUPointRecord point_;
    uint8_t privA_[76], pubA_[76], privB_[76], pubB_[76];
    const uint8_t* sbox_ = nullptr;
};

// Each failing call changes one input of a call that has just succeeded, so the mismatch can be
// put down to that input.
TEST_P(DstuAgreement, WrapUnwrapsOnTheOtherSideOnly) {
    // DER for a SEQUENCE holding the INTEGER 5; the tests need only its bytes and its length.
    const uint8_t info[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    uint8_t contentKey[32];
    // The factor is odd, so the 32 bytes all differ even after wrapping at 256 (i = 20 gives 260,
    // stored as 4), and a misplaced byte would show.
    for (int i = 0; i < 32; ++i) contentKey[i] = static_cast<uint8_t>(i * 13);
    for (int32_t standard : {1, 0}) {
        SCOPED_TRACE(standard);
        uint8_t wrapped[44], back[32] = {};
        ASSERT_EQ(csp_->AgreeAndWrapKey(&curve_, &point_, privA_, pubB_, standard, info,
                                        sizeof info, sbox_, kZeroIV, sbox_, contentKey, wrapped),
                  0u);
        EXPECT_EQ(csp_->AgreeAndUnwrapKey(&curve_, &point_, privB_, pubA_, standard, info,
                                          sizeof info, sbox_, kZeroIV, sbox_, wrapped, back),
                  0u);
        EXPECT_EQ(ToHex(back, 32), ToHex(contentKey, 32));
        // 1 - standard selects the other of the two agreements; the keys and the wrapped data stay
        // the same.
        EXPECT_EQ(csp_->AgreeAndUnwrapKey(&curve_, &point_, privB_, pubA_, 1 - standard, info,
                                          sizeof info, sbox_, kZeroIV, sbox_, wrapped, back),
                  result::kMismatch)
            << "the other agreement gives another key";
        // Only the length changes, from 5 to 3, which shows that the shared info takes part in
        // deriving the wrapping key.
        EXPECT_EQ(csp_->AgreeAndUnwrapKey(&curve_, &point_, privB_, pubA_, standard, info, 3, sbox_,
                                          kZeroIV, sbox_, wrapped, back),
                  result::kMismatch);
        uint8_t bad[44];
        std::memcpy(bad, wrapped, sizeof bad);
        bad[20] ^= 1;
        EXPECT_EQ(csp_->AgreeAndUnwrapKey(&curve_, &point_, privB_, pubA_, standard, info,
                                          sizeof info, sbox_, kZeroIV, sbox_, bad, back),
                  result::kMismatch);
    }
    // A null originator key is the provider's own key.
    provider_.SetOwnKey(privA_);
    uint8_t wrapped[44], back[32] = {};
    // No shared info is a valid case: a null pointer with length 0 is accepted on both sides.
    ASSERT_EQ(csp_->AgreeAndWrapKey(&curve_, &point_, nullptr, pubB_, 1, nullptr, 0, sbox_, kZeroIV,
                                    sbox_, contentKey, wrapped),
              0u);
    EXPECT_EQ(csp_->AgreeAndUnwrapKey(&curve_, &point_, privB_, pubA_, 1, nullptr, 0, sbox_,
                                      kZeroIV, sbox_, wrapped, back),
              0u);
    EXPECT_EQ(ToHex(back, 32), ToHex(contentKey, 32));
}

// Here the key is wrapped in place. ukm and value start uninitialized and go to UnwrapKeyKDP as
// WrapKeyKDP left them.
TEST_P(DstuAgreement, KeyProtectionRoundTrip) {
    uint8_t key[32], original[32], ukm[8], value[4];
    for (int i = 0; i < 32; ++i) original[i] = key[i] = static_cast<uint8_t>(0xF0 - i);
    ASSERT_EQ(
        csp_->WrapKeyKDP(&curve_, &point_, privA_, pubB_, ukm, sbox_, kZeroIV, key, 32, value), 0u);
    // Without this check, a wrap and unwrap that both did nothing would pass as a round trip.
    EXPECT_NE(ToHex(key, 32), ToHex(original, 32));
    uint8_t copy[32];
    // Unwrapping overwrites its input, so the wrapped bytes are saved for the second attempt
    // below.
    std::memcpy(copy, key, 32);
    ASSERT_EQ(
        csp_->UnwrapKeyKDP(&curve_, &point_, privB_, pubA_, ukm, sbox_, kZeroIV, key, 32, value),
        0u);
    EXPECT_EQ(ToHex(key, 32), ToHex(original, 32));
    // The wrapped key is intact this time and only the check value is off by one bit, so the
    // mismatch has to come from comparing it.
    value[0] ^= 1;
    EXPECT_EQ(
        csp_->UnwrapKeyKDP(&curve_, &point_, privB_, pubA_, ukm, sbox_, kZeroIV, copy, 32, value),
        result::kMismatch);
}

// A sample of the ten curves, including the first and the last index.
INSTANTIATE_TEST_SUITE_P(Curves, DstuAgreement, ::testing::Values(0u, 6u, 9u));

}  // namespace
}  // namespace qmk::test
