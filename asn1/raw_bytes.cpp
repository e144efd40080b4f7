#include "asn1/raw_bytes.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "frame/wipe.h"

namespace qmk::asn1 {

namespace {

std::atomic<uint64_t> g_epoch{1};
thread_local RawBytes* t_current = nullptr;

}  // namespace

RawBytes* RawBytes::Copy(const uint8_t* data, uint32_t length) noexcept {
    // The record and the bytes in one allocation.
    void* block = ::operator new(sizeof(RawBytes) + length, std::nothrow);
    if (block == nullptr) return nullptr;
    auto* bytes = reinterpret_cast<uint8_t*>(block) + sizeof(RawBytes);
    if (length != 0) std::memcpy(bytes, data, length);
    return new (block) RawBytes(bytes, length);
}

void RawBytes::Release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    SecureWipe(data_, size_);
    this->~RawBytes();
    ::operator delete(static_cast<void*>(this));
}

uint64_t CurrentEpoch() noexcept {
    return g_epoch.load(std::memory_order_relaxed);
}

uint64_t NextEpoch() noexcept {
    return g_epoch.fetch_add(1, std::memory_order_relaxed) + 1;
}

RawBytes* CurrentRawBytes() noexcept {
    return t_current;
}

RawBytesScope::RawBytesScope(RawBytes* bytes) noexcept : previous_(t_current) {
    t_current = bytes;
}

RawBytesScope::~RawBytesScope() {
    t_current = previous_;
}

}  // namespace qmk::asn1
