// Interfaces of the national algorithm parameters and of the provider key
// context a key object carries.
//
// Interface ids of this header, by family: 0x05 national values (0x502 to
// 0x52F), 0x10 other national interfaces (0x1001 to 0x1089). Keep each
// family in id order.
#ifndef QMK_NATIONAL_PARAMS_H
#define QMK_NATIONAL_PARAMS_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/types.h"

// National values (0x05).
constexpr int32_t QMK_IID_IUAECBinary = 0x503;
constexpr int32_t QMK_IID_IUAGOST28147DEParams = 0x504;   // 1284
constexpr int32_t QMK_IID_IUAGOST28147KDPParams = 0x505;  // 1285
constexpr int32_t QMK_IID_IUAPentanomial = 0x507;
constexpr int32_t QMK_IID_IUAGOST28147Parameters = 0x512;  // 1298
constexpr int32_t QMK_IID_IUAPBKDF2Params = 0x521;         // 1313
constexpr int32_t QMK_IID_IUAPBES2Params = 0x522;          // 1314
constexpr int32_t QMK_IID_IUATDESCBCParams = 0x526;        // 1318
constexpr int32_t QMK_IID_IUAGOST34311Params = 0x527;      // 1319
constexpr int32_t QMK_IID_IUAAESCBCParams = 0x529;         // 1321

// Other national interfaces (0x10).
constexpr int32_t QMK_IID_IUADSTU4145Params = 0x1012;
constexpr int32_t QMK_IID_IUAECDHParams = 0x1013;     // 4115
constexpr int32_t QMK_IID_IUASharedInfo = 0x1067;     // 4199
constexpr int32_t QMK_IID_IUAGOST28147SBox = 0x1072;  // 4210
// UAGOST34311ParamsEx: the IUAGOST34311Params layout under its own id.
constexpr int32_t QMK_IID_IUAGOST34311ParamsEx = 0x1073;  // 4211
constexpr int32_t QMK_IID_IUACSPCtxHolder = 0x1077;

// Sizes of the caller buffers of this header's getters.
constexpr uint32_t QMK_AES_IV_BYTES = 16;
constexpr uint32_t QMK_KDP_VALUE_BYTES = 4;
constexpr uint32_t QMK_KDP_DATA_MAX_BYTES = 7;
// An S-box identifier text with its terminating zero.
constexpr uint32_t QMK_SBOX_ID_UNITS = 177;
// Largest UKM that IUASharedInfo GetSharedInfo writes without a size query.
constexpr uint32_t QMK_UKM_MAX_BYTES = 2048;
// The parts of the random-generator parameters kept with a private key.
constexpr uint32_t QMK_PRNG_VALUE8_BYTES = 8;
constexpr uint32_t QMK_PRNG_VALUE32_BYTES = 32;
// A PBES2 encryption-scheme identifier text with its terminating zero.
constexpr uint32_t QMK_SCHEME_OID_UNITS = 177;
// Salt buffer of the PBES2 and PBKDF2 getters.
constexpr uint32_t QMK_PBE_SALT_MAX_BYTES = 32;

// The provider key context of a key object (id 4215). The context is never
// encoded and never copied; the library only hands it to the national
// provider. Mask bits 0, 1 and 2 select CSPContext members 1, 2 and 3.
// QueryInterface answers as the object does (id 1 gives its primary
// interface).
struct IUACSPCtxHolder : IQmkInterface {
    // 3: copies the members selected by mask bits 0-2 from ctx; 12 when the
    // mask has a higher bit (bits 0-2 are applied all the same), 2 for a null
    // ctx with a member selected.
    virtual uint32_t SetContext(const CSPContext* ctx, uint32_t mask) = 0;
    // 4: the mask of supported members (7). Returns the mask, not a code.
    virtual uint32_t GetContextMask() = 0;
    // 5: copies the selected members into out, leaving the others; codes as
    // SetContext.
    virtual uint32_t GetContext(CSPContext* out, uint32_t mask) = 0;
    // 6: zeroes the selected members; higher bits are ignored; always 0.
    virtual uint32_t ClearContext(uint32_t mask) = 0;

protected:
    ~IUACSPCtxHolder() = default;
};

