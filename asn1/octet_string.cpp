/*
 * Holds the content octets of an OCTET STRING and moves them between callers, the encoder and the
 * decoder, either as raw octets or as the encoding of another value nested inside. Everything goes
 * through one buffer type that either owns its memory or shares the copy made by the outermost
 * decode, and each release path depends on which of the two it is. Setting and decoding both drop
 * the old octets first and then test the size limits, so a refused value leaves the string empty.
 * In external mode the 64-bit forms carry only a length, and the content stays with the caller.
 */
#include "asn1/octet_string.h"

#include <cstring>
#include <new>

#include "frame/wipe.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

// ---- WipedBytes ---------------------------------------------------------------

WipedBytes::WipedBytes(const WipedBytes& other) {
    // A shared buffer has a reference count, so one more reference is enough. An owned buffer has
    // a single owner that deletes it, so it must be duplicated below, and a constructor can report
    // failure only by throwing.
    if (other.shared_ != nullptr) {
        data_ = other.data_;
        size_ = other.size_;
        shared_ = other.shared_;
        shared_->AddRef();
        return;
    }
    if (!Assign(other.data_, other.size_)) throw QmkException(QMK_E_OUTOFMEMORY);
}

void WipedBytes::Clear() noexcept {
    if (shared_ != nullptr) {
        // Shared memory is not wiped here, because other decoded values may still point into it.
        shared_->Release();
        shared_ = nullptr;
    } else if (data_ != nullptr) {
        SecureWipe(data_, size_);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = 0;
}

bool WipedBytes::AssignDecoded(const uint8_t* bytes, uint32_t length) noexcept {
    RawBytes* copy = CurrentRawBytes();
    // Length 0 takes the Assign path too, so an empty value never holds a reference on the
    // decode's copy.
    if (length == 0 || copy == nullptr || !copy->Contains(bytes, length))
        return Assign(bytes, length);
    Clear();
    copy->AddRef();
    shared_ = copy;
    // The const is dropped only to fit the member; writing through this pointer would alter the
    // octets of every value decoded from the same copy.
    data_ = const_cast<uint8_t*>(bytes);
    size_ = length;
    return true;
}

bool WipedBytes::Reset(uint32_t length) noexcept {
    Clear();
    if (length == 0) return true;
    data_ = new (std::nothrow) uint8_t[length];
    if (data_ == nullptr) return false;
    size_ = length;
    return true;
}

// The source must not lie in this value's own buffer, since Reset frees that buffer before the
// copy is made.
bool WipedBytes::Assign(const uint8_t* bytes, uint32_t length) noexcept {
    if (!Reset(length)) return false;
    if (length != 0) std::memcpy(data_, bytes, length);
    return true;
}

void WipedBytes::Take(WipedBytes& other) noexcept {
    // Without this test, Clear would free the very bytes about to be taken over.
    if (&other == this) return;
    Clear();
    data_ = other.data_;
    size_ = other.size_;
    // The reference moves along with the pointer, so the count stays as it is and nothing here can
    // fail.
    shared_ = other.shared_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.shared_ = nullptr;
}

// ---- Held bytes as values -----------------------------------------------------

uint32_t EncodeToBytes(IASN1Type* value, WipedBytes* out) {
    out->Clear();
    uint32_t length = 0;
    // The first pass only measures; the second writes into a buffer of exactly that size. The
    // local buffer wipes a partial encoding when the second pass fails, and out stays empty.
    uint32_t rc = value->Encode(nullptr, &length);
    if (rc != QMK_OK) return rc;
    WipedBytes encoded;
    if (!encoded.Reset(length)) return QMK_E_OUTOFMEMORY;
    rc = value->Encode(encoded.Data(), &length);
    if (rc != QMK_OK) return rc;
    if (length != encoded.Size()) return QMK_E_ENCODING;
    out->Take(encoded);
    return QMK_OK;
}

uint32_t DecodeBytesAs(const WipedBytes& bytes, QmkCreateFunction create, int32_t tagWord,
                       int32_t iid, void** out) {
    if (out == nullptr || create == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (bytes.Empty()) return QMK_E_NOVALUE;
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(made);
    // The tag must be set before Decode, which matches the input's identifier against it.
    rc = value->SetTag(tagWord);
    uint32_t used = 0;
    if (rc == QMK_OK) rc = value->Decode(bytes.Data(), bytes.Size(), &used);
    if (rc == QMK_OK && used != bytes.Size()) rc = QMK_E_ENCODING;
    if (rc == QMK_OK) rc = value->QueryInterface(iid, out);
    // Drops the creation reference on success and failure alike; after success the value lives on
    // through the pointer handed out.
    value->Release();
    return rc;
}

uint32_t DecodeBytesInto(const WipedBytes& bytes, IASN1Type* value, IASN1Type* self) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    if (bytes.Empty()) return QMK_E_NOVALUE;
    const WipedBytes* source = &bytes;
    WipedBytes copy;
    if (value == self) {
        if (!copy.Assign(bytes.Data(), bytes.Size())) return QMK_E_OUTOFMEMORY;
        source = &copy;
    }
    uint32_t used = 0;
    uint32_t rc = value->Decode(source->Data(), source->Size(), &used);
    if (rc != QMK_OK) return rc;
    // This test follows a successful Decode, so when it fails, value already holds the decoded
    // element.
    return used == source->Size() ? QMK_OK : QMK_E_ENCODING;
}

// ---- ASN1OctetString ----------------------------------------------------------

uint32_t ASN1OctetString::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1SizeLimits:
        case QMK_IID_IASN1OctetString:
            return Give<IASN1OctetString>(out);
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

// The size is reported even when buf is null, so callers can ask for it first; buf must then have
// room for the whole value.
uint32_t ASN1OctetString::GetValue(uint8_t* buf, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    *length = bytes_.Size();
    if (buf != nullptr && !bytes_.Empty()) std::memcpy(buf, bytes_.Data(), bytes_.Size());
    return QMK_OK;
}

uint32_t ASN1OctetString::GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                     void** out) {
    return DecodeBytesAs(bytes_, create, tagWord, iid, out);
}

