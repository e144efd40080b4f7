/*
 * Implements a test crypto provider on top of OpenSSL and logs the calls made through its two
 * interfaces. An interface method opens a Call on the shared log, records its arguments, returns
 * an injected result if the log asks for one, and otherwise checks the arguments and does the
 * work. Keys, curves and signatures arrive as fixed-size big-endian fields, which the helpers turn
 * into OpenSSL objects and back. Streaming hashes and ciphers live in a handle table between their
 * init, update and final or close calls. One-call forms keep nothing between calls, apart from the
 * RC2 cipher, which is loaded once.
 */
#include "providers/intl_provider.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/hmac.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstring>

#include "providers/gost.h"

namespace qmk::testing {
namespace {

using Call = CallLog::Call;
namespace slot = intlcsp_slot;
namespace result = intlcsp_result;

// The interface a call is logged under: hashing, RSA, ECDSA, cipher and password methods use
// kMain, while the RSA parameter set and curve lookups use kSecond.
constexpr ProviderInterface kMain = ProviderInterface::kMain;
constexpr ProviderInterface kSecond = ProviderInterface::kSecond;
// Lengths are cast to int for OpenSSL. 2^30 stays below the largest 32-bit int and leaves room to
// add a cipher block without overflow.
constexpr uint32_t kMaxLength = 1u << 30;
// Width of one RSA number in a key block. It is also the stride between fields and the size of a
// signature field, so the block structs must hold nothing but fields of this width.
constexpr size_t kRsaBlock = QMK_RSA_NUMBER_BYTES;
// SHA-1 output size, used for both the MAC and the key derived for it.
constexpr size_t kPkcs12MacBytes = 20;
constexpr size_t kTdesKeyBytes = 24;
constexpr size_t kTdesBlock = 8;
constexpr size_t kAesBlock = 16;
// The PKCS #12 diversifier. It makes the key, the IV and the MAC key come out different although
// the password, salt and iteration count are the same.
constexpr int kPkcs12KeyId = 1, kPkcs12IvId = 2, kPkcs12MacId = 3;

// Cipher state kinds.
constexpr int kKindHash = 0, kKindTdes = 1, kKindAes = 2;

// Clears the number before freeing it, because private exponents, primes and EC private keys pass
// through Bn.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BldFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct EcdsaSigFree {
    void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using Bld = std::unique_ptr<OSSL_PARAM_BLD, BldFree>;
using Params = std::unique_ptr<OSSL_PARAM, ParamFree>;
using Group = std::unique_ptr<EC_GROUP, GroupFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// Maps a digest size in bits to a SHA-1 or SHA-2 algorithm. Callers treat null as a bad argument,
// so this switch is also the list of accepted hash sizes.
const EVP_MD* DigestOf(uint32_t bits) {
    switch (bits) {
        case 160:
            return EVP_sha1();
        case 224:
            return EVP_sha224();
        case 256:
            return EVP_sha256();
        case 384:
            return EVP_sha384();
        case 512:
            return EVP_sha512();
        default:
            return nullptr;
    }
}

// Bytes of a hash of that size, 0 for an unsupported size (so that the
// recorder never reads past a caller's buffer).
size_t HashBytes(uint32_t bits) {
    // For example 256 gives 32 bytes, while 255 gives 0 because DigestOf does not know it.
    return DigestOf(bits) != nullptr ? bits / 8 : 0;
}
// Signed form for the hashBits of an RSACallRecord. Zero and negative sizes give 0 before the cast
// could turn them into huge unsigned values.
size_t HashBytes(int32_t bits) {
    return bits > 0 ? HashBytes(static_cast<uint32_t>(bits)) : 0;
}

// Reads the field as big-endian, so the leading zero bytes of a right-aligned number do not change
// its value. Returns null if the allocation fails, which callers check.
Bn Number(const uint8_t* field, size_t length) {
    return Bn(BN_bin2bn(field, static_cast<int>(length), nullptr));
}

// True for an empty range too, so a signature field with no spare leading bytes passes the padding
// check in VerifyRSA.
bool IsZero(const uint8_t* data, size_t length) {
    return std::all_of(data, data + length, [](uint8_t b) { return b == 0; });
}

// The bytes of a right-aligned field after its leading zero bytes.
std::vector<uint8_t> Stripped(const uint8_t* field, size_t length) {
    // An all-zero field gives an empty vector. Encoded EC points survive this intact because they
    // start with a nonzero format byte: 00 00 04 x y becomes 04 x y, and zero bytes inside x or y
    // stay.
    size_t i = 0;
    while (i < length && field[i] == 0) ++i;
    return std::vector<uint8_t>(field + i, field + length);
}

// An RSA key from a 1200-byte public or 4800-byte private block.
Pkey RsaKey(const uint8_t* block, bool isPrivate) {
    // The order is the field order of the key block: name i belongs to the number at i *
    // kRsaBlock. A public block has just the first two. GenerateRSAKey writes its block in the
    // same order, so the two lists must stay in step.
    static const char* const kNames[] = {
        OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
        OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
        OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
        OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    const size_t count = isPrivate ? 8 : 2;
    // Without primes a private key is {n, e, d}.
    const bool crt = isPrivate && !IsZero(block + 3 * kRsaBlock, kRsaBlock);
    Bld bld(OSSL_PARAM_BLD_new());
    if (!bld) return nullptr;
    // The parameter builder keeps only references to the numbers, so they have to stay alive until
    // OSSL_PARAM_BLD_to_param has run. That is why they are collected here and not freed in each
    // pass.
    std::vector<Bn> numbers;
    for (size_t i = 0; i < count; ++i) {
        // Stops after n, e and d. Pushing zero primes would hand OpenSSL CRT values that do not
        // belong to the key.
        if (i >= 3 && !crt) break;
        numbers.push_back(Number(block + i * kRsaBlock, kRsaBlock));
        if (!numbers.back() || !OSSL_PARAM_BLD_push_BN(bld.get(), kNames[i], numbers.back().get()))
            return nullptr;
    }
    // An unset block is all zero, so a zero modulus or exponent is refused here and the caller
    // reports a bad argument.
    if (BN_is_zero(numbers[0].get()) || BN_is_zero(numbers[1].get())) return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    // Builds the key from its numbers. The selection has to match what was pushed: a key pair
    // includes d, a public key just n and e.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

// An explicit prime curve from its record, with the generator set.
struct EcDomain {
    // The numbers are kept next to the group because EcKey pushes them again as explicit
    // parameters. The generator is the encoded point without its leading zero padding.
    Bn p, a, b, order, cofactor;
    std::vector<uint8_t> generator;
    Group group;
};

// Turns a curve record into a usable group, or returns null if a number, the curve or the
// generator is unusable. The curve is taken from the record's values and not looked up by name, so
// a test can pass curves OpenSSL has no name for.
std::unique_ptr<EcDomain> LoadDomain(const ECCurveRecord& rec) {
    auto d = std::make_unique<EcDomain>();
    d->p = Number(rec.p, sizeof rec.p);
    d->a = Number(rec.a, sizeof rec.a);
    d->b = Number(rec.b, sizeof rec.b);
    d->order = Number(rec.order, sizeof rec.order);
    d->cofactor = Bn(BN_new());
    d->generator = Stripped(rec.base, sizeof rec.base);
    BnCtx ctx(BN_CTX_new());
    // An empty generator means the base field was all zero. A record with cofactor 0 is treated as
    // having cofactor 1, the usual value for prime curves.
    if (!d->p || !d->a || !d->b || !d->order || !d->cofactor || !ctx || d->generator.empty() ||
        BN_is_zero(d->order.get()) ||
        !BN_set_word(d->cofactor.get(), rec.cofactor == 0 ? 1 : rec.cofactor))
        return nullptr;
    d->group.reset(EC_GROUP_new_curve_GFp(d->p.get(), d->a.get(), d->b.get(), ctx.get()));
    if (!d->group) return nullptr;
    Point g(EC_POINT_new(d->group.get()));
    // Decoding the point also checks that it lies on the curve, so a base point that does not
    // match p, a and b makes the load fail.
    if (!g ||
        !EC_POINT_oct2point(d->group.get(), g.get(), d->generator.data(), d->generator.size(),
                            ctx.get()) ||
        !EC_GROUP_set_generator(d->group.get(), g.get(), d->order.get(), d->cofactor.get()))
        return nullptr;
    return d;
}

// The uncompressed public point of a private key.
std::vector<uint8_t> EcPublicOf(const EcDomain& d, const BIGNUM* priv) {
    // Computes priv * G and encodes it. An empty result means failure and callers need to check
    // for it, since no error code is returned.
    BnCtx ctx(BN_CTX_new());
    Point q(EC_POINT_new(d.group.get()));
    // One format byte and two coordinates as wide as p: a 256-bit curve needs 1 + 2 * 32 = 65
    // bytes.
    std::vector<uint8_t> out(1 + 2 * static_cast<size_t>(BN_num_bytes(d.p.get())));
    if (!ctx || !q || !EC_POINT_mul(d.group.get(), q.get(), priv, nullptr, nullptr, ctx.get()))
        return {};
    size_t n = EC_POINT_point2oct(d.group.get(), q.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                                  out.size(), ctx.get());
    // The encoder returns 0 on error, so the resize turns that case into the same empty result as
    // above.
    out.resize(n);
    return out;
}

// Builds an OpenSSL key from explicit curve parameters. A null priv gives a public key for
// verifying, otherwise a pair for signing. The builder refers to the caller's numbers and vectors,
// so d, priv and pub must outlive the conversion to parameters below.
Pkey EcKey(const EcDomain& d, const BIGNUM* priv, const std::vector<uint8_t>& pub) {
    Bld bld(OSSL_PARAM_BLD_new());
    if (!bld ||
        !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_EC_FIELD_TYPE,
                                         SN_X9_62_prime_field, 0) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_P, d.p.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_A, d.a.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_B, d.b.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_ORDER, d.order.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_EC_COFACTOR, d.cofactor.get()) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_EC_GENERATOR,
                                          d.generator.data(), d.generator.size()) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(),
                                          pub.size()))
        return nullptr;
    // Pushed only when present, which has to agree with the key pair or public key selection
    // passed to EVP_PKEY_fromdata.
    if (priv != nullptr && !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv))
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &key, priv != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) <= 0)
        return nullptr;
    return Pkey(key);
}

