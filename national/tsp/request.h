// UATSPRequest: the national time-stamp request (class 0x1329), a
// TSPRequest with one interface table of 35 slots (IUATSPRequest, also
// answered as IUATSPRequestEx).
//
//   TimeStampReq ::= SEQUENCE { version, messageImprint, reqPolicy, nonce,
//                               certReq, extensions [0] IMPLICIT }
//
// It adds typed message-imprint access (imprint.h), extensions addressed by
// registry type code (UAExtension elements, searched by their extnID text)
// and a DSTU 4145 signature of the messageImprint carried in the
// request-signature extension (type code 0x1214, extnValue a TSPSignData).
// That code has no registry row: the signature slots act as for any code
// without one (HasRequestSignature reports 0, the other four give 2).
#ifndef QMK_NATIONAL_TSP_REQUEST_H
#define QMK_NATIONAL_TSP_REQUEST_H

#include "frame/object.h"
#include "national/certs/extension_slots.h"
#include "qmk/tsp.h"
#include "structures/pattern/beside.h"
#include "structures/tsp/request.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUATSPRequestTraits{
    .ids = {QMK_IID_IUATSPRequest, QMK_IID_IUATSPRequestEx}, .baseIid = QMK_IID_ITSPRequest};

class UATSPRequest final
    : public structures::BufferedBeside<UATSPRequest,
                                        RegistryExtensionSlots<UATSPRequest, IUATSPRequest>,
                                        structures::TSPRequest, kUATSPRequestTraits> {
    using Slots = RegistryExtensionSlots<UATSPRequest, IUATSPRequest>;
    friend Slots;

public:
    UATSPRequest();

    using Slots::GetExtension;
    using Slots::GetExtensionByOID;
    using TSPRequest::GetExtension;
    using TSPRequest::GetExtensionByOID;

    uint32_t GetImprintHashKind(int32_t* kind) override;
    uint32_t GetImprintHashNational(uint8_t* hash) override;
    uint32_t SetImprintHashNational(const uint8_t* hash) override;
    uint32_t GetImprintHash(uint8_t* buf, int32_t* bits) override;
    uint32_t SetImprintHash(const uint8_t* hash, int32_t bits) override;
    uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) override {
        return TSPRequest::GetNonce(buf, length, size);
    }
    uint32_t SetNonce(const uint8_t* buf, uint32_t length) override {
        return TSPRequest::SetNonce(buf, length);
    }
    uint32_t RemoveNonce() override { return TSPRequest::RemoveNonce(); }
    uint32_t HasPolicy(int32_t* present) override { return HasReqPolicy(present); }
    uint32_t GetPolicy(char* buf, int32_t* size) override { return GetReqPolicy(buf, size); }
    uint32_t SetPolicy(const char* oid) override { return SetReqPolicy(oid); }
    uint32_t GetCertReq(int32_t* certReq) override { return TSPRequest::GetCertReq(certReq); }
    uint32_t SetCertReq(int32_t certReq) override { return TSPRequest::SetCertReq(certReq); }
    uint32_t GetExtensionCount(int32_t* count) override {
        return TSPRequest::GetExtensionCount(count);
    }
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return TSPRequest::RemoveExtension(index); }
    uint32_t RemoveAllExtensions() override { return TSPRequest::RemoveAllExtensions(); }
    uint32_t HasRequestSignature(int32_t* present) override;
    uint32_t RemoveRequestSignature() override {
        return RemoveExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE);
    }
    uint32_t SignRequest(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params,
                         const qmk_wchar_t* issuer, const uint8_t* serial) override;
    uint32_t VerifyRequestSignature(const uint8_t* publicKey, int32_t reserved,
                                    IUADSTU4145Params* params) override;
    uint32_t GetRequestSigner(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) override;

private:
    // The DER of messageImprint in a new buffer; 3 without memory.
    uint32_t SignedBytes(ByteBuffer* out);
    // The request-signature extension's value as a TSPSignData.
    uint32_t SignatureRecord(IUATSPSignData** out);
};

}  // namespace qmk::national

#endif