uint32_t ASN1OctetString::DecodeInto(IASN1Type* value) {
    return DecodeBytesInto(bytes_, value, TypeOf(this));
}

const CheckNode* ASN1OctetString::DescribeCheck(CheckPlanBuilder& builder) {
    CheckNode* node = DescribeTagged(builder, static_cast<uint8_t>(CheckNode::Kind::kOctets));
    node->min = minSize_;
    node->max = maxSize_;
    return node;
}

// A negative limit means none and is tested before the cast, because -1 as unsigned is 4294967295
// and would refuse nearly every length as a minimum. With limits 2 and 4, lengths 2 to 4 pass
// while 1 and 5 give QMK_E_SIZE.
uint32_t ASN1OctetString::CheckLimits(uint32_t length) const noexcept {
    if (minSize_ >= 0 && length < static_cast<uint32_t>(minSize_)) return QMK_E_SIZE;
    if (maxSize_ >= 0 && length > static_cast<uint32_t>(maxSize_)) return QMK_E_SIZE;
    return QMK_OK;
}

uint32_t ASN1OctetString::SetValue(const uint8_t* buf, uint32_t length) {
    this->Touch();
    bytes_.Clear();
    uint32_t rc = CheckLimits(length);
    if (rc != QMK_OK) return rc;
    // A null buf is accepted for length 0, but only after the limits, so a minimum of 1 still
    // refuses an empty value.
    if (length == 0) return QMK_OK;
    if (buf == nullptr) return QMK_E_INVALIDARG;
    return bytes_.Assign(buf, length) ? QMK_OK : QMK_E_OUTOFMEMORY;
}

uint32_t ASN1OctetString::SetFrom(IASN1Type* value) {
    this->Touch();
    if (value == nullptr) {
        bytes_.Clear();
        return QMK_E_INVALIDARG;
    }
    // The held octets stay untouched while value is encoded, so value may be this string itself:
    // with two octets and the default tag it ends up holding four, 04 02 and the old two.
    WipedBytes encoded;
    uint32_t rc = EncodeToBytes(value, &encoded);
    if (rc == QMK_OK) rc = CheckLimits(encoded.Size());
    if (rc != QMK_OK) {
        bytes_.Clear();
        return rc;
    }
    bytes_.Take(encoded);
    return QMK_OK;
}

uint32_t ASN1OctetString::GetMinSize(int32_t* out) {
    return Report(out, minSize_);
}

// Octets already held are not tested against a new limit; it counts from the next set or decode.
uint32_t ASN1OctetString::SetMinSize(int32_t size) {
    this->Touch();
    minSize_ = size;
    return QMK_OK;
}

uint32_t ASN1OctetString::ClearMinSize() {
    this->Touch();
    minSize_ = kNoLimit;
    return QMK_OK;
}

uint32_t ASN1OctetString::GetMaxSize(int32_t* out) {
    return Report(out, maxSize_);
}

uint32_t ASN1OctetString::SetMaxSize(int32_t size) {
    this->Touch();
    maxSize_ = size;
    return QMK_OK;
}

uint32_t ASN1OctetString::ClearMaxSize() {
    this->Touch();
    maxSize_ = kNoLimit;
    return QMK_OK;
}

uint32_t ASN1OctetString::EncodeContent(uint8_t* out, uint32_t* length) {
    if (out != nullptr && !bytes_.Empty()) std::memcpy(out, bytes_.Data(), bytes_.Size());
    *length = bytes_.Size();
    return QMK_OK;
}

uint32_t ASN1OctetString::DecodeContent(const uint8_t* content, uint32_t length) {
    bytes_.Clear();
    uint32_t rc = CheckLimits(length);
    if (rc != QMK_OK) return rc;
    return bytes_.AssignDecoded(content, length) ? QMK_OK : QMK_E_OUTOFMEMORY;
}

uint32_t ASN1OctetString::EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    // In external mode length32 counts what is written to out and length64 what the full encoding
    // will span. For an external length of 5000000000 the header takes 7 bytes, so EncodeTLV64
    // reports 7 and 5000000007.
    if (External() == 0) return TaggedType::EncodeContent64(out, length32, length64);
    *length32 = 0;
    *length64 = ExternalLength();
    return QMK_OK;
}

uint32_t ASN1OctetString::DecodeContent64(const uint8_t* content, uint32_t available,
                                          uint64_t contentLength, uint32_t* consumed32,
                                          uint64_t* consumed64, uint64_t* needed) {
    if (External() == 0)
        return TaggedType::DecodeContent64(content, available, contentLength, consumed32,
                                           consumed64, needed);
    // The content stays in the stream; no earlier value stays reachable.
    bytes_.Clear();
    // Keeps the mode on and records the declared length, which EncodeContent64 reports when the
    // value is written again.
    SetExternal(1, contentLength);
    *consumed32 = 0;
    *consumed64 = contentLength;
    *needed = 0;
    // DecodeTLV64 adds the header to both counts: for 1000 content bytes behind a 4-byte header
    // the caller sees 4 and 1004, and skips the content itself.
    return QMK_OK;
}

}  // namespace qmk::asn1
