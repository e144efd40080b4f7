// UAECPrivateKey: an elliptic-curve private key (RFC 5915, SEC 1), also the
// value of the private-key attribute 1.3.6.1.4.1.19398.1.1.1.6.
//
//   ECPrivateKey ::= SEQUENCE {
//       version     INTEGER,                          -- 1
//       privateKey  OCTET STRING SIZE(0..76),
//       parameters  [0] EXPLICIT EcpkParameters OPTIONAL,
//       publicKey   [1] EXPLICIT BIT STRING OPTIONAL } -- whole bytes
//
// The private key is written in the width of the curve order, as RFC 5915
// asks, once the parameters or the public key tell it. The runtime values
// wipe the key before its memory is freed or replaced.
#ifndef QMK_NATIONAL_PARAMS_EC_PRIVATE_KEY_H
#define QMK_NATIONAL_PARAMS_EC_PRIVATE_KEY_H

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_keys.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kECPrivateKeyTraits{QMK_IID_IUAECPrivateKey,
                                                                 QMK_E_INVALIDARG};

class UAECPrivateKey final : public structures::Structure<UAECPrivateKey, asn1::ASN1Sequence,
                                                          IUAECPrivateKey, kECPrivateKeyTraits> {
public:
    UAECPrivateKey();

    // A decoded public key longer than 152 bytes gives 260 and is dropped
    // (absent).
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

    uint32_t GetPrivateKey(uint8_t* key) override;
    uint32_t SetPrivateKey(const uint8_t* key) override;
    uint32_t HasParameters(int32_t* out) override;
    uint32_t GetParameters(IUAECParametersEx** out) override;
    uint32_t SetParameters(IQmkInterface* object) override;
    uint32_t HasPublicKey(int32_t* out) override;
    uint32_t GetPublicKey(uint8_t* pub) override;
    uint32_t SetPublicKey(const uint8_t* pub) override;

private:
    // Writes a key set by SetPrivateKey in the width of the curve order.
    uint32_t BeforeEncode() override;
    uint32_t AfterDecode() override;
    // The byte width of the curve order: from the parameters when they can
    // be read, else from the coordinates of the public key; 0 when unknown.
    uint32_t KeyWidth();

    asn1::ASN1Integer version_;
    asn1::ASN1OctetString privateKey_;
    structures::HolderMember parameters_;
    asn1::ASN1BitStringX publicKey_;
    // The key came from SetPrivateKey: its width is still to be fixed.
    bool widthOpen_ = false;
};

}  // namespace qmk::national

#endif
