/*
 * Converts an S-box between its in-memory form and its DKE form by moving half-bytes within each
 * 16-byte block. SBoxToDKE and DKEToSBox undo each other and rewrite their argument in place.
 * ReadDKE and StoreDKE put them around an OCTET STRING, so callers handle the in-memory form while
 * the DKE form is what gets stored.
 */
#include "national/params/sbox.h"

#include <cstring>

namespace qmk::national {

namespace {

constexpr uint32_t kBlockBytes = 16;
constexpr uint32_t kHalfBlock = 8;

// The default S-box of the national standard, in-memory form (its DKE form
// is A9D6EB45F13C708280C4967B231F5EAD F658EBA4C037291D38D96BF025CA4E17
// F8E9720DC615B43A28975F0BC1DEA364 38B564EA2C179FD0123E6DB8FAC57904).
constexpr uint8_t kBuiltInSBox[kSBoxBytes] = {
    0x8A, 0x09, 0xCD, 0x46, 0x9E, 0x6B, 0x74, 0xB5, 0x2F, 0x31, 0x13, 0xFC, 0x57, 0xE0, 0xA8, 0xD2,
    0x3F, 0x86, 0xD5, 0x98, 0x6E, 0xBB, 0xFA, 0x04, 0x2C, 0x50, 0xC3, 0xA7, 0x42, 0xE9, 0x11, 0x7D,
    0x2F, 0x88, 0x9E, 0x79, 0x57, 0xF2, 0x00, 0xBD, 0xCC, 0x16, 0xD1, 0xE5, 0xAB, 0x34, 0x63, 0x4A,
    0x13, 0x28, 0x3B, 0xE5, 0x66, 0xD4, 0xBE, 0x8A, 0xF2, 0xAC, 0xC1, 0x57, 0x79, 0x9F, 0x0D, 0x40,
};

}  // namespace

const uint8_t* BuiltInSBox() {
    // The array is static and shared: callers read it and must not free it.
    return kBuiltInSBox;
}

void SBoxToDKE(uint8_t* bytes) {
    uint8_t mem[kSBoxBytes];
    // The copy is needed because output overtakes input: k = 0 writes byte 8 of the block, which k
    // = 4 still has to read.
    std::memcpy(mem, bytes, kSBoxBytes);
    for (uint32_t b = 0; b < kSBoxBytes; b += kBlockBytes) {
        for (uint32_t k = 0; k < kHalfBlock; ++k) {
            const uint8_t even = mem[b + 2 * k];
            const uint8_t odd = mem[b + 2 * k + 1];
            // The low halves of a pair go to the first eight bytes and the high halves to the last
            // eight. The pair 8A 09 gives A9 at offset 0 and 80 at offset 8.
            bytes[b + k] = static_cast<uint8_t>(((even << 4) & 0xF0) | (odd & 0x0F));
            bytes[b + kHalfBlock + k] = static_cast<uint8_t>((even & 0xF0) | (odd >> 4));
        }
    }
}

void DKEToSBox(uint8_t* bytes) {
    uint8_t dke[kSBoxBytes];
    // Here k = 0 writes bytes 0 and 1 of the block, and k = 1 still needs the old byte 1.
    std::memcpy(dke, bytes, kSBoxBytes);
    for (uint32_t b = 0; b < kSBoxBytes; b += kBlockBytes) {
        for (uint32_t k = 0; k < kHalfBlock; ++k) {
            const uint8_t low = dke[b + k];
            const uint8_t high = dke[b + kHalfBlock + k];
            // The reverse step: A9 and 80 give back 80 | 0A = 8A, then 09 | 00 = 09.
            bytes[b + 2 * k] = static_cast<uint8_t>((high & 0xF0) | (low >> 4));
            bytes[b + 2 * k + 1] = static_cast<uint8_t>((low & 0x0F) | ((high << 4) & 0xF0));
        }
    }
}

uint32_t ReadDKE(const asn1::ASN1OctetString& dke, uint8_t* sbox) {
    const asn1::WipedBytes& stored = dke.Bytes();
    // The conversion reads every byte of the table, so any other length is refused before `sbox`
    // is written.
    if (stored.Size() != kSBoxBytes) return QMK_E_HEADER;
    std::memcpy(sbox, stored.Data(), kSBoxBytes);
    DKEToSBox(sbox);
    return QMK_OK;
}

uint32_t StoreDKE(asn1::ASN1OctetString& dke, const uint8_t* sbox) {
    uint8_t packed[kSBoxBytes];
    // SBoxToDKE works in place, so it gets a copy and the caller's table stays unchanged.
    std::memcpy(packed, sbox, kSBoxBytes);
    SBoxToDKE(packed);
    return dke.SetValue(packed, kSBoxBytes);
}

}  // namespace qmk::national
