// TSPResponse: a time-stamp response as RFC 3161 gives it.
//
//   TimeStampResp ::= SEQUENCE {
//       status          PKIStatusInfo,
//       timeStampToken  TimeStampToken OPTIONAL }     -- a ContentInfo
//
//   PKIStatusInfo ::= SEQUENCE {
//       status          PKIStatus,                     -- INTEGER
//       statusString    PKIFreeText OPTIONAL,          -- SEQUENCE OF UTF8String
//       failInfo        PKIFailureInfo OPTIONAL }      -- BIT STRING
//
// failInfo's named bit i is bit i of the int the slots use.
#ifndef QMK_STRUCTURES_TSP_RESPONSE_H
#define QMK_STRUCTURES_TSP_RESPONSE_H

#include <cstdint>

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/tsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kTspResponseTraits{QMK_IID_ITSPResponse};

class TSPResponse
    : public Structure<TSPResponse, asn1::ASN1Sequence, ITSPResponse, kTspResponseTraits> {
public:
    // QmkException with the code of a member that cannot be added.
    TSPResponse();

    uint32_t GetStatus(int32_t* status) override { return accessors::GetInt(status_, status); }
    uint32_t SetStatus(int32_t status) override { return accessors::SetInt(status_, status); }
    uint32_t HasFailInfo(int32_t* present) override {
        return accessors::Has(statusInfo_, failInfo_, present);
    }
    uint32_t GetFailInfo(int32_t* failInfo) override;
    uint32_t SetFailInfo(int32_t failInfo) override;
    uint32_t RemoveFailInfo() override { return accessors::Remove(statusInfo_, failInfo_); }
    uint32_t GetStatusStringCount(int32_t* count) override;
    uint32_t GetStatusString(int32_t index, qmk_wchar_t* buf, int32_t* count) override;
    uint32_t AddStatusString(const qmk_wchar_t* text) override;
    uint32_t RemoveStatusStrings() override;
    uint32_t HasTimeStampToken(int32_t* present) override {
        return accessors::Has(*this, *token_, present);
    }
    uint32_t GetTimeStampToken(ICMSContentInfo** out) override {
        return accessors::GetHeld(*token_, QMK_IID_ICMSContentInfo, reinterpret_cast<void**>(out));
    }
    uint32_t SetTimeStampToken(IQmkInterface* token) override;
    uint32_t RemoveTimeStampToken() override { return accessors::Remove(*this, *token_); }

    // Factory setter: releases the held token and makes later tokens
    // objects of `create`; UATSPResponse passes UAContentInfo.
    void SetTimeStampTokenFactory(QmkCreateFunction create) {
        SetHolderFactory(*token_, create, 0, true);
    }

private:
    asn1::ASN1Sequence statusInfo_;
    asn1::ASN1Integer status_;
    asn1::ASN1SequenceOf statusStrings_;
    asn1::ASN1BitString failInfo_;
    HolderMember token_;
};

}  // namespace qmk::structures

#endif
