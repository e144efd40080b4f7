#include "asn1/proto_type.h"

#include <cstring>
#include <new>
#include <vector>

#include "asn1/check.h"
#include "asn1/collection.h"
#include "asn1/collection_of.h"
#include "asn1/decode_body.h"
#include "asn1/stream.h"
#include "asn1/type_ptr.h"
#include "asn1/undo.h"

namespace qmk::asn1 {

ProtoType::ProtoType(const ProtoType& other)
    : IASN1TypeEx(other),
      refs_(other.refs_),
      stamp_(other.stamp_),
      checked_(other.checked_),
      externalLength_(other.externalLength_),
      tag_(other.tag_),
      external_(other.external_),
      streamBreak_(other.streamBreak_) {
    // Only bytes that are still current are worth keeping.
    if (other.raw_ != nullptr && const_cast<ProtoType&>(other).RawCurrent()) {
        raw_ = other.raw_;
        rawLength_ = other.rawLength_;
        rawOwner_ = other.rawOwner_;
        rawOwner_->AddRef();
    }
}

bool ProtoType::RawCurrent() noexcept {
    if (raw_ == nullptr) return false;
    const uint64_t now = CurrentEpoch();
    // Nothing anywhere changed since the bytes were last found current.
    if (checked_ == now) return true;
    if (!MembersCurrent(checked_)) {
        DropRaw();
        return false;
    }
    checked_ = now;
    return true;
}

uint32_t ProtoType::Measure(uint32_t* total) {
    if (RawCurrent()) {
        measuredRaw_ = true;
        measured_ = rawLength_;
        *total = rawLength_;
        return QMK_OK;
    }
    measuredRaw_ = false;
    uint32_t element = 0;
    uint32_t rc = EncodeTLV(nullptr, &element);
    if (rc != QMK_OK) return rc;
    const uint32_t outer = IsExplicit() ? 1 + LengthFieldSize(element) : 0;
    if (AddOverflows(outer, element)) return QMK_E_SIZE;
    measuredElement_ = element;
    measured_ = outer + element;
    *total = measured_;
    return QMK_OK;
}

uint32_t ProtoType::WriteMeasured(uint8_t* out) {
    if (measuredRaw_) {
        std::memcpy(out, raw_, rawLength_);
        return QMK_OK;
    }
    uint32_t outer = 0;
    if (IsExplicit()) {
        outer = WriteHeader(TagNumber(tag_), TagClass(tag_), true, measuredElement_, out);
    }
    uint32_t element = measuredElement_;
    return EncodeTLV(out + outer, &element);
}

uint32_t ProtoType::Encode(uint8_t* out, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    uint32_t total = 0;
    uint32_t rc = Measure(&total);
    if (rc != QMK_OK) return rc;
    if (out == nullptr) {
        *length = total;
        return QMK_OK;
    }
    if (*length < total) {
        *length = total;
        return QMK_E_SIZE;
    }
    rc = WriteMeasured(out);
    if (rc != QMK_OK) return rc;
    *length = total;
    return QMK_OK;
}

uint32_t ProtoType::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // DecodeBody's steps in this frame.
    return RunDecode(data, length, [this, consumed](const uint8_t* from, uint32_t size) {
        return DecodeBodyWith(
            from, size, consumed,
            [this](const uint8_t* d, uint32_t l, uint32_t* u) { return DecodeTLV(d, l, u); });
    });
}

uint32_t ProtoType::DecodeBody(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return DecodeBodyWith(
        data, length, consumed,
        [this](const uint8_t* d, uint32_t l, uint32_t* u) { return DecodeTLV(d, l, u); });
}

uint32_t ProtoType::CheckBody(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    uint32_t used = 0;
    uint32_t rc = ReadFramed(tag_, data, length, &used,
                             [this](const uint8_t* d, uint32_t l, uint32_t* u) {
                                 return CheckTLV(d, l, u);
                             });
    if (rc != QMK_OK) return rc;
    if (consumed != nullptr) *consumed = used;
    return QMK_OK;
}

