// Transliteration of code-page-1251 text through two fixed tables: 1 turns
// Ukrainian Cyrillic letters into Latin ones, 2 turns Latin letters and the
// letter pairs table 1 writes back into Cyrillic.
//
// Each byte has a replacement of 0 to 3 bytes; a pair table replaces two
// neighbouring letters together where the pair has a form of its own
// (table 1: "Зг" gives "Zgh"; table 2: "Sh" gives "Ш", "Zgh" gives "Зг").
#ifndef QMK_FRAME_TRANSLITERATE_H
#define QMK_FRAME_TRANSLITERATE_H

#include <cstdint>

namespace qmk::frame {

// The tables Transliterate knows.
constexpr int32_t kTableUkrainianToLatin = 1;
constexpr int32_t kTableLatinToUkrainian = 2;

// Rewrites the NUL-terminated `text` through `table`, its NUL included (the
// output ends with one 00 byte). With a null `out`, `outLength` = the bytes
// it needs; with `out`, `outLength` holds its capacity on entry: 260, the
// size needed and nothing written when it is too small, else the bytes
// written. 2 for a table other than 1 or 2 or a null argument.
uint32_t Transliterate(int32_t table, const char* text, uint8_t* out, int32_t* outLength);

}  // namespace qmk::frame

#endif
