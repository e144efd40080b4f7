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
constexpr int32_t QMK_IID_IUAPentanomial = 0x507;

// Other national interfaces (0x10).
constexpr int32_t QMK_IID_IUADSTU4145Params = 0x1012;
constexpr int32_t QMK_IID_IUACSPCtxHolder = 0x1077;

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

#endif
