// The recipient infos of an EnvelopedData: each carries the content key
// for one recipient.
//
//   KeyTransRecipientInfo ::= SEQUENCE {                -- CMSKeyTransRecipInfo
//       version                 INTEGER,                -- 0, or 2 for a key id
//       rid                     RecipientIdentifier,    -- CMSTransRecipID
//       keyEncryptionAlgorithm  AlgorithmIdentifier,
//       encryptedKey            OCTET STRING }
//
//   KeyAgreeRecipientInfo ::= SEQUENCE {                -- CMSKeyAgreeRecipInfo
//       version                 INTEGER,                -- 3
//       originator              [0] EXPLICIT OriginatorIdentifierOrKey,
//       ukm                     [1] EXPLICIT OCTET STRING OPTIONAL,
//       keyEncryptionAlgorithm  AlgorithmIdentifier,
//       recipientEncryptedKeys  SEQUENCE OF RecipientEncryptedKey }
//
//   RecipientEncryptedKey ::= SEQUENCE {                -- CMSRecipEncKey
//       rid           KeyAgreeRecipientIdentifier,      -- CMSRecipID
//       encryptedKey  OCTET STRING }
//
//   RecipientInfo ::= CHOICE {                          -- CMSRecipientInfo
//       ktri  KeyTransRecipientInfo,
//       kari  [1] IMPLICIT KeyAgreeRecipientInfo }
//
// The other RecipientInfo kinds (kekri, pwri, ori) are not declared: an
// input holding one does not decode (259). Only SetRecipientID changes a
// key-transport version; nothing changes the key-agreement one. The
// RecipientInfo CHOICE counts no live object of its own.
#ifndef QMK_STRUCTURES_CMS_RECIPIENT_INFOS_H
#define QMK_STRUCTURES_CMS_RECIPIENT_INFOS_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/cms.h"
#include "qmk/x509.h"
#include "structures/cms/lists.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kKeyTransRecipInfoTraits{QMK_IID_ICMSKeyTransRecipInfo};
inline constexpr StructureTraits kKeyAgreeRecipInfoTraits{QMK_IID_ICMSKeyAgreeRecipInfo};
inline constexpr StructureTraits kRecipEncKeyTraits{QMK_IID_ICMSRecipEncKey};
inline constexpr StructureTraits kRecipientInfoTraits{QMK_IID_ICMSRecipientInfo, QMK_E_NOINTERFACE,
                                                      false, false};

class CMSKeyTransRecipInfo : public Structure<CMSKeyTransRecipInfo, asn1::ASN1Sequence,
                                              ICMSKeyTransRecipInfo, kKeyTransRecipInfoTraits> {
public:
    // QmkException with the code of setting the version.
    CMSKeyTransRecipInfo();

    uint32_t GetVersion(int32_t* version) override { return accessors::GetInt(version_, version); }
    uint32_t GetRecipientID(void** out) override {
        return accessors::GetHeld(*rid_, QMK_IID_ICMSTransRecipID, out);
    }
    uint32_t SetRecipientID(IQmkInterface* rid) override;
    uint32_t GetKeyEncryptionAlgorithm(void** out) override {
        return accessors::GetHeld(*keyEncryptionAlgorithm_, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetKeyEncryptionAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*keyEncryptionAlgorithm_, algorithm);
    }
    uint32_t GetEncryptedKey(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(encryptedKey_, buf, len);
    }
    uint32_t SetEncryptedKey(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(encryptedKey_, buf, len);
    }

private:
    asn1::ASN1Integer version_;
    HolderMember rid_;
    HolderMember keyEncryptionAlgorithm_;
    asn1::ASN1OctetString encryptedKey_;
};

class CMSRecipEncKey
    : public Structure<CMSRecipEncKey, asn1::ASN1Sequence, ICMSRecipEncKey, kRecipEncKeyTraits> {
public:
    CMSRecipEncKey();

    uint32_t GetRecipientID(void** out) override {
        return accessors::GetHeld(*rid_, QMK_IID_ICMSRecipID, out);
    }
    uint32_t SetRecipientID(IQmkInterface* rid) override { return accessors::SetHeld(*rid_, rid); }
    uint32_t GetEncryptedKey(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(encryptedKey_, buf, len);
    }
    uint32_t SetEncryptedKey(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(encryptedKey_, buf, len);
    }

private:
    HolderMember rid_;
    asn1::ASN1OctetString encryptedKey_;
};

