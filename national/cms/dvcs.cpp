/*
 * Builds and reads DVCS requests and responses on top of the standard structures, with national
 * classes plugged in through factories. A request wraps its data as an octet string message. A
 * response carries either certification information or an error notice, and starts with the
 * former. Its accessors for imprint, serial number, time, status, tokens and extensions first
 * fetch the certification information and return that step's error if it cannot be had. The
 * response also remembers the request object it was given, so that GetRequest can hand the same
 * object back.
 */
#include "national/cms/dvcs.h"

#include "frame/buffers.h"
#include "national/certs/extension.h"
#include "national/params/algorithm_id.h"
#include "structures/oids.h"

namespace qmk::national {

using structures::CMPStatusInfo;
using structures::DVCSCertEtcToken;
using structures::DVCSCertInfo;
using structures::DVCSDigestInfo;
using structures::DVCSErrorNotice;
using structures::DVCSRequestInfo;
using structures::DVCSTargetEtcChain;
using structures::MakeObject;

// ---- UADVCSCertInfo

UADVCSCertInfo::UADVCSCertInfo() {
    // UADVCSResponse works on these extensions as UAExtension objects, so the factory has to be in
    // place before any are decoded or added.
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UADVCSCertInfo::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UADVCSCertInfo>(out);
}

// ---- UADVCSRequest

UADVCSRequest::UADVCSRequest() {
    // The request information gets its service and extension factory before it is attached to the
    // request. Any failure leaves the constructor by exception, so no half-prepared request
    // exists.
    structures::ThrowOnFailure(MakeObject(&info_));
    structures::ThrowOnFailure(info_->SetService(QMK_DVCS_SERVICE_VSD));
    structures::ThrowOnFailure(info_->SetExtensionFactory(asn1::FactoryOf<UAExtension>()));
    structures::ThrowOnFailure(SetRequestInformation(info_->Value()));
}

uint32_t UADVCSRequest::GetData(ByteBuffer* out) {
    Ref<IASN1OctetString> message;
    uint32_t rc = DataMember().GetMessage(message.Out());
    if (rc != QMK_OK) {
        // The buffer is emptied here because this path returns before ReadToNewBuffer, which
        // otherwise fills it.
        if (out != nullptr) *out = ByteBuffer{0, nullptr};
        return rc;
    }
    return frame::ReadToNewBuffer(
        out, [&](uint8_t* buf, uint32_t* length) { return message->GetValue(buf, length); });
}

uint32_t UADVCSRequest::SetData(const ByteBuffer* in) {
    // A null or empty buffer counts as nothing to do: the call succeeds and a message set earlier
    // stays. It therefore cannot be used to clear the data.
    if (in == nullptr || in->data == nullptr || in->length == 0) return QMK_OK;
    Ref<asn1::ASN1OctetString> message;
    uint32_t rc = MakeObject(&message);
    if (rc == QMK_OK) rc = message->SetValue(in->data, in->length);
    return rc != QMK_OK ? rc : DataMember().SetMessage(static_cast<IASN1OctetString*>(message.Get()));
}

// ---- UADVCSResponse

UADVCSResponse::UADVCSResponse() {
    // The factory must come first, because SetCertInfo creates its object from CertInfoFactory().
    SetCertInfoFactory(asn1::FactoryOf<UADVCSCertInfo>());
    // A new response starts with an empty certification information; when
    // none can be made, nothing is selected.
    SetCertInfo();
}

uint32_t UADVCSResponse::GetError(int32_t* status, int32_t* failInfo) {
    Ref<IDVCSErrorNotice> notice;
    uint32_t rc = GetErrorNotice(notice.Out());
    return rc != QMK_OK ? rc : structures::ReadStatus(*notice.Get(), status, failInfo);
}

// Builds a new notice and puts it in the response as the last step, so if the notice cannot be
// made the response keeps its present value.
uint32_t UADVCSResponse::SetError(int32_t status, int32_t failInfo) {
    Ref<DVCSErrorNotice> notice;
    uint32_t rc = MakeObject(&notice);
    if (rc != QMK_OK) return rc;
    // The status setters do not stop the operation.
    notice->SetStatus(status);
    // Status 0 carries no failure information: SetError(0, 5) drops the 5, while SetError(2, 5)
    // offers both numbers to the notice.
    if (status != 0) notice->SetFailInfo(failInfo);
    return SetErrorNotice(static_cast<IDVCSErrorNotice*>(notice.Get()));
}

uint32_t UADVCSResponse::SetCertInfo() {
    Ref<IASN1Type> info;
    // Each call makes a new, empty object, so certification information filled in earlier is
    // replaced, not reset in place. request_ is not touched.
    uint32_t rc = info.Create(CertInfoFactory(), QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : SetValue(info.Get());
}

uint32_t UADVCSResponse::CertInfo(Ref<IDVCSCertInfo>* out) {
    return GetCertInfo(out->Out());
}

template <class Op>
uint32_t UADVCSResponse::WithCertInfo(Op op) {
    // The local reference holds the object while op runs. The cast is needed because op uses
    // members of the concrete class, such as ExtensionList(), and an object of another class gives
    // QMK_E_NOINTERFACE without op being called.
    Ref<IDVCSCertInfo> info;
    uint32_t rc = CertInfo(&info);
    if (rc != QMK_OK) return rc;
    auto* certInfo = dynamic_cast<DVCSCertInfo*>(info.Get());
    return certInfo != nullptr ? op(*certInfo) : QMK_E_NOINTERFACE;
}

// Keeps two things: the request object itself in request_, for GetRequest, and its request
// information inside the certification information, which is part of the response. The response
// must therefore hold certification information for the call to succeed.
uint32_t UADVCSResponse::SetRequest(IQmkInterface* request) {
    if (request == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(request, QMK_IID_IASN1Type);
    if (rc != QMK_OK) return rc;
    request_ = std::move(type);
    Ref<IDVCSRequest> standard;
    if (rc = standard.Query(request, QMK_IID_IDVCSRequest); rc != QMK_OK) return rc;
    Ref<IDVCSRequestInfo> info;
    if (rc = standard->GetRequestInformation(info.Out()); rc != QMK_OK) return rc;
    Ref<IDVCSCertInfo> certInfo;
    if (rc = CertInfo(&certInfo); rc != QMK_OK) return rc;
    return certInfo->SetRequestInformation(info.Get());
}

uint32_t UADVCSResponse::GetRequest(IUADVCSRequest** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    Ref<IDVCSRequestInfo> info;
    if (rc = certInfo->GetRequestInformation(info.Out()); rc != QMK_OK) return rc;
    Ref<IQmkInterface> request;
    // A remembered request is reused, so the caller gets back the object passed to SetRequest.
    // Without one, for example in a response that was only decoded, a new UADVCSRequest is made to
    // carry the information.
    if (request_) {
        request = Ref<IQmkInterface>::Share(request_.Get());
    } else if (rc = request.Create(asn1::FactoryOf<UADVCSRequest>(), QMK_IID_IASN1Type);
               rc != QMK_OK) {
        return rc;
    }
    Ref<IDVCSRequest> standard;
    if (rc = standard.Query(request.Get(), QMK_IID_IDVCSRequest); rc != QMK_OK) return rc;
    // The response's own request information is set in either case, so what it holds now wins over
    // what the remembered request contained.
    if (rc = standard->SetRequestInformation(info.Get()); rc != QMK_OK) return rc;
    return request->QueryInterface(QMK_IID_IUADVCSRequest, reinterpret_cast<void**>(out));
}

uint32_t UADVCSResponse::GetMessageImprint(uint8_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    Ref<IDVCSDigestInfo> digest;
    if (rc = certInfo->GetMessageImprint(digest.Out()); rc != QMK_OK) return rc;
    // The first call, with a null buffer, only asks for the length. The caller's array has no size
    // parameter, so a digest of any length other than QMK_DVCS_IMPRINT_BYTES is refused before a
    // byte is written.
    uint32_t length = 0;
    if (rc = digest->GetDigest(nullptr, &length); rc != QMK_OK) return rc;
    if (length != QMK_DVCS_IMPRINT_BYTES) return QMK_E_ENCODING;
    return digest->GetDigest(out, &length);
}

uint32_t UADVCSResponse::SetMessageImprint(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    Ref<IX509Algorithm> algorithm;
    // The algorithm is fixed to kOidGost34311, so the caller must pass a digest of that kind,
    // QMK_DVCS_IMPRINT_BYTES long. The digest information is completed before it is attached, and
    // an earlier failure leaves the old imprint in place.
    if (rc = MakeAlgorithm(kOidGost34311, false, &algorithm); rc != QMK_OK) return rc;
    Ref<DVCSDigestInfo> digest;
    if (rc = MakeObject(&digest); rc != QMK_OK) return rc;
    if (rc = digest->SetDigestAlgorithm(algorithm.Get()); rc != QMK_OK) return rc;
    if (rc = digest->SetDigest(in, QMK_DVCS_IMPRINT_BYTES); rc != QMK_OK) return rc;
    return certInfo->SetMessageImprint(static_cast<IDVCSDigestInfo*>(digest.Get()));
}

uint32_t UADVCSResponse::GetSerialNumber(uint8_t* out) {
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    // The array comes without a size and must have room for QMK_DVCS_SERIAL_BYTES; the lambda only
    // fits the interface method to the shared fixed-width reader.
    return structures::accessors::GetFixedUnsigned(
        [&](uint8_t* buf, uint32_t* length, uint32_t size) {
            return certInfo->GetSerialNumber(buf, length, size);
        },
        out, QMK_DVCS_SERIAL_BYTES);
}

uint32_t UADVCSResponse::SetSerialNumber(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    return WithCertInfo([&](DVCSCertInfo& info) { return info.SetSerialNumber(in, QMK_DVCS_SERIAL_BYTES); });
}

uint32_t UADVCSResponse::GetResponseTime(SYSTEMTIME* time) {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.GetResponseTime(time); });
}

uint32_t UADVCSResponse::SetResponseTime(const SYSTEMTIME* time) {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.SetResponseTime(time); });
}

