/*
 * Joins status and failure info into single calls and narrows the token to the national content
 * type. Failure info goes with any status other than QMK_TSP_GRANTED, and both status methods keep
 * to that rule.
 */
#include "national/tsp/response.h"

#include "national/cms/content_info.h"

namespace qmk::national {

UATSPResponse::UATSPResponse() {
    SetTimeStampTokenFactory(asn1::FactoryOf<UAContentInfo>());
}

uint32_t UATSPResponse::GetStatus(int32_t* status, int32_t* failInfo) {
    if (status == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = TSPResponse::GetStatus(status);
    // A granted response leaves `failInfo` untouched, so it may be null then; for other statuses
    // it is required.
    if (rc != QMK_OK || *status == QMK_TSP_GRANTED) return rc;
    return failInfo == nullptr ? QMK_E_INVALIDARG : TSPResponse::GetFailInfo(failInfo);
}

uint32_t UATSPResponse::SetStatus(int32_t status, int32_t failInfo) {
    uint32_t rc = TSPResponse::SetStatus(status);
    if (rc != QMK_OK) return rc;
    // Granting removes failure info left from an earlier rejection.
    return status != QMK_TSP_GRANTED ? SetFailInfo(failInfo) : RemoveFailInfo();
}

uint32_t UATSPResponse::GetTimeStampToken(IUAContentInfo** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<ICMSContentInfo> token;
    uint32_t rc = TSPResponse::GetTimeStampToken(token.Out());
    // The query gives the caller a reference of its own, while `token` drops its one on return.
    return rc != QMK_OK
               ? rc
               : token->QueryInterface(QMK_IID_IUAContentInfo, reinterpret_cast<void**>(out));
}

uint32_t UATSPResponse::SetTimeStampToken(IQmkInterface* token) {
    if (token == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSContentInfo> info;
    // Queried before storing, so an object of the wrong type leaves the held token in place.
    uint32_t rc = info.Query(token, QMK_IID_ICMSContentInfo);
    return rc != QMK_OK ? rc : TSPResponse::SetTimeStampToken(info.Get());
}

}  // namespace qmk::national
