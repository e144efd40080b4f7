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

namespace qmk::structures::content_stream {

// Marks `content` present in `parent` and external with that declared
// length.
uint32_t MarkExternal(asn1::ASN1Collection& parent, asn1::ProtoType& content, uint64_t length);
// Marks `content` external with that declared length.
uint32_t MarkExternal(asn1::ProtoType& content, uint64_t length);

}  // namespace qmk::structures::content_stream

#endif
