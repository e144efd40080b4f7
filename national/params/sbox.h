// Packing between the 64-byte in-memory GOST 28147 S-box that crosses every
// interface and the 64-byte DKE string that DER structures store.
//
// Both forms are four blocks of 16 bytes. Within a block, in-memory bytes
// 2k and 2k+1 carry the nibbles of DKE bytes k and 8+k.
#ifndef QMK_NATIONAL_PARAMS_SBOX_H
#define QMK_NATIONAL_PARAMS_SBOX_H

#include <cstdint>

#include "asn1/octet_string.h"

namespace qmk::national {

constexpr uint32_t kSBoxBytes = 64;

// Converts the 64 bytes at `bytes` in place from the in-memory S-box to the DKE.
void SBoxToDKE(uint8_t* bytes);
// Converts the 64 bytes at `bytes` in place from the DKE to the in-memory
// S-box; the exact inverse of SBoxToDKE.
void DKEToSBox(uint8_t* bytes);

// The built-in S-box: the national standard's default S-box (the DKE
// A9D6EB45...FAC57904 of the published table) in the in-memory form. Signed
// records, certification requests and the national key-protector scheme
// fall back on it where no DKE and no provider S-box applies.
const uint8_t* BuiltInSBox();

// The DKE stored in `dke` as the in-memory S-box sbox[64]; 258 when it is
// not 64 bytes (sbox untouched).
uint32_t ReadDKE(const asn1::ASN1OctetString& dke, uint8_t* sbox);
// The in-memory S-box sbox[64] stored in `dke` as its DKE; the runtime's code.
uint32_t StoreDKE(asn1::ASN1OctetString& dke, const uint8_t* sbox);

}  // namespace qmk::national

#endif
