/*
 * Stores GOST 28147 IVs, key-protection values and S-boxes in size-constrained octet strings,
 * turning S-boxes between their in-memory form and DKE on the way. The constructors set the sizes,
 * and the getters check the stored length again before copying, since a new member holds no bytes.
 * An S-box left out of the cipher parameters is replaced on reading by the national provider's
 * default. The CHOICE type picks its form from the arguments of Set and recognises it in Get by
 * the selected element's type.
 */
#include "national/params/gost28147_params.h"

#include <cstring>

#include "asn1/object_identifier.h"
#include "frame/csp_access.h"
#include "frame/root.h"
#include "national/params/fixed_bytes.h"
#include "national/params/sbox.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kParametersMemberCount = 2;
constexpr int32_t kDEParamsMemberCount = 1;
constexpr int32_t kKDPParamsMemberCount = 2;
constexpr uint32_t kDefaultSBoxIndex = 0;
constexpr int32_t kSBoxKindDKE = 1;
constexpr int32_t kSBoxKindIdentifier = 2;

constexpr structures::Alternative kSBoxForms[] = {
    {asn1::FactoryOf<asn1::ASN1OctetString>()},
    {asn1::FactoryOf<asn1::ASN1ObjectIdentifier>()},
};

}  // namespace

// ---- UAGOST28147Parameters ----

UAGOST28147Parameters::UAGOST28147Parameters() : Self(kParametersMemberCount) {
    Member(*this, iv_);
    Member(*this, dke_, {.presence = structures::Presence::kOptional});
    FixSize(iv_, QMK_GOST_IV_BYTES);
    FixSize(dke_, QMK_GOST_SBOX_BYTES);
}

