// The steps every value's decode takes around the read of its element
// (nesting bound, rollback shortcut, undo record, explicit wrapper, keeping
// the decoded bytes), inline: ProtoType::DecodeBody runs them over the
// class's DecodeTLV, and a final primitive class runs them over its own
// header read and content decode in one frame (asn1/value.h).
#ifndef QMK_ASN1_DECODE_BODY_H
#define QMK_ASN1_DECODE_BODY_H

#include "asn1/proto_type.h"
#include "asn1/raw_bytes.h"
#include "asn1/undo.h"

namespace qmk::asn1 {

namespace detail {

// Sets a flag for a scope and puts back what it was.
class DecodingFlag {
public:
    explicit DecodingFlag(bool& flag) noexcept : flag_(flag), was_(flag) { flag_ = true; }
    ~DecodingFlag() { flag_ = was_; }
    DecodingFlag(const DecodingFlag&) = delete;
    DecodingFlag& operator=(const DecodingFlag&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace detail

[[gnu::always_inline]] inline void ProtoType::KeepCheckedBytes(RawBytes* copy, const uint8_t* data,
                                                               uint32_t length) noexcept {
    if (rawOwner_ != copy) {
        copy->AddRef();
        if (rawOwner_ != nullptr) rawOwner_->Release();
        rawOwner_ = copy;
    }
    raw_ = data;
    rawLength_ = length;
    checked_ = CurrentEpoch();
}

// Every value decoded passes here.
[[gnu::always_inline]] inline void ProtoType::KeepRaw(const uint8_t* data,
                                                      uint32_t length) noexcept {
    RawBytes* copy = CurrentRawBytes();
    if (copy == nullptr || !copy->Contains(data, length) || !KeepsDecodedBytes()) {
        DropRaw();
        return;
    }
    KeepCheckedBytes(copy, data, length);
}

template <class Tlv>
[[gnu::always_inline]] inline uint32_t ProtoType::DecodeBodyWith(const uint8_t* data,
                                                                 uint32_t length,
                                                                 uint32_t* consumed, Tlv tlv) {
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    // A rollback that decodes a container's saved bytes again also reaches
    // values the failed decode never did (or that the rollback put back
    // already): they still hold these very bytes, unchanged, and the objects
    // they made (list elements a host may hold) stay. A value the decode
    // reached holds none of them: it kept bytes of the new copy or dropped
    // its bytes.
    if (data == raw_ && rawLength_ <= length && UndoLog::RollingBack() && RawCurrent()) {
        if (consumed != nullptr) *consumed = rawLength_;
        return QMK_OK;
    }
    UndoCover cover(UndoLog::Note(this));
    detail::DecodingFlag flag(decoding_);
    uint32_t used = 0;
    uint32_t rc = ReadFramed(tag_, data, length, &used, tlv);
    if (rc != QMK_OK) {
        DropRaw();
        return rc;
    }
    KeepRaw(data, used);
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

}  // namespace qmk::asn1

#endif
