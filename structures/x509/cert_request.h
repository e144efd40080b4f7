// PKCS10CertRequest: an RFC 2986 certification request, field by field.
//
//   CertificationRequest ::= SEQUENCE {
//       certificationRequestInfo  CertificationRequestInfo,
//       signatureAlgorithm        AlgorithmIdentifier,
//       signature                 BIT STRING }
//
//   CertificationRequestInfo ::= SEQUENCE {
//       version        INTEGER,                 -- 0; any value decodes
//       subject        Name,
//       subjectPKInfo  SEQUENCE { algorithm AlgorithmIdentifier,
//                                 subjectPublicKey BIT STRING },
//       attributes     [0] Attributes }         -- IMPLICIT, or EXPLICIT as found
//
// The attributes are a CHOICE of one attribute-set class under two tag
// words, [0] IMPLICIT (tried first when decoding) and [0] EXPLICIT (the
// wrapped form A0 len 31 len ...); encoding writes the tag of the chosen
// value. A new request holds an empty set tagged [0] EXPLICIT.
#ifndef QMK_STRUCTURES_X509_CERT_REQUEST_H
#define QMK_STRUCTURES_X509_CERT_REQUEST_H

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "qmk/cert_request.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"
#include "structures/x509/attributes.h"
#include "structures/x509/name.h"

namespace qmk::structures {

inline constexpr StructureTraits kCertRequestTraits{QMK_IID_IPKCS10CertRequest};

class PKCS10CertRequest
    : public Structure<PKCS10CertRequest, asn1::ASN1Sequence, IPKCS10CertRequest,
                       kCertRequestTraits> {
public:
    // QmkException with the code of a member or the first attribute set.
    PKCS10CertRequest();

    uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* size) override {
        return subject_.GetText(buf, size);
    }
    uint32_t GetSubjectName(void** out) override { return accessors::GetEmbedded(subject_, out); }
    uint32_t SetSubjectText(const qmk_wchar_t* text) override { return subject_.SetText(text); }
    uint32_t SetSubjectName(IQmkInterface* name) override { return subject_.Assign(name); }
    uint32_t GetPublicKeyAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*keyAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetPublicKeyAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*keyAlgorithm_, algorithm);
    }
    uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(publicKey_, buf, bits, unwrap);
    }
    uint32_t GetPublicKeyBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(publicKey_, buf, bits);
    }
    uint32_t GetSubjectPublicKeyInfo(void** out) override {
        return accessors::GetEmbedded(keyInfo_, out);
    }
    uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(publicKey_, buf, bits, wrap);
    }
    uint32_t SetPublicKeyBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(publicKey_, buf, bits);
    }
    uint32_t SetSubjectPublicKeyInfo(IQmkInterface* info) override {
        return accessors::CopyThroughDer(info, keyInfo_);
    }
    uint32_t GetAttributeCount(int32_t* count) override;
    uint32_t GetAttribute(int32_t index, IX509Attribute** out) override;
    uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, IX509Attribute** out) override;
    uint32_t CountAttributes(const char* oid, int32_t* count) override;
    uint32_t FindAttribute(const char* oid, int32_t occurrence, int32_t* index) override;
    uint32_t AddAttribute(IQmkInterface* attribute) override;
    uint32_t RemoveAttribute(int32_t index) override;
    uint32_t RemoveAllAttributes() override;
    uint32_t EncodeRequestInfo(uint8_t* buf, uint32_t* length) override {
        return info_.Encode(buf, length);
    }
    uint32_t GetSignatureAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*signatureAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*signatureAlgorithm_, algorithm);
    }
    uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(signature_, buf, bits, unwrap);
    }
    uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(signature_, buf, bits);
    }
    uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(signature_, buf, bits, wrap);
    }
    uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(signature_, buf, bits);
    }
    uint32_t GetAttributes(void** out) override;

    // Factory setter: the attributes CHOICE takes values of `create` under
    // [0] IMPLICIT and [0] EXPLICIT, and a new empty one of them, tagged
    // [0] EXPLICIT, becomes the chosen value. Creation codes are returned.
    uint32_t SetAttributesFactory(QmkCreateFunction create);
    // Retags the chosen attributes value [0] EXPLICIT (non-zero) or [0]
    // IMPLICIT (0).
    uint32_t SetAttributesExplicit(int32_t isExplicit);

private:
    using Attributes = X509Attributes::List;

    // The chosen attributes value as its class, with a reference held in
    // `*holder`; 7 when the value is not an attribute set.
    uint32_t ChosenAttributes(Ref<IX509Attributes>* holder, X509Attributes** list);

    asn1::ASN1Sequence info_;
    asn1::ASN1Integer version_;
    X509Name subject_;
    asn1::ASN1Sequence keyInfo_;
    HolderMember keyAlgorithm_;
    asn1::ASN1BitStringX publicKey_;
    asn1::ASN1Choice attributes_;
    HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signature_;
};

}  // namespace qmk::structures

#endif
