/*
 * Adapts the base request to typed hashes and keeps a signature over messageImprint in an
 * extension. The imprint methods forward to the shared templates. SignRequest encodes the imprint,
 * signs it into a new record and places that record in the extension; verification and signer
 * lookup fetch it back through SignatureRecord. The signature covers the imprint as it stands at
 * that moment, so the hash has to be set before signing.
 */
#include "national/tsp/request.h"

#include "frame/buffers.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/tsp/imprint.h"
#include "national/tsp/sign_data.h"

namespace qmk::national {

UATSPRequest::UATSPRequest() {
    // List elements are created as UAExtension, which the lookups by type code work on.
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UATSPRequest::GetImprintHashKind(int32_t* kind) {
    return imprint::GetKind(static_cast<TSPRequest&>(*this), kind);
}

uint32_t UATSPRequest::GetImprintHashNational(uint8_t* hash) {
    // `false` skips the identifier check, so any 32-byte hash is returned, a SHA-256 one too;
    // GetImprintHashKind tells them apart.
    return imprint::GetNational(static_cast<TSPRequest&>(*this), hash, false);
}

uint32_t UATSPRequest::SetImprintHashNational(const uint8_t* hash) {
    return imprint::SetNational(static_cast<TSPRequest&>(*this), hash);
}

uint32_t UATSPRequest::GetImprintHash(uint8_t* buf, int32_t* bits) {
    return imprint::GetHash(static_cast<TSPRequest&>(*this), buf, bits);
}

uint32_t UATSPRequest::SetImprintHash(const uint8_t* hash, int32_t bits) {
    return imprint::SetSha(static_cast<TSPRequest&>(*this), hash, bits);
}

uint32_t UATSPRequest::HasRequestSignature(int32_t* present) {
    if (present == nullptr) return QMK_E_INVALIDARG;
    // Every lookup failure counts as "not present", including a code without a registry row; the
    // index is not needed.
    int32_t index = 0;
    *present = FindExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE, &index) == QMK_OK ? 1 : 0;
    return QMK_OK;
}

uint32_t UATSPRequest::SignedBytes(ByteBuffer* out) {
    // The new buffer belongs to the caller, who releases it with frame::FreeBuffer.
    return frame::ReadToNewBuffer(
        out, [this](uint8_t* buf, uint32_t* length) { return EncodeMessageImprint(buf, length); });
}

uint32_t UATSPRequest::SignatureRecord(IUATSPSignData** out) {
    Ref<IUAExtension> extension;
    // Each step runs only if the one before succeeded. *out is written on full success alone, and
    // Detach passes the reference to the caller.
    uint32_t rc = GetExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE, extension.Out());
    Ref<IQmkInterface> value;
    if (rc == QMK_OK) rc = extension->GetValue(value.Out());
    Ref<IUATSPSignData> record;
    if (rc == QMK_OK) rc = record.Query(value.Get(), QMK_IID_IUATSPSignData);
    if (rc == QMK_OK) *out = record.Detach();
    return rc;
}

uint32_t UATSPRequest::SignRequest(const uint8_t* privateKey, int32_t useKey,
                                   IUADSTU4145Params* params, const qmk_wchar_t* issuer,
                                   const uint8_t* serial) {
    // Without a registry row for the extension the signature has nowhere to
    // go: 2 before anything is signed.
    if (ExtensionRegistry().RowByCode(QMK_EXT_TSP_REQUEST_SIGNATURE) == nullptr)
        return QMK_E_INVALIDARG;
    // The record is built apart from the request, so a failure while setting the signer, encoding
    // or signing leaves an existing signature extension as it was.
    Ref<IUATSPSignData> record;
    uint32_t rc = record.Create(asn1::FactoryOf<UATSPSignData>(), QMK_IID_IUATSPSignData);
    if (rc == QMK_OK) rc = record->SetSigner(issuer, serial);
    ByteBuffer bytes{0, nullptr};
    if (rc == QMK_OK) rc = SignedBytes(&bytes);
    if (rc == QMK_OK) rc = record->Sign(bytes.data, bytes.length, privateKey, useKey, params);
    // Runs on success and failure alike; `bytes` starts out empty because SignedBytes may not have
    // been reached.
    frame::FreeBuffer(&bytes);
    if (rc != QMK_OK) return rc;
    Ref<IUAExtension> extension;
    rc = GetExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE, extension.Out());
    // Only a missing extension is created. Signing again reuses the one found and replaces its
    // value, so signatures do not pile up, and any other error is passed on.
    if (rc == QMK_E_ABSENT) {
        rc = CreateExtensionByCode(QMK_EXT_TSP_REQUEST_SIGNATURE, extension.Out());
        if (rc == QMK_OK) rc = AddExtension(extension.Get());
    }
    if (rc == QMK_OK) rc = extension->SetCritical(0);
    return rc != QMK_OK ? rc : extension->SetValue(record.Get());
}

uint32_t UATSPRequest::VerifyRequestSignature(const uint8_t* publicKey, int32_t reserved,
                                              IUADSTU4145Params* params) {
    Ref<IUATSPSignData> record;
    uint32_t rc = SignatureRecord(record.Out());
    ByteBuffer bytes{0, nullptr};
    if (rc == QMK_OK) rc = SignedBytes(&bytes);
    if (rc == QMK_OK) rc = record->Verify(bytes.data, bytes.length, publicKey, reserved, params);
    // The buffer is freed before the result is returned, whichever step failed.
    frame::FreeBuffer(&bytes);
    return rc;
}

uint32_t UATSPRequest::GetRequestSigner(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) {
    Ref<IUATSPSignData> record;
    uint32_t rc = SignatureRecord(record.Out());
    return rc != QMK_OK ? rc : record->GetSigner(issuer, size, serial);
}

}  // namespace qmk::national