// The reverse of Number: writes the value big-endian and right-aligned with leading zeros. False
// if it needs more than length bytes. The value 5 in a 4-byte field becomes 00 00 00 05.
bool BnToField(const BIGNUM* bn, uint8_t* field, size_t length) {
    return BN_bn2binpad(bn, field, static_cast<int>(length)) == static_cast<int>(length);
}

// The position in this table is the index that GetCurve and GetCurveOID accept and FindCurve
// returns. Reordering or inserting entries changes the meaning of indexes callers already hold, so
// append new curves at the end.
constexpr int kNamedCurves[] = {
    NID_X9_62_prime192v1, NID_secp224r1,       NID_X9_62_prime256v1,
    NID_secp384r1,        NID_secp521r1,       NID_secp256k1,
    NID_brainpoolP256r1,  NID_brainpoolP384r1, NID_brainpoolP512r1,
};

// One row answered by GetRSAParamSet: a key size and the id reported with it.
struct RsaParamSet {
    int32_t bits;
    int32_t id;
};
constexpr RsaParamSet kRsaParamSets[] = {{1024, 1}, {2048, 2}, {3072, 3}, {4096, 4}};

}  // namespace

// What a handle stands for. A hash state uses md and a cipher state uses cipher; the other pointer
// stays null, which the OpenSSL free functions accept. The kind stops a handle of one sort from
// being used with the methods of another, and decrypt fixes the direction for the updates.
struct IntlProvider::State {
    int kind = kKindHash;
    bool decrypt = false;
    EVP_MD_CTX* md = nullptr;
    EVP_CIPHER_CTX* cipher = nullptr;
    ~State() {
        EVP_MD_CTX_free(md);
        EVP_CIPHER_CTX_free(cipher);
    }
};

// A private library context with the legacy provider loaded, so RC2 becomes available without
// changing the default context of the test process. LegacyRC2 fills it, and it may stay partly
// filled when a load fails.
struct IntlProvider::Legacy {
    OSSL_LIB_CTX* ctx = nullptr;
    OSSL_PROVIDER* legacy = nullptr;
    OSSL_PROVIDER* base = nullptr;
    EVP_CIPHER* rc2 = nullptr;
    ~Legacy() {
        // The order matters: the cipher comes from a provider and the providers belong to the
        // context, so they are released from the inside out.
        EVP_CIPHER_free(rc2);
        if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
        if (base != nullptr) OSSL_PROVIDER_unload(base);
        OSSL_LIB_CTX_free(ctx);
    }
};

// The capabilities offered from the start. SetCapability can withdraw them or add others.
IntlProvider::IntlProvider() {
    capabilities_[QMK_INTLCSP_CAP_PASSWORD] = true;
    capabilities_[QMK_INTLCSP_CAP_CIPHER] = true;
}

IntlProvider::~IntlProvider() {
    // Clears the provider's own copies of the private keys before their memory is given back.
    if (ownRSAKey_) Wipe(ownRSAKey_->data(), ownRSAKey_->size());
    if (ownECKey_) Wipe(ownECKey_->data(), ownECKey_->size());
}

// Keeps a byte copy of the whole block, so the caller's key may go away afterwards. SignRSA and
// DecryptRSAKey fall back to it, and GetRSAModulus reads the modulus from its start.
void IntlProvider::SetOwnRSAKey(const RSAPrivateKeyBlock& key) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&key);
    ownRSAKey_ = std::vector<uint8_t>(bytes, bytes + sizeof key);
}

// Copies the right-aligned private number that SignECDSA uses when it is called without a key.
void IntlProvider::SetOwnECKey(const uint8_t privateKey[QMK_EC_NUMBER_BYTES]) {
    std::array<uint8_t, QMK_EC_NUMBER_BYTES> k;
    std::memcpy(k.data(), privateKey, k.size());
    ownECKey_ = k;
}

void IntlProvider::SetCapability(uint64_t code, bool offered) {
    capabilities_[code] = offered;
}

// Makes a fresh key pair and writes it in the block layout that RsaKey reads. Either output may be
// null if the caller does not need it. The outputs are written only after all eight numbers have
// been converted, so a failure leaves them untouched.
bool IntlProvider::GenerateRSAKey(int bits, RSAPrivateKeyBlock* privateKey,
                                  RSAPublicKeyBlock* publicKey) {
    // The upper limit keeps the numbers within their fields. A negative size is caught by the
    // lower one, before the cast to unsigned.
    if (bits < 512 || bits > static_cast<int>(QMK_RSA_MAX_KEY_BITS)) return false;
    Pkey key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key) return false;
    static const char* const kNames[] = {
        OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
        OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
        OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
        OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    RSAPrivateKeyBlock block{};
    auto* fields = reinterpret_cast<uint8_t*>(&block);
    for (size_t i = 0; i < 8; ++i) {
        BIGNUM* bn = nullptr;
        // With bn null on entry OpenSSL allocates a new number, which this loop owns and has to
        // free on each pass, whether or not it fits the field.
        if (EVP_PKEY_get_bn_param(key.get(), kNames[i], &bn) != 1) return false;
        bool ok = BnToField(bn, fields + i * kRsaBlock, kRsaBlock);
        BN_clear_free(bn);
        if (!ok) return false;
    }
    if (publicKey != nullptr) {
        std::memcpy(publicKey->modulus, block.modulus, kRsaBlock);
        std::memcpy(publicKey->publicExponent, block.publicExponent, kRsaBlock);
    }
    if (privateKey != nullptr) *privateKey = block;
    // The local block still holds the private numbers after the copy, so it is cleared before the
    // stack space is reused.
    Wipe(&block, sizeof block);
    return true;
}

bool IntlProvider::GenerateECKey(const ECCurveRecord& curve,
                                 uint8_t privateKey[QMK_EC_NUMBER_BYTES],
                                 uint8_t publicKey[QMK_EC_POINT_BYTES]) {
    // The private number is drawn at random from the curve's range and the public point computed
    // from it. Both are stored right-aligned in their fields, the form that SignECDSA and
    // VerifyECDSA take.
    std::unique_ptr<EcDomain> d = LoadDomain(curve);
    Bn priv(BN_new());
    if (!d || !priv) return false;
    // The random range runs from 0 to order - 1. Zero is no valid private key, as its public point
    // would be infinity, so it is drawn again.
    do {
        if (!BN_priv_rand_range(priv.get(), d->order.get())) return false;
    } while (BN_is_zero(priv.get()));
    std::vector<uint8_t> pub = EcPublicOf(*d, priv.get());
    if (pub.empty() || pub.size() > QMK_EC_POINT_BYTES) return false;
    if (!BnToField(priv.get(), privateKey, QMK_EC_NUMBER_BYTES)) return false;
    // Clearing first supplies the leading zeros. A 65-byte point lands in the last 65 bytes of the
    // field, and Stripped finds it again by skipping those zeros.
    std::memset(publicKey, 0, QMK_EC_POINT_BYTES);
    std::memcpy(publicKey + QMK_EC_POINT_BYTES - pub.size(), pub.data(), pub.size());
    return true;
}

// Gives the caller ownership of the key, to be freed with EVP_PKEY_free. Null if the block holds
// no usable key.
EVP_PKEY* IntlProvider::RSAPublicKey(const RSAPublicKeyBlock& key) {
    return RsaKey(reinterpret_cast<const uint8_t*>(&key), false).release();
}

// Like RSAPublicKey, the result belongs to the caller. The point may be given with leading zero
// bytes, which are dropped before decoding.
EVP_PKEY* IntlProvider::ECPublicKey(const ECCurveRecord& curve,
                                    const uint8_t publicKey[QMK_EC_POINT_BYTES]) {
    std::unique_ptr<EcDomain> d = LoadDomain(curve);
    if (!d) return nullptr;
    return EcKey(*d, nullptr, Stripped(publicKey, QMK_EC_POINT_BYTES)).release();
}

uint32_t IntlProvider::AddRef() {
    return ++refs_;
}
// The count stops at 1 and the object is not deleted here: its lifetime belongs to whoever created
// it, not to the reference count. Surplus releases therefore just keep returning 1.
uint32_t IntlProvider::Release() {
    return refs_ > 1 ? --refs_ : 1;
}

uint32_t IntlProvider::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    // Only interface 1 is handed out. The pointer needs the cast to the interface type first,
    // because converting the object directly to void* could give a different address when a class
    // has several bases. A successful query adds a reference, and a failed one stores null.
    if (iid == 1) {
        *out = static_cast<IIntlCSP*>(this);
        AddRef();
        return 0;
    }
    *out = nullptr;
    return QMK_E_NOINTERFACE;
}

// Takes ownership of the state and returns its key in the table. Numbers are handed out in rising
// order, so a closed handle does not come to mean a newer state.
uint64_t IntlProvider::AddState(std::unique_ptr<State> state) {
    uint64_t handle = nextHandle_++;
    states_[handle] = std::move(state);
    return handle;
}

