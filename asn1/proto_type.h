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
#include "asn1/raw_bytes.h"
#include "frame/object.h"
#include "qmk/asn1_type.h"

namespace qmk::asn1 {

class UndoLog;
struct CheckNode;
class CheckPlanBuilder;

// Nesting bound of decoding: an element nested deeper than this many
// decoding levels is refused with 259, so hostile input cannot exhaust the
// stack. Real structures nest a few dozen levels at most.
constexpr int kMaxDecodeDepth = 256;

// Reads the element at the front of `data` as the tag word `tagWord` frames
// it (an explicit wrapper around it, or none): `inner(data, length, &used)`
// reads the element with the type's own identifier; `*used` receives the
// whole size. 258 for a wrapper header that cannot be read or runs past the
// input, 259 for another wrapper or an inner element that does not fill it.
template <class Inner>
[[gnu::always_inline]] inline uint32_t ReadFramed(int32_t tagWord, const uint8_t* data,
                                                  uint32_t length, uint32_t* used, Inner inner) {
    if (!TagIsExplicit(tagWord)) return inner(data, length, used);
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (!h.constructed || h.number != TagNumber(tagWord) || h.tagClass != TagClass(tagWord))
        return QMK_E_ENCODING;
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    uint32_t n = 0;
    uint32_t rc = inner(data + h.headerLength, h.contentLength, &n);
    if (rc == QMK_OK && n != h.contentLength) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) return rc;
    *used = h.headerLength + h.contentLength;
    return QMK_OK;
}

// Reads one element with the identifier (number, tagClass, constructed)
// from the front of `data` and hands its content to `content(octets,
// length)`: 258 for a header that cannot be read or runs past the input,
// 259 for another identifier, else the content's code.
template <class Content>
[[gnu::always_inline]] inline uint32_t ReadElement(uint8_t number, uint8_t tagClass,
                                                   bool constructed, const uint8_t* data,
                                                   uint32_t length, uint32_t* consumed,
                                                   Content content) {
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (h.number != number || h.tagClass != tagClass) return QMK_E_ENCODING;
    if (h.constructed != constructed) return QMK_E_ENCODING;
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    uint32_t rc = content(data + h.headerLength, h.contentLength);
    if (rc != QMK_OK) return rc;
    *consumed = h.headerLength + h.contentLength;
    return QMK_OK;
}

class ProtoType : public IASN1TypeEx {
public:
    ProtoType() = default;
    // A copy keeps the decoded bytes (with its own reference on them), so a
    // clone of a decoded value writes back the same bytes.
    ProtoType(const ProtoType& other);
    ProtoType& operator=(const ProtoType&) = delete;
    // The fields die with the value: only the reference on its decoded
    // bytes goes.
    virtual ~ProtoType() {
        if (rawOwner_ != nullptr) rawOwner_->ReleasePart();
    }

    RefCount& Refs() noexcept { return refs_; }

    // Values take their blocks from the thread's kept blocks (frame/object.h).
    static void* operator new(std::size_t size) {
        void* block = TakeBlock(size);
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        return TakeBlock(size);
    }
    static void operator delete(void* block, std::size_t size) noexcept { GiveBlock(block, size); }
    // The nothrow form's match, called when a constructor throws.
    static void operator delete(void* block, const std::nothrow_t&) noexcept {
        ::operator delete(block);
    }

    // IASN1Type and IASN1TypeEx slots common to every value.
    uint32_t Encode(uint8_t* out, uint32_t* length) override;
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    uint32_t GetTag(int32_t* tagWord) override;
    uint32_t SetTag(int32_t tagWord) override;
    uint32_t ResetTag() override;
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    uint32_t Decode64(const uint8_t* data, uint32_t length, int32_t* isExternal,
                      uint32_t* consumed32, uint64_t* consumed64, uint64_t* needed) override;

    // Encoding in two steps: Measure computes the size of the whole element
    // (explicit wrapper included) once and keeps the sizes it found below it;
    // WriteMeasured then writes exactly that many bytes without measuring
    // again. A value decoded and not changed since measures and writes the
    // bytes it was decoded from.
    uint32_t Measure(uint32_t* total);
    uint32_t WriteMeasured(uint8_t* out);
    uint32_t MeasuredSize() const noexcept { return measured_; }

