// X509GeneralName: a general name, read and written as a type number and
// a text.
//
//   GeneralName ::= CHOICE {
//       otherName                  [0] IMPLICIT OtherName,
//       rfc822Name                 [1] IMPLICIT IA5String,
//       dNSName                    [2] IMPLICIT IA5String,
//       directoryName              [4] EXPLICIT Name,
//       uniformResourceIdentifier  [6] IMPLICIT IA5String,
//       iPAddress                  [7] IMPLICIT OCTET STRING }
//
// x400Address [3], ediPartyName [5] and registeredID [8] are no
// alternatives: a name in one of those forms does not decode (259).
#ifndef QMK_STRUCTURES_X509_GENERAL_NAME_H
#define QMK_STRUCTURES_X509_GENERAL_NAME_H

#include "asn1/choice.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kGeneralNameTraits{QMK_IID_IX509GeneralName};

class X509GeneralName
    : public Structure<X509GeneralName, asn1::ASN1Choice, IX509GeneralName, kGeneralNameTraits> {
public:
    X509GeneralName();

    uint32_t GetName(int32_t* type, qmk_wchar_t* buf) override;
    uint32_t SetName(int32_t type, const qmk_wchar_t* text) override;
};

}  // namespace qmk::structures

#endif