// Returns null for a null pointer, an unknown or closed handle, or a state of another kind, so
// callers need one check for all of them. The table keeps ownership, and the pointer is good until
// that entry is erased.
IntlProvider::State* IntlProvider::FindState(const uint64_t* handle, int kind) {
    if (handle == nullptr) return nullptr;
    auto it = states_.find(*handle);
    if (it == states_.end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

uint32_t IntlProvider::CloseState(uint64_t* handle, int kind) {
    // Erasing the entry destroys the State and with it the OpenSSL context. The caller's handle is
    // then set to 0, and closing an already closed handle gives kBadArgument.
    if (FindState(handle, kind) == nullptr) return result::kBadArgument;
    states_.erase(*handle);
    *handle = 0;
    return 0;
}

// --- random, hashing ------------------------------------------------------------

uint32_t IntlProvider::GenerateRandom(uint8_t* out, uint32_t length) {
    // The pattern the logged methods share: record the arguments first, so that even rejected or
    // injected calls appear in the log, then give the injected result before any check or output.
    // An injected failure thus leaves the caller's buffers and handles as they were.
    Call call(log_, kMain, slot::kGenerateRandom);
    call.Scalar(length);
    if (call.Failing()) return call.Finish(call.Injected());
    // Checked before the pointer, so a request for zero bytes succeeds even with a null buffer.
    if (length == 0) return call.Finish(0);
    if (out == nullptr || length > kMaxLength) return call.Finish(result::kBadArgument);
    return call.Finish(RAND_bytes(out, static_cast<int>(length)) == 1 ? 0 : result::kInternal);
}

uint32_t IntlProvider::Hash(const uint8_t* data, uint32_t length, uint32_t hashBits,
                            uint8_t* hash) {
    Call call(log_, kMain, slot::kHash);
    call.Scalar(length).Scalar(hashBits).Buffer(data, length);
    if (call.Failing()) return call.Finish(call.Injected());
    const EVP_MD* md = DigestOf(hashBits);
    // A null pointer is accepted only for empty input. The output buffer must hold hashBits / 8
    // bytes, which cannot be checked here.
    if (md == nullptr || hash == nullptr || (data == nullptr && length != 0))
        return call.Finish(result::kBadArgument);
    // Gives OpenSSL a valid address when empty input comes as a null pointer. With length 0 the
    // byte is not read, so the result is the hash of the empty message.
    static const uint8_t kEmpty = 0;
    return call.Finish(
        EVP_Digest(data != nullptr ? data : &kEmpty, length, hash, nullptr, md, nullptr) == 1
            ? 0
            : result::kInternal);
}

uint32_t IntlProvider::HashInit(uint32_t hashBits, uint64_t* state) {
    Call call(log_, kMain, slot::kHashInit);
    call.Scalar(hashBits);
    if (call.Failing()) return call.Finish(call.Injected());
    const EVP_MD* md = DigestOf(hashBits);
    if (md == nullptr || state == nullptr) return call.Finish(result::kBadArgument);
    // Owned by the unique_ptr until AddState takes it, so an error return in between frees the
    // context. The caller's handle is written only on success.
    auto s = std::make_unique<State>();
    s->kind = kKindHash;
    s->md = EVP_MD_CTX_new();
    if (s->md == nullptr || EVP_DigestInit_ex(s->md, md, nullptr) != 1)
        return call.Finish(result::kInternal);
    *state = AddState(std::move(s));
    return call.Finish(0);
}

uint32_t IntlProvider::HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) {
    Call call(log_, kMain, slot::kHashUpdate);
    call.Scalar(length).Scalar(state != nullptr ? *state : 0).Buffer(data, length);
    if (call.Failing()) return call.Finish(call.Injected());
    // The kind check keeps a cipher handle from reaching the digest call, where md would be null.
    State* s = FindState(state, kKindHash);
    if (s == nullptr || (data == nullptr && length != 0)) return call.Finish(result::kBadArgument);
    if (length == 0) return call.Finish(0);
    return call.Finish(EVP_DigestUpdate(s->md, data, length) == 1 ? 0 : result::kInternal);
}

uint32_t IntlProvider::HashFinal(uint8_t* hash, uint64_t* state) {
    Call call(log_, kMain, slot::kHashFinal);
    call.Scalar(state != nullptr ? *state : 0);
    if (call.Failing()) return call.Finish(call.Injected());
    State* s = FindState(state, kKindHash);
    if (s == nullptr) return call.Finish(result::kBadArgument);
    // A null output still ends the hash: the handle is closed below and the call returns
    // kBadArgument. Whatever the digest call returns, the state is gone afterwards, so a caller
    // cannot retry with the same handle.
    uint32_t r = result::kBadArgument;
    if (hash != nullptr) r = EVP_DigestFinal_ex(s->md, hash, nullptr) == 1 ? 0 : result::kInternal;
    states_.erase(*state);
    *state = 0;
    return call.Finish(r);
}

// --- RSA -------------------------------------------------------------------------

uint32_t IntlProvider::SignRSA(const uint8_t* hash, const RSACallRecord* rsa,
                               const uint8_t* privateKey, uint8_t* signature) {
    Call call(log_, kMain, slot::kSignRSA);
    // A null record is replaced by a zeroed one so that logging can go ahead. The null itself is
    // rejected further down.
    const RSACallRecord rec = rsa != nullptr ? *rsa : RSACallRecord{};
    call.Scalar(static_cast<uint32_t>(rec.keyBits))
        .Scalar(static_cast<uint32_t>(rec.hashBits))
        .Buffer(hash, HashBytes(rec.hashBits))
        .Buffer(privateKey, sizeof(RSAPrivateKeyBlock));
    if (call.Failing()) return call.Finish(call.Injected());
    const EVP_MD* md = DigestOf(static_cast<uint32_t>(rec.hashBits));
    // An explicit key wins over the stored one. With neither, block stays null and the call is a
    // bad argument.
    const uint8_t* block = privateKey != nullptr ? privateKey
                           : ownRSAKey_          ? ownRSAKey_->data()
                                                 : nullptr;
    if (rsa == nullptr || hash == nullptr || signature == nullptr || md == nullptr ||
        block == nullptr)
        return call.Finish(result::kBadArgument);
    Pkey key = RsaKey(block, true);
    if (!key) return call.Finish(result::kBadArgument);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    std::vector<uint8_t> sig(static_cast<size_t>(EVP_PKEY_get_size(key.get())));
    size_t sigLength = sig.size();
    // Setting the digest makes OpenSSL wrap the hash in the DigestInfo structure of PKCS #1 v1.5,
    // so hash must be exactly the size of that digest. The size test protects the fixed-width
    // signature field that the result is copied into.
    if (!ctx || sig.size() > kRsaBlock || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0 ||
        EVP_PKEY_sign(ctx.get(), sig.data(), &sigLength, hash,
                      static_cast<size_t>(EVP_MD_get_size(md))) <= 0)
        return call.Finish(result::kInternal);
    // The signature is right-aligned in its field like the other RSA numbers. A 2048-bit key gives
    // 256 bytes at the end and zeros before them.
    std::memset(signature, 0, kRsaBlock);
    std::memcpy(signature + kRsaBlock - sigLength, sig.data(), sigLength);
    return call.Finish(0);
}

uint32_t IntlProvider::VerifyRSA(const uint8_t* hash, const RSACallRecord* rsa,
                                 const uint8_t* publicKey, const uint8_t* signature) {
    Call call(log_, kMain, slot::kVerifyRSA);
    const RSACallRecord rec = rsa != nullptr ? *rsa : RSACallRecord{};
    call.Scalar(static_cast<uint32_t>(rec.keyBits))
        .Scalar(static_cast<uint32_t>(rec.hashBits))
        .Buffer(hash, HashBytes(rec.hashBits))
        .Buffer(publicKey, sizeof(RSAPublicKeyBlock))
        .Buffer(signature, kRsaBlock);
    if (call.Failing()) return call.Finish(call.Injected());
    const EVP_MD* md = DigestOf(static_cast<uint32_t>(rec.hashBits));
    if (rsa == nullptr || hash == nullptr || publicKey == nullptr || signature == nullptr ||
        md == nullptr)
        return call.Finish(result::kBadArgument);
    Pkey key = RsaKey(publicKey, false);
    if (!key) return call.Finish(result::kBadArgument);
    const size_t size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
    // Must come before the subtraction below, which would wrap around for a key larger than the
    // field.
    if (size > kRsaBlock) return call.Finish(result::kBadArgument);
    // The bytes ahead of the real signature have to be zero. Otherwise the same signature would be
    // accepted with arbitrary bytes in front of it.
    if (!IsZero(signature, kRsaBlock - size)) return call.Finish(result::kInvalid);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), md) <= 0)
        return call.Finish(result::kInternal);
    // Only the last size bytes are the signature. A mismatch and an OpenSSL error during the check
    // both end as kInvalid.
    int ok = EVP_PKEY_verify(ctx.get(), signature + kRsaBlock - size, size, hash,
                             static_cast<size_t>(EVP_MD_get_size(md)));
    return call.Finish(ok == 1 ? 0 : result::kInvalid);
}

