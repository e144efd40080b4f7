/*
 * Converts between UTF-16 and UTF-8 in caller-supplied buffers. Encoding takes two passes: the
 * first measures and checks the surrogate pairing, the second writes and relies on that check.
 * Decoding and pure checking share one template, ScanUtf8, so both accept exactly the same bytes;
 * its kWrite flag decides at compile time whether units are stored. No state is kept between
 * calls.
 */
#include "asn1/utf8.h"

#include <cstring>

namespace qmk::asn1 {
namespace {

constexpr char16_t kHighSurrogateFirst = 0xD800;
constexpr char16_t kLowSurrogateFirst = 0xDC00;
constexpr char16_t kSurrogateLast = 0xDFFF;
constexpr uint32_t kSupplementaryFirst = 0x10000;

bool IsHighSurrogate(char16_t u) {
    return u >= kHighSurrogateFirst && u < kLowSurrogateFirst;
}
bool IsLowSurrogate(char16_t u) {
    return u >= kLowSurrogateFirst && u <= kSurrogateLast;
}
bool IsContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

// On failure `*size` is left as it was, since it is stored only after the whole text has passed.
bool Utf8Size(const char16_t* text, size_t count, size_t* size) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = text[i];
        if (u < 0x80) {
            total += 1;
        } else if (u < 0x800) {
            total += 2;
        } else if (IsHighSurrogate(u)) {
            // The end test comes first, so a high surrogate in the last unit fails without reading
            // past the text.
            if (i + 1 == count || !IsLowSurrogate(text[i + 1])) return false;
            ++i;
            total += 4;
        } else if (IsLowSurrogate(u)) {
            return false;
        } else {
            total += 3;
        }
    }
    *size = total;
    return true;
}

size_t WriteUtf8(const char16_t* text, size_t count, uint8_t* out) {
    uint8_t* p = out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        if (c < 0x80) {
            *p++ = static_cast<uint8_t>(c);
        } else if (c < 0x800) {
            *p++ = static_cast<uint8_t>(0xC0 | (c >> 6));
            *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else if (IsHighSurrogate(static_cast<char16_t>(c))) {
            // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The pair is not tested here; without Utf8Size's earlier approval,
            // `++i` could step past the end.
            c = kSupplementaryFirst + ((c - kHighSurrogateFirst) << 10) +
                (text[++i] - kLowSurrogateFirst);
            *p++ = static_cast<uint8_t>(0xF0 | (c >> 18));
            *p++ = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<uint8_t>(0xE0 | (c >> 12));
            *p++ = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<uint8_t>(0x80 | (c & 0x3F));
        }
    }
    return static_cast<size_t>(p - out);
}

namespace {

// ReadUtf8's walk from octet `i`; without kWrite it only checks (`out`
// unused).
template <bool kWrite>
bool ScanUtf8(const uint8_t* bytes, size_t size, char16_t* out, [[maybe_unused]] size_t* count,
              size_t i = 0) {
    [[maybe_unused]] char16_t* p = out;
    while (i < size) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            if constexpr (kWrite) *p++ = lead;
            ++i;
            if constexpr (!kWrite) {
                // A check passes a run of ASCII eight bytes at a time.
                uint64_t word = 0;
                while (size - i >= sizeof word) {
                    std::memcpy(&word, bytes + i, sizeof word);
                    // The mask is the same for every octet, so byte order does not matter. `i`
                    // stays at the start of this word, and the outer loop goes on from there.
                    if ((word & kOctetHighBits) != 0) break;
                    i += sizeof word;
                }
            }
            continue;
        }
        // Sequence length and the range of the second byte, which is where
        // overlong forms, surrogates and code points above U+10FFFF show.
        size_t length;
        uint8_t low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;  // continuation byte, C0/C1 (overlong), F5 and above
        }
        // Must precede the reads below, which reach up to `bytes[i + length - 1]`.
        if (size - i < length) return false;
        // For example, E0 80 80 fails because 80 is below A0, and ED A0 80, which would be D800,
        // fails because A0 is above 9F.
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        // Keeps the lead's payload bits: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4. E2 82
        // AC goes 0x2, 0x82, 0x20AC.
        uint32_t c = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const uint8_t b = bytes[i + k];
            if (!IsContinuation(b)) return false;
            c = (c << 6) | (b & 0x3F);
        }
        i += length;
        if constexpr (kWrite) {
            if (c < kSupplementaryFirst) {
                *p++ = static_cast<char16_t>(c);
            } else {
                // Leaves 20 bits to split in two: 0x1F600 becomes 0xF600, giving D83D and DE00.
                c -= kSupplementaryFirst;
                *p++ = static_cast<char16_t>(kHighSurrogateFirst + (c >> 10));
                *p++ = static_cast<char16_t>(kLowSurrogateFirst + (c & 0x3FF));
            }
        }
    }
    // Reached only on success; after a false return `*count` is unset, though `out` may already
    // hold the units decoded before the bad byte.
    if constexpr (kWrite) *count = static_cast<size_t>(p - out);
    return true;
}

}  // namespace

bool ReadUtf8(const uint8_t* bytes, size_t size, char16_t* out, size_t* count) {
    return ScanUtf8<true>(bytes, size, out, count);
}

// The null pointers are never used, as the writing branches are compiled out. With `from` equal to
// `size` the result is true.
bool IsUtf8From(const uint8_t* bytes, size_t size, size_t from) {
    return ScanUtf8<false>(bytes, size, nullptr, nullptr, from);
}

}  // namespace qmk::asn1
