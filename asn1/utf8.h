// UTF-8 <-> UTF-16 conversion, strict both ways: every code point from
// U+0000 to U+10FFFF, a surrogate pair as one 4-byte sequence. Nothing here
// allocates; callers measure (or bound) the output first.
#ifndef QMK_ASN1_UTF8_H
#define QMK_ASN1_UTF8_H

#include <cstddef>
#include <cstdint>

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
// True when ReadUtf8 accepts the `size` bytes.
bool IsUtf8(const uint8_t* bytes, size_t size);

}  // namespace qmk::asn1

#endif
