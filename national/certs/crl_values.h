// The small CRL and CRL-entry extension values.
//
//   CRLNumber ::= INTEGER (0..MAX)          -- cRLNumber, deltaCRLIndicator
//   CRLReason ::= ENUMERATED                -- reasonCode
//   InvalidityDate ::= GeneralizedTime      -- invalidityDate
//
// The CRL number crosses the interface as 20 big-endian two's-complement
// bytes; the reason is any int (not checked against the RFC 5280 values).
#ifndef QMK_NATIONAL_CERTS_CRL_VALUES_H
#define QMK_NATIONAL_CERTS_CRL_VALUES_H

#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/time.h"
#include "qmk/national_ext.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// An INTEGER as QMK_CRL_NUMBER_BYTES big-endian two's-complement bytes,
// sign-extended (2 when it needs more, 257 when empty), and back in minimal
// form.
uint32_t GetNumberBytes(const asn1::ASN1Integer& number, uint8_t* out);
uint32_t SetNumberBytes(asn1::ASN1Integer& number, const uint8_t* in);

inline constexpr structures::StructureTraits kCrlNumberTraits{QMK_IID_IUACRLNumber};
inline constexpr structures::StructureTraits kCrlReasonsTraits{QMK_IID_IUACRLReasons};
inline constexpr structures::StructureTraits kInvalidityDateTraits{QMK_IID_IUAInvalidityDate};

class UACRLNumber final
    : public structures::Structure<UACRLNumber, structures::PrimitiveBase<asn1::ASN1Integer>,
                                   IUACRLNumber, kCrlNumberTraits> {
public:
    UACRLNumber() = default;

    uint32_t GetNumber(uint8_t* out) override { return GetNumberBytes(Primitive(), out); }
    uint32_t SetNumber(const uint8_t* in) override { return SetNumberBytes(Primitive(), in); }
};

class UACRLReasons final
    : public structures::Structure<UACRLReasons, structures::PrimitiveBase<asn1::ASN1Enumerated>,
                                   IUACRLReasons, kCrlReasonsTraits> {
public:
    UACRLReasons() = default;

    uint32_t GetReason(int32_t* reason) override { return Primitive().GetValue(reason); }
    uint32_t SetReason(int32_t reason) override { return Primitive().SetValue(reason); }
};

class UAInvalidityDate final
    : public structures::Structure<UAInvalidityDate,
                                   structures::PrimitiveBase<asn1::ASN1GeneralizedTime>,
                                   IUAInvalidityDate, kInvalidityDateTraits> {
public:
    UAInvalidityDate() = default;

    uint32_t GetTime(SYSTEMTIME* out) override { return Primitive().GetTime(out); }
    uint32_t SetTime(const SYSTEMTIME* in) override { return Primitive().SetTime(in); }
};

}  // namespace qmk::national

#endif
