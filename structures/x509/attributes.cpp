/*
 * Makes X509Attribute the class of new elements, with tag word 0.
 */
#include "structures/x509/attributes.h"

#include "structures/x509/attribute.h"

namespace qmk::structures {

X509Attributes::X509Attributes() {
    SetNewElementType(asn1::FactoryOf<X509Attribute>(), 0);
}

}  // namespace qmk::structures
