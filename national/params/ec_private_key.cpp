/*
 * Holds an elliptic-curve private key with its optional parameters and public point, exchanged
 * with callers as fixed, right-aligned big-endian arrays. SetPrivateKey stores the number without
 * leading zeros, because the curve may not be known yet. BeforeEncode then pads it to the width
 * that KeyWidth finds from the parameters or, failing those, the point. The flag widthOpen_ links
 * these steps and keeps a decoded key at the width it arrived with.
 */
#include "national/params/ec_private_key.h"

#include <cstring>

#include "frame/wipe.h"
#include "national/params/ec_parameters.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kMemberCount = 4;
constexpr int32_t kVersion = 1;
constexpr int32_t kParametersIndex = 2;
constexpr int32_t kPublicKeyIndex = 3;
constexpr int32_t kParametersTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kPublicKeyTag = 0x181;   // [1] EXPLICIT
constexpr uint32_t kKeyBytes = QMK_EC_NUMBER_BYTES;
constexpr uint32_t kPointBytes = QMK_EC_POINT_BYTES;
// First octet of an X9.62 point: uncompressed, or compressed with y even/odd.
constexpr uint8_t kUncompressed = 0x04;
constexpr uint8_t kCompressedEven = 0x02;
constexpr uint8_t kCompressedOdd = 0x03;

}  // namespace

UAECPrivateKey::UAECPrivateKey()
    : Self(kMemberCount), parameters_(asn1::FactoryOf<UAECParametersEx>(), kParametersTag) {
    Member(*this, version_);
    Member(*this, privateKey_);
    Member(*this, parameters_, {.presence = structures::Presence::kOptionalAbsent});
    Member(*this, publicKey_,
           {.tag = kPublicKeyTag, .presence = structures::Presence::kOptionalAbsent});

    uint32_t rc = version_.SetNewSmall(kVersion);
    if (rc == QMK_OK) rc = privateKey_.SetMaxSize(static_cast<int32_t>(kKeyBytes));
    structures::ThrowOnFailure(rc);
}

uint32_t UAECPrivateKey::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Cleared before decoding, so encoding the object again does not alter the key's width, even
    // after an earlier SetPrivateKey.
    widthOpen_ = false;
    return Self::Decode(data, length, consumed);
}

uint32_t UAECPrivateKey::AfterDecode() {
    int32_t present = 0;
    GetPresent(kPublicKeyIndex, &present);
    uint32_t bits = 0;
    if (present == 0 || publicKey_.GetBits(nullptr, &bits) != QMK_OK || bits / 8 <= kPointBytes)
        return QMK_OK;
    // An oversized point is removed before the error is returned, so the object does not keep a
    // point that GetPublicKey could not fit into its 152-byte buffer.
    publicKey_.SetValue(nullptr, 0, 0);
    SetPresent(kPublicKeyIndex, 0);
    return QMK_E_SIZE;
}

