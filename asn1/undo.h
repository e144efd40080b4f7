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
#include <vector>

#include "asn1/raw_bytes.h"
#include "qmk/asn1_type.h"

namespace qmk::asn1 {

class ASN1TypePtr;
class ProtoType;

class UndoLog {
public:
    // The log of the decode running on this thread, or null outside one.
    static UndoLog* Active() noexcept;
    // Records `value` when a decode is running and the value was not
    // recorded in it yet.
    // True when the record made restores everything below the value too
    // (its encoding), so that what it contains need not be recorded.
    static bool Note(ProtoType* value) noexcept;
    // Records what `holder` holds before a decode through it (which may
    // create the value).
    static void NoteHolder(ASN1TypePtr* holder) noexcept;

    // Opens the thread's log for an outermost decode of `top`; Commit or
    // Rollback closes it.
    static UndoLog& Open(ProtoType* top) noexcept;
    void Commit() noexcept;
    void Rollback() noexcept;
    ProtoType* Top() const noexcept { return top_; }

    // Record makers for SaveState: each returns the record's number.
    // A copy of `length` bytes (an encoding); `raw` when they are decoded
    // bytes inside that copy, which then need not be copied.
    uint32_t SaveBytes(ProtoType* value, const uint8_t* data, uint32_t length,
                       RawBytes* raw) noexcept;
    // The value did not encode: its undo is EmptyValue.
    uint32_t SaveEmpty(ProtoType* value) noexcept;
    // Plain data (member entries, element pointers); objects named in it
    // must be held with Hold.
    template <class T>
    uint32_t SaveItems(ProtoType* value, const T* items, uint32_t count) noexcept {
        return SaveRecord(value, kItems, items, count * sizeof(T), nullptr);
    }
    // Keeps `object` alive until the log closes.
    void Hold(IQmkInterface* object) noexcept;
    // A buffer of at least `length` bytes for an encoding about to be saved
    // (smaller without memory).
    std::vector<uint8_t>& Scratch(uint32_t length) noexcept;

    // Record readers for RestoreState.
    bool IsEmpty(uint32_t record) const noexcept { return records_[record].kind == kEmpty; }
    bool IsItems(uint32_t record) const noexcept { return records_[record].kind == kItems; }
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

    // Decodes the saved bytes of `record` into `value` again (the undo of
    // the default record).
    // False when they do not decode (the value is then as the decode left it).
    bool RedecodeInto(ProtoType* value, uint32_t record) noexcept;

    // The decode whose log this is (a value records itself once per id).
    uint64_t Id() const noexcept { return id_; }

private:
    enum Kind : uint8_t { kBytes, kEmpty, kItems, kHolder };
    struct Record {
        ProtoType* value;
        ASN1TypePtr* holder;
        Kind kind;
        uint32_t offset;
        uint32_t length;
        RawBytes* raw;
    };

    uint32_t SaveRecord(ProtoType* value, Kind kind, const void* data, uint32_t length,
                        RawBytes* raw) noexcept;
    void Close() noexcept;

    std::vector<Record> records_;
    std::vector<uint8_t> arena_;
    std::vector<IQmkInterface*> held_;
    std::vector<uint8_t> scratch_;
    ProtoType* top_ = nullptr;
    uint64_t id_ = 0;
    bool open_ = false;
    bool failed_ = false;  // a record could not be made: no rollback
    int covered_ = 0;      // levels of decodes below a value saved whole
    friend class UndoCover;
};

// Inside the decode of a value saved whole, nothing more is recorded.
class UndoCover {
public:
    explicit UndoCover(bool covers) noexcept;
    ~UndoCover();
    UndoCover(const UndoCover&) = delete;
    UndoCover& operator=(const UndoCover&) = delete;

private:
    bool covers_;
};

}  // namespace qmk::asn1

#endif
