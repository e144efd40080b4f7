/*
 * Keeps a decoded basic response, basic_, in step with the DER held in the response bytes, and
 * signs or verifies it. AfterDecode fills this cache from the bytes; StoreBasic carries it back
 * before an encoding, or before GetBasicResponse hands out a copy. In between, the signing calls
 * work on the cache alone, so the bytes may lag behind it. They reach it through a short-lived
 * BasicFields, which presents it to SignEngine as SignedFields. With no basic response held they
 * return QMK_E_NOVALUE.
 */
#include "national/ocsp/response.h"

#include <cstring>

#include "asn1/octet_string.h"
#include "asn1/undo.h"
#include "national/certs/sign_engine.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// The basic response's fields as the sign engine reads and writes them. Its
// signature algorithm carries no parameters, whatever the engine gives.
class BasicFields final : public SignedFields {
public:
    explicit BasicFields(UAOCSPBasicResp& basic) : basic_(basic) {}

    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        return basic_.EncodeToBeSigned(buf, length);
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        if (size == nullptr) return QMK_E_INVALIDARG;
        char oid[QMK_OCSP_OID_BYTES];
        uint32_t rc = basic_.GetSignatureAlgorithm(oid);
        // The array here is too short, not the caller's buffer: passing QMK_E_SIZE on would invite
        // a retry with a larger buf, which cannot help.
        if (rc == QMK_E_SIZE) return QMK_E_ENCODING;
        if (rc != QMK_OK) return rc;
        // The size counts the closing NUL: 1.2.840.113549.1.1.5 has 20 characters and needs 21. A
        // null buf only asks for the size; a buf that is too small leaves *size as it was.
        const int32_t needed = static_cast<int32_t>(std::strlen(oid)) + 1;
        if (buf != nullptr) {
            if (*size < needed) return QMK_E_SIZE;
            std::memcpy(buf, oid, static_cast<size_t>(needed));
        }
        *size = needed;
        return QMK_OK;
    }
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        Ref<IX509Algorithm> given;
        uint32_t rc = given.Query(algorithm, QMK_IID_IX509Algorithm);
        char oid[kIdentifierTextSize];
        if (rc == QMK_OK) rc = ReadFittingOID(*given.Get(), oid, kIdentifierTextSize);
        return rc != QMK_OK ? rc : basic_.SetSignatureAlgorithm(oid);
    }
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t wrapped) override {
        return basic_.GetSignature(buf, bits, wrapped);
    }
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t wrapped) override {
        return basic_.SetSignature(buf, bits, wrapped);
    }
    uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) override {
        return basic_.GetSignatureBits(buf, bits);
    }
    uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) override {
        return basic_.SetSignatureBits(buf, bits);
    }

private:
    // Borrowed, not counted: the adapter must not outlive the call that made it.
    UAOCSPBasicResp& basic_;
};

}  // namespace

uint32_t UAOCSPResponse::StoreBasic() {
    if (basic_.Get() == nullptr) return QMK_OK;
    asn1::WipedBytes der;
    uint32_t rc = asn1::EncodeToBytes(basic_->Value(), &der);
    if (rc != QMK_OK) return rc;
    int32_t present = 0;
    rc = HasResponseBytes(&present);
    if (rc != QMK_OK) return rc;
    const asn1::WipedBytes& held = ResponseOctets();
    // Equal bytes are left alone, so encoding an unchanged response does not rewrite them. When
    // responseBytes is absent the DER is written whatever the octets hold. The test for size 0
    // keeps memcmp from being handed the pointers of empty buffers.
    if (present != 0 && held.Size() == der.Size() &&
        (der.Size() == 0 || std::memcmp(held.Data(), der.Data(), der.Size()) == 0))
        return QMK_OK;
    return SetResponseFromType(basic_->Value());
}

uint32_t UAOCSPResponse::DecodeBasic(Ref<UAOCSPBasicResp>* out) {
    Ref<IUAOCSPBasicResp> basic;
    uint32_t rc =
        GetResponseAs(asn1::FactoryOf<UAOCSPBasicResp>(), QMK_IID_IUAOCSPBasicResp, basic.Out());
    if (rc != QMK_OK) return rc;
    // Reset takes over the reference that Detach gives up. The downcast holds because the factory
    // passed above is the one for UAOCSPBasicResp. On failure *out is left untouched.
    out->Reset(static_cast<UAOCSPBasicResp*>(basic.Detach()));
    return QMK_OK;
}

uint32_t UAOCSPResponse::AfterDecode() {
    // A rollback decodes earlier bytes again: the cache that goes with them
    // is the one held now (put back, or never replaced).
    if (asn1::UndoLog::RollingBack()) return QMK_OK;
    int32_t present = 0;
    uint32_t rc = HasResponseBytes(&present);
    if (rc != QMK_OK) return rc;
    Ref<UAOCSPBasicResp> basic;
    // Without response bytes, basic stays null and the cache is emptied below, as for a response
    // that carries only an error status.
    if (present != 0) {
        char type[kIdentifierTextSize];
        int32_t size = kIdentifierTextSize;
        rc = GetResponseType(type, &size);
        // A type too long for the array cannot be the basic one, so it is refused like another
        // foreign type. Other errors of GetResponseType skip DecodeBasic and are returned as they
        // are.
        if (rc == QMK_E_SIZE || (rc == QMK_OK && std::strcmp(type, kOidOcspBasic) != 0))
            return QMK_E_ENCODING;
        if (rc == QMK_OK) rc = DecodeBasic(&basic);
        if (rc != QMK_OK) return rc;
        // Made from bytes the response holds: its construction is no change.
        basic->MarkMadeFromContainer();
    }
    // A host may reach into the cache (a responder id it holds): a decode
    // that fails later puts this one back.
    asn1::UndoLog::NoteKept(
        this, basic_.Get() != nullptr ? static_cast<IUAOCSPBasicResp*>(basic_.Get()) : nullptr);
    // Replaced only after the new object is decoded and the earlier one noted: an error above
    // leaves the cache as it was.
    basic_ = std::move(basic);
    return QMK_OK;
}

