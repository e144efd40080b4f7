#include "asn1/collection.h"

#include <climits>
#include <new>
#include <type_traits>
#include <vector>

#include "asn1/choice.h"
#include "asn1/collection_of.h"
#include "asn1/stream.h"
#include "asn1/type_ptr.h"
#include "asn1/undo.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

// A removal that leaves more entries free than this shrinks the array by it.
constexpr int32_t kShrinkStep = 4;

// An independent copy of `member`: a holder becomes a new holder with the
// same stored identity and a copy of what it holds; any other value is
// cloned.
uint32_t CopyMember(IASN1Type* member, IASN1Type** out) {
    *out = nullptr;
    if (auto* holder = dynamic_cast<ASN1TypePtr*>(member)) {
        holder->MakePending();
        ASN1TypePtr* copy = ASN1TypePtr::Make(holder->StoredFactory(), holder->StoredTag());
        if (copy == nullptr) return QMK_E_OUTOFMEMORY;
        if (IASN1Type* held = holder->Peek()) {
            void* clone = nullptr;
            uint32_t rc = held->Clone(QMK_IID_IASN1Type, &clone);
            if (rc != QMK_OK) {
                copy->Release();
                return rc;
            }
            copy->SetValue(static_cast<IASN1Type*>(clone));
            static_cast<IASN1Type*>(clone)->Release();
        }
        *out = copy;
        return QMK_OK;
    }
    void* clone = nullptr;
    uint32_t rc = member->Clone(QMK_IID_IASN1Type, &clone);
    if (rc != QMK_OK) return rc;
    *out = static_cast<IASN1Type*>(clone);
    return QMK_OK;
}

}  // namespace

bool MemberCurrent(IASN1Type* member, uint64_t since) noexcept {
    if (ProtoType* proto = AsProto(member)) return proto->UnchangedSince(since);
    if (ASN1TypePtr* holder = AsHolder(member)) {
        // Bytes not made into a value yet cannot have changed.
        if (holder->HoldsPending()) return holder->Stamp() <= since;
        ProtoType* held = AsProto(holder->Peek());
        return holder->Stamp() <= since && held != nullptr && held->UnchangedSince(since);
    }
    return false;
}

bool AbsentMemberCurrent(IASN1Type* member, uint64_t since) noexcept {
    // Only a list that holds elements can be brought in by a presence hook
    // (directly, through a holder or as a CHOICE's selection); any other
    // absent member is not written and cannot make the value change. The
    // member's own check settles the common, unchanged case first.
    if (MemberCurrent(member, since)) return true;
    IASN1Type* value = member;
    if (ASN1TypePtr* holder = AsHolder(member)) value = holder->Peek();
    ProtoType* proto = AsProto(value);
    if (auto* choice = dynamic_cast<ASN1Choice*>(proto)) proto = AsProto(choice->Selected());
    auto* list = dynamic_cast<ASN1CollectionOf*>(proto);
    return list == nullptr || list->ElementCount() == 0;
}

uint32_t WriteMember(IASN1Type* member, uint8_t* out, uint32_t* length) {
    ProtoType* proto = AsProto(member);
    if (proto == nullptr) {
        if (ASN1TypePtr* holder = AsHolder(member)) proto = AsProto(holder->Peek());
    }
    if (proto == nullptr) return member->Encode(out, length);
    if (proto->MeasuredSize() > *length) return QMK_E_SIZE;
    uint32_t rc = proto->WriteMeasured(out);
    if (rc == QMK_OK) *length = proto->MeasuredSize();
    return rc;
}

uint32_t ResetMemberValue(ProtoType* owner, IASN1Type** slot, bool embedded) {
    return ResetMemberValue(owner, slot, embedded, AsProto(*slot));
}