    // Change tracking (see asn1/DESIGN.md). Touch marks the value changed:
    // every setter calls it, so the value and everything that contains it
    // encode afresh. Stamp is the epoch of the last change.
    void Touch() noexcept {
        DropRaw();
        if (!decoding_) stamp_ = ChangeEpoch();
    }
    uint64_t Stamp() const noexcept { return stamp_; }
    // Touch for what a constructor sets on a value it is making (a member
    // it adds, a tag word, a list's element type, a constant): a value that
    // holds no decoded bytes is new, nothing holds an encoding of it or
    // compares its stamp yet, and whatever links it into another value
    // stamps that one (see asn1/DESIGN.md), so it is left unstamped.
    void TouchUnlessNew() noexcept {
        if (raw_ != nullptr) Touch();
    }
    // SetTag of a member a constructor adds to the value it is making, for
    // classes that keep ProtoType's SetTag: the member is new (no decoded
    // bytes, see TouchUnlessNew), so the tag word is stored and nothing is
    // stamped.
    uint32_t SetNewTag(int32_t tagWord) noexcept {
        if (!TagWordIsValid(tagWord)) return QMK_E_INVALIDARG;
        tag_ = tagWord;
        return QMK_OK;
    }
    // For a value just made from bytes its container already holds: what
    // its construction set is no change for the container.
    void MarkMadeFromContainer() noexcept { stamp_ = 0; }
    // True when the decoded bytes still stand for the value: it was decoded,
    // and neither it nor anything below it changed since.
    bool RawCurrent() noexcept;
    // True when neither this value nor anything below it changed since the
    // epoch `since` (its container's): a value holding decoded bytes checks
    // them, one decoded without (from bytes outside the decode's copy,
    // inside its container's decode) checks what it contains.
    bool UnchangedSince(uint64_t since) noexcept {
        if (stamp_ > since) return false;
        return raw_ != nullptr ? RawCurrent() : MembersCurrent(since);
    }
    // Forgets the decoded bytes (the value then encodes afresh).
    void DropRaw() noexcept {
        if (rawOwner_ != nullptr) rawOwner_->Release();
        raw_ = nullptr;
        rawLength_ = 0;
        rawOwner_ = nullptr;
    }
    // Keeps data[length], which lies in `copy`, as the value's decoded bytes
    // (with a reference on the copy), as its decode from that copy does: for
    // a value that keeps decoded bytes, filled without a decode from bytes
    // its container's check accepted (asn1/decode_body.h).
    void KeepCheckedBytes(RawBytes* copy, const uint8_t* data, uint32_t length) noexcept;
    const uint8_t* RawData() const noexcept { return raw_; }
    uint32_t RawLength() const noexcept { return rawLength_; }
    RawBytes* RawOwner() const noexcept { return rawOwner_; }

    // The identifier octet every encoding of this value starts with, or -1
    // when it can start with any (CHOICE, ANY): a CHOICE skips an
    // alternative whose octet differs from the input's without making it.
    virtual int32_t FirstIdentifier() const {
        return IsExplicit() ? (TagClass(tag_) | kConstructed | TagNumber(tag_)) : -1;
    }

    // Undo of a failed decode (see asn1/undo.h): SaveState records what a
    // decode of this value may change, RestoreState puts it back. The
    // default records the value's encoding (or its decoded bytes).
    virtual void SaveState(UndoLog& log);
    virtual void RestoreState(UndoLog& log, uint32_t record);
    // A rollback hands back the object the class recorded with
    // UndoLog::NoteKept before replacing it (null when it held none).
    virtual void RestoreKept(IQmkInterface* object) { (void)object; }
    // Puts the value back into its declared empty state; values that cannot
    // be emptied keep what they hold. Used to undo a decode into a value that
    // did not encode before.
    virtual void EmptyValue() {}
    // True when the value holds nothing yet, so that EmptyValue is its undo
    // instead of its encoding: a value whose encoding would not decode again
    // says so, and one whose EmptyValue puts back all a decode changes may.
    virtual bool HoldsNoValue() const;
    // For a value without decoded bytes: true when SaveState would record
    // it as emptied (EmptyValue alone undoes a decode into it), so that the
    // undo log records it as that without asking SaveState. A class whose
    // SaveState decides otherwise says so here too.
    // This and HoldsNoValue are out of line: the values a decode asks
    // nearly always override them, and a body the compiler sees would be
    // guessed and tested before every call.
    virtual bool UndoEmpties() const;