uint32_t IntlProvider::EncryptRSAKey(const uint8_t* key, uint32_t keyLength,
                                     const RSACallRecord* rsa, const uint8_t* publicKey,
                                     uint8_t* out) {
    Call call(log_, kMain, slot::kEncryptRSAKey);
    const RSACallRecord rec = rsa != nullptr ? *rsa : RSACallRecord{};
    call.Scalar(keyLength)
        .Scalar(static_cast<uint32_t>(rec.keyBits))
        .Scalar(static_cast<uint32_t>(rec.hashBits))
        .Buffer(key, keyLength)
        .Buffer(publicKey, sizeof(RSAPublicKeyBlock));
    if (call.Failing()) return call.Finish(call.Injected());
    if (key == nullptr || keyLength == 0 || rsa == nullptr || publicKey == nullptr ||
        out == nullptr)
        return call.Finish(result::kBadArgument);
    Pkey pkey = RsaKey(publicKey, false);
    if (!pkey) return call.Finish(result::kBadArgument);
    const size_t size = static_cast<size_t>(EVP_PKEY_get_size(pkey.get()));
    // The output has no length argument, so the size the caller states in keyBits has to match the
    // real key before anything is written. For keyBits 2048 the modulus must be 256 bytes long,
    // and exactly 256 bytes go to out, without padding up to the field width.
    if (rec.keyBits <= 0 || static_cast<size_t>(rec.keyBits) / 8 != size)
        return call.Finish(result::kBadArgument);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
    // On entry the room in out, on return the bytes written. PKCS #1 v1.5 padding takes at least
    // 11 bytes, so a 256-byte modulus carries a key of up to 245 bytes, and a longer one ends as
    // kInternal.
    size_t outLength = size;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), out, &outLength, key, keyLength) <= 0 || outLength != size)
        return call.Finish(result::kInternal);
    return call.Finish(0);
}

uint32_t IntlProvider::DecryptRSAKey(uint8_t* data, uint32_t* length, const RSACallRecord* rsa,
                                     const uint8_t* privateKey, int32_t useKey) {
    Call call(log_, kMain, slot::kDecryptRSAKey);
    const RSACallRecord rec = rsa != nullptr ? *rsa : RSACallRecord{};
    // The length goes in as the ciphertext size and comes back as the plaintext size, so the input
    // value is kept for the log and for the capacity check.
    const uint32_t inLength = length != nullptr ? *length : 0;
    call.Scalar(inLength)
        .Scalar(static_cast<uint32_t>(rec.keyBits))
        .Scalar(static_cast<uint32_t>(rec.hashBits))
        .Scalar(static_cast<uint32_t>(useKey))
        .Buffer(data, inLength)
        .Buffer(privateKey, sizeof(RSAPrivateKeyBlock));
    if (call.Failing()) return call.Finish(call.Injected());
    // The passed key is used only if useKey is nonzero and the pointer is not null. In the other
    // cases the stored key applies, so useKey with a null key also falls back to it.
    const uint8_t* block = (useKey != 0 && privateKey != nullptr) ? privateKey
                           : ownRSAKey_                           ? ownRSAKey_->data()
                                                                  : nullptr;
    if (data == nullptr || length == nullptr || inLength == 0 || block == nullptr)
        return call.Finish(result::kBadArgument);
    Pkey key = RsaKey(block, true);
    if (!key) return call.Finish(result::kBadArgument);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // Decrypts into a buffer as large as the modulus, which OpenSSL may need in full, and not
    // straight into data, so a failure leaves the caller's ciphertext intact.
    std::vector<uint8_t> plain(static_cast<size_t>(EVP_PKEY_get_size(key.get())));
    size_t plainLength = plain.size();
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return call.Finish(result::kInternal);
    // The plaintext goes back over the ciphertext, and inLength is the only known size of that
    // buffer, so a longer result is refused.
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &plainLength, data, inLength) <= 0 ||
        plainLength > inLength) {
        // The buffer may hold part of the decrypted key even after a failure, so it is cleared on
        // this path as well as on the successful one.
        Wipe(plain.data(), plain.size());
        return call.Finish(result::kInvalid);
    }
    std::memcpy(data, plain.data(), plainLength);
    *length = static_cast<uint32_t>(plainLength);
    Wipe(plain.data(), plain.size());
    return call.Finish(0);
}

uint32_t IntlProvider::CheckRSAPublicKey(const RSACallRecord* rsa, const void* issuer,
                                         const uint8_t* serial) {
    Call call(log_, kMain, slot::kCheckRSAPublicKey);
    const RSACallRecord rec = rsa != nullptr ? *rsa : RSACallRecord{};
    call.Scalar(static_cast<uint32_t>(rec.keyBits))
        .Scalar(static_cast<uint32_t>(rec.hashBits))
        .Scalar(reinterpret_cast<uintptr_t>(issuer))
        .Buffer(serial, 20);
    if (call.Failing()) return call.Finish(call.Injected());
    // Judges the key by its size alone: from 1024 bits to the maximum and a whole number of bytes,
    // so 2048 passes and 2052 does not. The issuer and serial are only recorded.
    bool ok = rsa != nullptr && rec.keyBits >= 1024 &&
              rec.keyBits <= static_cast<int32_t>(QMK_RSA_MAX_KEY_BITS) && rec.keyBits % 8 == 0;
    return call.Finish(ok ? 0 : result::kBadArgument);
}

uint32_t IntlProvider::GetRSAModulus(void* reserved1, void* reserved2, uint8_t* modulus) {
    Call call(log_, kMain, slot::kGetRSAModulus);
    call.Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2));
    if (call.Failing()) return call.Finish(call.Injected());
    if (modulus == nullptr || !ownRSAKey_) return call.Finish(result::kBadArgument);
    // The modulus is the first field of the private block, so copying from its start is enough. It
    // stays right-aligned and fills the whole field width.
    std::memcpy(modulus, ownRSAKey_->data(), kRsaBlock);
    return call.Finish(0);
}

uint32_t IntlProvider::QueryCapability(const uint64_t* code, void* reserved1, void* reserved2) {
    Call call(log_, kMain, slot::kQueryCapability);
    call.Scalar(code != nullptr ? *code : 0)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2));
    if (call.Failing()) return call.Finish(call.Injected());
    if (code == nullptr) return call.Finish(result::kBadArgument);
    // A code that was never set and one switched off by SetCapability give the same answer,
    // kNotOffered.
    auto it = capabilities_.find(*code);
    return call.Finish(it != capabilities_.end() && it->second ? 0 : result::kNotOffered);
}

// --- ECDSA -----------------------------------------------------------------------

uint32_t IntlProvider::SignECDSA(uint32_t hashBits, const uint8_t* hash, const ECDSACallRecord* ec,
                                 const uint8_t* privateKey, uint8_t* rs) {
    Call call(log_, kMain, slot::kSignECDSA);
    call.Scalar(hashBits)
        .Buffer(hash, HashBytes(hashBits))
        .Buffer(ec, sizeof(ECDSACallRecord))
        .Buffer(privateKey, QMK_EC_NUMBER_BYTES);
    if (call.Failing()) return call.Finish(call.Injected());
    // As with RSA signing, a passed key comes before the stored one.
    const uint8_t* keyBytes = privateKey != nullptr ? privateKey
                              : ownECKey_           ? ownECKey_->data()
                                                    : nullptr;
    if (hash == nullptr || ec == nullptr || rs == nullptr || keyBytes == nullptr ||
        DigestOf(hashBits) == nullptr)
        return call.Finish(result::kBadArgument);
    std::unique_ptr<EcDomain> d = LoadDomain(ec->curve);
    Bn priv = Number(keyBytes, QMK_EC_NUMBER_BYTES);
    // A private number must lie between 1 and order - 1. This also rejects a key that belongs to a
    // larger curve than the one in the record.
    if (!d || !priv || BN_is_zero(priv.get()) || BN_cmp(priv.get(), d->order.get()) >= 0)
        return call.Finish(result::kBadArgument);
    Pkey key = EcKey(*d, priv.get(), EcPublicOf(*d, priv.get()));
    if (!key) return call.Finish(result::kBadArgument);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // For an EC key this size is the longest possible DER signature. The real one is often
    // shorter, so derLength is updated by the signing call.
    std::vector<uint8_t> der(static_cast<size_t>(EVP_PKEY_get_size(key.get())));
    size_t derLength = der.size();
    // No digest is set on the context, so the hash is signed as it is, with its length taken from
    // hashBits.
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
        EVP_PKEY_sign(ctx.get(), der.data(), &derLength, hash, hashBits / 8) <= 0)
        return call.Finish(result::kInternal);
    // OpenSSL produces a DER sequence of r and s, while this interface wants two plain numbers.
    // The parser moves p forward, so it gets a copy of the pointer.
    const uint8_t* p = der.data();
    std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(
        d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(derLength)));
    if (!sig) return call.Finish(result::kInternal);
    std::memset(rs, 0, QMK_EC_POINT_BYTES);
    // r fills the first number field and s the second, each right-aligned. On a 256-bit curve each
    // value takes 32 bytes at the end of its field, with zeros before it.
    if (!BnToField(ECDSA_SIG_get0_r(sig.get()), rs, QMK_EC_NUMBER_BYTES) ||
        !BnToField(ECDSA_SIG_get0_s(sig.get()), rs + QMK_EC_NUMBER_BYTES, QMK_EC_NUMBER_BYTES))
        return call.Finish(result::kInternal);
    return call.Finish(0);
}

