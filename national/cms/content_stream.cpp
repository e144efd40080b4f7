/*
 * Bridges byte buffers and the pointer-and-length calls of the streamed message code. Encoding
 * collects the output in a new buffer and reports the 64-bit length separately. Both decoders
 * reject a null buffer here, with their outputs zeroed, and otherwise forward its data and length.
 */
#include "national/cms/content_stream.h"

#include "frame/buffers.h"
#include "structures/cms/content_stream.h"

namespace qmk::national {

uint32_t EncodeStreamed(IASN1TypeEx& message, ByteBuffer* out, uint64_t* total) {
    if (out == nullptr || total == nullptr) return QMK_E_INVALIDARG;
    *total = 0;
    // The length is gathered in a local, since a pass may set it and a later one still fail; the
    // caller's total then stays 0.
    uint64_t length64 = 0;
    uint32_t rc = frame::ReadToNewBuffer(out, [&](uint8_t* buf, uint32_t* length) {
        return message.Encode64(buf, length, &length64);
    });
    if (rc == QMK_OK) *total = length64;
    return rc;
}

namespace {

// A null buffer: every output 0, 2.
uint32_t NoBuffer(uint64_t* contentLength, uint32_t* used, uint64_t* used64, uint64_t* needed) {
    // Each output is optional at this point; DecodeMessage64 has no content length and passes null
    // for it.
    if (contentLength != nullptr) *contentLength = 0;
    if (used != nullptr) *used = 0;
    if (used64 != nullptr) *used64 = 0;
    if (needed != nullptr) *needed = 0;
    return QMK_E_INVALIDARG;
}

}  // namespace

uint32_t DecodeToContent(IASN1TypeEx& message, asn1::ProtoType& content, const ByteBuffer* in,
                         uint64_t* contentLength, uint32_t* used, uint64_t* used64,
                         uint64_t* needed) {
    if (in == nullptr) return NoBuffer(contentLength, used, used64, needed);
    return structures::content_stream::DecodeToContent(message, content, in->data, in->length,
                                                       contentLength, used, used64, needed);
}

uint32_t DecodeMessage64(IASN1TypeEx& message, asn1::ProtoType& content, const ByteBuffer* in,
                         uint32_t* used, uint64_t* used64, uint64_t* needed) {
    if (in == nullptr) return NoBuffer(nullptr, used, used64, needed);
    return structures::content_stream::DecodeMessage64(message, content, in->data, in->length, used,
                                                       used64, needed);
}

}  // namespace qmk::national