    // The element with the type's own identifier (no explicit wrapper).
    // Null `out` measures into `*length`; otherwise `*length` holds the
    // measured size, exactly that many bytes are written, and it is kept.
    virtual uint32_t EncodeTLV(uint8_t* out, uint32_t* length) = 0;
    // Decodes one element with the type's own identifier from the front of
    // `data`; `*consumed` receives its size.
    virtual uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) = 0;
    // 64-bit forms. EncodeTLV64 by default is EncodeTLV with equal lengths;
    // DecodeTLV64 by default decodes the element whole (DecodeTLV) and
    // reports 261 with its size while the input holds less.
    virtual uint32_t EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64);
    virtual uint32_t DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                                 uint64_t* consumed64, uint64_t* needed);
    // The streaming decode of this value inside one under way (its explicit
    // wrapper included), without the outermost decode's steps: 0, 261 or
    // 262 with the counts, or another code. See asn1/stream.h.
    uint32_t DecodeStreamed(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                            uint64_t* consumed64, uint64_t* needed);
    // True when this value or one its streaming decode reaches is external
    // or marked to stop a stream: its decode then streams even when the
    // whole element is there.
    virtual bool StreamMarked() const noexcept { return external_ != 0 || streamBreak_ != 0; }

    // Checks the element at the front of `data` as a checking value of this
    // type: the code and size Decode would give, inside a decode under way
    // (see asn1/DESIGN.md). The default is Decode itself, so it may change
    // the value; a class that checks over the bytes alone overrides it with
    // CheckBody and CheckTLV, and then must decode exactly as they check.
    virtual uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) {
        return Decode(data, length, consumed);
    }
    // The check CheckElement makes, as a node of a check plan (asn1/check.h)
    // built from a new value; null when it is not over the bytes alone (the
    // default, which decodes). A class that overrides CheckElement
    // overrides this beside it, so both describe the same check.
    virtual const CheckNode* DescribeCheck(CheckPlanBuilder& builder) {
        (void)builder;
        return nullptr;
    }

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
    // A value with the flag set ends a streaming decode that reached it
    // with 262 right after it (set and cleared by the library's classes).
    int32_t StreamBreak() const noexcept { return streamBreak_; }
    void SetStreamBreak(int32_t on) noexcept { streamBreak_ = on; }

protected:
    // Stores a tag word without the checks of SetTag.
    void StoreTag(int32_t tagWord) noexcept {
        tag_ = tagWord;
        Touch();
    }
    // True when every value this one contains (members, elements, the
    // selection) is unchanged since `since` and still current itself.
    // Leaf values have none.
    virtual bool MembersCurrent(uint64_t since) {
        (void)since;
        return true;
    }
    // False for a value that must not write back what it decoded (the
    // header reader, which encodes nothing).
    virtual bool KeepsDecodedBytes() const { return true; }
    // The decode of this value with its class's checks, without the undo
    // and the copy that a decode started by a caller adds around it. Not
    // virtual: every value's decode takes these steps; a class changes how
    // it reads its element through DecodeTLV.
    uint32_t DecodeBody(const uint8_t* data, uint32_t length, uint32_t* consumed);
    // DecodeBody's walk (nesting bound, explicit wrapper) over CheckTLV,
    // changing nothing: the CheckElement of a class that checks over bytes.
    uint32_t CheckBody(const uint8_t* data, uint32_t length, uint32_t* consumed);
    // The check of DecodeTLV; the default decodes.
    virtual uint32_t CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
        return DecodeTLV(data, length, consumed);
    }
    // Runs `body` as the decode of this value: when no decode is under way
    // on this thread it is the outermost one, which decodes from its own
    // copy of the element (kept for writing back) and puts every value it
    // reached back as it was when it fails.
    // `body(data, length)` returns the decode's code.
    template <class Body>
    uint32_t RunDecode(const uint8_t* data, uint32_t length, Body body);
    // DecodeBody's steps around `tlv(data, length, &used)`, the read of the
    // element with the type's own identifier (asn1/decode_body.h): a final
    // primitive class runs them over its own read in one frame.
    template <class Tlv>
    uint32_t DecodeBodyWith(const uint8_t* data, uint32_t length, uint32_t* consumed, Tlv tlv);

