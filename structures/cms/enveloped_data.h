// The enciphered CMS contents and the originator's certificates.
//
//   EnvelopedData ::= SEQUENCE {                         -- CMSEnvelopedData
//       version               INTEGER,                   -- 2 new; 0 by the rule
//       originatorInfo        [0] IMPLICIT OriginatorInfo OPTIONAL,
//       recipientInfos        SET SIZE (1..MAX) OF RecipientInfo,
//       encryptedContentInfo  EncryptedContentInfo,
//       unprotectedAttrs      [1] IMPLICIT SET OF Attribute OPTIONAL }
//
//   EncryptedData ::= SEQUENCE {                         -- CMSEncryptedData
//       version               INTEGER,                   -- 0, never changed
//       encryptedContentInfo  EncryptedContentInfo,
//       unprotectedAttrs      [1] IMPLICIT SET OF Attribute OPTIONAL }
//
//   EncryptedContentInfo ::= SEQUENCE {
//       contentType                 OBJECT IDENTIFIER,
//       contentEncryptionAlgorithm  AlgorithmIdentifier,
//       encryptedContent            [0] IMPLICIT OCTET STRING OPTIONAL }
//
//   OriginatorInfo ::= SEQUENCE {                        -- CMSOrigInfo
//       certs  [0] IMPLICIT SET OF ANY OPTIONAL,         -- raw elements
//       crls   [1] IMPLICIT SET OF ANY OPTIONAL }
//
// The originatorInfo of an EnvelopedData is read bare or under [0] IMPLICIT
// and written under [0] IMPLICIT once built. Before each encoding of an
// EnvelopedData changed since it was decoded (version rule):
// originatorInfo and unprotectedAttrs are written iff they hold something,
// and when neither is written and every recipient is a key-transport one of
// version 0, the version becomes 0 (it is never raised). An unchanged
// decoded object writes back the bytes it came as. The unprotected
// attributes of an EncryptedData come only from decoding.
#ifndef QMK_STRUCTURES_CMS_ENVELOPED_DATA_H
#define QMK_STRUCTURES_CMS_ENVELOPED_DATA_H

#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/set_of.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "qmk/x509.h"
#include "structures/cms/lists.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kOrigInfoTraits{QMK_IID_ICMSOrigInfo};
inline constexpr StructureTraits kEnvelopedDataTraits{QMK_IID_ICMSEnvelopedData};
inline constexpr StructureTraits kEncryptedDataTraits{QMK_IID_ICMSEncryptedData};

class CMSOrigInfo
    : public Structure<CMSOrigInfo, asn1::ASN1Sequence, ICMSOrigInfo, kOrigInfoTraits> {
public:
    CMSOrigInfo();

    uint32_t GetCertificateCount(int32_t* count) override {
        return cms_lists::Count(certs_, count);
    }
    uint32_t GetCertificate(int32_t index, QmkCreateFunction create, int32_t iid,
                            void** out) override {
        return GetElement(certs_, index, create, iid, out);
    }
    uint32_t AddCertificate(IQmkInterface* object) override { return AddElement(certs_, object); }
    uint32_t RemoveCertificate(int32_t index) override { return certs_.Remove(index); }
    uint32_t RemoveAllCertificates() override { return certs_.Clear(); }
    uint32_t GetCRLCount(int32_t* count) override { return cms_lists::Count(crls_, count); }
    uint32_t GetCRL(int32_t index, QmkCreateFunction create, int32_t iid, void** out) override {
        return GetElement(crls_, index, create, iid, out);
    }
    uint32_t AddCRL(IQmkInterface* object) override { return AddElement(crls_, object); }
    uint32_t RemoveCRL(int32_t index) override { return crls_.Remove(index); }
    uint32_t RemoveAllCRLs() override { return crls_.Clear(); }

    // Plain SEQUENCE copy.
    uint32_t Clone(int32_t iid, void** out) override {
        return ClonePlain<asn1::ASN1Sequence>(iid, out);
    }
    // The presence rule runs for the 64-bit encoding too.
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;

protected:
    // Each list is written iff it holds an element.
    uint32_t BeforeEncode() override;

private:
    // The element at `index` decoded into a new object of (`create`, 0).
    static uint32_t GetElement(asn1::ASN1SetOf& list, int32_t index, QmkCreateFunction create,
                               int32_t iid, void** out);
    // A new ANY holding the DER of `object` is appended.
    static uint32_t AddElement(asn1::ASN1SetOf& list, IQmkInterface* object);

    asn1::ASN1SetOf certs_;
    asn1::ASN1SetOf crls_;
};

// The EncryptedContentInfo both classes hold.
struct EncryptedContentInfo {
    // QmkException (3) without memory.
    EncryptedContentInfo();

