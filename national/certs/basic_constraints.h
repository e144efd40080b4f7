// UABasicConstraints: the basicConstraints extension value.
//
//   BasicConstraints ::= SEQUENCE {
//       cA                 BOOLEAN DEFAULT FALSE,
//       pathLenConstraint  INTEGER (0..MAX) OPTIONAL }
//
// cA is present exactly when set TRUE; a decoded explicit FALSE stays
// present and is written again. Both members are absent in a new value
// (30 00).
#ifndef QMK_NATIONAL_CERTS_BASIC_CONSTRAINTS_H
#define QMK_NATIONAL_CERTS_BASIC_CONSTRAINTS_H

#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kBasicConstraintsTraits{QMK_IID_IUABasicConstraints};

class UABasicConstraints final
    : public structures::Structure<UABasicConstraints, asn1::ASN1Sequence, IUABasicConstraints,
                                   kBasicConstraintsTraits> {
public:
    UABasicConstraints();

    uint32_t GetCA(int32_t* ca) override;
    uint32_t SetCA(int32_t ca) override;
    uint32_t GetPathLen(int32_t* length) override;
    uint32_t SetPathLen(int32_t length) override;
    uint32_t RemovePathLen() override;

private:
    asn1::ASN1Boolean ca_;
    asn1::ASN1Integer pathLen_;
};

}  // namespace qmk::national

#endif
