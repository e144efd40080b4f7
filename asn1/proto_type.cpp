#include "asn1/proto_type.h"

namespace qmk::asn1 {

thread_local int DecodeDepth::depth_ = 0;

uint32_t ProtoType::Encode(uint8_t* out, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    uint32_t element = 0;
    uint32_t rc = EncodeTLV(nullptr, &element);
    if (rc != QMK_OK) return rc;
    uint32_t outer = IsExplicit() ? 1 + LengthFieldSize(element) : 0;
    if (AddOverflows(outer, element)) return QMK_E_SIZE;
    const uint32_t total = outer + element;
    if (out == nullptr) {
        *length = total;
        return QMK_OK;
    }
    if (*length < total) {
        *length = total;
        return QMK_E_SIZE;
    }
    if (outer != 0) WriteHeader(TagNumber(tag_), TagClass(tag_), true, element, out);
    rc = EncodeTLV(out + outer, &element);
    if (rc != QMK_OK) return rc;
    *length = total;
    return QMK_OK;
}

uint32_t ProtoType::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    uint32_t used = 0;
    if (!IsExplicit()) {
        uint32_t rc = DecodeTLV(data, length, &used);
        if (rc != QMK_OK) return rc;
    } else {
        Header h;
        if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
        if (!h.constructed || h.number != TagNumber(tag_) || h.tagClass != TagClass(tag_))
            return QMK_E_ENCODING;
        if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
        uint32_t inner = 0;
        uint32_t rc = DecodeTLV(data + h.headerLength, h.contentLength, &inner);
        if (rc != QMK_OK) return rc;
        if (inner != h.contentLength) return QMK_E_ENCODING;
        used = h.headerLength + h.contentLength;
    }
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

uint32_t ProtoType::GetTag(int32_t* tagWord) {
    if (tagWord == nullptr) return QMK_E_INVALIDARG;
    *tagWord = tag_;
    return QMK_OK;
}

uint32_t ProtoType::SetTag(int32_t tagWord) {
    if (!TagWordIsValid(tagWord)) return QMK_E_INVALIDARG;
    tag_ = tagWord;
    return QMK_OK;
}

uint32_t ProtoType::ResetTag() {
    tag_ = 0;
    return QMK_OK;
}

uint32_t ProtoType::Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    if (length32 == nullptr || length64 == nullptr) return QMK_E_INVALIDARG;
    uint32_t element32 = 0;
    uint64_t element64 = 0;
    uint32_t rc = EncodeTLV64(nullptr, &element32, &element64);
    if (rc != QMK_OK) return rc;
    const uint32_t outer = IsExplicit() ? 1 + LengthFieldSize(element64) : 0;
    if (AddOverflows(outer, element32) || element64 > UINT64_MAX - outer) return QMK_E_SIZE;
    const uint32_t total32 = outer + element32;
    if (out == nullptr) {
        *length32 = total32;
        *length64 = outer + element64;
        return QMK_OK;
    }
    if (*length32 < total32) {
        *length32 = total32;
        *length64 = outer + element64;
        return QMK_E_SIZE;
    }
    if (outer != 0) WriteHeader64(TagNumber(tag_), TagClass(tag_), true, element64, out);
    rc = EncodeTLV64(out + outer, &element32, &element64);
    if (rc != QMK_OK) return rc;
    *length32 = total32;
    *length64 = outer + element64;
    return QMK_OK;
}

uint32_t ProtoType::Decode64(const uint8_t* data, uint32_t length, int32_t* isExternal,
                             uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) {
    if (isExternal != nullptr) *isExternal = external_;
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    uint64_t need = 0;
    if (!IsExplicit()) {
        uint32_t rc = DecodeTLV64(data, length, &used32, &used64, &need);
        if (needed != nullptr) *needed = need;
        if (rc != QMK_OK) return rc;
    } else {
        Header64 h;
        if (!ParseHeader64(data, length, &h)) return QMK_E_HEADER;
        if (!h.constructed || h.number != TagNumber(tag_) || h.tagClass != TagClass(tag_))
            return QMK_E_ENCODING;
        const uint32_t available = length - h.headerLength;
        const uint32_t window =
            h.contentLength < available ? static_cast<uint32_t>(h.contentLength) : available;
        uint32_t rc = DecodeTLV64(data + h.headerLength, window, &used32, &used64, &need);
        if (needed != nullptr) *needed = need;
        if (rc != QMK_OK) return rc;
        if (used64 != h.contentLength) return QMK_E_ENCODING;
        used32 += h.headerLength;
        used64 += h.headerLength;
    }
    if (consumed32 != nullptr) *consumed32 = used32;
    if (consumed64 != nullptr) *consumed64 = used64;
    return QMK_OK;
}

