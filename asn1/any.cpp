#include "asn1/any.h"

#include <cstring>
#include <new>

#include "frame/wipe.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

// A copy of `length` bytes, or null without memory.
uint8_t* CopyBytes(const uint8_t* data, uint32_t length) {
    auto* copy = new (std::nothrow) uint8_t[length];
    if (copy != nullptr) std::memcpy(copy, data, length);
    return copy;
}

}  // namespace

ASN1Any::ASN1Any(const ASN1Any& other)
    : ExternalContent(other),
      ResettableValue(other),
      length64_(other.length64_),
      live_(other.live_) {
    if (other.bytes_ == nullptr) return;
    if (other.shared_ != nullptr) {
        bytes_ = other.bytes_;
        length_ = other.length_;
        shared_ = other.shared_;
        shared_->AddRef();
        return;
    }
    bytes_ = CopyBytes(other.bytes_, other.length_);
    if (bytes_ == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
    length_ = other.length_;
}

ASN1Any::~ASN1Any() {
    Free();
}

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
    if (shared_ != nullptr) {
        shared_->Release();
        shared_ = nullptr;
    } else if (bytes_ != nullptr) {
        SecureWipe(bytes_, length_);
        delete[] bytes_;
    }
    bytes_ = nullptr;
    length_ = 0;
    length64_ = 0;
}

void ASN1Any::Hold(uint8_t* bytes, uint32_t length, uint64_t length64) noexcept {
    Free();
    bytes_ = bytes;
    length_ = length;
    length64_ = length64;
}

uint32_t ASN1Any::GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (bytes_ == nullptr) return QMK_E_NOVALUE;
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(made);
    rc = value->SetTag(tagWord);
    if (rc == QMK_OK) rc = DecodeInto(value);
    if (rc == QMK_OK) rc = value->QueryInterface(iid, out);
    value->Release();
    return rc;
}

uint32_t ASN1Any::DecodeInto(IASN1Type* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    if (bytes_ == nullptr) return QMK_E_NOVALUE;
    uint32_t used = 0;
    uint32_t rc = value->Decode(bytes_, length_, &used);
    if (rc != QMK_OK) return rc;
    return used == length_ ? QMK_OK : QMK_E_ENCODING;
}

uint32_t ASN1Any::GetEncoded(uint8_t* buf, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    *length = length_;
    if (buf != nullptr && length_ != 0) std::memcpy(buf, bytes_, length_);
    return QMK_OK;
}

template <class EncodeFn>
uint32_t ASN1Any::HoldEncoding(EncodeFn encode) {
    // Encoded into a new buffer first, so that the ANY can take its own
    // encoding; a failure leaves it empty.
    uint32_t n = 0;
    uint64_t n64 = 0;
    uint32_t rc = encode(nullptr, &n, &n64);
    uint8_t* bytes = nullptr;
    if (rc == QMK_OK && n != 0) {
        bytes = new (std::nothrow) uint8_t[n];
        if (bytes == nullptr) rc = QMK_E_OUTOFMEMORY;
    }
    if (rc == QMK_OK && bytes != nullptr) rc = encode(bytes, &n, &n64);
    if (rc != QMK_OK || bytes == nullptr) {
        if (bytes != nullptr) {
            SecureWipe(bytes, n);
            delete[] bytes;
        }
        Free();
        return rc;
    }
    Hold(bytes, n, n64);
    return QMK_OK;
}

uint32_t ASN1Any::SetFrom(IASN1Type* value) {
    this->Touch();
    if (value == nullptr) return QMK_E_INVALIDARG;
    return HoldEncoding([value](uint8_t* out, uint32_t* n, uint64_t* n64) {
        uint32_t rc = value->Encode(out, n);
        *n64 = *n;
        return rc;
    });
}

uint32_t ASN1Any::SetEncoded(const uint8_t* buf, uint32_t length) {
    this->Touch();
    Free();
    if (buf == nullptr || length == 0) return QMK_OK;
    uint8_t* bytes = CopyBytes(buf, length);
    if (bytes == nullptr) return QMK_E_OUTOFMEMORY;
    Hold(bytes, length, length);
    return QMK_OK;
}

uint32_t ASN1Any::SetFrom64(IASN1TypeEx* value) {
    this->Touch();
    if (value == nullptr) return QMK_E_INVALIDARG;
    return HoldEncoding(
        [value](uint8_t* out, uint32_t* n, uint64_t* n64) { return value->Encode64(out, n, n64); });
}

uint32_t ASN1Any::SetTag(int32_t tagWord) {
    if (tagWord != 0 && !TagIsExplicit(tagWord)) return QMK_E_INVALIDARG;
    return ProtoType::SetTag(tagWord);
}

uint32_t ASN1Any::EncodeTLV(uint8_t* out, uint32_t* length) {
    if (bytes_ == nullptr) return QMK_E_NOVALUE;
    if (out != nullptr) {
        if (*length < length_) return QMK_E_SIZE;
        std::memcpy(out, bytes_, length_);
    }
    *length = length_;
    return QMK_OK;
}

uint32_t ASN1Any::EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = EncodeTLV(out, length32);
    if (rc == QMK_OK) *length64 = length64_;
    return rc;
}

uint32_t ASN1Any::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    Free();
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    // A tag of several octets would be taken as a one-octet tag and a
    // length: the element would be split at the wrong place.
    if (IsHighTagNumber(h.identifier)) return QMK_E_ENCODING;
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    const uint32_t total = h.headerLength + h.contentLength;
    RawBytes* copy = CurrentRawBytes();
    if (copy != nullptr && copy->Contains(data, total)) {
        // Decoded bytes stay where they lie in the decode's copy.
        Free();
        copy->AddRef();
        shared_ = copy;
        bytes_ = const_cast<uint8_t*>(data);
        length_ = total;
        length64_ = total;
        *consumed = total;
        return QMK_OK;
    }
    uint8_t* bytes = CopyBytes(data, total);
    if (bytes == nullptr) return QMK_E_OUTOFMEMORY;
    Hold(bytes, total, total);
    *consumed = total;
    return QMK_OK;
}

uint32_t ASN1Any::ResetValue() {
    this->Touch();
    Free();
    return QMK_OK;
}

}  // namespace qmk::asn1
