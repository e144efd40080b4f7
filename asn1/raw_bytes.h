// RawBytes: the one copy of a decoded input that the values decoded from it
// point into, so that an unchanged value writes back exactly the bytes it
// came from. Shared by reference count; wiped before it is freed, as an
// input can carry key material.
//
// Change epochs: one counter for the module, advanced by every change of a
// value and by every decode that a caller starts. A value's stamp is the
// epoch of its last change; a container compares its members' stamps with
// the epoch at which it last knew its decoded bytes to be current.
#ifndef QMK_ASN1_RAW_BYTES_H
#define QMK_ASN1_RAW_BYTES_H

#include <atomic>
#include <cstdint>

namespace qmk::asn1 {

class RawBytes {
public:
    RawBytes(const RawBytes&) = delete;
    RawBytes& operator=(const RawBytes&) = delete;

    // A copy of `length` bytes at `data` with one reference; null without
    // memory. It starts private to the decode that made it: only that
    // decode's thread reaches it, so its count moves without locked
    // instructions (every value the decode keeps takes a reference) until
    // PublishReleased, which the decode calls before it returns.
    static RawBytes* Copy(const uint8_t* data, uint32_t length) noexcept;

    void AddRef() noexcept {
        if (private_) {
            refs_.store(refs_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            return;
        }
        refs_.fetch_add(1, std::memory_order_relaxed);
    }
    // Wipes and frees the copy with the last reference (its block may be
    // kept, wiped, for the thread's next copy that fits it). While an object
    // is deleted (ReleaseObject) the release is put off and joined with the
    // others of the same copy: the parts of a decoded object drop their
    // references in one locked step.
    void Release() noexcept;
    // Release for a part of an object being deleted (a destructor's): when
    // the deletion already put off a release of this copy, this one joins
    // it inline; otherwise it is Release.
    void ReleasePart() noexcept;
    // Drops `count` references at once.
    void ReleaseMany(uint32_t count) noexcept;
    // From now on other threads may reach the copy: counts are atomic.
    void Publish() noexcept { private_ = false; }
    // Drops the decode's reference while the copy is still private and
    // publishes it to what is left (the values that kept bytes of it): from
    // then on other threads may reach it, and its count is atomic. Frees
    // the copy when nothing kept any of it.
    void PublishReleased() noexcept {
        const uint32_t left = refs_.load(std::memory_order_relaxed) - 1;
        if (left == 0) {
            Free();
            return;
        }
        refs_.store(left, std::memory_order_relaxed);
        private_ = false;
    }

    const uint8_t* Data() const noexcept { return data_; }
    uint32_t Size() const noexcept { return size_; }
    // True when [p, p + n) lies inside the copy.
    bool Contains(const uint8_t* p, uint32_t n) const noexcept {
        const auto at = reinterpret_cast<uintptr_t>(p);
        const auto start = reinterpret_cast<uintptr_t>(data_);
        return at >= start && n <= size_ && at - start <= size_ - n;
    }

private:
    RawBytes(uint8_t* data, uint32_t size, uint32_t capacity) noexcept
        : data_(data), size_(size), capacity_(capacity) {}
    ~RawBytes() = default;
    void Free() noexcept;

    std::atomic<uint32_t> refs_{1};
    bool private_ = true;
    uint8_t* data_;
    uint32_t size_;
    uint32_t capacity_;  // room of the block after the record
};

// The epoch counter: CurrentEpoch reads it, NextEpoch advances it and
// returns the new value.
inline uint64_t CurrentEpoch() noexcept;
uint64_t NextEpoch() noexcept;

// The stamp of a change: NextEpoch, except while a new value is constructed
// (inside a NewValueScope). Nothing holds an encoding of a value still
// being made, so the changes of its constructor's setters are one change:
// they all get the stamp the counter's next step will have, and the counter
// takes that step once, before anything reads it (CurrentEpoch) or the
// construction ends. A constructor then costs one step of the shared
// counter instead of one per member.
inline uint64_t ChangeEpoch() noexcept;

// Marks the construction of a new value on this thread for its lifetime
// (nested scopes count; the outermost takes the pending step).
class NewValueScope {
public:
    NewValueScope() noexcept;
    ~NewValueScope();
    NewValueScope(const NewValueScope&) = delete;
    NewValueScope& operator=(const NewValueScope&) = delete;
};

namespace detail {
// The counter, and the construction state of the thread (NewValueScope):
// constant-initialised, so reaching them calls no initialisation function.
extern std::atomic<uint64_t> g_epoch;
inline constinit thread_local int t_constructing = 0;
inline constinit thread_local bool t_stepPending = false;
// The decode's copy of this thread (CurrentRawBytes).
inline constinit thread_local RawBytes* t_current = nullptr;
// The releases put off while an object is deleted: one copy and how many
// references to drop on it (the parts of a decoded object share one; a
// release of another copy meanwhile is made at once). Set only inside a
// deletion (ReleaseObject) and cleared when the outermost one ends.
inline constinit thread_local RawBytes* t_deferredCopy = nullptr;
inline constinit thread_local uint32_t t_deferredCount = 0;
// Takes the step a constructor's changes left pending.
void TakePendingStep() noexcept;
}  // namespace detail

inline void RawBytes::ReleasePart() noexcept {
    // Only a published copy is put off, and only inside a deletion.
    if (detail::t_deferredCopy == this) {
        ++detail::t_deferredCount;
        return;
    }
    Release();
}

// Decoded bytes a value keeps for what it has not made of them yet (a
// list's elements, a holder's value, a CHOICE's selection): a span of a
// copy of the input and a reference on that copy, set exactly together.
struct KeptSpan {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    RawBytes* owner = nullptr;

