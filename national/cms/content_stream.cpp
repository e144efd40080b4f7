#include "national/cms/content_stream.h"

#include "frame/buffers.h"

namespace qmk::national {

uint32_t EncodeStreamed(IASN1TypeEx& message, ByteBuffer* out, uint64_t* total) {
    if (out == nullptr || total == nullptr) return QMK_E_INVALIDARG;
    *total = 0;
    uint64_t length64 = 0;
    uint32_t rc = frame::ReadToNewBuffer(out, [&](uint8_t* buf, uint32_t* length) {
        return message.Encode64(buf, length, &length64);
    });
    if (rc == QMK_OK) *total = length64;
    return rc;
}

}  // namespace qmk::national