bool UAOCSPResponse::MembersCurrent(uint64_t since) {
    if (!OCSPResponse::MembersCurrent(since)) return false;
    return basic_.Get() == nullptr || basic_->UnchangedSince(since);
}

void UAOCSPResponse::RestoreKept(IQmkInterface* object) {
    // Goes back through IUAOCSPBasicResp, the interface under which AfterDecode noted the object.
    // Null means that no cache was held then, and empties it again. Reset adopts a reference
    // without adding one, hence the AddRef first.
    auto* kept = static_cast<UAOCSPBasicResp*>(static_cast<IUAOCSPBasicResp*>(object));
    if (kept != nullptr) kept->AddRef();
    basic_.Reset(kept);
}

uint32_t UAOCSPResponse::Init(int32_t status, int32_t withBasic) {
    uint32_t rc = SetResponseStatus(status);
    if (rc != QMK_OK) return rc;
    // From here on a failure leaves no cache. The new, empty basic response is installed only once
    // the type is set and the object made; its DER reaches the response bytes with the next
    // StoreBasic.
    basic_.Reset();
    if (withBasic == 0) return QMK_OK;
    rc = SetResponseType(kOidOcspBasic);
    Ref<UAOCSPBasicResp> basic;
    if (rc == QMK_OK) rc = structures::MakeObject(&basic);
    if (rc != QMK_OK) return rc;
    basic_ = std::move(basic);
    return QMK_OK;
}

uint32_t UAOCSPResponse::SetBasicResponse(IQmkInterface* basic) {
    if (basic == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = SetResponseStatus(QMK_OCSP_SUCCESSFUL);
    if (rc != QMK_OK) return rc;
    // Dropped before the bytes change: otherwise a failure below would leave the old cache in
    // place, and the next StoreBasic would write it over them.
    basic_.Reset();
    rc = SetResponseType(kOidOcspBasic);
    if (rc == QMK_OK) rc = SetResponseFromType(basic);
    Ref<UAOCSPBasicResp> copy;
    // The cache is decoded from the stored bytes rather than taken from the caller, so later
    // changes to the caller's object do not reach this response.
    if (rc == QMK_OK) rc = DecodeBasic(&copy);
    if (rc != QMK_OK) return rc;
    basic_ = std::move(copy);
    return QMK_OK;
}

uint32_t UAOCSPResponse::GetBasicResponse(IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (basic_.Get() == nullptr) return QMK_E_NOVALUE;
    // What the next encoding writes, not bytes the cache has left behind.
    uint32_t rc = StoreBasic();
    Ref<UAOCSPBasicResp> copy;
    if (rc == QMK_OK) rc = DecodeBasic(&copy);
    if (rc != QMK_OK) return rc;
    *out = static_cast<IUAOCSPInnerResp*>(copy.Detach());
    return QMK_OK;
}

// Answers for the cache, not for the bytes: after Init with a nonzero withBasic it gives 1
// although that basic response is not encoded yet.
uint32_t UAOCSPResponse::HasBasicResponse(int32_t* present) {
    if (present == nullptr) return QMK_E_INVALIDARG;
    *present = basic_.Get() != nullptr ? 1 : 0;
    return QMK_OK;
}

uint32_t UAOCSPResponse::Sign(const uint8_t* privateKey, int32_t useKey,
                              IUADSTU4145Params* params) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
    });
}

// The unnamed integer, reserved in the declaration, is ignored here and in the RSA and ECDSA
// variants.
uint32_t UAOCSPResponse::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
    });
}

uint32_t UAOCSPResponse::SignRSA(const uint8_t* privateKey, int32_t useKey,
                                 const RSACallRecord* rec) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::SignRSA(fields, privateKey, useKey, rec);
    });
}

uint32_t UAOCSPResponse::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* rec) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::VerifyRSA(fields, publicKey, rec);
    });
}

uint32_t UAOCSPResponse::SignECDSA(const uint8_t* privateKey, int32_t useKey,
                                   const ECDSACallRecord* rec) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::SignECDSA(fields, privateKey, useKey, rec);
    });
}

uint32_t UAOCSPResponse::VerifyECDSA(const uint8_t* publicKey, int32_t,
                                     const ECDSACallRecord* rec) {
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::VerifyECDSA(fields, publicKey, rec);
    });
}

uint32_t UAOCSPResponse::GetSignatureKind(int32_t* kind) {
    // Tested ahead of Forward, so a null kind gives QMK_E_INVALIDARG even while no basic response
    // is held.
    if (kind == nullptr) return QMK_E_INVALIDARG;
    return Forward([&](UAOCSPBasicResp& b) {
        BasicFields fields(b);
        return SignEngine::SignatureKindOf(fields, kind);
    });
}

}  // namespace qmk::national
