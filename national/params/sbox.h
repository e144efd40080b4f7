// Packing between the 64-byte in-memory GOST 28147 S-box that crosses every
// interface and the 64-byte DKE string that DER structures store.
//
// Both forms are four blocks of 16 bytes. Within a block, in-memory bytes
// 2k and 2k+1 carry the nibbles of DKE bytes k and 8+k.
#ifndef QMK_NATIONAL_PARAMS_SBOX_H
#define QMK_NATIONAL_PARAMS_SBOX_H

#include <cstdint>

namespace qmk::national {

constexpr uint32_t kSBoxBytes = 64;

// Converts the 64 bytes at `bytes` in place from the in-memory S-box to the DKE.
void SBoxToDKE(uint8_t* bytes);
// Converts the 64 bytes at `bytes` in place from the DKE to the in-memory
// S-box; the exact inverse of SBoxToDKE.
void DKEToSBox(uint8_t* bytes);

}  // namespace qmk::national

#endif
