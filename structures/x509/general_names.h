// X509GeneralNames: a list of general names, filled and read through its
// runtime base by the classes that hold it.
//
//   GeneralNames ::= SEQUENCE OF GeneralName
#ifndef QMK_STRUCTURES_X509_GENERAL_NAMES_H
#define QMK_STRUCTURES_X509_GENERAL_NAMES_H

#include "asn1/sequence_of.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kGeneralNamesTraits{QMK_IID_IX509GeneralNames};

class X509GeneralNames : public Structure<X509GeneralNames, asn1::ASN1SequenceOf, IX509GeneralNames,
                                          kGeneralNamesTraits> {
public:
    X509GeneralNames();
};

}  // namespace qmk::structures

#endif
