/*
 * Stores and returns key identifiers of 1 to 32 bytes in two ASN.1 forms. UAPublicKeyID is itself
 * the octet string and relies on size limits set in its constructor. UAAuthorityKeyID keeps the
 * identifier as a choice inside a sequence and builds a new octet string for each set. In both,
 * the calls without a length go through the calls with one, and reading ends in WriteKeyId.
 */
#include "national/certs/key_id.h"

#include <cstring>

#include "asn1/integer.h"
#include "national/certs/ext_support.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/general_names.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;

constexpr int32_t kMembers = 3;
// Field [n] has the tag 0x80 + n, and the explicit form adds 0x100, so [2] gives 0x82 and 0x182.
constexpr int32_t kKeyIdImplicit = 0x80;   // [0] IMPLICIT
constexpr int32_t kKeyIdExplicit = 0x180;  // [0] EXPLICIT
constexpr int32_t kIssuerImplicit = 0x81;  // [1] IMPLICIT
constexpr int32_t kIssuerExplicit = 0x181;
constexpr int32_t kSerialImplicit = 0x82;  // [2] IMPLICIT
constexpr int32_t kSerialExplicit = 0x182;

// 260 for a key identifier length this profile does not know.
uint32_t CheckKeyIdLength(const uint8_t* id, uint32_t length) {
    // The length is judged before the pointer: a null id gives QMK_E_SIZE with length 33 but
    // QMK_E_INVALIDARG with length 20.
    if (length == 0 || length > QMK_KEY_ID_BYTES) return QMK_E_SIZE;
    return id == nullptr ? QMK_E_INVALIDARG : QMK_OK;
}

// Clears out[32] and copies `length` bytes to its start.
uint32_t WriteKeyId(const uint8_t* bytes, uint32_t length, uint8_t* out, uint32_t* outLength) {
    // `out` must have room for all 32 bytes even when the identifier is shorter: one of 20 bytes
    // is followed by 12 zeros. When the identifier is too long, `out` is left zeroed and outLength
    // untouched.
    std::memset(out, 0, QMK_KEY_ID_BYTES);
    if (length > QMK_KEY_ID_BYTES) return QMK_E_ENCODING;
    if (length != 0) std::memcpy(out, bytes, length);
    if (outLength != nullptr) *outLength = length;
    return QMK_OK;
}

using structures::Alternative;
using structures::Presence;

// Each field is read tagged either way.
constexpr Alternative kKeyIdForms[] = {
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kKeyIdImplicit},
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kKeyIdExplicit},
};
constexpr Alternative kIssuerForms[] = {
    {asn1::FactoryOf<structures::X509GeneralNames>(), kIssuerImplicit},
    {asn1::FactoryOf<structures::X509GeneralNames>(), kIssuerExplicit},
};
constexpr Alternative kSerialForms[] = {
    {asn1::FactoryOf<asn1::ASN1Integer>(), kSerialImplicit},
    {asn1::FactoryOf<asn1::ASN1Integer>(), kSerialExplicit},
};

}  // namespace

// ---- UAPublicKeyID ----------------------------------------------------------

UAPublicKeyID::UAPublicKeyID() {
    // A constructor has no result code, so a refused limit is thrown.
    uint32_t rc = Primitive().SetMinSize(1);
    if (rc == QMK_OK) rc = Primitive().SetMaxSize(static_cast<int32_t>(QMK_KEY_ID_BYTES));
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

// Without a length the caller cannot tell a short identifier from one that ends in zeros;
// GetKeyIDBytes reports the size.
uint32_t UAPublicKeyID::GetKeyID(uint8_t* out) {
    return GetKeyIDBytes(out, nullptr);
}

// Reads exactly 32 bytes from `id`; a shorter identifier has to go through SetKeyIDBytes.
uint32_t UAPublicKeyID::SetKeyID(const uint8_t* id) {
    return SetKeyIDBytes(id, QMK_KEY_ID_BYTES);
}

uint32_t UAPublicKeyID::GetKeyIDBytes(uint8_t* out, uint32_t* length) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& stored = Primitive().Bytes();
    return WriteKeyId(stored.Data(), stored.Size(), out, length);
}

uint32_t UAPublicKeyID::SetKeyIDBytes(const uint8_t* id, uint32_t length) {
    // The limits refuse 0 and more than 32 bytes with 260, the value empty.
    if (length != 0 && id == nullptr) return QMK_E_INVALIDARG;
    return Primitive().SetValue(id, length);
}

// ---- UAAuthorityKeyID -------------------------------------------------------

UAAuthorityKeyID::UAAuthorityKeyID() : Structure(kMembers) {
    Member(*this, keyId_, {.alternatives = kKeyIdForms});
    // Issuer and serial number have no accessors here; declaring them lets a value that carries
    // them be decoded and encoded.
    Member(*this, issuer_, {.presence = Presence::kOptionalAbsent, .alternatives = kIssuerForms});
    Member(*this, serial_, {.presence = Presence::kOptionalAbsent, .alternatives = kSerialForms});
}

uint32_t UAAuthorityKeyID::GetKeyID(uint8_t* out) {
    return GetKeyIDBytes(out, nullptr);
}

uint32_t UAAuthorityKeyID::SetKeyID(const uint8_t* id) {
    return SetKeyIDBytes(id, QMK_KEY_ID_BYTES);
}

uint32_t UAAuthorityKeyID::GetKeyIDBytes(uint8_t* out, uint32_t* length) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    // The cast also gives null when nothing is selected, so an unset identifier ends as
    // QMK_E_NOVALUE.
    auto* id = dynamic_cast<asn1::ASN1OctetString*>(keyId_.Selected());
    if (id == nullptr) return QMK_E_NOVALUE;
    const asn1::WipedBytes& stored = id->Bytes();
    return WriteKeyId(stored.Data(), stored.Size(), out, length);
}

uint32_t UAAuthorityKeyID::SetKeyIDBytes(const uint8_t* id, uint32_t length) {
    // The new octet string gets no size limits of its own, so the length has to be checked here.
    uint32_t rc = CheckKeyIdLength(id, length);
    if (rc != QMK_OK) return rc;
    Ref<asn1::ASN1OctetString> value;
    rc = MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetValue(id, length);
    // The tag must be one of those in kKeyIdForms, because the choice knows its alternatives by
    // tag. The value is handed over last, so a failure in the steps before leaves the held
    // identifier as it was.
    if (rc == QMK_OK) rc = value->SetTag(kKeyIdImplicit);
    return rc != QMK_OK ? rc : keyId_.SetValue(asn1::TypeOf(value.Get()));
}

}  // namespace qmk::national