uint32_t IntlProvider::VerifyECDSA(uint32_t hashBits, const uint8_t* hash,
                                   const ECDSACallRecord* ec, const uint8_t* publicKey,
                                   const uint8_t* rs) {
    Call call(log_, kMain, slot::kVerifyECDSA);
    call.Scalar(hashBits)
        .Buffer(hash, HashBytes(hashBits))
        .Buffer(ec, sizeof(ECDSACallRecord))
        .Buffer(publicKey, QMK_EC_POINT_BYTES)
        .Buffer(rs, QMK_EC_POINT_BYTES);
    if (call.Failing()) return call.Finish(call.Injected());
    if (hash == nullptr || ec == nullptr || publicKey == nullptr || rs == nullptr ||
        DigestOf(hashBits) == nullptr)
        return call.Finish(result::kBadArgument);
    std::unique_ptr<EcDomain> d = LoadDomain(ec->curve);
    if (!d) return call.Finish(result::kBadArgument);
    // A point that is not on the curve makes the key construction fail, so it is reported as a bad
    // argument and not as an invalid signature.
    Pkey key = EcKey(*d, nullptr, Stripped(publicKey, QMK_EC_POINT_BYTES));
    if (!key) return call.Finish(result::kBadArgument);
    std::unique_ptr<ECDSA_SIG, EcdsaSigFree> sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(rs, QMK_EC_NUMBER_BYTES, nullptr);
    BIGNUM* s = BN_bin2bn(rs + QMK_EC_NUMBER_BYTES, QMK_EC_NUMBER_BYTES, nullptr);
    // After a successful set0 the signature object owns r and s, and they must not be freed
    // separately. Only when that step was not reached or failed do both numbers still belong to
    // this function. BN_free accepts null.
    if (!sig || r == nullptr || s == nullptr || !ECDSA_SIG_set0(sig.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return call.Finish(result::kInternal);
    }
    // OpenSSL verifies the DER form, so r and s are encoded again here. With der null the encoder
    // allocates the buffer, which has to be released with OPENSSL_free.
    unsigned char* der = nullptr;
    int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0) return call.Finish(result::kInternal);
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // A context that could not be set up gives -1, which the return below treats like a failed
    // check. The buffer is freed in both cases before returning.
    int ok =
        ctx && EVP_PKEY_verify_init(ctx.get()) > 0
            ? EVP_PKEY_verify(ctx.get(), der, static_cast<size_t>(derLength), hash, hashBits / 8)
            : -1;
    OPENSSL_free(der);
    return call.Finish(ok == 1 ? 0 : result::kInvalid);
}

// --- Triple-DES and AES ------------------------------------------------------------

uint32_t IntlProvider::OpenCipher(int kind, bool decrypt, const uint8_t* key, uint32_t keyBits,
                                  const uint8_t* iv, uint64_t* cipher) {
    // Shared by the four init methods. It stays null for an AES size other than 128, 192 or 256,
    // which the check below turns into kBadArgument. Triple-DES has a single key size and ignores
    // keyBits.
    const EVP_CIPHER* algorithm = nullptr;
    if (kind == kKindTdes) {
        algorithm = EVP_des_ede3_cbc();
    } else if (keyBits == 128) {
        algorithm = EVP_aes_128_cbc();
    } else if (keyBits == 192) {
        algorithm = EVP_aes_192_cbc();
    } else if (keyBits == 256) {
        algorithm = EVP_aes_256_cbc();
    }
    if (algorithm == nullptr || key == nullptr || iv == nullptr || cipher == nullptr)
        return result::kBadArgument;
    auto s = std::make_unique<State>();
    s->kind = kind;
    s->decrypt = decrypt;
    s->cipher = EVP_CIPHER_CTX_new();
    // Padding is switched off because callers feed whole blocks and have no final call. With
    // padding on, decryption would hold back the last block of each update waiting for that call.
    if (s->cipher == nullptr ||
        EVP_CipherInit_ex(s->cipher, algorithm, nullptr, key, iv, decrypt ? 0 : 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(s->cipher, 0) != 1)
        return result::kInternal;
    *cipher = AddState(std::move(s));
    return 0;
}

// Processes data in place. The context carries the last ciphertext block on to the next call, so
// updates of 16 and 32 bytes give the same result as one of 48, provided they come in order.
uint32_t IntlProvider::UpdateCipher(int kind, bool decrypt, uint8_t* data, uint32_t length,
                                    uint64_t* cipher) {
    State* s = FindState(cipher, kind);
    const size_t block = kind == kKindTdes ? kTdesBlock : kAesBlock;
    // The handle must match in kind and direction, so an encrypt handle is refused by a decrypt
    // update. Partial blocks are refused too: 20 bytes fail for both ciphers, while 24 pass for
    // Triple-DES and fail for AES.
    if (s == nullptr || s->decrypt != decrypt || (data == nullptr && length != 0) ||
        length % block != 0 || length > kMaxLength)
        return result::kBadArgument;
    if (length == 0) return 0;
    int outLength = 0;
    // With whole blocks and no padding as many bytes come out as went in. Anything else would mean
    // that data holds a partly converted message, so it is reported as an error.
    if (EVP_CipherUpdate(s->cipher, data, &outLength, data, static_cast<int>(length)) != 1 ||
        outLength != static_cast<int>(length))
        return result::kInternal;
    return 0;
}

// The handle value to log, with 0 standing for a null pointer. This lets a call with a bad handle
// pointer be recorded before it is rejected.
#define QMK_HANDLE(cipher) ((cipher) != nullptr ? *(cipher) : 0)

uint32_t IntlProvider::GenerateKeyAndInitEncryptTDES(uint8_t* key24, uint8_t* iv8,
                                                     int32_t generateIV, uint64_t* cipher) {
    Call call(log_, kMain, slot::kGenerateKeyAndInitEncryptTDES);
    // When the IV is to be generated, iv8 is only an output and its content means nothing yet, so
    // null is passed in its place. The key is an output in either case and is not recorded.
    call.Scalar(static_cast<uint32_t>(generateIV))
        .Buffer(generateIV != 0 ? nullptr : iv8, kTdesBlock);
    if (call.Failing()) return call.Finish(call.Injected());
    if (key24 == nullptr || iv8 == nullptr) return call.Finish(result::kBadArgument);
    // The key is always new; the IV is replaced only on request, otherwise the caller's is used.
    // Both buffers are filled before the cipher is opened, so they may have changed even if the
    // call then fails, for example on a null cipher pointer.
    if (RAND_bytes(key24, kTdesKeyBytes) != 1 ||
        (generateIV != 0 && RAND_bytes(iv8, kTdesBlock) != 1))
        return call.Finish(result::kInternal);
    return call.Finish(OpenCipher(kKindTdes, false, key24, 192, iv8, cipher));
}

uint32_t IntlProvider::EncryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) {
    Call call(log_, kMain, slot::kEncryptUpdateTDES);
    // The recording stands ahead of the work because UpdateCipher overwrites data. Once that has
    // run, the buffer holds ciphertext and no longer the caller's input.
    call.Scalar(length).Scalar(QMK_HANDLE(cipher)).Buffer(data, length);
    return call.Answer([&] { return UpdateCipher(kKindTdes, false, data, length, cipher); });
}

uint32_t IntlProvider::CloseEncryptTDES(uint64_t* cipher) {
    Call call(log_, kMain, slot::kCloseEncryptTDES);
    call.Scalar(QMK_HANDLE(cipher));
    return call.Answer([&] { return CloseState(cipher, kKindTdes); });
}

uint32_t IntlProvider::InitDecryptTDES(const uint8_t* key24, const uint8_t* iv8, uint64_t* cipher) {
    Call call(log_, kMain, slot::kInitDecryptTDES);
    call.Buffer(key24, kTdesKeyBytes).Buffer(iv8, kTdesBlock);
    return call.Answer([&] { return OpenCipher(kKindTdes, true, key24, 192, iv8, cipher); });
}

uint32_t IntlProvider::DecryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) {
    Call call(log_, kMain, slot::kDecryptUpdateTDES);
    call.Scalar(length).Scalar(QMK_HANDLE(cipher)).Buffer(data, length);
    return call.Answer([&] { return UpdateCipher(kKindTdes, true, data, length, cipher); });
}

uint32_t IntlProvider::CloseDecryptTDES(uint64_t* cipher) {
    Call call(log_, kMain, slot::kCloseDecryptTDES);
    call.Scalar(QMK_HANDLE(cipher));
    return call.Answer([&] { return CloseState(cipher, kKindTdes); });
}

uint32_t IntlProvider::GenerateKeyAndInitEncryptAES(uint8_t* key, uint32_t keyBits, uint8_t* iv16,
                                                    int32_t generateIV, uint64_t* cipher) {
    Call call(log_, kMain, slot::kGenerateKeyAndInitEncryptAES);
    call.Scalar(keyBits)
        .Scalar(static_cast<uint32_t>(generateIV))
        .Buffer(generateIV != 0 ? nullptr : iv16, kAesBlock);
    if (call.Failing()) return call.Finish(call.Injected());
    // Checked before the key is generated, since keyBits / 8 decides how many bytes are written
    // into the caller's buffer: 16, 24 or 32.
    if (key == nullptr || iv16 == nullptr || (keyBits != 128 && keyBits != 192 && keyBits != 256))
        return call.Finish(result::kBadArgument);
    if (RAND_bytes(key, static_cast<int>(keyBits / 8)) != 1 ||
        (generateIV != 0 && RAND_bytes(iv16, kAesBlock) != 1))
        return call.Finish(result::kInternal);
    return call.Finish(OpenCipher(kKindAes, false, key, keyBits, iv16, cipher));
}

uint32_t IntlProvider::EncryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) {
    Call call(log_, kMain, slot::kEncryptUpdateAES);
    call.Scalar(length).Scalar(QMK_HANDLE(cipher)).Buffer(data, length);
    return call.Answer([&] { return UpdateCipher(kKindAes, false, data, length, cipher); });
}

uint32_t IntlProvider::CloseEncryptAES(uint64_t* cipher) {
    Call call(log_, kMain, slot::kCloseEncryptAES);
    call.Scalar(QMK_HANDLE(cipher));
    return call.Answer([&] { return CloseState(cipher, kKindAes); });
}

