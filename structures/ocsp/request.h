// OCSPInnerReq and OCSPRequest: an OCSP request as RFC 6960 gives it.
//
//   OCSPRequest ::= SEQUENCE {
//       tbsRequest          TBSRequest,
//       optionalSignature   [0] EXPLICIT Signature OPTIONAL }
//
//   TBSRequest ::= SEQUENCE {
//       version             [0] EXPLICIT INTEGER OPTIONAL,  -- kept as decoded
//       requestorName       [1] EXPLICIT GeneralName OPTIONAL,
//       requestList         SEQUENCE OF Request,
//       requestExtensions   [2] EXPLICIT Extensions OPTIONAL }
//
//   Signature ::= SEQUENCE {
//       signatureAlgorithm  AlgorithmIdentifier,
//       signature           BIT STRING,
//       certs               [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
//
//   Request ::= SEQUENCE {
//       reqCert                  CertID,
//       singleRequestExtensions  [0] EXPLICIT Extensions OPTIONAL }
//
//   CertID ::= SEQUENCE {
//       hashAlgorithm   AlgorithmIdentifier,
//       issuerNameHash  OCTET STRING,
//       issuerKeyHash   OCTET STRING,
//       serialNumber    CertificateSerialNumber }
//
// The extension lists and certs are written iff they hold an element;
// optionalSignature once marked present (SetSignatureAlgorithm,
// SetSignatureBits, SetSignaturePresent) and until RemoveSignature.
#ifndef QMK_STRUCTURES_OCSP_REQUEST_H
#define QMK_STRUCTURES_OCSP_REQUEST_H

#include <cstdint>

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/ocsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/extension_list.h"
#include "structures/pattern/structure.h"
#include "structures/x509/general_name.h"

namespace qmk::structures {

// List slots over a SEQUENCE OF member: an element with a new reference as
// `iid` (2 outside the range), and inserting one given by the host (asked
// for 275, shared; 2 for a null one or one of another type identity).
namespace ocsp_lists {
uint32_t Get(asn1::ASN1CollectionOf& list, int32_t index, int32_t iid, void** out);
uint32_t Insert(asn1::ASN1CollectionOf& list, IQmkInterface* element, int32_t index);
}  // namespace ocsp_lists

inline constexpr StructureTraits kInnerReqTraits{QMK_IID_IOCSPInnerReq};

class OCSPInnerReq
    : public Structure<OCSPInnerReq, asn1::ASN1Sequence,
                       ExtensionSlots<OCSPInnerReq, IOCSPInnerReq>, kInnerReqTraits> {
    friend ExtensionSlots<OCSPInnerReq, IOCSPInnerReq>;

public:
    OCSPInnerReq();

    uint32_t GetHashAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*hashAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetHashAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*hashAlgorithm_, algorithm);
    }
    uint32_t GetIssuerNameHash(uint8_t* buf, uint32_t* length) override {
        return accessors::GetValue(issuerNameHash_, buf, length);
    }
    uint32_t SetIssuerNameHash(const uint8_t* buf, uint32_t length) override {
        return accessors::SetValue(issuerNameHash_, buf, length);
    }
    uint32_t GetIssuerKeyHash(uint8_t* buf, uint32_t* length) override {
        return accessors::GetValue(issuerKeyHash_, buf, length);
    }
    uint32_t SetIssuerKeyHash(const uint8_t* buf, uint32_t length) override {
        return accessors::SetValue(issuerKeyHash_, buf, length);
    }
    uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return accessors::GetUnsigned(serialNumber_, buf, length, size);
    }
    uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) override {
        return accessors::SetPositive(serialNumber_, buf, length);
    }

    // Factory setter: the single-request extensions take elements of
    // `create` only; UAOCSPRequestEntry passes UAExtension.
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }

protected:
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    uint32_t BeforeEncode() override { return MarkPresentIfAny(*this, extensions_); }

private:
    asn1::ASN1Sequence certId_;
    HolderMember hashAlgorithm_;
    asn1::ASN1OctetString issuerNameHash_;
    asn1::ASN1OctetString issuerKeyHash_;
    asn1::ASN1Integer serialNumber_;
    asn1::ASN1SequenceOf extensions_;
};

inline constexpr StructureTraits kRequestTraits{QMK_IID_IOCSPRequest};

