// The fixed-size records in which keys, curves and values travel between the
// library, the host and the two crypto providers. Multi-byte integer fields
// are in the machine's (little-endian) order; byte arrays have the order
// given per field.
#ifndef QMK_CSP_RECORDS_H
#define QMK_CSP_RECORDS_H

#include <stddef.h>
#include <stdint.h>

// Sizes of the byte arrays the interfaces pass.
constexpr uint32_t QMK_DSTU_FIELD_BYTES = 76;        // field element, private or public key
constexpr uint32_t QMK_DSTU_SIGNATURE_BYTES = 152;   // two halves of ceil(L/8) bytes at most
constexpr uint32_t QMK_DSTU_MAX_FIELD_BITS = 608;    // ceil(m/8) fits 76 bytes
constexpr uint32_t QMK_GOST_SBOX_BYTES = 64;         // in-memory S-box
constexpr uint32_t QMK_GOST_HASH_BYTES = 32;         // GOST 34.311 value and start vector
constexpr uint32_t QMK_GOST_KEY_BYTES = 32;          // GOST 28147 key
constexpr uint32_t QMK_GOST_IV_BYTES = 8;            // GOST 28147 IV
constexpr uint32_t QMK_GOST_WRAPPED_KEY_BYTES = 44;  // content key wrapped by key agreement
constexpr uint32_t QMK_EC_NUMBER_BYTES = 76;         // ECDSA number, r or s, private key
constexpr uint32_t QMK_EC_POINT_BYTES = 152;         // encoded point; r then s
constexpr uint32_t QMK_RSA_NUMBER_BYTES = 600;       // one RSA number, big-endian, right-aligned
constexpr uint32_t QMK_RSA_MAX_KEY_BITS = 4800;

// Capability codes of the providers' QueryCapability.
constexpr uint32_t QMK_UACSP_CAP_PASSWORD = 8;      // password-based GOST work
constexpr uint32_t QMK_UACSP_CAP_KEY_CONTEXT = 13;  // context forms of the key operations
constexpr uint64_t QMK_INTLCSP_CAP_PASSWORD = 1;    // PKCS #5 and PKCS #12 password work
constexpr uint64_t QMK_INTLCSP_CAP_CIPHER = 5;      // Triple-DES and AES content ciphers

// A DSTU 4145 curve y^2 + xy = x^3 + a x^2 + b over GF(2^m).
struct DSTUCurveRecord {
    int32_t a;                        // 0 or 1
    uint8_t b[QMK_DSTU_FIELD_BYTES];  // least significant byte first (the ECBinary DER order)
    int32_t m;                        // field degree in bits
    // Exponents of the field polynomial below m: a trinomial sets k1 only,
    // a pentanomial all three (k1 > k2 > k3); all zero: normal basis.
    int32_t k1;
    int32_t k2;
    int32_t k3;
    int32_t h;  // 2 when a is non-zero, else 4; -5 marks the alternative key-pair check
};
static_assert(sizeof(DSTUCurveRecord) == 100);
static_assert(offsetof(DSTUCurveRecord, a) == 0);
static_assert(offsetof(DSTUCurveRecord, b) == 4);
static_assert(offsetof(DSTUCurveRecord, m) == 80);
static_assert(offsetof(DSTUCurveRecord, k1) == 84);
static_assert(offsetof(DSTUCurveRecord, k2) == 88);
static_assert(offsetof(DSTUCurveRecord, k3) == 92);
static_assert(offsetof(DSTUCurveRecord, h) == 96);

// The base point, its order and the bit length L that sizes signatures.
struct DSTUPointRecord {
    uint8_t bp[QMK_DSTU_FIELD_BYTES];  // compressed base point, same order as DSTUCurveRecord::b
    uint8_t n[QMK_DSTU_FIELD_BYTES];   // order of the base point, least significant byte first
    uint32_t L;  // a signature is two halves of ceil(L/8) bytes; set by the provider
};
static_assert(sizeof(DSTUPointRecord) == 156);
static_assert(offsetof(DSTUPointRecord, bp) == 0);
static_assert(offsetof(DSTUPointRecord, n) == 76);
static_assert(offsetof(DSTUPointRecord, L) == 152);

