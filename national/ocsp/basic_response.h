// UAOCSPBasicResp (class 0x1346), UAOCSPSingleResp and UAOCSPRevInfo: the
// basic OCSP response of the national profile and its parts.
//
//   BasicOCSPResponse ::= SEQUENCE {
//       tbsResponseData     ResponseData,
//       signatureAlgorithm  AlgorithmIdentifier,
//       signature           BIT STRING,
//       certs               [0] EXPLICIT SEQUENCE OF Certificate OPTIONAL }
//
//   ResponseData ::= SEQUENCE {                 -- no version: one with it is 259
//       responderID         ResponderID,
//       producedAt          GeneralizedTime,
//       responses           SEQUENCE OF SingleResponse,
//       responseExtensions  [1] EXPLICIT Extensions OPTIONAL }
//
//   ResponderID ::= CHOICE { byName [1] EXPLICIT Name, byKey [2] EXPLICIT OCTET STRING }
//
//   SingleResponse ::= SEQUENCE {
//       certID            CertID,
//       certStatus        CHOICE { good [0] IMPLICIT NULL, revoked [1] IMPLICIT RevokedInfo,
//                                  unknown [2] IMPLICIT NULL },
//       thisUpdate        GeneralizedTime,
//       nextUpdate        [0] EXPLICIT GeneralizedTime OPTIONAL,
//       singleExtensions  [1] EXPLICIT SEQUENCE OF ANY OPTIONAL }  -- kept as they came
//
//   RevokedInfo ::= SEQUENCE { revocationTime GeneralizedTime,
//                              revocationReason [0] EXPLICIT CRLReason OPTIONAL }
//
// The basic response does no signing of its own (UAOCSPResponse signs it).
// responseExtensions is written iff it holds an element; certs once a
// certificate was added, until RemoveAllCertificates. Searches by
// identifier or code reach registered extensions only and pass over
// unregistered ones. Serials are stored as positive INTEGERs.
#ifndef QMK_NATIONAL_OCSP_BASIC_RESPONSE_H
#define QMK_NATIONAL_OCSP_BASIC_RESPONSE_H

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/enumerated.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "national/certs/extension_slots.h"
#include "national/ocsp/inner_response.h"
#include "national/ocsp/request_entry.h"
#include "qmk/ocsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kRevInfoTraits{QMK_IID_IUAOCSPRevInfo,
                                                            QMK_E_INVALIDARG, false, false};
inline constexpr structures::StructureTraits kSingleRespTraits{QMK_IID_IUAOCSPSingleResp,
                                                               QMK_E_INVALIDARG, false, false};
inline constexpr structures::StructureTraits kBasicRespTraits{QMK_IID_IUAOCSPBasicResp};

class UAOCSPRevInfo final : public structures::Structure<UAOCSPRevInfo, asn1::ASN1Sequence,
                                                         IUAOCSPRevInfo, kRevInfoTraits> {
public:
    UAOCSPRevInfo();

    // Reason 0 when none is given; null pointers are skipped.
    uint32_t Get(SYSTEMTIME* revocationTime, int32_t* reason) override;
    // Reason 0 leaves the reason out.
    uint32_t Set(const SYSTEMTIME* revocationTime, int32_t reason) override;

private:
    asn1::ASN1GeneralizedTime time_;
    asn1::ASN1Enumerated reason_;
};

class UAOCSPSingleResp final : public structures::Structure<UAOCSPSingleResp, asn1::ASN1Sequence,
                                                            IUAOCSPSingleResp, kSingleRespTraits> {
public:
    UAOCSPSingleResp();

    uint32_t Get(IUAOCSPRequestEntry** certId, SYSTEMTIME* thisUpdate, int32_t* hasNextUpdate,
                 SYSTEMTIME* nextUpdate, int32_t* status, SYSTEMTIME* revocationTime,
                 int32_t* reason) override;
    uint32_t Set(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate, int32_t hasNextUpdate,
                 const SYSTEMTIME* nextUpdate, int32_t status, const SYSTEMTIME* revocationTime,
                 int32_t reason) override;

private:
    uint32_t SetCertId(IUAOCSPRequestEntry* certId);
    uint32_t GetCertId(IUAOCSPRequestEntry** out);
    uint32_t SetStatus(int32_t status, const SYSTEMTIME* revocationTime, int32_t reason);

    asn1::ASN1Sequence certId_;
    structures::HolderMember hashAlgorithm_;
    asn1::ASN1OctetString nameHash_;
    asn1::ASN1OctetString keyHash_;
    asn1::ASN1Integer serial_;
    asn1::ASN1Choice status_;
    asn1::ASN1GeneralizedTime thisUpdate_;
    asn1::ASN1GeneralizedTime nextUpdate_;
    asn1::ASN1SequenceOf singleExtensions_;
};

