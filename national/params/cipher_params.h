// The IV parameters of the Triple-DES and AES CBC ciphers, and the
// encryption-algorithm choice of a password-protected key.
//
//   TDESCBCParams ::= OCTET STRING SIZE(8)    -- des-ede3-cbc
//   AESCBCParams  ::= OCTET STRING SIZE(16)   -- aes128/192/256-cbc
//   Algorithm     ::= CHOICE { algorithm AlgorithmIdentifier, null NULL }
//
// A NULL algorithm stands for the decrypt-only national password scheme:
// asked for IX509Algorithm (513), the object hands out an identifier of
// that scheme, so callers always get an AlgorithmIdentifier.
#ifndef QMK_NATIONAL_PARAMS_CIPHER_PARAMS_H
#define QMK_NATIONAL_PARAMS_CIPHER_PARAMS_H

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "national/params/fixed_bytes.h"
#include "qmk/national_params.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// One IV of kBytes bytes as the whole DER value.
template <class Derived, class Interface, structures::StructureTraits kTraits, uint32_t kBytes>
class CBCIVParams
    : public structures::Structure<Derived, structures::PrimitiveBase<asn1::ASN1OctetString>,
                                   Interface, kTraits> {
public:
    // QmkException (3) when the size limit cannot be set.
    CBCIVParams() { FixSize(this->Primitive(), kBytes); }

    // 257 while no IV is stored.
    uint32_t GetIV(uint8_t* iv) override { return GetFixed(this->Primitive(), iv, kBytes); }
    uint32_t SetIV(const uint8_t* iv) override { return SetFixed(this->Primitive(), iv, kBytes); }
};

inline constexpr structures::StructureTraits kTDESCBCParamsTraits{QMK_IID_IUATDESCBCParams};
inline constexpr structures::StructureTraits kAESCBCParamsTraits{QMK_IID_IUAAESCBCParams};

class UATDESCBCParams final : public CBCIVParams<UATDESCBCParams, IUATDESCBCParams,
                                                 kTDESCBCParamsTraits, QMK_GOST_IV_BYTES> {};
class UAAESCBCParams final
    : public CBCIVParams<UAAESCBCParams, IUAAESCBCParams, kAESCBCParamsTraits, QMK_AES_IV_BYTES> {};

inline constexpr structures::StructureTraits kAlgorithmChoiceTraits{QMK_IID_IQmkInterface};

class UAAlgorithm final : public structures::Structure<UAAlgorithm, asn1::ASN1Choice, IUAAlgorithm,
                                                       kAlgorithmChoiceTraits> {
public:
    UAAlgorithm();

    // 1 the own interface and 275 IASN1Type (a new reference on this
    // object); 513 the held algorithm's IX509Algorithm, or for NULL a new
    // algorithm of the decrypt-only scheme (no reference on this object),
    // 257 when nothing is held; else null and 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;
};

}  // namespace qmk::national

#endif
