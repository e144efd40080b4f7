// UADVCSRequest and UADVCSResponse: the DVCS messages of the national
// profile over the standard DVCS structures. The request always asks for
// verification of a signed document (service 2); the response holds a
// certification information whose extensions are UAExtension objects, or
// an error notice. Neither class signs or verifies.
#ifndef QMK_NATIONAL_CMS_DVCS_H
#define QMK_NATIONAL_CMS_DVCS_H

#include "frame/object.h"
#include "frame/ref.h"
#include "national/certs/extension_list.h"
#include "qmk/dvcs.h"
#include "structures/dvcs/dvcs.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

// The certification information of the national response: the standard one
// with UAExtension elements.
class UADVCSCertInfo final : public structures::DVCSCertInfo {
public:
    UADVCSCertInfo();
    uint32_t GetFactory(QmkCreateFunction* out) override;
};

// This is a template argument of the request class below, so it has to stay a constant defined
// before it. The national identifier stands in ids and the standard request's in baseIid.
inline constexpr structures::BesideTraits kUADVCSRequestTraits{.ids = {QMK_IID_IUADVCSRequest},
                                                               .baseIid = QMK_IID_IDVCSRequest};

// The time and extension methods dereference info_ without a check, so the constructor has to set
// it or throw. Index lookups, searches and insertions go through ExtensionList, while the count,
// removal by index and removal of the whole list are left to the request information itself.
class UADVCSRequest final
    : public structures::BufferedBeside<UADVCSRequest, IUADVCSRequest, structures::DVCSRequest,
                                        kUADVCSRequestTraits> {
public:
    // QmkException (3) without memory.
    UADVCSRequest();

    using DVCSRequest::GetData;

    // A GetData declared here hides the base's overloads of that name; the using-declaration above
    // brings them back.
    uint32_t GetData(ByteBuffer* out) override;
    // The methods below read info_ and not the base, so the data set here reaches them only while
    // both hold the same request information.
    uint32_t SetData(const ByteBuffer* in) override;
    uint32_t GetRequestTime(SYSTEMTIME* time) override { return info_->GetRequestTime(time); }
    uint32_t SetRequestTime(const SYSTEMTIME* time) override {
        return info_->SetRequestTime(time);
    }
    uint32_t GetExtensionCount(int32_t* count) override { return info_->GetExtensionCount(count); }
    uint32_t GetExtension(int32_t index, IUAExtension** out) override {
        return ExtensionList::Get(List(), index, out);
    }
    // Finding, getting and removing by code or identifier pass the same kByText mode, so that for
    // one key they agree on the extension they mean. Keep the mode equal in all of them.
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override {
        return ExtensionList::GetByCode(List(), ExtensionSearch::kByText, code, out);
    }
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override {
        return ExtensionList::GetByOID(List(), ExtensionSearch::kByText, oid, out);
    }
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override {
        return ExtensionList::FindByCode(List(), ExtensionSearch::kByText, code, index);
    }
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override {
        return ExtensionList::FindByOID(List(), ExtensionSearch::kByText, oid, index);
    }
    // The element count is the position after the last element: with three extensions in the list
    // the new one goes in at index 3.
    uint32_t AddExtension(IQmkInterface* extension) override {
        return ExtensionList::Insert(List(), extension, List().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return ExtensionList::Insert(List(), extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return info_->RemoveExtension(index); }
    uint32_t RemoveExtensionByCode(int32_t code) override {
        return ExtensionList::RemoveByCode(List(), ExtensionSearch::kByText, code);
    }
    uint32_t RemoveExtensionByOID(const char* oid) override {
        return ExtensionList::RemoveByOID(List(), ExtensionSearch::kByText, oid);
    }
    uint32_t RemoveAllExtensions() override { return info_->RemoveAllExtensions(); }

private:
    // The reference points into the object info_ holds and must not outlive it.
    ExtensionList::List& List() noexcept { return info_->ExtensionList(); }

    // The request information the constructor made; the base holds it too.
    Ref<structures::DVCSRequestInfo> info_;
};

inline constexpr structures::BesideTraits kUADVCSResponseTraits{.ids = {QMK_IID_IUADVCSResponse},
                                                                .baseIid = QMK_IID_IDVCSResponse};

// The response is a choice between a certification information and an error notice. The private
// helpers CertInfo and WithCertInfo serve the methods that need the first, and report a code when
// it is not the selected alternative.
class UADVCSResponse final
    : public structures::BufferedBeside<UADVCSResponse, IUADVCSResponse, structures::DVCSResponse,
                                        kUADVCSResponseTraits> {
public:
    // QmkException with the code of declaring the alternatives.
    UADVCSResponse();

    using DVCSResponse::SetCertInfo;

    uint32_t IsError(int32_t* isError) override { return IsErrorNotice(isError); }
    uint32_t GetError(int32_t* status, int32_t* failInfo) override;
    uint32_t SetError(int32_t status, int32_t failInfo) override;
    // This overload takes no argument; the using-declaration above keeps the base's SetCertInfo
    // visible beside it.
    uint32_t SetCertInfo() override;
    uint32_t GetRequest(IUADVCSRequest** out) override;
    uint32_t SetRequest(IQmkInterface* request) override;
    // No length travels with the pointer, here or in the serial number methods, so the caller's
    // array must have the full size the interface fixes.
    uint32_t GetMessageImprint(uint8_t* out) override;
    uint32_t SetMessageImprint(const uint8_t* in) override;
    uint32_t GetSerialNumber(uint8_t* out) override;
    uint32_t SetSerialNumber(const uint8_t* in) override;
    uint32_t GetResponseTime(SYSTEMTIME* time) override;
    uint32_t SetResponseTime(const SYSTEMTIME* time) override;
    // DVCS has a status in the certification information and another in the error notice. This
    // pair belongs to the first, GetError and SetError to the second.
    uint32_t GetStatus(int32_t* status, int32_t* failInfo) override;
    uint32_t SetStatus(int32_t status, int32_t failInfo) override;
    uint32_t GetStatusTokenCount(int32_t* count) override;
    uint32_t GetStatusToken(int32_t index, int32_t* status, int32_t* failInfo) override;
    uint32_t AddStatusToken(int32_t status, int32_t failInfo) override;
    // The index comes first here but last in InsertExtension. All three arguments are int32_t, so
    // a call with swapped arguments still compiles.
    uint32_t InsertStatusToken(int32_t index, int32_t status, int32_t failInfo) override;
    uint32_t RemoveStatusToken(int32_t index) override;
    uint32_t RemoveAllStatusTokens() override;
    uint32_t GetExtensionCount(int32_t* count) override;
    uint32_t GetExtension(int32_t index, IUAExtension** out) override;
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override;
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override;
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override;
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override;
    uint32_t AddExtension(IQmkInterface* extension) override;
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override;
    uint32_t RemoveExtension(int32_t index) override;
    uint32_t RemoveExtensionByCode(int32_t code) override;
    uint32_t RemoveExtensionByOID(const char* oid) override;
    uint32_t RemoveAllExtensions() override;

private:
    // The selected certification information: 7 while an error notice is
    // selected, 257 when nothing is.
    uint32_t CertInfo(Ref<IDVCSCertInfo>* out);
    // `op` on the certification information as the class that holds the
    // extensions.
    template <class Op>
    uint32_t WithCertInfo(Op op);
    uint32_t InsertToken(int32_t index, int32_t status, int32_t failInfo);

    // Held through the general ASN.1 interface, not as IUADVCSRequest, so code that needs the
    // request's own methods has to obtain that interface first.
    Ref<IASN1Type> request_;
};

}  // namespace qmk::national

#endif