uint32_t UAECPrivateKey::GetPrivateKey(uint8_t* key) {
    if (key == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = privateKey_.Bytes();
    if (stored.Size() > kKeyBytes) return QMK_E_SIZE;
    // A stored key of 32 bytes is written from offset 44 of the 76, with zeros in front.
    std::memset(key, 0, kKeyBytes - stored.Size());
    if (!stored.Empty()) std::memcpy(key + kKeyBytes - stored.Size(), stored.Data(), stored.Size());
    return QMK_OK;
}

uint32_t UAECPrivateKey::SetPrivateKey(const uint8_t* key) {
    // A null key is accepted and changes nothing, neither the stored value nor widthOpen_.
    if (key == nullptr) return QMK_OK;
    uint32_t length = SignificantBytes(key, kKeyBytes);
    // A zero key is still stored as one byte, because BeforeEncode takes an empty member to mean
    // that there is no key to pad.
    if (length == 0) length = 1;
    uint32_t rc = privateKey_.SetValue(key + kKeyBytes - length, length);
    widthOpen_ = rc == QMK_OK;
    return rc;
}

uint32_t UAECPrivateKey::HasParameters(int32_t* out) {
    return structures::accessors::Has(*this, *parameters_, out);
}

uint32_t UAECPrivateKey::GetParameters(IUAECParametersEx** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    return structures::accessors::GetIfPresent(*this, *parameters_, [&] {
        return structures::accessors::GetHeld(*parameters_, QMK_IID_IUAECParametersEx,
                                              reinterpret_cast<void**>(out));
    });
}

uint32_t UAECPrivateKey::SetParameters(IQmkInterface* object) {
    uint32_t rc = structures::accessors::SetHeld(*parameters_, object);
    // The [0] tag is put on the held element again after the exchange, since the wrapper built
    // with it may now hold a different object.
    if (rc == QMK_OK) rc = parameters_->SetTag(kParametersTag);
    if (rc == QMK_OK) rc = SetPresent(kParametersIndex, 1);
    return rc;
}

uint32_t UAECPrivateKey::HasPublicKey(int32_t* out) {
    return structures::accessors::Has(*this, publicKey_, out);
}

uint32_t UAECPrivateKey::GetPublicKey(uint8_t* pub) {
    if (pub == nullptr) return QMK_E_INVALIDARG;
    return structures::accessors::GetIfPresent(*this, publicKey_, [&]() -> uint32_t {
        uint32_t bits = 0;
        uint32_t rc = publicKey_.GetBits(nullptr, &bits);
        if (rc != QMK_OK) return rc;
        const uint32_t length = bits / 8;
        if (length > kPointBytes) return QMK_E_ENCODING;
        std::memset(pub, 0, kPointBytes - length);
        return publicKey_.GetBits(pub + kPointBytes - length, &bits);
    });
}

uint32_t UAECPrivateKey::SetPublicKey(const uint8_t* pub) {
    if (pub == nullptr) return QMK_E_INVALIDARG;
    const uint32_t length = SignificantBytes(pub, kPointBytes);
    // An all-zero point counts as nothing to set: the call succeeds and an earlier public key
    // stays in place.
    if (length == 0) return QMK_OK;
    uint32_t rc = publicKey_.SetValue(pub + kPointBytes - length, length, 0);
    if (rc == QMK_OK) rc = SetPresent(kPublicKeyIndex, 1);
    return rc;
}

uint32_t UAECPrivateKey::KeyWidth() {
    int32_t present = 0;
    GetPresent(kParametersIndex, &present);
    if (present != 0) {
        Ref<IUAECParametersEx> parameters;
        if (GetParameters(parameters.Out()) == QMK_OK) {
            ECCurveRecord curve;
            const uint32_t rc = parameters->GetParams(&curve);
            // The order is preferred because a private key is a number below it, and its byte
            // length can differ from that of the field. If it cannot be had, the point is tried
            // next.
            const uint32_t width = SignificantBytes(curve.order, sizeof curve.order);
            if (rc == QMK_OK && width != 0) return width;
        }
    }
    GetPresent(kPublicKeyIndex, &present);
    uint8_t point[kPointBytes];
    if (present == 0 || GetPublicKey(point) != QMK_OK) return 0;
    const uint32_t length = SignificantBytes(point, kPointBytes);
    // An empty or all-zero point tells no width (and has no form octet).
    if (length == 0) return 0;
    const uint8_t form = point[kPointBytes - length];
    // An uncompressed point is the form octet and two coordinates, so 65 bytes give 32; a
    // compressed one has a single coordinate, so 33 bytes also give 32.
    if (form == kUncompressed && length % 2 == 1) return (length - 1) / 2;
    if ((form == kCompressedEven || form == kCompressedOdd) && length > 1) return length - 1;
    return 0;
}

uint32_t UAECPrivateKey::BeforeEncode() {
    if (!widthOpen_ || privateKey_.Bytes().Empty()) return QMK_OK;
    // A width of 0 means unknown, and the key is then encoded as stored.
    const uint32_t width = KeyWidth();
    if (width == 0 || width > kKeyBytes) return QMK_OK;

    uint8_t key[kKeyBytes];
    uint32_t rc = GetPrivateKey(key);
    // Counting starts again from the significant bytes, so a key padded by an earlier encoding can
    // shrink as well as grow when the parameters change. A key longer than the width is not cut.
    uint32_t length = SignificantBytes(key, kKeyBytes);
    if (length < width) length = width;
    if (rc == QMK_OK && length != privateKey_.Bytes().Size())
        rc = privateKey_.SetValue(key + kKeyBytes - length, length);
    // The stack copy of the private key is wiped whether or not the steps above succeeded.
    SecureWipe(key, sizeof key);
    return rc;
}

}  // namespace qmk::national
