// Interfaces of the OCTET STRING, BIT STRING, character string and time values.
#ifndef QMK_ASN1_STRINGS_H
#define QMK_ASN1_STRINGS_H

#include "qmk/asn1_char_strings.h"
#include "qmk/asn1_octets_times.h"

#endif