    asn1::ASN1Sequence info;
    asn1::ASN1ObjectIdentifier contentType;
    HolderMember algorithm;
    asn1::ASN1OctetString content;
};

// The EncryptedContentInfo slots of both interfaces, over
// Derived::EncryptedContent().
template <class Derived, class Interface>
class EncryptedContentSlots : public Interface {
public:
    uint32_t GetContentType(char* buf, int32_t* size) override {
        return accessors::GetValue(Info().contentType, buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return accessors::SetValue(Info().contentType, oid);
    }
    uint32_t GetContentEncryptionAlgorithm(void** out) override {
        return accessors::GetHeld(*Info().algorithm, QMK_IID_IX509Algorithm, out);
    }
    uint32_t SetContentEncryptionAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*Info().algorithm, algorithm);
    }
    uint32_t HasEncryptedContent(int32_t* present) override {
        return accessors::Has(Info().info, Info().content, present);
    }
    uint32_t GetEncryptedContent(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(Info().content, buf, len);
    }
    uint32_t GetEncryptedContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                   void** out) override {
        return accessors::GetValueAs(Info().content, create, tagWord, iid, out);
    }
    uint32_t DecodeEncryptedContentInto(IASN1Type* object) override {
        return accessors::DecodeInto(Info().content, object);
    }
    uint32_t SetEncryptedContent(const uint8_t* buf, uint32_t len) override {
        EncryptedContentInfo& info = Info();
        return accessors::SetAndMark(info.info, info.content,
                                     [&] { return accessors::SetValue(info.content, buf, len); });
    }
    uint32_t SetEncryptedContentFromType(IASN1Type* object) override {
        EncryptedContentInfo& info = Info();
        return accessors::SetAndMark(info.info, info.content,
                                     [&] { return accessors::SetFrom(info.content, object); });
    }
    uint32_t AppendEncryptedContent(const uint8_t* buf, uint32_t len) override;
    uint32_t RemoveEncryptedContent() override {
        return accessors::Remove(Info().info, Info().content);
    }

protected:
    ~EncryptedContentSlots() = default;
    EncryptedContentInfo& Info() { return static_cast<Derived&>(*this).EncryptedContent(); }
};

// Marks present and stores the stored octets followed by `buf`; 3 when the
// joined octets cannot be held.
uint32_t AppendOctets(asn1::ASN1Collection& parent, asn1::ASN1OctetString& member,
                      const uint8_t* buf, uint32_t len);

template <class Derived, class Interface>
uint32_t EncryptedContentSlots<Derived, Interface>::AppendEncryptedContent(const uint8_t* buf,
                                                                           uint32_t len) {
    return AppendOctets(Info().info, Info().content, buf, len);
}