    bool Holds() const noexcept { return owner != nullptr; }
    // Keeps `size` bytes at `data` of `copy`, with a reference on it.
    void Keep(RawBytes* copy, const uint8_t* data, uint32_t size) noexcept {
        copy->AddRef();
        owner = copy;
        bytes = data;
        length = size;
    }
    // The span with its reference, handed over; this one is empty after.
    KeptSpan Take() noexcept {
        const KeptSpan taken = *this;
        *this = KeptSpan{};
        return taken;
    }
    // Lets go of the bytes (inline: most calls find none).
    void Drop() noexcept {
        if (owner != nullptr) DropHeld();
    }
    void DropHeld() noexcept;
    // Drop for a destructor: the fields die with the value.
    void ReleasePart() noexcept {
        if (owner != nullptr) owner->ReleasePart();
    }
};

inline uint64_t CurrentEpoch() noexcept {
    if (detail::t_stepPending) detail::TakePendingStep();
    return detail::g_epoch.load(std::memory_order_relaxed);
}

inline uint64_t ChangeEpoch() noexcept {
    if (detail::t_constructing == 0) return NextEpoch();
    // Above everything the counter gave out so far: every check made
    // before this change sees it.
    detail::t_stepPending = true;
    return detail::g_epoch.load(std::memory_order_relaxed) + 1;
}

// The copy that the decode running on this thread reads from (null when
// none, or while values are decoded from bytes that are not a copy).
inline RawBytes* CurrentRawBytes() noexcept {
    return detail::t_current;
}

// Makes `bytes` the current copy for its lifetime and restores the one
// before at its end.
class RawBytesScope {
public:
    explicit RawBytesScope(RawBytes* bytes) noexcept : previous_(detail::t_current) {
        detail::t_current = bytes;
    }
    ~RawBytesScope() { detail::t_current = previous_; }
    RawBytesScope(const RawBytesScope&) = delete;
    RawBytesScope& operator=(const RawBytesScope&) = delete;

private:
    RawBytes* previous_;
};

}  // namespace qmk::asn1

#endif
