// UAECDHParams: the curve and S-boxes of DSTU 4145 key agreement (the value
// of a private-key attribute and of a certificate extension), with the
// provider key context of the key (IUACSPCtxHolder).
//
//   ECDHParams ::= SEQUENCE {
//       curve  SEQUENCE {
//           field  SEQUENCE {
//               m           INTEGER,
//               polynomial  CHOICE { trinomial INTEGER, pentanomial Pentanomial } },
//           a      INTEGER,
//           b      OCTET STRING SIZE(0..76),   -- most significant byte first
//           n      INTEGER,
//           bp     OCTET STRING SIZE(0..76) }, -- most significant byte first
//       dke1   OCTET STRING SIZE(64),
//       dke2   OCTET STRING SIZE(64) }
//
// Unlike ECBinary there is no version and the polynomial is never absent;
// b and bp are stored in the reverse of the records' byte order, and the
// pentanomial's members are (k1, k2, k3) in record order. Interfaces in
// order: IUAECDHParams, IUACSPCtxHolder, then those of the SEQUENCE.
#ifndef QMK_NATIONAL_PARAMS_ECDH_PARAMS_H
#define QMK_NATIONAL_PARAMS_ECDH_PARAMS_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "national/params/ctx_holder.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kECDHParamsTraits{QMK_IID_IUAECDHParams};

class UAECDHParams final
    : public structures::Structure<UAECDHParams, UACSPCtxHolder<asn1::ASN1Sequence>, IUAECDHParams,
                                   kECDHParamsTraits> {
public:
    UAECDHParams();

    // 1 and 4115 the parameters interface, 275 IASN1Type, 4215 the holder;
    // else null and 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetParams(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox1,
                       uint8_t* sbox2) override;
    uint32_t SetParams(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                       const uint8_t* sbox1, const uint8_t* sbox2) override;

private:
    uint32_t GetPolynomial(DSTUCurveRecord* curve);
    uint32_t SetPolynomial(const DSTUCurveRecord& curve);

    asn1::ASN1Sequence curve_;
    asn1::ASN1Sequence field_;
    asn1::ASN1Integer m_;
    asn1::ASN1Choice polynomial_;
    asn1::ASN1Integer a_;
    asn1::ASN1OctetString b_;
    asn1::ASN1Integer n_;
    asn1::ASN1OctetString bp_;
    asn1::ASN1OctetString dke1_;
    asn1::ASN1OctetString dke2_;
};

}  // namespace qmk::national

#endif