class UAOCSPBasicResp final
    : public structures::Structure<UAOCSPBasicResp, asn1::ASN1Sequence,
                                   InnerRespSlots<UAOCSPBasicResp, IUAOCSPBasicResp>,
                                   kBasicRespTraits> {
    using Slots = RegistryExtensionSlots<UAOCSPBasicResp, IUAOCSPBasicResp, kOcspEntrySearch>;
    friend Slots;
    friend InnerRespSlots<UAOCSPBasicResp, IUAOCSPBasicResp>;

public:
    UAOCSPBasicResp();

    // 1, 1286, 1296 and 4216 the basic response; 275 IASN1Type; else 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // IUAOCSPBasicResp
    uint32_t GetResponderIDType(int32_t* kind) override;
    uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* length) override;
    uint32_t SetResponderName(const qmk_wchar_t* text) override;
    uint32_t GetResponderKeyHash32(uint8_t* out) override;
    uint32_t SetResponderKeyHash32(const uint8_t* in) override;
    uint32_t GetResponderKeyHash20(uint8_t* out) override;
    uint32_t SetResponderKeyHash20(const uint8_t* in) override;
    uint32_t GetProducedAt(SYSTEMTIME* out) override { return producedAt_.GetTime(out); }
    uint32_t SetProducedAt(const SYSTEMTIME* in) override { return producedAt_.SetTime(in); }
    uint32_t AddSingleResponse(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                               int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate, int32_t status,
                               const SYSTEMTIME* revocationTime, int32_t reason) override;
    uint32_t GetSingleResponseCount(int32_t* count) override;
    uint32_t GetSingleResponse(int32_t index, SYSTEMTIME* thisUpdate, int32_t* hasNextUpdate,
                               SYSTEMTIME* nextUpdate, int32_t* status, SYSTEMTIME* revocationTime,
                               int32_t* reason, IUAOCSPRequestEntry** certId) override;
    uint32_t GetCertificateCount(int32_t* count) override;
    uint32_t GetCertificate(int32_t index, IUACertificate** out) override;
    uint32_t AddCertificate(IQmkInterface* certificate) override;
    uint32_t RemoveCertificate(int32_t index) override { return certs_.Remove(index); }
    uint32_t RemoveAllCertificates() override;
    uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) override {
        return structures::accessors::GetWrapped(signature_, buf, bits, unwrap);
    }
    uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) override {
        return structures::accessors::SetWrapped(signature_, buf, bits, wrap);
    }
    uint32_t GetResponderID(IQmkInterface** out) override;

    // The nonce extension (raw value bytes) and its typed set; the response
    // reaches them through these.
    uint32_t GetNonce(IQmkInterface** out);
    uint32_t SetNonce(IQmkInterface* nonce);

protected:
    // responseExtensions is written iff it holds an element.
    uint32_t BeforeEncode() override { return MarkExtensions(); }

private:
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_OCSP_NONCE, CriticalRule::kKeep, AbsentValue::kAbsent},
    };

    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    asn1::ASN1Sequence& ToBeSigned() noexcept { return tbs_; }
    asn1::ASN1TypePtr& SignatureAlgorithm() noexcept { return *signatureAlgorithm_; }
    asn1::ASN1BitStringX& SignatureValue() noexcept { return signature_; }
    // The selected responder id and whether it is byName; 257 without one.
    uint32_t Responder(IASN1Type** value, bool* byName);
    // The byKey hash of exactly `size` bytes into out (cleared to `clear`).
    uint32_t GetKeyHash(uint8_t* out, uint32_t size, uint32_t clear);
    uint32_t SetKeyHash(const uint8_t* in, uint32_t size);

    asn1::ASN1Sequence tbs_;
    asn1::ASN1Choice responderId_;
    asn1::ASN1GeneralizedTime producedAt_;
    asn1::ASN1SequenceOf responses_;
    asn1::ASN1SequenceOf extensions_;
    structures::HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signature_;
    asn1::ASN1SequenceOf certs_;
};

}  // namespace qmk::national

#endif
