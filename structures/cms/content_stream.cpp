/*
 * Marks a content element as external and drives the two decodes of a streamed message.
 * DecodeToContent arms a stop at the content, so that the caller gets QMK_E_STREAMBREAK and the
 * content's declared length. DecodeMessage64 comes second, with the same element still external:
 * it clears the stop and decodes the message without the content bytes.
 */
#include "structures/cms/content_stream.h"

#include "structures/pattern/accessors.h"

namespace qmk::structures::content_stream {

// For an optional content: it must be present in its parent, or the encoding would leave it out.
uint32_t MarkExternal(asn1::ASN1Collection& parent, asn1::ProtoType& content, uint64_t length) {
    uint32_t rc = accessors::SetPresentIf(parent, content, true);
    return rc != QMK_OK ? rc : MarkExternal(content, length);
}

uint32_t MarkExternal(asn1::ProtoType& content, uint64_t length) {
    content.Touch();
    content.SetExternal(1, length);
    return QMK_OK;
}

namespace {

// Sets each output that is there to 0.
void Clear(uint32_t* used, uint64_t* used64, uint64_t* needed) {
    if (used != nullptr) *used = 0;
    if (used64 != nullptr) *used64 = 0;
    if (needed != nullptr) *needed = 0;
}

}  // namespace

uint32_t DecodeToContent(IASN1TypeEx& message, asn1::ProtoType& content, const uint8_t* data,
                         uint32_t length, uint64_t* contentLength, uint32_t* used, uint64_t* used64,
                         uint64_t* needed) {
    if (contentLength != nullptr) *contentLength = 0;
    Clear(used, used64, needed);
    content.SetStreamBreak(1);
    // The length 0 is a starting value; after a stream break ExternalLength() gives the declared
    // length.
    uint32_t rc = MarkExternal(content, 0);
    if (rc != QMK_OK) return rc;
    rc = message.Decode64(data, length, nullptr, used, used64, needed);
    if (rc == QMK_E_STREAMBREAK && contentLength != nullptr)
        *contentLength = content.ExternalLength();
    return rc;
}

uint32_t DecodeMessage64(IASN1TypeEx& message, asn1::ProtoType& content, const uint8_t* data,
                         uint32_t length, uint32_t* used, uint64_t* used64, uint64_t* needed) {
    Clear(used, used64, needed);
    // The whole message is in the buffer here. The count reaches the outputs only on success, so a
    // failed decode leaves them at 0.
    if (content.External() == 0) {
        uint32_t consumed = 0;
        uint32_t rc = message.Decode(data, length, &consumed);
        if (rc != QMK_OK) return rc;
        if (used != nullptr) *used = consumed;
        if (used64 != nullptr) *used64 = consumed;
        return QMK_OK;
    }
    content.SetStreamBreak(0);
    return message.Decode64(data, length, nullptr, used, used64, needed);
}

}  // namespace qmk::structures::content_stream
