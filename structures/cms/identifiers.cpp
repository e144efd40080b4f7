/*
 * Builds, decodes and writes the ASN.1 CHOICEs that name a CMS recipient, signer or originator,
 * and two of the SEQUENCEs they can hold. Each CHOICE registers its kAlternatives table in its
 * constructor, and the shared functions in the identifier namespace look up the current
 * selection's factory in the same table to get its type number. The setters here prepare and tag
 * an object first and make it the selection last. CMSRecipKeyID also keeps the form of its
 * encoding in two flags, which decoding sets and encoding follows.
 */
#include "structures/cms/identifiers.h"

#include <cstring>
#include <new>
#include <vector>

#include "asn1/der.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kRecipKeyIdMembers = 3;
constexpr int32_t kPublicKeyMembers = 2;
constexpr int32_t kKeyIdTag = 0x80;          // [0] IMPLICIT
constexpr int32_t kOriginatorKeyTag = 0x81;  // [1] IMPLICIT
constexpr uint8_t kConstructedBit = 0x20;

// Runs in constructors, which have no result code to return, so a refused alternative is thrown.
void AddAlternatives(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives) {
    for (const Alternative& alternative : alternatives) {
        ThrowOnFailure(choice.AddAlternative(alternative.create, alternative.tagWord));
    }
}

}  // namespace

// A row's position plus one is the type number GetType() reports, so the row order must not
// change: the octet string at index 1 gives 2.
const structures::Alternative CMSTransRecipID::kAlternatives[2] = {
    {asn1::FactoryOf<CMSIssuerAndSerial>()},
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kKeyIdTag},
};
const structures::Alternative CMSRecipID::kAlternatives[2] = {
    {asn1::FactoryOf<CMSIssuerAndSerial>()},
    {asn1::FactoryOf<CMSRecipKeyID>(), kKeyIdTag},
};
const structures::Alternative CMSOrigIDOrKey::kAlternatives[3] = {
    {asn1::FactoryOf<CMSIssuerAndSerial>()},
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kKeyIdTag},
    {asn1::FactoryOf<CMSOrigPublicKey>(), kOriginatorKeyTag},
};

CMSRecipKeyID::CMSRecipKeyID() : Structure(kRecipKeyIdMembers) {
    // The order of these calls fixes the indexes DecodeBare() passes to SetPresent(): 0 for
    // keyId_, 1 for date_, 2 for other_.
    Member(*this, keyId_);
    Member(*this, date_, {.presence = Presence::kOptionalAbsent});
    Member(*this, other_, {.presence = Presence::kOptionalAbsent});
}

// Nonzero also ends the bare form, since a bare key identifier is primitive. Zero leaves bare_
// alone: a key decoded bare stays bare, while a new object writes its members under a primitive
// identifier octet.
uint32_t CMSRecipKeyID::SetConstructedForm(int32_t constructed) {
    constructed_ = constructed != 0;
    if (constructed_) bare_ = false;
    Touch();
    return QMK_OK;
}

// Tries the SEQUENCE content first and falls back to the bare key only for a primitive element
// refused with an encoding or header error. A first octet of 0xA0 has bit 0x20 set and cannot
// reach DecodeBare(); 0x80 can.
uint32_t CMSRecipKeyID::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (data == nullptr || length == 0) return Self::DecodeTLV(data, length, consumed);
    const bool constructed = constructed_;
    const bool bare = bare_;
    // IsConstructed() answers from this flag, so it has to match the input before the base class
    // decodes.
    constructed_ = (data[0] & kConstructedBit) != 0;
    bare_ = false;
    uint32_t rc = Self::DecodeTLV(data, length, consumed);
    if ((rc == QMK_E_ENCODING || rc == QMK_E_HEADER) && !constructed_)
        rc = DecodeBare(data, length, consumed);
    // A failed decode puts both flags back, so the form to write is still the one held before the
    // call.
    if (rc != QMK_OK) {
        constructed_ = constructed;
        bare_ = bare;
    }
    return rc;
}

