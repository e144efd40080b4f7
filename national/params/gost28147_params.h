// The parameters of the GOST 28147 cipher and of the national provider's
// key-protection steps, and an S-box named by DKE or identifier.
//
//   GOST28147Parameters ::= SEQUENCE {
//       iv   OCTET STRING SIZE(8),
//       dke  OCTET STRING SIZE(64) OPTIONAL }  -- present when new
//   GOST28147DEParams   ::= SEQUENCE { iv OCTET STRING SIZE(8) }
//   GOST28147KDPParams  ::= SEQUENCE {
//       value  OCTET STRING SIZE(4),
//       data   OCTET STRING SIZE(0..7) }
//   GOST28147SBox       ::= CHOICE { dke OCTET STRING, sboxId OBJECT IDENTIFIER }
//
// S-boxes cross the interfaces in their 64-byte in-memory form.
#ifndef QMK_NATIONAL_PARAMS_GOST28147_PARAMS_H
#define QMK_NATIONAL_PARAMS_GOST28147_PARAMS_H

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kGOST28147ParametersTraits{
    .iid = QMK_IID_IUAGOST28147Parameters, .counted = false};
inline constexpr structures::StructureTraits kGOST28147DEParamsTraits{QMK_IID_IUAGOST28147DEParams};
inline constexpr structures::StructureTraits kGOST28147KDPParamsTraits{
    QMK_IID_IUAGOST28147KDPParams};
inline constexpr structures::StructureTraits kGOST28147SBoxTraits{
    .iid = QMK_IID_IUAGOST28147SBox, .unknownCode = QMK_E_INVALIDARG, .counted = false};

class UAGOST28147Parameters final
    : public structures::Structure<UAGOST28147Parameters, asn1::ASN1Sequence,
                                   IUAGOST28147Parameters, kGOST28147ParametersTraits> {
public:
    UAGOST28147Parameters();

    uint32_t Get(uint8_t* iv, uint8_t* sbox) override;
    uint32_t Set(const uint8_t* iv, const uint8_t* sbox) override;

private:
    asn1::ASN1OctetString iv_;
    asn1::ASN1OctetString dke_;
};

class UAGOST28147DEParams final
    : public structures::Structure<UAGOST28147DEParams, asn1::ASN1Sequence, IUAGOST28147DEParams,
                                   kGOST28147DEParamsTraits> {
public:
    UAGOST28147DEParams();

    uint32_t GetIV(uint8_t* iv) override;
    uint32_t SetIV(const uint8_t* iv) override;

private:
    asn1::ASN1OctetString iv_;
};

class UAGOST28147KDPParams final
    : public structures::Structure<UAGOST28147KDPParams, asn1::ASN1Sequence, IUAGOST28147KDPParams,
                                   kGOST28147KDPParamsTraits> {
public:
    UAGOST28147KDPParams();

    uint32_t Get(uint8_t* value, uint8_t* data, uint32_t* dataLength) override;
    uint32_t Set(const uint8_t* value, const uint8_t* data, uint32_t dataLength) override;

private:
    asn1::ASN1OctetString value_;
    asn1::ASN1OctetString data_;
};

class UAGOST28147SBox final : public structures::Structure<UAGOST28147SBox, asn1::ASN1Choice,
                                                           IUAGOST28147SBox, kGOST28147SBoxTraits> {
public:
    UAGOST28147SBox();

    uint32_t Get(int32_t* kind, uint8_t* sbox, char* sboxId) override;
    uint32_t Set(const uint8_t* sbox, const char* sboxId) override;
};

}  // namespace qmk::national

#endif
