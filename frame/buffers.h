// Byte buffers that leave the library and the code-page-1251 conversions of
// the root interface. Library classes call these directly.
#ifndef QMK_FRAME_BUFFERS_H
#define QMK_FRAME_BUFFERS_H

#include <cstdint>

#include "qmk/types.h"

namespace qmk::frame {

// Capacity, in units, of the caller buffers of AnsiToWide and WideToAnsi.
constexpr uint32_t kTextBufferUnits = 2048;

// Allocates `size` bytes (not cleared) into `out->data` and sets its length;
// a size of 0 gives a valid empty allocation. 3 without memory (`data` null,
// `length` unchanged).
uint32_t AllocBuffer(ByteBuffer* out, uint32_t size);
// Wipes and frees `buffer->data` when set; empties the record. Always 0.
// The wipe covers the whole allocation, whatever `length` says now.
uint32_t FreeBuffer(ByteBuffer* buffer);

// Fills a new buffer from `read(uint8_t* buf, uint32_t* length)`, which
// reports the size for a null `buf` and then writes that many bytes: size
// query, allocation (3 without memory), read. On any failure `out` is
// {0, null} and the code is returned. 2 for a null `out`.
template <class Read>
uint32_t ReadToNewBuffer(ByteBuffer* out, Read read) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    uint32_t size = 0;
    uint32_t rc = read(static_cast<uint8_t*>(nullptr), &size);
    if (rc != QMK_OK) return rc;
    if (AllocBuffer(out, size) != QMK_OK) {
        *out = ByteBuffer{0, nullptr};
        return QMK_E_OUTOFMEMORY;
    }
    rc = read(out->data, &out->length);
    if (rc != QMK_OK) FreeBuffer(out);
    return rc;
}

// NUL-terminated code-page-1251 text, NUL included, into `out` (2048 units).
// A text that does not fit leaves `out` as the empty text. Always 0.
uint32_t AnsiToWide(const char* text, qmk_wchar_t* out);
// NUL-terminated wide text to code page 1251 into `out` (2048 bytes);
// characters without a code-page-1251 form become '?'. A text that does
// not fit leaves `out` as the empty text. Always 0.
uint32_t WideToAnsi(const qmk_wchar_t* text, char* out);

// Code-page-1251 text to UTF-16 big-endian in a new buffer, with or without
// the two NUL bytes. 2 for a null text and for an empty one without NUL.
uint32_t AnsiToBMPBuffer(const char* text, ByteBuffer* out, bool withNul);
// Code-page-1251 text to UTF-8 in a new buffer, with or without one NUL byte
// at the end. 2 for a null text and for an empty one without NUL.
uint32_t AnsiToUTF8Buffer(const char* text, ByteBuffer* out, bool withNul);

}  // namespace qmk::frame

#endif
