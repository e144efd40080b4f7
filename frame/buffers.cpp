#include "frame/buffers.h"

#include <cstring>
#include <memory>
#include <new>

#include "asn1/utf8.h"
#include "frame/object.h"
#include "frame/text.h"
#include "frame/wipe.h"

namespace qmk::frame {

namespace {

// Every buffer carries its allocation size in front of the data, so that
// FreeBuffer wipes exactly what was allocated. The blocks come from the
// thread's kept blocks (frame/object.h): an encoding written into a new
// buffer and given back right after, as a run of certificate encodes does,
// reuses one block instead of a heap allocation and release each.
struct alignas(16) BufferHead {
    size_t size;
};

uint8_t* AllocateBytes(uint32_t size) {
    auto* head = static_cast<BufferHead*>(TakeBlock(sizeof(BufferHead) + size));
    if (head == nullptr) return nullptr;
    head->size = size;
    return reinterpret_cast<uint8_t*>(head + 1);
}

void FreeBytes(uint8_t* data) {
    BufferHead* head = reinterpret_cast<BufferHead*>(data) - 1;
    const size_t size = head->size;
    SecureWipe(data, size);
    GiveBlock(head, sizeof(BufferHead) + size);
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
    const size_t n = std::strlen(text) + (withNul ? 1 : 0);
    if (n == 0) return QMK_E_INVALIDARG;
    // Work space of n units, as wide text, then its UTF-8 form.
    std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[n]);
    if (!wide) return QMK_E_OUTOFMEMORY;
    text::Cp1251ToUtf16(text, n, wide.get());
    size_t m = 0;
    if (!asn1::Utf8Size(wide.get(), n, &m) || m > UINT32_MAX) return QMK_E_INVALIDARG;
    uint32_t rc = AllocBuffer(out, static_cast<uint32_t>(m));
    if (rc != QMK_OK) return rc;
    asn1::WriteUtf8(wide.get(), n, out->data);
    return QMK_OK;
}

}  // namespace qmk::frame
