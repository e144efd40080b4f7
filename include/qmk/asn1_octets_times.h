// Interfaces of the OCTET STRING, BIT STRING and time values.
#ifndef QMK_ASN1_OCTETS_TIMES_H
#define QMK_ASN1_OCTETS_TIMES_H

#include "qmk/asn1_type.h"

#endif
