/*
 * Implements DSTU 4145 signatures, key pairs and key agreement over binary fields on OpenSSL's
 * EC_GROUP, and supplies ten standard curves. Load checks the caller's parameters and builds a
 * DstuCurve, which the other methods only read. Points travel compressed: Compress puts a trace
 * bit into the low bit of x, and Decompress undoes this and admits only points of order n. The
 * public key is -(d * G), which lets Verify recover Sign's one-time point as s * G + r * Q. Byte
 * strings are little-endian, except the shared secret, which is big-endian.
 */
#include "providers/dstu4145.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace qmk::testing {
namespace {

struct BnCtxDeleter {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct BnDeleter {
    // Bn also holds private keys and the one-time scalar of Sign, so the number is wiped before
    // its memory is released.
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct PointDeleter {
    void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
using Ctx = std::unique_ptr<BN_CTX, BnCtxDeleter>;
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;
using Point = std::unique_ptr<EC_POINT, PointDeleter>;

// Null without memory; callers allocate what they need and test all of it before first use.
Bn NewBn() {
    return Bn(BN_new());
}

// The ten polynomial-basis curves of DSTU 4145-2002 (big-endian hex; the
// field polynomial is x^m + x^k1 + x^k2 + x^k3 + 1 with k2 = k3 = 0 for a
// trinomial).
struct StandardCurve {
    // The curve is y^2 + xy = x^3 + a*x^2 + b over GF(2^m), with a either 0 or 1.
    int m, k1, k2, k3, a;
    const char* b;
    const char* gx;
    const char* gy;
    // The order of the base point (gx, gy), which Load requires to be prime.
    const char* n;
};

// The index StandardDstuCurve takes is a position in this table, so reordering the rows changes
// which curve a caller gets.
constexpr StandardCurve kStandardCurves[] = {
    {163, 7, 6, 3, 1, "5FF6108462A2DC8210AB403925E638A19C1455D21",
     "2E2F85F5DD74CE983A5C4237229DAF8A3F35823BE", "3826F008A8C51D7B95284D9D03FF0E00CE2CD723A",
     "400000000000000000002BEC12BE2262D39BCF14D"},
    {167, 6, 0, 0, 1, "6EE3CEEB230811759F20518A0930F1A4315A827DAC",
     "7A1F6653786A68192803910A3D30B2A2018B21CD54", "5F49EB26781C0EC6B8909156D98ED435E45FD59918",
     "3FFFFFFFFFFFFFFFFFFFFFB12EBCC7D7F29FF7701F"},
    {173, 10, 2, 1, 0, "108576C80499DB2FC16EDDF6853BBB278F6B6FB437D9",
     "4D41A619BCC6EADF0448FA22FAD567A9181D37389CA", "10B51CC12849B234C75E6DD2028BF7FF5C1CE0D991A1",
     "800000000000000000000189B4E67606E3825BB2831"},
    {179, 4, 2, 1, 1, "4A6E0856526436F2F88DD07A341E32D04184572BEB710",
     "6BA06FE51464B2BD26DC57F48819BA9954667022C7D03",
     "25FBC363582DCEC065080CA8287AAFF09788A66DC3A9E",
     "3FFFFFFFFFFFFFFFFFFFFFFB981960435FE5AB64236EF"},
    {191, 9, 0, 0, 1, "7BC86E2102902EC4D5890E8B6B4981FF27E0482750FEFC03",
     "714114B762F2FF4A7912A6D2AC58B9B5C2FCFE76DAEB7129",
     "29C41E568B77C617EFE5902F11DB96FA9613CD8D03DB08DA",
     "40000000000000000000000069A779CAC1DABC6788F7474F"},
    {233, 9, 4, 1, 1, "06973B15095675534C7CF7E64A21BD54EF5DD3B8A0326AA936ECE454D2C",
     "3FCDA526B6CDF83BA1118DF35B3C31761D3545F32728D003EEB25EFE96",
     "9CA8B57A934C54DEEDA9E54A7BBAD95E3B2E91C54D32BE0B9DF96D8D35",
     "1000000000000000000000000000013E974E72F8A6922031D2603CFE0D7"},
    {257, 12, 0, 0, 0, "1CEF494720115657E18F938D7A7942394FF9425C1458C57861F9EEA6ADBE3BE10",
     "02A29EF207D0E9B6C55CD260B306C7E007AC491CA1B10C62334A9E8DCD8D20FB7",
     "10686D41FF744D4449FCCF6D8EEA03102E6812C93A9D60B978B702CF156D814EF",
     "800000000000000000000000000000006759213AF182E987D3E17714907D470D"},
    {307, 8, 4, 2, 1,
     "393C7F7D53666B5054B5E6C6D3DE94F4296C0C599E2E2E241050DF18B6090BDC90186904968BB",
     "216EE8B189D291A0224984C1E92F1D16BF75CCD825A087A239B276D3167743C52C02D6E7232AA",
     "5D9306BACD22B7FAEB09D2E049C6E2866C5D1677762A8F2F2DC9A11C7F7BE8340AB2237C7F2A0",
     "3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC079C2F3825DA70D390FBBA588D4604022B7B7"},
    {367, 21, 0, 0, 1,
     "43FC8AD242B0B7A6F3D1627AD5654447556B47BF6AA4A64B0C2AFE42CADAB8F93D92394C79A79755437B56995136",
     "324A6EDDD512F08C49A99AE0D3F961197A76413E7BE81A400CA681E09639B5FE12E59A109F78BF4A373541B3B9A1",
     "1AB597A5B4477F59E39539007C7F977D1A567B92B043A49C6B61984C3FE3481AAF454CD41BA1F051626442B3C10",
     "40000000000000000000000000000000000000000000009C300B75A3FA824F22428FD28CE8812245EF44049B2D4"
     "9"},
    {431, 5, 3, 1, 1,
     "03CE10490F6A708FC26DFE8C3D27C4F94E690134D5BFF988D8D28AAEAEDE975936C66BAC536B18AE2DC312CA49311"
     "7D"
     "AA469C640CAF3",
     "1A62BA79D98133A16BBAE7ED9A8E03C32E0824D57AEF72F88986874E5AAE49C27BED49A2A95058068426C2171E99F"
     "D3B43C5947C857D",
     "70B5E1E14031C1F70BBEFE96BDDE66F451754B4CA5F48DA241F331AA396B8D1839A855C1769B1EA14BA53308B5E27"
     "23724E090E02DB9",
     "3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBA3175458009A8C0A724F02F81AA8A1FCBAF80D"
     "90C7A95110504CF"},
};

}  // namespace

// OpenSSL's free functions accept null, so an object that Load gives up on partway can be
// destroyed here too.
DstuCurve::~DstuCurve() {
    EC_GROUP_free(group_);
    BN_free(p_);
    BN_free(b_);
    BN_free(n_);
    BN_free(cofactor_);
}

// Null covers both parameters that fail a check and a lack of memory; a caller cannot tell them
// apart.
std::unique_ptr<DstuCurve> DstuCurve::Load(const DSTUCurveRecord& curve,
                                           const DSTUPointRecord& point) {
    const int m = curve.m;
    // With m odd the element 1 has trace 1, being the sum of m ones. The steps that add 1 to flip
    // a trace, here and in Decompress, rest on that.
    if (m < 3 || m > static_cast<int>(QMK_DSTU_MAX_FIELD_BITS) || (m % 2) == 0) return nullptr;
    if (curve.a != 0 && curve.a != 1) return nullptr;
    int ks[3] = {curve.k1, curve.k2, curve.k3};
    // Descending order is what poly_ needs, and it moves the zeros of a trinomial to the end, as
    // in 6, 0, 0.
    std::sort(ks, ks + 3, [](int x, int y) { return x > y; });
    if (ks[0] <= 0 || ks[0] >= m) return nullptr;  // normal basis or a bad polynomial
    // A pentanomial needs three distinct positive middle exponents, such as 7, 6, 3. The set 7, 6,
    // 0 is refused: four terms would make the polynomial divisible by x + 1.
    if (ks[1] != 0 && (ks[2] <= 0 || ks[1] == ks[0] || ks[2] == ks[1])) return nullptr;
    if (ks[1] == 0 && ks[2] != 0) return nullptr;

    std::unique_ptr<DstuCurve> c(new DstuCurve());
    c->m_ = m;
    c->a_ = curve.a;
    int i = 0;
    // OpenSSL's array form lists the exponents downwards and ends with -1: 163, 7, 6, 3, 0, -1 for
    // a pentanomial, 167, 6, 0, -1 for a trinomial.
    c->poly_[i++] = m;
    for (int k : ks)
        if (k != 0) c->poly_[i++] = k;
    c->poly_[i++] = 0;
    c->poly_[i] = -1;

    Ctx ctx(BN_CTX_new());
    c->p_ = BN_new();
    c->n_ = BN_lebin2bn(point.n, QMK_DSTU_FIELD_BYTES, nullptr);
    c->cofactor_ = BN_new();
    Bn a = NewBn();
    if (!ctx || !c->p_ || !c->n_ || !c->cofactor_ || !a) return nullptr;
    if (!BN_GF2m_arr2poly(c->poly_, c->p_)) return nullptr;
    c->b_ = c->FieldElement(curve.b);
    // With b = 0 the curve would be singular.
    if (c->b_ == nullptr || BN_is_zero(c->b_)) return nullptr;
    if (!BN_set_word(a.get(), static_cast<BN_ULONG>(curve.a))) return nullptr;
    // The cofactor follows from a: 2 for a = 1 and 4 for a = 0, the same rule StandardDstuCurve
    // applies to its record.
    if (!BN_set_word(c->cofactor_, curve.a != 0 ? 2 : 4)) return nullptr;
    // An odd n shares no factor with the cofactor, and a prime n lets one multiplication by n
    // prove the order of a point.
    if (BN_num_bits(c->n_) < 2 || !BN_is_odd(c->n_) || BN_num_bits(c->n_) > m) return nullptr;
    if (BN_check_prime(c->n_, ctx.get(), nullptr) != 1) return nullptr;

    c->group_ = EC_GROUP_new_curve_GF2m(c->p_, a.get(), c->b_, ctx.get());
    if (c->group_ == nullptr) return nullptr;
    // The base point: decompressed, then n * G must be the point at infinity.
    Bn gx(c->FieldElement(point.bp));
    if (!gx) return nullptr;
    Point g(EC_POINT_new(c->group_));
    Point check(EC_POINT_new(c->group_));
    Bn x = NewBn(), y = NewBn(), z = NewBn(), w = NewBn(), t = NewBn();
    if (!g || !check || !x || !y || !z || !w || !t || BN_is_zero(gx.get())) return nullptr;
    // Decompression without the subgroup check (the generator is not set yet).
    int k = BN_is_bit_set(gx.get(), 0);
    // gx keeps the encoded value while x becomes the real coordinate. A point of the subgroup has
    // tr(x) = a, so a different trace shows that the low bit was changed by the encoding, and
    // adding 1 restores it.
    if (!BN_copy(x.get(), gx.get())) return nullptr;
    if (c->Trace(x.get(), ctx.get()) != c->a_) {
        if (!BN_GF2m_add(x.get(), x.get(), BN_value_one())) return nullptr;
        if (c->Trace(x.get(), ctx.get()) != c->a_) return nullptr;
    }
    // Putting y = z * x into the curve equation and dividing by x^2 gives z^2 + z = x + a + b/x^2.
    // Here t becomes b/x^2 and w the right-hand side.
    if (!BN_GF2m_mod_inv_arr(t.get(), x.get(), c->poly_, ctx.get()) ||
        !BN_GF2m_mod_sqr_arr(t.get(), t.get(), c->poly_, ctx.get()) ||
        !BN_GF2m_mod_mul_arr(t.get(), t.get(), c->b_, c->poly_, ctx.get()) ||
        !BN_GF2m_add(w.get(), x.get(), t.get()))
        return nullptr;
    if (c->a_ != 0 && !BN_GF2m_add(w.get(), w.get(), BN_value_one())) return nullptr;
    // This also fails when the equation has no solution, which means that no point of the curve
    // has this x.
    if (!BN_GF2m_mod_solve_quad_arr(z.get(), w.get(), c->poly_, ctx.get())) return nullptr;
    // Both z and z + 1 solve the equation and their traces differ; the bit taken from gx picks one
    // of them, and with it G or -G.
    if (c->Trace(z.get(), ctx.get()) != k && !BN_GF2m_add(z.get(), z.get(), BN_value_one()))
        return nullptr;
    if (!BN_GF2m_mod_mul_arr(y.get(), z.get(), x.get(), c->poly_, ctx.get())) return nullptr;
    if (!EC_POINT_set_affine_coordinates(c->group_, g.get(), x.get(), y.get(), ctx.get()))
        return nullptr;
    if (EC_POINT_is_on_curve(c->group_, g.get(), ctx.get()) != 1) return nullptr;
    // Since n is prime and g is not the point at infinity, n * g at infinity means that the order
    // of g is exactly n.
    if (!EC_POINT_mul(c->group_, check.get(), nullptr, g.get(), c->n_, ctx.get()) ||
        EC_POINT_is_at_infinity(c->group_, check.get()) != 1)
        return nullptr;
    // From here on a multiplication by a plain scalar uses G, which PublicKeyOf, Sign and Verify
    // depend on.
    if (!EC_GROUP_set_generator(c->group_, g.get(), c->n_, c->cofactor_)) return nullptr;
    return c;
}

int DstuCurve::OrderBits() const {
    return BN_num_bits(n_);
}

// Reads a field element that the caller then owns. Null when a byte beyond the field's width is
// set, when the value has more than m bits, or without memory.
BIGNUM* DstuCurve::FieldElement(const uint8_t* bytes) const {
    for (size_t i = FieldBytes(); i < QMK_DSTU_FIELD_BYTES; ++i)
        if (bytes[i] != 0) return nullptr;
    BIGNUM* x = BN_lebin2bn(bytes, static_cast<int>(FieldBytes()), nullptr);
    // Whole bytes can leave spare bits: an element of 163 bits in 21 bytes has five at the top,
    // and they must be zero.
    if (x != nullptr && BN_num_bits(x) > m_) {
        BN_free(x);
        return nullptr;
    }
    return x;
}

// tr(x) = x + x^2 + x^4 + ... + x^(2^(m-1)), which is 0 or 1.
int DstuCurve::Trace(const BIGNUM* x, BN_CTX* ctx) const {
    // t runs through the repeated squares and sum collects them: m = 3 takes two rounds, adding
    // x^2 and then x^4 to x. The result -1 stands for a failed step or a sum other than 0 and 1.
    Bn t(BN_dup(x)), sum(BN_dup(x));
    if (!t || !sum) return -1;
    for (int i = 1; i < m_; ++i) {
        if (!BN_GF2m_mod_sqr_arr(t.get(), t.get(), poly_, ctx) ||
            !BN_GF2m_add(sum.get(), sum.get(), t.get()))
            return -1;
    }
    if (BN_is_zero(sum.get())) return 0;
    return BN_is_one(sum.get()) ? 1 : -1;
}

// Gives a point of order n that the caller must free. Null means an encoding that names no such
// point, or a failed OpenSSL call.
EC_POINT* DstuCurve::Decompress(const uint8_t* compressed) const {
    Ctx ctx(BN_CTX_new());
    Bn x(FieldElement(compressed));
    Bn y = NewBn(), z = NewBn(), w = NewBn(), t = NewBn();
    Point q(EC_POINT_new(group_)), check(EC_POINT_new(group_));
    if (!ctx || !x || !y || !z || !w || !t || !q || !check) return nullptr;
    if (BN_is_zero(x.get())) return nullptr;  // (0, sqrt(b)) has order 2
    // The low bit carries tr(y/x); x itself has tr(x) = a on the subgroup.
    int k = BN_is_bit_set(x.get(), 0);
    if (Trace(x.get(), ctx.get()) != a_) {
        if (!BN_GF2m_add(x.get(), x.get(), BN_value_one())) return nullptr;
        // An encoded value of 1 can become 0 here, and the steps below divide by x.
        if (Trace(x.get(), ctx.get()) != a_ || BN_is_zero(x.get())) return nullptr;
    }
    // y = z * x where z^2 + z = x + a + b / x^2.
    if (!BN_GF2m_mod_inv_arr(t.get(), x.get(), poly_, ctx.get()) ||
        !BN_GF2m_mod_sqr_arr(t.get(), t.get(), poly_, ctx.get()) ||
        !BN_GF2m_mod_mul_arr(t.get(), t.get(), b_, poly_, ctx.get()) ||
        !BN_GF2m_add(w.get(), x.get(), t.get()))
        return nullptr;
    if (a_ != 0 && !BN_GF2m_add(w.get(), w.get(), BN_value_one())) return nullptr;
    if (!BN_GF2m_mod_solve_quad_arr(z.get(), w.get(), poly_, ctx.get())) return nullptr;
    if (Trace(z.get(), ctx.get()) != k && !BN_GF2m_add(z.get(), z.get(), BN_value_one()))
        return nullptr;
    if (!BN_GF2m_mod_mul_arr(y.get(), z.get(), x.get(), poly_, ctx.get())) return nullptr;
    if (!EC_POINT_set_affine_coordinates(group_, q.get(), x.get(), y.get(), ctx.get()))
        return nullptr;
    if (EC_POINT_is_on_curve(group_, q.get(), ctx.get()) != 1) return nullptr;
    // The curve has more points than the subgroup, as the cofactor is 2 or 4, so being on the
    // curve is not enough. With n prime and q finite, this leaves only points of order n.
    if (!EC_POINT_mul(group_, check.get(), nullptr, q.get(), n_, ctx.get()) ||
        EC_POINT_is_at_infinity(group_, check.get()) != 1)
        return nullptr;
    return q.release();
}

// The bytes beyond the field's width stay zero, as FieldElement demands when the value is read
// back. The point at infinity has no x and gives false with the output zeroed.
bool DstuCurve::Compress(const EC_POINT* point, uint8_t out[QMK_DSTU_FIELD_BYTES]) const {
    std::memset(out, 0, QMK_DSTU_FIELD_BYTES);
    Ctx ctx(BN_CTX_new());
    Bn x = NewBn(), y = NewBn(), z = NewBn();
    if (!ctx || !x || !y || !z) return false;
    if (EC_POINT_is_at_infinity(group_, point) == 1) return false;
    if (!EC_POINT_get_affine_coordinates(group_, point, x.get(), y.get(), ctx.get())) return false;
    // For x = 0 there is no y/x, so it is written as plain zero, which Decompress refuses.
    if (!BN_is_zero(x.get())) {
        if (!BN_GF2m_mod_inv_arr(z.get(), x.get(), poly_, ctx.get()) ||
            !BN_GF2m_mod_mul_arr(z.get(), z.get(), y.get(), poly_, ctx.get()))
            return false;
        int bit = Trace(z.get(), ctx.get());
        if (bit < 0) return false;
        // The overwritten bit of x is not lost for a point of the subgroup: Decompress rebuilds it
        // from tr(x) = a.
        if (bit != 0 ? !BN_set_bit(x.get(), 0) : !BN_clear_bit(x.get(), 0)) return false;
    }
    return BN_bn2lebinpad(x.get(), out, static_cast<int>(FieldBytes())) > 0;
}

// Accepts 1 to n - 1 and hands the number to the caller to free; null otherwise. All bytes of the
// array count, so a stray high byte makes the value too large instead of being ignored.
BIGNUM* DstuCurve::ReadPrivateKey(const uint8_t* key) const {
    BIGNUM* d = BN_lebin2bn(key, QMK_DSTU_FIELD_BYTES, nullptr);
    if (d != nullptr && (BN_is_zero(d) || BN_cmp(d, n_) >= 0)) {
        BN_clear_free(d);
        return nullptr;
    }
    return d;
}

// On these curves negation keeps x and turns y into x + y, so y/x grows by 1 and its trace flips.
// The compressed forms of d * G and -(d * G) therefore differ in the lowest bit alone, and
// dropping the inversion would break Verify.
bool DstuCurve::PublicKeyOf(const BIGNUM* d, uint8_t publicKey[QMK_DSTU_FIELD_BYTES]) const {
    Ctx ctx(BN_CTX_new());
    Point q(EC_POINT_new(group_));
    if (!ctx || !q) return false;
    if (!EC_POINT_mul(group_, q.get(), d, nullptr, nullptr, ctx.get()) ||
        !EC_POINT_invert(group_, q.get(), ctx.get()))
        return false;
    return Compress(q.get(), publicKey);
}

bool DstuCurve::GenerateKeyPair(uint8_t privateKey[QMK_DSTU_FIELD_BYTES],
                                uint8_t publicKey[QMK_DSTU_FIELD_BYTES]) const {
    Bn d = NewBn();
    if (!d) return false;
    // The draw covers 0 to n - 1; zero is drawn again because ReadPrivateKey would refuse it.
    do {
        if (!BN_priv_rand_range(d.get(), n_)) return false;
    } while (BN_is_zero(d.get()));
    // The private key is written before the public one is computed, so it can be filled in even
    // when the result is false.
    std::memset(privateKey, 0, QMK_DSTU_FIELD_BYTES);
    if (BN_bn2lebinpad(d.get(), privateKey, QMK_DSTU_FIELD_BYTES) <= 0) return false;
    return PublicKeyOf(d.get(), publicKey);
}

// Turns a hash into a field element by keeping its low m bits: with m = 163, a 32-byte hash loses
// its top 93 bits. The caller owns the result.
BIGNUM* DstuCurve::HashElement(const uint8_t* hash, size_t length, BN_CTX*) const {
    BIGNUM* h = BN_lebin2bn(hash, static_cast<int>(length), nullptr);
    if (h == nullptr) return nullptr;
    if (BN_num_bits(h) > m_) BN_mask_bits(h, m_);
    // A zero element would make h * x zero for every one-time point, and Sign would use up its
    // attempts without a result.
    if (BN_is_zero(h)) BN_one(h);
    return h;
}

BIGNUM* DstuCurve::Truncate(const BIGNUM* y) const {
    BIGNUM* r = BN_dup(y);
    // Keeping one bit less than the order has makes r smaller than n without a reduction: an order
    // of 5 bits is at least 16, and the 4 bits kept reach 15 at most. The length test is needed
    // because BN_mask_bits reports an error on a shorter number.
    if (r != nullptr && BN_num_bits(r) >= OrderBits()) BN_mask_bits(r, OrderBits() - 1);
    return r;
}

// Expects d in 1 to n - 1, as ReadPrivateKey returns it. With x taken from e * G, r is the
// truncated field product h * x, and s = e + d * r mod n.
DstuResult DstuCurve::Sign(const uint8_t* hash, size_t hashLength, const BIGNUM* d,
                           uint8_t signature[QMK_DSTU_SIGNATURE_BYTES]) const {
    Ctx ctx(BN_CTX_new());
    Bn h(HashElement(hash, hashLength, ctx.get()));
    Bn e = NewBn(), x = NewBn(), y = NewBn(), s = NewBn(), t = NewBn();
    Point r_point(EC_POINT_new(group_));
    if (!ctx || !h || !e || !x || !y || !s || !t || !r_point) return DstuResult::kInternal;
    const size_t half = HalfBytes();
    if (2 * half > QMK_DSTU_SIGNATURE_BYTES) return DstuResult::kBadParameters;
    // A zero at any stage starts over with a new e, since Verify refuses a zero r or s. If zeros
    // keep coming, the limit ends the loop with kInternal.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Each attempt needs a fresh secret e: as s = e + d * r, anyone who learns e can solve for
        // d.
        if (!BN_priv_rand_range(e.get(), n_)) return DstuResult::kInternal;
        if (BN_is_zero(e.get())) continue;
        if (!EC_POINT_mul(group_, r_point.get(), e.get(), nullptr, nullptr, ctx.get()) ||
            !EC_POINT_get_affine_coordinates(group_, r_point.get(), x.get(), nullptr, ctx.get()))
            return DstuResult::kInternal;
        if (BN_is_zero(x.get())) continue;
        if (!BN_GF2m_mod_mul_arr(y.get(), h.get(), x.get(), poly_, ctx.get()))
            return DstuResult::kInternal;
        Bn r(Truncate(y.get()));
        if (!r) return DstuResult::kInternal;
        if (BN_is_zero(r.get())) continue;
        if (!BN_mod_mul(t.get(), d, r.get(), n_, ctx.get()) ||
            !BN_mod_add(s.get(), e.get(), t.get(), n_, ctx.get()))
            return DstuResult::kInternal;
        if (BN_is_zero(s.get())) continue;
        // r fills the first half and s the second; any bytes after the two halves stay zero.
        std::memset(signature, 0, QMK_DSTU_SIGNATURE_BYTES);
        if (BN_bn2lebinpad(r.get(), signature, static_cast<int>(half)) <= 0 ||
            BN_bn2lebinpad(s.get(), signature + half, static_cast<int>(half)) <= 0)
            return DstuResult::kInternal;
        return DstuResult::kOk;
    }
    return DstuResult::kInternal;
}

// A public key that does not decompress gives kBadParameters, whatever the signature holds; a
// signature that does not fit the hash and key gives kBadSignature.
DstuResult DstuCurve::Verify(const uint8_t* hash, size_t hashLength, const uint8_t* publicKey,
                             const uint8_t* signature) const {
    Ctx ctx(BN_CTX_new());
    const size_t half = HalfBytes();
    if (2 * half > QMK_DSTU_SIGNATURE_BYTES) return DstuResult::kBadParameters;
    Bn h(HashElement(hash, hashLength, ctx.get()));
    Bn r(BN_lebin2bn(signature, static_cast<int>(half), nullptr));
    Bn s(BN_lebin2bn(signature + half, static_cast<int>(half), nullptr));
    Bn x = NewBn(), y = NewBn();
    if (!ctx || !h || !r || !s || !x || !y) return DstuResult::kInternal;
    Point q(Decompress(publicKey));
    if (!q) return DstuResult::kBadParameters;
    // Sign produces both numbers in 1 to n - 1. Without the upper bound, s + n would lead to the
    // same point as s, and one signature could be written in more than one way.
    if (BN_is_zero(r.get()) || BN_cmp(r.get(), n_) >= 0 || BN_is_zero(s.get()) ||
        BN_cmp(s.get(), n_) >= 0)
        return DstuResult::kBadSignature;
    Point sum(EC_POINT_new(group_));
    if (!sum) return DstuResult::kInternal;
    // As Q = -(d * G), the sum s * G + r * Q is (e + d * r) * G - d * r * G = e * G, the point
    // whose x Sign used.
    if (!EC_POINT_mul(group_, sum.get(), s.get(), q.get(), r.get(), ctx.get()))
        return DstuResult::kInternal;
    if (EC_POINT_is_at_infinity(group_, sum.get()) == 1) return DstuResult::kBadSignature;
    if (!EC_POINT_get_affine_coordinates(group_, sum.get(), x.get(), nullptr, ctx.get()) ||
        !BN_GF2m_mod_mul_arr(y.get(), h.get(), x.get(), poly_, ctx.get()))
        return DstuResult::kInternal;
    Bn expected(Truncate(y.get()));
    if (!expected) return DstuResult::kInternal;
    return BN_cmp(expected.get(), r.get()) == 0 ? DstuResult::kOk : DstuResult::kBadSignature;
}

// Both sides reach the same point: d1 times -(d2 * G) equals d2 times -(d1 * G), so the minus sign
// in the public keys cancels out of the comparison.
bool DstuCurve::SharedSecret(const BIGNUM* d, const uint8_t* publicKey, bool withCofactor,
                             std::vector<uint8_t>* secret) const {
    Ctx ctx(BN_CTX_new());
    Point q(Decompress(publicKey));
    Point z(EC_POINT_new(group_));
    Bn x = NewBn();
    if (!ctx || !q || !z || !x) return false;
    if (!EC_POINT_mul(group_, z.get(), nullptr, q.get(), d, ctx.get())) return false;
    // The cofactor multiplies the finished point, so d itself is used unchanged in both variants.
    if (withCofactor && !EC_POINT_mul(group_, z.get(), nullptr, z.get(), cofactor_, ctx.get()))
        return false;
    if (EC_POINT_is_at_infinity(group_, z.get()) == 1) return false;
    if (!EC_POINT_get_affine_coordinates(group_, z.get(), x.get(), nullptr, ctx.get()))
        return false;
    // The output is replaced only after the point is known. Leading zeros of x are kept, so the
    // length depends on the field and not on the value.
    secret->assign(FieldBytes(), 0);
    return BN_bn2binpad(x.get(), secret->data(), static_cast<int>(secret->size())) > 0;
}

// Fills the records in the form Load takes; false for an index past the table or when a step
// fails.
bool StandardDstuCurve(uint32_t index, DSTUCurveRecord* curve, DSTUPointRecord* point) {
    if (index >= std::size(kStandardCurves)) return false;
    const StandardCurve& sc = kStandardCurves[index];
    DSTUCurveRecord c{};
    DSTUPointRecord p{};
    c.a = sc.a;
    c.m = sc.m;
    c.k1 = sc.k1;
    c.k2 = sc.k2;
    c.k3 = sc.k3;
    c.h = sc.a != 0 ? 2 : 4;
    // A field of 163 bits takes 21 bytes. b and the base point are written to this width over
    // zeroed arrays, while n is padded to the whole array.
    const int bytes = (sc.m + 7) / 8;
    BIGNUM* bn = nullptr;
    // The first BN_hex2bn allocates bn and the next one reuses it, so a single free at the end is
    // enough.
    bool ok = BN_hex2bn(&bn, sc.b) != 0 && BN_bn2lebinpad(bn, c.b, bytes) > 0;
    ok = ok && BN_hex2bn(&bn, sc.n) != 0 && BN_bn2lebinpad(bn, p.n, QMK_DSTU_FIELD_BYTES) > 0;
    // The base point goes in compressed: x with its low bit replaced by
    // tr(y/x); of the two candidates, the one that decompresses to (gx, gy).
    BIGNUM* gx = nullptr;
    BIGNUM* gy = nullptr;
    ok = ok && BN_hex2bn(&gx, sc.gx) != 0 && BN_hex2bn(&gy, sc.gy) != 0;
    if (ok) {
        for (int bit = 0; bit < 2; ++bit) {
            // Each trial starts from p, which already holds n, because Load needs the order to
            // check the base point.
            DSTUPointRecord trial = p;
            BIGNUM* cx = BN_dup(gx);
            ok = cx != nullptr && (bit != 0 ? BN_set_bit(cx, 0) : BN_clear_bit(cx, 0)) &&
                 BN_bn2lebinpad(cx, trial.bp, bytes) > 0;
            BN_free(cx);
            if (!ok) break;
            // The other value of the bit yields -G, which has the same order, so a successful Load
            // does not settle the choice; the comparison of y below does.
            std::unique_ptr<DstuCurve> loaded = DstuCurve::Load(c, trial);
            if (!loaded) continue;
            BN_CTX* ctx = BN_CTX_new();
            BIGNUM* y = BN_new();
            const EC_POINT* g = EC_GROUP_get0_generator(loaded->group_);
            bool match = ctx != nullptr && y != nullptr &&
                         EC_POINT_get_affine_coordinates(loaded->group_, g, nullptr, y, ctx) &&
                         BN_cmp(y, gy) == 0;
            BN_free(y);
            BN_CTX_free(ctx);
            if (match) {
                p = trial;
                p.L = static_cast<uint32_t>(loaded->OrderBits());
                break;
            }
        }
        // L is still zero when neither candidate matched, so it doubles as the sign that a base
        // point was found.
        ok = ok && p.L != 0;
    }
    BN_free(bn);
    BN_free(gx);
    BN_free(gy);
    // The caller's records are left untouched on failure.
    if (!ok) return false;
    *curve = c;
    *point = p;
    return true;
}

}  // namespace qmk::testing
