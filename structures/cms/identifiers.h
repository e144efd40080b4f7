// The identifiers of the parties of a recipient info and of a signer.
//
//   RecipientIdentifier ::= CHOICE {                    -- CMSTransRecipID
//       issuerAndSerialNumber  IssuerAndSerialNumber,
//       subjectKeyIdentifier   [0] IMPLICIT OCTET STRING }
//
//   KeyAgreeRecipientIdentifier ::= CHOICE {            -- CMSRecipID, also
//       issuerAndSerialNumber  IssuerAndSerialNumber,   -- the SignerIdentifier
//       rKeyId                 [0] IMPLICIT RecipientKeyIdentifier }
//
//   RecipientKeyIdentifier ::= SEQUENCE {               -- CMSRecipKeyID
//       subjectKeyIdentifier  OCTET STRING,
//       date                  ANY OPTIONAL,             -- raw elements
//       other                 ANY OPTIONAL }
//
//   OriginatorIdentifierOrKey ::= CHOICE {              -- CMSOrigIDOrKey
//       issuerAndSerialNumber  IssuerAndSerialNumber,
//       subjectKeyIdentifier   [0] IMPLICIT OCTET STRING,
//       originatorKey          [1] IMPLICIT OriginatorPublicKey }
//
//   OriginatorPublicKey ::= SEQUENCE {                  -- CMSOrigPublicKey
//       algorithm  AlgorithmIdentifier,
//       publicKey  BIT STRING }
//
// The signer identifier's key alternative is thus a constructed [0] around
// a SEQUENCE, not RFC 5652's primitive [0] SubjectKeyIdentifier; a
// RecipientKeyIdentifier accepts both identifier forms and writes the one
// it was decoded in or set to. A primitive one whose content is not that
// SEQUENCE's is RFC 5652's bare key identifier (other signers write it):
// it is read as the subjectKeyIdentifier and written back bare. None of
// these classes counts a live object.
#ifndef QMK_STRUCTURES_CMS_IDENTIFIERS_H
#define QMK_STRUCTURES_CMS_IDENTIFIERS_H

#include "asn1/any.h"
#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/cms.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kRecipKeyIdTraits{QMK_IID_ICMSRecipKeyID, QMK_E_NOINTERFACE, false,
                                                   false};
inline constexpr StructureTraits kOrigPublicKeyTraits{QMK_IID_ICMSOrigPublicKey, QMK_E_NOINTERFACE,
                                                      false, false};
inline constexpr StructureTraits kTransRecipIdTraits{QMK_IID_ICMSTransRecipID, QMK_E_NOINTERFACE,
                                                     false, false};
inline constexpr StructureTraits kRecipIdTraits{QMK_IID_ICMSRecipID, QMK_E_NOINTERFACE, false,
                                                false};
inline constexpr StructureTraits kOrigIdOrKeyTraits{QMK_IID_ICMSOrigIDOrKey, QMK_E_NOINTERFACE,
                                                    false, false};

class CMSRecipKeyID
    : public Structure<CMSRecipKeyID, asn1::ASN1Sequence, ICMSRecipKeyID, kRecipKeyIdTraits> {
public:
    CMSRecipKeyID();

    uint32_t GetSubjectKeyIdentifier(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(keyId_, buf, len);
    }
    uint32_t SetSubjectKeyIdentifier(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(keyId_, buf, len);
    }
    uint32_t SetConstructedForm(int32_t constructed) override;

    // The identifier octet's form follows the flag, not the type.
    bool IsConstructed() const override { return constructed_; }
    int32_t FirstIdentifier() const override { return -1; }
    // Takes the form of the input's identifier octet.
    uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    // The members, or the key identifier alone in the bare form.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;

protected:
    // In the bare form the key holds no bytes of the input: it is current
    // while unchanged since the decode.
    bool MembersCurrent(uint64_t since) override {
        return bare_ ? keyId_.Stamp() <= since : Self::MembersCurrent(since);
    }

private:
    // RFC 5652's primitive [0] SubjectKeyIdentifier: the content is the key.
    uint32_t DecodeBare(const uint8_t* data, uint32_t length, uint32_t* consumed);

    asn1::ASN1OctetString keyId_;
    asn1::ASN1Any date_;
    asn1::ASN1Any other_;
    bool constructed_ = true;
    bool bare_ = false;
};

