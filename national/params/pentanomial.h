// UAPentanomial: the exponents of a five-term field polynomial
// x^m + x^l + x^j + x^k + 1 of an explicit DSTU 4145 curve.
//
//   Pentanomial ::= SEQUENCE { k INTEGER, j INTEGER, l INTEGER }
#ifndef QMK_NATIONAL_PARAMS_PENTANOMIAL_H
#define QMK_NATIONAL_PARAMS_PENTANOMIAL_H

#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kPentanomialTraits{QMK_IID_IUAPentanomial};

class UAPentanomial final : public structures::Structure<UAPentanomial, asn1::ASN1Sequence,
                                                         IUAPentanomial, kPentanomialTraits> {
public:
    UAPentanomial();

    uint32_t Get(int32_t* k, int32_t* j, int32_t* l) override;
    uint32_t Set(int32_t k, int32_t j, int32_t l) override;

private:
    asn1::ASN1Integer k_;
    asn1::ASN1Integer j_;
    asn1::ASN1Integer l_;
};

}  // namespace qmk::national

#endif
