// CMSSignedData: the SignedData content with its encapsulated content.
//
//   SignedData ::= SEQUENCE {
//       version           INTEGER,                   -- 3 new, 1 for id-data
//       digestAlgorithms  SET OF AlgorithmIdentifier,
//       encapContentInfo  EncapsulatedContentInfo,
//       certificates      [0] IMPLICIT SET OF Certificate OPTIONAL,
//       crls              [1] IMPLICIT SET OF CertificateList OPTIONAL,
//       signerInfos       SET OF SignerInfo }
//
//   EncapsulatedContentInfo ::= SEQUENCE {
//       eContentType  OBJECT IDENTIFIER,
//       eContent      [0] EXPLICIT OCTET STRING OPTIONAL }
//
// The sets are written in the order held. The certificates field is
// written iff the list holds a certificate; the CRLs have no slots and
// come only from decoding. Only SetContentType changes the version.
#ifndef QMK_STRUCTURES_CMS_SIGNED_DATA_H
#define QMK_STRUCTURES_CMS_SIGNED_DATA_H

#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/set_of.h"
#include "qmk/cms.h"
#include "qmk/x509.h"
#include "structures/cms/lists.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

inline constexpr StructureTraits kSignedDataTraits{QMK_IID_ICMSSignedData};

class CMSSignedData
    : public Structure<CMSSignedData, asn1::ASN1Sequence, ICMSSignedData, kSignedDataTraits> {
public:
    // QmkException with the code of setting the version.
    CMSSignedData();

    uint32_t GetContentType(char* buf, int32_t* size) override {
        return accessors::GetValue(contentType_, buf, size);
    }
    uint32_t SetContentType(const char* oid) override;
    uint32_t HasContent(int32_t* present) override {
        return accessors::Has(encap_, content_, present);
    }
    uint32_t GetContent(uint8_t* buf, uint32_t* len) override {
        return accessors::GetValue(content_, buf, len);
    }
    uint32_t GetContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                          void** out) override {
        return accessors::GetValueAs(content_, create, tagWord, iid, out);
    }
    uint32_t DecodeContentInto(IASN1Type* object) override {
        return accessors::DecodeInto(content_, object);
    }
    uint32_t SetContent(const uint8_t* buf, uint32_t len) override {
        return accessors::SetAndMark(encap_, content_,
                                     [&] { return accessors::SetValue(content_, buf, len); });
    }
    uint32_t SetContentFromType(IASN1Type* object) override {
        return accessors::SetAndMark(encap_, content_,
                                     [&] { return accessors::SetFrom(content_, object); });
    }
    uint32_t RemoveContent() override { return accessors::Remove(encap_, content_); }
    uint32_t GetCertificateCount(int32_t* count) override { return cms_lists::Count(certificates_, count); }
    uint32_t GetCertificate(int32_t index, void** out) override {
        return GetCertificateAs(index, QMK_IID_IX509Certificate, out);
    }
    uint32_t AddCertificate(IQmkInterface* certificate) override {
        return cms_lists::Append(certificates_, certificate);
    }
    uint32_t RemoveCertificate(int32_t index) override { return certificates_.Remove(index); }
    uint32_t RemoveAllCertificates() override;
    uint32_t GetDigestAlgorithmCount(int32_t* count) override {
        return cms_lists::Count(digestAlgorithms_, count);
    }
    uint32_t GetDigestAlgorithm(int32_t index, void** out) override {
        return digestAlgorithms_.GetElementAs(index, QMK_IID_IX509Algorithm, out);
    }
    uint32_t AddDigestAlgorithm(IQmkInterface* algorithm) override {
        return cms_lists::Append(digestAlgorithms_, algorithm);
    }
    uint32_t RemoveDigestAlgorithm(int32_t index) override {
        return digestAlgorithms_.Remove(index);
    }
    uint32_t RemoveAllDigestAlgorithms() override { return digestAlgorithms_.Clear(); }
    uint32_t GetSignerInfoCount(int32_t* count) override { return cms_lists::Count(signerInfos_, count); }
    uint32_t GetSignerInfo(int32_t index, void** out) override {
        return GetSignerInfoAs(index, QMK_IID_ICMSSignerInfo, out);
    }
    uint32_t AddSignerInfo(IQmkInterface* signerInfo) override {
        return cms_lists::Append(signerInfos_, signerInfo);
    }
    uint32_t RemoveSignerInfo(int32_t index) override { return signerInfos_.Remove(index); }
    uint32_t RemoveAllSignerInfos() override { return signerInfos_.Clear(); }
    uint32_t SetContentStreamLength(uint64_t length) override;

    // The 64-bit encoding runs the presence hook too.
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;

    // The element at `index` asked for `iid`; 2 outside the range.
    uint32_t GetCertificateAs(int32_t index, int32_t iid, void** out) {
        return certificates_.GetElementAs(index, iid, out);
    }
    uint32_t GetSignerInfoAs(int32_t index, int32_t iid, void** out) {
        return signerInfos_.GetElementAs(index, iid, out);
    }

    // Factory setters: the certificate and signer-info lists take elements
    // of `create` (tag word 0); the national SignedData passes its classes.
    void SetCertificateFactory(QmkCreateFunction create) { SetListFactory(certificates_, create); }
    void SetSignerInfoFactory(QmkCreateFunction create) { SetListFactory(signerInfos_, create); }

    // The eContent member (external in streaming).
    asn1::ASN1OctetString& ContentElement() noexcept { return content_; }

protected:
    // Certificates are written iff there is at least one.
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, certificates_); }

private:
    asn1::ASN1Integer version_;
    asn1::ASN1SetOf digestAlgorithms_;
    asn1::ASN1Sequence encap_;
    asn1::ASN1ObjectIdentifier contentType_;
    asn1::ASN1OctetString content_;
    asn1::ASN1SetOf certificates_;
    asn1::ASN1SetOf crls_;
    asn1::ASN1SetOf signerInfos_;
};

}  // namespace qmk::structures

#endif
