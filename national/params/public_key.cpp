/*
 * Copies key bytes and a bit count between a fixed-size caller array and the stored value, with
 * one upper limit in both directions. The BIT STRING helpers do the work for UAPublicKey and are
 * shared with the private key class. UAPublicKeyX has no place for a bit count, so it derives one
 * from its byte count.
 */
#include "national/params/public_key.h"

#include <cstring>

namespace qmk::national {

namespace {

uint32_t BytesOfBits(int32_t bits) {
    // Rounds up: 163 bits give (163 + 7) / 8 = 21 bytes. The count must not be negative, which
    // CheckKeyBits settles beforehand.
    return (static_cast<uint32_t>(bits) + 7) / 8;
}

// 0 for a bit count a setter accepts (0..608 with a key for a non-zero
// count), else 2 or 260.
uint32_t CheckKeyBits(const uint8_t* key, int32_t bits) {
    if (bits < 0) return QMK_E_INVALIDARG;
    if (bits > kDSTUKeyMaxBits) return QMK_E_SIZE;
    if (bits != 0 && key == nullptr) return QMK_E_INVALIDARG;
    return QMK_OK;
}

}  // namespace

uint32_t GetBitStringKey(asn1::ASN1BitString& value, uint8_t* key, int32_t* bits) {
    if (key == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    uint32_t bitLength = 0;
    // A null buffer asks for the length alone, so the size is known before the fixed array is
    // written.
    uint32_t rc = value.GetValue(nullptr, &bitLength);
    if (rc != QMK_OK) return rc;
    if (bitLength > static_cast<uint32_t>(kDSTUKeyMaxBits)) return QMK_E_SIZE;
    std::memset(key, 0, kDSTUKeyBytes);
    rc = value.GetValue(key, &bitLength);
    if (rc != QMK_OK) return rc;
    *bits = static_cast<int32_t>(bitLength);
    return QMK_OK;
}

uint32_t SetBitStringKey(asn1::ASN1BitString& value, const uint8_t* key, int32_t bits) {
    uint32_t rc = CheckKeyBits(key, bits);
    if (rc != QMK_OK) return rc;
    return value.SetValue(bits == 0 ? nullptr : key, static_cast<uint32_t>(bits));
}

uint32_t CheckDecodedBitStringKey(asn1::ASN1BitString& value) {
    uint32_t bitLength = 0;
    uint32_t rc = value.GetValue(nullptr, &bitLength);
    if (rc != QMK_OK) return rc;
    if (bitLength <= static_cast<uint32_t>(kDSTUKeyMaxBits)) return QMK_OK;
    // The value is emptied so that the oversized key cannot be read later. The status of this call
    // is ignored because the size error is the one to report.
    value.SetValue(nullptr, 0);
    return QMK_E_SIZE;
}

uint32_t UAPublicKey::GetKey(uint8_t* key, int32_t* bits) {
    return GetBitStringKey(Primitive(), key, bits);
}

uint32_t UAPublicKey::SetKey(const uint8_t* key, int32_t bits) {
    return SetBitStringKey(Primitive(), key, bits);
}

uint32_t UAPublicKey::AfterDecode() {
    return CheckDecodedBitStringKey(Primitive());
}

UAPublicKeyX::UAPublicKeyX() {
    // The limit sits on the value itself, so this class needs no AfterDecode check.
    uint32_t rc = Primitive().SetMaxSize(static_cast<int32_t>(kDSTUKeyBytes));
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

uint32_t UAPublicKeyX::GetKey(uint8_t* key, int32_t* bits) {
    if (key == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = Primitive().Bytes();
    if (stored.Size() > kDSTUKeyBytes) return QMK_E_SIZE;
    std::memset(key, 0, kDSTUKeyBytes);
    // memcpy must not get a null pointer even for zero bytes, so an empty value is skipped.
    if (!stored.Empty()) std::memcpy(key, stored.Data(), stored.Size());
    *bits = static_cast<int32_t>(8 * stored.Size());
    return QMK_OK;
}

uint32_t UAPublicKeyX::SetKey(const uint8_t* key, int32_t bits) {
    uint32_t rc = CheckKeyBits(key, bits);
    if (rc != QMK_OK) return rc;
    // Whole bytes are kept: a 163-bit key is stored as 21 bytes and GetKey reports it as 168 bits.
    return Primitive().SetValue(key, BytesOfBits(bits));
}

}  // namespace qmk::national