uint32_t ResetMemberValue(ProtoType* owner, IASN1Type** slot, bool embedded, ProtoType* proto) {
    IASN1Type* member = *slot;
    // A value that holds nothing and no decoded bytes is as a reset leaves
    // it (an absent unique id of a certificate): no record, no reset.
    if (proto != nullptr && proto->RawData() == nullptr && proto->HoldsNoValue()) return QMK_OK;
    // Inside a decode, what the reset drops is recorded first, so that a
    // failure later in the decode puts it back (a member the decode never
    // reached has no record of its own).
    if (proto == nullptr) {
        if (ASN1TypePtr* holder = AsHolder(member)) {
            UndoLog::NoteHolderEmptied(holder);
            return holder->SetValue(nullptr);
        }
    }
    UndoCover cover(proto != nullptr && UndoLog::Note(proto));
    if (ResettableValue* resettable = AsResettable(member)) return resettable->ResetValue();
    if (embedded) {
        // Its value stays, but what it was decoded from is not its encoding
        // any more.
        if (proto != nullptr) proto->DropRaw();
        return QMK_OK;
    }
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = member->GetFactory(&create);
    if (rc == QMK_OK) rc = member->GetTag(&tagWord);
    if (rc != QMK_OK) return rc;
    void* made = nullptr;
    rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    auto* fresh = static_cast<IASN1Type*>(made);
    rc = fresh->SetTag(tagWord);
    if (rc != QMK_OK) {
        fresh->Release();
        return rc;
    }
    // The replaced value may be one a host holds: a rollback puts it back.
    UndoLog::NoteReplaced(owner, slot);
    *slot = fresh;
    member->Release();
    return QMK_OK;
}

void ASN1Collection::FreeEntries(Entry* entries, int32_t capacity) noexcept {
    if (entries != inline_) GiveBlock(entries, static_cast<size_t>(capacity) * sizeof(Entry));
}

