// UAECSignature: the ECDSA signature value, exchanged as r then s in two
// 76-byte big-endian halves.
//
//   ECDSA-Sig-Value ::= SEQUENCE { r INTEGER, s INTEGER }
//
// A decoded r or s longer than 76 bytes (without its sign byte) is refused
// with 260: it could not be handed to a caller's 152-byte array.
#ifndef QMK_NATIONAL_PARAMS_EC_SIGNATURE_H
#define QMK_NATIONAL_PARAMS_EC_SIGNATURE_H

#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/national_keys.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kECSignatureTraits{QMK_IID_IUAECSignature,
                                                                QMK_E_INVALIDARG};

class UAECSignature final : public structures::Structure<UAECSignature, asn1::ASN1Sequence,
                                                         IUAECSignature, kECSignatureTraits> {
public:
    UAECSignature();

    uint32_t GetValue(uint8_t* rs) override;
    uint32_t SetValue(const uint8_t* rs) override;

private:
    uint32_t AfterDecode() override;

    asn1::ASN1Integer r_;
    asn1::ASN1Integer s_;
};

}  // namespace qmk::national

#endif
