// Interfaces of the DSTU 4145 key and signature values, of the
// elliptic-curve (X9.62 prime field) parameters, private key and signature,
// and of the RSA keys.
//
// Interface ids of this header, by family: 0x05 national values (0x502 to
// 0x52F), 0x10 other national interfaces (0x1001 to 0x1089). Keep each
// family in id order.
#ifndef QMK_NATIONAL_KEYS_H
#define QMK_NATIONAL_KEYS_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/types.h"

// National values (0x05).
constexpr int32_t QMK_IID_IUARSAPubKey = 0x519;
constexpr int32_t QMK_IID_IUARSAPrivKey = 0x520;
constexpr int32_t QMK_IID_IUARSAPrivKeyStandard = 0x524;
constexpr int32_t QMK_IID_IUARSAPrivKeyCustom = 0x525;
constexpr int32_t QMK_IID_IUAECParameters = 0x52A;
constexpr int32_t QMK_IID_IUAECParametersEx = 0x52B;
constexpr int32_t QMK_IID_IUAECPrivateKey = 0x52C;
constexpr int32_t QMK_IID_IUAECSignature = 0x52D;

// Other national interfaces (0x10).
constexpr int32_t QMK_IID_IUAPrivateKey = 0x101E;
constexpr int32_t QMK_IID_IUAPublicKey = 0x1022;
constexpr int32_t QMK_IID_IUASignature = 0x1031;

// Longest dotted text GetCurveOID writes, its terminating zero included.
constexpr uint32_t QMK_EC_CURVE_OID_CHARS = 177;

// A DSTU 4145 private key (id 4126) as a BIT STRING of at most 608 bits.
struct IUAPrivateKey : IQmkInterface {
    // 3: the key from key[0] on, the rest of the 76 bytes zero; *bits its bit
    // count.
    virtual uint32_t GetKey(uint8_t* key, int32_t* bits) = 0;
    // 4: the first ceil(bits/8) bytes of key with bit length bits; bits 0
    // stores an empty string without reading key. 260 above 608 bits, 2 for
    // a negative count or a null key.
    virtual uint32_t SetKey(const uint8_t* key, int32_t bits) = 0;

protected:
    ~IUAPrivateKey() = default;
};

// A DSTU 4145 public key (id 4130): a BIT STRING of at most 608 bits
// (UAPublicKey) or an OCTET STRING of at most 76 bytes (UAPublicKeyX).
struct IUAPublicKey : IQmkInterface {
    // 3: the key from key[0] on, the rest of the 76 bytes zero; *bits the
    // bit count (8 x the byte count for the OCTET STRING form).
    virtual uint32_t GetKey(uint8_t* key, int32_t* bits) = 0;
    // 4: the first ceil(bits/8) bytes of key (the BIT STRING form keeps the
    // bit length). 260 above 608 bits, 2 for a negative count or a null key.
    virtual uint32_t SetKey(const uint8_t* key, int32_t bits) = 0;

protected:
    ~IUAPublicKey() = default;
};

// A signature value (id 4145) held as an OCTET STRING, read and written as
// DSTU 4145 (152 bytes from the start), RSA (600 bytes right-aligned) or
// ECDSA (r then s, 76 bytes each, stored as the DER SEQUENCE { r, s }).
struct IUASignature : IQmkInterface {
    // 3: the value from sig[0] on, the rest of the 152 bytes zero; *bits 8 x
    // its length. 259 for a value longer than 152 bytes.
    virtual uint32_t GetDSTU(uint8_t* sig, int32_t* bits) = 0;
    // 4: the first ceil(bits/8) bytes of sig; 2 for bits outside 0..1216.
    virtual uint32_t SetDSTU(const uint8_t* sig, int32_t bits) = 0;
    // 5: the value right-aligned in sig[600]; 259 above 600 bytes.
    virtual uint32_t GetRSA(uint8_t* sig) = 0;
    // 6: the last ceil(bits/8) bytes of sig[600]; 2 for bits outside 0..4800.
    virtual uint32_t SetRSA(const uint8_t* sig, int32_t bits) = 0;
    // 7: the stored DER decoded as SEQUENCE { r, s } into rs[152]; the
    // decoder's codes pass through.
    virtual uint32_t GetECDSA(uint8_t* rs) = 0;
    // 8: stores the DER SEQUENCE { r, s } of rs[152]; 3 without memory.
    virtual uint32_t SetECDSA(const uint8_t* rs) = 0;

protected:
    ~IUASignature() = default;
};

// Explicit prime-curve domain parameters (id 1322).
struct IUAECParameters : IQmkInterface {
    // 3: the record (zeroed first); 259 for a field type other than
    // prime-field, 2 for a number that does not fit its field.
    virtual uint32_t GetParams(ECCurveRecord* curve) = 0;
    // 4: stores the record: a and b in the field's width, the seed only when
    // it is not all zero, the cofactor always.
    virtual uint32_t SetParams(const ECCurveRecord* curve) = 0;

protected:
    ~IUAECParameters() = default;
};

// A named curve or explicit parameters (id 1323).
struct IUAECParametersEx : IQmkInterface {
    // 3: the record; a named curve through the registered international
    // provider: 259 when it does not know the identifier, 10 when it refuses
    // the curve, 11 without a provider. 257 when nothing is selected.
    virtual uint32_t GetParams(ECCurveRecord* curve) = 0;
    // 4: explicit parameters from the record become the selection.
    virtual uint32_t SetSpecified(const ECCurveRecord* curve) = 0;
    // 5: 0 for a named curve, 259 for explicit parameters, 257 for none.
    virtual uint32_t IsNamedCurve() = 0;
    // 6: the dotted identifier with its terminating zero into
    // text[QMK_EC_CURVE_OID_CHARS]; 259 for explicit parameters, 257 for none.
    virtual uint32_t GetCurveOID(char* text) = 0;
    // 7: the named curve `text` becomes the selection; 2 for a text that is
    // not an identifier.
    virtual uint32_t SetCurveOID(const char* text) = 0;

protected:
    ~IUAECParametersEx() = default;
};