uint32_t UADVCSResponse::GetStatus(int32_t* status, int32_t* failInfo) {
    return WithCertInfo(
        [&](DVCSCertInfo& info) { return structures::ReadStatus(info, status, failInfo); });
}

uint32_t UADVCSResponse::SetStatus(int32_t status, int32_t failInfo) {
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    if (rc = certInfo->SetStatus(status); rc != QMK_OK) return rc;
    // Failure information goes with a nonzero status only. After SetStatus(2, 1), a call of
    // SetStatus(0, 1) removes the stored 1 and ignores the new one, so an old reason does not
    // outlive the failure.
    return status != 0 ? certInfo->SetFailInfo(failInfo) : certInfo->RemoveFailInfo();
}

uint32_t UADVCSResponse::GetStatusTokenCount(int32_t* count) {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.GetCertCount(count); });
}

uint32_t UADVCSResponse::GetStatusToken(int32_t index, int32_t* status, int32_t* failInfo) {
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    // The status sits two levels down: the entry at index is a chain, the chain's target is a
    // token, and the token holds the status.
    Ref<IDVCSTargetEtcChain> chain;
    if (rc = certInfo->GetCert(index, chain.Out()); rc != QMK_OK) return rc;
    Ref<IDVCSCertEtcToken> token;
    if (rc = chain->GetTarget(token.Out()); rc != QMK_OK) return rc;
    return token->GetStatusInfo(status, failInfo);
}

