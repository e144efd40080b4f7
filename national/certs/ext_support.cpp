/*
 * Converts and copies extension text between code page 1251, UTF-16 and caller buffers, checking
 * the fixed limit where no size can be asked for.
 */
#include "national/certs/ext_support.h"

#include <cstring>

#include "frame/text.h"

namespace qmk::national {

uint32_t AnsiToWideBounded(const char* text, qmk_wchar_t* out) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    const size_t length = std::strlen(text);
    // Each 1251 byte becomes exactly one UTF-16 unit, so the byte count also measures the output.
    if (length + 1 > kExtTextUnits) return QMK_E_SIZE;
    text::Cp1251ToUtf16(text, length, out);
    out[length] = 0;
    return QMK_OK;
}

void WideToAnsiExact(const qmk_wchar_t* text, size_t length, char* out) {
    text::Utf16ToCp1251(text, length, out);
    out[length] = '\0';
}

uint32_t CopyBoundedText(const char* text, char* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    const size_t length = std::strlen(text);
    if (length + 1 > kExtTextUnits) return QMK_E_SIZE;
    std::memcpy(out, text, length + 1);
    return QMK_OK;
}

}  // namespace qmk::national
