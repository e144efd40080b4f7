// UndoLog: what makes a failed decode leave every value as it was.
//
// The outermost decode on a thread opens the log. Before the decode first
// changes a value, the value records its state in the log (SaveState): by
// default its encoding or the decoded bytes it holds, for the constructed
// values their member entries, elements or selection. A successful decode
// drops the records; a failed one has each value put its record back
// (RestoreState), last record first. The log holds a reference on every
// value and object it records, so nothing it names goes away under it.
// Its storage is kept per thread and reused, so a decode allocates nothing
// for it once the thread has decoded something of that size.
#ifndef QMK_ASN1_UNDO_H
#define QMK_ASN1_UNDO_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>

#include "asn1/proto_type.h"
#include "asn1/raw_bytes.h"
#include "frame/wipe.h"
#include "qmk/asn1_type.h"

namespace qmk::asn1 {

class ASN1TypePtr;
class UndoLog;

namespace detail {
// A growable array of plain items, kept across decodes (so that after the
// first ones a decode allocates nothing for it): Push is inline while there
// is room. A block given up for a larger one is wiped first, as its items
// may hold a value's own data.
template <class T>
class PlainStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PlainStack() = default;
    PlainStack(const PlainStack&) = delete;
    PlainStack& operator=(const PlainStack&) = delete;
    ~PlainStack() { Free(items_, capacity_); }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return items_; }
    T& operator[](size_t i) noexcept { return items_[i]; }
    const T& operator[](size_t i) const noexcept { return items_[i]; }
    T& back() noexcept { return items_[size_ - 1]; }
    T* begin() noexcept { return items_; }
    T* end() noexcept { return items_ + size_; }
    void clear() noexcept { size_ = 0; }
    // False without memory.
    bool Push(const T& item) noexcept {
        if (size_ == capacity_ && !Grow()) [[unlikely]]
            return false;
        items_[size_++] = item;
        return true;
    }

private:
    [[gnu::noinline]] bool Grow() noexcept {
        const size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
        auto* grown = static_cast<T*>(::operator new(capacity * sizeof(T), std::nothrow));
        if (grown == nullptr) return false;
        if (size_ != 0) std::memcpy(static_cast<void*>(grown), items_, size_ * sizeof(T));
        Free(items_, capacity_);
        items_ = grown;
        capacity_ = capacity;
        return true;
    }
    static void Free(T* items, size_t capacity) noexcept {
        if (items == nullptr) return;
        SecureWipe(items, capacity * sizeof(T));
        ::operator delete(items);
    }

    T* items_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The log of the decode running on this thread (null outside one), the
// same log while values record themselves in it (null below a value saved
// whole or a new value), and the levels of decodes below such values: every
// value's decode reads them, inline and without a thread-local
// initialisation call, through one thread-local address.
struct UndoThreadState {
    UndoLog* log = nullptr;
    UndoLog* noting = nullptr;
    int covered = 0;
};
inline constinit thread_local UndoThreadState t_undo;
}  // namespace detail

class UndoLog {
public:
    // The log of the decode running on this thread, or null outside one.
    static UndoLog* Active() noexcept { return detail::t_undo.log; }
    // Records `value` when a decode is running and the value was not
    // recorded in it yet.
    // True when the record made restores everything below the value too
    // (its encoding), so that what it contains need not be recorded.
    static bool Note(ProtoType* value) noexcept {
        UndoLog* log = detail::t_undo.noting;
        if (log == nullptr || value->undo_ == log->id_) return false;
        return log->NoteFirst(value);
    }
    // Records what `holder` holds before a decode through it (which may
    // create the value).
    static void NoteHolder(ASN1TypePtr* holder) noexcept;
    // Before a holder found absent is emptied: records what it holds, also
    // a value inside one saved whole.
    static void NoteHolderEmptied(ASN1TypePtr* holder) noexcept;
    // Before a decode puts a new value in `*slot` (a member of `owner`) in
    // place of a shared one: a rollback puts the earlier value back there
    // first, so that the bytes decoded again go into the value a host may
    // hold. Recorded also inside a value saved whole.
    static void NoteReplaced(ProtoType* owner, IASN1Type** slot) noexcept;

