// Two declared schemas with optional members, CHOICEs, lists and explicit
// tags, for the fuzz targets that decode into declared trees.
#ifndef QMK_FUZZ_SCHEMAS_H
#define QMK_FUZZ_SCHEMAS_H

#include <cstdint>

#include "asn1/any.h"
#include "asn1/boolean.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/set.h"
#include "asn1/set_of.h"
#include "fuzz/tree_build.h"

namespace qmk::asn1::schemas {

using build::Add;
using build::New;

// Record ::= SEQUENCE {
//   version [0] EXPLICIT INTEGER OPTIONAL,
//   id      CHOICE { INTEGER, [1] IMPLICIT OCTET STRING, SEQUENCE OF INTEGER },
//   items   [2] IMPLICIT SET OF ANY OPTIONAL,
//   flag    BOOLEAN OPTIONAL,
//   inner   [3] IMPLICIT SEQUENCE { CHOICE { BOOLEAN, ANY }, INTEGER OPTIONAL } OPTIONAL,
//   rest    ANY OPTIONAL }
inline IASN1Type* Record() {
    auto* record = New<ASN1Sequence>();
    Add(record, New<ASN1Integer>(0x180), 1);
    auto* id = New<ASN1Choice>();
    id->AddAlternative(FactoryOf<ASN1Integer>(), 0);
    id->AddAlternative(FactoryOf<ASN1OctetString>(), 0x81);
    id->AddAlternative(FactoryOf<ASN1Any>(), 0x1A5);
    Add(record, id, 0);
    auto* items = New<ASN1SetOf>(0x82);
    items->SetElementType(FactoryOf<ASN1Any>(), 0);
    Add(record, items, 1);
    Add(record, New<ASN1Boolean>(), 1);
    auto* inner = New<ASN1Sequence>(0x83);
    auto* head = New<ASN1Choice>();
    head->AddAlternative(FactoryOf<ASN1Boolean>(), 0);
    head->AddAlternative(FactoryOf<ASN1Any>(), 0);
    Add(inner, head, 0);
    Add(inner, New<ASN1Integer>(), 1);
    Add(record, inner, 1);
    Add(record, New<ASN1Any>(), 1);
    return record;
}

// Bag ::= SET { INTEGER OPTIONAL, BOOLEAN OPTIONAL, [4] EXPLICIT ANY OPTIONAL,
//               SEQUENCE OF INTEGER OPTIONAL }
inline IASN1Type* Bag() {
    auto* bag = New<ASN1Set>();
    Add(bag, New<ASN1Integer>(), 1);
    Add(bag, New<ASN1Boolean>(), 1);
    Add(bag, New<ASN1Any>(0x184), 1);
    auto* list = New<ASN1SequenceOf>();
    list->SetElementType(FactoryOf<ASN1Integer>(), 0);
    Add(bag, list, 1);
    return bag;
}

}  // namespace qmk::asn1::schemas

#endif
