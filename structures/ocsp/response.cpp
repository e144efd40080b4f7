/*
 * Builds the member tree of an OCSP response: status and optional wrapper go into the outer
 * sequence, type and octets into the wrapper, in the order the ASN.1 lists them.
 */
#include "structures/ocsp/response.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kResponseBytesMembers = 2;
constexpr int32_t kResponseBytesTag = 0x180;  // [0] EXPLICIT

}  // namespace

OCSPResponse::OCSPResponse() : Structure(kMembers), responseBytes_(kResponseBytesMembers) {
    Member(*this, status_);
    Member(*this, responseBytes_,
           {.tag = kResponseBytesTag, .presence = Presence::kOptionalAbsent});
    Member(responseBytes_, responseType_);
    Member(responseBytes_, response_);
}

}  // namespace qmk::structures
