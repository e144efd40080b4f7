// The ASN.1 runtime interfaces a host sees (ids 257-276).
#ifndef QMK_ASN1_H
#define QMK_ASN1_H

#include "qmk/asn1_constructed.h"
#include "qmk/asn1_scalars.h"
#include "qmk/asn1_strings.h"
#include "qmk/asn1_type.h"

#endif
