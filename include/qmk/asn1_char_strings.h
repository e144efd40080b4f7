// Interfaces of the character string values.
#ifndef QMK_ASN1_CHAR_STRINGS_H
#define QMK_ASN1_CHAR_STRINGS_H

#include "qmk/asn1_type.h"

#endif
