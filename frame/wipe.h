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

}  // namespace qmk

#endif