class CMSEnvelopedData
    : public Structure<CMSEnvelopedData, asn1::ASN1Sequence,
                       EncryptedContentSlots<CMSEnvelopedData, ICMSEnvelopedData>,
                       kEnvelopedDataTraits> {
public:
    // QmkException with the code of a member that cannot be made (3 for
    // the originator object).
    CMSEnvelopedData();

    uint32_t GetOriginatorCertificateCount(int32_t* count) override {
        return OnOriginator(&ICMSOrigInfo::GetCertificateCount, count);
    }
    uint32_t GetOriginatorCertificate(int32_t index, int32_t iid, void** out) override;
    uint32_t AddOriginatorCertificate(IQmkInterface* certificate) override {
        return ChangeOriginator(&ICMSOrigInfo::AddCertificate, certificate);
    }
    uint32_t RemoveOriginatorCertificate(int32_t index) override {
        return ChangeOriginator(&ICMSOrigInfo::RemoveCertificate, index);
    }
    uint32_t RemoveAllOriginatorCertificates() override {
        return ChangeOriginator(&ICMSOrigInfo::RemoveAllCertificates);
    }
    uint32_t GetOriginatorCRLCount(int32_t* count) override {
        return OnOriginator(&ICMSOrigInfo::GetCRLCount, count);
    }
    uint32_t GetOriginatorCRL(int32_t index, int32_t iid, void** out) override;
    uint32_t AddOriginatorCRL(IQmkInterface* crl) override {
        return ChangeOriginator(&ICMSOrigInfo::AddCRL, crl);
    }
    uint32_t RemoveOriginatorCRL(int32_t index) override {
        return ChangeOriginator(&ICMSOrigInfo::RemoveCRL, index);
    }
    uint32_t RemoveAllOriginatorCRLs() override {
        return ChangeOriginator(&ICMSOrigInfo::RemoveAllCRLs);
    }
    uint32_t GetRecipientInfoCount(int32_t* count) override {
        return cms_lists::Count(recipientInfos_, count);
    }
    uint32_t GetKeyAgreeRecipientInfo(int32_t index, void** out) override;
    uint32_t AddKeyAgreeRecipientInfo(IQmkInterface* kari) override;
    uint32_t RemoveRecipientInfo(int32_t index) override { return recipientInfos_.Remove(index); }
    uint32_t RemoveAllRecipientInfos() override { return recipientInfos_.Clear(); }
    uint32_t SetEncryptedContentStreamLength(uint64_t length) override;
    uint32_t GetKeyTransRecipientInfo(int32_t index, void** out) override;
    uint32_t AddKeyTransRecipientInfo(IQmkInterface* ktri) override;
    uint32_t GetRecipientInfoType(int32_t index, int32_t* type) override;

    // The version rule runs for the 64-bit encoding too.
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;

    // Factory setters (the national EnvelopedData passes its classes):
    // originator certificates and CRLs are read as objects of `create`;
    // recipient infos are elements of (`create`, 0) and made by it.
    void SetOriginatorCertificateFactory(QmkCreateFunction create) { certificateFactory_ = create; }
    void SetOriginatorCRLFactory(QmkCreateFunction create) { crlFactory_ = create; }
    void SetRecipientInfoFactory(QmkCreateFunction create);

    EncryptedContentInfo& EncryptedContent() noexcept { return encrypted_; }
    // The encryptedContent member (external in streaming).
    asn1::ASN1OctetString& ContentElement() noexcept { return encrypted_.content; }

protected:
    // The version rule.
    uint32_t BeforeEncode() override;

private:
    // `slot` of the originator value (as ICMSOrigInfo) with `args`. An
    // originatorInfo absent from the input gets a new empty value first, so
    // that certificates and CRLs can be counted and added.
    template <class... Params, class... Args>
    uint32_t OnOriginator(uint32_t (ICMSOrigInfo::*slot)(Params...), Args... args) {
        uint32_t rc = originatorInfo_.Selected() != nullptr ? QMK_OK : SelectNewOriginator();
        Ref<ICMSOrigInfo> originator;
        if (rc == QMK_OK) rc = originatorInfo_.GetValue(QMK_IID_ICMSOrigInfo, originator.Out());
        return rc != QMK_OK ? rc : (originator.Get()->*slot)(args...);
    }
    // The same for a slot that changes the originator: the envelope is
    // changed too, so that its next encoding is made afresh (the presence
    // of an originatorInfo that was absent from the input follows it).
    template <class... Params, class... Args>
    uint32_t ChangeOriginator(uint32_t (ICMSOrigInfo::*slot)(Params...), Args... args) {
        uint32_t rc = OnOriginator(slot, args...);
        if (rc == QMK_OK) Touch();
        return rc;
    }
    // A certificate or CRL of the originator read as an object of `create`;
    // 2 while none is stored.
    uint32_t GetOriginatorElement(uint32_t (ICMSOrigInfo::*get)(int32_t, QmkCreateFunction, int32_t,
                                                                void**),
                                  QmkCreateFunction create, int32_t index, int32_t iid, void** out);
    // The recipient info at `index`.
    uint32_t Recipient(int32_t index, Ref<ICMSRecipientInfo>* out);
    // A new recipient info of the stored creator selecting `object` through
    // `select`, appended.
    template <class Select>
    uint32_t AddRecipient(Select select);
    // A new empty OriginatorInfo [0] IMPLICIT becomes the originatorInfo
    // value.
    uint32_t SelectNewOriginator();
    // True when every recipient is a key-transport one of version 0.
    uint32_t AllKeyTransVersion0(bool* all);

    asn1::ASN1Integer version_;
    asn1::ASN1Choice originatorInfo_;
    asn1::ASN1SetOf recipientInfos_;
    EncryptedContentInfo encrypted_;
    asn1::ASN1SetOf unprotectedAttrs_;
    QmkCreateFunction certificateFactory_ = nullptr;
    QmkCreateFunction crlFactory_ = nullptr;
    QmkCreateFunction recipientFactory_ = nullptr;
};

class CMSEncryptedData
    : public Structure<CMSEncryptedData, asn1::ASN1Sequence,
                       EncryptedContentSlots<CMSEncryptedData, ICMSEncryptedData>,
                       kEncryptedDataTraits> {
public:
    // QmkException with the code of setting the version.
    CMSEncryptedData();

    EncryptedContentInfo& EncryptedContent() noexcept { return encrypted_; }

private:
    asn1::ASN1Integer version_;
    EncryptedContentInfo encrypted_;
    asn1::ASN1SetOf unprotectedAttrs_;
};

}  // namespace qmk::structures

#endif
