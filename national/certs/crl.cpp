/*
 * Connects the national CRL interface to the X509CertificateList underneath it. Each signing or
 * verifying call wraps the object in a short-lived CrlFields, through which SignEngine reaches the
 * signed fields and the TBSCertList encoder, and returns the engine's code unchanged. Revoked
 * entries take another path: a serial is turned into an index by FindRevoked, and GetRevoked turns
 * that index into an entry object. The classes set in the constructor decide which objects come
 * out of the list.
 */
#include "national/certs/crl.h"

#include <cstring>

#include "national/certs/extension.h"
#include "national/certs/sign_engine.h"

namespace qmk::national {

namespace {

// The CRL's fields as the sign engine reads and writes them.
using CrlFields = X509SignedFields<structures::X509CertificateList,
                                   &structures::X509CertificateList::EncodeTBSCertList>;

}  // namespace

// Both classes are set before the list has content, so that entries and extensions decoded later
// offer the national interfaces that FindRevoked and GetRevoked ask for.
UACRL::UACRL() {
    SetRevokedClass<UARevoked>();
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UACRL::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    CrlFields fields(*this);
    return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
}

// The int32_t stays unnamed because nothing reads it; VerifyRSA and VerifyECDSA ignore theirs too.
uint32_t UACRL::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    CrlFields fields(*this);
    return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
}

uint32_t UACRL::FindRevoked(const uint8_t* serial, int32_t* index) {
    if (serial == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    // The search compares keys of kSerialBytes while callers pass QMK_SERIAL_BYTES; the build must
    // stop if the two sizes ever part.
    static_assert(structures::RevokedEntries::kSerialBytes == QMK_SERIAL_BYTES);
    return FindRevokedSerial(
        serial, QMK_IID_IUARevoked,
        [](void* object, uint8_t* key) {
            // The void* may be cast straight to IUARevoked because the same call requests objects
            // under QMK_IID_IUARevoked; change the id and the cast together.
            return static_cast<IUARevoked*>(object)->GetSerialNumber(key);
        },
        index);
}

uint32_t UACRL::GetRevokedBySerial(const uint8_t* serial, IUARevoked** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    // A null serial is refused inside FindRevoked, and on any failure here the caller's pointer is
    // already null.
    uint32_t rc = FindRevoked(serial, &index);
    return rc != QMK_OK ? rc : GetRevoked(index, out);
}

uint32_t UACRL::AddRevoked(IQmkInterface* entry) {
    if (entry == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Revoked> revoked;
    uint32_t rc = revoked.Query(entry, QMK_IID_IX509Revoked);
    // The base is named explicitly because a plain AddRevoked would dispatch back to this override
    // and recurse. The Ref keeps the queried interface alive during the call.
    return rc != QMK_OK ? rc : X509CertificateList::AddRevoked(revoked.Get());
}

uint32_t UACRL::GetSignatureAlgorithmKind(int32_t* kind) {
    CrlFields fields(*this);
    return SignEngine::SignatureKindOf(fields, kind);
}

uint32_t UACRL::SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) {
    CrlFields fields(*this);
    return SignEngine::SignRSA(fields, privateKey, useKey, rec);
}

uint32_t UACRL::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* rec) {
    CrlFields fields(*this);
    return SignEngine::VerifyRSA(fields, publicKey, rec);
}

uint32_t UACRL::SignECDSA(const uint8_t* privateKey, int32_t useKey, const ECDSACallRecord* rec) {
    CrlFields fields(*this);
    return SignEngine::SignECDSA(fields, privateKey, useKey, rec);
}

uint32_t UACRL::VerifyECDSA(const uint8_t* publicKey, int32_t, const ECDSACallRecord* rec) {
    CrlFields fields(*this);
    return SignEngine::VerifyECDSA(fields, publicKey, rec);
}

}  // namespace qmk::national
