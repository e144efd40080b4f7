/*
 * Moves a private key between the caller's array and a BIT STRING through the helpers shared with
 * UAPublicKey, including their size check in the after-decode hook.
 */
#include "national/params/private_key.h"

#include "national/params/public_key.h"

namespace qmk::national {

uint32_t UAPrivateKey::GetKey(uint8_t* key, int32_t* bits) {
    return GetBitStringKey(Primitive(), key, bits);
}

uint32_t UAPrivateKey::SetKey(const uint8_t* key, int32_t bits) {
    return SetBitStringKey(Primitive(), key, bits);
}

uint32_t UAPrivateKey::AfterDecode() {
    return CheckDecodedBitStringKey(Primitive());
}

}  // namespace qmk::national
