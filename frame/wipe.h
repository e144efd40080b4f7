// Wiping of secrets and value buffers before their memory is freed.
#ifndef QMK_FRAME_WIPE_H
#define QMK_FRAME_WIPE_H

#include <cstddef>
#include <string.h>

namespace qmk {

// Zero-fills `length` bytes at `data` in a way the compiler cannot drop.
inline void SecureWipe(void* data, size_t length) noexcept {
    if (data != nullptr && length != 0) explicit_bzero(data, length);
}

// SecureWipe of a buffer of a size known where it is called: plain stores,
// kept by the barrier after them, which tells the compiler the bytes are
// read there.
template <size_t kLength>
inline void SecureWipeFixed(void* data) noexcept {
    memset(data, 0, kLength);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace qmk

#endif
