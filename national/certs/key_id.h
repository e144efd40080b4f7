// Key identifiers of at most 32 bytes under one interface.
//
// UAPublicKeyID, the subjectKeyIdentifier value (and the national key
// identifier extension and attributes):
//
//   KeyIdentifier ::= OCTET STRING (SIZE(1..32))
//
// UAAuthorityKeyID, the authorityKeyIdentifier value:
//
//   AuthorityKeyIdentifier ::= SEQUENCE {
//       keyIdentifier              [0] KeyIdentifier,
//       authorityCertIssuer        [1] GeneralNames OPTIONAL,
//       authorityCertSerialNumber  [2] CertificateSerialNumber OPTIONAL }
//
// Each element is read in the implicit or the explicit form and written
// back in the form it came in; the setters write keyIdentifier implicitly
// (80 len bytes). keyIdentifier is required here: a value without one does
// not decode (259) and a new value does not encode (257) until it is set.
#ifndef QMK_NATIONAL_CERTS_KEY_ID_H
#define QMK_NATIONAL_CERTS_KEY_ID_H

#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/national_ext.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kPublicKeyIdTraits{QMK_IID_IUAPublicKeyID};

class UAPublicKeyID final
    : public structures::Structure<UAPublicKeyID, structures::PrimitiveBase<asn1::ASN1OctetString>,
                                   IUAPublicKeyID, kPublicKeyIdTraits> {
public:
    // QmkException (3) when the size limits cannot be set.
    UAPublicKeyID();

    uint32_t GetKeyID(uint8_t* out) override;
    uint32_t SetKeyID(const uint8_t* id) override;
    uint32_t GetKeyIDBytes(uint8_t* out, uint32_t* length) override;
    uint32_t SetKeyIDBytes(const uint8_t* id, uint32_t length) override;
};

class UAAuthorityKeyID final : public structures::Structure<UAAuthorityKeyID, asn1::ASN1Sequence,
                                                            IUAPublicKeyID, kPublicKeyIdTraits> {
public:
    // QmkException (3) when an alternative cannot be declared.
    UAAuthorityKeyID();

    uint32_t GetKeyID(uint8_t* out) override;
    uint32_t SetKeyID(const uint8_t* id) override;
    // 257 when no keyIdentifier is held; 259 when it is longer than 32 bytes.
    uint32_t GetKeyIDBytes(uint8_t* out, uint32_t* length) override;
    // 260 for a length outside 1..32, the old identifier kept.
    uint32_t SetKeyIDBytes(const uint8_t* id, uint32_t length) override;

private:
    asn1::ASN1Choice keyId_;
    asn1::ASN1Choice issuer_;
    asn1::ASN1Choice serial_;
};

}  // namespace qmk::national

#endif