    // Before a class check after a decode (AfterDecode) replaces an object
    // `owner` keeps beside its runtime values (a cache decoded from its
    // bytes): a rollback hands the earlier one back (RestoreKept), so that
    // one a host reaches into stays the one `owner` writes. Recorded also
    // inside a value saved whole; `object` may be null.
    static void NoteKept(ProtoType* owner, IQmkInterface* object) noexcept;
    // True while a rollback decodes saved bytes again. A class check then
    // keeps the objects it holds: the rollback has put back what NoteKept
    // recorded before, and what the decode never replaced is as it was.
    static bool RollingBack() noexcept;
    // The thread's store of saved encodings and items, whole: wiped of what
    // a decode saved when its log closes (they may be of secrets).
    static std::span<const uint8_t> ThreadArena() noexcept;
    // The thread's records, whole, as bytes: wiped of the data a record
    // keeps in itself (ReserveSmallItems) when its log closes.
    static std::span<const uint8_t> ThreadRecords() noexcept;

    // Before a decode drops the elements of a list that made them (values a
    // host may hold): keeps them, so that a rollback that decodes the list
    // again from its earlier bytes gets them back (TakeElements).
    static void KeepElements(ProtoType* list, IASN1Type* const* elements,
                             uint32_t count) noexcept;
    // While a rollback decodes `list` again: the elements it had when the
    // decode first dropped them (held by the log until it closes), or false.
    static bool TakeElements(ProtoType* list, IASN1Type* const** elements,
                             uint32_t* count) noexcept;

    // Opens the thread's log for an outermost decode of `top`; Commit or
    // Rollback closes it.
    static UndoLog& Open(ProtoType* top) noexcept;
    void Commit() noexcept;
    void Rollback() noexcept;
    ProtoType* Top() const noexcept { return top_; }

    // Record makers for SaveState: each returns the record's number.
    // Decoded bytes of the value, read where they lie in their copy `raw`.
    uint32_t SaveRaw(ProtoType* value, const uint8_t* data, uint32_t length,
                     RawBytes* raw) noexcept;
    // The value's encoding, written by the caller into Reserve(length).
    uint32_t SaveReserved(ProtoType* value, uint32_t length) noexcept;
    // Room for `length` bytes of an encoding about to be saved, or null
    // without memory; valid until the next record is made.
    uint8_t* Reserve(uint32_t length) noexcept;
    // The value's own data (not an encoding), written by the caller into
    // Reserve(length) and read back with Items; wiped when the log closes.
    uint32_t SaveReservedItems(ProtoType* value, uint32_t length) noexcept;
    // The value did not encode: its undo is EmptyValue.
    uint32_t SaveEmpty(ProtoType* value) noexcept;
    // Plain data (member entries, element pointers); objects named in it
    // must be held with Hold.
    template <class T>
    uint32_t SaveItems(ProtoType* value, const T* items, uint32_t count) noexcept {
        return SaveRecord(value, kItems, items, count * static_cast<uint32_t>(sizeof(T)));
    }
    // Room for up to 8 bytes of the value's own data in a new record of it
    // (read back with Items), or null for more or without memory; wiped
    // when the log closes, as the store is.
    uint8_t* ReserveSmallItems(ProtoType* value, uint32_t length) noexcept;
    // Up to 64 flags (`count` of them), kept in the record itself.
    uint32_t SaveFlags(ProtoType* value, uint64_t flags, uint32_t count) noexcept {
        return AddRecord(value, Record{value, nullptr, flags, 0, count, kFlags, false});
    }
    // Keeps `object` alive until the log closes.
    void Hold(IQmkInterface* object) noexcept;

    // Record readers for RestoreState.
    bool IsEmpty(uint32_t record) const noexcept { return records_[record].kind == kEmpty; }
    bool IsItems(uint32_t record) const noexcept { return records_[record].kind == kItems; }
    bool IsFlags(uint32_t record) const noexcept { return records_[record].kind == kFlags; }
    const uint8_t* Data(uint32_t record) const noexcept;
    uint32_t Length(uint32_t record) const noexcept { return records_[record].length; }
    RawBytes* Raw(uint32_t record) const noexcept { return records_[record].raw; }
    template <class T>
    const T* Items(uint32_t record) const noexcept {
        return reinterpret_cast<const T*>(Data(record));
    }
    uint32_t ItemCount(uint32_t record, uint32_t itemSize) const noexcept {
        return records_[record].length / itemSize;
    }
    uint64_t Flags(uint32_t record) const noexcept { return records_[record].inline_; }
    uint32_t FlagCount(uint32_t record) const noexcept { return records_[record].length; }

    // Decodes the saved bytes of `record` into `value` again (the undo of
    // the default record).
    // False when they do not decode (the value is then as the decode left it).
    bool RedecodeInto(ProtoType* value, uint32_t record) noexcept;

