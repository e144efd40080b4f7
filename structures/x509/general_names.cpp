/*
 * Sets X509GeneralName as the list's element type; the sequence base does the rest.
 */
#include "structures/x509/general_names.h"

#include "structures/x509/general_name.h"

namespace qmk::structures {

X509GeneralNames::X509GeneralNames() {
    SetNewElementType(asn1::FactoryOf<X509GeneralName>(), 0);
}

}  // namespace qmk::structures
