// Big-endian two's-complement helpers shared by the INTEGER and ENUMERATED
// values. Nothing here allocates.
#ifndef QMK_ASN1_INTEGER_BYTES_H
#define QMK_ASN1_INTEGER_BYTES_H

#include <cstdint>

namespace qmk::asn1 {

constexpr uint32_t kInt32Bytes = 4;
constexpr uint8_t kSignBit = 0x80;

inline bool TopBitSet(uint8_t byte) {
    return (byte & kSignBit) != 0;
}

// True when the first of `length` (>= 2) bytes only repeats the sign of the
// second: 0x00 before a clear top bit, or 0xFF before a set one.
inline bool HasRedundantSignByte(const uint8_t* bytes, uint32_t length) {
    if (length < 2) return false;
    return (bytes[0] == 0x00 && !TopBitSet(bytes[1])) || (bytes[0] == 0xFF && TopBitSet(bytes[1]));
}

// Number of leading bytes that only repeat the sign; at least one byte is left.
inline uint32_t RedundantSignBytes(const uint8_t* bytes, uint32_t length) {
    uint32_t skip = 0;
    while (HasRedundantSignByte(bytes + skip, length - skip)) ++skip;
    return skip;
}

// Writes the shortest two's-complement form of `value` to `out` (4 bytes of
// room) and returns its length, 1 to 4.
inline uint32_t ShortestInt32(int32_t value, uint8_t* out) {
    const uint32_t u = static_cast<uint32_t>(value);
    const uint8_t full[kInt32Bytes] = {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
                                       static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)};
    const uint32_t skip = RedundantSignBytes(full, kInt32Bytes);
    for (uint32_t i = skip; i < kInt32Bytes; ++i) out[i - skip] = full[i];
    return kInt32Bytes - skip;
}

// The value of `length` (0 to 4) big-endian two's-complement bytes; 0 for none.
inline int32_t SignExtendedInt32(const uint8_t* bytes, uint32_t length) {
    uint32_t u = (length != 0 && TopBitSet(bytes[0])) ? UINT32_MAX : 0;
    for (uint32_t i = 0; i < length; ++i) u = (u << 8) | bytes[i];
    return static_cast<int32_t>(u);
}

}  // namespace qmk::asn1

#endif
