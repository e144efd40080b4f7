/*
 * Builds new extensions into the request's own element list and hands out its interfaces. Adding
 * and inserting meet in InsertNew, which finishes an extension before the list sees it. The key
 * methods wrap the request in a short-lived ListOwner and leave the work to the shared typed
 * functions.
 */
#include "national/certs/extension_request.h"

#include <cstring>

#include "frame/ref.h"
#include "national/certs/extension_list.h"
#include "national/certs/extension_registry.h"

namespace qmk::national {

namespace {

// The request searches registered types only and passes over the others.
constexpr ExtensionSearch kRequestSearch = ExtensionSearch::kRegisteredSkipUnregistered;

}  // namespace

UAExtensionRequest::UAExtensionRequest() {
    // The searches ask elements for IUAExtension, so new elements have to be of this class.
    SetNewElementType(asn1::FactoryOf<UAExtension>(), 0);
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

uint32_t UAExtensionRequest::AddExtension(int32_t code, int32_t critical, IQmkInterface* value) {
    return InsertNew(ElementCount(), code, critical, value);
}

uint32_t UAExtensionRequest::InsertExtension(int32_t index, int32_t code, int32_t critical,
                                             IQmkInterface* value) {
    // An index equal to the count appends: with 3 elements, 0 to 3 pass, while -1 and 4 give 2.
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    return InsertNew(index, code, critical, value);
}

uint32_t UAExtensionRequest::InsertNew(int32_t index, int32_t code, int32_t critical,
                                       IQmkInterface* value) {
    Ref<IUAExtension> extension;
    uint32_t rc = CreateExtensionByCode(code, extension.Out());
    // Each step runs only if the one before succeeded, and the insertion comes last, so a refused
    // value leaves the list as it was.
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
    // The table's row for this code is kKeep, so setting the key does not mark its extension
    // critical.
    return SetKeyExtension(list, kTypedExtensions, key, bits);
}

}  // namespace qmk::national
