// UAECBinary: an explicit DSTU 4145 curve over GF(2^m).
//
//   ECBinary ::= SEQUENCE {
//       version  [0] EXPLICIT INTEGER OPTIONAL,  -- 0; never written by us
//       field    SEQUENCE {
//           m           INTEGER,
//           polynomial  CHOICE { trinomial INTEGER, pentanomial Pentanomial } OPTIONAL },
//                                                -- absent: normal basis
//       a        INTEGER,
//       b        OCTET STRING SIZE(0..76),
//       n        INTEGER,
//       bp       OCTET STRING SIZE(0..76) }
//
// b and bp keep the byte order of the curve and point records (least
// significant byte first); n is a positive INTEGER (most significant byte
// first, a 0x00 before a set top bit) that the point record holds least
// significant byte first. A decoded n that reads negative gives 259.
#ifndef QMK_NATIONAL_PARAMS_EC_BINARY_H
#define QMK_NATIONAL_PARAMS_EC_BINARY_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kECBinaryTraits{QMK_IID_IUAECBinary};

class UAECBinary final
    : public structures::Structure<UAECBinary, asn1::ASN1Sequence, IUAECBinary, kECBinaryTraits> {
public:
    UAECBinary();

    uint32_t HasPolynomial(int32_t* out) override;
    // 2 when m, a or a polynomial exponent exceeds 32 bits or n 76 bytes;
    // 257 when the polynomial is marked present with none selected.
    uint32_t GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point) override;
    // m outside 1..608 or a null record: 2 before anything is read or
    // changed. Then stores a, the first ceil(m/8) bytes of b, m, the
    // polynomial (k1 = k2 = k3 = 0: none; one non-zero: that trinomial;
    // else the pentanomial (k3, k2, k1)), bp and n as the records give them;
    // the first failing code stops it, with what was stored kept.
    uint32_t SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point) override;

private:
    // n must read positive.
    uint32_t AfterDecode() override;
    uint32_t SetPolynomial(const DSTUCurveRecord& curve);

    asn1::ASN1Integer version_;
    asn1::ASN1Sequence field_;
    asn1::ASN1Integer m_;
    asn1::ASN1Choice polynomial_;
    asn1::ASN1Integer a_;
    asn1::ASN1OctetString b_;
    asn1::ASN1Integer n_;
    asn1::ASN1OctetString bp_;
};

}  // namespace qmk::national

#endif