uint32_t IntlProvider::InitDecryptAES(const uint8_t* key, uint32_t keyBits, const uint8_t* iv16,
                                      uint64_t* cipher) {
    Call call(log_, kMain, slot::kInitDecryptAES);
    // Only a supported size says how many bytes the key buffer holds. For others a length of 0 is
    // recorded, so the log does not read past the buffer, and OpenCipher then rejects the size.
    const bool aesBits = keyBits == 128 || keyBits == 192 || keyBits == 256;
    call.Scalar(keyBits).Buffer(key, aesBits ? keyBits / 8 : 0).Buffer(iv16, kAesBlock);
    return call.Answer([&] { return OpenCipher(kKindAes, true, key, keyBits, iv16, cipher); });
}

uint32_t IntlProvider::DecryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) {
    Call call(log_, kMain, slot::kDecryptUpdateAES);
    call.Scalar(length).Scalar(QMK_HANDLE(cipher)).Buffer(data, length);
    return call.Answer([&] { return UpdateCipher(kKindAes, true, data, length, cipher); });
}

uint32_t IntlProvider::CloseDecryptAES(uint64_t* cipher) {
    Call call(log_, kMain, slot::kCloseDecryptAES);
    call.Scalar(QMK_HANDLE(cipher));
    return call.Answer([&] { return CloseState(cipher, kKindAes); });
}

#undef QMK_HANDLE

namespace {

// One-call CBC of whole blocks in place.
uint32_t CbcInPlace(const EVP_CIPHER* algorithm, bool decrypt, uint8_t* data, uint32_t length,
                    const uint8_t* key, const uint8_t* iv) {
    // The block size comes from the algorithm and is used to refuse partial blocks, since no
    // padding is added or removed here.
    const int block = EVP_CIPHER_get_block_size(algorithm);
    if ((data == nullptr && length != 0) || key == nullptr || iv == nullptr || block <= 0 ||
        length % static_cast<uint32_t>(block) != 0 || length > kMaxLength)
        return result::kBadArgument;
    // Empty data succeeds without touching OpenSSL, but only after the key and IV were found to be
    // present.
    if (length == 0) return 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int outLength = 0;
    // Each step runs only if the ones before it worked, so there is a single place to free the
    // context. Output equal in length to the input shows that no block was held back.
    bool ok = ctx != nullptr &&
              EVP_CipherInit_ex(ctx, algorithm, nullptr, key, iv, decrypt ? 0 : 1) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, data, &outLength, data, static_cast<int>(length)) == 1 &&
              outLength == static_cast<int>(length);
    EVP_CIPHER_CTX_free(ctx);
    return ok ? 0 : result::kInternal;
}

}  // namespace

uint32_t IntlProvider::DecryptTDES(uint8_t* data, uint32_t length, const uint8_t* key24,
                                   const uint8_t* iv8, void* reserved1, void* reserved2) {
    Call call(log_, kMain, slot::kDecryptTDES);
    call.Scalar(length)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2))
        .Buffer(data, length)
        .Buffer(key24, kTdesKeyBytes)
        .Buffer(iv8, kTdesBlock);
    // The plaintext keeps whatever padding the sender added, since it comes back with the same
    // length as the ciphertext.
    return call.Answer(
        [&] { return CbcInPlace(EVP_des_ede3_cbc(), true, data, length, key24, iv8); });
}

uint32_t IntlProvider::EncryptTDES(uint8_t* data, uint32_t paddedLength, const uint8_t* key24,
                                   const uint8_t* iv8, void* reserved1, void* reserved2,
                                   uint32_t* length) {
    Call call(log_, kMain, slot::kEncryptTDES);
    call.Scalar(paddedLength)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2))
        .Buffer(data, paddedLength)
        .Buffer(key24, kTdesKeyBytes)
        .Buffer(iv8, kTdesBlock);
    // The caller has to pad the data to whole 8-byte blocks beforehand; paddedLength is the size
    // after that. The output length is reported only on success and then equals paddedLength.
    if (call.Failing()) return call.Finish(call.Injected());
    if (length == nullptr) return call.Finish(result::kBadArgument);
    uint32_t r = CbcInPlace(EVP_des_ede3_cbc(), false, data, paddedLength, key24, iv8);
    if (r == 0) *length = paddedLength;
    return call.Finish(r);
}

// --- password-based ------------------------------------------------------------------

EVP_CIPHER* IntlProvider::LegacyRC2() {
    // Loaded on the first use and kept for the life of the provider. A failed load is kept as
    // well: rc2 stays null, later calls return null without trying again, and the callers answer
    // kInternal.
    if (!legacy_) {
        legacy_ = std::make_unique<Legacy>();
        legacy_->ctx = OSSL_LIB_CTX_new();
        if (legacy_->ctx != nullptr) {
            legacy_->legacy = OSSL_PROVIDER_load(legacy_->ctx, "legacy");
            // Loading a provider explicitly turns off the automatic loading of the default one in
            // this context, so the default provider is loaded by hand next to the legacy one.
            legacy_->base = OSSL_PROVIDER_load(legacy_->ctx, "default");
            if (legacy_->legacy != nullptr && legacy_->base != nullptr)
                legacy_->rc2 = EVP_CIPHER_fetch(legacy_->ctx, "RC2-40-CBC", nullptr);
        }
    }
    return legacy_->rc2;
}

// Encrypts in place with a key and IV derived from the password by the PKCS #12 method with SHA-1.
// The password bytes are used as given, so the caller supplies them in the two-byte form PKCS #12
// expects. On success data grows by the padding and length is updated; on failure both stay as
// they were.
uint32_t IntlProvider::Pkcs12Encrypt(bool rc2, uint8_t* data, uint32_t* length, uint32_t capacity,
                                     const uint8_t* password, uint32_t passwordLength,
                                     uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                     uint32_t iterations) {
    // Encryption insists on a salt, while Pkcs12Decrypt also accepts an empty one. The upper
    // limits exist because the values are cast to int below; zero iterations are refused.
    if (data == nullptr || length == nullptr || *length > kMaxLength ||
        (password == nullptr && passwordLength != 0) || passwordLength > kMaxLength ||
        salt == nullptr || saltLength == 0 || saltLength > kMaxLength || iterations == 0 ||
        iterations > static_cast<uint32_t>(INT32_MAX))
        return result::kBadArgument;
    // Padding always adds 1 to 8 bytes, even to whole blocks: 5 bytes become 8, and 8 become 16.
    const uint32_t padded = (*length / 8) * 8 + 8;
    // Checked before the salt is generated, so a buffer that is too small leaves both salt and
    // data unchanged.
    if (padded > capacity) return result::kBadArgument;
    const EVP_CIPHER* algorithm = rc2 ? LegacyRC2() : EVP_des_ede3_cbc();
    if (algorithm == nullptr) return result::kInternal;
    // Must come before the key derivation, which uses the new salt. The caller has to store it
    // with the data, or decryption cannot derive the same key.
    if (generateSalt != 0 && RAND_bytes(salt, static_cast<int>(saltLength)) != 1)
        return result::kInternal;
    // RC2 here takes a 40-bit key, 5 bytes, and Triple-DES the full 24. Both ciphers have 8-byte
    // blocks, so the IV size is the same.
    const int keyLength = rc2 ? 5 : static_cast<int>(kTdesKeyBytes);
    uint8_t key[kTdesKeyBytes], iv[kTdesBlock];
    auto* pass = const_cast<uint8_t*>(password);
    // Two derivations from the same input, told apart by the id. The const_cast above is only
    // there because the OpenSSL function takes a non-const password.
    if (!PKCS12_key_gen_uni(pass, static_cast<int>(passwordLength), salt,
                            static_cast<int>(saltLength), kPkcs12KeyId,
                            static_cast<int>(iterations), keyLength, key, EVP_sha1()) ||
        !PKCS12_key_gen_uni(pass, static_cast<int>(passwordLength), salt,
                            static_cast<int>(saltLength), kPkcs12IvId, static_cast<int>(iterations),
                            kTdesBlock, iv, EVP_sha1())) {
        Wipe(key, sizeof key);
        return result::kInternal;
    }
    // One block more than needed, as room for the update and final calls. A separate buffer keeps
    // the caller's plaintext intact until everything has succeeded.
    std::vector<uint8_t> out(padded + kTdesBlock);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int first = 0, last = 0;
    // The update writes the full blocks and the final call the padded last one. For 13 bytes that
    // is first = 8 and last = 8, together the expected 16.
    bool ok = ctx != nullptr && EVP_EncryptInit_ex(ctx, algorithm, nullptr, key, iv) == 1 &&
              EVP_EncryptUpdate(ctx, out.data(), &first, data, static_cast<int>(*length)) == 1 &&
              EVP_EncryptFinal_ex(ctx, out.data() + first, &last) == 1 &&
              static_cast<uint32_t>(first + last) == padded;
    EVP_CIPHER_CTX_free(ctx);
    Wipe(key, sizeof key);
    if (ok) {
        std::memcpy(data, out.data(), padded);
        *length = padded;
    }
    Wipe(out.data(), out.size());
    return ok ? 0 : result::kInternal;
}

