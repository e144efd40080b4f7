// UAPrivateKey: a DSTU 4145 private key as a BIT STRING (the value of the
// private-key attribute 1.3.6.1.4.1.19398.1.1.2.3).
//
//   PrivateKey ::= BIT STRING (SIZE(0..608))   -- named-bit order of the runtime
//
// The runtime value wipes the key before its memory is freed or replaced.
#ifndef QMK_NATIONAL_PARAMS_PRIVATE_KEY_H
#define QMK_NATIONAL_PARAMS_PRIVATE_KEY_H

#include "asn1/bit_string.h"
#include "qmk/national_keys.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kPrivateKeyTraits{QMK_IID_IUAPrivateKey};

class UAPrivateKey final
    : public structures::Structure<UAPrivateKey, structures::PrimitiveBase<asn1::ASN1BitString>,
                                   IUAPrivateKey, kPrivateKeyTraits> {
public:
    UAPrivateKey() = default;

    uint32_t GetKey(uint8_t* key, int32_t* bits) override;
    // bits 0 stores an empty key without reading `key`.
    uint32_t SetKey(const uint8_t* key, int32_t bits) override;

private:
    uint32_t AfterDecode() override;
};

}  // namespace qmk::national

#endif
