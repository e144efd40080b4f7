// The pieces every streaming decode (Decode64) shares: reading a header
// that may be cut short, and the needed-bytes report of a value decoded
// whole.
//
// Result codes of a streaming decode: 261 with a needed count only where
// more input can complete the element (a header cut short: 64; a content
// cut short: its length); 259 at once for what no more input can make
// valid DER (an indefinite length, more than 8 length octets, an
// identifier the value does not take); 258 for declared lengths that
// cannot fit the 64-bit counts or the content that encloses them.
#ifndef QMK_ASN1_STREAM_H
#define QMK_ASN1_STREAM_H

#include <cstdint>

#include "asn1/der.h"
#include "qmk/asn1_type.h"

namespace qmk::asn1 {

// What a streaming decode reports for a header it cannot read yet.
constexpr uint64_t kNeededForHeader = 64;

// Reads the header at `data` (`length` bytes available) for a streaming
// decode: 0 and `*h`; 261 and `*needed` 64 while it is cut short; 259 for
// an identifier other than `identifier` (-1: any) and for a length form no
// more input can make valid; 258 when the header and its content together
// do not fit 64 bits.
uint32_t ReadStreamHeader(const uint8_t* data, uint32_t length, int32_t identifier, Header64* h,
                          uint64_t* needed);

// The code of a value decoded whole that failed on the element at `data`:
// 261 with `*needed` = the element's size (64 while its header is cut
// short) when the input holds less than the element, else `rc`. An
// identifier the value does not take (`identifier`, -1: any) keeps `rc`.
uint32_t NeededForWhole(uint32_t rc, const uint8_t* data, uint32_t length, int32_t identifier,
                        uint64_t* needed);

// 261 of an element inside content whose declared rest (`declared` bytes)
// the input already holds (`available`): no more input completes it, 258.
inline uint32_t CuredByMoreInput(uint32_t rc, uint64_t declared, uint64_t available) {
    return rc == QMK_E_NEEDMORE && declared <= available ? QMK_E_HEADER : rc;
}

// 261 asking for more bytes than the enclosing content has left
// (`left`): the element cannot fit, 258. A header cut short (64) is not
// judged, as its size is not known yet.
inline uint32_t FitsDeclared(uint32_t rc, uint64_t needed, uint64_t left) {
    return rc == QMK_E_NEEDMORE && needed != kNeededForHeader && needed > left ? QMK_E_HEADER : rc;
}

// Decodes `member` (a value of a SEQUENCE or SET, or a holder) in
// streaming mode: one that answers 276 through its own Decode64, any other
// whole through Decode with the needed report above. Counts as Decode64.
uint32_t DecodeMember64(IASN1Type* member, const uint8_t* data, uint32_t length,
                        uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed);
// Encodes `member` through Encode64 when it answers 276, else through
// Encode with both lengths equal; `*length32` as Encode64's.
uint32_t EncodeMember64(IASN1Type* member, uint8_t* out, uint32_t* length32, uint64_t* length64);

}  // namespace qmk::asn1

#endif
