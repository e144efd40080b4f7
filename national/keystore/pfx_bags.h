// UASafeBag and UASafeContents: the bags of the national PKCS #12 file.
//
//   SafeBag ::= SEQUENCE {                      -- UASafeBag (id 1315, no class id)
//       bagId          OBJECT IDENTIFIER,
//       bagValue       [0] EXPLICIT ANY DEFINED BY bagId,
//       bagAttributes  SET OF Attribute OPTIONAL }   -- UAAttribute elements
//
//   SafeContents ::= SEQUENCE OF SafeBag        -- UASafeContents (0x1342, id 4201)
//
//   CertBag ::= SEQUENCE { certId x509Certificate, certValue [0] EXPLICIT OCTET STRING }
//   CRLBag  ::= SEQUENCE { crlId x509CRL, crlValue [0] EXPLICIT OCTET STRING }
//
// A CertBag and a CRLBag have the shape of a SafeBag without attributes, so
// they are read and written as UASafeBag objects.
#ifndef QMK_NATIONAL_KEYSTORE_PFX_BAGS_H
#define QMK_NATIONAL_KEYSTORE_PFX_BAGS_H

#include <cstdint>

#include "qmk/national_pfx.h"
#include "structures/pattern/beside.h"
#include "structures/pkcs/safe_bags.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUASafeBagTraits{.ids = {QMK_IID_IUASafeBag},
                                                           .baseIid = QMK_IID_IPKCS12SafeBag};

class UASafeBag final : public structures::Beside<UASafeBag, IUASafeBag, structures::PKCS12SafeBag,
                                                  kUASafeBagTraits> {
public:
    // Attributes are UAAttribute objects.
    UASafeBag();

    uint32_t GetBagId(char* buf, int32_t* size) override {
        return PKCS12SafeBag::GetBagId(buf, size);
    }
    uint32_t SetBagId(const char* oid) override { return PKCS12SafeBag::SetBagId(oid); }
    uint32_t GetBagValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                           void** out) override {
        return PKCS12SafeBag::GetBagValueAs(create, tagWord, iid, out);
    }
    uint32_t SetBagValue(IQmkInterface* object) override {
        return PKCS12SafeBag::SetBagValue(object);
    }
    uint32_t GetAttributeCount(int32_t* count) override {
        return PKCS12SafeBag::GetAttributeCount(count);
    }
    using PKCS12SafeBag::GetAttribute;
    using PKCS12SafeBag::GetAttributeByOID;
    // The element as IUAAttribute.
    uint32_t GetAttribute(int32_t index, void** out) override;
    uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, void** out) override;
    uint32_t CountAttributes(const char* oid, int32_t* count) override {
        return PKCS12SafeBag::CountAttributes(oid, count);
    }
    uint32_t FindAttribute(const char* oid, int32_t occurrence, int32_t* index) override {
        return PKCS12SafeBag::FindAttribute(oid, occurrence, index);
    }
    uint32_t AddAttribute(IQmkInterface* attribute) override {
        return PKCS12SafeBag::AddAttribute(attribute);
    }
    uint32_t RemoveAttribute(int32_t index) override {
        return PKCS12SafeBag::RemoveAttribute(index);
    }
    uint32_t RemoveAllAttributes() override { return PKCS12SafeBag::RemoveAllAttributes(); }
};

inline constexpr structures::BesideTraits kUASafeContentsTraits{
    .ids = {QMK_IID_IUASafeContents}, .baseIid = QMK_IID_IPKCS12SafeContents};

class UASafeContents final
    : public structures::BufferedBeside<UASafeContents, IUASafeContents,
                                        structures::PKCS12SafeContents, kUASafeContentsTraits> {
public:
    // Bags are UASafeBag objects.
    UASafeContents();

    uint32_t GetKeyBagCount(int32_t* count) override;
    uint32_t GetKeyBag(int32_t index, IUAEncPrivKeyInfo** key, int32_t* hasKeyId,
                       IUAPublicKeyID** keyId) override;
    uint32_t AddKeyBag(IQmkInterface* key, IQmkInterface* keyId) override;
    uint32_t RemoveKeyBag(int32_t index) override;
    uint32_t RemoveAllKeyBags() override;
    uint32_t GetCertificateCount(int32_t* count) override;
    uint32_t GetCertificate(int32_t index, void** out) override;
    uint32_t AddCertificate(IQmkInterface* certificate) override;
    uint32_t RemoveCertificate(int32_t index) override;
    uint32_t RemoveAllCertificates() override;
    uint32_t GetCRLCount(int32_t* count) override;
    uint32_t GetCRL(int32_t index, void** out) override;
    uint32_t AddCRL(IQmkInterface* crl) override;
    uint32_t RemoveCRL(int32_t index) override;
    uint32_t RemoveAllCRLs() override;

private:
    // The DER inside the bag of `bagId` at `index` (a CertBag or CRLBag of
    // `innerId`), decoded into a new object of `create` as `iid`.
    uint32_t GetWrapped(const char* bagId, const char* innerId, int32_t index,
                        QmkCreateFunction create, int32_t iid, void** out);
    // A bag of `bagId` around an inner bag of `innerId` holding `der`, with
    // `attribute` (may be null), appended.
    uint32_t AddWrapped(const char* bagId, const char* innerId, const ByteBuffer& der,
                        IQmkInterface* attribute);
};

}  // namespace qmk::national

#endif
