// UASignature: a signature value held as an OCTET STRING and exchanged in
// three forms: DSTU 4145 (the first bytes of a 152-byte array), RSA
// (right-aligned in a 600-byte array) and ECDSA (r then s in 152 bytes,
// stored as the DER of UAECSignature).
//
//   Signature ::= OCTET STRING
#ifndef QMK_NATIONAL_PARAMS_SIGNATURE_H
#define QMK_NATIONAL_PARAMS_SIGNATURE_H

#include "asn1/octet_string.h"
#include "qmk/national_keys.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kSignatureTraits{QMK_IID_IUASignature};

class UASignature final
    : public structures::Structure<UASignature, structures::PrimitiveBase<asn1::ASN1OctetString>,
                                   IUASignature, kSignatureTraits> {
public:
    UASignature() = default;

    uint32_t GetDSTU(uint8_t* sig, int32_t* bits) override;
    uint32_t SetDSTU(const uint8_t* sig, int32_t bits) override;
    uint32_t GetRSA(uint8_t* sig) override;
    uint32_t SetRSA(const uint8_t* sig, int32_t bits) override;
    uint32_t GetECDSA(uint8_t* rs) override;
    uint32_t SetECDSA(const uint8_t* rs) override;
};

}  // namespace qmk::national

#endif
