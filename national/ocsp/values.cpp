/*
 * Reads and writes three small OCSP values: a nonce as raw bytes, a list of object identifiers as
 * text, and a CRL identifier with optional URL, number and time. The CRL identifier's setters fill
 * a member first and mark it present only if that worked. GetNonceExtension links the nonce to an
 * extension list, copying the found extension's value into a new nonce object.
 */
#include "national/ocsp/values.h"

#include <cstring>

#include "asn1/object_identifier.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/crl_values.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

// Matches the three Member calls in the UAOCSPCRLID constructor; a further field has to change
// both.
constexpr int32_t kCrlIdMembers = 3;
constexpr int32_t kUrlTag = 0x180;     // [0] EXPLICIT
constexpr int32_t kNumberTag = 0x181;  // [1] EXPLICIT
constexpr int32_t kTimeTag = 0x182;    // [2] EXPLICIT

}  // namespace

// ---- UAOCSPNonce

uint32_t UAOCSPNonce::GetNonce20(uint8_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    // A longer nonce is refused rather than cut, before out is touched. A shorter one is padded: 8
    // bytes come out as those 8 and then zeros, so the true length is visible only through
    // GetNonceBytes.
    if (Length() > QMK_OCSP_NONCE20_BYTES) return QMK_E_ENCODING;
    std::memset(out, 0, QMK_OCSP_NONCE20_BYTES);
    if (Length() != 0) std::memcpy(out, Bytes(), Length());
    return QMK_OK;
}

uint32_t UAOCSPNonce::SetNonce20(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    // Stores the full fixed length, zeros included: a short nonce read with GetNonce20 and set
    // again here becomes longer.
    return SetEncoded(in, QMK_OCSP_NONCE20_BYTES);
}

uint32_t UAOCSPNonce::GetNonceBytes(uint8_t* buf, uint32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    if (buf != nullptr) {
        // On entry *length is the room in buf, on return the nonce's length. A null buf only asks
        // for it; on QMK_E_SIZE *length keeps the caller's value.
        if (*length < Length()) return QMK_E_SIZE;
        if (Length() != 0) std::memcpy(buf, Bytes(), Length());
    }
    *length = Length();
    return QMK_OK;
}

uint32_t UAOCSPNonce::SetNonceBytes(const uint8_t* buf, uint32_t length) {
    // A null buf stores an empty nonce, whatever length says.
    return SetEncoded(buf, buf == nullptr ? 0 : length);
}

// ---- UAOCSPAcceptResps

UAOCSPAcceptResps::UAOCSPAcceptResps() {
    SetElementTypeOf(asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), 0);
}

uint32_t UAOCSPAcceptResps::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAOCSPAcceptResps::GetOID(int32_t index, char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1ObjectIdentifier> oid;
    uint32_t rc = GetElementAs(index, QMK_IID_IASN1ObjectIdentifier, oid.Out());
    if (rc != QMK_OK) return rc;
    // The first call only asks for the size. As the method takes no buffer size, text must have
    // room for QMK_OCSP_OID_BYTES; a longer identifier is refused before text is written.
    int32_t size = 0;
    rc = oid->GetValue(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (size > QMK_OCSP_OID_BYTES) return QMK_E_SIZE;
    return oid->GetValue(text, &size);
}

uint32_t UAOCSPAcceptResps::AddOID(const char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1ObjectIdentifier> oid;
    uint32_t rc = structures::MakeObject(&oid);
    if (rc == QMK_OK) rc = oid->SetValue(text);
    // Inserting at ElementCount appends. The text is set on the new object beforehand, so a
    // refused one leaves the list unchanged.
    return rc != QMK_OK ? rc : Insert(oid.Get(), ElementCount());
}

// ---- UAOCSPCRLID

UAOCSPCRLID::UAOCSPCRLID() : Structure(kCrlIdMembers) {
    Member(*this, url_, {.tag = kUrlTag, .presence = structures::Presence::kOptionalAbsent});
    Member(*this, number_, {.tag = kNumberTag, .presence = structures::Presence::kOptionalAbsent});
    Member(*this, time_, {.tag = kTimeTag, .presence = structures::Presence::kOptionalAbsent});
}

uint32_t UAOCSPCRLID::GetCrlUrl(qmk_wchar_t* text, int32_t* count) {
    return structures::accessors::GetIfPresent(*this, url_,
                                               [&] { return url_.GetValue(text, count); });
}

uint32_t UAOCSPCRLID::SetCrlUrl(const qmk_wchar_t* text) {
    // Set first: a refused text must not leave a stale value present.
    uint32_t rc = url_.SetValue(text);
    return rc != QMK_OK ? rc : structures::accessors::SetPresentIf(*this, url_, true);
}

uint32_t UAOCSPCRLID::RemoveCrlUrl() {
    return structures::accessors::Remove(*this, url_);
}

uint32_t UAOCSPCRLID::GetCrlNum(uint8_t* out) {
    return structures::accessors::GetIfPresent(*this, number_,
                                               [&] { return GetNumberBytes(number_, out); });
}

uint32_t UAOCSPCRLID::SetCrlNum(const uint8_t* in) {
    // Same order as in SetCrlUrl: on refused input the member's presence is not touched.
    uint32_t rc = SetNumberBytes(number_, in);
    return rc != QMK_OK ? rc : structures::accessors::SetPresentIf(*this, number_, true);
}

uint32_t UAOCSPCRLID::RemoveCrlNum() {
    return structures::accessors::Remove(*this, number_);
}

uint32_t UAOCSPCRLID::GetCrlTime(SYSTEMTIME* out) {
    return structures::accessors::GetIfPresent(*this, time_, [&] { return time_.GetTime(out); });
}

uint32_t UAOCSPCRLID::SetCrlTime(const SYSTEMTIME* in) {
    uint32_t rc = time_.SetTime(in);
    return rc != QMK_OK ? rc : structures::accessors::SetPresentIf(*this, time_, true);
}

uint32_t UAOCSPCRLID::RemoveCrlTime() {
    return structures::accessors::Remove(*this, time_);
}

// The caller owns the nonce returned, which is separate from the extension: editing it does not
// alter the list. On failure *out is null.
uint32_t GetNonceExtension(ExtensionOwner& owner, IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUAExtension> extension;
    uint32_t rc = owner.FindByCode(QMK_EXT_OCSP_NONCE, extension.Out());
    if (rc != QMK_OK) return rc;
    ByteBuffer bytes{0, nullptr};
    rc = extension->GetValueBytes(&bytes);
    if (rc != QMK_OK) return rc;
    Ref<IUAOCSPNonce> nonce;
    rc = nonce.Create(asn1::FactoryOf<UAOCSPNonce>(), QMK_IID_IUAOCSPNonce);
    if (rc == QMK_OK) rc = nonce->SetNonceBytes(bytes.data, bytes.length);
    // Released before rc is tested, so the buffer is also freed when creating or filling the nonce
    // fails.
    frame::FreeBuffer(&bytes);
    if (rc != QMK_OK) return rc;
    *out = nonce.Detach();
    return QMK_OK;
}

}  // namespace qmk::national
