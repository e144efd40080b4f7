// Interfaces of the OCTET STRING, BIT STRING, character strings and times values.
#ifndef QMK_ASN1_STRINGS_H
#define QMK_ASN1_STRINGS_H

#include "qmk/asn1_type.h"

#endif
