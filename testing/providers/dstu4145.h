// DSTU 4145-2002 over OpenSSL's GF(2^m) arithmetic: curves in polynomial
// basis from the provider records, point compression, signing,
// verification, key pairs and the shared secret of key agreement.
//
// Byte orders (the provider records' and the certificates'): field
// elements, compressed points, private keys, the order n and both signature
// halves are least significant byte first; a hash value is read as a
// little-endian number. The agreed secret alone is big-endian, as other
// national implementations hash it.
#ifndef QMK_TESTING_PROVIDERS_DSTU4145_H
#define QMK_TESTING_PROVIDERS_DSTU4145_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "qmk/csp_records.h"

namespace qmk::testing {

// Result of the DSTU 4145 operations.
enum class DstuResult : uint32_t {
    kOk = 0,
    kBadParameters = 2,  // curve, point or key not usable
    kBadSignature = 32,  // well-formed signature that does not verify
    kInternal = 3,       // allocation or arithmetic failure
};

// One curve with its base point, loaded from the two records.
class DstuCurve {
public:
    // Null unless the records describe a polynomial-basis curve whose base
    // point decompresses onto it and has the given order.
    static std::unique_ptr<DstuCurve> Load(const DSTUCurveRecord& curve,
                                           const DSTUPointRecord& point);
    ~DstuCurve();
    DstuCurve(const DstuCurve&) = delete;
    DstuCurve& operator=(const DstuCurve&) = delete;

    const EC_GROUP* Group() const { return group_; }
    int FieldBits() const { return m_; }
    size_t FieldBytes() const { return static_cast<size_t>(m_ + 7) / 8; }
    // Bit length of the order n: a signature half is ceil(L/8) bytes.
    int OrderBits() const;
    size_t HalfBytes() const { return static_cast<size_t>(OrderBits() + 7) / 8; }

    // The point of a compressed public key, or null when it is not a point
    // of the base point's subgroup.
    EC_POINT* Decompress(const uint8_t* compressed) const;
    // The compressed form of a point into out[76] (zero-filled beyond the field).
    bool Compress(const EC_POINT* point, uint8_t out[QMK_DSTU_FIELD_BYTES]) const;

    // A private key d (1 <= d < n) read from 76 bytes, or null.
    BIGNUM* ReadPrivateKey(const uint8_t* key) const;
    // A new private key and its compressed public key Q = -dP.
    bool GenerateKeyPair(uint8_t privateKey[QMK_DSTU_FIELD_BYTES],
                         uint8_t publicKey[QMK_DSTU_FIELD_BYTES]) const;
    // The compressed public key of a private key.
    bool PublicKeyOf(const BIGNUM* d, uint8_t publicKey[QMK_DSTU_FIELD_BYTES]) const;

    // Signature of hash[32] into signature[152] (r, then s, HalfBytes() each).
    DstuResult Sign(const uint8_t* hash, size_t hashLength, const BIGNUM* d,
                    uint8_t signature[QMK_DSTU_SIGNATURE_BYTES]) const;
    DstuResult Verify(const uint8_t* hash, size_t hashLength, const uint8_t* publicKey,
                      const uint8_t* signature) const;

    // Z of key agreement: the x coordinate of (cofactor * d) * Q or of d * Q,
    // FieldBytes() bytes big-endian (unlike the other values of this class).
    bool SharedSecret(const BIGNUM* d, const uint8_t* publicKey, bool withCofactor,
                      std::vector<uint8_t>* secret) const;

private:
    friend bool StandardDstuCurve(uint32_t, DSTUCurveRecord*, DSTUPointRecord*);
    DstuCurve() = default;
    BIGNUM* FieldElement(const uint8_t* bytes) const;
    int Trace(const BIGNUM* x, BN_CTX* ctx) const;
    BIGNUM* HashElement(const uint8_t* hash, size_t length, BN_CTX* ctx) const;
    BIGNUM* Truncate(const BIGNUM* y) const;

    int m_ = 0;
    int a_ = 0;
    int poly_[6] = {};  // exponents, descending, ended by -1
    BIGNUM* p_ = nullptr;
    BIGNUM* b_ = nullptr;
    BIGNUM* n_ = nullptr;
    BIGNUM* cofactor_ = nullptr;
    EC_GROUP* group_ = nullptr;
};

// A standard curve of the polynomial basis (index 0-9) as the two records,
// with L set; false outside the table.
bool StandardDstuCurve(uint32_t index, DSTUCurveRecord* curve, DSTUPointRecord* point);

}  // namespace qmk::testing

#endif
