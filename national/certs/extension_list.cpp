/*
 * Turns an extension code or OID into an index in a SEQUENCE OF, and that index into a shared
 * element or a removal. Calls by code first map the code to its registry OID and then join the
 * path by OID, so both obey the same search policy. FindByOID picks the walk: a plain match on the
 * extnID text, or FindRegistered, which asks each element for its type code. Nothing is kept
 * between calls, so an index is good only until the list next changes.
 */
#include "national/certs/extension_list.h"

#include <cstring>

#include "frame/ref.h"
#include "national/certs/extension_registry.h"
#include "qmk/x509.h"
#include "structures/x509/revoked.h"

namespace qmk::national {

namespace {

using Standard = structures::X509Revoked::Extensions;

uint32_t Refuse(IUAExtension** out, uint32_t rc) {
    if (out != nullptr) *out = nullptr;
    return rc;
}

// The registry policies: the first registered element whose row's OID is
// `oid`. An element of an unregistered type (its code reads 12) ends the
// search or is passed over.
uint32_t FindRegistered(ExtensionList::List& list, bool stopAtUnregistered, const char* oid,
                        int32_t* index) {
    if (oid == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    for (int32_t i = 0; i < list.ElementCount(); ++i) {
        Ref<IUAExtension> extension;
        uint32_t rc = ExtensionList::Get(list, i, extension.Out());
        if (rc != QMK_OK) return rc;
        int32_t code = 0;
        rc = extension->GetCode(&code);
        if (rc == QMK_E_CONTEXTMASK) {
            // Gives 11 even when a match stands further on: with an unregistered type at index 0
            // and the wanted one at index 1, this policy finds nothing, while the skipping one
            // returns 1.
            if (stopAtUnregistered) return QMK_E_ABSENT;
            continue;
        }
        if (rc != QMK_OK) return rc;
        // The element's code is mapped back to its row, so the text compared with `oid` is the
        // registry's.
        const TypeRow* row = ExtensionRegistry().RowByCode(code);
        if (row != nullptr && std::strcmp(row->oid, oid) == 0) {
            *index = i;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

}  // namespace

uint32_t ExtensionList::Get(List& list, int32_t index, IUAExtension** out) {
    return list.GetElementAs(index, QMK_IID_IUAExtension, reinterpret_cast<void**>(out));
}

uint32_t ExtensionList::FindByOID(List& list, ExtensionSearch search, const char* oid,
                                  int32_t* index) {
    switch (search) {
        case ExtensionSearch::kByText:
            return Standard::Find(list, oid, index);
        case ExtensionSearch::kRegisteredStopAtUnregistered:
            return FindRegistered(list, true, oid, index);
        case ExtensionSearch::kRegisteredSkipUnregistered:
            return FindRegistered(list, false, oid, index);
    }
    // Reached only by a value outside the enumeration, since each case returns.
    return QMK_E_INVALIDARG;
}

uint32_t ExtensionList::FindByCode(List& list, ExtensionSearch search, int32_t code,
                                   int32_t* index) {
    const TypeRow* row = ExtensionRegistry().RowByCode(code);
    // A code without a row gives 2 before the list is read, which keeps it apart from the 11 of a
    // search that found nothing.
    if (row == nullptr) return QMK_E_INVALIDARG;
    return FindByOID(list, search, row->oid, index);
}

uint32_t ExtensionList::GetByOID(List& list, ExtensionSearch search, const char* oid,
                                 IUAExtension** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t index = 0;
    uint32_t rc = FindByOID(list, search, oid, &index);
    return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
}

uint32_t ExtensionList::GetByCode(List& list, ExtensionSearch search, int32_t code,
                                  IUAExtension** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t index = 0;
    uint32_t rc = FindByCode(list, search, code, &index);
    return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
}

uint32_t ExtensionList::Insert(List& list, IQmkInterface* extension, int32_t index) {
    if (extension == nullptr) return QMK_E_INVALIDARG;
    // The Ref keeps the queried reference alive until Insert has returned; a failed query leaves
    // the list untouched.
    Ref<IX509Extension> view;
    uint32_t rc = view.Query(extension, QMK_IID_IX509Extension);
    return rc != QMK_OK ? rc : Standard::Insert(list, view.Get(), index);
}

uint32_t ExtensionList::RemoveByOID(List& list, ExtensionSearch search, const char* oid) {
    int32_t index = 0;
    uint32_t rc = FindByOID(list, search, oid, &index);
    // Removes one element only; a later duplicate stays and becomes the next search's match.
    return rc != QMK_OK ? rc : list.Remove(index);
}

uint32_t ExtensionList::RemoveByCode(List& list, ExtensionSearch search, int32_t code) {
    int32_t index = 0;
    uint32_t rc = FindByCode(list, search, code, &index);
    return rc != QMK_OK ? rc : list.Remove(index);
}

}  // namespace qmk::national
