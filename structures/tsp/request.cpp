/*
 * Builds a request from its members and gives certReq its default. The constructor registers the
 * outer members and, inside messageImprint_, the hash algorithm and the hashed message. For
 * certReq, presence carries meaning: an absent member reads as 0, and the setter marks it present
 * only for a nonzero value.
 */
#include "structures/tsp/request.h"

#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 6;
constexpr int32_t kImprintMembers = 2;
constexpr int32_t kVersion = 1;
constexpr int32_t kExtensionsTag = 0x80;  // [0] IMPLICIT

}  // namespace

TSPRequest::TSPRequest()
    : Structure(kMembers),
      messageImprint_(kImprintMembers),
      hashAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, version_);
    Member(*this, messageImprint_);
    Member(messageImprint_, hashAlgorithm_);
    Member(messageImprint_, hashedMessage_);
    Member(*this, reqPolicy_, {.presence = Presence::kOptionalAbsent});
    Member(*this, nonce_, {.presence = Presence::kOptionalAbsent});
    Member(*this, certReq_, {.presence = Presence::kOptionalAbsent});
    Member(*this, extensions_,
           {.tag = kExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Extension>()});
    ThrowOnFailure(version_.SetNewSmall(kVersion));
}

uint32_t TSPRequest::GetCertReq(int32_t* certReq) {
    if (certReq == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, certReq_, &present);
    if (rc != QMK_OK) return rc;
    // An absent member means FALSE, the DEFAULT, so the held value is not read.
    if (present == 0) {
        *certReq = 0;
        return QMK_OK;
    }
    return certReq_.GetValue(certReq);
}

uint32_t TSPRequest::SetCertReq(int32_t certReq) {
    // DER leaves out a value equal to its DEFAULT, so zero marks the member absent; the value is
    // stored either way.
    uint32_t rc = accessors::SetPresentIf(*this, certReq_, certReq != 0);
    return rc != QMK_OK ? rc : certReq_.SetValue(certReq);
}

}  // namespace qmk::structures
