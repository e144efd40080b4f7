#include "asn1/collection_of.h"

#include "asn1/decode_body.h"

#include <climits>
#include <new>
#include <vector>

#include "asn1/check.h"
#include "asn1/der.h"
#include "asn1/undo.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

// Checking elements lent by the decode running on this thread: one per
// element type at each nesting, so that every list of a kind (the names of
// a certificate, their attributes) checks through the same one. They go
// when the outermost decode ends.
struct CheckerSlot {
    QmkCreateFunction create;
    int32_t tagWord;
    IASN1Type* element;
    bool lent;
    bool sameIdentity;
};
thread_local std::vector<CheckerSlot> t_checkers;
thread_local int t_checkerScopes = 0;

// Counts the elements of a list's content that a check accepted by their
// headers: 260 past the count bounds `min` and `max` (-1: none), 258 for a
// header that cannot be read.
[[gnu::noinline]] uint32_t CountElements(const uint8_t* content, uint32_t length, int32_t min,
                                         int32_t max, int32_t* count) {
    int32_t n = 0;
    uint32_t used = 0;
    while (used < length) {
        if (max != -1 && n >= max) return QMK_E_SIZE;
        const uint32_t left = length - used;
        const uint8_t* at = content + used;
        uint32_t size = 0;
        if (left >= 2 && at[1] < 0x80) {
            size = 2 + uint32_t{at[1]};
            if (size > left) return QMK_E_HEADER;
        } else {
            Header h;
            if (!ParseHeader(at, left, &h) || h.contentLength > left - h.headerLength)
                return QMK_E_HEADER;
            size = h.headerLength + h.contentLength;
        }
        if (n == INT32_MAX) return QMK_E_OUTOFMEMORY;
        ++n;
        used += size;
    }
    if (min != -1 && n < min) return QMK_E_SIZE;
    *count = n;
    return QMK_OK;
}

constexpr int32_t kFirstCapacity = 4;
// Clear keeps an element array up to this size.
constexpr int32_t kKeptCapacity = 64;

}  // namespace

ASN1CollectionOf::ASN1CollectionOf(const ASN1CollectionOf& other)
    : TaggedType(other),
      ResettableValue(other),
      create_(other.create_),
      tagWord_(other.tagWord_),
      min_(other.min_),
      max_(other.max_) {
    // Elements not made yet are copied as the bytes they will come from.
    if (other.pending_ != 0) {
        pending_ = other.pending_;
        kept_.Keep(other.kept_.owner, other.kept_.bytes, other.kept_.length);
        return;
    }
    if (other.count_ == 0) return;
    const int32_t capacity = other.count_;
    IASN1Type** copy = new (std::nothrow) IASN1Type*[static_cast<size_t>(capacity)];
    if (copy == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
    for (int32_t i = 0; i < other.count_; ++i) {
        void* clone = nullptr;
        uint32_t rc = other.elements_[i]->Clone(QMK_IID_IASN1Type, &clone);
        if (rc != QMK_OK) {
            for (int32_t j = 0; j < i; ++j) copy[j]->Release();
            delete[] copy;
            throw QmkException(static_cast<int32_t>(rc));
        }
        copy[i] = static_cast<IASN1Type*>(clone);
    }
    elements_ = copy;
    count_ = other.count_;
    capacity_ = capacity;
}

ASN1CollectionOf::~ASN1CollectionOf() {
    for (int32_t i = 0; i < count_; ++i) elements_[i]->Release();
    kept_.ReleasePart();
    delete[] elements_;
}

void ASN1CollectionOf::ReleaseElements() noexcept {
    for (int32_t i = 0; i < count_; ++i) elements_[i]->Release();
    count_ = 0;
}

void ASN1CollectionOf::DropPending() noexcept {
    kept_.Drop();
    pending_ = 0;
}

bool ASN1CollectionOf::HasElementType(IASN1Type* element) const {
    return HasIdentity(element, create_, tagWord_);
}

uint32_t ASN1CollectionOf::NewElement(IASN1Type** out) {
    return NewValueOf(create_, tagWord_, /*sameIdentity=*/true, out);
}

CheckerScope::CheckerScope() noexcept {
    ++t_checkerScopes;
}

CheckerScope::~CheckerScope() {
    if (--t_checkerScopes != 0) return;
    for (CheckerSlot& slot : t_checkers) slot.element->Release();
    t_checkers.clear();
}

bool HasIdentity(IASN1Type* value, QmkCreateFunction create, int32_t tagWord) {
    QmkCreateFunction made = nullptr;
    int32_t madeTag = 0;
    if (value->GetFactory(&made) != QMK_OK || value->GetTag(&madeTag) != QMK_OK) return false;
    return made != nullptr && made == create && madeTag == tagWord;
}

uint32_t NewValueOf(QmkCreateFunction create, int32_t tagWord, bool sameIdentity, IASN1Type** out,
                    bool* tagRefused) {
    *out = nullptr;
    // Without an element type there is nothing to create the element.
    if (create == nullptr) return QMK_E_NOVALUE;
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(made);
    rc = value->SetTag(tagWord);
    if (rc != QMK_OK && tagRefused != nullptr) *tagRefused = true;
    if (rc == QMK_OK && sameIdentity && !HasIdentity(value, create, tagWord)) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) {
        value->Release();
        return rc;
    }
    *out = value;
    return QMK_OK;
}

