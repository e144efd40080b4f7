// Helpers shared by the extension value classes: new objects through their
// creation functions and the bounded text conversions
// between code page 1251, wide text and caller buffers without a size query.
#ifndef QMK_NATIONAL_CERTS_EXT_SUPPORT_H
#define QMK_NATIONAL_CERTS_EXT_SUPPORT_H

#include <cstddef>
#include <cstdint>

#include "asn1/collection_of.h"
#include "asn1/value.h"
#include "frame/object.h"
#include "qmk/ids.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// Units, terminator included, of the conversion buffers and of the caller
// buffers that offer no size query.
constexpr size_t kExtTextUnits = QMK_EXT_TEXT_UNITS;

using structures::MakeObject;

// Code-page-1251 text into `out` (kExtTextUnits units): 2 for a null text,
// 260 when it does not fit with its terminator.
uint32_t AnsiToWideBounded(const char* text, qmk_wchar_t* out);
// `length` wide units into code page 1251 at `out` (room for length + 1)
// with a NUL; units without a 1251 form become '?'.
void WideToAnsiExact(const qmk_wchar_t* text, size_t length, char* out);
// NUL-terminated `text` into a caller buffer of kExtTextUnits bytes: 260,
// and nothing written, when it does not fit.
uint32_t CopyBoundedText(const char* text, char* out);

}  // namespace qmk::national

#endif
