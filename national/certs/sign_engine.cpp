/*
 * Signs and verifies encoded structures with two providers: the national one for DSTU 4145 over
 * GOST 34.311, the international one for RSA and ECDSA over SHA. The structure is reached through
 * SignedFields, which encodes the to-be-signed part and stores or reads the algorithm identifier
 * and the signature. Signing stores the identifier, hashes the encoding, calls the provider and
 * stores the signature, in that order. Verifying reads the identifier first, since it decides
 * whether the algorithm is accepted and, for RSA and ECDSA, which hash is computed.
 */
#include "national/certs/sign_engine.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/object.h"
#include "frame/root.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "national/params/ec_signature.h"
#include "qmk/national_certs.h"
#include "structures/pattern/beside.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// The to-be-signed part in a new buffer: size query, allocation, encoding.
uint32_t EncodeToBeSigned(SignedFields& fields, ByteBuffer* out) {
    return frame::ReadToNewBuffer(out, [&fields](uint8_t* buf, uint32_t* length) {
        return fields.EncodeToBeSigned(buf, length);
    });
}

// GOST 34.311 of the to-be-signed part under `sbox` and the zero start
// vector. 10 when the provider refuses.
uint32_t HashToBeSigned(SignedFields& fields, IUACSP* provider, const uint8_t* sbox,
                        uint8_t* hash) {
    ByteBuffer tbs{0, nullptr};
    uint32_t rc = EncodeToBeSigned(fields, &tbs);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(tbs.data, tbs.length, sbox, frame::StartVector(), hash);
    // Freed before rc is judged, so a refused hash does not leak the encoding.
    frame::FreeBuffer(&tbs);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// Sign and Verify both take the flag from here, so one profile writes and reads the same signature
// form. Forms other than kOctetStringInBitString give 0.
int32_t WrapFlag(const SignProfile& profile) {
    return profile.form == SignatureForm::kOctetStringInBitString ? 1 : 0;
}

// ---- RSA and ECDSA ----------------------------------------------------------

constexpr uint32_t kMaxHashBytes = 64;
// RSA signatures and moduli fill at most the 600-byte number field.
constexpr int32_t kMaxRSABits = 8 * static_cast<int32_t>(QMK_RSA_NUMBER_BYTES);

// A signature algorithm and the size of its hash.
struct HashRow {
    // Compared as text with strcmp, since an identifier read from a structure lies in another
    // buffer.
    const char* oid;
    uint32_t hashBits;
};

// The identifiers SignRSA and SignECDSA write, by hash size; Verify accepts
// exactly these.
constexpr HashRow kRSARows[] = {
    {kOidSha1WithRsa, 160},
    {kOidSha224WithRsa, 224},
    {kOidSha256WithRsa, 256},
    {kOidSha512WithRsa, 512},
};
// This table has a 384-bit row and the RSA table has none, so 384 is valid for SignECDSA while
// SignRSA returns QMK_E_INVALIDARG for it. The largest size, 512 bits, fills the 64 bytes of
// kMaxHashBytes; a larger row would need that constant raised too.
constexpr HashRow kECDSARows[] = {
    {kOidEcdsaWithSha1, 160},   {kOidEcdsaWithSha224, 224}, {kOidEcdsaWithSha256, 256},
    {kOidEcdsaWithSha384, 384}, {kOidEcdsaWithSha512, 512},
};

// The identifier must match in full and be zero-terminated. Null means the algorithm is not in the
// table, which the Verify methods turn into QMK_E_ENCODING.
template <size_t N>
const HashRow* RowByOID(const HashRow (&rows)[N], const char* oid) {
    for (const HashRow& row : rows) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

// The first row of a size wins, so hash sizes must stay unique within a table; otherwise a later
// row could never be chosen for signing.
template <size_t N>
const HashRow* RowByBits(const HashRow (&rows)[N], uint32_t bits) {
    for (const HashRow& row : rows) {
        if (row.hashBits == bits) return &row;
    }
    return nullptr;
}

// The outer signature algorithm's identifier into oid[kIdentifierTextSize].
uint32_t ReadSignatureOID(SignedFields& fields, char* oid) {
    // The buffer's capacity goes in with the buffer, so this is one call and not a size query
    // followed by a copy.
    int32_t size = kIdentifierTextSize;
    return fields.GetSignatureAlgorithmOID(oid, &size);
}

// A new X509Algorithm of `oid` (with NULL parameters when `null`) stored in
// every signature algorithm field.
uint32_t StoreAlgorithm(SignedFields& fields, const char* oid, bool null) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(oid, null, &algorithm);
    return rc != QMK_OK ? rc : fields.StoreSignatureAlgorithm(algorithm.Get());
}

// SHA-`hashBits` of the to-be-signed part by the international provider.
// 10 when the provider refuses.
uint32_t HashToBeSigned(SignedFields& fields, IIntlCSP* provider, uint32_t hashBits,
                        uint8_t* hash) {
    ByteBuffer tbs{0, nullptr};
    uint32_t rc = EncodeToBeSigned(fields, &tbs);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(tbs.data, tbs.length, hashBits, hash);
    frame::FreeBuffer(&tbs);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// Sign's first steps: the identifier of `row` stored (NULL parameters when
// `null`), then the to-be-signed part hashed with its hash.
uint32_t StoreAndHash(SignedFields& fields, IIntlCSP* provider, const HashRow& row, bool null,
                      uint8_t* hash) {
    // The identifier must be in place before the encoding is hashed. An X.509 to-be-signed part
    // contains its signature algorithm, so storing it afterwards would change the signed bytes.
    uint32_t rc = StoreAlgorithm(fields, row.oid, null);
    return rc != QMK_OK ? rc : HashToBeSigned(fields, provider, row.hashBits, hash);
}

}  // namespace

// Rounds the L bits of one signature half up to whole bytes: 163 gives 21. When L is out of range
// the result is false and *half stays untouched.
bool SignEngine::HalfBytes(uint32_t L, uint32_t* half) {
    // Tested before the addition, so a huge L cannot wrap around in L + 7.
    if (L > QMK_DSTU_MAX_FIELD_BITS) return false;
    *half = (L + 7) / 8;
    return true;
}

// The two short identifiers pass under every setting, the Long ones only under kAll.
// MakeDSTUAlgorithm writes just the short ones, so what Sign stores is accepted under each
// profile.
bool SignEngine::IsAccepted(const char* oid, AcceptedIdentifiers accepted) {
    if (std::strcmp(oid, kDSTUSignPolynomial) == 0 || std::strcmp(oid, kDSTUSignNormal) == 0)
        return true;
    return accepted == AcceptedIdentifiers::kAll &&
           (std::strcmp(oid, kDSTUSignPolynomialLong) == 0 ||
            std::strcmp(oid, kDSTUSignNormalLong) == 0);
}

// Repacks a signature whose halves are stored wider than L needs. With L 163 and 512 signature
// bits, n is 21 and h is 32: bytes 32 to 52 move down to 21, and everything from byte 42 on is
// cleared. Source and target overlap here, which is why the move is a memmove.
void SignEngine::Realign(uint8_t* sig, uint32_t bits, uint32_t L) {
    const uint32_t n = (L + 7) / 8;
    const uint32_t h = (bits + 7) / 16;
    // Halves that already have n bytes stay in place, and so does a signature shorter than L asks
    // for.
    if (h <= n) return;
    // The second half starts at h; keep the first n bytes of each half.
    std::memmove(sig + n, sig + h, n);
    // Here n is below h, and Verify limits bits to the size of the buffer, so 2 * n is less than
    // QMK_DSTU_SIGNATURE_BYTES and the subtraction cannot wrap.
    std::memset(sig + 2 * n, 0, QMK_DSTU_SIGNATURE_BYTES - 2 * n);
}

// Signs with params' curve and S-box. A failure after the algorithm has been stored leaves the new
// identifier in the fields without a matching signature, so the caller must not use the structure
// after an error.
uint32_t SignEngine::Sign(SignedFields& fields, const SignProfile& profile,
                          const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    if (params == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeDSTUAlgorithm(params, algorithm.Out());
    // Precedes HashToBeSigned for the same reason as in StoreAndHash: the hash must cover the
    // identifier.
    if (rc == QMK_OK) rc = fields.StoreSignatureAlgorithm(algorithm.Get());
    if (rc != QMK_OK) return rc;

    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    // One call supplies the curve, the point and the S-box, so the hash and the signature rest on
    // the same parameters.
    rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;

    uint8_t hash[QMK_GOST_HASH_BYTES];
    rc = HashToBeSigned(fields, provider, sbox, hash);
    if (rc != QMK_OK) return rc;

    UACSPCtxGuard guard(provider, params, /*allowPlain=*/true, /*useDefault=*/false);
    if (!guard.Active()) return QMK_E_PROVIDER;
    uint8_t sig[QMK_DSTU_SIGNATURE_BYTES] = {};
    // With useKey 0 a given privateKey is ignored and the provider is called with a null key.
    const uint8_t* key = useKey != 0 ? privateKey : nullptr;
    // Runs once the guard is active and just before signing, and receives the same curve and point
    // records that the provider call uses. The last argument tells the fields that no key is
    // passed.
    fields.BeforeProviderSign(guard, &curve, &point, key == nullptr);
    if (guard.Call(UACSPOps::kSign, hash, &curve, &point, key, sig) != QMK_OK)
        return QMK_E_PROVIDER;

    // The provider sets L with the signature; the halves it sizes must fit.
    uint32_t half = 0;
    if (!HalfBytes(point.L, &half)) return QMK_E_PROVIDER;
    // The length is in bits: two halves of `half` bytes. L 163 gives half 21 and so 16 * 21 = 336
    // bits.
    return fields.StoreSignature(sig, static_cast<int32_t>(16 * half), WrapFlag(profile));
}

// Checks the identifier, the parameters and the signature's size before hashing, so a structure
// that fails early costs no encoding.
uint32_t SignEngine::Verify(SignedFields& fields, const SignProfile& profile,
                            const uint8_t* publicKey, IUADSTU4145Params* params) {
    if (params == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;

    char oid[kIdentifierTextSize];
    int32_t size = 0;
    uint32_t rc = fields.GetSignatureAlgorithmOID(nullptr, &size);
    if (rc != QMK_OK) return rc;
    // A text that does not fit is refused here, before the copying call gets the buffer.
    if (size <= 0 || size > kIdentifierTextSize) return QMK_E_ENCODING;
    rc = fields.GetSignatureAlgorithmOID(oid, &size);
    if (rc != QMK_OK) return rc;
    // Comes before the provider is fetched, so a foreign algorithm gives QMK_E_ENCODING even when
    // no provider is present.
    if (!IsAccepted(oid, profile.accepted)) return QMK_E_ENCODING;

    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    if (profile.checkParams && provider->CheckParams(&curve, &point) != QMK_OK)
        return QMK_E_PROVIDER;
    fields.UseSignatureBits(point.L);

    // The bound is tested before any byte is copied.
    uint8_t sig[QMK_DSTU_SIGNATURE_BYTES] = {};
    const int32_t wrapped = WrapFlag(profile);
    int32_t bits = 0;
    rc = fields.ReadSignature(nullptr, &bits, wrapped);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || static_cast<uint32_t>(bits) > 8 * QMK_DSTU_SIGNATURE_BYTES)
        return QMK_E_ENCODING;
    rc = fields.ReadSignature(sig, &bits, wrapped);
    if (rc != QMK_OK) return rc;

    if (profile.realign) {
        uint32_t half = 0;
        // Needed for its range check, because Realign works out the same byte count from L without
        // testing it.
        if (!HalfBytes(point.L, &half)) return QMK_E_PROVIDER;
        Realign(sig, static_cast<uint32_t>(bits), point.L);
    }

    uint8_t hash[QMK_GOST_HASH_BYTES];
    // Fields that already hold a digest fill `hash` and spare the encoding; when they return false
    // the digest is computed here.
    if (!fields.GivenDigest(hash)) {
        rc = HashToBeSigned(fields, provider, sbox, hash);
        if (rc != QMK_OK) return rc;
    }

    UACSPCtxGuard guard(provider, params, /*allowPlain=*/true, /*useDefault=*/true);
    if (!guard.Active()) return QMK_E_PROVIDER;
    rc = guard.Call(UACSPOps::kVerify, hash, &curve, &point, publicKey, sig);
    if (rc == QMK_OK) return QMK_OK;
    // The fields see the provider's error code and may offer another S-box. Null ends the
    // verification; otherwise there is exactly one more attempt, with the same curve, key and
    // signature.
    const uint8_t* retry = fields.RetrySBox(rc);
    if (retry == nullptr) return QMK_E_PROVIDER;
    // A GOST digest depends on its S-box, so it is computed anew from the fields, even where the
    // first one came from GivenDigest.
    rc = HashToBeSigned(fields, provider, retry, hash);
    if (rc != QMK_OK) return rc;
    if (guard.Call(UACSPOps::kVerify, hash, &curve, &point, publicKey, sig) != QMK_OK)
        return QMK_E_PROVIDER;
    // Told only after the second attempt succeeds, so the fields can rely on the retry S-box being
    // the one that matched.
    fields.VerifiedWithRetrySBox();
    return QMK_OK;
}

// Gives code outside this source the file-local GOST hash with a provider and S-box of its own
// choice.
uint32_t SignEngine::HashNational(SignedFields& fields, IUACSP* provider, const uint8_t* sbox,
                                  uint8_t* hash) {
    return HashToBeSigned(fields, provider, sbox, hash);
}

// rec->hashBits selects both the identifier that is stored and the hash, so the two cannot
// disagree.
uint32_t SignEngine::SignRSA(SignedFields& fields, const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    // A negative hashBits becomes a very large unsigned value, matches no row and is refused.
    const HashRow* row = RowByBits(kRSARows, static_cast<uint32_t>(rec->hashBits));
    if (row == nullptr) return QMK_E_INVALIDARG;
    // The signature is cut from the 600-byte output by keyBits.
    if (rec->keyBits < 1 || rec->keyBits > kMaxRSABits) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    uint8_t hash[kMaxHashBytes];
    uint32_t rc = StoreAndHash(fields, provider, *row, /*null=*/true, hash);
    if (rc != QMK_OK) return rc;
    uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
    uint32_t bytes = 0;
    rc = SignRSAHash(provider, hash, rec, useKey != 0 ? privateKey : nullptr, sig, &bytes);
    // The signature is taken from the end of the 600-byte field. A 2048-bit key gives 256 bytes,
    // which start at offset 344. The earlier keyBits check keeps this offset from falling before
    // the buffer.
    return rc != QMK_OK
               ? rc
               : fields.StoreSignature(sig + QMK_RSA_NUMBER_BYTES - bytes, rec->keyBits, 0);
}

// The hash is chosen by the identifier in the structure; rec supplies only the key size.
uint32_t SignEngine::VerifyRSA(SignedFields& fields, const uint8_t* publicKey,
                               const RSACallRecord* rec) {
    if (rec == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = ReadSignatureOID(fields, oid);
    if (rc != QMK_OK) return rc;
    const HashRow* row = RowByOID(kRSARows, oid);
    if (row == nullptr) return QMK_E_ENCODING;
    if (rec->keyBits < 1 || rec->keyBits > kMaxRSABits) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    // The bound is tested before any byte is copied.
    uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
    int32_t bits = 0;
    rc = fields.ReadSignatureBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || bits > kMaxRSABits) return QMK_E_ENCODING;
    const uint32_t bytes = static_cast<uint32_t>(bits) / 8;
    rc = fields.ReadSignatureBits(sig + QMK_RSA_NUMBER_BYTES - bytes, &bits);
    if (rc != QMK_OK) return rc;

    uint8_t hash[kMaxHashBytes];
    rc = HashToBeSigned(fields, provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    // A fresh record pairs the caller's key size with the identifier's hash size, so whatever
    // stands in rec->hashBits has no effect.
    const RSACallRecord call{rec->keyBits, static_cast<int32_t>(row->hashBits)};
    return provider->VerifyRSA(hash, &call, publicKey, sig) == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t SignEngine::SignECDSA(SignedFields& fields, const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    const HashRow* row = RowByBits(kECDSARows, rec->hashBits);
    if (row == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    uint8_t hash[kMaxHashBytes];
    // RSA signature identifiers carry NULL parameters while ECDSA ones leave them out, hence false
    // here and true in SignRSA.
    uint32_t rc = StoreAndHash(fields, provider, *row, /*null=*/false, hash);
    if (rc != QMK_OK) return rc;
    uint8_t rs[QMK_EC_POINT_BYTES] = {};
    if (provider->SignECDSA(row->hashBits, hash, rec, useKey != 0 ? privateKey : nullptr, rs) !=
        QMK_OK)
        return QMK_E_PROVIDER;

    // r and s as an ECDSA-Sig-Value, the BIT STRING's bytes.
    ByteBuffer der{0, nullptr};
    rc = EncodeECDSASignature(rs, &der);
    if (rc != QMK_OK) return rc;
    // The length is stored as a signed 32-bit count of bits, so 8 * length must not pass
    // INT32_MAX. Above that nothing is stored, and the buffer is still freed below.
    if (der.length > static_cast<uint32_t>(INT32_MAX / 8)) rc = QMK_E_SIZE;
    if (rc == QMK_OK)
        rc = fields.StoreSignatureBits(der.data, static_cast<int32_t>(8 * der.length));
    frame::FreeBuffer(&der);
    return rc;
}

// As with RSA, the structure's identifier fixes the hash. The signature is unpacked from DER to
// the raw pair before anything is hashed, so a malformed one is refused early.
uint32_t SignEngine::VerifyECDSA(SignedFields& fields, const uint8_t* publicKey,
                                 const ECDSACallRecord* rec) {
    if (rec == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = ReadSignatureOID(fields, oid);
    if (rc != QMK_OK) return rc;
    const HashRow* row = RowByOID(kECDSARows, oid);
    if (row == nullptr) return QMK_E_ENCODING;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    int32_t bits = 0;
    rc = fields.ReadSignatureBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    ByteBuffer der{0, nullptr};
    if (bits < 0 || frame::AllocBuffer(&der, static_cast<uint32_t>(bits) / 8) != QMK_OK)
        return QMK_E_OUTOFMEMORY;
    rc = fields.ReadSignatureBits(der.data, &bits);
    uint8_t rs[QMK_EC_POINT_BYTES] = {};
    if (rc == QMK_OK) rc = DecodeECDSASignature(der.data, der.length, rs);
    // The read and decode errors stay in rc until here, so the buffer is freed once whichever step
    // failed.
    frame::FreeBuffer(&der);
    if (rc != QMK_OK) return rc;

    uint8_t hash[kMaxHashBytes];
    rc = HashToBeSigned(fields, provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    // The provider gets the caller's curve with the hash size of this call.
    ECDSACallRecord call = *rec;
    call.hashBits = row->hashBits;
    return provider->VerifyECDSA(row->hashBits, hash, &call, publicKey, rs) == QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// The plain rsaEncryption identifier names a key and no hash, so it gets the 160 bits of SHA-1.
// Other identifiers go through the table.
uint32_t SignEngine::RSAKeyHashBits(const char* oid) {
    return std::strcmp(oid, kOidRsaEncryption) == 0 ? 160 : RSAHashBits(oid);
}

// The reverse of RSAHashBits: 256 gives kOidSha256WithRsa, while a size without a row, such as
// 384, gives null.
const char* SignEngine::RSAIdentifier(uint32_t hashBits) {
    const HashRow* row = RowByBits(kRSARows, hashBits);
    return row != nullptr ? row->oid : nullptr;
}

// Callers must expect null for a size without a row; 384 does have one here.
const char* SignEngine::ECDSAIdentifier(uint32_t hashBits) {
    const HashRow* row = RowByBits(kECDSARows, hashBits);
    return row != nullptr ? row->oid : nullptr;
}

// 0 means the identifier is not in the RSA table, as no row has that size.
uint32_t SignEngine::RSAHashBits(const char* oid) {
    const HashRow* row = RowByOID(kRSARows, oid);
    return row != nullptr ? row->hashBits : 0;
}

// Looks only at the ECDSA rows, so an RSA identifier gives 0.
uint32_t SignEngine::ECDSAHashBits(const char* oid) {
    const HashRow* row = RowByOID(kECDSARows, oid);
    return row != nullptr ? row->hashBits : 0;
}

// Checks rec itself, so it can be called without SignRSA's tests before it. A null key is passed
// on to the provider. *bytes is set only on success and is keyBits rounded up: 2048 gives 256,
// 2049 gives 257.
uint32_t SignEngine::SignRSAHash(IIntlCSP* provider, const uint8_t* hash, const RSACallRecord* rec,
                                 const uint8_t* key, uint8_t* sig600, uint32_t* bytes) {
    if (rec == nullptr || rec->keyBits < 1 || rec->keyBits > kMaxRSABits) return QMK_E_INVALIDARG;
    if (provider->SignRSA(hash, rec, key, sig600) != QMK_OK) return QMK_E_PROVIDER;
    *bytes = (static_cast<uint32_t>(rec->keyBits) + 7) / 8;
    return QMK_OK;
}

// The object is filled through IUAECSignature and then encoded through its IASN1Type interface.
// Each step runs only if the one before succeeded. The caller frees the buffer, as SignECDSA does.
uint32_t SignEngine::EncodeECDSASignature(const uint8_t* rs, ByteBuffer* out) {
    Ref<IUAECSignature> signature;
    uint32_t rc = signature.Create(asn1::FactoryOf<UAECSignature>(), QMK_IID_IUAECSignature);
    if (rc == QMK_OK) rc = signature->SetValue(rs);
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(signature.Get(), QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : structures::EncodeToBuffer(*type.Get(), out);
}

// Takes the opposite path: the object is created as an IASN1Type, decoded, and then queried for
// IUAECSignature to get the raw pair.
uint32_t SignEngine::DecodeECDSASignature(const uint8_t* der, uint32_t length, uint8_t* rs) {
    Ref<IASN1Type> type;
    uint32_t rc = type.Create(asn1::FactoryOf<UAECSignature>(), QMK_IID_IASN1Type);
    uint32_t used = 0;
    if (rc == QMK_OK) rc = type->Decode(der, length, &used);
    // Bytes left over after the structure are an error, so the DER must fill the given length
    // exactly.
    if (rc == QMK_OK && used != length) rc = QMK_E_ENCODING;
    Ref<IUAECSignature> signature;
    if (rc == QMK_OK) rc = signature.Query(type.Get(), QMK_IID_IUAECSignature);
    return rc != QMK_OK ? rc : signature->GetValue(rs);
}

// Uses kAll, so the Long identifiers count as DSTU 4145 even where a profile makes Verify refuse
// them.
int32_t SignEngine::SignatureKind(const char* oid) {
    if (IsAccepted(oid, AcceptedIdentifiers::kAll)) return QMK_KIND_DSTU4145;
    if (RowByOID(kRSARows, oid) != nullptr) return QMK_KIND_RSA;
    if (RowByOID(kECDSARows, oid) != nullptr) return QMK_KIND_ECDSA;
    return QMK_KIND_OTHER;
}

// An unknown algorithm is a success with QMK_KIND_OTHER; an error means the identifier could not
// be read, and *kind is then left unchanged.
uint32_t SignEngine::SignatureKindOf(SignedFields& fields, int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = ReadSignatureOID(fields, oid);
    if (rc != QMK_OK) return rc;
    *kind = SignatureKind(oid);
    return QMK_OK;
}

// A text that does not fit is no error: buf becomes an empty text and the result is QMK_OK, so
// callers must look at buf as well as the code. buf needs room for at least one character.
uint32_t ReadFittingOID(IX509Algorithm& algorithm, char* buf, int32_t size) {
    int32_t needed = 0;
    uint32_t rc = algorithm.GetAlgorithmOID(nullptr, &needed);
    if (rc != QMK_OK) return rc;
    if (needed > size) {
        buf[0] = 0;
        return QMK_OK;
    }
    return algorithm.GetAlgorithmOID(buf, &size);
}

// Only the basis is read from params, to choose between the polynomial and the normal identifier;
// the curve itself is not put into the algorithm here.
uint32_t MakeDSTUAlgorithm(IUADSTU4145Params* params, IX509Algorithm** out) {
    int32_t polynomial = 0;
    uint32_t rc = params->IsPolynomialBasis(&polynomial);
    if (rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    rc = MakeAlgorithm(polynomial != 0 ? kDSTUSignPolynomial : kDSTUSignNormal, false, &algorithm);
    // Detach hands the reference over to the caller. On failure *out is not written.
    if (rc == QMK_OK) *out = algorithm.Detach();
    return rc;
}

}  // namespace qmk::national
