#include "frame/buffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "frame/text.h"
#include "frame/wipe.h"

namespace qmk::frame {

namespace {

// Every buffer carries its allocation size in front of the data, so that
// FreeBuffer wipes exactly what was allocated.
struct alignas(16) BufferHead {
    size_t size;
};

uint8_t* AllocateBytes(uint32_t size) {
    auto* head = static_cast<BufferHead*>(std::malloc(sizeof(BufferHead) + size));
    if (head == nullptr) return nullptr;
    head->size = size;
    return reinterpret_cast<uint8_t*>(head + 1);
}

void FreeBytes(uint8_t* data) {
    BufferHead* head = reinterpret_cast<BufferHead*>(data) - 1;
    SecureWipe(data, head->size);
    std::free(head);
}

// UTF-8 length and bytes of a unit of the Basic Multilingual Plane (all that
// code page 1251 yields).
uint32_t Utf8Size(char16_t unit) {
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

uint8_t* PutUtf8(char16_t unit, uint8_t* out) {
    if (unit < 0x80) {
        *out++ = static_cast<uint8_t>(unit);
    } else if (unit < 0x800) {
        *out++ = static_cast<uint8_t>(0xC0 | unit >> 6);
        *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    } else {
        *out++ = static_cast<uint8_t>(0xE0 | unit >> 12);
        *out++ = static_cast<uint8_t>(0x80 | (unit >> 6 & 0x3F));
        *out++ = static_cast<uint8_t>(0x80 | (unit & 0x3F));
    }
    return out;
}

}  // namespace

uint32_t AllocBuffer(ByteBuffer* out, uint32_t size) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint8_t* data = AllocateBytes(size);
    out->data = data;
    if (data == nullptr) return QMK_E_OUTOFMEMORY;
    out->length = size;
    return QMK_OK;
}

uint32_t FreeBuffer(ByteBuffer* buffer) {
    if (buffer == nullptr) return QMK_OK;
    if (buffer->data != nullptr) FreeBytes(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
    return QMK_OK;
}

uint32_t AnsiToWide(const char* text, qmk_wchar_t* out) {
    if (text == nullptr || out == nullptr) return QMK_OK;
    const size_t n = std::strlen(text) + 1;
    if (n > kTextBufferUnits) {
        out[0] = 0;
        return QMK_OK;
    }
    text::Cp1251ToUtf16(text, n, out);
    return QMK_OK;
}

uint32_t WideToAnsi(const qmk_wchar_t* text, char* out) {
    if (text == nullptr || out == nullptr) return QMK_OK;
    const size_t n = text::WideLength(text) + 1;
    if (n > kTextBufferUnits) {
        out[0] = 0;
        return QMK_OK;
    }
    text::Utf16ToCp1251(text, n, out);
    return QMK_OK;
}

uint32_t AnsiToBMPBuffer(const char* text, ByteBuffer* out, bool withNul) {
    if (text == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    const size_t length = std::strlen(text);
    const size_t n = length + (withNul ? 1 : 0);
    if (n == 0 || n > UINT32_MAX / 2) return QMK_E_INVALIDARG;
    uint32_t rc = AllocBuffer(out, static_cast<uint32_t>(2 * n));
    if (rc != QMK_OK) return rc;
    for (size_t i = 0; i < n; ++i) {
        const char16_t unit = text::Cp1251ToUnit(static_cast<uint8_t>(text[i]));
        out->data[2 * i] = static_cast<uint8_t>(unit >> 8);
        out->data[2 * i + 1] = static_cast<uint8_t>(unit);
    }
    return QMK_OK;
}

uint32_t AnsiToUTF8Buffer(const char* text, ByteBuffer* out, bool withNul) {
    if (text == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    const size_t length = std::strlen(text);
    const size_t n = length + (withNul ? 1 : 0);
    if (n == 0) return QMK_E_INVALIDARG;
    size_t m = 0;
    for (size_t i = 0; i < n; ++i) m += Utf8Size(text::Cp1251ToUnit(static_cast<uint8_t>(text[i])));
    if (m > UINT32_MAX) return QMK_E_INVALIDARG;
    uint32_t rc = AllocBuffer(out, static_cast<uint32_t>(m));
    if (rc != QMK_OK) return rc;
    uint8_t* p = out->data;
    for (size_t i = 0; i < n; ++i)
        p = PutUtf8(text::Cp1251ToUnit(static_cast<uint8_t>(text[i])), p);
    return QMK_OK;
}

}  // namespace qmk::frame
