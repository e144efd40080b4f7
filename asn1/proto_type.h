// The two internal bases of every ASN.1 value.
//
// ProtoType holds the tag word and the external-content and stream-break
// state, and turns a value's element (identifier, length, content) into its
// full DER, adding the outer header of an explicit tag. TaggedType builds the
// element of a value whose class supplies only the content octets: it picks
// the identifier from the tag word or the universal tag, writes and checks
// the header and hands the content to the class.
#ifndef QMK_ASN1_PROTO_TYPE_H
#define QMK_ASN1_PROTO_TYPE_H

#include <cstdint>

#include "asn1/der.h"
#include "frame/object.h"
#include "qmk/asn1_type.h"

namespace qmk::asn1 {

// Nesting bound of decoding: an element nested deeper than this many
// decoding levels is refused with 259, so hostile input cannot exhaust the
// stack. Real structures nest a few dozen levels at most.
constexpr int kMaxDecodeDepth = 256;

class ProtoType : public IASN1TypeEx {
public:
    ProtoType() = default;
    ProtoType(const ProtoType&) = default;
    ProtoType& operator=(const ProtoType&) = delete;
    virtual ~ProtoType() = default;

    RefCount& Refs() noexcept { return refs_; }

    // IASN1Type and IASN1TypeEx slots common to every value.
    uint32_t Encode(uint8_t* out, uint32_t* length) override;
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    uint32_t GetTag(int32_t* tagWord) override;
    uint32_t SetTag(int32_t tagWord) override;
    uint32_t ResetTag() override;
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    uint32_t Decode64(const uint8_t* data, uint32_t length, int32_t* isExternal,
                      uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) override;

    // The element with the type's own identifier (no explicit wrapper).
    // Null `out` measures into `*length`; otherwise `*length` holds the
    // measured size, exactly that many bytes are written, and it is kept.
    virtual uint32_t EncodeTLV(uint8_t* out, uint32_t* length) = 0;
    // Decodes one element with the type's own identifier from the front of
    // `data`; `*consumed` receives its size.
    virtual uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) = 0;
    // 64-bit forms; by default the 32-bit ones with equal lengths.
    virtual uint32_t EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64);
    virtual uint32_t DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                                 uint64_t* consumed64, uint64_t* needed);

    int32_t TagWord() const noexcept { return tag_; }
    bool IsExplicit() const noexcept { return TagIsExplicit(tag_); }
    bool HasImplicitTag() const noexcept { return TagIsImplicit(tag_); }

    // External content and stream breaks (streaming decode).
    int32_t External() const noexcept { return external_; }
    void SetExternal(int32_t external, uint64_t length) noexcept {
        external_ = external;
        externalLength_ = length;
    }
    uint64_t ExternalLength() const noexcept { return externalLength_; }
    int32_t StreamBreak() const noexcept { return streamBreak_; }
    void SetStreamBreak(int32_t on) noexcept { streamBreak_ = on; }

protected:
    // Stores a tag word without the checks of SetTag.
    void StoreTag(int32_t tagWord) noexcept { tag_ = tagWord; }

private:
    RefCount refs_;
    int32_t tag_ = 0;
    int32_t external_ = 0;
    uint64_t externalLength_ = 0;
    int32_t streamBreak_ = 0;
};

class TaggedType : public ProtoType {
public:
    // The class's universal tag number and form.
    virtual uint8_t GetUniversalTag() const = 0;
    virtual bool IsConstructed() const = 0;

    // The content octets. Null `out` measures into `*length`; otherwise
    // `*length` holds the measured size and exactly that many are written.
    virtual uint32_t EncodeContent(uint8_t* out, uint32_t* length) = 0;
    // Decodes exactly `length` content octets.
    virtual uint32_t DecodeContent(const uint8_t* content, uint32_t length) = 0;
    // 64-bit forms; by default the 32-bit ones.
    virtual uint32_t EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64);
    virtual uint32_t DecodeContent64(const uint8_t* content, uint32_t available,
                                     uint64_t contentLength, uint32_t* consumed32,
                                     uint64_t* consumed64, uint64_t* needed);

    uint32_t EncodeTLV(uint8_t* out, uint32_t* length) override;
    uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    uint32_t EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    uint32_t DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                         uint64_t* consumed64, uint64_t* needed) override;

protected:
    // Identifier number and class this value is encoded with.
    uint8_t ElementNumber() const noexcept {
        return HasImplicitTag() ? TagNumber(TagWord()) : GetUniversalTag();
    }
    uint8_t ElementClass() const noexcept {
        return HasImplicitTag() ? TagClass(TagWord()) : kClassUniversal;
    }
};

// Counts decoding levels on this thread; see kMaxDecodeDepth.
class DecodeDepth {
public:
    DecodeDepth() noexcept { ++depth_; }
    ~DecodeDepth() { --depth_; }
    DecodeDepth(const DecodeDepth&) = delete;
    DecodeDepth& operator=(const DecodeDepth&) = delete;
    bool Exceeded() const noexcept { return depth_ > kMaxDecodeDepth; }

private:
    static thread_local int depth_;
};

}  // namespace qmk::asn1

#endif
