// PKCS8PrivateKeyInfo and PKCS8EncPrivKeyInfo: the PKCS #8 key structures.
// They only hold the fields; the key containers derive from them, fill the
// key, its attributes and the encryption, and call the providers.
//
//   PrivateKeyInfo ::= SEQUENCE {
//       version              INTEGER,                 -- 0; any value decodes
//       privateKeyAlgorithm  AlgorithmIdentifier,
//       privateKey           OCTET STRING,
//       attributes           [0] IMPLICIT SET OF Attribute OPTIONAL }
//
//   EncryptedPrivateKeyInfo ::= SEQUENCE {
//       encryptionAlgorithm  AlgorithmIdentifier,
//       encryptedData        OCTET STRING }
//
// The attributes are written iff the set holds one (a decoded, unchanged
// set is written as it came, an empty one included).
#ifndef QMK_STRUCTURES_PKCS_PRIVATE_KEY_INFO_H
#define QMK_STRUCTURES_PKCS_PRIVATE_KEY_INFO_H

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/set_of.h"
#include "qmk/pkcs.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"
#include "structures/pkcs/attribute_slots.h"

namespace qmk::structures {

inline constexpr StructureTraits kPrivateKeyInfoTraits{QMK_IID_IPKCS8PrivateKeyInfo};
inline constexpr StructureTraits kEncPrivKeyInfoTraits{QMK_IID_IPKCS8EncPrivKeyInfo};

class PKCS8PrivateKeyInfo
    : public Structure<PKCS8PrivateKeyInfo, asn1::ASN1Sequence,
                       AttributeSlots<PKCS8PrivateKeyInfo, IPKCS8PrivateKeyInfo>,
                       kPrivateKeyInfoTraits> {
    friend AttributeSlots<PKCS8PrivateKeyInfo, IPKCS8PrivateKeyInfo>;

public:
    // QmkException with the code of a member that cannot be made.
    PKCS8PrivateKeyInfo();

    uint32_t GetPrivateKeyAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*privateKeyAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetPrivateKeyAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*privateKeyAlgorithm_, algorithm);
    }
    uint32_t GetPrivateKey(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(privateKey_, buf, len);
    }
    uint32_t SetPrivateKey(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(privateKey_, buf, len);
    }
    uint32_t GetPrivateKeyInteger(uint8_t* buf, uint32_t* len) override;
    uint32_t GetPrivateKeyOctets(uint8_t* buf, uint32_t* len) override;

    // Factory setter: removes every attribute, then takes elements of
    // `create` (tag word 0) only; the national container passes its own
    // attribute class.
    void SetAttributeFactory(QmkCreateFunction create) {
        SetListFactory(attributes_, create, 0, true);
    }

protected:
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, attributes_); }

    asn1::ASN1SetOf& AttributeList() noexcept { return attributes_; }

private:
    asn1::ASN1Integer version_;
    HolderMember privateKeyAlgorithm_;
    asn1::ASN1OctetString privateKey_;
    asn1::ASN1SetOf attributes_;
};

class PKCS8EncPrivKeyInfo : public Structure<PKCS8EncPrivKeyInfo, asn1::ASN1Sequence,
                                             IPKCS8EncPrivKeyInfo, kEncPrivKeyInfoTraits> {
public:
    PKCS8EncPrivKeyInfo();

    uint32_t GetEncryptionAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*encryptionAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetEncryptionAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*encryptionAlgorithm_, algorithm);
    }
    uint32_t GetEncryptedData(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(encryptedData_, buf, len);
    }
    uint32_t SetEncryptedData(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(encryptedData_, buf, len);
    }
    uint32_t SetEncryptionAlgorithmFactory(QmkCreateFunction create) override;

    // Answers 1 and no object.
    uint32_t Clone(int32_t, void** out) override { return RefuseInterface(out, QMK_E_SPECIAL); }

private:
    HolderMember encryptionAlgorithm_;
    asn1::ASN1OctetString encryptedData_;
};

}  // namespace qmk::structures

#endif