uint32_t IntlProvider::Pkcs12Decrypt(bool rc2, uint8_t* data, uint32_t* length,
                                     const uint8_t* password, uint32_t passwordLength,
                                     const uint8_t* salt, uint32_t saltLength,
                                     uint32_t iterations) {
    // Padded ciphertext is at least one block and a whole number of blocks, so an empty or uneven
    // length is refused before the costly derivation.
    if (data == nullptr || length == nullptr || *length == 0 || *length % 8 != 0 ||
        *length > kMaxLength || (password == nullptr && passwordLength != 0) ||
        passwordLength > kMaxLength || (salt == nullptr && saltLength != 0) ||
        saltLength > kMaxLength || iterations == 0 || iterations > static_cast<uint32_t>(INT32_MAX))
        return result::kBadArgument;
    const EVP_CIPHER* algorithm = rc2 ? LegacyRC2() : EVP_des_ede3_cbc();
    if (algorithm == nullptr) return result::kInternal;
    const int keyLength = rc2 ? 5 : static_cast<int>(kTdesKeyBytes);
    uint8_t key[kTdesKeyBytes], iv[kTdesBlock];
    auto* pass = const_cast<uint8_t*>(password);
    auto* s = const_cast<uint8_t*>(salt);
    // Has to mirror Pkcs12Encrypt exactly in ids, lengths and hash. Any difference gives another
    // key, and the data would no longer decrypt.
    if (!PKCS12_key_gen_uni(pass, static_cast<int>(passwordLength), s, static_cast<int>(saltLength),
                            kPkcs12KeyId, static_cast<int>(iterations), keyLength, key,
                            EVP_sha1()) ||
        !PKCS12_key_gen_uni(pass, static_cast<int>(passwordLength), s, static_cast<int>(saltLength),
                            kPkcs12IvId, static_cast<int>(iterations), kTdesBlock, iv,
                            EVP_sha1())) {
        Wipe(key, sizeof key);
        return result::kInternal;
    }
    std::vector<uint8_t> out(*length + kTdesBlock);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int first = 0, last = 0;
    // Kept apart from the decryption itself so that the return value can tell a setup problem,
    // kInternal, from data that does not decrypt, kInvalid.
    bool init = ctx != nullptr && EVP_DecryptInit_ex(ctx, algorithm, nullptr, key, iv) == 1;
    // The final call checks and removes the padding. A wrong password usually shows up here as bad
    // padding, but now and then random bytes look like valid padding, so success does not prove
    // the password right; the MAC is there for that.
    bool ok = init &&
              EVP_DecryptUpdate(ctx, out.data(), &first, data, static_cast<int>(*length)) == 1 &&
              EVP_DecryptFinal_ex(ctx, out.data() + first, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    Wipe(key, sizeof key);
    if (ok) {
        // The plaintext is at least one byte shorter than the ciphertext, so it fits into data.
        // For a 9-byte message in 16 bytes, first is 8 and last is 1.
        std::memcpy(data, out.data(), static_cast<size_t>(first + last));
        *length = static_cast<uint32_t>(first + last);
    }
    // Holds the plaintext, or part of it after a failed final call, so it is cleared whatever the
    // outcome.
    Wipe(out.data(), out.size());
    if (!init) return result::kInternal;
    return ok ? 0 : result::kInvalid;
}

// Records the arguments the two encrypt methods have in common. It refers to the parameters by
// name, so it works only in a method that uses exactly these names. A salt still to be generated
// is an output, so null is passed for it.
#define QMK_RECORD_PKCS12_ENCRYPT(call)                \
    (call)                                             \
        .Scalar(length != nullptr ? *length : 0)       \
        .Scalar(capacity)                              \
        .Scalar(passwordLength)                        \
        .Scalar(saltLength)                            \
        .Scalar(static_cast<uint32_t>(generateSalt))   \
        .Scalar(iterations)                            \
        .Buffer(data, length != nullptr ? *length : 0) \
        .Buffer(password, passwordLength)              \
        .Buffer(generateSalt != 0 ? nullptr : salt, saltLength)

// The decrypt counterpart, with the same dependence on parameter names. The salt is always input
// here and is recorded as given.
#define QMK_RECORD_PKCS12_DECRYPT(call)                \
    (call)                                             \
        .Scalar(length != nullptr ? *length : 0)       \
        .Scalar(passwordLength)                        \
        .Scalar(saltLength)                            \
        .Scalar(iterations)                            \
        .Buffer(data, length != nullptr ? *length : 0) \
        .Buffer(password, passwordLength)              \
        .Buffer(salt, saltLength)

uint32_t IntlProvider::EncryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t capacity,
                                        uint32_t keyBytes, const uint8_t* password,
                                        uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                                        int32_t generateSalt, uint32_t iterations) {
    Call call(log_, kMain, slot::kEncryptPKCS12RC2);
    // The RC2 methods have one argument more than the Triple-DES ones, so it is recorded ahead of
    // the shared list.
    call.Scalar(keyBytes);
    QMK_RECORD_PKCS12_ENCRYPT(call);
    if (call.Failing()) return call.Finish(call.Injected());
    // Only the 40-bit cipher is loaded by LegacyRC2, so no other key size can be served.
    if (keyBytes != 5) return call.Finish(result::kBadArgument);
    return call.Finish(Pkcs12Encrypt(true, data, length, capacity, password, passwordLength, salt,
                                     saltLength, generateSalt, iterations));
}

uint32_t IntlProvider::DecryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t keyBytes,
                                        const uint8_t* password, uint32_t passwordLength,
                                        const uint8_t* salt, uint32_t saltLength,
                                        uint32_t iterations) {
    Call call(log_, kMain, slot::kDecryptPKCS12RC2);
    call.Scalar(keyBytes);
    QMK_RECORD_PKCS12_DECRYPT(call);
    if (call.Failing()) return call.Finish(call.Injected());
    // The same limit as for encryption: Pkcs12Decrypt derives exactly 5 key bytes for RC2.
    if (keyBytes != 5) return call.Finish(result::kBadArgument);
    return call.Finish(
        Pkcs12Decrypt(true, data, length, password, passwordLength, salt, saltLength, iterations));
}

uint32_t IntlProvider::EncryptPKCS12TDES(uint8_t* data, uint32_t* length, uint32_t capacity,
                                         const uint8_t* password, uint32_t passwordLength,
                                         uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                         uint32_t iterations) {
    Call call(log_, kMain, slot::kEncryptPKCS12TDES);
    QMK_RECORD_PKCS12_ENCRYPT(call);
    return call.Answer([&] {
        // The false selects Triple-DES with its 24-byte key. Everything else, including the
        // padding and capacity rules, is shared with the RC2 method.
        return Pkcs12Encrypt(false, data, length, capacity, password, passwordLength, salt,
                             saltLength, generateSalt, iterations);
    });
}

uint32_t IntlProvider::DecryptPKCS12TDES(uint8_t* data, uint32_t* length, const uint8_t* password,
                                         uint32_t passwordLength, const uint8_t* salt,
                                         uint32_t saltLength, uint32_t iterations) {
    Call call(log_, kMain, slot::kDecryptPKCS12TDES);
    QMK_RECORD_PKCS12_DECRYPT(call);
    return call.Answer([&] {
        return Pkcs12Decrypt(false, data, length, password, passwordLength, salt, saltLength,
                             iterations);
    });
}

#undef QMK_RECORD_PKCS12_ENCRYPT
#undef QMK_RECORD_PKCS12_DECRYPT

namespace {

// Derives a 20-byte key from the password with the MAC id and computes HMAC-SHA-1 of the data with
// it. Computing and verifying both go through here, so they cannot drift apart. The arguments must
// have passed PasswordArgumentsOk, as the casts to int rely on its limits.
bool Pkcs12Mac(const uint8_t* data, uint32_t length, const uint8_t* password,
               uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
               uint32_t iterations, uint8_t mac[kPkcs12MacBytes]) {
    uint8_t key[kPkcs12MacBytes];
    bool ok =
        PKCS12_key_gen_uni(const_cast<uint8_t*>(password), static_cast<int>(passwordLength),
                           const_cast<uint8_t*>(salt), static_cast<int>(saltLength), kPkcs12MacId,
                           static_cast<int>(iterations), kPkcs12MacBytes, key, EVP_sha1()) == 1;
    unsigned int macLength = 0;
    static const uint8_t kEmpty = 0;
    ok = ok &&
         HMAC(EVP_sha1(), key, sizeof key, data != nullptr ? data : &kEmpty, length, mac,
              &macLength) != nullptr &&
         macLength == kPkcs12MacBytes;
    // Runs whether or not the steps before it succeeded, so the derived key does not stay on the
    // stack.
    Wipe(key, sizeof key);
    return ok;
}

// The checks common to the MAC and PBKDF2 methods. A null pointer is fine only with length 0,
// lengths are held to what fits an int, and the iteration count must be between 1 and INT32_MAX.
// Output pointers are left to the callers.
bool PasswordArgumentsOk(const uint8_t* data, uint32_t length, const uint8_t* password,
                         uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                         uint32_t iterations) {
    return !(data == nullptr && length != 0) && !(password == nullptr && passwordLength != 0) &&
           !(salt == nullptr && saltLength != 0) && length <= kMaxLength &&
           passwordLength <= kMaxLength && saltLength <= kMaxLength && iterations != 0 &&
           iterations <= static_cast<uint32_t>(INT32_MAX);
}

}  // namespace

uint32_t IntlProvider::ComputePKCS12Mac(const uint8_t* data, uint32_t length,
                                        const uint8_t* password, uint32_t passwordLength,
                                        uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                        uint32_t iterations, uint8_t* mac) {
    Call call(log_, kMain, slot::kComputePKCS12Mac);
    call.Scalar(length)
        .Scalar(passwordLength)
        .Scalar(saltLength)
        .Scalar(static_cast<uint32_t>(generateSalt))
        .Scalar(iterations)
        .Buffer(data, length)
        .Buffer(password, passwordLength)
        .Buffer(generateSalt != 0 ? nullptr : salt, saltLength);
    if (call.Failing()) return call.Finish(call.Injected());
    if (!PasswordArgumentsOk(data, length, password, passwordLength, salt, saltLength,
                             iterations) ||
        mac == nullptr)
        return call.Finish(result::kBadArgument);
    // The new salt has to be in place before the MAC key is derived. A zero saltLength skips this,
    // because salt may then be null.
    if (generateSalt != 0 && saltLength != 0 && RAND_bytes(salt, static_cast<int>(saltLength)) != 1)
        return call.Finish(result::kInternal);
    return call.Finish(
        Pkcs12Mac(data, length, password, passwordLength, salt, saltLength, iterations, mac)
            ? 0
            : result::kInternal);
}

