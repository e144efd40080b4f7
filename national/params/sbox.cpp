#include "national/params/sbox.h"

#include <cstring>

namespace qmk::national {

namespace {

constexpr uint32_t kBlockBytes = 16;
constexpr uint32_t kHalfBlock = 8;

}  // namespace

void SBoxToDKE(uint8_t* bytes) {
    uint8_t mem[kSBoxBytes];
    std::memcpy(mem, bytes, kSBoxBytes);
    for (uint32_t b = 0; b < kSBoxBytes; b += kBlockBytes) {
        for (uint32_t k = 0; k < kHalfBlock; ++k) {
            const uint8_t even = mem[b + 2 * k];
            const uint8_t odd = mem[b + 2 * k + 1];
            bytes[b + k] = static_cast<uint8_t>(((even << 4) & 0xF0) | (odd & 0x0F));
            bytes[b + kHalfBlock + k] = static_cast<uint8_t>((even & 0xF0) | (odd >> 4));
        }
    }
}

void DKEToSBox(uint8_t* bytes) {
    uint8_t dke[kSBoxBytes];
    std::memcpy(dke, bytes, kSBoxBytes);
    for (uint32_t b = 0; b < kSBoxBytes; b += kBlockBytes) {
        for (uint32_t k = 0; k < kHalfBlock; ++k) {
            const uint8_t low = dke[b + k];
            const uint8_t high = dke[b + kHalfBlock + k];
            bytes[b + 2 * k] = static_cast<uint8_t>((high & 0xF0) | (low >> 4));
            bytes[b + 2 * k + 1] = static_cast<uint8_t>((low & 0x0F) | ((high << 4) & 0xF0));
        }
    }
}

uint32_t ReadDKE(const asn1::ASN1OctetString& dke, uint8_t* sbox) {
    const asn1::WipedBytes& stored = dke.Bytes();
    if (stored.Size() != kSBoxBytes) return QMK_E_HEADER;
    std::memcpy(sbox, stored.Data(), kSBoxBytes);
    DKEToSBox(sbox);
    return QMK_OK;
}

uint32_t StoreDKE(asn1::ASN1OctetString& dke, const uint8_t* sbox) {
    uint8_t packed[kSBoxBytes];
    std::memcpy(packed, sbox, kSBoxBytes);
    SBoxToDKE(packed);
    return dke.SetValue(packed, kSBoxBytes);
}

}  // namespace qmk::national