class OCSPRequest : public Structure<OCSPRequest, asn1::ASN1Sequence,
                                     ExtensionSlots<OCSPRequest, IOCSPRequest>, kRequestTraits> {
    friend ExtensionSlots<OCSPRequest, IOCSPRequest>;

public:
    OCSPRequest();

    uint32_t GetRequestorName(int32_t* type, qmk_wchar_t* text) override {
        return accessors::GetIfPresent(tbs_, requestorName_,
                                       [&] { return requestorName_.GetName(type, text); });
    }
    uint32_t SetRequestorName(int32_t type, const qmk_wchar_t* text) override {
        return accessors::SetAndMark(tbs_, requestorName_,
                                     [&] { return requestorName_.SetName(type, text); });
    }
    uint32_t GetRequestCount(int32_t* count) override;
    uint32_t GetRequest(int32_t index, IOCSPInnerReq** out) override {
        return ocsp_lists::Get(requests_, index, QMK_IID_IOCSPInnerReq,
                               reinterpret_cast<void**>(out));
    }
    uint32_t AddRequest(IQmkInterface* request) override {
        return ocsp_lists::Insert(requests_, request, requests_.ElementCount());
    }
    uint32_t InsertRequest(IQmkInterface* request, int32_t index) override {
        return ocsp_lists::Insert(requests_, request, index);
    }
    uint32_t RemoveRequest(int32_t index) override { return requests_.Remove(index); }
    uint32_t RemoveAllRequests() override { return requests_.Clear(); }
    uint32_t GetCertificateCount(int32_t* count) override;
    uint32_t GetCertificate(int32_t index, IX509Certificate** out) override {
        return ocsp_lists::Get(certs_, index, QMK_IID_IX509Certificate,
                               reinterpret_cast<void**>(out));
    }
    uint32_t AddCertificate(IQmkInterface* certificate) override {
        return ocsp_lists::Insert(certs_, certificate, certs_.ElementCount());
    }
    uint32_t InsertCertificate(IQmkInterface* certificate, int32_t index) override {
        return ocsp_lists::Insert(certs_, certificate, index);
    }
    uint32_t RemoveCertificate(int32_t index) override { return certs_.Remove(index); }
    uint32_t RemoveAllCertificates() override { return certs_.Clear(); }
    uint32_t EncodeTBSRequest(uint8_t* buf, uint32_t* length) override;
    uint32_t HasSignature(int32_t* present) override {
        return accessors::Has(*this, signature_, present);
    }
    uint32_t RemoveSignature() override { return accessors::Remove(*this, signature_); }
    uint32_t GetSignatureAlgorithm(IX509Algorithm** out) override {
        return accessors::GetHeld(*signatureAlgorithm_, QMK_IID_IX509Algorithm,
                                  reinterpret_cast<void**>(out));
    }
    uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetAndMark(
            *this, signature_, [&] { return accessors::SetHeld(*signatureAlgorithm_, algorithm); });
    }
    uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return accessors::GetWrapped(signatureValue_, buf, bits, unwrap);
    }
    uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(signatureValue_, buf, bits);
    }
    uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return accessors::SetWrapped(signatureValue_, buf, bits, wrap);
    }
    uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetAndMark(
            *this, signature_, [&] { return accessors::SetBits(signatureValue_, buf, bits); });
    }

    // Factory setters; UAOCSPRequest passes UAOCSPRequestEntry, UAExtension
    // and UACertificate.
    void SetRequestFactory(QmkCreateFunction create) { SetListFactory(requests_, create); }
    void SetExtensionFactory(QmkCreateFunction create) { SetListFactory(extensions_, create); }
    void SetCertificateFactory(QmkCreateFunction create) { SetListFactory(certs_, create); }
    // Marks optionalSignature present (non-zero) or absent.
    uint32_t SetSignaturePresent(int32_t present) {
        return accessors::SetPresentIf(*this, signature_, present != 0);
    }

protected:
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    asn1::ASN1SequenceOf& RequestList() noexcept { return requests_; }
    asn1::ASN1SequenceOf& CertificateList() noexcept { return certs_; }
    // requestExtensions and certs are written iff they hold an element.
    uint32_t BeforeEncode() override;

private:
    asn1::ASN1Sequence tbs_;
    asn1::ASN1Integer version_;
    X509GeneralName requestorName_;
    asn1::ASN1SequenceOf requests_;
    asn1::ASN1SequenceOf extensions_;
    asn1::ASN1Sequence signature_;
    HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signatureValue_;
    asn1::ASN1SequenceOf certs_;
};

}  // namespace qmk::structures

#endif
