/*
 * Keeps one encoded element as raw bytes with a separate 64-bit length, and builds typed values
 * from those bytes only when a caller asks. Bytes arrive from another value's encoder through
 * HoldEncoding, from a caller's buffer, or from a decode; they leave as a plain copy or through a
 * new value that decodes them. HeldElementSize measures the element for both DecodeTLV and the
 * check, so these two accept the same input. Bytes and length are set and cleared together, and
 * empty bytes mean there is no value.
 */
#include "asn1/any.h"

#include <cstring>
#include <new>

#include "asn1/stream.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

ASN1Any::ASN1Any(const ASN1Any& other)
    : ExternalContent(other),
      ResettableValue(other),
      bytes_(other.bytes_),
      length64_(other.length64_),
      live_(other.live_) {}

ASN1Any::~ASN1Any() = default;

uint32_t ASN1Any::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Any:
            return Give<IASN1Any>(out);
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

void ASN1Any::Free() noexcept {
    bytes_.Clear();
    length64_ = 0;
}

// The tag word is set before decoding because it decides which framing the new value expects. An
// empty ANY answers before the factory is called.
uint32_t ASN1Any::GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (bytes_.Empty()) return QMK_E_NOVALUE;
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(made);
    rc = value->SetTag(tagWord);
    if (rc == QMK_OK) rc = DecodeInto(value);
    if (rc == QMK_OK) rc = value->QueryInterface(iid, out);
    // Drops the creation's reference. After success the one QueryInterface handed out keeps the
    // value alive.
    value->Release();
    return rc;
}

uint32_t ASN1Any::DecodeInto(IASN1Type* value) {
    return DecodeBytesInto(bytes_, value, TypeOf(this));
}

// The incoming *length is not read: buf needs room for the size that a call with a null buf
// reports. An empty ANY gives length 0 and success here, while EncodeTLV refuses it.
uint32_t ASN1Any::GetEncoded(uint8_t* buf, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    *length = bytes_.Size();
    if (buf != nullptr && !bytes_.Empty()) std::memcpy(buf, bytes_.Data(), bytes_.Size());
    return QMK_OK;
}

template <class EncodeFn>
uint32_t ASN1Any::HoldEncoding(EncodeFn encode) {
    // Encoded into a new buffer first, so that the ANY can take its own
    // encoding; a failure leaves it empty.
    uint32_t n = 0;
    uint64_t n64 = 0;
    WipedBytes encoded;
    uint32_t rc = encode(nullptr, &n, &n64);
    if (rc == QMK_OK && !encoded.Reset(n)) rc = QMK_E_OUTOFMEMORY;
    // The second pass gets the measured size as its capacity: a 5-byte encoding measures n = 5,
    // then fills the 5 bytes just reserved. A size of 0 needs no second pass.
    if (rc == QMK_OK && n != 0) rc = encode(encoded.Data(), &n, &n64);
    Free();
    if (rc != QMK_OK) return rc;
    bytes_.Take(encoded);
    length64_ = n64;
    return QMK_OK;
}

// A null value is refused with the held element kept, while a failed encode empties the ANY.
uint32_t ASN1Any::SetFrom(IASN1Type* value) {
    this->Touch();
    if (value == nullptr) return QMK_E_INVALIDARG;
    return HoldEncoding([value](uint8_t* out, uint32_t* n, uint64_t* n64) {
        uint32_t rc = value->Encode(out, n);
        *n64 = *n;
        return rc;
    });
}

// The bytes are stored unparsed. The old ones are cleared first, so buf must not point into this
// ANY's own bytes.
uint32_t ASN1Any::SetEncoded(const uint8_t* buf, uint32_t length) {
    this->Touch();
    Free();
    if (buf == nullptr || length == 0) return QMK_OK;
    if (!bytes_.Assign(buf, length)) return QMK_E_OUTOFMEMORY;
    length64_ = length;
    return QMK_OK;
}

uint32_t ASN1Any::SetFrom64(IASN1TypeEx* value) {
    this->Touch();
    if (value == nullptr) return QMK_E_INVALIDARG;
    return HoldEncoding(
        [value](uint8_t* out, uint32_t* n, uint64_t* n64) { return value->Encode64(out, n, n64); });
}