uint32_t ProtoType::DecodeOutermost(const uint8_t* data, uint32_t length, DecodeFn body,
                                    void* context) {
    // The element at the front (an explicit wrapper included) is copied
    // once; every value decoded from it keeps its bytes in that copy.
    RawBytes* copy = nullptr;
    Header h;
    if (data != nullptr && ParseHeader(data, length, &h) &&
        h.contentLength <= length - h.headerLength) {
        copy = RawBytes::Copy(data, h.headerLength + h.contentLength);
    }
    // Marks a decode as running, so that the values below join this one.
    DecodeDepth depth;
    CheckerScope checkers;
    UndoLog& log = UndoLog::Open(this);
    uint32_t rc = QMK_OK;
    {
        RawBytesScope scope(copy);
        rc = copy != nullptr ? body(context, copy->Data(), copy->Size())
                             : body(context, data, length);
    }
    if (rc == QMK_OK) {
        log.Commit();
        // Nothing changed after the bytes were kept (a class's check after
        // the decode may set a member): they need no walk to be trusted.
        const bool untouched = raw_ != nullptr && checked_ == CurrentEpoch();
        // The decode is a change for whatever contains this value.
        const uint64_t now = NextEpoch();
        stamp_ = now;
        if (untouched) checked_ = now;
    } else {
        log.Rollback();
    }
    if (copy != nullptr) copy->PublishReleased();
    return rc;
}

bool ProtoType::HoldsNoValue() const {
    return false;
}

bool ProtoType::UndoEmpties() const {
    return HoldsNoValue();
}

void ProtoType::SaveState(UndoLog& log) {
    if (RawCurrent()) {
        log.SaveRaw(this, raw_, rawLength_, rawOwner_);
        return;
    }
    // The value's encoding, measured and written into the log.
    uint32_t total = 0;
    if (HoldsNoValue() || Measure(&total) != QMK_OK) {
        log.SaveEmpty(this);
        return;
    }
    uint8_t* saved = log.Reserve(total);
    if (saved == nullptr || WriteMeasured(saved) != QMK_OK) {
        log.SaveEmpty(this);
        return;
    }
    log.SaveReserved(this, total);
}

void ProtoType::RestoreState(UndoLog& log, uint32_t record) {
    if (log.IsEmpty(record)) {
        EmptyValue();
        Touch();
        return;
    }
    if (!log.RedecodeInto(this, record)) {
        EmptyValue();
        Touch();
        return;
    }
    // Restored, with the decoded bytes it held again when it had them.
    stamp_ = NextEpoch();
}

uint32_t ProtoType::GetTag(int32_t* tagWord) {
    if (tagWord == nullptr) return QMK_E_INVALIDARG;
    *tagWord = tag_;
    return QMK_OK;
}

uint32_t ProtoType::SetTag(int32_t tagWord) {
    if (!TagWordIsValid(tagWord)) return QMK_E_INVALIDARG;
    if (tag_ != tagWord) {
        tag_ = tagWord;
        Touch();
    }
    return QMK_OK;
}

uint32_t ProtoType::ResetTag() {
    return SetTag(0);
}

uint32_t ProtoType::Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    if (length32 == nullptr || length64 == nullptr) return QMK_E_INVALIDARG;
    // Decoded and unchanged (so nothing in it is external): its bytes.
    if (RawCurrent()) {
        if (out != nullptr) {
            if (*length32 < rawLength_) {
                *length32 = rawLength_;
                *length64 = rawLength_;
                return QMK_E_SIZE;
            }
            std::memcpy(out, raw_, rawLength_);
        }
        *length32 = rawLength_;
        *length64 = rawLength_;
        return QMK_OK;
    }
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
    if (consumed32 != nullptr) *consumed32 = 0;
    if (consumed64 != nullptr) *consumed64 = 0;
    if (needed != nullptr) *needed = 0;
    const bool outermost = !DecodeDepth::Active();
    // A whole element without external content or a stop decodes as Decode
    // does: it keeps its bytes for writing back, and a failure changes
    // nothing.
    Header whole;
    if (outermost && !StreamMarked() && ParseHeader(data, length, &whole) &&
        whole.contentLength <= length - whole.headerLength) {
        uint32_t used = 0;
        uint32_t rc = Decode(data, length, &used);
        if (rc != QMK_OK) return rc;
        if (consumed32 != nullptr) *consumed32 = used;
        if (consumed64 != nullptr) *consumed64 = used;
        return QMK_OK;
    }
    // Streamed decodes keep no decoded bytes; they change the value.
    if (outermost) Touch();
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    uint64_t need = 0;
    uint32_t rc = DecodeStreamed(data, length, &used32, &used64, &need);
    // The host can never hand over more than 32 bits of input.
    if (rc == QMK_E_NEEDMORE && need > UINT32_MAX - used32) rc = QMK_E_HEADER;
    if (rc != QMK_OK && rc != QMK_E_NEEDMORE && rc != QMK_E_STREAMBREAK) return rc;
    if (consumed32 != nullptr) *consumed32 = used32;
    if (consumed64 != nullptr) *consumed64 = used64;
    if (needed != nullptr) *needed = need;
    return rc;
}