// DSTU 4145 domain parameters (id 4114): a named curve (an identifier of
// the national arc) or an explicit curve, plus an optional DKE (the packed
// GOST 28147 S-box for hashing). S-boxes cross this interface in their
// 64-byte in-memory form.
struct IUADSTU4145Params : IQmkInterface {
    // 3: *out 1 for a named curve, 0 for an explicit one; 257 when no curve is held.
    virtual uint32_t IsNamedCurve(int32_t* out) = 0;
    // 4: *out 1 for a polynomial basis; 259 for a foreign curve identifier.
    virtual uint32_t IsPolynomialBasis(int32_t* out) = 0;
    // 5: the curve records (a named curve through the national provider's
    // standard curves; point->L untouched for an explicit one) and, when sbox
    // is not null, the S-box (the DKE, else the provider's default). 259 for a
    // foreign identifier, 10 when the provider refuses, 11 without provider.
    virtual uint32_t GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox) = 0;
    // 6: basis and index of a named curve and the S-box as in GetCurve; 7 for
    // an explicit curve, 257 when no curve is held.
    virtual uint32_t GetNamedCurve(int32_t* isPolynomialBasis, int32_t* index, uint8_t* sbox) = 0;
    // 7: an explicit curve from the records; the DKE from sbox, or none.
    virtual uint32_t SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                              const uint8_t* sbox) = 0;
    // 8: a named curve (polynomial basis 0-9, normal basis 0-4, else 2 with
    // nothing changed); the DKE from sbox, or none.
    virtual uint32_t SetNamedCurve(int32_t isPolynomialBasis, uint32_t index,
                                   const uint8_t* sbox) = 0;
    // 9: *out 1 when the DKE is present.
    virtual uint32_t HasDKE(int32_t* out) = 0;

protected:
    ~IUADSTU4145Params() = default;
};

// An explicit DSTU 4145 curve (id 1283).
struct IUAECBinary : IQmkInterface {
    // 3: *out 1 when the field polynomial is given (polynomial basis); returns 0.
    virtual uint32_t HasPolynomial(int32_t* out) = 0;
    // 4: the records; point->L untouched; curve->h 2 when a is non-zero, else 4.
    virtual uint32_t GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point) = 0;
    // 5: stores the records (m from 1 to 608, else 2 with nothing changed).
    virtual uint32_t SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point) = 0;

protected:
    ~IUAECBinary() = default;
};

// The exponents of a five-term field polynomial (id 1287), in DER order.
struct IUAPentanomial : IQmkInterface {
    // 3: 2 when a value exceeds 32 bits.
    virtual uint32_t Get(int32_t* k, int32_t* j, int32_t* l) = 0;
    // 4: the first failing store's code, else 0.
    virtual uint32_t Set(int32_t k, int32_t j, int32_t l) = 0;

protected:
    ~IUAPentanomial() = default;
};

// DSTU 4145 key-agreement parameters (id 4115): the curve written out in
// full (b and bp most significant byte first) and two DKEs. S-boxes cross
// the interface in their 64-byte in-memory form.
struct IUAECDHParams : IQmkInterface {
    // 3: the records (h = 2, point->L untouched) and both S-boxes. 2 for m
    // outside 1..608 or numbers that do not fit, 257 without a polynomial,
    // 258 for a DKE that is not 64 bytes.
    virtual uint32_t GetParams(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox1,
                               uint8_t* sbox2) = 0;
    // 4: stores the records' first ceil(m/8) bytes of b, bp and n reversed,
    // the polynomial and both S-boxes as DKEs; 2 for m outside 1..608.
    virtual uint32_t SetParams(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                               const uint8_t* sbox1, const uint8_t* sbox2) = 0;

protected:
    ~IUAECDHParams() = default;
};