uint32_t ASN1Any::SetTag(int32_t tagWord) {
    // An implicit tag would replace the element's own identifier, which has to stay as it came.
    if (tagWord != 0 && !TagIsExplicit(tagWord)) return QMK_E_INVALIDARG;
    return ProtoType::SetTag(tagWord);
}

uint32_t ASN1Any::EncodeTLV(uint8_t* out, uint32_t* length) {
    if (bytes_.Empty()) return QMK_E_NOVALUE;
    if (out != nullptr) {
        // *length is the capacity on entry and the size on return; a buffer that is too small
        // leaves it unchanged.
        if (*length < bytes_.Size()) return QMK_E_SIZE;
        std::memcpy(out, bytes_.Data(), bytes_.Size());
    }
    *length = bytes_.Size();
    return QMK_OK;
}

uint32_t ASN1Any::EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = EncodeTLV(out, length32);
    if (rc == QMK_OK) *length64 = External() != 0 ? ExternalLength() : length64_;
    return rc;
}

uint32_t ASN1Any::DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                              uint64_t* consumed64, uint64_t* needed) {
    Free();
    Header64 h;
    uint32_t rc = ReadStreamHeader(data, length, -1, &h, needed);
    if (rc != QMK_OK) return rc;
    if (IsHighTagNumber(h.identifier)) return QMK_E_ENCODING;
    const uint64_t total = h.headerLength + h.contentLength;
    // In external mode only the header has to be in the input, as the content is counted but not
    // held.
    if (External() != 0) {
        SetExternal(1, total);
        *consumed32 = 0;
    } else {
        // A 4-byte header announcing 300 content bytes gives total 304; with 100 bytes of input,
        // *needed becomes 304 and nothing is held. Past this test total fits 32 bits, so the cast
        // below loses nothing.
        if (total > length) {
            *needed = total;
            return QMK_E_NEEDMORE;
        }
        const auto size = static_cast<uint32_t>(total);
        if (!bytes_.AssignDecoded(data, size)) return QMK_E_OUTOFMEMORY;
        length64_ = total;
        *consumed32 = size;
    }
    *consumed64 = total;
    // The stop is reported last, when the element and both consumed counts are already set.
    return StreamBreak() != 0 ? QMK_E_STREAMBREAK : QMK_OK;
}

uint32_t ASN1Any::HeldElementSize(const uint8_t* data, uint32_t length, uint32_t* total) {
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    // A tag of several octets would be taken as a one-octet tag and a
    // length: the element would be split at the wrong place.
    if (IsHighTagNumber(h.identifier)) return QMK_E_ENCODING;
    // Subtracting avoids a 32-bit sum that could wrap. For 04 03 AA BB, content 3 exceeds 4 - 2,
    // so the element is refused.
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    *total = h.headerLength + h.contentLength;
    return QMK_OK;
}

const CheckNode* ASN1Any::DescribeCheck(CheckPlanBuilder& builder) {
    // The node carries only the tag word because any one-octet identifier is accepted; the builder
    // owns the node and later derives the wrapper from that word.
    CheckNode* node = builder.Add(CheckNode::Kind::kAny);
    node->tagWord = TagWord();
    return node;
}

uint32_t ASN1Any::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Emptied first, so a failed decode leaves no older element behind. Bytes after the element
    // are left to the caller through *consumed.
    Free();
    uint32_t total = 0;
    uint32_t rc = HeldElementSize(data, length, &total);
    if (rc != QMK_OK) return rc;
    // Decoded bytes stay where they lie in the decode's copy.
    if (!bytes_.AssignDecoded(data, total)) return QMK_E_OUTOFMEMORY;
    length64_ = total;
    *consumed = total;
    return QMK_OK;
}

uint32_t ASN1Any::CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return HeldElementSize(data, length, consumed);
}

uint32_t ASN1Any::ResetValue() {
    this->Touch();
    Free();
    return QMK_OK;
}

}  // namespace qmk::asn1
