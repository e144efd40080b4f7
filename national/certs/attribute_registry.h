// The attribute-type registry: the second table over TypeRegistry (see
// extension_registry.h), mapping an attribute type code (0x11xx) to its
// object identifier, the class of its values and the interface id under
// which a value is handed out.
//
// Two rows share "1.3.6.1.4.1.19398.1.1.2.7": a lookup by that identifier
// gives the first, 0x1123; 0x1112 is reached by its code only.
#ifndef QMK_NATIONAL_CERTS_ATTRIBUTE_REGISTRY_H
#define QMK_NATIONAL_CERTS_ATTRIBUTE_REGISTRY_H

#include <cstddef>
#include <cstdint>

#include "national/certs/extension_registry.h"
#include "qmk/national_attributes.h"

namespace qmk::national {

// Number of rows of the attribute-type table.
constexpr size_t kAttributeTypeCount = 32;

// The attribute-type table; its lookups are TypeRegistry's.
const TypeRegistry& AttributeRegistry();

// 0 and a new UAAttribute typed with the row's OID and without values, as
// IUAAttribute; 2 for a code outside the table, else the creation or setter
// code.
uint32_t CreateAttributeByCode(int32_t code, IUAAttribute** out);

}  // namespace qmk::national

#endif
