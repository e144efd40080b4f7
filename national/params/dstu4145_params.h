// UADSTU4145Params: the DSTU 4145 domain parameters that follow a DSTU 4145
// public key (certificate, request, key container), with the provider key
// context of the key (IUACSPCtxHolder).
//
//   DSTU4145Params ::= SEQUENCE {
//       definition  CHOICE { namedCurve OBJECT IDENTIFIER, ecbinary ECBinary },
//       dke         OCTET STRING SIZE(64) OPTIONAL }  -- the packed S-box
//
// Interfaces in order: IUADSTU4145Params, IUACSPCtxHolder, then those of the
// SEQUENCE. Named curves are resolved by the registered national provider.
#ifndef QMK_NATIONAL_PARAMS_DSTU4145_PARAMS_H
#define QMK_NATIONAL_PARAMS_DSTU4145_PARAMS_H

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "national/params/ctx_holder.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kDSTU4145ParamsTraits{QMK_IID_IUADSTU4145Params};

class UADSTU4145Params final
    : public structures::Structure<UADSTU4145Params, UACSPCtxHolder<asn1::ASN1Sequence>,
                                   IUADSTU4145Params, kDSTU4145ParamsTraits> {
public:
    UADSTU4145Params();

    // 1 and 4114 the parameters interface, 275 IASN1Type, 4215 the holder;
    // else null and 7. The same through every interface.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t IsNamedCurve(int32_t* out) override;
    uint32_t IsPolynomialBasis(int32_t* out) override;
    uint32_t GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox) override;
    uint32_t GetNamedCurve(int32_t* isPolynomialBasis, int32_t* index, uint8_t* sbox) override;
    uint32_t SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                      const uint8_t* sbox) override;
    uint32_t SetNamedCurve(int32_t isPolynomialBasis, uint32_t index, const uint8_t* sbox) override;
    uint32_t HasDKE(int32_t* out) override;

private:
    // Basis and index of the named curve held: 257 when no curve is held,
    // 7 for an explicit curve, 259 for an identifier of no named curve.
    uint32_t ReadNamedCurve(bool* isPolynomialBasis, uint32_t* index);
    // The S-box into sbox[64]: the DKE unpacked, else the provider's default.
    uint32_t ReadSBox(uint8_t* sbox);
    // The DKE packed from sbox[64] and present, or absent for null.
    uint32_t StoreSBox(const uint8_t* sbox);

    asn1::ASN1Choice definition_;
    asn1::ASN1OctetString dke_;
};

}  // namespace qmk::national

#endif
