/*
 * Moves an ECDSA signature between a caller's 152-byte array and two INTEGER members, r at offset
 * 0 and s at offset 76. The decode hook applies the same 76-byte limit that the getter needs.
 */
#include "national/params/ec_signature.h"

#include <cstring>

namespace qmk::national {

namespace {

constexpr int32_t kMemberCapacity = 4;
constexpr uint32_t kHalf = QMK_EC_NUMBER_BYTES;

// The magnitude of `value` fits one 76-byte half.
bool FitsHalf(asn1::ASN1Integer& value) {
    uint32_t length = 0;
    // With no buffer, the call only serves to learn the length.
    return value.GetUnsigned(nullptr, &length, kHalf) == QMK_OK && length <= kHalf;
}

}  // namespace

UAECSignature::UAECSignature() : Self(kMemberCapacity) {
    Member(*this, r_);
    Member(*this, s_);
}

uint32_t UAECSignature::GetValue(uint8_t* rs) {
    if (rs == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = r_.GetUnsigned(rs, &length, kHalf);
    // r is already written when s fails, so the array counts only on QMK_OK.
    if (rc == QMK_OK) rc = s_.GetUnsigned(rs + kHalf, &length, kHalf);
    return rc;
}

uint32_t UAECSignature::SetValue(const uint8_t* rs) {
    if (rs == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = r_.SetUnsigned(rs, kHalf);
    if (rc == QMK_OK) rc = s_.SetUnsigned(rs + kHalf, kHalf);
    return rc;
}

uint32_t UAECSignature::AfterDecode() {
    return FitsHalf(r_) && FitsHalf(s_) ? QMK_OK : QMK_E_SIZE;
}

}  // namespace qmk::national