// The SharedInfo of key agreement (id 4199), with the national key-wrap
// algorithm.
struct IUASharedInfo : IQmkInterface {
    // 3: the UKM (length 0 when absent; a null ukm asks only the length; 260
    // above QMK_UKM_MAX_BYTES, nothing written) and the key size in bits.
    // 259 for another key-wrap algorithm or a key size that is not 4 bytes.
    virtual uint32_t GetSharedInfo(uint8_t* ukm, uint32_t* ukmLength, int32_t* keyBits) = 0;
    // 4: the UKM (present iff ukmLength is non-zero), the key size as 4
    // bytes big-endian and a new key-wrap algorithm with NULL parameters.
    virtual uint32_t SetSharedInfo(const uint8_t* ukm, uint32_t ukmLength, int32_t keyBits) = 0;

protected:
    ~IUASharedInfo() = default;
};

// GOST 28147 content-cipher parameters (id 1298): the IV and the S-box.
struct IUAGOST28147Parameters : IQmkInterface {
    // 3: 259 for an IV that is not 8 bytes or a DKE that is not 64; without
    // a DKE the provider's default S-box (10 when refused, 11 without one).
    virtual uint32_t Get(uint8_t* iv, uint8_t* sbox) = 0;
    // 4: the IV and the DKE; the DKE's presence is not changed.
    virtual uint32_t Set(const uint8_t* iv, const uint8_t* sbox) = 0;

protected:
    ~IUAGOST28147Parameters() = default;
};

// The IV of the private-arc GOST 28147 cipher (id 1284).
struct IUAGOST28147DEParams : IQmkInterface {
    // 3: 257 while no IV is stored.
    virtual uint32_t GetIV(uint8_t* iv) = 0;
    virtual uint32_t SetIV(const uint8_t* iv) = 0;  // 4

protected:
    ~IUAGOST28147DEParams() = default;
};

// The values of the provider's key-protection operations (id 1285).
struct IUAGOST28147KDPParams : IQmkInterface {
    // 3: the 4-byte value, the data (room for 7 bytes) and its length; 257
    // while no value is stored.
    virtual uint32_t Get(uint8_t* value, uint8_t* data, uint32_t* dataLength) = 0;
    // 4: 260 for data longer than 7 bytes.
    virtual uint32_t Set(const uint8_t* value, const uint8_t* data, uint32_t dataLength) = 0;

protected:
    ~IUAGOST28147KDPParams() = default;
};

// An S-box as a DKE or as an identifier (id 4210).
struct IUAGOST28147SBox : IQmkInterface {
    // 3: kind 1 (DKE; sbox the in-memory S-box) or 2 (identifier; sboxId its
    // text, QMK_SBOX_ID_UNITS with the zero, else 260); each output may be
    // null. 257 when nothing is selected, 258 for a DKE that is not 64 bytes.
    virtual uint32_t Get(int32_t* kind, uint8_t* sbox, char* sboxId) = 0;
    // 4: the S-box as a DKE when given, else the identifier text.
    virtual uint32_t Set(const uint8_t* sbox, const char* sboxId) = 0;

protected:
    ~IUAGOST28147SBox() = default;
};

// The IV of des-ede3-cbc (id 1318, 8 bytes) and of the AES-CBC ciphers (id
// 1321, 16 bytes).
struct IUATDESCBCParams : IQmkInterface {
    // 3: 257 while no IV is stored.
    virtual uint32_t GetIV(uint8_t* iv) = 0;
    virtual uint32_t SetIV(const uint8_t* iv) = 0;  // 4

protected:
    ~IUATDESCBCParams() = default;
};
struct IUAAESCBCParams : IQmkInterface {
    virtual uint32_t GetIV(uint8_t* iv) = 0;        // 3
    virtual uint32_t SetIV(const uint8_t* iv) = 0;  // 4

protected:
    ~IUAAESCBCParams() = default;
};

