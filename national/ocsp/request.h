// UAOCSPRequest: the national OCSP request (class 0x131A), an OCSPRequest
// with one interface table of 45 slots (IUAOCSPRequestEx over
// IUAOCSPRequest and IUASignedType).
//
//   OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest,
//                              optionalSignature [0] EXPLICIT Signature OPTIONAL }
//
//   DSTU 4145:  { 1.2.804.2.1.1.1.1.3.1.1 or .2 }, an OCTET STRING of r and s
//               inside the BIT STRING (no realignment in Verify)
//   RSA:        sha1/224/256/512WithRSAEncryption with NULL parameters, the
//               signature as the BIT STRING value
//
// Requests are UAOCSPRequestEntry objects, extensions UAExtension objects
// (searched by their own extnID text, registered or not), certificates
// UACertificate objects. The nonce, acceptable responses and status time
// are typed extensions. Verify and VerifyRSA of an unsigned request give
// 11: there is nothing to verify.
#ifndef QMK_NATIONAL_OCSP_REQUEST_H
#define QMK_NATIONAL_OCSP_REQUEST_H

#include "frame/object.h"
#include "national/certs/extension_slots.h"
#include "qmk/ocsp.h"
#include "structures/ocsp/request.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAOCSPRequestTraits{
    .ids = {QMK_IID_IUAOCSPRequest, QMK_IID_IUAOCSPRequestEx}};

class UAOCSPRequest final
    : public structures::BufferedBeside<UAOCSPRequest,
                                        RegistryExtensionSlots<UAOCSPRequest, IUAOCSPRequestEx>,
                                        structures::OCSPRequest, kUAOCSPRequestTraits> {
    using Slots = RegistryExtensionSlots<UAOCSPRequest, IUAOCSPRequestEx>;
    friend Slots;

public:
    UAOCSPRequest();

    using OCSPRequest::GetCertificate;
    using OCSPRequest::GetExtension;
    using OCSPRequest::GetExtensionByOID;
    using OCSPRequest::GetRequest;
    using OCSPRequest::GetRequestorName;
    using OCSPRequest::InsertRequest;
    using OCSPRequest::SetRequestorName;
    using Slots::GetExtension;
    using Slots::GetExtensionByOID;

    // IUAType, IUASignedType
    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    // IUAOCSPRequest. Slots of the same form as the IOCSPRequest view's serve
    // both interfaces.
    uint32_t GetRequestorName(int32_t* type, char* text, int32_t* length) override;
    uint32_t SetRequestorName(int32_t type, const char* text) override;
    uint32_t GetRequestCount(int32_t* count) override {
        return OCSPRequest::GetRequestCount(count);
    }
    // Entries must be request entries (1793), on both views.
    uint32_t AddRequest(IQmkInterface* entry) override;
    uint32_t InsertRequest(int32_t index, IQmkInterface* entry) override;
    uint32_t GetRequest(int32_t index, IUAOCSPRequestEntry** out) override;
    uint32_t RemoveRequest(int32_t index) override { return OCSPRequest::RemoveRequest(index); }
    uint32_t RemoveAllRequests() override { return OCSPRequest::RemoveAllRequests(); }
    uint32_t GetExtensionCount(int32_t* count) override {
        return OCSPRequest::GetExtensionCount(count);
    }
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return OCSPRequest::RemoveExtension(index); }
    uint32_t RemoveAllExtensions() override { return OCSPRequest::RemoveAllExtensions(); }
    uint32_t HasSignature(int32_t* present) override { return OCSPRequest::HasSignature(present); }
    uint32_t RemoveSignature() override { return OCSPRequest::RemoveSignature(); }
    uint32_t GetCertificateCount(int32_t* count) override {
        return OCSPRequest::GetCertificateCount(count);
    }
    uint32_t GetCertificate(int32_t index, IUACertificate** out) override {
        return structures::ocsp_lists::Get(CertificateList(), index, QMK_IID_IUACertificate,
                                           reinterpret_cast<void**>(out));
    }
    // Certificates must be X.509 certificates (517), on both views.
    uint32_t AddCertificate(IQmkInterface* certificate) override;
    uint32_t RemoveCertificate(int32_t index) override {
        return OCSPRequest::RemoveCertificate(index);
    }
    uint32_t RemoveAllCertificates() override { return OCSPRequest::RemoveAllCertificates(); }

    // IUAOCSPRequestEx
    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) override;
    uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                       const RSACallRecord* rec) override;
    uint32_t GetNonce(IQmkInterface** out) override;
    uint32_t SetNonce(IQmkInterface* nonce) override { return SetTyped(QMK_EXT_OCSP_NONCE, nonce); }
    uint32_t RemoveNonce() override { return RemoveExtensionByCode(QMK_EXT_OCSP_NONCE); }
    uint32_t GetAcceptableResponses(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_OCSP_ACCEPT_RESPONSES, out);
    }
    uint32_t SetAcceptableResponses(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_OCSP_ACCEPT_RESPONSES, value);
    }
    uint32_t RemoveAcceptableResponses() override {
        return RemoveExtensionByCode(QMK_EXT_OCSP_ACCEPT_RESPONSES);
    }
    uint32_t GetStatusTime(SYSTEMTIME* out) override;
    uint32_t SetStatusTime(const SYSTEMTIME* time) override;
    uint32_t RemoveStatusTime() override { return RemoveExtensionByCode(QMK_EXT_OCSP_STATUS_TIME); }

private:
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_OCSP_NONCE, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_OCSP_ACCEPT_RESPONSES, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_OCSP_STATUS_TIME, CriticalRule::kKeep, AbsentValue::kAbsent},
    };

    // 11 when optionalSignature is absent.
    uint32_t RequireSignature();
};

}  // namespace qmk::national

#endif