uint32_t UAGOST28147Parameters::Get(uint8_t* iv, uint8_t* sbox) {
    if (iv == nullptr || sbox == nullptr) return QMK_E_INVALIDARG;
    // An IV that is unset or of another length gives QMK_E_ENCODING here, not the QMK_E_NOVALUE
    // that GetFixed returns by default.
    uint32_t rc = GetFixed(iv_, iv, QMK_GOST_IV_BYTES, QMK_E_ENCODING);
    if (rc != QMK_OK) return rc;
    int32_t present = 0;
    rc = structures::accessors::Has(*this, dke_, &present);
    if (rc != QMK_OK) return rc;
    if (present != 0) {
        // Present does not mean filled, so the size is checked before the table is unpacked.
        if (dke_.Bytes().Size() != kSBoxBytes) return QMK_E_ENCODING;
        return ReadDKE(dke_, sbox);
    }
    // Reached only when dke is absent: reading then depends on a national provider being
    // available, and gives QMK_E_ABSENT without one.
    IUACSPParams* provider = UACSPParamsOf(frame::NationalProvider());
    if (provider == nullptr) return QMK_E_ABSENT;
    // This call reports success as a true value, unlike the surrounding calls, where success is
    // QMK_OK.
    return provider->GetDefaultSBox(kDefaultSBoxIndex, sbox) ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UAGOST28147Parameters::Set(const uint8_t* iv, const uint8_t* sbox) {
    if (sbox == nullptr) return QMK_E_INVALIDARG;
    // SetFixed refuses a null iv, so only sbox needs a check above. The IV is already replaced if
    // storing the S-box then fails.
    uint32_t rc = SetFixed(iv_, iv, QMK_GOST_IV_BYTES);
    return rc != QMK_OK ? rc : StoreDKE(dke_, sbox);
}

// ---- UAGOST28147DEParams ----

UAGOST28147DEParams::UAGOST28147DEParams() : Self(kDEParamsMemberCount) {
    Member(*this, iv_);
    FixSize(iv_, QMK_GOST_IV_BYTES);
}

uint32_t UAGOST28147DEParams::GetIV(uint8_t* iv) {
    return GetFixed(iv_, iv, QMK_GOST_IV_BYTES);
}

uint32_t UAGOST28147DEParams::SetIV(const uint8_t* iv) {
    return SetFixed(iv_, iv, QMK_GOST_IV_BYTES);
}

// ---- UAGOST28147KDPParams ----

UAGOST28147KDPParams::UAGOST28147KDPParams() : Self(kKDPParamsMemberCount) {
    Member(*this, value_);
    Member(*this, data_);
    FixSize(value_, QMK_KDP_VALUE_BYTES);
    // Only an upper bound is set, so empty data is valid.
    structures::ThrowOnFailure(data_.SetMaxSize(QMK_KDP_DATA_MAX_BYTES));
}

uint32_t UAGOST28147KDPParams::Get(uint8_t* value, uint8_t* data, uint32_t* dataLength) {
    if (data == nullptr || dataLength == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = GetFixed(value_, value, QMK_KDP_VALUE_BYTES);
    if (rc != QMK_OK) return rc;
    const asn1::WipedBytes& stored = data_.Bytes();
    // The caller passes no capacity, so `data` must have room for QMK_KDP_DATA_MAX_BYTES, and
    // nothing longer may be copied.
    if (stored.Size() > QMK_KDP_DATA_MAX_BYTES) return QMK_E_SIZE;
    if (!stored.Empty()) std::memcpy(data, stored.Data(), stored.Size());
    *dataLength = stored.Size();
    return QMK_OK;
}

uint32_t UAGOST28147KDPParams::Set(const uint8_t* value, const uint8_t* data, uint32_t dataLength) {
    // Null data is accepted with length 0, which stores an empty value.
    if (data == nullptr && dataLength != 0) return QMK_E_INVALIDARG;
    uint32_t rc = SetFixed(value_, value, QMK_KDP_VALUE_BYTES);
    return rc != QMK_OK ? rc : data_.SetValue(data, dataLength);
}

// ---- UAGOST28147SBox ----

UAGOST28147SBox::UAGOST28147SBox() {
    for (const structures::Alternative& form : kSBoxForms)
        structures::ThrowOnFailure(AddAlternative(form.create, form.tagWord));
}

uint32_t UAGOST28147SBox::Get(int32_t* kind, uint8_t* sbox, char* sboxId) {
    IASN1Type* selected = Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    int32_t found = 0;
    if (auto* dke = structures::ElementAs<asn1::ASN1OctetString>(selected)) {
        // Checked even when the caller passes no sbox, so kind 1 is reported only for a full-size
        // table.
        if (dke->Bytes().Size() != kSBoxBytes) return QMK_E_HEADER;
        if (sbox != nullptr) ReadDKE(*dke, sbox);
        found = kSBoxKindDKE;
    } else if (auto* oid = structures::ElementAs<asn1::ASN1ObjectIdentifier>(selected)) {
        // Null outputs are skipped, so a caller can ask for the kind alone. For an identifier,
        // sbox is left untouched; callers must look at kind before using it.
        if (sboxId != nullptr) {
            // The size passed in is the capacity assumed for sboxId, so the caller's array must
            // hold QMK_SBOX_ID_UNITS characters.
            int32_t size = static_cast<int32_t>(QMK_SBOX_ID_UNITS);
            uint32_t rc = oid->GetValue(sboxId, &size);
            if (rc != QMK_OK) return rc;
        }
        found = kSBoxKindIdentifier;
    } else {
        return QMK_E_INVALIDARG;
    }
    if (kind != nullptr) *kind = found;
    return QMK_OK;
}

uint32_t UAGOST28147SBox::Set(const uint8_t* sbox, const char* sboxId) {
    // When both arguments are given, sbox wins and sboxId is ignored.
    if (sbox != nullptr) {
        Ref<asn1::ASN1OctetString> dke;
        uint32_t rc = structures::MakeObject(&dke);
        if (rc == QMK_OK) rc = StoreDKE(*dke.Get(), sbox);
        // The new element is selected only once it is filled, so a failed conversion leaves the
        // earlier selection in place.
        return rc != QMK_OK ? rc : SetValue(asn1::TypeOf(dke.Get()));
    }
    if (sboxId == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1ObjectIdentifier> oid;
    uint32_t rc = structures::MakeObject(&oid);
    if (rc == QMK_OK) rc = oid->SetValue(sboxId);
    return rc != QMK_OK ? rc : SetValue(asn1::TypeOf(oid.Get()));
}

}  // namespace qmk::national
