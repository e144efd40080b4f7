// UASharedInfo: the ECC-CMS-SharedInfo that the key derivation of DSTU 4145
// key agreement hashes, with the national key-wrap algorithm.
//
//   SharedInfo ::= SEQUENCE {
//       keyInfo      AlgorithmIdentifier,                -- 1.2.804.2.1.1.1.1.1.1.5, NULL
//       entityUInfo  [0] EXPLICIT OCTET STRING OPTIONAL, -- the UKM; absent when new
//       suppPubInfo  [2] EXPLICIT OCTET STRING }         -- key bits, 4 bytes big-endian
#ifndef QMK_NATIONAL_PARAMS_SHARED_INFO_H
#define QMK_NATIONAL_PARAMS_SHARED_INFO_H

#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_params.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kSharedInfoTraits{.iid = QMK_IID_IUASharedInfo,
                                                               .counted = false};

class UASharedInfo final : public structures::Structure<UASharedInfo, asn1::ASN1Sequence,
                                                        IUASharedInfo, kSharedInfoTraits> {
public:
    UASharedInfo();

    uint32_t GetSharedInfo(uint8_t* ukm, uint32_t* ukmLength, int32_t* keyBits) override;
    uint32_t SetSharedInfo(const uint8_t* ukm, uint32_t ukmLength, int32_t keyBits) override;

private:
    structures::HolderMember keyInfo_;
    asn1::ASN1OctetString entityUInfo_;
    asn1::ASN1OctetString suppPubInfo_;
};

}  // namespace qmk::national

#endif