uint32_t IntlProvider::VerifyPKCS12Mac(const uint8_t* data, uint32_t length,
                                       const uint8_t* password, uint32_t passwordLength,
                                       const uint8_t* salt, uint32_t saltLength,
                                       uint32_t iterations, const uint8_t* mac) {
    Call call(log_, kMain, slot::kVerifyPKCS12Mac);
    call.Scalar(length)
        .Scalar(passwordLength)
        .Scalar(saltLength)
        .Scalar(iterations)
        .Buffer(data, length)
        .Buffer(password, passwordLength)
        .Buffer(salt, saltLength)
        .Buffer(mac, kPkcs12MacBytes);
    if (call.Failing()) return call.Finish(call.Injected());
    if (!PasswordArgumentsOk(data, length, password, passwordLength, salt, saltLength,
                             iterations) ||
        mac == nullptr)
        return call.Finish(result::kBadArgument);
    // The MAC is computed again and compared, so kInvalid stands for a wrong password as well as
    // for changed data. The two cannot be told apart.
    uint8_t expected[kPkcs12MacBytes];
    if (!Pkcs12Mac(data, length, password, passwordLength, salt, saltLength, iterations, expected))
        return call.Finish(result::kInternal);
    // Takes the same time wherever the first difference lies, unlike memcmp.
    return call.Finish(CRYPTO_memcmp(expected, mac, kPkcs12MacBytes) == 0 ? 0 : result::kInvalid);
}

uint32_t IntlProvider::DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength,
                                       uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                       uint32_t iterations, uint8_t* key24) {
    Call call(log_, kMain, slot::kDerivePBKDF2Key);
    call.Scalar(passwordLength)
        .Scalar(saltLength)
        .Scalar(static_cast<uint32_t>(generateSalt))
        .Scalar(iterations)
        .Buffer(password, passwordLength)
        .Buffer(generateSalt != 0 ? nullptr : salt, saltLength);
    if (call.Failing()) return call.Finish(call.Injected());
    // There is no message in this derivation, so null with length 0 is passed, which the shared
    // check accepts.
    if (!PasswordArgumentsOk(nullptr, 0, password, passwordLength, salt, saltLength, iterations) ||
        key24 == nullptr)
        return call.Finish(result::kBadArgument);
    if (generateSalt != 0 && saltLength != 0 && RAND_bytes(salt, static_cast<int>(saltLength)) != 1)
        return call.Finish(result::kInternal);
    // Stands in for a null password, because OpenSSL works out the length itself for some null or
    // negative inputs. Here the length is always passed explicitly, and 0 means an empty password.
    static const char kEmpty = 0;
    const char* pass = password != nullptr ? reinterpret_cast<const char*>(password) : &kEmpty;
    static const uint8_t kNoSalt = 0;
    // PBKDF2 with HMAC-SHA-1 gives 20 bytes per block, so a 24-byte Triple-DES key takes one full
    // block and 4 bytes of a second one.
    return call.Finish(PKCS5_PBKDF2_HMAC(pass, static_cast<int>(passwordLength),
                                         salt != nullptr ? salt : &kNoSalt,
                                         static_cast<int>(saltLength), static_cast<int>(iterations),
                                         EVP_sha1(), kTdesKeyBytes, key24) == 1
                           ? 0
                           : result::kInternal);
}

// --- IIntlCSPCurves --------------------------------------------------------------------

QMK_BOOL IntlProvider::GetRSAParamSet(uint32_t index, int32_t* bits, int32_t* id, void* reserved1,
                                      void* reserved2) {
    Call call(log_, kSecond, slot::kGetRSAParamSet);
    call.Scalar(index)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2));
    // The methods of this interface return a boolean, 1 for success and 0 for failure, the reverse
    // of the result codes elsewhere. An injected value is passed through unchanged, so a test has
    // to choose it with that in mind.
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    // An index past the end answers 0, so a caller can list the sets by counting up from 0 until
    // the call fails. The outputs are not written then.
    if (bits == nullptr || id == nullptr || index >= std::size(kRsaParamSets))
        return static_cast<QMK_BOOL>(call.Finish(0));
    *bits = kRsaParamSets[index].bits;
    *id = kRsaParamSets[index].id;
    return static_cast<QMK_BOOL>(call.Finish(1));
}

QMK_BOOL IntlProvider::GetCurve(uint32_t index, ECCurveRecord* curve) {
    Call call(log_, kSecond, slot::kGetCurve);
    call.Scalar(index);
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    if (curve == nullptr || index >= std::size(kNamedCurves))
        return static_cast<QMK_BOOL>(call.Finish(0));
    // Takes the curve from OpenSSL's built-in list and writes it as a record in the form
    // LoadDomain reads. The record is built locally and copied out at the end, so a failure leaves
    // the caller's one unchanged.
    Group group(EC_GROUP_new_by_curve_name(kNamedCurves[index]));
    BnCtx ctx(BN_CTX_new());
    Bn p(BN_new()), a(BN_new()), b(BN_new());
    if (!group || !ctx || !p || !a || !b ||
        !EC_GROUP_get_curve(group.get(), p.get(), a.get(), b.get(), ctx.get()))
        return static_cast<QMK_BOOL>(call.Finish(0));
    ECCurveRecord rec{};
    rec.bits = static_cast<uint16_t>(BN_num_bits(p.get()));
    rec.cofactor = static_cast<uint16_t>(BN_get_word(EC_GROUP_get0_cofactor(group.get())));
    uint8_t base[QMK_EC_POINT_BYTES];
    // Uncompressed, so the point is 1 + 2 * 66 = 133 bytes for the 521-bit curve. The encoder
    // returns 0 on error, which the check below catches.
    size_t baseLength =
        EC_POINT_point2oct(group.get(), EC_GROUP_get0_generator(group.get()),
                           POINT_CONVERSION_UNCOMPRESSED, base, sizeof base, ctx.get());
    const size_t seedLength = EC_GROUP_get_seed_len(group.get());
    // Each number is right-aligned in its field and the call fails if one does not fit. The seed
    // length is tested here because the copy below subtracts it from the field size.
    bool ok = BnToField(p.get(), rec.p, sizeof rec.p) && BnToField(a.get(), rec.a, sizeof rec.a) &&
              BnToField(b.get(), rec.b, sizeof rec.b) &&
              BnToField(EC_GROUP_get0_order(group.get()), rec.order, sizeof rec.order) &&
              baseLength != 0 && seedLength <= sizeof rec.seed;
    if (!ok) return static_cast<QMK_BOOL>(call.Finish(0));
    // Right-aligned like the numbers; rec started out zeroed, so the bytes before the point are
    // zero and Stripped can remove them later.
    std::memcpy(rec.base + sizeof rec.base - baseLength, base, baseLength);
    // Not all curves have a generation seed. Without one the length is 0 and the pointer is null,
    // so the copy is skipped and the field stays zero.
    if (seedLength != 0)
        std::memcpy(rec.seed + sizeof rec.seed - seedLength, EC_GROUP_get0_seed(group.get()),
                    seedLength);
    *curve = rec;
    return static_cast<QMK_BOOL>(call.Finish(1));
}

QMK_BOOL IntlProvider::GetCurveOID(uint32_t index, void* reserved1, void* reserved2,
                                   void* reserved3, char* oid) {
    Call call(log_, kSecond, slot::kGetCurveOID);
    call.Scalar(index)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2))
        .Scalar(reinterpret_cast<uintptr_t>(reserved3));
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    if (oid == nullptr || index >= std::size(kNamedCurves))
        return static_cast<QMK_BOOL>(call.Finish(0));
    // The last argument asks for the dotted number form even if OpenSSL knows a name for the
    // curve. The buffer must have room for QMK_INTLCSP_OID_CHARS characters, including the
    // terminating zero.
    int n = OBJ_obj2txt(oid, QMK_INTLCSP_OID_CHARS, OBJ_nid2obj(kNamedCurves[index]), 1);
    // The function returns the length the full text needs, so a value at or above the buffer size
    // means the text was cut off, and that counts as failure.
    return static_cast<QMK_BOOL>(
        call.Finish(n > 0 && n < static_cast<int>(QMK_INTLCSP_OID_CHARS) ? 1 : 0));
}

QMK_BOOL IntlProvider::FindCurve(const char* oid, uint32_t* index) {
    Call call(log_, kSecond, slot::kFindCurve);
    // The length comes from the terminating zero, so oid has to be a proper C string. The
    // terminator itself is not recorded.
    call.Buffer(oid, oid != nullptr ? std::strlen(oid) : 0);
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    if (oid == nullptr || index == nullptr) return static_cast<QMK_BOOL>(call.Finish(0));
    char text[QMK_INTLCSP_OID_CHARS];
    // Writes each curve's identifier in the same dotted form as GetCurveOID and compares the text,
    // so what that method returned finds its own index again. The comparison is exact: a curve
    // name or a differently written number does not match, and index stays unchanged.
    for (uint32_t i = 0; i < std::size(kNamedCurves); ++i) {
        int n = OBJ_obj2txt(text, sizeof text, OBJ_nid2obj(kNamedCurves[i]), 1);
        if (n > 0 && std::strcmp(text, oid) == 0) {
            *index = i;
            return static_cast<QMK_BOOL>(call.Finish(1));
        }
    }
    return static_cast<QMK_BOOL>(call.Finish(0));
}

}  // namespace qmk::testing
