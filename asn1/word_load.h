// Reading content octets eight at a time, for the content rules that test
// a property of every octet (ASCII text, identifier arcs): octet k of a
// word is its bits 8k..8k+7, whatever the machine's byte order.
#ifndef QMK_ASN1_WORD_LOAD_H
#define QMK_ASN1_WORD_LOAD_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qmk::asn1 {

// The top bit of every octet.
constexpr uint64_t kOctetHighBits = 0x8080808080808080ull;

// The eight octets at `p`.
inline uint64_t LoadWord(const uint8_t* p) noexcept {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The `n` octets at `p` (1 to 8), the octets above them zero. Reads only
// those octets: two overlapping loads of four or two.
inline uint64_t LoadOctets(const uint8_t* p, size_t n) noexcept {
    if (n >= 4) {
        uint32_t lo;
        uint32_t hi;
        std::memcpy(&lo, p, sizeof lo);
        std::memcpy(&hi, p + n - 4, sizeof hi);
        if constexpr (std::endian::native == std::endian::big) {
            lo = __builtin_bswap32(lo);
            hi = __builtin_bswap32(hi);
        }
        return lo | static_cast<uint64_t>(hi) << (8 * (n - 4));
    }
    if (n >= 2) {
        const uint32_t lo = p[0] | static_cast<uint32_t>(p[1]) << 8;
        const uint32_t hi = p[n - 2] | static_cast<uint32_t>(p[n - 1]) << 8;
        return lo | static_cast<uint64_t>(hi) << (8 * (n - 2));
    }
    return p[0];
}

// The high bits of the first `n` octets of a word (n from 1 to 8).
inline uint64_t HighBitsOf(size_t n) noexcept {
    return kOctetHighBits >> (8 * (8 - n));
}

}  // namespace qmk::asn1

#endif