uint32_t ProtoType::DecodeStreamed(const uint8_t* data, uint32_t length, uint32_t* consumed32,
                                   uint64_t* consumed64, uint64_t* needed) {
    *consumed32 = 0;
    *consumed64 = 0;
    *needed = 0;
    DecodeDepth depth;
    if (depth.Exceeded()) return QMK_E_ENCODING;
    DropRaw();
    if (!IsExplicit()) return DecodeTLV64(data, length, consumed32, consumed64, needed);
    Header64 h;
    const int32_t identifier = TagClass(tag_) | kConstructed | TagNumber(tag_);
    uint32_t rc = ReadStreamHeader(data, length, identifier, &h, needed);
    if (rc != QMK_OK) return rc;
    const uint32_t available = length - h.headerLength;
    const uint32_t window =
        h.contentLength < available ? static_cast<uint32_t>(h.contentLength) : available;
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    rc = DecodeTLV64(data + h.headerLength, window, &used32, &used64, needed);
    if (rc == QMK_OK && used64 != h.contentLength) return QMK_E_ENCODING;
    if ((rc == QMK_E_NEEDMORE || rc == QMK_E_STREAMBREAK) && used64 > h.contentLength)
        return QMK_E_HEADER;
    rc = CuredByMoreInput(rc, h.contentLength, available);
    rc = FitsDeclared(rc, *needed, h.contentLength - used64);
    if (rc != QMK_OK && rc != QMK_E_NEEDMORE && rc != QMK_E_STREAMBREAK) return rc;
    *consumed32 = h.headerLength + used32;
    *consumed64 = h.headerLength + used64;
    return rc;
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
    if (rc != QMK_OK) return NeededForWhole(rc, data, length, FirstIdentifier(), needed);
    *consumed32 = used;
    *consumed64 = used;
    return StreamBreak() != 0 ? QMK_E_STREAMBREAK : QMK_OK;
}

uint32_t TaggedType::EncodeTLV(uint8_t* out, uint32_t* length) {
    if (out == nullptr) {
        uint32_t content = 0;
        uint32_t rc = EncodeContent(nullptr, &content);
        if (rc != QMK_OK) return rc;
        const uint32_t header = 1 + LengthFieldSize(content);
        if (AddOverflows(header, content)) return QMK_E_SIZE;
        measuredContent_ = content;
        *length = header + content;
        return QMK_OK;
    }
    // Written with the content size of the measure before it.
    uint32_t content = measuredContent_;
    const uint32_t header =
        WriteHeader(ElementNumber(), ElementClass(), IsConstructed(), content, out);
    uint32_t rc = EncodeContent(out + header, &content);
    if (rc != QMK_OK) return rc;
    *length = header + content;
    return QMK_OK;
}

uint32_t TaggedType::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return ReadElement(ElementNumber(), ElementClass(), IsConstructed(), data, length, consumed,
                       [this](const uint8_t* c, uint32_t n) { return DecodeContent(c, n); });
}

CheckNode* TaggedType::DescribeTagged(CheckPlanBuilder& builder, uint8_t kind) {
    CheckNode* node = builder.Add(static_cast<CheckNode::Kind>(kind));
    node->tagWord = TagWord();
    node->number = ElementNumber();
    node->tagClass = ElementClass();
    node->constructed = IsConstructed();
    return node;
}

uint32_t TaggedType::CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return ReadElement(ElementNumber(), ElementClass(), IsConstructed(), data, length, consumed,
                       [this](const uint8_t* c, uint32_t n) { return CheckContent(c, n); });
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
    Header64 h;
    const int32_t identifier =
        ElementClass() | (IsConstructed() ? kConstructed : 0) | ElementNumber();
    uint32_t rc = ReadStreamHeader(data, length, identifier, &h, needed);
    if (rc != QMK_OK) return rc;
    const uint32_t available = length - h.headerLength;
    uint32_t used32 = 0;
    uint64_t used64 = 0;
    rc = DecodeContent64(data + h.headerLength, available, h.contentLength, &used32, &used64,
                         needed);
    if (rc != QMK_OK && rc != QMK_E_NEEDMORE && rc != QMK_E_STREAMBREAK) return rc;
    *consumed32 = h.headerLength + used32;
    *consumed64 = h.headerLength + used64;
    if (rc == QMK_OK && StreamBreak() != 0) rc = QMK_E_STREAMBREAK;
    return rc;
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
        return QMK_E_NEEDMORE;
    }
    const uint32_t n = static_cast<uint32_t>(contentLength);
    uint32_t rc = DecodeContent(content, n);
    if (rc != QMK_OK) return rc;
    *consumed32 = n;
    *consumed64 = n;
    return QMK_OK;
}

