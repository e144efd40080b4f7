// Checking decoded bytes without making values from them.
//
// A list decoded from the decode's copy checks each element, and an empty
// holder its bytes, as a value of the element type would decode them, and
// makes the values only when something first reaches them (asn1/DESIGN.md).
// The check gives every code that decode would. A value class whose content
// rule is listed here is checked over the bytes alone; a class that checks
// over bytes overrides ProtoType::CheckElement; any other class is checked
// by decoding into a value the running decode lends (CheckingValue).
#ifndef QMK_ASN1_CHECK_H
#define QMK_ASN1_CHECK_H

#include <cstdint>

#include "qmk/asn1_type.h"

namespace qmk::asn1 {

// Whether the value a check stands for could be made and given its tag word.
enum class CheckMade { kMade, kNotMade, kTagRefused };

// Checks the element at the front of `data` as `value` (a checking value,
// or a member of one) would decode it: its CheckElement, a holder's check,
// or Decode for a value of another implementation.
uint32_t CheckValue(IASN1Type* value, const uint8_t* data, uint32_t length, uint32_t* consumed);

// Checks the element at the front of `data` as a new value of the identity
// (create, tagWord) would decode it. With `sameIdentity` the made value must
// report that identity (else 259). `*made` (when given) says whether a value
// could be made and tagged; when not, the code is the creation's or the
// tag word's.
uint32_t CheckAs(QmkCreateFunction create, int32_t tagWord, bool sameIdentity,
                 const uint8_t* data, uint32_t length, uint32_t* consumed,
                 CheckMade* made = nullptr);

// For a class a check knows by its creation function: `*identifier`
// receives the identifier octet its values start with under `tagWord` (as
// ProtoType::FirstIdentifier gives it), and the answer is true.
bool KnownFirstIdentifier(QmkCreateFunction create, int32_t tagWord, int32_t* identifier);

// The content rule of a primitive value class: the code its DecodeContent
// gives for `length` content octets.
using ContentRule = uint32_t (*)(const uint8_t* content, uint32_t length);

// Checks the element of a primitive value of universal tag `universal` with
// the tag word `tagWord` and the content rule `rule` as its decode would
// (nesting bound, explicit wrapper, identifier, length).
uint32_t CheckPrimitive(int32_t tagWord, uint8_t universal, ContentRule rule, const uint8_t* data,
                        uint32_t length, uint32_t* consumed);

}  // namespace qmk::asn1

#endif
