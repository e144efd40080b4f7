#include "asn1/raw_bytes.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "frame/object.h"
#include "frame/wipe.h"

namespace qmk::asn1 {

namespace detail {
std::atomic<uint64_t> g_epoch{1};

// Takes the step of the changes a constructor stamped (ChangeEpoch).
void TakePendingStep() noexcept {
    if (!t_stepPending) return;
    t_stepPending = false;
    g_epoch.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

namespace {

// The blocks of released copies, wiped, kept for the next copy on this
// thread that fits one of them: a large input decoded again (a revocation
// list fetched anew) then writes into pages already mapped instead of
// faulting in fresh ones, and the certificates of a run of decodes reuse one
// block instead of a heap allocation and release each. Two per thread (one
// for copies of up to 64 KiB, one for copies of 1 MiB or more; a copy in
// between is freed), freed when the thread ends.
constexpr uint32_t kSmallSpareMaximum = 64u << 10;
constexpr uint32_t kSpareMinimum = 1u << 20;
struct SpareBlock {
    void* block = nullptr;
    uint32_t capacity = 0;  // bytes after the record
};
struct SpareBlocks {
    SpareBlock kept[2];  // [0] small, [1] large
    SpareBlocks() = default;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    ~SpareBlocks() {
        for (SpareBlock& s : kept) ::operator delete(s.block);
    }
};
thread_local SpareBlocks t_spare;

// Which kept block a copy of `length` bytes may use or leave: 0 small, 1
// large, -1 none.
int SpareSlot(uint32_t length) noexcept {
    if (length <= kSmallSpareMaximum) return 0;
    return length >= kSpareMinimum ? 1 : -1;
}

// A kept block that holds `length` bytes and is at most twice that (a small
// copy does not pin a large block), else null.
void* TakeSpare(uint32_t length, uint32_t* capacity) noexcept {
    const int slot = SpareSlot(length);
    if (slot < 0) return nullptr;
    SpareBlock& spare = t_spare.kept[slot];
    if (spare.block == nullptr || spare.capacity < length || spare.capacity / 2 > length)
        return nullptr;
    void* block = spare.block;
    *capacity = spare.capacity;
    spare.block = nullptr;
    spare.capacity = 0;
    return block;
}

}  // namespace

RawBytes* RawBytes::Copy(const uint8_t* data, uint32_t length) noexcept {
    // The record and the bytes in one allocation.
    uint32_t capacity = length;
    void* block = TakeSpare(length, &capacity);
    if (block == nullptr) {
        capacity = length;
        block = ::operator new(sizeof(RawBytes) + length, std::nothrow);
    }
    if (block == nullptr) return nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(block) + sizeof(RawBytes);
    if (length != 0) std::memcpy(bytes, data, length);
    return new (block) RawBytes(bytes, length, capacity);
}

void KeptSpan::DropHeld() noexcept {
    RawBytes* held = owner;
    *this = KeptSpan{};
    held->Release();
}

void RawBytes::Release() noexcept {
    if (private_) {
        const uint32_t left = refs_.load(std::memory_order_relaxed) - 1;
        refs_.store(left, std::memory_order_relaxed);
        if (left == 0) Free();
        return;
    }
    if (qmk::detail::t_destroying > 0) {
        if (detail::t_deferredCopy == this) {
            ++detail::t_deferredCount;
            return;
        }
        if (detail::t_deferredCopy == nullptr) {
            detail::t_deferredCopy = this;
            detail::t_deferredCount = 1;
            qmk::detail::t_releasesDeferred = true;
            return;
        }
    }
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) Free();
}

void RawBytes::ReleaseMany(uint32_t count) noexcept {
    if (refs_.fetch_sub(count, std::memory_order_acq_rel) == count) Free();
}

void RawBytes::Free() noexcept {
    // Past size_ a reused block holds only what an earlier release wiped.
    SecureWipe(data_, size_);
    const uint32_t capacity = capacity_;
    void* block = static_cast<void*>(this);
    this->~RawBytes();
    const int slot = SpareSlot(capacity);
    if (slot < 0) {
        ::operator delete(block);
        return;
    }
    // This block is kept now; the one kept before goes.
    SpareBlock& spare = t_spare.kept[slot];
    // Mostly none: the copy took the kept block.
    if (spare.block != nullptr) ::operator delete(spare.block);
    spare.block = block;
    spare.capacity = capacity;
}

uint64_t NextEpoch() noexcept {
    detail::TakePendingStep();
    return detail::g_epoch.fetch_add(1, std::memory_order_relaxed) + 1;
}

NewValueScope::NewValueScope() noexcept {
    ++detail::t_constructing;
}

NewValueScope::~NewValueScope() {
    if (--detail::t_constructing == 0) {
        detail::TakePendingStep();
        FlushLiveCounts();
    }
}

}  // namespace qmk::asn1

namespace qmk {

void RunDeferredReleases() noexcept {
    detail::t_releasesDeferred = false;
    asn1::RawBytes* copy = asn1::detail::t_deferredCopy;
    const uint32_t count = asn1::detail::t_deferredCount;
    asn1::detail::t_deferredCopy = nullptr;
    asn1::detail::t_deferredCount = 0;
    if (copy != nullptr) copy->ReleaseMany(count);
}

}  // namespace qmk
