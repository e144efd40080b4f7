// The list slots the CMS structures share over a SEQUENCE OF or SET OF
// member: its count, and appending an element given by the host.
#ifndef QMK_STRUCTURES_CMS_LISTS_H
#define QMK_STRUCTURES_CMS_LISTS_H

#include "asn1/collection_of.h"
#include "qmk/types.h"

namespace qmk::structures::cms_lists {

// The number of elements; 2 for a null `count`.
uint32_t Count(asn1::ASN1CollectionOf& list, int32_t* count);
// Appends `element` (asked for 275, shared); 2 for a null one or one of
// another type identity than the list's.
uint32_t Append(asn1::ASN1CollectionOf& list, IQmkInterface* element);

}  // namespace qmk::structures::cms_lists

#endif
