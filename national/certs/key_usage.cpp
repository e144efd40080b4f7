#include "national/certs/key_usage.h"

#include <cstdint>

namespace qmk::national {

namespace {

constexpr uint32_t kIntBytes = 4;
constexpr int32_t kHighestLengthBit = kKeyUsageBits - 1;

// Bit length of a key usage: that of the highest set bit among 1-8, else 1.
uint32_t KeyUsageBitLength(uint32_t value) {
    for (int32_t bit = kHighestLengthBit; bit >= 1; --bit) {
        if ((value >> bit) & 1u) return static_cast<uint32_t>(bit) + 1;
    }
    return 1;
}

}  // namespace

uint32_t UAKeyUsage::GetKeyUsage(int32_t* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    uint32_t bits = 0;
    uint32_t rc = Primitive().GetValue(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    const uint32_t bytes = (bits + 7) / 8;
    // A longer string does not fit the caller's int: nothing is written.
    if (bytes > kIntBytes) return QMK_E_SIZE;
    uint8_t stored[kIntBytes] = {};
    rc = Primitive().GetValue(stored, &bits);
    if (rc != QMK_OK) return rc;
    // Only the bytes the value holds are written, low byte first.
    auto* out = reinterpret_cast<uint8_t*>(value);
    for (uint32_t i = 0; i < bytes; ++i) out[i] = stored[i];
    return QMK_OK;
}

uint32_t UAKeyUsage::SetKeyUsage(int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    const uint8_t bytes[kIntBytes] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                                      static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
    return Primitive().SetValue(bytes, KeyUsageBitLength(u));
}

}  // namespace qmk::national