namespace {

// What the vtable at an interface pointer says of its object: the dynamic
// type decides, so one lookup per type serves every object of it.
enum class ValueKind : uint8_t { kOther, kProto, kHolder };
struct KindCacheEntry {
    const void* vtable;
    std::ptrdiff_t offset;  // ProtoType address minus interface address
    std::ptrdiff_t resettable;  // ResettableValue address minus it, when one
    ValueKind kind;
    bool isResettable;
};
// Two ways per set, so that two hot types whose vtables fall into one set
// do not evict each other on every lookup.
constexpr size_t kKindCacheSets = 128;
constexpr size_t kKindCacheWays = 2;
using KindCacheSet = KindCacheEntry[kKindCacheWays];

// The thread's cache lives on the heap and only its address in thread
// storage: the library's thread storage stays small enough for the static
// block a loader keeps for libraries loaded late, where reaching it costs
// no call.
constinit thread_local KindCacheSet* t_kindCache = nullptr;
constinit thread_local bool t_kindCacheEnded = false;

// Frees the thread's cache when the thread ends; a lookup after that is
// answered without caching.
struct KindCacheOwner {
    ~KindCacheOwner() {
        delete[] t_kindCache;
        t_kindCache = nullptr;
        t_kindCacheEnded = true;
    }
};

void FillKind(KindCacheEntry& e, const void* vtable, IASN1Type* value) noexcept {
    e.vtable = vtable;
    e.offset = 0;
    e.kind = ValueKind::kOther;
    auto* resettable = dynamic_cast<ResettableValue*>(value);
    e.isResettable = resettable != nullptr;
    e.resettable = resettable == nullptr ? 0
                                         : reinterpret_cast<const char*>(resettable) -
                                               reinterpret_cast<const char*>(value);
    if (ProtoType* proto = dynamic_cast<ProtoType*>(value)) {
        e.kind = ValueKind::kProto;
        e.offset = reinterpret_cast<const char*>(proto) - reinterpret_cast<const char*>(value);
    } else if (dynamic_cast<ASN1TypePtr*>(value) != nullptr) {
        e.kind = ValueKind::kHolder;
    }
}

// Makes the thread's cache; null once the thread's cache was freed or
// without memory.
[[gnu::noinline]] KindCacheSet* MakeKindCache() noexcept {
    if (t_kindCacheEnded) return nullptr;
    t_kindCache = new (std::nothrow) KindCacheSet[kKindCacheSets]();
    if (t_kindCache == nullptr) return nullptr;
    static thread_local KindCacheOwner owner;
    (void)owner;
    return t_kindCache;
}

// The kinds of `value`'s type: in the thread's cache, or in `spare` when
// there is none.
const KindCacheEntry& Classify(IASN1Type* value, KindCacheEntry& spare) noexcept {
    const void* vtable = *reinterpret_cast<const void* const*>(value);
    KindCacheSet* cache = t_kindCache;
    if (cache == nullptr && (cache = MakeKindCache()) == nullptr) {
        FillKind(spare, vtable, value);
        return spare;
    }
    const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(vtable) >> 3) *
                           0x9E3779B97F4A7C15ull;
    KindCacheEntry* set = cache[mixed >> 57];
    if (set[0].vtable == vtable) return set[0];
    if (set[1].vtable != vtable) {
        // The older way makes room; the new type takes the first.
        set[1] = set[0];
        FillKind(set[0], vtable, value);
        return set[0];
    }
    // Found in the second way: it moves to the first.
    const KindCacheEntry hit = set[1];
    set[1] = set[0];
    set[0] = hit;
    return set[0];
}

}  // namespace

ProtoType* AsProto(IASN1Type* value) noexcept {
    if (value == nullptr) return nullptr;
    KindCacheEntry spare;
    const KindCacheEntry& e = Classify(value, spare);
    if (e.kind != ValueKind::kProto) return nullptr;
    return reinterpret_cast<ProtoType*>(reinterpret_cast<char*>(value) + e.offset);
}

ResettableValue* AsResettable(IASN1Type* value) noexcept {
    if (value == nullptr) return nullptr;
    KindCacheEntry spare;
    const KindCacheEntry& e = Classify(value, spare);
    if (!e.isResettable) return nullptr;
    return reinterpret_cast<ResettableValue*>(reinterpret_cast<char*>(value) + e.resettable);
}

ASN1TypePtr* AsHolder(IASN1Type* value) noexcept {
    KindCacheEntry spare;
    if (value == nullptr || Classify(value, spare).kind != ValueKind::kHolder) return nullptr;
    return static_cast<ASN1TypePtr*>(value);
}

}  // namespace qmk::asn1