uint32_t NewValueFromKept(QmkCreateFunction create, int32_t tagWord, RawBytes* owner,
                          const uint8_t* bytes, uint32_t length, IASN1Type** out) {
    IASN1Type* value = nullptr;
    uint32_t rc = NewValueOf(create, tagWord, /*sameIdentity=*/false, &value);
    if (rc != QMK_OK) {
        *out = nullptr;
        return rc;
    }
    KeptBytesDecode kept(owner);
    uint32_t used = 0;
    rc = value->Decode(bytes, length, &used);
    if (rc != QMK_OK) {
        value->Release();
        *out = nullptr;
        return rc;
    }
    if (ProtoType* proto = AsProto(value)) proto->MarkMadeFromContainer();
    *out = value;
    return QMK_OK;
}

uint32_t CheckingValue::Take(bool* tagRefused) {
    for (size_t i = 0; i < t_checkers.size(); ++i) {
        CheckerSlot& slot = t_checkers[i];
        if (!slot.lent && slot.create == create_ && slot.tagWord == tagWord_ &&
            slot.sameIdentity == sameIdentity_) {
            slot.lent = true;
            slot_ = i;
            return QMK_OK;
        }
    }
    IASN1Type* value = nullptr;
    uint32_t rc = NewValueOf(create_, tagWord_, sameIdentity_, &value, tagRefused);
    if (rc != QMK_OK) return rc;
    if (t_checkerScopes == 0) {
        // No decode lends it: it is this check's alone.
        own_ = value;
        return QMK_OK;
    }
    try {
        t_checkers.push_back(CheckerSlot{create_, tagWord_, value, true, sameIdentity_});
    } catch (...) {
        own_ = value;
        return QMK_OK;
    }
    slot_ = t_checkers.size() - 1;
    return QMK_OK;
}

IASN1Type* CheckingValue::Get() const noexcept {
    if (own_ != nullptr) return own_;
    return slot_ == kNone ? nullptr : t_checkers[slot_].element;
}

CheckingValue::~CheckingValue() {
    if (own_ != nullptr) own_->Release();
    if (slot_ != kNone) t_checkers[slot_].lent = false;
}

uint32_t ASN1CollectionOf::MakePendingElements() noexcept {
    const int32_t count = pending_;
    const KeptSpan span = kept_.Take();
    const uint8_t* content = span.bytes;
    const uint32_t length = span.length;
    RawBytes* owner = span.owner;
    pending_ = 0;
    uint32_t rc = ReserveElements(count);
    // The elements decode from the bytes already checked when the list was
    // decoded; they keep them as their decoded bytes. Nothing of this is a
    // change of the list, and none of it joins a decode under way.
    KeptBytesDecode kept(owner);
    uint32_t used = 0;
    for (int32_t i = 0; rc == QMK_OK && i < count && used < length; ++i) {
        IASN1Type* element = nullptr;
        rc = NewElement(&element);
        uint32_t n = 0;
        if (rc == QMK_OK) rc = element->Decode(content + used, length - used, &n);
        if (rc != QMK_OK) {
            if (element != nullptr) element->Release();
            break;
        }
        if (ProtoType* proto = AsProto(element)) proto->MarkMadeFromContainer();
        elements_[count_++] = element;
        used += n;
    }
    owner->Release();
    return rc;
}

IASN1Type* ASN1CollectionOf::ElementAt(int32_t index) const noexcept {
    const_cast<ASN1CollectionOf*>(this)->MakePending();
    if (index < 0 || index >= count_) return nullptr;
    return elements_[index];
}

IASN1Type** ASN1CollectionOf::Elements() noexcept {
    MakePending();
    return elements_;
}

uint32_t ASN1CollectionOf::GetElementAs(int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return RefuseInterface(out, rc);
    if (index < 0 || index >= count_) return RefuseInterface(out, QMK_E_INVALIDARG);
    return elements_[index]->QueryInterface(iid, out);
}

