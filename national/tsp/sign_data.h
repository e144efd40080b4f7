// UATSPSignData: the request signature record of a national time-stamp
// request (no class id; the request makes it).
//
//   TSPSignData ::= SEQUENCE {
//       issuer              Name,
//       serialNumber        INTEGER,                -- positive, from 20 bytes
//       signatureAlgorithm  AlgorithmIdentifier,    -- DSTU 4145 .1.1 or .1.2
//       signature           BIT STRING }            -- an OCTET STRING of r and s
//
// Sign and Verify work on bytes the caller hands in (the request's
// messageImprint): GOST 34.311 with the parameters' S-box, then the
// provider's DSTU 4145 through the context guard, as every national signed
// structure (sign_engine.h, no realignment in Verify).
#ifndef QMK_NATIONAL_TSP_SIGN_DATA_H
#define QMK_NATIONAL_TSP_SIGN_DATA_H

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "frame/object.h"
#include "qmk/tsp.h"
#include "structures/pattern/beside.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::national {

// The record's members; its own interface has no slot, the national
// interface stands before it.
struct ITSPSignDataFields : IQmkInterface {
protected:
    ~ITSPSignDataFields() = default;
};

inline constexpr structures::StructureTraits kSignDataFieldsTraits{QMK_IID_IUATSPSignData};

class TSPSignDataFields : public structures::Structure<TSPSignDataFields, asn1::ASN1Sequence,
                                                       ITSPSignDataFields, kSignDataFieldsTraits> {
public:
    // QmkException with the code of a member that cannot be added.
    TSPSignDataFields();

protected:
    structures::X509Name issuer_;
    asn1::ASN1Integer serialNumber_;
    structures::HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signature_;
};

inline constexpr structures::BesideTraits kUATSPSignDataTraits{.ids = {QMK_IID_IUATSPSignData},
                                                               .counted = false};

class UATSPSignData final
    : public structures::BufferedBeside<UATSPSignData, IUATSPSignData, TSPSignDataFields,
                                        kUATSPSignDataTraits> {
public:
    UATSPSignData() = default;

    uint32_t Sign(const uint8_t* data, uint32_t length, const uint8_t* privateKey, int32_t useKey,
                  IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* data, uint32_t length, const uint8_t* publicKey,
                    int32_t reserved, IUADSTU4145Params* params) override;
    uint32_t GetSigner(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) override;
    uint32_t SetSigner(const qmk_wchar_t* issuer, const uint8_t* serial) override;
};

}  // namespace qmk::national

#endif