// A provider key context: three members selected by mask bits 0, 1 and 2.
// All zero means that no context is set.
struct CSPContext {
    uint64_t member[3];
};
static_assert(sizeof(CSPContext) == 24);
static_assert(offsetof(CSPContext, member) == 0);

constexpr uint32_t QMK_CSP_CONTEXT_MASK_ALL = 7;

// An elliptic curve over a prime field; numbers big-endian, right-aligned,
// zero-filled on the left.
struct ECCurveRecord {
    uint16_t bits;      // bit length of p
    uint16_t cofactor;  // 1 when the encoding omits it
    uint8_t p[QMK_EC_NUMBER_BYTES];
    uint8_t a[QMK_EC_NUMBER_BYTES];
    uint8_t b[QMK_EC_NUMBER_BYTES];
    uint8_t seed[QMK_EC_NUMBER_BYTES];  // all zero when absent
    uint8_t base[QMK_EC_POINT_BYTES];   // X9.62 encoded base point, right-aligned
    uint8_t order[QMK_EC_NUMBER_BYTES];
};
static_assert(sizeof(ECCurveRecord) == 536);
static_assert(offsetof(ECCurveRecord, bits) == 0);
static_assert(offsetof(ECCurveRecord, cofactor) == 2);
static_assert(offsetof(ECCurveRecord, p) == 4);
static_assert(offsetof(ECCurveRecord, a) == 80);
static_assert(offsetof(ECCurveRecord, b) == 156);
static_assert(offsetof(ECCurveRecord, seed) == 232);
static_assert(offsetof(ECCurveRecord, base) == 308);
static_assert(offsetof(ECCurveRecord, order) == 460);

// What SignECDSA and VerifyECDSA take: the curve, then the hash size.
struct ECDSACallRecord {
    ECCurveRecord curve;
    uint32_t hashBits;  // 160, 224, 256, 384 or 512
};
static_assert(sizeof(ECDSACallRecord) == 540);
static_assert(offsetof(ECDSACallRecord, curve) == 0);
static_assert(offsetof(ECDSACallRecord, hashBits) == 536);

// What SignRSA, VerifyRSA and the RSA key operations take.
struct RSACallRecord {
    int32_t keyBits;   // 8 x the significant bytes of the modulus
    int32_t hashBits;  // 160, 224, 256, 384 or 512
};
static_assert(sizeof(RSACallRecord) == 8);
static_assert(offsetof(RSACallRecord, keyBits) == 0);
static_assert(offsetof(RSACallRecord, hashBits) == 4);

// An RSA public key block: modulus, then public exponent.
struct RSAPublicKeyBlock {
    uint8_t modulus[QMK_RSA_NUMBER_BYTES];
    uint8_t publicExponent[QMK_RSA_NUMBER_BYTES];
};
static_assert(sizeof(RSAPublicKeyBlock) == 1200);
static_assert(offsetof(RSAPublicKeyBlock, publicExponent) == 600);

// An RSA private key block in the PKCS #1 order.
struct RSAPrivateKeyBlock {
    uint8_t modulus[QMK_RSA_NUMBER_BYTES];
    uint8_t publicExponent[QMK_RSA_NUMBER_BYTES];
    uint8_t privateExponent[QMK_RSA_NUMBER_BYTES];
    uint8_t prime1[QMK_RSA_NUMBER_BYTES];
    uint8_t prime2[QMK_RSA_NUMBER_BYTES];
    uint8_t exponent1[QMK_RSA_NUMBER_BYTES];
    uint8_t exponent2[QMK_RSA_NUMBER_BYTES];
    uint8_t coefficient[QMK_RSA_NUMBER_BYTES];
};
static_assert(sizeof(RSAPrivateKeyBlock) == 4800);
static_assert(offsetof(RSAPrivateKeyBlock, publicExponent) == 600);
static_assert(offsetof(RSAPrivateKeyBlock, privateExponent) == 1200);
static_assert(offsetof(RSAPrivateKeyBlock, prime1) == 1800);
static_assert(offsetof(RSAPrivateKeyBlock, prime2) == 2400);
static_assert(offsetof(RSAPrivateKeyBlock, exponent1) == 3000);
static_assert(offsetof(RSAPrivateKeyBlock, exponent2) == 3600);
static_assert(offsetof(RSAPrivateKeyBlock, coefficient) == 4200);

#endif