// Builds the entry from the inside out, token first, then the chain around it, and touches the
// list only in the last step. A failure on the way leaves the list as it was.
uint32_t UADVCSResponse::InsertToken(int32_t index, int32_t status, int32_t failInfo) {
    Ref<IDVCSCertInfo> certInfo;
    uint32_t rc = CertInfo(&certInfo);
    if (rc != QMK_OK) return rc;
    Ref<DVCSCertEtcToken> token;
    if (rc = MakeObject(&token); rc != QMK_OK) return rc;
    // The middle argument is 1 for a nonzero status and 0 for status 0, matching the rule in
    // SetStatus that failure information belongs to a nonzero status.
    if (rc = token->SetStatusInfo(status, status != 0 ? 1 : 0, failInfo); rc != QMK_OK) return rc;
    Ref<DVCSTargetEtcChain> chain;
    if (rc = MakeObject(&chain); rc != QMK_OK) return rc;
    if (rc = chain->SetTarget(static_cast<IDVCSCertEtcToken*>(token.Get())); rc != QMK_OK)
        return rc;
    auto* element = static_cast<IDVCSTargetEtcChain*>(chain.Get());
    // A negative index means append; AddStatusToken relies on this by passing -1.
    return index < 0 ? certInfo->AddCert(element) : certInfo->InsertCert(element, index);
}

