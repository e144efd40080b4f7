// UAOCSPResponse: the national OCSP response (class 0x131B), an
// OCSPResponse with one interface table of 50 slots (IUAOCSPResponseEC over
// IUAOCSPResponseEx, IUAOCSPResponse and IUASignedType), and the basic
// response decoded from its response bytes, kept as a cache.
//
//   OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED,
//                               responseBytes [0] EXPLICIT ResponseBytes OPTIONAL }
//   ResponseBytes ::= SEQUENCE { responseType OID, response OCTET STRING }
//
//   DSTU 4145:  { 1.2.804.2.1.1.1.1.3.1.1 or .2 }, an OCTET STRING of r and s
//               inside the BIT STRING (no realignment in Verify)
//   RSA:        sha1/224/256/512WithRSAEncryption without parameters, the
//               signature as the BIT STRING value
//   ECDSA:      ecdsa-with-SHA1/224/256/384/512, an ECDSA-Sig-Value inside
//
// Only the basic response type is read. The accessors change the cache;
// every encoding (also the 64-bit one) writes it into the response bytes
// first (when it differs
// from them, so a decoded response writes back its bytes), and
// GetBasicResponse hands out a new copy of what the next encoding writes.
// The signing operations sign the cache. Verify checks the algorithm and
// the signature only: the host checks the responder, the nonce, the
// certificate ids and the times.
#ifndef QMK_NATIONAL_OCSP_RESPONSE_H
#define QMK_NATIONAL_OCSP_RESPONSE_H

#include "frame/object.h"
#include "frame/ref.h"
#include "national/ocsp/basic_response.h"
#include "qmk/ocsp.h"
#include "structures/ocsp/response.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAOCSPResponseTraits{
    .ids = {QMK_IID_IUAOCSPResponse, QMK_IID_IUAOCSPResponseEx, QMK_IID_IUAOCSPResponseEC}};

