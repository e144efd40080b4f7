/*
 * Writes DER identifier and length octets for 32-bit and 64-bit content lengths. Both public
 * writers run one template, which sizes the header through LengthFieldSize first, so a null `out`
 * can return before anything is written.
 */
#include "asn1/der.h"

namespace qmk::asn1 {

namespace {

template <class Length>
uint32_t WriteHeaderT(uint8_t number, uint8_t cls, bool constructed, Length length, uint8_t* out) {
    const uint32_t size = 1 + LengthFieldSize(length);
    if (out == nullptr) return size;
    out[0] = static_cast<uint8_t>((cls & kTagClassMask) | (constructed ? kConstructed : 0) |
                                  (number & kTagNumberMask));
    if (length < 0x80) {
        out[1] = static_cast<uint8_t>(length);
        return size;
    }
    // Count of length octets that follow the 0x80 | n byte: length 300 (0x012C) gives size 4 and n
    // 2, written as 82 01 2C.
    const uint32_t n = size - 2;
    out[1] = static_cast<uint8_t>(0x80 | n);
    for (uint32_t i = 0; i < n; ++i) out[2 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
    return size;
}

}  // namespace

uint32_t LengthFieldSize(uint64_t length) {
    if (length < 0x80) return 1;
    uint32_t n = 0;
    for (uint64_t v = length; v != 0; v >>= 8) ++n;
    return 1 + n;
}

uint32_t WriteHeader(uint8_t number, uint8_t cls, bool constructed, uint32_t length, uint8_t* out) {
    return WriteHeaderT<uint32_t>(number, cls, constructed, length, out);
}

uint32_t WriteHeader64(uint8_t number, uint8_t cls, bool constructed, uint64_t length,
                       uint8_t* out) {
    return WriteHeaderT<uint64_t>(number, cls, constructed, length, out);
}

}  // namespace qmk::asn1