uint32_t UADVCSResponse::AddStatusToken(int32_t status, int32_t failInfo) {
    return InsertToken(-1, status, failInfo);
}

uint32_t UADVCSResponse::InsertStatusToken(int32_t index, int32_t status, int32_t failInfo) {
    // Without this check a negative index from the caller would reach InsertToken as its append
    // marker and silently add the token at the end.
    if (index < 0) return QMK_E_INVALIDARG;
    return InsertToken(index, status, failInfo);
}

uint32_t UADVCSResponse::RemoveStatusToken(int32_t index) {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.RemoveCert(index); });
}

uint32_t UADVCSResponse::RemoveAllStatusTokens() {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.RemoveAllCerts(); });
}

// The extension slots work on the certification information's list, whose
// elements are UAExtension objects.
uint32_t UADVCSResponse::GetExtensionCount(int32_t* count) {
    return WithCertInfo([&](DVCSCertInfo& info) { return info.GetExtensionCount(count); });
}

uint32_t UADVCSResponse::GetExtension(int32_t index, IUAExtension** out) {
    // Cleared before the lookup because WithCertInfo can return without running the lambda, and
    // the caller must not find an old pointer then.
    if (out != nullptr) *out = nullptr;
    return WithCertInfo(
        [&](DVCSCertInfo& info) { return ExtensionList::Get(info.ExtensionList(), index, out); });
}

uint32_t UADVCSResponse::GetExtensionByCode(int32_t code, IUAExtension** out) {
    if (out != nullptr) *out = nullptr;
    return WithCertInfo([&](DVCSCertInfo& info) {
        // The lookups by code and by OID in this class, whether they get, find or remove, use
        // kByText, so they agree on which extension matches. Change the mode in one and a found
        // extension may no longer be the one removed.
        return ExtensionList::GetByCode(info.ExtensionList(), ExtensionSearch::kByText, code, out);
    });
}

uint32_t UADVCSResponse::GetExtensionByOID(const char* oid, IUAExtension** out) {
    if (out != nullptr) *out = nullptr;
    return WithCertInfo([&](DVCSCertInfo& info) {
        return ExtensionList::GetByOID(info.ExtensionList(), ExtensionSearch::kByText, oid, out);
    });
}

uint32_t UADVCSResponse::FindExtensionByCode(int32_t code, int32_t* index) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        return ExtensionList::FindByCode(info.ExtensionList(), ExtensionSearch::kByText, code,
                                         index);
    });
}

uint32_t UADVCSResponse::FindExtensionByOID(const char* oid, int32_t* index) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        return ExtensionList::FindByOID(info.ExtensionList(), ExtensionSearch::kByText, oid,
                                        index);
    });
}

uint32_t UADVCSResponse::AddExtension(IQmkInterface* extension) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        // Appending is an insert at the current count: with three extensions the index is 3, one
        // past the last.
        return ExtensionList::Insert(info.ExtensionList(), extension,
                                     info.ExtensionList().ElementCount());
    });
}

uint32_t UADVCSResponse::InsertExtension(IQmkInterface* extension, int32_t index) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        // The index goes on unchecked, unlike in InsertStatusToken, so its range is a matter for
        // ExtensionList::Insert.
        return ExtensionList::Insert(info.ExtensionList(), extension, index);
    });
}

uint32_t UADVCSResponse::RemoveExtension(int32_t index) {
    // Removal by position needs no match on code or OID, so it goes straight to the certification
    // information's own method.
    return WithCertInfo([&](DVCSCertInfo& info) { return info.RemoveExtension(index); });
}

uint32_t UADVCSResponse::RemoveExtensionByCode(int32_t code) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        return ExtensionList::RemoveByCode(info.ExtensionList(), ExtensionSearch::kByText, code);
    });
}

uint32_t UADVCSResponse::RemoveExtensionByOID(const char* oid) {
    return WithCertInfo([&](DVCSCertInfo& info) {
        return ExtensionList::RemoveByOID(info.ExtensionList(), ExtensionSearch::kByText, oid);
    });
}

uint32_t UADVCSResponse::RemoveAllExtensions() {
    // Empties the list inside the certification information, which itself stays selected with its
    // other fields.
    return WithCertInfo([&](DVCSCertInfo& info) { return info.RemoveAllExtensions(); });
}

}  // namespace qmk::national
