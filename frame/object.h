// The object model shared by every class of the library: one atomic
// reference count per object reached through all of its interfaces, the
// live-object total, QmkException, and CreateFromFactory.
#ifndef QMK_FRAME_OBJECT_H
#define QMK_FRAME_OBJECT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "qmk/types.h"

// Builds with the address checker give released blocks back at once.
#if defined(__SANITIZE_ADDRESS__)
#define QMK_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QMK_ADDRESS_CHECKS 1
#endif
#endif

namespace qmk {

// Module-wide live-object total (IQmkFormats slots 11 and 12). Each thread
// counts into a cell of its own without an atomic read-modify-write (an
// object is made and released on every decode); the total sums the cells.
int32_t LiveObjectTotal() noexcept;
void SetLiveObjectTotal(int32_t total) noexcept;
// Adds `delta` to the calling thread's cell (made on the thread's first
// count).
void CountLiveSlow(int32_t delta) noexcept;
namespace detail {
// The calling thread's cell, null until its first count.
inline constinit thread_local std::atomic<uint32_t>* t_liveShare = nullptr;
// Class levels made (up) and released (down) on this thread that its cell
// does not hold yet: an object and its embedded members count here one
// instruction each, and the making or releasing of the object adds them to
// the cell at once (FlushLiveCounts).
inline constinit thread_local int32_t t_livePending = 0;
}  // namespace detail
inline void CountLive(int32_t delta) noexcept {
    std::atomic<uint32_t>* share = detail::t_liveShare;
    if (share == nullptr) {
        CountLiveSlow(delta);
        return;
    }
    // Only this thread writes its cell.
    share->store(share->load(std::memory_order_relaxed) + static_cast<uint32_t>(delta),
                 std::memory_order_relaxed);
}
// Adds the thread's pending counts to its cell. Every way an object is made
// or deleted ends with it (CreateInstance, CloneWith, ReleaseObject, a class
// that deletes itself otherwise), and so do reading the total and the end
// of the thread, so the total is what it was with a count per class level.
inline void FlushLiveCounts() noexcept {
    const int32_t pending = detail::t_livePending;
    if (pending == 0) return;
    detail::t_livePending = 0;
    CountLive(pending);
}

// One counted class level: a class that counts holds one of these as a
// member; default and copy construction add 1, destruction subtracts 1
// (pending until FlushLiveCounts).
class LiveCount {
public:
    LiveCount() noexcept { ++detail::t_livePending; }
    LiveCount(const LiveCount&) noexcept : LiveCount() {}
    LiveCount& operator=(const LiveCount&) noexcept { return *this; }
    ~LiveCount() { --detail::t_livePending; }
};

// Blocks of released objects, kept per thread for the next object of the
// same size: a run of decodes makes and releases the same objects again
// (a certificate, its entry arrays, its time values), and a kept block
// costs a few instructions instead of a heap allocation and release. Sizes
// are rounded up to kBlockGrain; one block is kept per rounded size up to
// kKeptBlockMaximum, at most kKeptBytesMaximum bytes in all per thread;
// they are freed when the thread ends. What they held is not kept: the next
// object is constructed over the whole block.
// Under the address checker released blocks go back to the heap at once:
// its quarantine then catches a use of a released value, which a block
// reused by the next value of that size would hide.
#ifdef QMK_ADDRESS_CHECKS
constexpr bool kKeepsReleasedBlocks = false;
#else
constexpr bool kKeepsReleasedBlocks = true;
#endif
constexpr std::size_t kBlockGrain = 16;
constexpr std::size_t kKeptBlockMaximum = 8u << 10;
constexpr std::size_t kKeptBytesMaximum = 64u << 10;
namespace detail {
struct KeptBlocks {
    std::size_t bytes = 0;  // what the kept blocks hold in all
    void* block[kKeptBlockMaximum / kBlockGrain + 1] = {};
};
// The calling thread's kept blocks, null until its first release.
inline constinit thread_local KeptBlocks* t_keptBlocks = nullptr;
constexpr std::size_t RoundedBlock(std::size_t size) noexcept {
    return (size + kBlockGrain - 1) & ~(kBlockGrain - 1);
}
// Keeps `block` when there is room (making the thread's table on its first
// release), else frees it.
void KeepBlockSlow(void* block, std::size_t size) noexcept;
}  // namespace detail

// A block for an object of `size` bytes: a kept one, else a new one (null
// without memory).
inline void* TakeBlock(std::size_t size) noexcept {
    const std::size_t rounded = detail::RoundedBlock(size);
    detail::KeptBlocks* kept = detail::t_keptBlocks;
    if (kKeepsReleasedBlocks && kept != nullptr && rounded <= kKeptBlockMaximum) {
        void*& slot = kept->block[rounded / kBlockGrain];
        if (void* block = slot) {
            slot = nullptr;
            kept->bytes -= rounded;
            return block;
        }
    }
    // Without keeping, the exact size: the address checker's bounds are the
    // value's own.
    return ::operator new(kKeepsReleasedBlocks ? rounded : size, std::nothrow);
}
// Gives back a block TakeBlock gave for `size` bytes.
inline void GiveBlock(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if constexpr (!kKeepsReleasedBlocks) {
        ::operator delete(block);
        return;
    }
    const std::size_t rounded = detail::RoundedBlock(size);
    detail::KeptBlocks* kept = detail::t_keptBlocks;
    if (kept != nullptr && rounded <= kKeptBlockMaximum) {
        void*& slot = kept->block[rounded / kBlockGrain];
        if (slot == nullptr && kept->bytes + rounded <= kKeptBytesMaximum) {
            slot = block;
            kept->bytes += rounded;
            return;
        }
    }
    detail::KeepBlockSlow(block, rounded);
}

// Thrown only inside the library; caught by Clone and CreateFromFactory.
class QmkException {
public:
    explicit QmkException(int32_t code) noexcept : code_(code) {}
    int32_t GetCode() const noexcept { return code_; }

private:
    int32_t code_;
};

// The one reference count of an object. A member object embedded by value in
// a container forwards its AddRef and Release to the container (SetOwner), so
// an interface handed out on a member keeps the container alive.
class RefCount {
public:
    RefCount() noexcept = default;
    // A copy is a new object with its own single reference and no owner.
    RefCount(const RefCount&) noexcept {}
    RefCount& operator=(const RefCount&) noexcept { return *this; }

