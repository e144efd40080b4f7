#include "asn1/undo.h"

#include <atomic>
#include <cstddef>
#include <new>

#include "asn1/proto_type.h"
#include "asn1/type_ptr.h"

namespace qmk::asn1 {

namespace {

// Aligns arena offsets so that saved items can be read in place.
constexpr uint32_t kAlign = alignof(std::max_align_t);

thread_local UndoLog t_log;

}  // namespace

UndoLog* UndoLog::Active() noexcept {
    return t_log.open_ ? &t_log : nullptr;
}

bool UndoLog::Note(ProtoType* value) noexcept {
    UndoLog* log = Active();
    if (log == nullptr || log->covered_ > 0 || value->undo_ == log->id_) return false;
    value->undo_ = log->id_;
    const size_t before = log->records_.size();
    value->SaveState(*log);
    return log->records_.size() > before && log->records_.back().kind == kBytes;
}

UndoCover::UndoCover(bool covers) noexcept : covers_(covers) {
    if (covers_) ++t_log.covered_;
}

UndoCover::~UndoCover() {
    if (covers_) --t_log.covered_;
}

std::vector<uint8_t>& UndoLog::Scratch(uint32_t length) noexcept {
    try {
        if (scratch_.size() < length) scratch_.resize(length);
    } catch (...) {
    }
    return scratch_;
}

namespace {

// Log ids, unique across threads and decodes. Not the change epoch: opening
// a decode changes no value, and stepping the epoch there would make every
// value decoded before look changed (a walk of its members) to the decode's
// first question, whether the value's decoded bytes are still current.
std::atomic<uint64_t> g_logIds{0};

}  // namespace

UndoLog& UndoLog::Open(ProtoType* top) noexcept {
    UndoLog& log = t_log;
    log.open_ = true;
    log.failed_ = false;
    log.top_ = top;
    log.id_ = g_logIds.fetch_add(1, std::memory_order_relaxed) + 1;
    return log;
}

uint32_t UndoLog::SaveRecord(ProtoType* value, Kind kind, const void* data, uint32_t length,
                             RawBytes* raw) noexcept {
    try {
        size_t offset = 0;
        if (raw != nullptr) {
            // Decoded bytes are read where they lie in their copy.
            offset = static_cast<size_t>(static_cast<const uint8_t*>(data) - raw->Data());
        } else if (length != 0) {
            offset = (arena_.size() + kAlign - 1) / kAlign * kAlign;
            arena_.resize(offset + length);
            std::memcpy(arena_.data() + offset, data, length);
        }
        const auto number = static_cast<uint32_t>(records_.size());
        records_.push_back(Record{value, nullptr, kind, static_cast<uint32_t>(offset), length, raw});
        held_.push_back(value);
        value->AddRef();
        if (raw != nullptr) raw->AddRef();
        return number;
    } catch (...) {
        failed_ = true;
        return 0;
    }
}

uint32_t UndoLog::SaveBytes(ProtoType* value, const uint8_t* data, uint32_t length,
                            RawBytes* raw) noexcept {
    return SaveRecord(value, kBytes, data, length, raw);
}

uint32_t UndoLog::SaveEmpty(ProtoType* value) noexcept {
    return SaveRecord(value, kEmpty, nullptr, 0, nullptr);
}

void UndoLog::NoteHolder(ASN1TypePtr* holder) noexcept {
    UndoLog* log = Active();
    if (log == nullptr || log->covered_ > 0) return;
    try {
        holder->MakePending();
        IASN1Type* held = holder->Peek();
        log->records_.push_back(Record{nullptr, holder, kHolder, 0, 0, nullptr});
        log->held_.push_back(holder);
        holder->AddRef();
        log->records_.back().offset = static_cast<uint32_t>(log->held_.size());
        log->Hold(held);
        if (held == nullptr) log->records_.back().offset = 0;
    } catch (...) {
        log->failed_ = true;
    }
}

void UndoLog::Hold(IQmkInterface* object) noexcept {
    if (object == nullptr) return;
    try {
        held_.push_back(object);
        object->AddRef();
    } catch (...) {
        failed_ = true;
    }
}

const uint8_t* UndoLog::Data(uint32_t record) const noexcept {
    const Record& r = records_[record];
    if (r.raw != nullptr) return r.raw->Data() + r.offset;
    return arena_.data() + r.offset;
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
        open_ = false;
        for (size_t i = records_.size(); i-- > 0;) {
            const Record& r = records_[i];
            if (r.kind == kHolder) {
                // offset: the place of the held value in held_ (never 0,
                // the holder comes first), or 0 when it held none.
                r.holder->SetValue(r.offset == 0 ? nullptr
                                                 : static_cast<IASN1Type*>(held_[r.offset]));
                continue;
            }
            r.value->RestoreState(*this, static_cast<uint32_t>(i));
        }
    }
    Close();
}

void UndoLog::Close() noexcept {
    open_ = false;
    for (Record& r : records_) {
        if (r.raw != nullptr) r.raw->Release();
    }
    // Values may go with these releases; none is read afterwards.
    for (IQmkInterface* object : held_) object->Release();
    records_.clear();
    held_.clear();
    arena_.clear();
    top_ = nullptr;
    covered_ = 0;
}

}  // namespace qmk::asn1