// The S-box, and optionally the 32-byte start value, of a GOST 34.311 hash
// (id 1319; UAGOST34311ParamsEx answers the same layout under id 4211).
struct IUAGOST34311Params : IQmkInterface {
    // 3: kind, sbox and sboxId as IUAGOST28147SBox Get gives them (257 when
    // no S-box was set or decoded); hasStart the presence of the start
    // value, copied into start[32] when present and start is given. Each
    // output may be null.
    virtual uint32_t Get(int32_t* kind, uint8_t* sbox, char* sboxId, int32_t* hasStart,
                         uint8_t* start) = 0;
    // 4: a new S-box of sbox (as DKE) or else sboxId; the start value is
    // present exactly when start is given.
    virtual uint32_t Set(const uint8_t* sbox, const char* sboxId, const uint8_t* start) = 0;

protected:
    ~IUAGOST34311Params() = default;
};

// The national random generator's parameters kept with a private key (id
// QMK_IID_IUAPRNGParams, 4129, in qmk/national_attributes.h): an S-box, an
// 8-byte and a 32-byte value.
struct IUAPRNGParams : IQmkInterface {
    virtual uint32_t Get(uint8_t* sbox, uint8_t* value8, uint8_t* value32) = 0;  // 3
    virtual uint32_t Set(const uint8_t* sbox, const uint8_t* value8,
                         const uint8_t* value32) = 0;  // 4

protected:
    ~IUAPRNGParams() = default;
};

// PBKDF2-params in the two forms the library writes (id 1313): the
// pseudo-random function HMAC with GOST 34.311, or the default (omitted).
struct IUAPBKDF2Params : IQmkInterface {
    // 3: each output may be null; salt holds QMK_PBE_SALT_MAX_BYTES. 259 for
    // another pseudo-random function, a salt outside 8..32 bytes or a count
    // outside 1..10,000,000.
    virtual uint32_t Get(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                         int32_t* keyLength) = 0;
    // 4: with {1.2.804.2.1.1.1.1.1.2, NULL} as prf; 5: without prf. 259 for a
    // salt or count outside the bounds.
    virtual uint32_t SetGOST(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                             int32_t keyLength) = 0;
    virtual uint32_t SetDefaultPrf(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                   int32_t keyLength) = 0;

protected:
    ~IUAPBKDF2Params() = default;
};

// PBES2-params of the two combinations the library builds (id 1314): PBKDF2
// with HMAC-GOST 34.311 and GOST 28147 {IV, DKE}, or PBKDF2 with the
// default prf and des-ede3-cbc {IV}. Setters replace both algorithms only
// in their last step.
struct IUAPBES2Params : IQmkInterface {
    // 3: 259 for another scheme, key derivation or prf; the S-box is the
    // provider's default when the DKE is absent.
    virtual uint32_t GetGOSTParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                                   uint8_t* iv, uint8_t* sbox) = 0;
    virtual uint32_t SetGOSTParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                   const uint8_t* iv, const uint8_t* sbox) = 0;  // 4
    // 5: the encryption scheme's identifier into text[QMK_SCHEME_OID_UNITS]
    // (260 when longer) and its length without the zero; a null text asks
    // only for the length.
    virtual uint32_t GetEncryptionSchemeOID(char* text, int32_t* length) = 0;
    // 6: as GetGOSTParams for des-ede3-cbc and its 8-byte IV.
    virtual uint32_t Get3DESParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                                   uint8_t* iv) = 0;
    virtual uint32_t Set3DESParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                   const uint8_t* iv) = 0;  // 7

protected:
    ~IUAPBES2Params() = default;
};

// The encryption algorithm of a password-protected key: an algorithm
// identifier or NULL. Id 513 gives IX509Algorithm: the held one, or for NULL
// a new one of the decrypt-only national scheme.
struct IUAAlgorithm : IQmkInterface {
protected:
    ~IUAAlgorithm() = default;
};

#endif
