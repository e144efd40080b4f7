/*
 * Counts a collection's elements and appends to it, taking the new element through its IASN1Type
 * interface.
 */
#include "structures/cms/lists.h"

#include "frame/ref.h"
#include "qmk/ids.h"

namespace qmk::structures::cms_lists {

uint32_t Count(asn1::ASN1CollectionOf& list, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = list.ElementCount();
    return QMK_OK;
}

uint32_t Append(asn1::ASN1CollectionOf& list, IQmkInterface* element) {
    if (element == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    if (uint32_t rc = type.Query(element, QMK_IID_IASN1Type); rc != QMK_OK) return rc;
    // The count is the index just past the last element.
    return list.Insert(type.Get(), list.ElementCount());
}

}  // namespace qmk::structures::cms_lists
