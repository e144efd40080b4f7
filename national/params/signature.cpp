/*
 * Moves signatures between fixed-size caller arrays and one OCTET STRING. The DSTU and RSA forms
 * are raw bytes that differ only in alignment, while ECDSA passes through a temporary
 * UAECSignature and is stored as its DER. Nothing records which form was stored, so the caller
 * must read with the getter that matches the setter.
 */
#include "national/params/signature.h"

#include <cstring>

#include "national/params/ec_signature.h"

namespace qmk::national {

namespace {

constexpr uint32_t kDSTUBytes = QMK_DSTU_SIGNATURE_BYTES;
constexpr int32_t kDSTUMaxBits = 8 * static_cast<int32_t>(kDSTUBytes);
constexpr uint32_t kRSABytes = QMK_RSA_NUMBER_BYTES;
constexpr int32_t kRSAMaxBits = static_cast<int32_t>(QMK_RSA_MAX_KEY_BITS);

// Rounds up to whole bytes: 431 bits give 438 / 8 = 54. Callers reject negative counts first, as
// the cast would turn them into huge ones.
uint32_t BytesOfBits(int32_t bits) {
    return (static_cast<uint32_t>(bits) + 7) / 8;
}

// A new UAECSignature, or null without memory.
UAECSignature* NewECSignature() {
    // nothrow covers only the allocation; the constructor itself can still throw, and that must
    // not cross the interface.
    try {
        return new (std::nothrow) UAECSignature();
    } catch (const QmkException&) {
        return nullptr;
    }
}

}  // namespace

uint32_t UASignature::GetDSTU(uint8_t* sig, int32_t* bits) {
    if (sig == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = Primitive().Bytes();
    std::memset(sig, 0, kDSTUBytes);
    if (stored.Size() > kDSTUBytes) return QMK_E_ENCODING;
    // The bit count comes from whole stored bytes, so 431 bits set as 54 bytes read back as 432.
    if (!stored.Empty()) std::memcpy(sig, stored.Data(), stored.Size());
    *bits = static_cast<int32_t>(8 * stored.Size());
    return QMK_OK;
}

uint32_t UASignature::SetDSTU(const uint8_t* sig, int32_t bits) {
    if (bits < 0 || bits > kDSTUMaxBits || (sig == nullptr && bits != 0)) return QMK_E_INVALIDARG;
    return Primitive().SetValue(sig, BytesOfBits(bits));
}

uint32_t UASignature::GetRSA(uint8_t* sig) {
    if (sig == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = Primitive().Bytes();
    std::memset(sig, 0, kRSABytes);
    if (stored.Size() > kRSABytes) return QMK_E_ENCODING;
    // The zeroed front acts as leading zeros: a 256-byte value starts at offset 600 - 256 = 344.
    if (!stored.Empty()) std::memcpy(sig + kRSABytes - stored.Size(), stored.Data(), stored.Size());
    return QMK_OK;
}

uint32_t UASignature::SetRSA(const uint8_t* sig, int32_t bits) {
    if (bits < 0 || bits > kRSAMaxBits || (sig == nullptr && bits != 0)) return QMK_E_INVALIDARG;
    const uint32_t length = BytesOfBits(bits);
    // Takes the tail of the array, the mirror of GetRSA: 2048 bits are the 256 bytes from offset
    // 344. With no bits `sig` may be null, so no offset is applied.
    return Primitive().SetValue(length == 0 ? nullptr : sig + kRSABytes - length, length);
}

uint32_t UASignature::GetECDSA(uint8_t* rs) {
    if (rs == nullptr) return QMK_E_INVALIDARG;
    Ref<UAECSignature> value(NewECSignature());
    if (!value) return QMK_E_OUTOFMEMORY;
    uint32_t rc = asn1::DecodeBytesInto(Primitive().Bytes(), value->Value(), Value());
    return rc != QMK_OK ? rc : value->GetValue(rs);
}

uint32_t UASignature::SetECDSA(const uint8_t* rs) {
    if (rs == nullptr) return QMK_E_INVALIDARG;
    Ref<UAECSignature> value(NewECSignature());
    if (!value) return QMK_E_OUTOFMEMORY;
    // The stored octets are replaced only once r and s have been accepted.
    uint32_t rc = value->SetValue(rs);
    return rc != QMK_OK ? rc : Primitive().SetFrom(value->Value());
}

}  // namespace qmk::national
