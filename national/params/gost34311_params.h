// The parameters of a GOST 34.311 hash and of the national random generator
// kept with a private key.
//
//   GOST34311Params   ::= SEQUENCE {
//       sbox   GOST28147SBox,
//       start  OCTET STRING SIZE(32) OPTIONAL }      -- absent when new
//   GOST34311ParamsEx ::= CHOICE { sbox GOST28147SBox, params GOST34311Params }
//   PRNGParams        ::= SEQUENCE {
//       dke      OCTET STRING SIZE(64),
//       value8   OCTET STRING SIZE(8),
//       value32  OCTET STRING SIZE(32) }
//
// The hash's algorithm parameters are written either way, so the Ex form
// takes both. S-boxes cross the interfaces in their 64-byte in-memory form.
#ifndef QMK_NATIONAL_PARAMS_GOST34311_PARAMS_H
#define QMK_NATIONAL_PARAMS_GOST34311_PARAMS_H

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_attributes.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kGOST34311ParamsTraits{
    .iid = QMK_IID_IUAGOST34311Params, .unknownCode = QMK_E_INVALIDARG, .counted = false};
inline constexpr structures::StructureTraits kGOST34311ParamsExTraits{
    .iid = QMK_IID_IUAGOST34311ParamsEx, .unknownCode = QMK_E_INVALIDARG};
inline constexpr structures::StructureTraits kPRNGParamsTraits{QMK_IID_IUAPRNGParams};

class UAGOST34311Params final
    : public structures::Structure<UAGOST34311Params, asn1::ASN1Sequence, IUAGOST34311Params,
                                   kGOST34311ParamsTraits> {
public:
    // QmkException with the code of a member that cannot be made.
    UAGOST34311Params();

    uint32_t Get(int32_t* kind, uint8_t* sbox, char* sboxId, int32_t* hasStart,
                 uint8_t* start) override;
    uint32_t Set(const uint8_t* sbox, const char* sboxId, const uint8_t* start) override;

private:
    structures::HolderMember sbox_;
    asn1::ASN1OctetString start_;
};

class UAGOST34311ParamsEx final
    : public structures::Structure<UAGOST34311ParamsEx, asn1::ASN1Choice, IUAGOST34311Params,
                                   kGOST34311ParamsExTraits> {
public:
    UAGOST34311ParamsEx();

    // The selected S-box (hasStart 0) or parameters; 257 when none.
    uint32_t Get(int32_t* kind, uint8_t* sbox, char* sboxId, int32_t* hasStart,
                 uint8_t* start) override;
    // With start a new parameters SEQUENCE, else a bare S-box, is selected.
    uint32_t Set(const uint8_t* sbox, const char* sboxId, const uint8_t* start) override;
};

class UAPRNGParams final : public structures::Structure<UAPRNGParams, asn1::ASN1Sequence,
                                                        IUAPRNGParams, kPRNGParamsTraits> {
public:
    UAPRNGParams();

    // The stored DKE as the in-memory S-box, then value8 and value32.
    uint32_t Get(uint8_t* sbox, uint8_t* value8, uint8_t* value32) override;
    // The S-box as DKE, then the two values; the first failing store's code.
    uint32_t Set(const uint8_t* sbox, const uint8_t* value8, const uint8_t* value32) override;

private:
    asn1::ASN1OctetString dke_;
    asn1::ASN1OctetString value8_;
    asn1::ASN1OctetString value32_;
};

}  // namespace qmk::national

#endif
