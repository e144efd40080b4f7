// Interfaces of the SEQUENCE, SET, SEQUENCE OF, SET OF, CHOICE and ANY values.
#ifndef QMK_ASN1_CONSTRUCTED_H
#define QMK_ASN1_CONSTRUCTED_H

#include "qmk/asn1_type.h"

#endif
