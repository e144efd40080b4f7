/*
 * Builds two parameter sequences, one pairing a key derivation algorithm with an encryption
 * scheme, the other holding salt, count, key length and prf. The constructors register the members
 * in SEQUENCE order, and the getters and setters work on those members. One pair of range checks
 * serves both SetParams and GetParams, so a decoded value out of range is refused when it is read,
 * not while it is decoded.
 */
#include "structures/pkcs/pbes2_params.h"

#include "asn1/null.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kPBES2Members = 2;
constexpr int32_t kPBKDF2Members = 4;

// Both ends are allowed: 8 and 32 bytes pass, 7 and 33 do not.
bool SaltFits(uint32_t length) {
    return length >= kMinSaltBytes && length <= kMaxSaltBytes;
}

// Zero and negative counts fail here too, as the count is signed.
bool CountFits(int32_t count) {
    return count >= 1 && count <= kMaxIterationCount;
}

// The pseudo-random function a PBKDF2 without prf reads as: a new
// {1.3.6.1.5.5.8.1.2, NULL}.
uint32_t MakeDefaultPrf(IX509Algorithm** out) {
    // Each step runs only while rc is still QMK_OK, and *out is written only at the end. Detach
    // hands the reference to the caller; on a failure the Ref objects drop what was made.
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = algorithm.Create(asn1::FactoryOf<X509Algorithm>(), QMK_IID_IX509Algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(kOidHmacSha1Default);
    Ref<IASN1Type> null;
    if (rc == QMK_OK) rc = null.Create(asn1::FactoryOf<asn1::ASN1Null>(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = algorithm->SetParameters(null.Get());
    if (rc == QMK_OK) *out = algorithm.Detach();
    return rc;
}

}  // namespace

PKCS5PBES2Params::PKCS5PBES2Params()
    : Structure(kPBES2Members),
      keyDerivationFunc_(asn1::FactoryOf<X509Algorithm>()),
      encryptionScheme_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, keyDerivationFunc_);
    Member(*this, encryptionScheme_);
}

uint32_t PKCS5PBES2Params::GetAlgorithms(IX509Algorithm** kdf, IX509Algorithm** encryptionScheme) {
    uint32_t rc = accessors::GetHeld(*keyDerivationFunc_, QMK_IID_IX509Algorithm,
                                     reinterpret_cast<void**>(kdf));
    if (rc != QMK_OK) return rc;
    rc = accessors::GetHeld(*encryptionScheme_, QMK_IID_IX509Algorithm,
                            reinterpret_cast<void**>(encryptionScheme));
    // The caller gets both objects or neither: the kdf reference already handed out is given back
    // when the second one fails.
    if (rc != QMK_OK) {
        (*kdf)->Release();
        *kdf = nullptr;
    }
    return rc;
}

uint32_t PKCS5PBES2Params::SetAlgorithms(IQmkInterface* kdf, IQmkInterface* encryptionScheme) {
    uint32_t rc = accessors::SetHeld(*keyDerivationFunc_, kdf);
    return rc != QMK_OK ? rc : accessors::SetHeld(*encryptionScheme_, encryptionScheme);
}

PKCS5PBKDF2Params::PKCS5PBKDF2Params()
    : Structure(kPBKDF2Members), prf_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, salt_);
    Member(*this, iterationCount_);
    // Both optional members start absent; GetParams reports a missing keyLength as 0 and a missing
    // prf as the default.
    Member(*this, keyLength_, {.presence = Presence::kOptionalAbsent});
    Member(*this, prf_, {.presence = Presence::kOptionalAbsent});
}

uint32_t PKCS5PBKDF2Params::GetParams(uint8_t* salt, uint32_t* saltLen, int32_t* iterations,
                                      int32_t* keyLength, IX509Algorithm** prf) {
    // Cleared first, so that every early return below leaves the caller with a null prf.
    if (prf != nullptr) *prf = nullptr;
    const asn1::WipedBytes& stored = salt_.Bytes();
    if (!SaltFits(stored.Size())) return QMK_E_ENCODING;
    // A null saltLen skips the salt altogether, yet its stored length has been checked by then.
    if (saltLen != nullptr) {
        uint32_t rc = salt_.GetValue(salt, saltLen);
        if (rc != QMK_OK) return rc;
    }
    int32_t count = 0;
    uint32_t rc = iterationCount_.GetInt(&count);
    if (rc != QMK_OK) return rc;
    if (!CountFits(count)) return QMK_E_ENCODING;
    if (iterations != nullptr) *iterations = count;
    int32_t length = 0;
    int32_t present = 0;
    // The presence flag decides, not the member's value: length stays 0 unless keyLength is marked
    // present.
    rc = accessors::Has(*this, keyLength_, &present);
    if (rc == QMK_OK && present != 0) rc = keyLength_.GetInt(&length);
    if (rc != QMK_OK) return rc;
    if (keyLength != nullptr) *keyLength = length;
    if (prf == nullptr) return QMK_OK;
    rc = accessors::Has(*this, *prf_, &present);
    if (rc != QMK_OK) return rc;
    if (present != 0)
        return accessors::GetHeld(*prf_, QMK_IID_IX509Algorithm, reinterpret_cast<void**>(prf));
    // Made anew for each call and not stored, so a caller who changes it does not change these
    // parameters.
    return MakeDefaultPrf(prf);
}

uint32_t PKCS5PBKDF2Params::SetParams(const uint8_t* salt, uint32_t saltLen, int32_t iterations,
                                      int32_t keyLength, IQmkInterface* prf) {
    // Checked before the first write, so a salt of 7 bytes or a count of 0 leaves the members as
    // they were.
    if (!SaltFits(saltLen) || !CountFits(iterations)) return QMK_E_ENCODING;
    if (salt == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = salt_.SetValue(salt, saltLen);
    if (rc == QMK_OK) rc = iterationCount_.SetInt(iterations);
    // A keyLength of 0 means "not given": the member is marked absent and its value is not
    // touched, which GetParams reads back as 0.
    if (rc == QMK_OK) rc = accessors::SetPresentIf(*this, keyLength_, keyLength != 0);
    if (rc == QMK_OK && keyLength != 0) rc = keyLength_.SetInt(keyLength);
    if (rc != QMK_OK) return rc;
    if (prf == nullptr) return accessors::SetPresentIf(*this, *prf_, false);
    // The prf is stored before it is marked present, so a refused object does not turn an absent
    // prf into a present one.
    rc = accessors::SetHeld(*prf_, prf);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, *prf_, true);
}

}  // namespace qmk::structures