    // The decode whose log this is (a value records itself once per id).
    uint64_t Id() const noexcept { return id_; }

private:
    enum Kind : uint8_t {
        kBytes,
        kEmpty,
        kItems,
        kFlags,
        kHolder,
        kElements,
        kTaken,
        kSlot,
        kKept
    };
    // A record names its value (or holder) and where its data lies: in the
    // copy `raw`, in the arena at `offset`, or (up to 8 bytes) in `inline_`.
    struct Record {
        void* target;  // the ProtoType, the ASN1TypePtr of a holder record, or a slot
        RawBytes* raw;
        uint64_t inline_;  // small data; a holder's, a slot's or a kept earlier value
        uint32_t offset;
        uint32_t length;
        Kind kind;
        bool inArena;
    };

    // The holder record: what `holder` holds now.
    void RecordHolder(ASN1TypePtr* holder) noexcept;
    // Note for a value not recorded in this decode yet.
    bool NoteFirst(ProtoType* value) noexcept;
    // Records a value whose undo is EmptyValue alone (UndoEmpties).
    void NoteEmptied(ProtoType* value) noexcept;
    uint32_t SaveRecord(ProtoType* value, Kind kind, const void* data, uint32_t length) noexcept;
    uint32_t SaveReservedAs(ProtoType* value, uint32_t length, Kind kind) noexcept;
    uint32_t AddRecord(ProtoType* value, const Record& record) noexcept {
        const auto number = static_cast<uint32_t>(records_.size());
        if (!records_.Push(record)) {
            failed_ = true;
            return 0;
        }
        if (value != nullptr) HoldValue(value);
        return number;
    }
    // Keeps the recorded value alive: through the object its count goes to,
    // held once for all its members recorded one after another.
    void HoldValue(ProtoType* value) noexcept {
        // The common case, a member of the object the last record held.
        IQmkInterface* owner = value->Refs().Owner();
        if (owner != nullptr && owner == lastOwner_) return;
        HoldCounted(value, owner);
    }
    // The same for `object`, whose count goes to `owner` (its own when
    // null). The object decoded needs no reference: its caller holds it.
    void HoldCounted(IQmkInterface* object, IQmkInterface* owner) noexcept;
    // Room for `length` aligned bytes at the end of the arena (not yet
    // taken), or null without memory.
    uint8_t* ArenaEnd(uint32_t length) noexcept;
    void Close() noexcept;

    detail::PlainStack<Record> records_;
    // Values a rollback empties, after it put back every record: emptying
    // one changes nothing but the value itself, so its place among the
    // records does not matter, and a pointer is all it takes.
    detail::PlainStack<ProtoType*> emptied_;
    detail::PlainStack<IQmkInterface*> held_;
    detail::PlainStack<RawBytes*> raws_;
    // Saved encodings and items; grows without clearing what it adds.
    std::unique_ptr<uint8_t[]> arena_;
    uint32_t arenaSize_ = 0;
    uint32_t arenaCapacity_ = 0;
    IQmkInterface* lastOwner_ = nullptr;
    ProtoType* top_ = nullptr;
    // The whole object of top_ (that of its owner when it has one).
    const void* topObject_ = nullptr;
    uint64_t id_ = 0;
    bool rollingBack_ = false;
    bool failed_ = false;  // a record could not be made: no rollback
    // Set by the records that restore everything below their value (its
    // decoded bytes or its encoding), for NoteFirst to answer.
    bool covers_ = false;
    // The records that keep a value's own data in themselves
    // (ReserveSmallItems), wiped one by one when the log closes; past
    // kSmallRecords of them every record is wiped.
    static constexpr uint32_t kSmallRecords = 4;
    uint32_t smallRecords_[kSmallRecords] = {};
    uint32_t smallCount_ = 0;
};

// Inside the decode of a value saved whole, nothing more is recorded.
class UndoCover {
public:
    explicit UndoCover(bool covers) noexcept : covers_(covers) {
        if (!covers_) return;
        detail::UndoThreadState& state = detail::t_undo;
        ++state.covered;
        state.noting = nullptr;
    }
    ~UndoCover() {
        if (!covers_) return;
        detail::UndoThreadState& state = detail::t_undo;
        if (--state.covered == 0) state.noting = state.log;
    }
    UndoCover(const UndoCover&) = delete;
    UndoCover& operator=(const UndoCover&) = delete;

private:
    bool covers_;
};

}  // namespace qmk::asn1

#endif