uint32_t ProtoType::EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = EncodeTLV(out, length32);
    if (rc == QMK_OK) *length64 = *length32;
    return rc;
}

uint32_t ProtoType::DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                                uint64_t* consumed64, uint64_t* needed) {
    uint32_t used = 0;
    uint32_t rc = DecodeTLV(data, length, &used);
    *needed = 0;
    if (rc != QMK_OK) return rc;
    *consumed32 = used;
    *consumed64 = used;
    return QMK_OK;
}

uint32_t TaggedType::EncodeTLV(uint8_t* out, uint32_t* length) {
    uint32_t content = 0;
    uint32_t rc = EncodeContent(nullptr, &content);
    if (rc != QMK_OK) return rc;
    const uint32_t header = 1 + LengthFieldSize(content);
    if (AddOverflows(header, content)) return QMK_E_SIZE;
    if (out != nullptr) {
        WriteHeader(ElementNumber(), ElementClass(), IsConstructed(), content, out);
        rc = EncodeContent(out + header, &content);
        if (rc != QMK_OK) return rc;
    }
    *length = header + content;
    return QMK_OK;
}

uint32_t TaggedType::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (h.number != ElementNumber() || h.tagClass != ElementClass()) return QMK_E_ENCODING;
    if (h.constructed != IsConstructed()) return QMK_E_ENCODING;
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    uint32_t rc = DecodeContent(data + h.headerLength, h.contentLength);
    if (rc != QMK_OK) return rc;
    *consumed = h.headerLength + h.contentLength;
    return QMK_OK;
}

uint32_t TaggedType::EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t content32 = 0;
    uint64_t content64 = 0;
    uint32_t rc = EncodeContent64(nullptr, &content32, &content64);
    if (rc != QMK_OK) return rc;
    const uint32_t header = 1 + LengthFieldSize(content64);
    if (AddOverflows(header, content32) || content64 > UINT64_MAX - header) return QMK_E_SIZE;
    if (out != nullptr) {
        WriteHeader64(ElementNumber(), ElementClass(), IsConstructed(), content64, out);
        rc = EncodeContent64(out + header, &content32, &content64);
        if (rc != QMK_OK) return rc;
    }
    *length32 = header + content32;
    *length64 = header + content64;
    return QMK_OK;
}

uint32_t TaggedType::DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                                 uint64_t* consumed64, uint64_t* needed) {
    *needed = 0;
    Header64 h;
    if (!ParseHeader64(data, length, &h)) return QMK_E_HEADER;
    if (h.number != ElementNumber() || h.tagClass != ElementClass()) return QMK_E_ENCODING;
    if (h.constructed != IsConstructed()) return QMK_E_ENCODING;
    const uint32_t available = length - h.headerLength;
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    uint32_t rc = DecodeContent64(data + h.headerLength, available, h.contentLength, &used32,
                                  &used64, needed);
    if (rc != QMK_OK) return rc;
    *consumed32 = h.headerLength + used32;
    *consumed64 = h.headerLength + used64;
    return QMK_OK;
}

uint32_t TaggedType::EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = EncodeContent(out, length32);
    if (rc == QMK_OK) *length64 = *length32;
    return rc;
}

uint32_t TaggedType::DecodeContent64(const uint8_t* content, uint32_t available,
                                     uint64_t contentLength, uint32_t* consumed32,
                                     uint64_t* consumed64, uint64_t* needed) {
    // Without streaming support of its own, a value needs its whole content.
    if (contentLength > available) {
        *needed = contentLength;
        return QMK_E_HEADER;
    }
    const uint32_t n = static_cast<uint32_t>(contentLength);
    uint32_t rc = DecodeContent(content, n);
    if (rc != QMK_OK) return rc;
    *consumed32 = n;
    *consumed64 = n;
    return QMK_OK;
}

}  // namespace qmk::asn1
