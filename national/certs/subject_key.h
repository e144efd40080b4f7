// The subject public key of the national signed structures that carry one
// (the certificate and the certification request): its kind and its DSTU
// 4145, RSA and elliptic-curve forms, written once over SubjectKeyFields.
//
//   DSTU 4145: algorithm { 1.2.804.2.1.1.1.1.3.1.1 or .2 (or their .1.1
//              forms), DSTU4145Params }; subjectPublicKey BIT STRING holding
//              OCTET STRING (the key, little-endian; big-endian under the
//              long identifiers)
//   RSA:       algorithm { rsaEncryption, NULL }; subjectPublicKey = RSAPublicKey
//   EC:        algorithm { id-ecPublicKey, EcpkParameters }; subjectPublicKey =
//              the encoded point
#ifndef QMK_NATIONAL_CERTS_SUBJECT_KEY_H
#define QMK_NATIONAL_CERTS_SUBJECT_KEY_H

#include <cstdint>

#include "qmk/csp_records.h"
#include "qmk/national_params.h"
#include "qmk/x509.h"

namespace qmk::national {

// The subjectPublicKeyInfo slots of a structure, as the key operations use them.
class SubjectKeyFields {
public:
    virtual uint32_t GetAlgorithm(IX509Algorithm** out) = 0;
    virtual uint32_t SetAlgorithm(IQmkInterface* algorithm) = 0;
    virtual uint32_t GetKey(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;
    virtual uint32_t GetKeyBits(uint8_t* buf, int32_t* bits) = 0;
    virtual uint32_t SetKey(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;
    virtual uint32_t SetKeyBits(const uint8_t* buf, int32_t bits) = 0;

protected:
    ~SubjectKeyFields() = default;
};

// SubjectKeyFields over a structure with the X.509 key slots.
template <class T>
class SubjectKeyOf final : public SubjectKeyFields {
public:
    explicit SubjectKeyOf(T& structure) : s_(structure) {}
    uint32_t GetAlgorithm(IX509Algorithm** out) override { return s_.GetPublicKeyAlgorithm(out); }
    uint32_t SetAlgorithm(IQmkInterface* algorithm) override {
        return s_.SetPublicKeyAlgorithm(algorithm);
    }
    uint32_t GetKey(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return s_.GetPublicKey(buf, bits, unwrap);
    }
    uint32_t GetKeyBits(uint8_t* buf, int32_t* bits) override {
        return s_.GetPublicKeyBits(buf, bits);
    }
    uint32_t SetKey(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return s_.SetPublicKey(buf, bits, wrap);
    }
    uint32_t SetKeyBits(const uint8_t* buf, int32_t bits) override {
        return s_.SetPublicKeyBits(buf, bits);
    }

private:
    T& s_;
};

namespace subject_key {

// What bounds a DSTU 4145 key read to 608 bits.
enum class DSTUBound {
    kKeyOctets,     // the octets inside the inner OCTET STRING (certificates)
    kWholeContent,  // the BIT STRING's whole content, header included (requests)
};

// The key algorithm's OID into buf[size] (the empty text when it does not fit).
uint32_t AlgorithmOID(SubjectKeyFields& fields, char* buf, int32_t size);
// QMK_KIND_* of the key algorithm.
uint32_t Kind(SubjectKeyFields& fields, int32_t* kind);
// 0 when the key algorithm is `oid`, 259 when it is another.
uint32_t RequireAlgorithm(SubjectKeyFields& fields, const char* oid);

// The DSTU 4145 key into key[76] (cleared first), its bit count and a new
// parameter object; 259 beyond the bound, for another key algorithm or
// missing parameters. A key under a long identifier is reversed, and its
// curve repaired when the provider accepts it only so (see RepairCurve).
uint32_t GetDSTU(SubjectKeyFields& fields, DSTUBound bound, uint8_t* key, int32_t* bits,
                 IUADSTU4145Params** params);
// Stores the key (1-608 bits, else 2) wrapped, and the identifier of the
// parameters' basis with the parameters' DER.
uint32_t SetDSTU(SubjectKeyFields& fields, const uint8_t* key, int32_t bits,
                 IUADSTU4145Params* params);
// A curve decoded under a long key identifier that the provider refuses is
// tried again with b and the base point reversed; when the provider accepts
// that, it is stored back. Never fails for a refused curve.
uint32_t RepairCurve(IUADSTU4145Params* params);

// The RSAPublicKey of the key as modulus and exponent in key1200 and its
// size in bits; the key algorithm is not checked here.
uint32_t ReadRSA(SubjectKeyFields& fields, uint8_t* key1200, int32_t* keyBits);
// Stores the RSAPublicKey of key1200 under rsaEncryption with NULL.
uint32_t SetRSA(SubjectKeyFields& fields, const uint8_t* key1200);

// The point right-aligned in key152 (cleared first) and the curve; 259 for
// another key algorithm, a point over 152 bytes or missing parameters.
uint32_t GetEC(SubjectKeyFields& fields, uint8_t* key152, ECCurveRecord* curve);
// Stores the point without its leading zero bytes (2 when all are zero) and
// the curve, by name when the international provider names it.
uint32_t SetEC(SubjectKeyFields& fields, const uint8_t* key152, const ECCurveRecord* curve);

}  // namespace subject_key

}  // namespace qmk::national

#endif
