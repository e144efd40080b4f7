// UTF-8 <-> UTF-16 conversion, strict both ways: every code point from
// U+0000 to U+10FFFF, a surrogate pair as one 4-byte sequence. Nothing here
// allocates; callers measure (or bound) the output first.
#ifndef QMK_ASN1_UTF8_H
#define QMK_ASN1_UTF8_H

#include <cstddef>
#include <cstdint>

#include "asn1/word_load.h"

namespace qmk::asn1 {

// Sets `*size` to the UTF-8 length of `count` UTF-16 units at `text`; false
// when the text holds a surrogate that is not part of a pair.
bool Utf8Size(const char16_t* text, size_t count, size_t* size);

// Writes the UTF-8 form of a text that Utf8Size accepts to `out` (room for
// the size Utf8Size gave) and returns the number of bytes written.
size_t WriteUtf8(const char16_t* text, size_t count, uint8_t* out);

// Decodes `size` bytes of UTF-8 into `out`, which has room for `size` units
// (never more are needed), and sets `*count` to the units written; false
// for malformed input: a stray or missing continuation byte, an overlong
// form, an encoded surrogate or a code point above U+10FFFF.
bool ReadUtf8(const uint8_t* bytes, size_t size, char16_t* out, size_t* count);
// True when ReadUtf8 accepts the `size` bytes from byte `from`, which
// starts a character.
bool IsUtf8From(const uint8_t* bytes, size_t size, size_t from);

// True when ReadUtf8 accepts the `size` bytes. ASCII text passes a word at
// a time, the last word overlapping the one before it; text with another
// byte is walked from the word that holds the first such byte (a byte
// after ASCII starts a character).
[[gnu::always_inline]] inline bool IsUtf8(const uint8_t* bytes, size_t size) {
    if (size <= 8) {
        if (size == 0 || (LoadOctets(bytes, size) & kOctetHighBits) == 0) return true;
        return IsUtf8From(bytes, size, 0);
    }
    size_t i = 0;
    for (; size - i > 8; i += 8) {
        if ((LoadWord(bytes + i) & kOctetHighBits) != 0) return IsUtf8From(bytes, size, i);
    }
    if ((LoadWord(bytes + size - 8) & kOctetHighBits) == 0) return true;
    return IsUtf8From(bytes, size, i);
}

}  // namespace qmk::asn1

#endif