// An ECPrivateKey (id 1324).
struct IUAECPrivateKey : IQmkInterface {
    // 3: the key right-aligned in key[76].
    virtual uint32_t GetPrivateKey(uint8_t* key) = 0;
    // 4: the key of key[76]; null changes nothing. It is written with the
    // width of the curve order when the parameters or the public key give it.
    virtual uint32_t SetPrivateKey(const uint8_t* key) = 0;
    // 5: *out 1 when the parameters are present.
    virtual uint32_t HasParameters(int32_t* out) = 0;
    // 6: the parameters with a new reference; 11 when absent.
    virtual uint32_t GetParameters(IUAECParametersEx** out) = 0;
    // 7: holds `object` (shared) as the [0] parameters, marked present.
    virtual uint32_t SetParameters(IQmkInterface* object) = 0;
    // 8: *out 1 when the public key is present.
    virtual uint32_t HasPublicKey(int32_t* out) = 0;
    // 9: the encoded point right-aligned in pub[152]; 11 when absent, 259
    // above 152 bytes.
    virtual uint32_t GetPublicKey(uint8_t* pub) = 0;
    // 10: the point of pub[152] without its leading zero bytes, marked
    // present; all zero changes nothing.
    virtual uint32_t SetPublicKey(const uint8_t* pub) = 0;

protected:
    ~IUAECPrivateKey() = default;
};

// An ECDSA signature value SEQUENCE { r, s } (id 1325).
struct IUAECSignature : IQmkInterface {
    // 3: r into rs[0..75] and s into rs[76..151], right-aligned; 2 when one
    // does not fit 76 bytes.
    virtual uint32_t GetValue(uint8_t* rs) = 0;
    // 4: r and s from the two 76-byte halves of rs[152].
    virtual uint32_t SetValue(const uint8_t* rs) = 0;

protected:
    ~IUAECSignature() = default;
};

// An RSAPublicKey SEQUENCE { modulus, publicExponent } (id 1305), exchanged
// as an RSAPublicKeyBlock: each number big-endian, right-aligned in 600
// bytes.
struct IUARSAPubKey : IQmkInterface {
    // 3: the block; *bits 8 x the significant bytes of the modulus. 2 when a
    // number does not fit its 600 bytes.
    virtual uint32_t GetKey(uint8_t* block1200, int32_t* bits) = 0;
    // 4: both numbers of the block, leading zero bytes dropped (one 0x00
    // kept before a byte of 0x80 or more).
    virtual uint32_t SetKey(const uint8_t* block1200) = 0;

protected:
    ~IUARSAPubKey() = default;
};

// The PKCS #1 RSAPrivateKey (id 1316): version and the eight numbers of an
// RSAPrivateKeyBlock, in its order.
struct IUARSAPrivKeyStandard : IQmkInterface {
    // 3: the block; *bits (when not null) 8 x the significant bytes of the
    // modulus. 2 when a number does not fit its 600 bytes.
    virtual uint32_t GetKey(uint8_t* block4800, int32_t* bits) = 0;
    // 4: the eight numbers of the block (all zero for null), in order; the
    // first failing code.
    virtual uint32_t SetKey(const uint8_t* block4800) = 0;
    // 5: info[0] the key size in bits (from the stored modulus, else from
    // the provider's own), info[1] the id of the provider's RSA parameter
    // set of that size (0 when it lists none). 10 when the provider gives
    // no modulus, 11 without a provider.
    virtual uint32_t GetKeyInfo(int32_t* info2) = 0;
    // 6: drops the version member when it is there; always 0.
    virtual uint32_t RemoveVersion() = 0;
    // 7, 8: the version.
    virtual uint32_t GetVersion(int32_t* out) = 0;
    virtual uint32_t SetVersion(int32_t version) = 0;

protected:
    ~IUARSAPrivKeyStandard() = default;
};

// The key size, a parameter-set id and, optionally, the eight numbers of a
// private key without their version (id 1317).
struct IUARSAPrivKeyCustom : IQmkInterface {
    // 3: info {key bits, parameter-set id} (2 for one beyond 32 bits). With
    // the numbers absent *bits is 0 and the block is not written; else
    // *bits is info[0] and the block holds them.
    virtual uint32_t Get(uint8_t* block4800, int32_t* bits, int32_t* info2) = 0;
    // 4: info as above; a null block leaves the numbers absent.
    virtual uint32_t Set(const uint8_t* block4800, const int32_t* info2) = 0;

protected:
    ~IUARSAPrivKeyCustom() = default;
};

// A private key as a key container keeps it (id 1312): the custom or the
// standard form.
struct IUARSAPrivKey : IQmkInterface {
    // 3: the selected form's block, bits and info; 257 when none is selected.
    virtual uint32_t GetKey(uint8_t* block4800, int32_t* bits, int32_t* info2) = 0;
    // 4: with info, a new custom form (Set); without, a new standard form
    // (SetKey) becomes the selection.
    virtual uint32_t SetKey(const uint8_t* block4800, const int32_t* info2) = 0;

protected:
    ~IUARSAPrivKey() = default;
};

#endif
