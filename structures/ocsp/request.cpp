/*
 * Lays out an OCSP request as nested ASN.1 sequences and does the list and encoding work behind
 * its accessors. The inner sequences are plain members without classes of their own: the
 * constructors hang the fields under certId_, tbs_ and signature_, so presence is marked on that
 * inner parent and not on the request. Presence of the extension and certificate lists is settled
 * just before encoding, for the whole request as well as for the TBSRequest alone.
 */
#include "structures/ocsp/request.h"

#include "frame/ref.h"
#include "structures/cms/lists.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/certificate.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kCertIdMembers = 4;
constexpr int32_t kInnerReqMembers = 2;
// An explicit tag word adds 0x100 to the implicit form: 0x100 + 0x80 + 1 = 0x181 for [1].
constexpr int32_t kSingleExtensionsTag = 0x180;  // [0] EXPLICIT

constexpr int32_t kRequestMembers = 2;
constexpr int32_t kTbsMembers = 4;
constexpr int32_t kSignatureMembers = 3;
constexpr int32_t kVersionTag = 0x180;        // [0] EXPLICIT
constexpr int32_t kRequestorNameTag = 0x181;  // [1] EXPLICIT
constexpr int32_t kExtensionsTag = 0x182;     // [2] EXPLICIT
constexpr int32_t kSignatureTag = 0x180;      // [0] EXPLICIT
constexpr int32_t kCertsTag = 0x180;          // [0] EXPLICIT

}  // namespace

namespace ocsp_lists {

uint32_t Get(asn1::ASN1CollectionOf& list, int32_t index, int32_t iid, void** out) {
    return list.GetElementAs(index, iid, out);
}

// The list takes IASN1Type, so the element is queried for it first; if that fails, the list is
// unchanged.
uint32_t Insert(asn1::ASN1CollectionOf& list, IQmkInterface* element, int32_t index) {
    if (element == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(element, QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : list.Insert(type.Get(), index);
}

}  // namespace ocsp_lists

// ---- OCSPInnerReq

OCSPInnerReq::OCSPInnerReq()
    : Structure(kInnerReqMembers),
      certId_(kCertIdMembers),
      hashAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    // The first argument is the parent: the four CertID fields go into certId_, while certId_ and
    // the extensions go into the entry itself.
    Member(*this, certId_);
    Member(certId_, hashAlgorithm_);
    Member(certId_, issuerNameHash_);
    Member(certId_, issuerKeyHash_);
    Member(certId_, serialNumber_);
    Member(*this, extensions_,
           {.tag = kSingleExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Extension>()});
}

// ---- OCSPRequest

OCSPRequest::OCSPRequest()
    : Structure(kRequestMembers),
      tbs_(kTbsMembers),
      signature_(kSignatureMembers),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, tbs_);
    Member(tbs_, version_, {.tag = kVersionTag, .presence = Presence::kOptionalAbsent});
    Member(tbs_, requestorName_, {.tag = kRequestorNameTag, .presence = Presence::kOptionalAbsent});
    Member(tbs_, requests_, {.elements = asn1::FactoryOf<OCSPInnerReq>()});
    Member(tbs_, extensions_,
           {.tag = kExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Extension>()});
    Member(*this, signature_, {.tag = kSignatureTag, .presence = Presence::kOptionalAbsent});
    Member(signature_, signatureAlgorithm_);
    Member(signature_, signatureValue_);
    Member(signature_, certs_,
           {.tag = kCertsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Certificate>()});
}

uint32_t OCSPRequest::GetRequestCount(int32_t* count) {
    return cms_lists::Count(requests_, count);
}

uint32_t OCSPRequest::GetCertificateCount(int32_t* count) {
    return cms_lists::Count(certs_, count);
}

// Marking certs_ does not mark signature_: certificates added while the signature is absent are
// not written until it is marked present.
uint32_t OCSPRequest::BeforeEncode() {
    uint32_t rc = MarkPresentIfAny(tbs_, extensions_);
    return rc != QMK_OK ? rc : MarkPresentIfAny(signature_, certs_);
}

// Only tbs_ is encoded, so the request's own BeforeEncode does not run and the extensions have to
// be settled here.
uint32_t OCSPRequest::EncodeTBSRequest(uint8_t* buf, uint32_t* length) {
    uint32_t rc = MarkPresentIfAny(tbs_, extensions_);
    return rc != QMK_OK ? rc : tbs_.Encode(buf, length);
}

}  // namespace qmk::structures
