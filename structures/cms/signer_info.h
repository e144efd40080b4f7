// CMSSignerInfo: one signer of a SignedData.
//
//   SignerInfo ::= SEQUENCE {
//       version             INTEGER,                 -- 1 whatever the sid
//       sid                 SignerIdentifier,        -- CMSRecipID
//       digestAlgorithm     AlgorithmIdentifier,
//       signedAttrs         [0] SET OF Attribute OPTIONAL,
//       signatureAlgorithm  AlgorithmIdentifier,
//       signature           OCTET STRING,
//       unsignedAttrs       [1] SET OF Attribute OPTIONAL }
//
// Each attribute set is a CHOICE of the EXPLICIT and the IMPLICIT form:
// decoding tries EXPLICIT first and keeps the form that decoded, a new
// object holds an empty IMPLICIT list. A set is written iff it holds an
// attribute. The signed attributes are written in the order held (the
// signer sorts them before hashing); a decoded set keeps its bytes, in the
// order the peer wrote them, which is what its signature covers.
#ifndef QMK_STRUCTURES_CMS_SIGNER_INFO_H
#define QMK_STRUCTURES_CMS_SIGNER_INFO_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "qmk/cms.h"
#include "qmk/x509.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kSignerInfoTraits{QMK_IID_ICMSSignerInfo};

// The slots over the list selected in an attribute-set CHOICE: the list's
// own operations, and searches by type text.
namespace attribute_set {
uint32_t Count(asn1::ASN1Choice& set, int32_t* count);
uint32_t Get(asn1::ASN1Choice& set, int32_t index, void** out);
uint32_t GetByType(asn1::ASN1Choice& set, const char* oid, int32_t n, void** out);
uint32_t CountOfType(asn1::ASN1Choice& set, const char* oid, int32_t* count);
uint32_t Find(asn1::ASN1Choice& set, const char* oid, int32_t n, int32_t* index);
uint32_t Add(asn1::ASN1Choice& set, IQmkInterface* attribute);
uint32_t Remove(asn1::ASN1Choice& set, int32_t index);
uint32_t RemoveAll(asn1::ASN1Choice& set);
uint32_t Sort(asn1::ASN1Choice& set);
}  // namespace attribute_set

class CMSSignerInfo
    : public Structure<CMSSignerInfo, asn1::ASN1Sequence, ICMSSignerInfo, kSignerInfoTraits> {
public:
    // QmkException with the code of a member or list that cannot be made.
    CMSSignerInfo();

    uint32_t GetSignerID(void** out) override {
        return accessors::GetHeld(*sid_, QMK_IID_ICMSRecipID, out);
    }
    uint32_t SetSignerID(IQmkInterface* sid) override { return accessors::SetHeld(*sid_, sid); }
    uint32_t GetDigestAlgorithm(void** out) override {
        return accessors::GetHeld(*digestAlgorithm_, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetDigestAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*digestAlgorithm_, algorithm);
    }
    uint32_t GetSignedAttributeCount(int32_t* count) override {
        return attribute_set::Count(signedAttrs_, count);
    }
    uint32_t GetSignedAttribute(int32_t index, void** out) override {
        return attribute_set::Get(signedAttrs_, index, out);
    }
    uint32_t GetSignedAttributeByType(const char* oid, int32_t n, void** out) override {
        return attribute_set::GetByType(signedAttrs_, oid, n, out);
    }
    uint32_t CountSignedAttributesOfType(const char* oid, int32_t* count) override {
        return attribute_set::CountOfType(signedAttrs_, oid, count);
    }
    uint32_t FindSignedAttribute(const char* oid, int32_t n, int32_t* index) override {
        return attribute_set::Find(signedAttrs_, oid, n, index);
    }
    uint32_t AddSignedAttribute(IQmkInterface* attribute) override {
        return attribute_set::Add(signedAttrs_, attribute);
    }
    uint32_t RemoveSignedAttribute(int32_t index) override {
        return attribute_set::Remove(signedAttrs_, index);
    }
    uint32_t RemoveAllSignedAttributes() override { return attribute_set::RemoveAll(signedAttrs_); }
    uint32_t EncodeSignedAttributes(uint8_t* buf, uint32_t* len) override {
        return signedAttrs_.Encode(buf, len);
    }
    uint32_t GetUnsignedAttributeCount(int32_t* count) override {
        return attribute_set::Count(unsignedAttrs_, count);
    }
    uint32_t GetUnsignedAttribute(int32_t index, void** out) override {
        return attribute_set::Get(unsignedAttrs_, index, out);
    }
    uint32_t GetUnsignedAttributeByType(const char* oid, int32_t n, void** out) override {
        return attribute_set::GetByType(unsignedAttrs_, oid, n, out);
    }
    uint32_t CountUnsignedAttributesOfType(const char* oid, int32_t* count) override {
        return attribute_set::CountOfType(unsignedAttrs_, oid, count);
    }
    uint32_t FindUnsignedAttribute(const char* oid, int32_t n, int32_t* index) override {
        return attribute_set::Find(unsignedAttrs_, oid, n, index);
    }
    uint32_t AddUnsignedAttribute(IQmkInterface* attribute) override {
        return attribute_set::Add(unsignedAttrs_, attribute);
    }
    uint32_t RemoveUnsignedAttribute(int32_t index) override {
        return attribute_set::Remove(unsignedAttrs_, index);
    }
    uint32_t RemoveAllUnsignedAttributes() override {
        return attribute_set::RemoveAll(unsignedAttrs_);
    }
    uint32_t GetSignatureAlgorithm(void** out) override {
        return accessors::GetHeld(*signatureAlgorithm_, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*signatureAlgorithm_, algorithm);
    }
    uint32_t GetSignature(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(signature_, buf, len);
    }
    uint32_t SetSignature(const uint8_t* buf, uint32_t len) override {
        return accessors::SetValue(signature_, buf, len);
    }
    uint32_t SortSignedAttributes() override { return attribute_set::Sort(signedAttrs_); }
    uint32_t GetSignatureValue(uint8_t* buf, uint32_t* len) override;
    uint32_t SortUnsignedAttributes() override { return attribute_set::Sort(unsignedAttrs_); }

    // Factory setters: each attribute set takes lists of `create` in both
    // forms and holds a new empty IMPLICIT one (the national signer info
    // passes its attribute list). QmkException (3) when it cannot be made.
    void SetSignedAttributesFactory(QmkCreateFunction create);
    void SetUnsignedAttributesFactory(QmkCreateFunction create);

protected:
    // A set is written iff it holds an attribute; unsigned attributes
    // changed since decoding are sorted into DER order first.
    uint32_t BeforeEncode() override;
    // An attribute set absent from the input holds a new empty IMPLICIT
    // list, so that its slots read 0 attributes and can add one.
    uint32_t AfterDecode() override;

private:
    asn1::ASN1Integer version_;
    HolderMember sid_;
    HolderMember digestAlgorithm_;
    asn1::ASN1Choice signedAttrs_;
    HolderMember signatureAlgorithm_;
    asn1::ASN1OctetString signature_;
    asn1::ASN1Choice unsignedAttrs_;
    QmkCreateFunction signedFactory_ = nullptr;
    QmkCreateFunction unsignedFactory_ = nullptr;
};

}  // namespace qmk::structures

#endif
