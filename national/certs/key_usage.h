// UAKeyUsage: the keyUsage extension value.
//
//   KeyUsage ::= BIT STRING {
//       digitalSignature (0), nonRepudiation (1), keyEncipherment (2),
//       dataEncipherment (3), keyAgreement (4), keyCertSign (5),
//       cRLSign (6), encipherOnly (7), decipherOnly (8) }
//
// The runtime BIT STRING keeps bit k as bit k % 8 of byte k / 8, so the
// little-endian bytes of the caller's int are the stored bytes.
#ifndef QMK_NATIONAL_CERTS_KEY_USAGE_H
#define QMK_NATIONAL_CERTS_KEY_USAGE_H

#include "asn1/bit_string.h"
#include "qmk/national_ext.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// Named bits of KeyUsage: the recorded maximum size of the value (not
// checked by the runtime).
constexpr int32_t kKeyUsageBits = 9;

inline constexpr structures::StructureTraits kKeyUsageTraits{QMK_IID_IUAKeyUsage};

class UAKeyUsage final
    : public structures::Structure<UAKeyUsage, structures::PrimitiveBase<asn1::ASN1BitString>,
                                   IUAKeyUsage, kKeyUsageTraits> {
public:
    UAKeyUsage() = default;

    uint32_t GetKeyUsage(int32_t* value) override;
    uint32_t SetKeyUsage(int32_t value) override;
};

}  // namespace qmk::national

#endif