    uint32_t Add() noexcept {
        if (owner_ != nullptr) return owner_->AddRef();
        return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    // The new count; `*destroy` is set when the object must delete itself.
    uint32_t Drop(bool* destroy) noexcept {
        if (owner_ != nullptr) return owner_->Release();
        uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        *destroy = left == 0;
        return left;
    }
    // Makes the object part of `owner` (its counts go there; the owner
    // destroys it as a member). Null detaches it.
    void SetOwner(IQmkInterface* owner) noexcept { owner_ = owner; }
    IQmkInterface* Owner() const noexcept { return owner_; }

private:
    std::atomic<uint32_t> refs_{1};
    IQmkInterface* owner_ = nullptr;
};

// While ReleaseObject deletes an object on a thread, its parts may put off
// work that is cheaper done once at the end (asn1/raw_bytes.cpp: the
// references they hold on a decode's copy, dropped in one locked step per
// copy). RunDeferredReleases does that work when the outermost deletion on
// the thread ends and something was put off.
void RunDeferredReleases() noexcept;
namespace detail {
inline constinit thread_local int t_destroying = 0;
inline constinit thread_local bool t_releasesDeferred = false;
}  // namespace detail

// Drops one reference on `refs`, the count of `object`, and deletes the
// object when that was the last one: the Release of every class.
template <class T>
uint32_t ReleaseObject(RefCount& refs, T* object) noexcept {
    bool destroy = false;
    uint32_t left = refs.Drop(&destroy);
    if (destroy) {
        ++detail::t_destroying;
        delete object;
        if (--detail::t_destroying == 0) {
            FlushLiveCounts();
            if (detail::t_releasesDeferred) RunDeferredReleases();
        }
    }
    return left;
}

// Core of an object that is not an ASN.1 value: its count and a virtual
// destructor so that Release can delete it through any level.
class ObjectCore {
public:
    virtual ~ObjectCore() = default;
    RefCount& Refs() noexcept { return refs_; }

private:
    RefCount refs_;
};

// Implements the IQmkInterface slots of every listed interface on the one
// count of `Core` (ObjectCore, or a class with Refs() and a virtual
// destructor, such as the ASN.1 value base).
template <class Core, class... Interfaces>
class Implements : public Interfaces..., public Core {
public:
    using Core::Core;
    uint32_t AddRef() override { return this->Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(this->Refs(), this); }
};

// QueryInterface helpers: hand out `self` as `Interface` with a new
// reference, or store null and return `code`.
template <class Interface, class Self>
inline uint32_t GiveInterface(Self* self, void** out) {
    Interface* p = static_cast<Interface*>(self);
    p->AddRef();
    *out = p;
    return QMK_OK;
}
inline uint32_t RefuseInterface(void** out, uint32_t code) {
    if (out != nullptr) *out = nullptr;
    return code;
}

// Creates through `create` and asks the new object for `iid`; the caller
// holds exactly one reference on success. 4 when nothing is created, the
// code of a QmkException, or the object's QueryInterface code.
uint32_t CreateFromFactory(QmkCreateFunction create, int32_t iid, void** out);

// Runs `make` (which allocates an object and may throw QmkException) and
// asks the object for `iid`: the cloning and creation pattern. 4 when `make`
// gives null.
template <class Make>
uint32_t CloneWith(Make make, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    IQmkInterface* copy = nullptr;
    try {
        copy = make();
    } catch (const QmkException& e) {
        FlushLiveCounts();
        return static_cast<uint32_t>(e.GetCode());
    } catch (...) {
        // Allocation failure or anything else a constructor may throw never
        // crosses an interface: the object was not made.
        FlushLiveCounts();
        return QMK_E_CREATEFAILED;
    }
    FlushLiveCounts();
    if (copy == nullptr) return QMK_E_CREATEFAILED;
    uint32_t rc = copy->QueryInterface(iid, out);
    copy->Release();
    return rc;
}

}  // namespace qmk

#endif