class CMSOrigPublicKey : public Structure<CMSOrigPublicKey, asn1::ASN1Sequence, ICMSOrigPublicKey,
                                          kOrigPublicKeyTraits> {
public:
    CMSOrigPublicKey();

    uint32_t GetAlgorithm(void** out) override {
        return accessors::GetHeld(*algorithm_, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*algorithm_, algorithm);
    }
    uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(publicKey_, buf, bits, unwrap);
    }
    uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(publicKey_, buf, bits, wrap);
    }

private:
    HolderMember algorithm_;
    asn1::ASN1BitStringX publicKey_;
};

// The slots the identifier CHOICEs share. `alternatives` lists the type
// identities in type order (type 1 first).
namespace identifier {
uint32_t GetType(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives,
                 int32_t* type);
// The selection asked for `iid` when it is of `type`, else 259.
uint32_t GetSelected(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives,
                     int32_t type, int32_t iid, void** out);
// The bytes of the [0] IMPLICIT OCTET STRING selection, else 259.
uint32_t GetKeyId(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives, uint8_t* buf,
                  uint32_t* len);
// A new [0] IMPLICIT OCTET STRING of the bytes becomes the selection.
uint32_t SetKeyId(asn1::ASN1Choice& choice, const uint8_t* buf, uint32_t len);
}  // namespace identifier

// The slots every identifier CHOICE has, over Derived::kAlternatives.
template <class Derived, class Interface>
class IdentifierSlots : public Interface {
public:
    uint32_t GetType(int32_t* type) override {
        return identifier::GetType(Choice(), Derived::kAlternatives, type);
    }
    uint32_t GetIssuerAndSerial(void** out) override {
        return identifier::GetSelected(Choice(), Derived::kAlternatives,
                                       QMK_CMS_ID_ISSUER_AND_SERIAL, QMK_IID_ICMSIssuerAndSerial,
                                       out);
    }
    uint32_t SetIssuerAndSerial(IQmkInterface* ias) override {
        return accessors::SetHeldChoice(Choice(), ias);
    }

protected:
    ~IdentifierSlots() = default;
    asn1::ASN1Choice& Choice() { return static_cast<Derived&>(*this); }
};

// And the [0] IMPLICIT subjectKeyIdentifier alternative.
template <class Derived, class Interface>
class SubjectKeyIdSlots : public IdentifierSlots<Derived, Interface> {
public:
    uint32_t GetSubjectKeyID(uint8_t* buf, uint32_t* len) override {
        return identifier::GetKeyId(this->Choice(), Derived::kAlternatives, buf, len);
    }
    uint32_t SetSubjectKeyID(const uint8_t* buf, uint32_t len) override {
        return identifier::SetKeyId(this->Choice(), buf, len);
    }

protected:
    ~SubjectKeyIdSlots() = default;
};

class CMSTransRecipID
    : public Structure<CMSTransRecipID, asn1::ASN1Choice,
                       SubjectKeyIdSlots<CMSTransRecipID, ICMSTransRecipID>, kTransRecipIdTraits> {
public:
    static const structures::Alternative kAlternatives[2];

    CMSTransRecipID();
};

class CMSRecipID : public Structure<CMSRecipID, asn1::ASN1Choice,
                                    IdentifierSlots<CMSRecipID, ICMSRecipID>, kRecipIdTraits> {
public:
    static const structures::Alternative kAlternatives[2];

    CMSRecipID();

    uint32_t GetKeyIdentifier(uint8_t* buf, uint32_t* len) override;
    uint32_t SetKeyIdentifier(const uint8_t* buf, uint32_t len) override {
        return SetRecipKeyId(buf, len, true);
    }
    uint32_t SetKeyIdentifierPrimitive(const uint8_t* buf, uint32_t len) override {
        return SetRecipKeyId(buf, len, false);
    }

private:
    uint32_t SetRecipKeyId(const uint8_t* buf, uint32_t len, bool constructed);
};

class CMSOrigIDOrKey
    : public Structure<CMSOrigIDOrKey, asn1::ASN1Choice,
                       SubjectKeyIdSlots<CMSOrigIDOrKey, ICMSOrigIDOrKey>, kOrigIdOrKeyTraits> {
public:
    static const structures::Alternative kAlternatives[3];

    CMSOrigIDOrKey();

    uint32_t GetOriginatorKey(void** out) override {
        return identifier::GetSelected(*this, kAlternatives, QMK_CMS_ID_ORIGINATOR_KEY,
                                       QMK_IID_ICMSOrigPublicKey, out);
    }
    uint32_t SetOriginatorKey(IQmkInterface* key) override;
};

}  // namespace qmk::structures

#endif
