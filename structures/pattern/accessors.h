// The accessor families of the structure classes: each slot of a class
// interface is one call naming its member and family, e.g.
//
//   uint32_t GetSerialNumber(uint8_t* b, uint32_t* l, uint32_t s) override {
//       return accessors::GetUnsigned(serial_, b, l, s);
//   }
//
// Codes pass through from the runtime operation unchanged. Optional members
// are named by their parent collection and the member itself. The list
// family lives in list_accessors.h; the name-text family is X509Name's own
// GetText, SetText, Assign and GetEmbedded below.
#ifndef QMK_STRUCTURES_PATTERN_ACCESSORS_H
#define QMK_STRUCTURES_PATTERN_ACCESSORS_H

#include <cstdint>

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/collection.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/type_ptr.h"

namespace qmk::structures::accessors {

using asn1::ASN1Any;
using asn1::ASN1BitString;
using asn1::ASN1BitStringX;
using asn1::ASN1Choice;
using asn1::ASN1Collection;
using asn1::ASN1TypePtr;

// 1. Scalars: one required primitive member.
template <class M>
uint32_t GetInt(M& member, int32_t* out) {
    return member.GetInt(out);
}
template <class M>
uint32_t SetInt(M& member, int32_t value) {
    return member.SetInt(value);
}
// INTEGER as unsigned big-endian bytes right-aligned in `size` (serials).
template <class M>
uint32_t GetUnsigned(M& member, uint8_t* buf, uint32_t* length, uint32_t size) {
    return member.GetUnsigned(buf, length, size);
}
// The same into exactly `size` bytes (a fixed serial field) through
// `get(buf, length, size)`, a GetUnsigned: 2 when the number needs more,
// with nothing written.
template <class Get>
uint32_t GetFixedUnsigned(Get get, uint8_t* buf, uint32_t size) {
    if (buf == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = get(static_cast<uint8_t*>(nullptr), &length, size);
    if (rc != QMK_OK) return rc;
    if (length > size) return QMK_E_INVALIDARG;
    return get(buf, &length, size);
}
template <class M>
uint32_t SetUnsigned(M& member, const uint8_t* bytes, uint32_t length) {
    return member.SetUnsigned(bytes, length);
}
// An unsigned big-endian number (a serial) as a positive INTEGER: leading
// zero bytes go and a 0x00 stands before a set top bit, so a 20-byte serial
// that starts at 0x80 or above is not stored as a negative number. 2 for a
// null buffer with a length.
uint32_t SetPositive(asn1::ASN1Integer& member, const uint8_t* bytes, uint32_t length);
// Dotted text of an OBJECT IDENTIFIER; bytes of an OCTET STRING; the int of
// a BOOLEAN or ENUMERATED; signed INTEGER bytes. A null buffer sizes.
template <class M, class... Args>
uint32_t GetValue(M& member, Args... args) {
    return member.GetValue(args...);
}
template <class M, class... Args>
uint32_t SetValue(M& member, Args... args) {
    return member.SetValue(args...);
}
// The int of a BOOLEAN or ENUMERATED.
template <class M>
uint32_t GetValue(M& member, int32_t* out) {
    return member.GetValue(out);
}

// 2. Optional members: presence flag of `member` inside `parent`.
uint32_t Has(const ASN1Collection& parent, const IASN1Type& member, int32_t* present);
// Marks `member` absent; its value stays and is written again once present.
uint32_t Remove(ASN1Collection& parent, const IASN1Type& member);
// Sets the presence from a condition (members present iff a value holds).
uint32_t SetPresentIf(ASN1Collection& parent, const IASN1Type& member, bool present);
// 11 when absent, else `get()`.
template <class Get>
uint32_t GetIfPresent(const ASN1Collection& parent, const IASN1Type& member, Get get) {
    int32_t present = 0;
    uint32_t rc = Has(parent, member, &present);
    if (rc != QMK_OK) return rc;
    return present != 0 ? get() : QMK_E_ABSENT;
}
// Marks present, then `set()`.
template <class Set>
uint32_t SetAndMark(ASN1Collection& parent, const IASN1Type& member, Set set) {
    uint32_t rc = SetPresentIf(parent, member, true);
    return rc != QMK_OK ? rc : set();
}

// 3. Holders: the held object asked for `iid` (created from the stored type
// identity on first use; 257 without one).
uint32_t GetHeld(ASN1TypePtr& holder, int32_t iid, void** out);
// Holds `object` (asked for 275), shared: later changes show in the
// structure. 2 for a null object.
uint32_t SetHeld(ASN1TypePtr& holder, IQmkInterface* object);

// 4. Embedded structures: the member itself through its id 1, with a new
// reference (its count is the container's, so it keeps it alive).
uint32_t GetEmbedded(IASN1Type& member, void** out);
// Copies `source` into `member` through DER: 2 for a null source, 3
// without memory, else the first Encode or Decode code.
uint32_t CopyThroughDer(IQmkInterface* source, IASN1Type& member);
// The same for a tagged member that also takes a source of its type under
// another tag word (an untagged list copied into an [n] EXPLICIT one): the
// bytes are decoded under the source's tag word, then the member's own is
// put back.
uint32_t CopyThroughDerAnyTag(IQmkInterface* source, IASN1Type& member);

// 6. Times: the chosen value of a Time CHOICE (the runtime's code when none).
uint32_t GetTime(ASN1Choice& choice, SYSTEMTIME* out);
// A new UTCTime for the years 1950-2049, else a GeneralizedTime, becomes the
// chosen value. 2 for a null time or one neither form holds.
uint32_t SetTime(ASN1Choice& choice, const SYSTEMTIME* time);
// Makes `value` (asked for 275, shared) the chosen value of `choice`; 2 when
// it is null or of no alternative.
uint32_t SetHeldChoice(ASN1Choice& choice, IQmkInterface* value);

// 8. Values carried as another encoding (ANY, OCTET STRING): a new object of
// the type identity decoded from the stored bytes (257 none, 259 not whole).
template <class M>
uint32_t GetValueAs(M& member, QmkCreateFunction create, int32_t tagWord, int32_t iid, void** out) {
    return member.GetValueAs(create, tagWord, iid, out);
}
// Decodes the stored bytes into `object` (asked for 275; 2 when null).
uint32_t DecodeInto(ASN1Any& member, IQmkInterface* object);
uint32_t DecodeInto(asn1::ASN1OctetString& member, IQmkInterface* object);
// Stores the DER of `object` (asked for 275; 2 when null); it is not kept.
uint32_t SetFrom(ASN1Any& member, IQmkInterface* object);
uint32_t SetFrom(asn1::ASN1OctetString& member, IQmkInterface* object);
// Stores ready DER bytes.
inline uint32_t SetEncoded(ASN1Any& member, const uint8_t* der, uint32_t length) {
    return member.SetEncoded(der, length);
}

// 9. Bit strings. Whole-byte strings (keys, signatures): all stored bytes
// and 8 bits per byte; store the first ceil(bits / 8) bytes.
uint32_t GetBits(ASN1BitStringX& member, uint8_t* buf, int32_t* bits);
uint32_t SetBits(ASN1BitStringX& member, const uint8_t* buf, int32_t bits);
// The same with an inner OCTET STRING stripped or added (the lengths then
// count the octets inside).
uint32_t GetWrapped(ASN1BitStringX& member, uint8_t* buf, int32_t* bits, int32_t unwrap);
uint32_t SetWrapped(ASN1BitStringX& member, const uint8_t* buf, int32_t bits, int32_t wrap);
// Named-bit strings (unique identifiers, failure bits): bit order and bit
// length as the runtime keeps them.
uint32_t GetBits(ASN1BitString& member, uint8_t* buf, int32_t* bits);
uint32_t SetBits(ASN1BitString& member, const uint8_t* buf, int32_t bits);

}  // namespace qmk::structures::accessors

#endif