ASN1Collection::ASN1Collection(const ASN1Collection& other)
    : TaggedType(other), ResettableValue(other) {
    if (other.capacity_ == 0) return;
    Entry* copy = AllocateEntries(other.capacity_);
    if (copy == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
    for (int32_t i = 0; i < other.count_; ++i) {
        const Entry& from = other.entries_[i];
        IASN1Type* member = nullptr;
        uint32_t rc = CopyMember(from.member, &member);
        if (rc != QMK_OK) {
            for (int32_t j = 0; j < i; ++j) copy[j].member->Release();
            FreeEntries(copy, other.capacity_);
            throw QmkException(static_cast<int32_t>(rc));
        }
        copy[i] = Entry{member, from.optional, from.present, false, MemberDecode::kOther};
    }
    entries_ = copy;
    count_ = other.count_;
    holdsShared_ = count_ != 0;
    capacity_ = copy == inline_ ? kInlineEntries : other.capacity_;
}

void ASN1Collection::ReleaseEntries() noexcept {
    for (int32_t i = 0; i < count_; ++i) {
        if (!entries_[i].embedded) entries_[i].member->Release();
    }
    count_ = 0;
}

IASN1Type* ASN1Collection::MemberAt(int32_t index) const noexcept {
    if (index < 0 || index >= count_) return nullptr;
    return entries_[index].member;
}

uint32_t ASN1Collection::GetMemberAs(int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (index < 0 || index >= count_) return RefuseInterface(out, QMK_E_INVALIDARG);
    return entries_[index].member->QueryInterface(iid, out);
}

uint32_t ASN1Collection::GrowEntries() {
    if (capacity_ > INT32_MAX / 2) return QMK_E_OUTOFMEMORY;
    const int32_t capacity = capacity_ == 0 ? kInlineEntries : capacity_ * 2;
    Entry* grown = AllocateEntries(capacity);
    if (grown == nullptr) return QMK_E_OUTOFMEMORY;
    for (int32_t i = 0; i < count_; ++i) grown[i] = entries_[i];
    FreeEntries(entries_, capacity_);
    entries_ = grown;
    capacity_ = capacity;
    return QMK_OK;
}

uint32_t ASN1Collection::InsertEntry(IASN1Type* member, int32_t optional, int32_t index,
                                     bool embedded, bool proto) {
    if (member == nullptr || index < 0 || index > count_) return QMK_E_INVALIDARG;
    // A collection inside itself would encode without end.
    if (member == static_cast<IASN1Type*>(this)) return QMK_E_INVALIDARG;
    if (count_ == capacity_) {
        uint32_t rc = GrowEntries();
        if (rc != QMK_OK) return rc;
    }
    for (int32_t i = count_; i > index; --i) entries_[i] = entries_[i - 1];
    if (!embedded) {
        member->AddRef();
        holdsShared_ = true;
    }
    entries_[index] =
        Entry{member, optional, 1, embedded, proto ? MemberDecode::kVirtual : MemberDecode::kOther};
    ++count_;
    Touch();
    return QMK_OK;
}

uint32_t ASN1Collection::AppendEntry(IASN1Type* member, int32_t optional, int32_t present,
                                     bool embedded, bool proto) {
    uint32_t rc = InsertEntry(member, optional, count_, embedded, proto);
    if (rc == QMK_OK) entries_[count_ - 1].present = present;
    return rc;
}

uint32_t ASN1Collection::InsertShared(IASN1Type* member, int32_t optional, int32_t index) {
    return InsertEntry(member, optional, index, false);
}

uint32_t ASN1Collection::Remove(int32_t index) {
    if (index < 0 || index >= count_) return QMK_E_INVALIDARG;
    if (!entries_[index].embedded) entries_[index].member->Release();
    for (int32_t i = index; i + 1 < count_; ++i) entries_[i] = entries_[i + 1];
    --count_;
    Touch();
    if (entries_ != inline_ && capacity_ - count_ > kShrinkStep) {
        const int32_t capacity = capacity_ - kShrinkStep;
        Entry* smaller = AllocateEntries(capacity);
        if (smaller == nullptr) return QMK_E_OUTOFMEMORY;
        for (int32_t i = 0; i < count_; ++i) smaller[i] = entries_[i];
        FreeEntries(entries_, capacity_);
        entries_ = smaller;
        capacity_ = capacity;
    }
    return QMK_OK;
}

uint32_t ASN1Collection::RemoveAll() {
    Touch();
    ReleaseEntries();
    FreeEntries(entries_, capacity_);
    entries_ = nullptr;
    capacity_ = 0;
    return QMK_OK;
}

uint32_t ASN1Collection::GetOptional(int32_t index, int32_t* optional) const {
    if (optional == nullptr || index < 0 || index >= count_) return QMK_E_INVALIDARG;
    *optional = entries_[index].optional;
    return QMK_OK;
}

uint32_t ASN1Collection::SetOptional(int32_t index, int32_t optional) {
    if (index < 0 || index >= count_) return QMK_E_INVALIDARG;
    entries_[index].optional = optional;
    return QMK_OK;
}

uint32_t ASN1Collection::GetPresent(int32_t index, int32_t* present) const {
    if (present == nullptr || index < 0 || index >= count_) return QMK_E_INVALIDARG;
    *present = entries_[index].present;
    return QMK_OK;
}

uint32_t ASN1Collection::SetPresent(int32_t index, int32_t present) {
    if (index < 0 || index >= count_) return QMK_E_INVALIDARG;
    if (entries_[index].present != present) {
        entries_[index].present = present;
        Touch();
    }
    return QMK_OK;
}

uint32_t ASN1Collection::EncodeContent(uint8_t* out, uint32_t* length) {
    return EncodeMembers(
        count_,
        [this](int32_t i) { return entries_[i].present == 0 ? nullptr : entries_[i].member; }, out,
        length);
}

namespace {

// The reset of one absent member, out of the entry walk, so that the walk
// over present members stays a short loop.
[[gnu::noinline]] uint32_t ResetAbsentMember(ProtoType* owner, IASN1Type** slot, bool embedded,
                                             ProtoType* proto) {
    return ResetMemberValue(owner, slot, embedded, proto);
}

}  // namespace

uint32_t ASN1Collection::ResetAbsentMembers() {
    // A reset changes a member, never the entries.
    Entry* const entries = entries_;
    const int32_t count = count_;
    for (int32_t i = 0; i < count; ++i) {
        Entry& e = entries[i];
        if (e.present != 0 || e.optional == 0) [[likely]]
            continue;
        // A value that holds nothing and no decoded bytes is as a reset
        // leaves it: no call.
        ProtoType* proto = e.Proto();
        if (proto != nullptr && proto->RawData() == nullptr && proto->HoldsNoValue()) continue;
        uint32_t rc = ResetAbsentMember(this, &e.member, e.embedded, proto);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

uint32_t ASN1Collection::ResetValue() {
    Touch();
    for (int32_t i = 0; i < count_; ++i) {
        Entry& e = entries_[i];
        uint32_t rc = ResetMemberValue(this, &e.member, e.embedded, e.Proto());
        if (rc != QMK_OK) return rc;
        if (e.optional != 0) e.present = 0;
    }
    return QMK_OK;
}

bool ASN1Collection::MembersCurrent(uint64_t since) {
    // Absent members count too: a class's presence hook marks a member
    // present from what it holds (a list that gained elements) only when the
    // value is written afresh, so a change inside an absent member must make
    // it so.
    for (int32_t i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        if (e.present != 0 ? !MemberCurrent(e.member, since) : !AbsentMemberCurrent(e.member, since))
            return false;
    }
    return true;
}

namespace {

struct SavedEntry {
    IASN1Type* member;
    int32_t present;
};

}  // namespace

void ASN1Collection::SaveState(UndoLog& log) {
    if (RawData() != nullptr && RawCurrent()) {
        ProtoType::SaveState(log);
        return;
    }
    // Built through setters, it may hold what its encoding does not give
    // back (a member without value): the entries are kept, and each member
    // records itself when the decode reaches it or resets it. A decode
    // changes only whether each entry is present, unless it puts a new
    // value in place of a shared member it cannot reset (ResetMemberValue):
    // without such a member, plain presence flags are all there is to keep.
    const Entry* entries = entries_;
    const int32_t count = count_;
    if (!holdsShared_ && count <= 64) {
        // Every entry embedded: only a presence other than 0 or 1 needs the
        // entries themselves.
        uint64_t flags = 0;
        uint32_t any = 0;
        for (int32_t i = 0; i < count; ++i) {
            const auto present = static_cast<uint32_t>(entries[i].present);
            any |= present;
            flags |= uint64_t{present} << i;
        }
        if (any <= 1) {
            log.SaveFlags(this, flags, static_cast<uint32_t>(count));
            return;
        }
    }
    SaveEntries(log);
}

// SaveState of a collection with a shared member or a presence other than
// 0 or 1: out of line, so that the common record above takes no frame for
// the entries kept here.
[[gnu::noinline]] void ASN1Collection::SaveEntries(UndoLog& log) {
    const Entry* entries = entries_;
    const int32_t count = count_;
    if (holdsShared_ && count <= 64) {
        uint64_t flags = 0;
        int32_t i = 0;
        for (; i < count; ++i) {
            const Entry& e = entries[i];
            const auto present = static_cast<uint32_t>(e.present);
            if (present > 1) break;
            if (!e.embedded && AsHolder(e.member) == nullptr && AsResettable(e.member) == nullptr)
                break;
            flags |= uint64_t{present} << i;
        }
        if (i == count) {
            log.SaveFlags(this, flags, static_cast<uint32_t>(count));
            return;
        }
    }
    SavedEntry saved[16];
    std::vector<SavedEntry> many;
    SavedEntry* items = saved;
    if (count_ > 16) {
        try {
            many.resize(static_cast<size_t>(count_));
        } catch (...) {
            log.SaveEmpty(this);
            return;
        }
        items = many.data();
    }
    for (int32_t i = 0; i < count_; ++i) {
        items[i] = SavedEntry{entries_[i].member, entries_[i].present};
        if (!entries_[i].embedded) log.Hold(entries_[i].member);
    }
    log.SaveItems(this, items, static_cast<uint32_t>(count_));
}

void ASN1Collection::RestoreState(UndoLog& log, uint32_t record) {
    if (log.IsFlags(record)) {
        const uint64_t flags = log.Flags(record);
        const auto n = static_cast<int32_t>(log.FlagCount(record));
        for (int32_t i = 0; i < n && i < count_; ++i)
            entries_[i].present = static_cast<int32_t>((flags >> i) & 1);
        Touch();
        return;
    }
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    const SavedEntry* items = log.Items<SavedEntry>(record);
    const auto n = static_cast<int32_t>(log.ItemCount(record, sizeof(SavedEntry)));
    for (int32_t i = 0; i < n && i < count_; ++i) {
        Entry& e = entries_[i];
        if (e.member != items[i].member && !e.embedded) {
            // The decode put a new value in its place; the earlier one,
            // held by the log, comes back.
            items[i].member->AddRef();
            e.member->Release();
            e.member = items[i].member;
        }
        e.present = items[i].present;
    }
    Touch();
}

uint32_t ASN1Collection::EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    const uint32_t size = out != nullptr ? *length32 : 0;
    uint32_t total32 = 0;
    uint64_t total64 = 0;
    for (int32_t i = 0; i < count_; ++i) {
        const Entry& e = entries_[i];
        if (e.present == 0) continue;
        uint32_t n32 = out != nullptr ? size - total32 : 0;
        uint64_t n64 = 0;
        uint32_t rc =
            EncodeMember64(e.member, out != nullptr ? out + total32 : nullptr, &n32, &n64);
        if (rc != QMK_OK) return rc;
        if (AddOverflows(total32, n32) || n64 > UINT64_MAX - total64) return QMK_E_SIZE;
        total32 += n32;
        total64 += n64;
    }
    if (out != nullptr && total32 != size) return QMK_E_SIZE;
    *length32 = total32;
    *length64 = total64;
    return QMK_OK;
}

bool ASN1Collection::StreamMarked() const noexcept {
    if (TaggedType::StreamMarked()) return true;
    for (int32_t i = 0; i < count_; ++i) {
        const ProtoType* member = AsProto(entries_[i].member);
        if (member != nullptr && member->StreamMarked()) return true;
    }
    return false;
}

}  // namespace qmk::asn1
