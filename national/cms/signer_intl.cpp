// The RSA and ECDSA slots of UASignerInfo: the signature covers the hash of
// the signed attributes, made with the hash of the content digest, through
// the international provider; verification compares the messageDigest
// attribute with the digest the host gives. The provider steps are the sign
// engine's, which the signed structures use too.
#include <cstring>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/sign_engine.h"
#include "national/cms/signer_info.h"
#include "national/params/algorithm_id.h"

namespace qmk::national {

namespace {

// SHA-512 gives the longest hash the SHA table knows, 512 / 8 = 64 bytes, so each local hash
// buffer here has this size.
constexpr uint32_t kMaxHashBytes = 64;

// RSA has no signature identifier for SHA-384: such a digest is refused.
constexpr int32_t kNoRSAHashBits = 384;

}  // namespace

// The common frame of SignRSA and SignECDSA. `sign` gets the hash of the signed attributes and
// must itself make and store the signature value. Its result decides whether the new signature
// algorithm stays.
template <class Sign>
uint32_t UASignerInfo::SignIntl(const char* oid, int32_t hashBits, Sign sign) {
    Ref<IX509Algorithm> before;
    // The present algorithm is read before anything changes, because it is what a later failure
    // puts back. If this read fails there is nothing to undo.
    uint32_t rc = GetSignatureAlgorithm(before.Out());
    if (rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    rc = MakeAlgorithm(oid, /*nullParameters=*/false, &algorithm);
    if (rc == QMK_OK) rc = SetSignatureAlgorithm(algorithm.Get());
    // Sorting has to come before hashing: the hash covers the encoded attributes, so a later
    // change of their order would give other bytes than those signed.
    if (rc == QMK_OK) rc = SortSignedAttributes();
    uint8_t hash[kMaxHashBytes];
    if (rc == QMK_OK) rc = HashSignedAttributes(hashBits, hash);
    if (rc == QMK_OK) rc = sign(hash);
    // As with DSTU 4145, a failed signing keeps the signature algorithm.
    if (rc != QMK_OK) SetSignatureAlgorithm(before.Get());
    return rc;
}

// `oid` must have room for kIdentifierTextSize characters. A failed read returns before the
// algorithm is dereferenced.
uint32_t UASignerInfo::SignatureAlgorithmOID(char* oid) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetSignatureAlgorithm(algorithm.Out());
    return rc != QMK_OK ? rc : ReadFittingOID(*algorithm.Get(), oid, kIdentifierTextSize);
}

// Hashes the content with the size named by the digest algorithm held in the signer info, and
// reports that size in `bits`. The signer info is only read, which suits verification. `digest`
// must hold up to 64 bytes.
uint32_t UASignerInfo::HashContentIntl(const ByteBuffer* data, uint8_t* digest, int32_t* bits) {
    // A null pointer with length 0 is valid empty content; a null pointer with any other length is
    // refused.
    if (data == nullptr || (data->data == nullptr && data->length != 0)) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    RSACallRecord digestBits{};
    uint32_t rc = GetDigestBits(&digestBits);
    if (rc != QMK_OK) return rc;
    *bits = digestBits.hashBits;
    return provider->Hash(data->data, data->length, static_cast<uint32_t>(*bits), digest) == QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// Puts into `work` the value the signature is checked against: the given digest when there are no
// signed attributes, otherwise the hash of those attributes, once their messageDigest has matched
// the digest.
uint32_t UASignerInfo::IntlWorkValue(int32_t hashBits, const uint8_t* digest, uint8_t* work) {
    RSACallRecord digestBits{};
    RSACallRecord signatureBits{};
    uint32_t rc = GetDigestBits(&digestBits);
    if (rc == QMK_OK) rc = GetSignatureDigestBits(&signatureBits);
    if (rc != QMK_OK) return rc;
    // The caller, the digest algorithm and the signature algorithm must name one size. With 256
    // from the caller and SHA-256 as digest, a signature algorithm naming SHA-1 gives 160 and is
    // refused. For rsaEncryption the last two agree by themselves, as its size is taken from the
    // digest algorithm.
    if (hashBits != digestBits.hashBits || digestBits.hashBits != signatureBits.hashBits)
        return QMK_E_ENCODING;
    // The size now equals one from the SHA table, so the copy is 20 to 64 bytes and fits `work`;
    // 256 bits give 32 bytes.
    const uint32_t bytes = static_cast<uint32_t>(hashBits) / 8;
    std::memcpy(work, digest, bytes);

    int32_t count = 0;
    rc = GetSignedAttributeCount(&count);
    // With no signed attributes the signature covers the content digest directly, and `work`
    // already holds it.
    if (rc != QMK_OK || count == 0) return rc;
    // The signature covers the signed attributes; their messageDigest must
    // be the digest given.
    uint32_t length = 0;
    rc = GetMessageDigest(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // Testing the length before the second read keeps that read inside `stored`. A wrong length
    // counts as a digest that does not match.
    if (length != bytes) return QMK_E_PROVIDER;
    uint8_t stored[kMaxHashBytes];
    rc = GetMessageDigest(stored, &length);
    if (rc != QMK_OK) return rc;
    if (std::memcmp(stored, work, bytes) != 0) return QMK_E_PROVIDER;
    // The content digest in `work` has served its purpose in the comparison and is overwritten by
    // the hash that was signed.
    return HashSignedAttributes(hashBits, work);
}

// ---- RSA ----

uint32_t UASignerInfo::HashAndSignRSA(const ByteBuffer* data, const uint8_t* privateKey,
                                      int32_t useKey, const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    // HashData sets both the digest algorithm and messageDigest, which SignRSA then covers with
    // the signature. If signing fails, these two keep their new values.
    uint32_t rc = HashData(rec->hashBits, data);
    return rc != QMK_OK ? rc : SignRSA(privateKey, useKey, rec);
}

uint32_t UASignerInfo::SetDigestAndSignRSA(const uint8_t* digest, const uint8_t* privateKey,
                                           int32_t useKey, const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = SetDigest(rec->hashBits, digest);
    return rc != QMK_OK ? rc : SignRSA(privateKey, useKey, rec);
}

// Expects the digest algorithm and the messageDigest attribute to be set already, by HashData,
// SetDigest or HashFinal with attributes. It adds the signature algorithm and the value.
uint32_t UASignerInfo::SignRSA(const uint8_t* privateKey, int32_t useKey,
                               const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    const char* oid = SignEngine::RSAIdentifier(static_cast<uint32_t>(rec->hashBits));
    // The signature is cut from the 600-byte output by keyBits.
    if (oid == nullptr || rec->keyBits < 1 ||
        rec->keyBits > static_cast<int32_t>(QMK_RSA_MAX_KEY_BITS))
        return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    // The lambda captures by reference, which holds because SignIntl runs it before returning.
    return SignIntl(oid, rec->hashBits, [&](const uint8_t* hash) {
        uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
        uint32_t bytes = 0;
        uint32_t rc = SignEngine::SignRSAHash(provider, hash, rec,
                                              useKey != 0 ? privateKey : nullptr, sig, &bytes);
        // The number stands at the right end of the buffer, so its last `bytes` octets are stored:
        // for a 2048-bit key, 256 octets from offset 600 - 256 = 344.
        return rc != QMK_OK ? rc : SetSignatureValue(sig + QMK_RSA_NUMBER_BYTES - bytes, bytes);
    });
}

uint32_t UASignerInfo::HashAndVerifyRSA(const ByteBuffer* data, const uint8_t* publicKey,
                                        int32_t value, const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    uint8_t digest[kMaxHashBytes];
    int32_t bits = 0;
    uint32_t rc = HashContentIntl(data, digest, &bits);
    if (rc != QMK_OK) return rc;
    RSACallRecord signatureBits{};
    rc = GetSignatureDigestBits(&signatureBits);
    if (rc != QMK_OK) return rc;
    // Only the key size comes from the caller's record. The hash size is the one the signature
    // algorithm names, and IntlWorkValue later compares it with that of the digest algorithm.
    const RSACallRecord call{rec->keyBits, signatureBits.hashBits};
    return VerifyRSA(digest, publicKey, value, &call);
}

// Keeps copies, so the caller's key and record need not outlive the call. `publicKey` must point
// to at least sizeof rsaKey_ bytes. A verifier set later replaces this one, since there is one
// verifierKind_.
uint32_t UASignerInfo::SetRSAVerifier(const uint8_t* publicKey, int32_t value,
                                      const RSACallRecord* rec) {
    if (publicKey == nullptr || rec == nullptr) return QMK_E_INVALIDARG;
    std::memcpy(&rsaKey_, publicKey, sizeof rsaKey_);
    rsaRecord_ = *rec;
    intlValue_ = value;
    verifierKind_ = QMK_KIND_RSA;
    return QMK_OK;
}

uint32_t UASignerInfo::VerifyRSA(const uint8_t* digest, const uint8_t* publicKey, int32_t,
                                 const RSACallRecord* rec) {
    if (digest == nullptr || publicKey == nullptr || rec == nullptr) return QMK_E_INVALIDARG;
    // The digest algorithm one of the SHA table's but SHA-384 (259).
    RSACallRecord digestBits{};
    uint32_t rc = GetDigestBits(&digestBits);
    if (rc != QMK_OK) return rc;
    if (digestBits.hashBits == kNoRSAHashBits) return QMK_E_ENCODING;
    char oid[kIdentifierTextSize];
    rc = SignatureAlgorithmOID(oid);
    if (rc != QMK_OK) return rc;
    // Plain rsaEncryption is accepted beside the identifiers that name a hash; its hash size then
    // follows from the digest algorithm.
    if (std::strcmp(oid, kOidRsaEncryption) != 0 && SignEngine::RSAHashBits(oid) == 0)
        return QMK_E_ENCODING;

    // The bound is tested before any byte is copied.
    uint32_t length = 0;
    rc = GetStoredSignature(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length > QMK_RSA_NUMBER_BYTES) return QMK_E_ENCODING;
    uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
    // A shorter signature is placed at the right end with zeros before it, the same layout SignRSA
    // cuts from: 256 octets start at offset 344. The bound above also keeps this unsigned
    // subtraction from wrapping.
    rc = GetStoredSignature(sig + QMK_RSA_NUMBER_BYTES - length, &length);
    if (rc != QMK_OK) return rc;

    uint8_t work[kMaxHashBytes];
    rc = IntlWorkValue(rec->hashBits, digest, work);
    if (rc != QMK_OK) return rc;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // A wrong signature and any other provider failure give the same code.
    return provider->VerifyRSA(work, rec, publicKey, sig) == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// ---- ECDSA ----

uint32_t UASignerInfo::HashAndSignECDSA(const ByteBuffer* data, const uint8_t* privateKey,
                                        int32_t useKey, const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = HashData(static_cast<int32_t>(rec->hashBits), data);
    return rc != QMK_OK ? rc : SignECDSA(privateKey, useKey, rec);
}

uint32_t UASignerInfo::SetDigestAndSignECDSA(int32_t, const uint8_t* digest,
                                             const uint8_t* privateKey, int32_t useKey,
                                             const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = SetDigest(static_cast<int32_t>(rec->hashBits), digest);
    return rc != QMK_OK ? rc : SignECDSA(privateKey, useKey, rec);
}

// Like SignRSA, this needs the digest and its attribute set beforehand; it has no key size to
// check, as the curve comes in the record.
uint32_t UASignerInfo::SignECDSA(const uint8_t* privateKey, int32_t useKey,
                                 const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    const char* oid = SignEngine::ECDSAIdentifier(rec->hashBits);
    if (oid == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    return SignIntl(oid, static_cast<int32_t>(rec->hashBits), [&](const uint8_t* hash) {
        // The provider gives r and s as raw fixed-size numbers, while the signer info stores their
        // DER form, hence the encoding step before the value is set.
        uint8_t rs[QMK_EC_POINT_BYTES] = {};
        if (provider->SignECDSA(rec->hashBits, hash, rec, useKey != 0 ? privateKey : nullptr, rs) !=
            QMK_OK)
            return QMK_E_PROVIDER;
        ByteBuffer der{0, nullptr};
        uint32_t rc = SignEngine::EncodeECDSASignature(rs, &der);
        if (rc != QMK_OK) return rc;
        rc = SetSignatureValue(der.data, der.length);
        // The DER buffer is released whether or not storing succeeded, and only then is the
        // store's result returned.
        frame::FreeBuffer(&der);
        return rc;
    });
}

uint32_t UASignerInfo::HashAndVerifyECDSA(const ByteBuffer* data, const uint8_t* publicKey,
                                          int32_t value, const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    uint8_t digest[kMaxHashBytes];
    int32_t bits = 0;
    uint32_t rc = HashContentIntl(data, digest, &bits);
    // The size passed on is the one the content was hashed with, so the hashBits in the caller's
    // record plays no part in verification.
    return rc != QMK_OK ? rc : VerifyECDSA(bits, digest, publicKey, value, rec);
}

// Stores only the curve, without a hash size: that size is fixed by BeginHash and joined to the
// curve in VerifyWithStoredIntlKey.
uint32_t UASignerInfo::SetECDSAVerifier(const uint8_t* publicKey, int32_t value,
                                        const ECCurveRecord* curve) {
    if (publicKey == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    std::memcpy(ecKey_, publicKey, sizeof ecKey_);
    ecCurve_ = *curve;
    intlValue_ = value;
    verifierKind_ = QMK_KIND_ECDSA;
    return QMK_OK;
}

uint32_t UASignerInfo::VerifyECDSA(int32_t hashBits, const uint8_t* digest,
                                   const uint8_t* publicKey, int32_t, const ECDSACallRecord* rec) {
    if (digest == nullptr || publicKey == nullptr || rec == nullptr) return QMK_E_INVALIDARG;
    // The digest algorithm one of the SHA table's (259).
    RSACallRecord digestBits{};
    uint32_t rc = GetDigestBits(&digestBits);
    if (rc != QMK_OK) return rc;
    char oid[kIdentifierTextSize];
    rc = SignatureAlgorithmOID(oid);
    if (rc != QMK_OK) return rc;
    if (SignEngine::ECDSAHashBits(oid) == 0) return QMK_E_ENCODING;

    uint32_t length = 0;
    rc = GetStoredSignature(nullptr, &length);
    if (rc != QMK_OK) return rc;
    ByteBuffer der{0, nullptr};
    // A DER signature varies in length, so the buffer takes the length just asked for. It is freed
    // before the read or decoding result is tested, so no path leaks it.
    if (frame::AllocBuffer(&der, length) != QMK_OK) return QMK_E_OUTOFMEMORY;
    rc = GetStoredSignature(der.data, &length);
    uint8_t rs[QMK_EC_POINT_BYTES] = {};
    if (rc == QMK_OK) rc = SignEngine::DecodeECDSASignature(der.data, length, rs);
    frame::FreeBuffer(&der);
    if (rc != QMK_OK) return rc;

    uint8_t work[kMaxHashBytes];
    rc = IntlWorkValue(hashBits, digest, work);
    if (rc != QMK_OK) return rc;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // The provider gets the caller's curve with the hash size of this call.
    ECDSACallRecord call{rec->curve, static_cast<uint32_t>(hashBits)};
    return provider->VerifyECDSA(static_cast<uint32_t>(hashBits), work, &call, publicKey, rs) ==
                   QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// VerifyWithStoredKey calls this once an international hashing has finished, so intlDigest_ comes
// from HashFinal and hashBits_ from BeginHash.
uint32_t UASignerInfo::VerifyWithStoredIntlKey() {
    // The stored record's own hash size is used here; if it differs from the digest algorithm's,
    // IntlWorkValue answers QMK_E_ENCODING.
    if (verifierKind_ == QMK_KIND_RSA)
        return VerifyRSA(intlDigest_, reinterpret_cast<const uint8_t*>(&rsaKey_), intlValue_,
                         &rsaRecord_);
    if (verifierKind_ == QMK_KIND_ECDSA) {
        // The stored curve becomes a whole call record with this hash size.
        const ECDSACallRecord rec{ecCurve_, static_cast<uint32_t>(hashBits_)};
        return VerifyECDSA(hashBits_, intlDigest_, ecKey_, intlValue_, &rec);
    }
    // No international key is held, for example because the last verifier set was a DSTU 4145 one.
    return QMK_E_SPECIAL;
}

}  // namespace qmk::national