private:
    friend class UndoLog;

    using DecodeFn = uint32_t (*)(void* context, const uint8_t* data, uint32_t length);
    // RunDecode when no decode is under way: out of line, so that the
    // inner path keeps no frame of its own.
    template <class Body>
    uint32_t RunOutermost(const uint8_t* data, uint32_t length, Body body);
    // The outermost decode; see RunDecode.
    uint32_t DecodeOutermost(const uint8_t* data, uint32_t length, DecodeFn body, void* context);
    // After a decode of this value took `length` bytes at `data`: keeps
    // them when they lie in the current copy (asn1/decode_body.h).
    void KeepRaw(const uint8_t* data, uint32_t length) noexcept;

    // The fields that start at zero lie together without gaps (eight-byte
    // fields first), so a constructor clears them in a few wide stores.
    RefCount refs_;

    // Decoded bytes: raw_ points into rawOwner_'s copy of the input, on
    // which the value holds a reference while raw_ is set.
    const uint8_t* raw_ = nullptr;
    RawBytes* rawOwner_ = nullptr;
    uint64_t stamp_ = 0;
    uint64_t checked_ = 0;  // epoch at which raw_ was last found current
    uint64_t undo_ = 0;     // the decode whose undo log holds this value
    uint64_t externalLength_ = 0;
    uint32_t rawLength_ = 0;
    int32_t tag_ = 0;
    int32_t external_ = 0;
    int32_t streamBreak_ = 0;
    uint32_t measured_ = 0;
    uint32_t measuredElement_ = 0;
    bool measuredRaw_ = false;
    // Set while this value decodes: its own setters then need no stamp, as
    // the decode ends with the bytes kept or the value restored.
    bool decoding_ = false;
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
    int32_t FirstIdentifier() const override {
        if (IsExplicit()) return ProtoType::FirstIdentifier();
        return ElementClass() | (IsConstructed() ? kConstructed : 0) | ElementNumber();
    }
    uint32_t EncodeTLV64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    uint32_t DecodeTLV64(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                         uint64_t* consumed64, uint64_t* needed) override;

protected:
    // DecodeTLV's header checks over CheckContent.
    uint32_t CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    // The check of DecodeContent: the code it would give for `length`
    // content octets; the default decodes them.
    virtual uint32_t CheckContent(const uint8_t* content, uint32_t length) {
        return DecodeContent(content, length);
    }

    uint32_t measuredContent_ = 0;
    // A plan node of `kind` with this value's tag word and identifier.
    CheckNode* DescribeTagged(CheckPlanBuilder& builder, uint8_t kind);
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
    // Counts `levels` levels at once: a check that counts the levels it
    // walks itself hands them on to a decode it runs below them.
    explicit DecodeDepth(int levels) noexcept : levels_(levels) { depth_ += levels; }
    ~DecodeDepth() { depth_ -= levels_; }
    DecodeDepth(const DecodeDepth&) = delete;
    DecodeDepth& operator=(const DecodeDepth&) = delete;
    bool Exceeded() const noexcept { return depth_ > kMaxDecodeDepth; }
    // True while any decode runs on this thread.
    static bool Active() noexcept { return depth_ > 0; }
    // The levels counted on this thread now.
    static int Current() noexcept { return depth_; }

private:
    // Constant-initialised and inline: reaching it takes no call of a
    // thread-local initialisation function.
    static inline constinit thread_local int depth_ = 0;
    int levels_ = 1;
};

// Inline: a decode inside one under way (every value but the outermost)
// goes straight on to `body`, which the compiler can then call as a jump.
template <class Body>
[[gnu::always_inline]] inline uint32_t ProtoType::RunDecode(const uint8_t* data, uint32_t length,
                                                            Body body) {
    if (DecodeDepth::Active()) [[likely]] return body(data, length);
    return RunOutermost(data, length, body);
}

template <class Body>
[[gnu::noinline]] uint32_t ProtoType::RunOutermost(const uint8_t* data, uint32_t length,
                                                   Body body) {
    return DecodeOutermost(
        data, length,
        [](void* context, const uint8_t* from, uint32_t size) {
            return (*static_cast<Body*>(context))(from, size);
        },
        &body);
}

// The ProtoType behind an IASN1Type of this library, or null for a value
// of another implementation (a host's own, a holder).
ProtoType* AsProto(IASN1Type* value) noexcept;
// The holder behind an IASN1Type, or null for any other value.
class ASN1TypePtr;
ASN1TypePtr* AsHolder(IASN1Type* value) noexcept;

}  // namespace qmk::asn1

#endif
