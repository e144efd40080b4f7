// UAECParameters and UAECParametersEx: elliptic-curve domain parameters over
// a prime field (X9.62), explicit or by name, and their ECCurveRecord form.
//
//   SpecifiedECDomain ::= SEQUENCE {
//       version   INTEGER,                      -- 1; not checked when decoding
//       fieldID   SEQUENCE {
//           fieldType  OBJECT IDENTIFIER,       -- prime-field 1.2.840.10045.1.1
//           prime      INTEGER },
//       curve     SEQUENCE {
//           a     OCTET STRING SIZE(0..76),     -- field elements, written in
//           b     OCTET STRING SIZE(0..76),     -- the width of p
//           seed  BIT STRING OPTIONAL },        -- whole bytes
//       base      OCTET STRING SIZE(0..152),    -- X9.62 encoded point
//       order     INTEGER,
//       cofactor  INTEGER OPTIONAL }
//
//   EcpkParameters ::= CHOICE {
//       namedCurve  OBJECT IDENTIFIER,
//       specified   SpecifiedECDomain }
//
// Named curves are resolved through the registered international provider's
// curve list.
#ifndef QMK_NATIONAL_PARAMS_EC_PARAMETERS_H
#define QMK_NATIONAL_PARAMS_EC_PARAMETERS_H

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/intlcsp.h"
#include "qmk/national_keys.h"
#include "structures/oids.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// True when the two records describe the same group: bits, cofactor, p, a,
// b, the base point and its order are equal (the seed only records how the
// curve was made and is not compared).
bool SameCurve(const ECCurveRecord& left, const ECCurveRecord& right);

// The identifier of the first curve of the provider's list that is the same
// curve as `curve`, into oid[QMK_INTLCSP_OID_CHARS]: 0; 11 when none is (or
// without a provider), 10 when the provider gives no identifier for it.
uint32_t FindNamedCurve(IIntlCSP* provider, const ECCurveRecord& curve, char* oid);

// The number of bytes of a big-endian number without its leading zero bytes.
uint32_t SignificantBytes(const uint8_t* number, uint32_t length);

inline constexpr structures::StructureTraits kECParametersTraits{QMK_IID_IUAECParameters,
                                                                 QMK_E_INVALIDARG};

class UAECParameters final : public structures::Structure<UAECParameters, asn1::ASN1Sequence,
                                                          IUAECParameters, kECParametersTraits> {
public:
    UAECParameters();

    uint32_t GetParams(ECCurveRecord* curve) override;
    uint32_t SetParams(const ECCurveRecord* curve) override;

private:
    asn1::ASN1Integer version_;
    asn1::ASN1Sequence fieldID_;
    asn1::ASN1ObjectIdentifier fieldType_;
    asn1::ASN1Integer prime_;
    asn1::ASN1Sequence curve_;
    asn1::ASN1OctetString a_;
    asn1::ASN1OctetString b_;
    asn1::ASN1BitStringX seed_;
    asn1::ASN1OctetString base_;
    asn1::ASN1Integer order_;
    asn1::ASN1Integer cofactor_;
};

inline constexpr structures::StructureTraits kECParametersExTraits{QMK_IID_IUAECParametersEx,
                                                                   QMK_E_INVALIDARG};

class UAECParametersEx final
    : public structures::Structure<UAECParametersEx, asn1::ASN1Choice, IUAECParametersEx,
                                   kECParametersExTraits> {
public:
    UAECParametersEx();

    uint32_t GetParams(ECCurveRecord* curve) override;
    uint32_t SetSpecified(const ECCurveRecord* curve) override;
    uint32_t IsNamedCurve() override;
    uint32_t GetCurveOID(char* text) override;
    uint32_t SetCurveOID(const char* text) override;

    // The named curve of the registered international provider that is the
    // same curve as `curve` (FindNamedCurve) becomes the selection; when
    // there is none, the explicit parameters do. Certificates and key
    // containers store the curves of their keys this way.
    uint32_t SetNamedOrSpecified(const ECCurveRecord* curve);

private:
    asn1::ASN1ObjectIdentifier* SelectedName() const;
    UAECParameters* SelectedParameters() const;
};

}  // namespace qmk::national

#endif
