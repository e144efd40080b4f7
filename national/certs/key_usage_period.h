// UAKeyUsagePeriod: the privateKeyUsagePeriod extension value.
//
//   PrivateKeyUsagePeriod ::= SEQUENCE {
//       notBefore  [0] EXPLICIT GeneralizedTime,
//       notAfter   [1] EXPLICIT GeneralizedTime }
//
// Both members are required and explicitly tagged, as this value is written
// and read (RFC 5280 has them implicit and optional): 30 26 A0 11 18 0F ...
// A value with implicit tags or one time only does not decode (259).
#ifndef QMK_NATIONAL_CERTS_KEY_USAGE_PERIOD_H
#define QMK_NATIONAL_CERTS_KEY_USAGE_PERIOD_H

#include "asn1/sequence.h"
#include "asn1/time.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kKeyUsagePeriodTraits{QMK_IID_IUAKeyUsagePeriod};

class UAKeyUsagePeriod final
    : public structures::Structure<UAKeyUsagePeriod, asn1::ASN1Sequence, IUAKeyUsagePeriod,
                                   kKeyUsagePeriodTraits> {
public:
    UAKeyUsagePeriod();

    uint32_t Get(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) override;
    uint32_t Set(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) override;

private:
    asn1::ASN1GeneralizedTime notBefore_;
    asn1::ASN1GeneralizedTime notAfter_;
};

}  // namespace qmk::national

#endif
