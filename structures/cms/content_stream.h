// Streaming of the content of a CMS message (ContentInfo, SignedData,
// EnvelopedData): the content element is left out of the 64-bit encoding
// with its declared length counted by every enclosing header, and a
// decode can stop right after the content element's header and resume on
// the message without the content bytes.
#ifndef QMK_STRUCTURES_CMS_CONTENT_STREAM_H
#define QMK_STRUCTURES_CMS_CONTENT_STREAM_H

#include <cstdint>

#include "asn1/collection.h"
#include "asn1/proto_type.h"
#include "qmk/asn1_type.h"

namespace qmk::structures::content_stream {

// Marks `content` present in `parent` and external with that declared
// length.
uint32_t MarkExternal(asn1::ASN1Collection& parent, asn1::ProtoType& content, uint64_t length);
// Marks `content` external with that declared length.
uint32_t MarkExternal(asn1::ProtoType& content, uint64_t length);

// Decodes `message` up to its content element `content` (`length` bytes
// at `data`, the message's first byte first): the element is marked to
// stop the decode and made external. 262 when the content was reached,
// with `*contentLength` its declared length (of an ANY: its whole
// element) and the counts through its header (an ANY's own header not
// consumed); 0 when the message holds no content; 261 with the needed
// count; or the decoder's code. Every output is set to 0 first.
uint32_t DecodeToContent(IASN1TypeEx& message, asn1::ProtoType& content, const uint8_t* data,
                         uint32_t length, uint64_t* contentLength, uint32_t* used, uint64_t* used64,
                         uint64_t* needed);
// Decodes `message`: plainly (used64 = used) while `content` is not
// external; else, on the message without its content bytes, in streaming
// mode with the stop cleared, the external element counted by its
// header. Every output is set to 0 first.
uint32_t DecodeMessage64(IASN1TypeEx& message, asn1::ProtoType& content, const uint8_t* data,
                         uint32_t length, uint32_t* used, uint64_t* used64, uint64_t* needed);

}  // namespace qmk::structures::content_stream

#endif
