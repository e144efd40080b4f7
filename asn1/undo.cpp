#include "asn1/undo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "asn1/proto_type.h"
#include "asn1/type_ptr.h"
#include "frame/wipe.h"

namespace qmk::asn1 {

namespace {

// Aligns arena offsets so that saved items can be read in place.
constexpr uint32_t kAlign = alignof(std::max_align_t);

thread_local UndoLog t_log;

}  // namespace


namespace {

// Log ids, unique across threads and decodes. Not the change epoch: opening
// a decode changes no value, and stepping the epoch there would make every
// value decoded before look changed (a walk of its members) to the decode's
// first question, whether the value's decoded bytes are still current.
std::atomic<uint64_t> g_logIds{0};

}  // namespace

UndoLog& UndoLog::Open(ProtoType* top) noexcept {
    UndoLog& log = t_log;
    detail::t_undo.log = &log;
    // An outermost decode of a value made for a decode under way below a
    // cover (a holder's new value) records nothing, as the cover says.
    detail::t_undo.noting = detail::t_undo.covered == 0 ? &log : nullptr;
    log.failed_ = false;
    log.top_ = top;
    // The object decoded, and the one a member decoded on its own counts
    // on, are held by the caller for the whole decode.
    IQmkInterface* owner = top->Refs().Owner();
    log.topObject_ = owner != nullptr ? dynamic_cast<const void*>(owner)
                                      : dynamic_cast<const void*>(static_cast<IASN1Type*>(top));
    log.id_ = g_logIds.fetch_add(1, std::memory_order_relaxed) + 1;
    return log;
}

uint8_t* UndoLog::ArenaEnd(uint32_t length) noexcept {
    const size_t offset = (size_t{arenaSize_} + kAlign - 1) / kAlign * kAlign;
    const size_t needed = offset + length;
    if (needed > UINT32_MAX) return nullptr;
    if (needed > arenaCapacity_) {
        size_t capacity = arenaCapacity_ == 0 ? 1024 : size_t{arenaCapacity_} * 2;
        while (capacity < needed) capacity *= 2;
        if (capacity > UINT32_MAX) capacity = UINT32_MAX;
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
        if (grown == nullptr) return nullptr;
        if (arenaSize_ != 0) std::memcpy(grown.get(), arena_.get(), arenaSize_);
        SecureWipe(arena_.get(), arenaSize_);
        arena_ = std::move(grown);
        arenaCapacity_ = static_cast<uint32_t>(capacity);
    }
    return arena_.get() + offset;
}


[[gnu::noinline]] void UndoLog::HoldCounted(IQmkInterface* object, IQmkInterface* owner) noexcept {
    if (owner == nullptr) {
        if (dynamic_cast<const void*>(object) != topObject_) Hold(object);
        return;
    }
    // A member embedded in an object counts on that object: one reference
    // on it keeps every such member alive.
    if (owner == lastOwner_) return;
    if (dynamic_cast<const void*>(owner) != topObject_) Hold(owner);
    if (!failed_) lastOwner_ = owner;
}


uint32_t UndoLog::SaveRecord(ProtoType* value, Kind kind, const void* data,
                             uint32_t length) noexcept {
    Record r{value, nullptr, 0, 0, length, kind, false};
    if (length <= sizeof(r.inline_)) {
        if (length != 0) std::memcpy(&r.inline_, data, length);
    } else {
        uint8_t* at = ArenaEnd(length);
        if (at == nullptr) {
            failed_ = true;
            return 0;
        }
        std::memcpy(at, data, length);
        r.offset = static_cast<uint32_t>(at - arena_.get());
        r.inArena = true;
        arenaSize_ = r.offset + length;
    }
    return AddRecord(value, r);
}

uint8_t* UndoLog::Reserve(uint32_t length) noexcept {
    return ArenaEnd(length);
}

uint32_t UndoLog::SaveReserved(ProtoType* value, uint32_t length) noexcept {
    covers_ = true;
    return SaveReservedAs(value, length, kBytes);
}

uint32_t UndoLog::SaveReservedItems(ProtoType* value, uint32_t length) noexcept {
    return SaveReservedAs(value, length, kItems);
}

uint32_t UndoLog::SaveReservedAs(ProtoType* value, uint32_t length, Kind kind) noexcept {
    uint8_t* at = ArenaEnd(length);
    if (at == nullptr) {
        failed_ = true;
        return 0;
    }
    const auto offset = static_cast<uint32_t>(at - arena_.get());
    arenaSize_ = offset + length;
    return AddRecord(value, Record{value, nullptr, 0, offset, length, kind, true});
}

uint32_t UndoLog::SaveRaw(ProtoType* value, const uint8_t* data, uint32_t length,
                          RawBytes* raw) noexcept {
    // Decoded bytes are read where they lie in their copy, which the log
    // keeps while it is open.
    if (!raws_.Push(raw)) {
        failed_ = true;
        return 0;
    }
    raw->AddRef();
    covers_ = true;
    const auto offset = static_cast<uint32_t>(data - raw->Data());
    return AddRecord(value, Record{value, raw, 0, offset, length, kBytes, false});
}

inline void UndoLog::NoteEmptied(ProtoType* value) noexcept {
    if (!emptied_.Push(value)) {
        failed_ = true;
        return;
    }
    HoldValue(value);
}

bool UndoLog::NoteFirst(ProtoType* value) noexcept {
    value->undo_ = id_;
    if (value->raw_ == nullptr && value->UndoEmpties()) {
        NoteEmptied(value);
        return false;
    }
    covers_ = false;
    value->SaveState(*this);
    return covers_;
}

uint32_t UndoLog::SaveEmpty(ProtoType* value) noexcept {
    return AddRecord(value, Record{value, nullptr, 0, 0, 0, kEmpty, false});
}

uint8_t* UndoLog::ReserveSmallItems(ProtoType* value, uint32_t length) noexcept {
    if (length > sizeof(Record::inline_)) return nullptr;
    const size_t before = records_.size();
    AddRecord(value, Record{value, nullptr, 0, 0, length, kItems, false});
    if (records_.size() == before) return nullptr;
    if (smallCount_ < kSmallRecords) smallRecords_[smallCount_] = static_cast<uint32_t>(before);
    ++smallCount_;
    return reinterpret_cast<uint8_t*>(&records_.back().inline_);
}


void UndoLog::NoteHolder(ASN1TypePtr* holder) noexcept {
    UndoLog* log = detail::t_undo.noting;
    if (log == nullptr) return;
    log->RecordHolder(holder);
}

void UndoLog::NoteHolderEmptied(ASN1TypePtr* holder) noexcept {
    UndoLog* log = Active();
    if (log == nullptr) return;
    // Below a value saved whole a rollback decodes the holder's earlier
    // bytes again: bytes not made into a value come back from them, a value
    // made from them (a host may hold it) must be put back first.
    if (detail::t_undo.noting == nullptr && holder->Peek() == nullptr) return;
    log->RecordHolder(holder);
}

void UndoLog::RecordHolder(ASN1TypePtr* holder) noexcept {
    holder->MakePending();
    IASN1Type* held = holder->Peek();
    AddRecord(nullptr,
              Record{holder, nullptr, reinterpret_cast<uintptr_t>(held), 0, 0, kHolder, false});
    IQmkInterface* owner = holder->Owner();
    if (owner == nullptr || owner != lastOwner_) HoldCounted(holder, owner);
    if (held != nullptr) Hold(held);
}

void UndoLog::KeepElements(ProtoType* list, IASN1Type* const* elements,
                           uint32_t count) noexcept {
    UndoLog* log = Active();
    if (log == nullptr || count == 0) return;
    const uint32_t record = log->SaveRecord(nullptr, kElements, elements,
                                            count * static_cast<uint32_t>(sizeof(IASN1Type*)));
    if (log->failed_) return;
    log->records_[record].target = list;
    for (uint32_t i = 0; i < count; ++i) log->Hold(elements[i]);
}

bool UndoLog::TakeElements(ProtoType* list, IASN1Type* const** elements,
                           uint32_t* count) noexcept {
    UndoLog& log = t_log;
    if (!log.rollingBack_) return false;
    // The first record of the list holds what it had before the decode.
    for (size_t i = 0; i < log.records_.size(); ++i) {
        Record& r = log.records_[i];
        if (r.kind != kElements || r.target != list) continue;
        r.kind = kTaken;
        *elements = log.Items<IASN1Type*>(static_cast<uint32_t>(i));
        *count = r.length / static_cast<uint32_t>(sizeof(IASN1Type*));
        return true;
    }
    return false;
}

void UndoLog::Hold(IQmkInterface* object) noexcept {
    if (object == nullptr) return;
    if (!held_.Push(object)) {
        failed_ = true;
        return;
    }
    object->AddRef();
}

const uint8_t* UndoLog::Data(uint32_t record) const noexcept {
    const Record& r = records_[record];
    if (r.raw != nullptr) return r.raw->Data() + r.offset;
    if (r.inArena) return arena_.get() + r.offset;
    return reinterpret_cast<const uint8_t*>(&r.inline_);
}

void UndoLog::NoteReplaced(ProtoType* owner, IASN1Type** slot) noexcept {
    UndoLog* log = Active();
    if (log == nullptr) return;
    IASN1Type* old = *slot;
    log->AddRecord(owner,
                   Record{slot, nullptr, reinterpret_cast<uintptr_t>(old), 0, 0, kSlot, false});
    log->Hold(old);
}

void UndoLog::NoteKept(ProtoType* owner, IQmkInterface* object) noexcept {
    UndoLog* log = Active();
    if (log == nullptr) return;
    log->AddRecord(owner,
                   Record{owner, nullptr, reinterpret_cast<uintptr_t>(object), 0, 0, kKept, false});
    log->Hold(object);
}

std::span<const uint8_t> UndoLog::ThreadArena() noexcept {
    return {t_log.arena_.get(), t_log.arenaCapacity_};
}

std::span<const uint8_t> UndoLog::ThreadRecords() noexcept {
    return {reinterpret_cast<const uint8_t*>(t_log.records_.data()),
            t_log.records_.capacity() * sizeof(Record)};
}

bool UndoLog::RollingBack() noexcept {
    return t_log.rollingBack_;
}

bool UndoLog::RedecodeInto(ProtoType* value, uint32_t record) noexcept {
    const Record& r = records_[record];
    // The saved bytes are this value's earlier encoding: they decode. When
    // they are decoded bytes in a copy, the value keeps them again.
    RawBytesScope scope(r.raw);
    uint32_t used = 0;
    const uint32_t rc = value->DecodeBody(Data(record), r.length, &used);
    if (r.raw == nullptr) value->DropRaw();
    return rc == QMK_OK && used == r.length;
}

void UndoLog::Commit() noexcept {
    Close();
}

void UndoLog::Rollback() noexcept {
    if (!failed_) {
        // Restoring decodes the saved bytes; nothing of that is recorded.
        detail::t_undo.log = nullptr;
        detail::t_undo.noting = nullptr;
        rollingBack_ = true;
        for (size_t i = records_.size(); i-- > 0;) {
            const Record& r = records_[i];
            if (r.kind == kElements || r.kind == kTaken) continue;
            if (r.kind == kHolder) {
                static_cast<ASN1TypePtr*>(r.target)->SetValue(
                    reinterpret_cast<IASN1Type*>(static_cast<uintptr_t>(r.inline_)));
                continue;
            }
            if (r.kind == kSlot) {
                auto** slot = static_cast<IASN1Type**>(r.target);
                auto* old = reinterpret_cast<IASN1Type*>(static_cast<uintptr_t>(r.inline_));
                if (*slot != old) {
                    old->AddRef();
                    (*slot)->Release();
                    *slot = old;
                }
                continue;
            }
            if (r.kind == kKept) {
                static_cast<ProtoType*>(r.target)->RestoreKept(
                    reinterpret_cast<IQmkInterface*>(static_cast<uintptr_t>(r.inline_)));
                continue;
            }
            static_cast<ProtoType*>(r.target)->RestoreState(*this, static_cast<uint32_t>(i));
        }
        for (size_t i = emptied_.size(); i-- > 0;) {
            emptied_[i]->EmptyValue();
            emptied_[i]->Touch();
        }
        rollingBack_ = false;
    }
    Close();
}

void UndoLog::Close() noexcept {
    detail::t_undo.log = nullptr;
    detail::t_undo.noting = nullptr;
    for (RawBytes* raw : raws_) raw->Release();
    // Values may go with these releases; none is read afterwards.
    for (IQmkInterface* object : held_) object->Release();
    if (smallCount_ != 0) {
        if (smallCount_ <= kSmallRecords) {
            // A store through a volatile pointer is never dropped.
            for (uint32_t i = 0; i < smallCount_; ++i)
                *static_cast<volatile uint64_t*>(&records_[smallRecords_[i]].inline_) = 0;
        } else {
            SecureWipe(records_.data(), records_.size() * sizeof(Record));
        }
        smallCount_ = 0;
    }
    records_.clear();
    emptied_.clear();
    held_.clear();
    raws_.clear();
    // Saved encodings may be of secrets (a private key's numbers).
    if (arenaSize_ != 0) SecureWipe(arena_.get(), arenaSize_);
    arenaSize_ = 0;
    lastOwner_ = nullptr;
    top_ = nullptr;
    topObject_ = nullptr;
}

}  // namespace qmk::asn1
