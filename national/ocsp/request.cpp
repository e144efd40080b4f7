/*
 * Adapts the generic OCSP request to the national interface: objects and narrow text are converted
 * or checked here, then handed to the OCSPRequest base, which holds the data. Signing and
 * verification go through SignEngine over a RequestFields view of this same object. The status
 * time is kept as a typed extension, so its accessors work through the extension slots rather than
 * a field.
 */
#include "national/ocsp/request.h"

#include <cstring>

#include "frame/buffers.h"
#include "national/certs/certificate.h"
#include "national/certs/extension.h"
#include "national/certs/extension_list.h"
#include "national/certs/sign_engine.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/values.h"

namespace qmk::national {

namespace {

using RequestFields =
    X509SignedFields<structures::OCSPRequest, &structures::OCSPRequest::EncodeTBSRequest>;

// Counts units before the terminating zero, so the text must be terminated.
size_t WideLength(const qmk_wchar_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

UAOCSPRequest::UAOCSPRequest() {
    // The factories decide which classes the base creates for list elements. They are set before
    // anything can be added or decoded, so that elements made by the base offer the national
    // interfaces that the getters ask for.
    SetCertificateFactory(asn1::FactoryOf<UACertificate>());
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
    SetRequestFactory(asn1::FactoryOf<UAOCSPRequestEntry>());
}

uint32_t UAOCSPRequest::RequireSignature() {
    int32_t present = 0;
    // The call is qualified to read the base's state directly. A failure to read it is passed on
    // as it is, apart from the QMK_E_ABSENT given for an unsigned request.
    uint32_t rc = OCSPRequest::HasSignature(&present);
    if (rc != QMK_OK) return rc;
    return present != 0 ? QMK_OK : QMK_E_ABSENT;
}

uint32_t UAOCSPRequest::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    // Marked first: the signature stays present when a later step fails.
    uint32_t rc = SetSignaturePresent(1);
    if (rc != QMK_OK) return rc;
    RequestFields fields(*this);
    return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
}

uint32_t UAOCSPRequest::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    // Checked before the engine runs, so an unsigned request gets its own code instead of a
    // signature failure. The unnamed second parameter is ignored.
    uint32_t rc = RequireSignature();
    if (rc != QMK_OK) return rc;
    RequestFields fields(*this);
    return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
}

uint32_t UAOCSPRequest::SignRSA(const uint8_t* privateKey, int32_t useKey,
                                const RSACallRecord* rec) {
    RequestFields fields(*this);
    return SignEngine::SignRSA(fields, privateKey, useKey, rec);
}

uint32_t UAOCSPRequest::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* rec) {
    uint32_t rc = RequireSignature();
    if (rc != QMK_OK) return rc;
    RequestFields fields(*this);
    return SignEngine::VerifyRSA(fields, publicKey, rec);
}

uint32_t UAOCSPRequest::GetRequestorName(int32_t* type, char* text, int32_t* length) {
    if (type == nullptr || length == nullptr) return QMK_E_INVALIDARG;
    qmk_wchar_t wide[frame::kTextBufferUnits] = {};
    uint32_t rc = OCSPRequest::GetRequestorName(type, wide);
    if (rc != QMK_OK) return rc;
    // The length excludes the NUL: a name of 5 characters gives 5, and the text buffer needs 6
    // bytes. A null text reports the length only, so a caller can ask first and allocate after.
    const size_t characters = WideLength(wide);
    // The code-page-1251 text and its NUL fill at most 2048 bytes.
    if (characters >= frame::kTextBufferUnits) return QMK_E_SIZE;
    *length = static_cast<int32_t>(characters);
    return text == nullptr ? QMK_OK : frame::WideToAnsi(wide, text);
}

uint32_t UAOCSPRequest::SetRequestorName(int32_t type, const char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    // Equality is refused too, because the fixed wide buffer must keep one unit for the NUL.
    if (std::strlen(text) >= frame::kTextBufferUnits) return QMK_E_SIZE;
    qmk_wchar_t wide[frame::kTextBufferUnits] = {};
    frame::AnsiToWide(text, wide);
    return OCSPRequest::SetRequestorName(type, wide);
}

uint32_t UAOCSPRequest::AddRequest(IQmkInterface* entry) {
    // Appending is insertion at the current count, so both paths share the same null and interface
    // checks.
    return InsertRequest(RequestList().ElementCount(), entry);
}

uint32_t UAOCSPRequest::InsertRequest(int32_t index, IQmkInterface* entry) {
    if (entry == nullptr) return QMK_E_INVALIDARG;
    Ref<IOCSPInnerReq> request;
    // An object without the IOCSPInnerReq interface is refused here, before the list changes.
    uint32_t rc = request.Query(entry, QMK_IID_IOCSPInnerReq);
    return rc != QMK_OK ? rc : OCSPRequest::InsertRequest(request.Get(), index);
}

uint32_t UAOCSPRequest::GetRequest(int32_t index, IUAOCSPRequestEntry** out) {
    return structures::ocsp_lists::Get(RequestList(), index, QMK_IID_IUAOCSPRequestEntry,
                                       reinterpret_cast<void**>(out));
}

uint32_t UAOCSPRequest::AddCertificate(IQmkInterface* certificate) {
    if (certificate == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Certificate> view;
    uint32_t rc = view.Query(certificate, QMK_IID_IX509Certificate);
    return rc != QMK_OK ? rc : OCSPRequest::AddCertificate(view.Get());
}

uint32_t UAOCSPRequest::GetNonce(IQmkInterface** out) {
    ListOwner owner(ExtensionList(), ExtensionSearch::kByText);
    return GetNonceExtension(owner, out);
}

uint32_t UAOCSPRequest::GetStatusTime(SYSTEMTIME* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<IQmkInterface> value;
    // The typed value arrives as a plain interface and is queried for its time interface. GetTime
    // runs only when both steps succeeded, since the reference is otherwise empty.
    uint32_t rc = GetTyped(QMK_EXT_OCSP_STATUS_TIME, value.Out());
    Ref<IUAOCSPStatusTime> time;
    if (rc == QMK_OK) rc = time.Query(value.Get(), QMK_IID_IUAOCSPStatusTime);
    return rc != QMK_OK ? rc : time->GetTime(out);
}

uint32_t UAOCSPRequest::SetStatusTime(const SYSTEMTIME* time) {
    if (time == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAOCSPStatusTime> value;
    // The value is built and filled apart from the request, so a rejected time leaves an existing
    // status time extension unchanged.
    uint32_t rc = value.Create(asn1::FactoryOf<UAOCSPStatusTime>(), QMK_IID_IUAOCSPStatusTime);
    if (rc == QMK_OK) rc = value->SetTime(time);
    if (rc == QMK_OK) rc = SetTyped(QMK_EXT_OCSP_STATUS_TIME, value.Get());
    // The status time is never critical, also when it came so.
    Ref<IUAExtension> extension;
    // SetTyped works under the kKeep rule for this extension, so the critical flag needs its own
    // step. If that step fails, the new time is already stored.
    if (rc == QMK_OK) rc = GetExtensionByCode(QMK_EXT_OCSP_STATUS_TIME, extension.Out());
    return rc != QMK_OK ? rc : extension->SetCritical(0);
}

}  // namespace qmk::national