// For the input 80 14 and 20 key bytes under a [0] tag, the rebuilt element is 04 14 and the same
// 20 bytes, and *consumed becomes 22.
uint32_t CMSRecipKeyID::DecodeBare(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    asn1::Header h;
    if (!asn1::ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (h.number != ElementNumber() || h.tagClass != ElementClass()) return QMK_E_ENCODING;
    // Subtracting the header, instead of adding it to contentLength, keeps a huge declared length
    // from wrapping past the check.
    if (h.contentLength > length - h.headerLength) return QMK_E_HEADER;
    // The key goes in through the OCTET STRING's own decode (of a plain TLV
    // made of it), so that it counts as decoded, not as changed.
    const uint32_t header = 1 + asn1::LengthFieldSize(h.contentLength);
    // This header size belongs to the rebuilt element and h.headerLength to the input. They need
    // not be equal, so the copy below uses each on its own side.
    if (asn1::AddOverflows(header, h.contentLength)) return QMK_E_SIZE;
    std::vector<uint8_t> plain;
    try {
        plain.resize(header + h.contentLength);
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    asn1::WriteHeader(asn1::kTagOctetString, asn1::kClassUniversal, false, h.contentLength,
                      plain.data());
    if (h.contentLength != 0)
        std::memcpy(plain.data() + header, data + h.headerLength, h.contentLength);
    uint32_t used = 0;
    uint32_t rc = keyId_.Decode(plain.data(), static_cast<uint32_t>(plain.size()), &used);
    // The failed member decode may have left the entries as it reached them.
    if (rc == QMK_OK) rc = SetPresent(0, 1);
    if (rc == QMK_OK) rc = SetPresent(1, 0);
    if (rc == QMK_OK) rc = SetPresent(2, 0);
    if (rc != QMK_OK) return rc;
    // Set last, so the bare form is taken on only once the key and all three presence entries are
    // in place. *consumed counts bytes of the input, not of plain.
    bare_ = true;
    *consumed = h.headerLength + h.contentLength;
    return QMK_OK;
}

// In the bare form the key's bytes are the whole content, without the OCTET STRING header they
// have as a member of the SEQUENCE.
uint32_t CMSRecipKeyID::EncodeContent(uint8_t* out, uint32_t* length) {
    if (!bare_) return Self::EncodeContent(out, length);
    return keyId_.GetValue(out, length);
}

CMSOrigPublicKey::CMSOrigPublicKey()
    : Structure(kPublicKeyMembers), algorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, algorithm_);
    Member(*this, publicKey_);
}

namespace identifier {

// Matches on the factory pointer alone, so each row of a table needs a different factory. *type is
// written only on a match.
uint32_t GetType(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives,
                 int32_t* type) {
    if (type == nullptr) return QMK_E_INVALIDARG;
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = choice.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    for (size_t i = 0; i < alternatives.size(); ++i) {
        if (alternatives[i].create == create) {
            *type = static_cast<int32_t>(i + 1);
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

// *out is nulled before the selection is looked at, so a mismatch leaves null there. Asking for
// the key identifier while issuer and serial is selected gives QMK_E_ENCODING.
uint32_t GetSelected(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives,
                     int32_t type, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t selected = 0;
    uint32_t rc = GetType(choice, alternatives, &selected);
    if (rc != QMK_OK) return rc;
    if (selected != type) return QMK_E_ENCODING;
    return choice.GetValue(iid, out);
}

uint32_t GetKeyId(asn1::ASN1Choice& choice, std::span<const Alternative> alternatives, uint8_t* buf,
                  uint32_t* len) {
    Ref<IASN1OctetString> key;
    uint32_t rc =
        GetSelected(choice, alternatives, QMK_CMS_ID_KEY_ID, QMK_IID_IASN1OctetString, key.Out());
    return rc != QMK_OK ? rc : key->GetValue(buf, len);
}

// The value and tag are completed on the new object before the CHOICE sees it, so a failure in
// those steps leaves the old selection in place.
uint32_t SetKeyId(asn1::ASN1Choice& choice, const uint8_t* buf, uint32_t len) {
    Ref<asn1::ASN1OctetString> key;
    uint32_t rc = MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetValue(buf, len);
    if (rc == QMK_OK) rc = key->SetTag(kKeyIdTag);
    return rc != QMK_OK ? rc : choice.SetValue(key.Get());
}

}  // namespace identifier

CMSTransRecipID::CMSTransRecipID() {
    AddAlternatives(*this, kAlternatives);
}

CMSRecipID::CMSRecipID() {
    AddAlternatives(*this, kAlternatives);
}

uint32_t CMSRecipID::GetKeyIdentifier(uint8_t* buf, uint32_t* len) {
    Ref<ICMSRecipKeyID> key;
    uint32_t rc = identifier::GetSelected(*this, kAlternatives, QMK_CMS_ID_KEY_ID,
                                          QMK_IID_ICMSRecipKeyID, key.Out());
    return rc != QMK_OK ? rc : key->GetSubjectKeyIdentifier(buf, len);
}

// A new CMSRecipKeyID starts out constructed, so only the primitive form needs a call. That call
// does not set bare_: the identifier octet becomes 0x80 instead of 0xA0, but the content is still
// the SEQUENCE's members.
uint32_t CMSRecipID::SetRecipKeyId(const uint8_t* buf, uint32_t len, bool constructed) {
    Ref<CMSRecipKeyID> key;
    uint32_t rc = MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetSubjectKeyIdentifier(buf, len);
    if (rc == QMK_OK && !constructed) rc = key->SetConstructedForm(0);
    if (rc == QMK_OK) rc = key->SetTag(kKeyIdTag);
    return rc != QMK_OK ? rc : SetValue(key->Value());
}

CMSOrigIDOrKey::CMSOrigIDOrKey() {
    AddAlternatives(*this, kAlternatives);
}

// Gives the caller's object the [1] tag, whatever tag it carried, before offering it to the
// CHOICE, which lists the originator key under that tag word.
uint32_t CMSOrigIDOrKey::SetOriginatorKey(IQmkInterface* key) {
    if (key == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(key, QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = type->SetTag(kOriginatorKeyTag);
    return rc != QMK_OK ? rc : SetValue(type.Get());
}

}  // namespace qmk::structures
