// UAPublicKey and UAPublicKeyX: a DSTU 4145 public key as a BIT STRING (the
// key extension value) and as an OCTET STRING.
//
//   PublicKey  ::= BIT STRING (SIZE(0..608))   -- named-bit order of the runtime
//   PublicKeyX ::= OCTET STRING (SIZE(0..76))
//
// The caller's bytes and bit count go to the runtime value unchanged. A
// decoded key that would not fit the caller's 76-byte array is refused with
// 260 and dropped.
#ifndef QMK_NATIONAL_PARAMS_PUBLIC_KEY_H
#define QMK_NATIONAL_PARAMS_PUBLIC_KEY_H

#include "asn1/bit_string.h"
#include "asn1/octet_string.h"
#include "qmk/national_keys.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// Largest DSTU 4145 key, in bits and bytes.
constexpr int32_t kDSTUKeyMaxBits = static_cast<int32_t>(QMK_DSTU_MAX_FIELD_BITS);
constexpr uint32_t kDSTUKeyBytes = QMK_DSTU_FIELD_BYTES;

// The key of a BIT STRING into key[76] (zero-filled) with its bit count; 260
// when it holds more than 608 bits (nothing is written then).
uint32_t GetBitStringKey(asn1::ASN1BitString& value, uint8_t* key, int32_t* bits);
// The first ceil(bits/8) bytes of key with bit length bits (bits 0: empty,
// key not read); 260 above 608 bits, 2 for a negative count or a null key.
uint32_t SetBitStringKey(asn1::ASN1BitString& value, const uint8_t* key, int32_t bits);
// After a decode: 260, and the value dropped, when it exceeds 608 bits.
uint32_t CheckDecodedBitStringKey(asn1::ASN1BitString& value);

inline constexpr structures::StructureTraits kPublicKeyTraits{QMK_IID_IUAPublicKey};

class UAPublicKey final
    : public structures::Structure<UAPublicKey, structures::PrimitiveBase<asn1::ASN1BitString>,
                                   IUAPublicKey, kPublicKeyTraits> {
public:
    UAPublicKey() = default;

    uint32_t GetKey(uint8_t* key, int32_t* bits) override;
    uint32_t SetKey(const uint8_t* key, int32_t bits) override;

private:
    uint32_t AfterDecode() override;
};

class UAPublicKeyX final
    : public structures::Structure<UAPublicKeyX, structures::PrimitiveBase<asn1::ASN1OctetString>,
                                   IUAPublicKey, kPublicKeyTraits> {
public:
    // QmkException (3) when the size limit cannot be set.
    UAPublicKeyX();

    // bits = 8 x the stored byte count.
    uint32_t GetKey(uint8_t* key, int32_t* bits) override;
    uint32_t SetKey(const uint8_t* key, int32_t bits) override;
};

}  // namespace qmk::national

#endif
