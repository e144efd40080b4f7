// ASN1OctetString: the OCTET STRING value (universal tag 4), with optional
// size limits and the external-content mode of streaming decoding.
//
// Also the pieces the BIT STRING classes share with it: the wiped byte
// buffer and decoding of held bytes as another value.
#ifndef QMK_ASN1_OCTET_STRING_H
#define QMK_ASN1_OCTET_STRING_H

#include <cstdint>

#include "asn1/value.h"
#include "qmk/asn1_strings.h"

namespace qmk::asn1 {

// A byte value whose memory is zero-filled before it is freed or replaced.
// Decoded bytes are not copied: the value points into the decode's copy of
// the input and holds a reference on it (that copy is wiped when it goes).
class WipedBytes {
public:
    WipedBytes() = default;
    // Copies the bytes (decoded ones are shared); QmkException (3) without
    // memory.
    WipedBytes(const WipedBytes& other);
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() {
        if (shared_ != nullptr) {
            shared_->ReleasePart();
        } else if (data_ != nullptr) {
            Clear();
        }
    }

    // Wipes and frees the bytes; the value is empty.
    void Clear() noexcept;
    // Replaces the value by bytes a decode reads: kept where they lie when
    // they are in the decode's copy of the input, else copied. False without
    // memory (empty).
    bool AssignDecoded(const uint8_t* bytes, uint32_t length) noexcept;
    // Replaces the value by `length` bytes whose content the caller writes.
    // False without memory, and the value is then empty. Length 0 is empty.
    bool Reset(uint32_t length) noexcept;
    // Replaces the value by a copy of `bytes`; false without memory (empty).
    bool Assign(const uint8_t* bytes, uint32_t length) noexcept;
    // Takes over `other`'s bytes, wiping this one's; `other` is left empty.
    void Take(WipedBytes& other) noexcept;

    // Writable bytes: only after Reset or Assign (decoded bytes are read
    // only).
    uint8_t* Data() noexcept { return data_; }
    const uint8_t* Data() const noexcept { return data_; }
    uint32_t Size() const noexcept { return size_; }
    bool Empty() const noexcept { return size_ == 0; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    RawBytes* shared_ = nullptr;  // the copy data_ points into, or null (owned)
};

// Encodes `value` (DER, tag word applied) into `out`; the encoder's code.
uint32_t EncodeToBytes(IASN1Type* value, WipedBytes* out);
// Decodes `bytes` as a new value of the type identity (`create`, `tagWord`)
// and hands it out as `iid`: 257 without bytes, 259 when bytes are left over,
// else the creation, decoding or QueryInterface code.
uint32_t DecodeBytesAs(const WipedBytes& bytes, QmkCreateFunction create, int32_t tagWord,
                       int32_t iid, void** out);
// Decodes `bytes` into `value`: 257 without bytes, 259 when bytes are left
// over, else the decoder's code. `self` is the value that holds `bytes`:
// decoding into it works on a copy, as decoding replaces them.
uint32_t DecodeBytesInto(const WipedBytes& bytes, IASN1Type* value, IASN1Type* self);

class ASN1OctetString final
    : public ExternalContent<Value<ASN1OctetString, TaggedType, IASN1OctetString>> {
public:
    ASN1OctetString() = default;
    // Copies the tag word, the external state, the limits and the bytes;
    // QmkException (3) without memory.
    ASN1OctetString(const ASN1OctetString&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(uint8_t* buf, uint32_t* length) override;
    uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override;
    uint32_t DecodeInto(IASN1Type* value) override;
    uint32_t SetValue(const uint8_t* buf, uint32_t length) override;
    uint32_t SetFrom(IASN1Type* value) override;
    uint32_t GetMinSize(int32_t* out) override;
    uint32_t SetMinSize(int32_t size) override;
    uint32_t ClearMinSize() override;
    uint32_t GetMaxSize(int32_t* out) override;
    uint32_t SetMaxSize(int32_t size) override;
    uint32_t ClearMaxSize() override;

    uint8_t GetUniversalTag() const override { return kTagOctetString; }
    bool IsConstructed() const override { return false; }
    // The held bytes (also in external mode, where only the 64-bit forms
    // leave the content out).
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // The content replaces the bytes as SetValue does (size limits, 260).
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // External mode: no content, length64 = the external length.
    uint32_t EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    // External mode: the declared content length becomes the external
    // length and no content byte is read (consumed32 0).
    uint32_t DecodeContent64(const uint8_t* content, uint32_t available, uint64_t contentLength,
                             uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) override;

    // Checks over the bytes: the size limits are the content's rule.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return CheckBody(data, length, consumed);
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override;

    const WipedBytes& Bytes() const noexcept { return bytes_; }

protected:
    uint32_t CheckContent(const uint8_t*, uint32_t length) override { return CheckLimits(length); }

private:
    // 260 when `length` is outside the limits.
    uint32_t CheckLimits(uint32_t length) const noexcept;

    static constexpr int32_t kNoLimit = -1;
    int32_t minSize_ = kNoLimit;
    int32_t maxSize_ = kNoLimit;
    WipedBytes bytes_;
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
