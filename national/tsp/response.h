// UATSPResponse: the national time-stamp response (class 0x132A), a
// TSPResponse with one interface table of 15 slots (IUATSPResponse) whose
// token is a UAContentInfo.
//
//   TimeStampResp ::= SEQUENCE { status PKIStatusInfo,
//                                timeStampToken ContentInfo OPTIONAL }
//
// The token is held shared: GetTimeStampToken hands out the held object
// (a new empty one when none is held), SetTimeStampToken holds the one given.
#ifndef QMK_NATIONAL_TSP_RESPONSE_H
#define QMK_NATIONAL_TSP_RESPONSE_H

#include "frame/object.h"
#include "qmk/tsp.h"
#include "structures/pattern/beside.h"
#include "structures/tsp/response.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUATSPResponseTraits{.ids = {QMK_IID_IUATSPResponse},
                                                               .baseIid = QMK_IID_ITSPResponse};

class UATSPResponse final
    : public structures::BufferedBeside<UATSPResponse, IUATSPResponse, structures::TSPResponse,
                                        kUATSPResponseTraits> {
public:
    UATSPResponse();

    using TSPResponse::GetStatus;
    using TSPResponse::GetTimeStampToken;
    using TSPResponse::SetStatus;

    uint32_t GetStatus(int32_t* status, int32_t* failInfo) override;
    uint32_t SetStatus(int32_t status, int32_t failInfo) override;
    uint32_t GetStatusStringCount(int32_t* count) override {
        return TSPResponse::GetStatusStringCount(count);
    }
    uint32_t GetStatusString(int32_t index, qmk_wchar_t* buf, int32_t* count) override {
        return TSPResponse::GetStatusString(index, buf, count);
    }
    uint32_t AddStatusString(const qmk_wchar_t* text) override {
        return TSPResponse::AddStatusString(text);
    }
    uint32_t RemoveStatusStrings() override { return TSPResponse::RemoveStatusStrings(); }
    uint32_t HasTimeStampToken(int32_t* present) override {
        return TSPResponse::HasTimeStampToken(present);
    }
    uint32_t GetTimeStampToken(IUAContentInfo** out) override;
    // A ContentInfo (1025) on both views; 7 for any other object.
    uint32_t SetTimeStampToken(IQmkInterface* token) override;
    uint32_t RemoveTimeStampToken() override { return TSPResponse::RemoveTimeStampToken(); }
};

}  // namespace qmk::national

#endif
