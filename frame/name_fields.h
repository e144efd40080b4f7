// The root's ten-field name record and its key=value text form.
//
//   Serial=...;C=..;ST=...;L=...;O=...;OU=...;CN=...;SN=...;GivenName=...;Title=...
//
// Keys match exactly (case-sensitive); values are cut to their field's
// size, so nothing is ever written past a field, whatever the text holds.
#ifndef QMK_FRAME_NAME_FIELDS_H
#define QMK_FRAME_NAME_FIELDS_H

#include <cstdint>

#include "qmk/formats.h"

namespace qmk::frame {

// Units FormatNameFields may write, its NUL included: the ten keys, their
// values at full size and the separators.
constexpr int32_t kNameFieldsTextUnits = 701;

// Clears the ten fields, then fills them from the segments of `text`: a
// known key=value sets its field (a repeated key overwrites); a segment
// without "=" is appended, after a ";", to the field set last; an unknown
// key forgets that field. Key, value and segment are read up to 255 units.
// 2 for a null argument, else 0.
uint32_t ParseNameFields(const qmk_wchar_t* text, NameFields* out);

// Writes the non-empty fields as key=value pairs joined by ";" in the order
// of their identifiers as text (O, OU, Title, CN, SN, GivenName, Serial, C,
// L, ST) into `out` (kNameFieldsTextUnits units); `count` = the text length
// + 1, or 0 for an all-empty record. A field is read up to its size even
// when it lacks its NUL. 2 for a null argument, else 0.
uint32_t FormatNameFields(const NameFields* fields, qmk_wchar_t* out, int32_t* count);

}  // namespace qmk::frame

#endif