uint32_t ASN1CollectionOf::ReserveElements(int32_t needed) {
    if (needed <= capacity_) return QMK_OK;
    int32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
    while (capacity < needed) {
        if (capacity > INT32_MAX / 2) return QMK_E_OUTOFMEMORY;
        capacity *= 2;
    }
    IASN1Type** grown = new (std::nothrow) IASN1Type*[static_cast<size_t>(capacity)];
    if (grown == nullptr) return QMK_E_OUTOFMEMORY;
    for (int32_t i = 0; i < count_; ++i) grown[i] = elements_[i];
    delete[] elements_;
    elements_ = grown;
    capacity_ = capacity;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::AppendCreated(IASN1Type* element) {
    if (count_ == INT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = ReserveElements(count_ + 1);
    if (rc != QMK_OK) return rc;
    elements_[count_++] = element;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::Insert(IASN1Type* element, int32_t index) {
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return rc;
    Touch();
    if (element == nullptr || !HasElementType(element)) return QMK_E_INVALIDARG;
    if (index < 0 || index > count_) return QMK_E_INVALIDARG;
    if (count_ == INT32_MAX) return QMK_E_OUTOFMEMORY;
    rc = ReserveElements(count_ + 1);
    if (rc != QMK_OK) return rc;
    for (int32_t i = count_; i > index; --i) elements_[i] = elements_[i - 1];
    element->AddRef();
    elements_[index] = element;
    ++count_;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::Remove(int32_t index) {
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return rc;
    Touch();
    if (index < 0 || index >= count_) return QMK_E_INVALIDARG;
    elements_[index]->Release();
    for (int32_t i = index; i + 1 < count_; ++i) elements_[i] = elements_[i + 1];
    --count_;
    return QMK_OK;
}

// Clear's steps, inline in the decode of the content (every list decoded
// passes here).
[[gnu::always_inline]] inline void ASN1CollectionOf::ClearInline() noexcept {
    Touch();
    if (count_ != 0) ReleaseElements();
    // Bytes are kept (with their owner) exactly while pending_ counts them.
    if (pending_ != 0) DropPending();
    // A large array goes; a small one is kept for the next elements.
    if (capacity_ > kKeptCapacity) {
        delete[] elements_;
        elements_ = nullptr;
        capacity_ = 0;
    }
}

uint32_t ASN1CollectionOf::Clear() {
    ClearInline();
    return QMK_OK;
}

void ASN1CollectionOf::SetElementTypeOf(QmkCreateFunction create, int32_t tagWord) noexcept {
    // Elements not made yet are made with the type they were checked with.
    MakePending();
    Touch();
    create_ = create;
    tagWord_ = tagWord;
}

uint32_t ASN1CollectionOf::ResetValue() {
    // Found absent inside a decode: the elements it made (a host may hold
    // them) come back to a rollback that decodes its earlier bytes again,
    // also those of a container saved whole.
    if (count_ != 0 && UndoLog::Active() != nullptr) {
        UndoLog::KeepElements(this, elements_, static_cast<uint32_t>(count_));
        elementsKept_ = true;
    }
    return Clear();
}

uint32_t ASN1CollectionOf::EncodeContent(uint8_t* out, uint32_t* length) {
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return rc;
    if ((min_ != -1 && count_ < min_) || (max_ != -1 && count_ > max_)) return QMK_E_SIZE;
    return EncodeMembers(
        count_, [this](int32_t i) { return elements_[i]; }, out, length);
}

uint32_t ASN1CollectionOf::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return RunDecode(data, length, [this, consumed](const uint8_t* from, uint32_t size) {
        const int32_t made = count_;
        IASN1Type* const first = made != 0 ? elements_[0] : nullptr;
        const uint32_t rc = DecodeBodyWith(
            from, size, consumed,
            [this](const uint8_t* d, uint32_t l, uint32_t* u) { return DecodeTLV(d, l, u); });
        // Refused before its content was reached: it dropped its decoded
        // bytes but still holds the elements it had made, which a host may
        // hold. A rollback decodes it again from its earlier bytes; it gets
        // them back. (Elements the content dropped are kept by DecodeContent;
        // new ones are never at the first place, as the log holds the old.)
        if (rc != QMK_OK && made != 0 && count_ == made && elements_[0] == first) {
            UndoLog::KeepElements(this, elements_, static_cast<uint32_t>(count_));
            elementsKept_ = true;
        }
        return rc;
    });
}

uint32_t ASN1CollectionOf::DecodeContent(const uint8_t* content, uint32_t length) {
    // Elements made before may be held by a host: a rollback that decodes
    // these bytes again puts the same elements back.
    if (count_ != 0) {
        UndoLog::KeepElements(this, elements_, static_cast<uint32_t>(count_));
        elementsKept_ = true;
    }
    ClearInline();
    uint32_t rc = QMK_OK;
    IASN1Type* const* kept = nullptr;
    uint32_t keptCount = 0;
    if (elementsKept_ && UndoLog::TakeElements(this, &kept, &keptCount)) {
        elementsKept_ = false;
        rc = ReserveElements(static_cast<int32_t>(keptCount));
        if (rc != QMK_OK) return rc;
        for (uint32_t i = 0; i < keptCount; ++i) {
            kept[i]->AddRef();
            elements_[count_++] = kept[i];
        }
        return QMK_OK;
    }
    RawBytes* copy = CurrentRawBytes();
    if (copy != nullptr && copy->Contains(content, length))
        return DecodePending(content, length, copy);
    uint32_t used = 0;
    while (used < length) {
        if (max_ != -1 && count_ >= max_) return QMK_E_SIZE;
        IASN1Type* element = nullptr;
        rc = NewElement(&element);
        if (rc != QMK_OK) return rc;
        uint32_t n = 0;
        {
            // A new element: nothing below it needs an undo record.
            UndoCover cover(true);
            rc = element->Decode(content + used, length - used, &n);
        }
        if (rc == QMK_OK) rc = AppendCreated(element);
        if (rc != QMK_OK) {
            element->Release();
            return rc;
        }
        used += n;
    }
    if (min_ != -1 && count_ < min_) return QMK_E_SIZE;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::CheckElements(const uint8_t* content, uint32_t length,
                                         int32_t* count) {
    return CheckElementsAs(create_, tagWord_, min_, max_, content, length, count);
}

// Inline in DecodeContent, its one caller.
[[gnu::always_inline]] inline uint32_t ASN1CollectionOf::DecodePending(const uint8_t* content,
                                                                      uint32_t length,
                                                                      RawBytes* copy) {
    // The elements are made from these bytes when they are first reached.
    // Bytes the check of the whole value accepted as this list are counted.
    int32_t count = 0;
    uint32_t rc = KeptBytesDecode::WithinWhole(content, length)
                      ? CountElements(content, length, min_, max_, &count)
                      : CheckElements(content, length, &count);
    if (rc != QMK_OK) return rc;
    KeepPending(copy, content, length, count);
    return QMK_OK;
}

uint32_t ASN1CollectionOf::FillCounted(RawBytes* copy, const uint8_t* content,
                                       uint32_t length) noexcept {
    if (count_ != 0 || pending_ != 0) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = CountElements(content, length, min_, max_, &count);
    if (rc != QMK_OK) return rc;
    KeepPending(copy, content, length, count);
    return QMK_OK;
}

const CheckNode* ASN1CollectionOf::DescribeCheck(CheckPlanBuilder& builder) {
    CheckNode* node = DescribeTagged(builder, static_cast<uint8_t>(CheckNode::Kind::kList));
    node->create = create_;
    node->identityTag = tagWord_;
    node->min = min_;
    node->max = max_;
    return node;
}

bool ASN1CollectionOf::MembersCurrent(uint64_t since) {
    // Elements not made yet cannot have changed.
    for (int32_t i = 0; i < count_; ++i) {
        if (!MemberCurrent(elements_[i], since)) return false;
    }
    return true;
}

void ASN1CollectionOf::SaveState(UndoLog& log) {
    // Decoded and unchanged: its bytes, which give back the elements not
    // made yet, and those made (KeepElements).
    if (RawCurrent()) {
        ProtoType::SaveState(log);
        return;
    }
    // A decode replaces the elements and leaves the earlier ones as they
    // are: keeping them is enough.
    MakePending();
    // No element: emptying it (EmptyValue) is its undo.
    if (count_ == 0) {
        log.SaveEmpty(this);
        return;
    }
    for (int32_t i = 0; i < count_; ++i) log.Hold(elements_[i]);
    log.SaveItems(this, elements_, static_cast<uint32_t>(count_));
}

void ASN1CollectionOf::RestoreState(UndoLog& log, uint32_t record) {
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    IASN1Type* const* saved = log.Items<IASN1Type*>(record);
    const auto n = static_cast<int32_t>(log.ItemCount(record, sizeof(IASN1Type*)));
    ReleaseElements();
    DropPending();
    if (ReserveElements(n) != QMK_OK) return;
    for (int32_t i = 0; i < n; ++i) {
        saved[i]->AddRef();
        elements_[i] = saved[i];
    }
    count_ = n;
    Touch();
}

}  // namespace qmk::asn1
