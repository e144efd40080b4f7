#include "national/certs/extension_request.h"

#include <cstring>

#include "frame/ref.h"
#include "national/certs/extension_list.h"
#include "national/certs/extension_registry.h"

namespace qmk::national {

namespace {

// The typed triples of a request: rule of their Set, value of their Get
// when absent.
constexpr TypedExtension kRequestExtensions[] = {
    {QMK_EXT_AUTHORITY_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_BASIC_CONSTRAINTS, CriticalRule::kAlways, AbsentValue::kAbsent},
    {QMK_EXT_CERT_POLICIES, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_CRL_DISTR_POINTS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_FRESHEST_CRL, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_DSTU_PUBLIC_KEY, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_PUBLIC_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_EXT_KEY_USAGE, CriticalRule::kAlways, AbsentValue::kAbsent},
    {QMK_EXT_INVALIDITY_DATE, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_KEY_USAGE, CriticalRule::kAlways, AbsentValue::kKeyUsage0x60},
    {QMK_EXT_KEY_USAGE_PERIOD, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_QC_STATEMENTS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_ALT_NAME, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJ_DIR_ATTRS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
};

// The request searches registered types only and passes over the others.
constexpr ExtensionSearch kRequestSearch = ExtensionSearch::kRegisteredSkipUnregistered;

}  // namespace

UAExtensionRequest::UAExtensionRequest() {
    SetElementTypeOf(asn1::FactoryOf<UAExtension>(), 0);
}

uint32_t UAExtensionRequest::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUAExtensionRequest:
        case QMK_IID_IUAExtensionRequestEx:
            return GiveInterface<IUAExtensionRequestEx>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UAExtensionRequest::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAExtensionRequest::GetExtension(int32_t index, IUAExtension** out) {
    return GetElementAs(index, QMK_IID_IUAExtension, reinterpret_cast<void**>(out));
}

uint32_t UAExtensionRequest::FindExtensionByOID(const char* oid, int32_t* index) {
    return ExtensionList::FindByOID(*this, kRequestSearch, oid, index);
}

uint32_t UAExtensionRequest::AddExtension(int32_t code, int32_t critical, IQmkInterface* value) {
    return InsertNew(ElementCount(), code, critical, value);
}

uint32_t UAExtensionRequest::InsertExtension(int32_t index, int32_t code, int32_t critical,
                                             IQmkInterface* value) {
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    return InsertNew(index, code, critical, value);
}

uint32_t UAExtensionRequest::InsertNew(int32_t index, int32_t code, int32_t critical,
                                       IQmkInterface* value) {
    Ref<IUAExtension> extension;
    uint32_t rc = CreateExtensionByCode(code, extension.Out());
    if (rc == QMK_OK) rc = extension->SetCritical(critical);
    if (rc == QMK_OK) rc = extension->SetValue(value);
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(extension.Get(), QMK_IID_IASN1Type);
    return rc != QMK_OK ? rc : Insert(type.Get(), index);
}

uint32_t UAExtensionRequest::GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) {
    ListOwner list(*this, kRequestSearch);
    return GetKeyExtension(list, key, bits);
}

uint32_t UAExtensionRequest::SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) {
    ListOwner list(*this, kRequestSearch);
    return SetKeyExtension(list, kRequestExtensions, key, bits);
}

uint32_t UAExtensionRequest::GetTyped(int32_t code, IQmkInterface** out) {
    ListOwner list(*this, kRequestSearch);
    return GetTypedExtension(list, kRequestExtensions, code, out);
}

uint32_t UAExtensionRequest::SetTyped(int32_t code, IQmkInterface* value) {
    ListOwner list(*this, kRequestSearch);
    return SetTypedExtension(list, kRequestExtensions, code, value);
}

}  // namespace qmk::national
