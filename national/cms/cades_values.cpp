/*
 * Holds two attribute values in ASN.1 containers: a list of certificates, and a sequence of three
 * optional tagged members whose first two are lists. The constructors tell each list which
 * national class its elements have. Adding and counting go through the shared list helpers, while
 * the indexed getters ask the element for one fixed interface. Presence of the two lists is
 * settled just before encoding, so adding or removing elements does not touch it.
 */
#include "national/cms/cades_values.h"

#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/ocsp/basic_response.h"
#include "structures/cms/lists.h"

namespace qmk::national {

namespace {

using structures::Presence;

constexpr int32_t kCrlValsTag = 0x180;    // [0] EXPLICIT
constexpr int32_t kOcspValsTag = 0x181;   // [1] EXPLICIT
constexpr int32_t kOtherValsTag = 0x182;  // [2] EXPLICIT

}  // namespace

// ---- UACertValues ----------------------------------------------------------------

UACertValues::UACertValues() {
    SetElementTypeOf(asn1::FactoryOf<UACertificate>(), 0);
}

uint32_t UACertValues::GetCount(int32_t* count) {
    return structures::cms_lists::Count(*this, count);
}

uint32_t UACertValues::GetCertificate(int32_t index, void** out) {
    return GetElementAs(index, QMK_IID_IUACertificate, out);
}

uint32_t UACertValues::AddCertificate(IQmkInterface* certificate) {
    return structures::cms_lists::Append(*this, certificate);
}

// ---- UARevocationValues ----------------------------------------------------------

UARevocationValues::UARevocationValues() : Structure(3) {
    // The members are declared in the order of the SEQUENCE, and their number must match the 3
    // given to the base constructor.
    Member(*this, crls_,
           {.tag = kCrlValsTag, .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UACRL>()});
    Member(*this, responses_,
           {.tag = kOcspValsTag, .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UAOCSPBasicResp>()});
    Member(*this, other_, {.tag = kOtherValsTag, .presence = Presence::kOptionalAbsent});
}

// With one CRL and no OCSP response, [0] is marked present and [1] is not. other_ is left out
// because it has no element count to judge by. An error on crls_ ends the step before responses_
// is looked at.
uint32_t UARevocationValues::BeforeEncode() {
    uint32_t rc = structures::MarkPresentIfAny(*this, crls_);
    return rc != QMK_OK ? rc : structures::MarkPresentIfAny(*this, responses_);
}

uint32_t UARevocationValues::GetCRLCount(int32_t* count) {
    return structures::cms_lists::Count(crls_, count);
}

uint32_t UARevocationValues::GetCRL(int32_t index, void** out) {
    return crls_.GetElementAs(index, QMK_IID_IUACRLEx, out);
}

uint32_t UARevocationValues::AddCRL(IQmkInterface* crl) {
    return structures::cms_lists::Append(crls_, crl);
}

uint32_t UARevocationValues::GetOCSPCount(int32_t* count) {
    return structures::cms_lists::Count(responses_, count);
}

uint32_t UARevocationValues::GetOCSPResponse(int32_t index, void** out) {
    return responses_.GetElementAs(index, QMK_IID_IUAOCSPBasicResp, out);
}

uint32_t UARevocationValues::AddOCSPResponse(IQmkInterface* response) {
    return structures::cms_lists::Append(responses_, response);
}

}  // namespace qmk::national