class UAOCSPResponse final
    : public structures::BufferedBeside<UAOCSPResponse, IUAOCSPResponseEC, structures::OCSPResponse,
                                        kUAOCSPResponseTraits> {
public:
    UAOCSPResponse() = default;

    // The 64-bit encoding writes the cache into the response bytes first too.
    uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) override {
        uint32_t rc = StoreBasic();
        return rc != QMK_OK ? rc : OCSPResponse::Encode64(out, length32, length64);
    }

    // IUAType, IUASignedType
    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    // IUAOCSPResponse
    uint32_t Init(int32_t status, int32_t withBasic) override;
    uint32_t SetBasicResponse(IQmkInterface* basic) override;
    uint32_t AddSingleResponse(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                               int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate, int32_t status,
                               const SYSTEMTIME* revocationTime, int32_t reason) override {
        return Forward([&](UAOCSPBasicResp& b) {
            return b.AddSingleResponse(certId, thisUpdate, hasNextUpdate, nextUpdate, status,
                                       revocationTime, reason);
        });
    }
    uint32_t GetSingleResponseCount(int32_t* count) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetSingleResponseCount(count); });
    }
    uint32_t GetSingleResponse(int32_t index, SYSTEMTIME* thisUpdate, int32_t* hasNextUpdate,
                               SYSTEMTIME* nextUpdate, int32_t* status, SYSTEMTIME* revocationTime,
                               int32_t* reason, IUAOCSPRequestEntry** certId) override {
        return Forward([&](UAOCSPBasicResp& b) {
            return b.GetSingleResponse(index, thisUpdate, hasNextUpdate, nextUpdate, status,
                                       revocationTime, reason, certId);
        });
    }
    uint32_t GetBasicResponse(IQmkInterface** out) override;
    uint32_t GetResponseStatus(int32_t* status) override {
        return OCSPResponse::GetResponseStatus(status);
    }
    uint32_t HasBasicResponse(int32_t* present) override;
    uint32_t GetResponderIDType(int32_t* kind) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetResponderIDType(kind); });
    }
    uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* length) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetResponderName(text, length); });
    }
    uint32_t SetResponderName(const qmk_wchar_t* text) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.SetResponderName(text); });
    }
    uint32_t GetResponderKeyHash32(uint8_t* out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetResponderKeyHash32(out); });
    }
    uint32_t SetResponderKeyHash32(const uint8_t* in) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.SetResponderKeyHash32(in); });
    }
    uint32_t GetResponderKeyHash20(uint8_t* out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetResponderKeyHash20(out); });
    }
    uint32_t SetResponderKeyHash20(const uint8_t* in) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.SetResponderKeyHash20(in); });
    }
    uint32_t GetProducedAt(SYSTEMTIME* out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetProducedAt(out); });
    }
    uint32_t SetProducedAt(const SYSTEMTIME* in) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.SetProducedAt(in); });
    }
    uint32_t GetCertificateCount(int32_t* count) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetCertificateCount(count); });
    }
    uint32_t GetCertificate(int32_t index, IUACertificate** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetCertificate(index, out); });
    }
    uint32_t AddCertificate(IQmkInterface* certificate) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.AddCertificate(certificate); });
    }
    uint32_t RemoveCertificate(int32_t index) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveCertificate(index); });
    }
    uint32_t RemoveAllCertificates() override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveAllCertificates(); });
    }
    uint32_t GetExtensionCount(int32_t* count) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetExtensionCount(count); });
    }
    uint32_t GetExtension(int32_t index, IUAExtension** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetExtension(index, out); });
    }
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetExtensionByCode(code, out); });
    }
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetExtensionByOID(oid, out); });
    }
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.FindExtensionByCode(code, index); });
    }
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.FindExtensionByOID(oid, index); });
    }
    uint32_t AddExtension(IQmkInterface* extension) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.AddExtension(extension); });
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.InsertExtension(extension, index); });
    }
    uint32_t RemoveExtension(int32_t index) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveExtension(index); });
    }
    uint32_t RemoveExtensionByCode(int32_t code) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveExtensionByCode(code); });
    }
    uint32_t RemoveExtensionByOID(const char* oid) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveExtensionByOID(oid); });
    }
    uint32_t RemoveAllExtensions() override {
        return Forward([&](UAOCSPBasicResp& b) { return b.RemoveAllExtensions(); });
    }

    // IUAOCSPResponseEx
    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) override;
    uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                       const RSACallRecord* rec) override;
    uint32_t GetSignatureKind(int32_t* kind) override;
    uint32_t GetNonce(IQmkInterface** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetNonce(out); });
    }
    uint32_t SetNonce(IQmkInterface* nonce) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.SetNonce(nonce); });
    }
    uint32_t RemoveNonce() override {
        return Forward(
            [&](UAOCSPBasicResp& b) { return b.RemoveExtensionByCode(QMK_EXT_OCSP_NONCE); });
    }
    uint32_t GetResponderID(IQmkInterface** out) override {
        return Forward([&](UAOCSPBasicResp& b) { return b.GetResponderID(out); });
    }

    // IUAOCSPResponseEC
    uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                       const ECDSACallRecord* rec) override;
    uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                         const ECDSACallRecord* rec) override;

protected:
    // The cache goes into the response bytes before every encoding.
    uint32_t BeforeEncode() override { return StoreBasic(); }
    // A basic response is read from the response bytes (259 for another
    // type); the cache is replaced only when the whole decode succeeds.
    uint32_t AfterDecode() override;
    // A rollback of a decode that replaced the cache puts the earlier back.
    void RestoreKept(IQmkInterface* object) override;
    // The cache is outside the members: a change to it (through the
    // forwarders, or an object a host reached through them) is a change of
    // the response, so whatever holds the response encodes it afresh.
    bool MembersCurrent(uint64_t since) override;

private:
    // 257 while no basic response is held, else `call(basic)`.
    template <class Call>
    uint32_t Forward(Call call) {
        return basic_.Get() != nullptr ? call(*basic_.Get()) : QMK_E_NOVALUE;
    }
    // Writes the cache's DER into the response bytes unless they hold it.
    uint32_t StoreBasic();
    // A new basic response decoded from the response bytes.
    uint32_t DecodeBasic(Ref<UAOCSPBasicResp>* out);

    Ref<UAOCSPBasicResp> basic_;
};

}  // namespace qmk::national

#endif
