// Interfaces of the BOOLEAN, INTEGER, ENUMERATED, NULL and OBJECT IDENTIFIER values.
#ifndef QMK_ASN1_SCALARS_H
#define QMK_ASN1_SCALARS_H

#include "qmk/asn1_type.h"

// NULL (id 266): only the slots of IQmkInterface.
struct IASN1Null : IQmkInterface {
protected:
    ~IASN1Null() = default;
};

#endif
