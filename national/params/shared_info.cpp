/*
 * Fills and reads the three members as a unit. SetSharedInfo writes the UKM, then the key size,
 * then a fresh key-wrap algorithm, and stops at the first failure. GetSharedInfo takes the
 * algorithm first and rejects the record unless it is the GOST key wrap, so a record must be set
 * or decoded before it can be read.
 */
#include "national/params/shared_info.h"

#include <cstring>

#include "national/params/algorithm_id.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

constexpr int32_t kMemberCount = 3;
constexpr int32_t kEntityUInfoTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kSuppPubInfoTag = 0x182;  // [2] EXPLICIT
constexpr uint32_t kKeySizeBytes = 4;

}  // namespace

UASharedInfo::UASharedInfo()
    : Self(kMemberCount), keyInfo_(asn1::FactoryOf<structures::X509Algorithm>()) {
    Member(*this, keyInfo_);
    Member(*this, entityUInfo_,
           {.tag = kEntityUInfoTag, .presence = structures::Presence::kOptionalAbsent});
    Member(*this, suppPubInfo_, {.tag = kSuppPubInfoTag});
}

// *ukmLength is output only, not a capacity: a non-null `ukm` needs room for QMK_UKM_MAX_BYTES. A
// null `ukm` skips the copy and its size limit, but still yields the length and key bits.
uint32_t UASharedInfo::GetSharedInfo(uint8_t* ukm, uint32_t* ukmLength, int32_t* keyBits) {
    if (ukmLength == nullptr || keyBits == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> keyInfo;
    uint32_t rc = structures::accessors::GetHeld(*keyInfo_, QMK_IID_IX509Algorithm, keyInfo.Out());
    if (rc != QMK_OK || !IsAlgorithm(keyInfo.Get(), kOidGostKeyWrap)) return QMK_E_ENCODING;

    int32_t present = 0;
    rc = structures::accessors::Has(*this, entityUInfo_, &present);
    if (rc != QMK_OK) return rc;
    const asn1::WipedBytes& stored = entityUInfo_.Bytes();
    // An absent UKM is not an error; it reads as length 0 and leaves `ukm` untouched.
    const uint32_t length = present != 0 ? stored.Size() : 0;
    if (ukm != nullptr && length != 0) {
        if (length > QMK_UKM_MAX_BYTES) return QMK_E_SIZE;
        std::memcpy(ukm, stored.Data(), length);
    }
    *ukmLength = length;

    const asn1::WipedBytes& size = suppPubInfo_.Bytes();
    if (size.Size() != kKeySizeBytes) return QMK_E_ENCODING;
    // Widening each byte to uint32_t keeps the shift by 24 out of the sign bit of int: 00 00 01 00
    // gives 256.
    const uint8_t* b = size.Data();
    *keyBits = static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 |
                                    uint32_t{b[2]} << 8 | uint32_t{b[3]});
    return QMK_OK;
}

uint32_t UASharedInfo::SetSharedInfo(const uint8_t* ukm, uint32_t ukmLength, int32_t keyBits) {
    if (ukm == nullptr && ukmLength != 0) return QMK_E_INVALIDARG;
    // Presence follows the length, so an empty UKM is encoded as no field rather than as an empty
    // OCTET STRING.
    uint32_t rc = structures::accessors::SetPresentIf(*this, entityUInfo_, ukmLength != 0);
    if (rc == QMK_OK && ukmLength != 0) rc = entityUInfo_.SetValue(ukm, ukmLength);
    if (rc != QMK_OK) return rc;

    const auto bits = static_cast<uint32_t>(keyBits);
    const uint8_t size[kKeySizeBytes] = {
        static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
        static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    rc = suppPubInfo_.SetValue(size, kKeySizeBytes);
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> keyInfo;
    // `true` asks for the NULL parameters that this identifier carries here.
    rc = MakeAlgorithm(kOidGostKeyWrap, true, &keyInfo);
    return rc != QMK_OK ? rc : structures::accessors::SetHeld(*keyInfo_, keyInfo.Get());
}

}  // namespace qmk::national
