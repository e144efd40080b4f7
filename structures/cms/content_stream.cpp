#include "structures/cms/content_stream.h"

#include "structures/pattern/accessors.h"

namespace qmk::structures::content_stream {

uint32_t MarkExternal(asn1::ASN1Collection& parent, asn1::ProtoType& content, uint64_t length) {
    uint32_t rc = accessors::SetPresentIf(parent, content, true);
    return rc != QMK_OK ? rc : MarkExternal(content, length);
}

uint32_t MarkExternal(asn1::ProtoType& content, uint64_t length) {
    content.Touch();
    content.SetExternal(1, length);
    return QMK_OK;
}

}  // namespace qmk::structures::content_stream
