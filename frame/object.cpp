#include "frame/object.h"

#include <cstddef>
#include <iterator>
#include <mutex>
#include <type_traits>

namespace qmk {

namespace {

// A thread's share of the live-object total. Only its thread writes it, with
// a relaxed load and store (no locked instruction); the total reads it under
// the registry's lock. Counts are kept modulo 2^32: an object made on one
// thread and released on another leaves one cell up and one down, and the
// sum is still exact.
struct LiveCell {
    std::atomic<uint32_t> count{0};
    LiveCell* prev = nullptr;
    LiveCell* next = nullptr;
};

struct LiveRegistry {
    std::mutex lock;
    LiveCell* cells = nullptr;
    // What the cells of ended threads counted, plus the offset a reset set.
    uint32_t settled = 0;
    // Counts of a thread whose cell has gone or could not be made.
    std::atomic<uint32_t> loose{0};
};

// Constant-initialised and trivially destroyed: it is there before any
// object is made and stays usable while static destructors release objects.
constinit LiveRegistry g_registry;

static_assert(std::is_trivially_destructible_v<LiveRegistry>);

LiveRegistry& Registry() noexcept {
    return g_registry;
}

// The thread's cell is the one its share (detail::t_liveShare) lies in.
static_assert(offsetof(LiveCell, count) == 0);
LiveCell* CellOf(std::atomic<uint32_t>* share) noexcept {
    return reinterpret_cast<LiveCell*>(share);
}

thread_local bool t_cellEnded = false;

// Settles the thread's cell into the registry when the thread ends.
struct CellRetirer {
    ~CellRetirer() {
        // What the thread counted and has not added yet goes with its cell.
        FlushLiveCounts();
        LiveCell* cell = CellOf(detail::t_liveShare);
        detail::t_liveShare = nullptr;
        t_cellEnded = true;
        if (cell == nullptr) return;
        LiveRegistry& r = Registry();
        {
            std::lock_guard<std::mutex> guard(r.lock);
            r.settled += cell->count.load(std::memory_order_relaxed);
            if (cell->prev != nullptr) cell->prev->next = cell->next;
            else r.cells = cell->next;
            if (cell->next != nullptr) cell->next->prev = cell->prev;
        }
        delete cell;
    }
};

// Makes and registers the thread's cell; false once the thread's cell has
// been settled or without memory.
bool AttachCell() noexcept {
    if (t_cellEnded) return false;
    auto* cell = new (std::nothrow) LiveCell;
    if (cell == nullptr) return false;
    LiveRegistry& r = Registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        cell->next = r.cells;
        if (r.cells != nullptr) r.cells->prev = cell;
        r.cells = cell;
    }
    detail::t_liveShare = &cell->count;
    static thread_local CellRetirer retirer;
    (void)retirer;
    return true;
}

// The sum of every share; the registry's lock is held.
uint32_t SumLocked(LiveRegistry& r) noexcept {
    uint32_t sum = r.settled + r.loose.load(std::memory_order_relaxed);
    for (const LiveCell* c = r.cells; c != nullptr; c = c->next)
        sum += c->count.load(std::memory_order_relaxed);
    return sum;
}

thread_local bool t_keptBlocksEnded = false;

// Frees the thread's kept blocks when the thread ends.
struct KeptBlocksRetirer {
    ~KeptBlocksRetirer() {
        detail::KeptBlocks* kept = detail::t_keptBlocks;
        detail::t_keptBlocks = nullptr;
        t_keptBlocksEnded = true;
        if (kept == nullptr) return;
        for (std::size_t i = 0; i < std::size(kept->block); ++i) {
            if (kept->block[i] == nullptr) continue;
            ::operator delete(kept->block[i]);
        }
        delete kept;
    }
};

}  // namespace

namespace detail {

void KeepBlockSlow(void* block, std::size_t size) noexcept {
    if (t_keptBlocks == nullptr && !t_keptBlocksEnded && size <= kKeptBlockMaximum) {
        t_keptBlocks = new (std::nothrow) KeptBlocks;
        if (t_keptBlocks != nullptr) {
            static thread_local KeptBlocksRetirer retirer;
            (void)retirer;
            GiveBlock(block, size);
            return;
        }
    }
    ::operator delete(block);
}

}  // namespace detail

void CountLiveSlow(int32_t delta) noexcept {
    if (AttachCell()) {
        CountLive(delta);
        return;
    }
    Registry().loose.fetch_add(static_cast<uint32_t>(delta), std::memory_order_relaxed);
}

int32_t LiveObjectTotal() noexcept {
    FlushLiveCounts();
    LiveRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return static_cast<int32_t>(SumLocked(r));
}

void SetLiveObjectTotal(int32_t total) noexcept {
    FlushLiveCounts();
    LiveRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.settled += static_cast<uint32_t>(total) - SumLocked(r);
}

uint32_t CreateFromFactory(QmkCreateFunction create, int32_t iid, void** out) {
    if (out != nullptr && create == nullptr) {
        *out = nullptr;
        return QMK_E_NOVALUE;
    }
    return CloneWith(create, iid, out);
}

}  // namespace qmk
