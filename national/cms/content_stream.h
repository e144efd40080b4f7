// The byte-buffer forms of the 64-bit encoding that the national message
// classes with a streamed content share.
#ifndef QMK_NATIONAL_CMS_CONTENT_STREAM_H
#define QMK_NATIONAL_CMS_CONTENT_STREAM_H

#include <cstdint>

#include "qmk/asn1_type.h"
#include "qmk/types.h"

namespace qmk::national {

// The Encode64 output of `message` in a new buffer and, in `total`, the
// message's length once the external content is in place. Two passes; 3
// without memory; on failure `out` is {0, null} and `total` 0.
uint32_t EncodeStreamed(IASN1TypeEx& message, ByteBuffer* out, uint64_t* total);

}  // namespace qmk::national

#endif
