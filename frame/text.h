// Code page 1251 and UTF-16 text: the library's own table, both ways.
#ifndef QMK_FRAME_TEXT_H
#define QMK_FRAME_TEXT_H

#include <cstddef>
#include <cstdint>

#include "qmk/types.h"

namespace qmk::text {

// The UTF-16 unit of code-page-1251 byte `b` (every byte maps to one BMP
// character; 0x98, unassigned, maps to U+0098).
char16_t Cp1251ToUnit(uint8_t b);
// The code-page-1251 byte of `unit`, or '?' when it has none.
uint8_t UnitToCp1251(char16_t unit);

// Converts `length` bytes of code-page-1251 text into `out` (room for
// `length` units).
void Cp1251ToUtf16(const char* text, size_t length, qmk_wchar_t* out);
// Converts `length` UTF-16 units into `out` (room for `length` bytes);
// units without a code-page-1251 form become '?'.
void Utf16ToCp1251(const qmk_wchar_t* text, size_t length, char* out);

// Length of a NUL-terminated wide text, in units.
size_t WideLength(const qmk_wchar_t* text);

}  // namespace qmk::text

#endif
