/*
 * Lays out the signed status record as a tree of ASN.1 members and supplies the algorithm-text
 * helpers that InnerRespSlots calls for both response classes. The constructor fixes the tree; the
 * setters then fill a member and mark it present in tbs_ where it is optional. Errors travel as
 * return codes, and the first failing step ends a call.
 */
#include "national/ocsp/inner_response.h"

#include "national/certs/certificate.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

constexpr int32_t kRecordMembers = 3;
constexpr int32_t kTbsMembers = 4;
constexpr int32_t kRevocationMembers = 2;
constexpr int32_t kRevocationTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kExtensionsTag = 0x181;  // [1] EXPLICIT

}  // namespace

using structures::Presence;
namespace accessors = structures::accessors;

uint32_t GetHeldAlgorithmText(asn1::ASN1TypePtr& holder, char* oid) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = accessors::GetHeld(holder, QMK_IID_IX509Algorithm, algorithm.Out());
    int32_t size = 0;
    // A null buffer asks for the size alone. The caller's array carries no length, so the size has
    // to be checked before the second call writes to it.
    if (rc == QMK_OK) rc = algorithm->GetAlgorithmOID(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (size > QMK_OCSP_OID_BYTES) return QMK_E_SIZE;
    return algorithm->GetAlgorithmOID(oid, &size);
}

uint32_t SetHeldAlgorithmText(asn1::ASN1TypePtr& holder, const char* oid) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc =
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm);
    // The new algorithm is complete before the holder is touched, so a rejected identifier leaves
    // the held one in place.
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(oid);
    return rc != QMK_OK ? rc : accessors::SetHeld(holder, algorithm.Get());
}

UAOCSPInnerResp::UAOCSPInnerResp()
    : Structure(kRecordMembers),
      tbs_(kTbsMembers),
      certificate_(asn1::FactoryOf<UACertificate>()),
      revocation_(kRevocationMembers),
      signatureAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // The counts given to the constructors match these calls: three members under the record, four
    // under tbs_, two under revocation_. Adding a member means raising its parent's count too.
    Member(*this, tbs_);
    Member(tbs_, status_);
    Member(tbs_, certificate_, {.presence = Presence::kOptionalAbsent});
    Member(tbs_, revocation_, {.tag = kRevocationTag, .presence = Presence::kOptionalAbsent});
    Member(revocation_, revocationTime_);
    Member(revocation_, reason_);
    Member(tbs_, extensions_,
           {.tag = kExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UAExtension>()});
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
}

uint32_t UAOCSPInnerResp::SetCertificate(IQmkInterface* certificate) {
    if (certificate == nullptr) return QMK_E_INVALIDARG;
    // Presence follows only a successful store, so a refused object does not make an absent
    // certificate appear.
    uint32_t rc = accessors::SetHeld(*certificate_, certificate);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(tbs_, *certificate_, true);
}

uint32_t UAOCSPInnerResp::GetRevocationInfo(SYSTEMTIME* time, int32_t* reason) {
    uint32_t rc = revocationTime_.GetTime(time);
    return rc != QMK_OK ? rc : reason_.GetReason(reason);
}

uint32_t UAOCSPInnerResp::SetRevocationInfo(const SYSTEMTIME* time, int32_t reason) {
    uint32_t rc = accessors::SetPresentIf(tbs_, revocation_, true);
    if (rc == QMK_OK) rc = revocationTime_.SetTime(time);
    return rc != QMK_OK ? rc : reason_.SetReason(reason);
}

}  // namespace qmk::national