class CMSKeyAgreeRecipInfo : public Structure<CMSKeyAgreeRecipInfo, asn1::ASN1Sequence,
                                              ICMSKeyAgreeRecipInfo, kKeyAgreeRecipInfoTraits> {
public:
    // QmkException with the code of setting the version.
    CMSKeyAgreeRecipInfo();

    uint32_t GetOriginator(void** out) override {
        return accessors::GetHeld(*originator_, QMK_IID_ICMSOrigIDOrKey, out);
    }
    uint32_t SetOriginator(IQmkInterface* originator) override;
    uint32_t HasUKM(int32_t* present) override { return accessors::Has(*this, ukm_, present); }
    uint32_t GetUKM(uint8_t* buf, uint32_t* len) override {
        return accessors::GetIfPresent(*this, ukm_,
                                       [&] { return accessors::GetValue(ukm_, buf, len); });
    }
    uint32_t SetUKM(const uint8_t* buf, uint32_t len) override {
        return accessors::SetAndMark(*this, ukm_,
                                     [&] { return accessors::SetValue(ukm_, buf, len); });
    }
    uint32_t RemoveUKM() override { return accessors::Remove(*this, ukm_); }
    uint32_t GetKeyEncryptionAlgorithm(void** out) override {
        return accessors::GetHeld(*keyEncryptionAlgorithm_, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetKeyEncryptionAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*keyEncryptionAlgorithm_, algorithm);
    }
    uint32_t GetRecipientEncryptedKeyCount(int32_t* count) override {
        return cms_lists::Count(recipientEncryptedKeys_, count);
    }
    uint32_t GetRecipientEncryptedKey(int32_t index, void** out) override {
        return recipientEncryptedKeys_.GetElementAs(index, QMK_IID_ICMSRecipEncKey, out);
    }
    uint32_t AddRecipientEncryptedKey(IQmkInterface* rek) override {
        return cms_lists::Append(recipientEncryptedKeys_, rek);
    }
    uint32_t RemoveRecipientEncryptedKey(int32_t index) override {
        return recipientEncryptedKeys_.Remove(index);
    }
    uint32_t RemoveAllRecipientEncryptedKeys() override { return recipientEncryptedKeys_.Clear(); }

private:
    asn1::ASN1Integer version_;
    HolderMember originator_;
    asn1::ASN1OctetString ukm_;
    HolderMember keyEncryptionAlgorithm_;
    asn1::ASN1SequenceOf recipientEncryptedKeys_;
};

class CMSRecipientInfo : public Structure<CMSRecipientInfo, asn1::ASN1Choice, ICMSRecipientInfo,
                                          kRecipientInfoTraits> {
public:
    // QmkException with the code of declaring the alternatives.
    CMSRecipientInfo();

    uint32_t GetType(int32_t* type) override;
    uint32_t GetKeyTransRecipInfo(void** out) override {
        return GetValue(QMK_IID_ICMSKeyTransRecipInfo, out);
    }
    uint32_t SetKeyTransRecipInfo(IQmkInterface* ktri) override;
    uint32_t GetKeyAgreeRecipInfo(void** out) override {
        return GetValue(QMK_IID_ICMSKeyAgreeRecipInfo, out);
    }
    uint32_t SetKeyAgreeRecipInfo(IQmkInterface* kari) override;

    // Factory setter: the two alternatives become (`keyTrans`, 0) and
    // (`keyAgree`, [1] IMPLICIT), and GetType tells them apart by these
    // creation functions (the national recipient info passes its classes).
    // QmkException with the code of declaring them.
    void SetAlternativeFactories(QmkCreateFunction keyTrans, QmkCreateFunction keyAgree);

private:
    structures::Alternative alternatives_[2];
};

}  // namespace qmk::structures

#endif
