// The byte-buffer forms of the 64-bit encoding and of the streamed decode
// (to the content, then on without it) that the national message classes
// with a streamed content share.
#ifndef QMK_NATIONAL_CMS_CONTENT_STREAM_H
#define QMK_NATIONAL_CMS_CONTENT_STREAM_H

#include <cstdint>

#include "asn1/proto_type.h"
#include "qmk/asn1_type.h"
#include "qmk/types.h"

namespace qmk::national {

// The Encode64 output of `message` in a new buffer and, in `total`, the
// message's length once the external content is in place. Two passes; 3
// without memory; on failure `out` is {0, null} and `total` 0.
uint32_t EncodeStreamed(IASN1TypeEx& message, ByteBuffer* out, uint64_t* total);

// DecodeToContent of `message` whose content element is `content`, over
// the host's buffer (structures/cms/content_stream.h): 262 at the content,
// 0 without one, 261 with the needed count; 2 for a null buffer.
uint32_t DecodeToContent(IASN1TypeEx& message, asn1::ProtoType& content, const ByteBuffer* in,
                         uint64_t* contentLength, uint32_t* used, uint64_t* used64,
                         uint64_t* needed);
// Decode64 of such a message: plain while the content is not external,
// else on the message without its content bytes; 2 for a null buffer.
uint32_t DecodeMessage64(IASN1TypeEx& message, asn1::ProtoType& content, const ByteBuffer* in,
                         uint32_t* used, uint64_t* used64, uint64_t* needed);

}  // namespace qmk::national

#endif
