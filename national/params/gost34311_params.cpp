/*
 * Keeps the S-box and optional start value of a GOST 34.311 hash, and the S-box and two fixed-size
 * values of a random generator. The hash S-box is held as a UAGOST28147SBox, which does the
 * conversion and decides between table and identifier. The Ex type wraps either that S-box alone
 * or the full SEQUENCE, and gives both through the same Get and Set signatures, so callers need
 * not know which form was decoded.
 */
#include "national/params/gost34311_params.h"

#include <cstring>

#include "national/params/fixed_bytes.h"
#include "national/params/gost28147_params.h"
#include "national/params/sbox.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kParamsMemberCount = 2;
constexpr int32_t kPRNGMemberCount = 3;

// A new S-box of `sbox` (as DKE) or else `sboxId`, held in `out`.
uint32_t MakeSBox(const uint8_t* sbox, const char* sboxId, Ref<UAGOST28147SBox>* out) {
    // With both sbox and sboxId null, Set returns QMK_E_INVALIDARG, which is how the hash setters
    // refuse a missing S-box.
    uint32_t rc = structures::MakeObject(out);
    return rc != QMK_OK ? rc : (*out)->Set(sbox, sboxId);
}

}  // namespace

// ---- UAGOST34311Params ----

UAGOST34311Params::UAGOST34311Params()
    : Self(kParamsMemberCount), sbox_(asn1::FactoryOf<UAGOST28147SBox>()) {
    Member(*this, sbox_);
    Member(*this, start_, {.presence = structures::Presence::kOptionalAbsent});
    // The size limit applies whenever start is present; being absent when new is a separate
    // matter.
    FixSize(start_, QMK_GOST_HASH_BYTES);
}

uint32_t UAGOST34311Params::Get(int32_t* kind, uint8_t* sbox, char* sboxId, int32_t* hasStart,
                                uint8_t* start) {
    Ref<IUAGOST28147SBox> held;
    uint32_t rc = structures::accessors::GetHeld(*sbox_, QMK_IID_IUAGOST28147SBox, held.Out());
    if (rc == QMK_OK) rc = held->Get(kind, sbox, sboxId);
    if (rc != QMK_OK) return rc;
    int32_t present = 0;
    rc = structures::accessors::Has(*this, start_, &present);
    if (rc != QMK_OK) return rc;
    // The flag is written before the bytes are read, so it may already be 1 when GetFixed fails.
    // Without a start value, the start buffer is left untouched.
    if (hasStart != nullptr) *hasStart = present;
    if (present != 0 && start != nullptr) return GetFixed(start_, start, QMK_GOST_HASH_BYTES);
    return QMK_OK;
}

uint32_t UAGOST34311Params::Set(const uint8_t* sbox, const char* sboxId, const uint8_t* start) {
    Ref<UAGOST28147SBox> made;
    // The S-box is built before any member changes, so bad S-box arguments leave the structure as
    // it was.
    uint32_t rc = MakeSBox(sbox, sboxId, &made);
    if (rc == QMK_OK) rc = structures::accessors::SetHeld(*sbox_, made->Value());
    if (rc == QMK_OK && start != nullptr) rc = SetFixed(start_, start, QMK_GOST_HASH_BYTES);
    // Presence is settled last. A null start marks the member absent, so a value from an earlier
    // Set is no longer reported by Get.
    return rc != QMK_OK ? rc : structures::accessors::SetPresentIf(*this, start_, start != nullptr);
}

// ---- UAGOST34311ParamsEx ----

UAGOST34311ParamsEx::UAGOST34311ParamsEx() {
    // This alternative is itself a CHOICE and so has no tag of its own: an OCTET STRING or OBJECT
    // IDENTIFIER means a bare S-box, a SEQUENCE the full parameters.
    structures::ThrowOnFailure(AddAlternative(asn1::FactoryOf<UAGOST28147SBox>(), 0));
    structures::ThrowOnFailure(AddAlternative(asn1::FactoryOf<UAGOST34311Params>(), 0));
}

uint32_t UAGOST34311ParamsEx::Get(int32_t* kind, uint8_t* sbox, char* sboxId, int32_t* hasStart,
                                  uint8_t* start) {
    IASN1Type* selected = Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    if (auto* bare = structures::ElementAs<UAGOST28147SBox>(selected)) {
        uint32_t rc = bare->Get(kind, sbox, sboxId);
        // The bare form cannot carry a start value, so the flag is cleared and the start buffer is
        // not written.
        if (rc == QMK_OK && hasStart != nullptr) *hasStart = 0;
        return rc;
    }
    if (auto* params = structures::ElementAs<UAGOST34311Params>(selected))
        return params->Get(kind, sbox, sboxId, hasStart, start);
    return QMK_E_NOVALUE;
}

uint32_t UAGOST34311ParamsEx::Set(const uint8_t* sbox, const char* sboxId, const uint8_t* start) {
    // For example, Set(sbox, nullptr, nullptr) selects a bare S-box, and Get then reports kind 1
    // and hasStart 0.
    if (start == nullptr) {
        Ref<UAGOST28147SBox> made;
        uint32_t rc = MakeSBox(sbox, sboxId, &made);
        return rc != QMK_OK ? rc : SetValue(made->Value());
    }
    Ref<UAGOST34311Params> params;
    uint32_t rc = structures::MakeObject(&params);
    // Filled before it is selected, so a failure here keeps the earlier selection.
    if (rc == QMK_OK) rc = params->Set(sbox, sboxId, start);
    return rc != QMK_OK ? rc : SetValue(params->Value());
}

// ---- UAPRNGParams ----

UAPRNGParams::UAPRNGParams() : Self(kPRNGMemberCount) {
    Member(*this, dke_);
    Member(*this, value8_);
    Member(*this, value32_);
    FixSize(dke_, QMK_GOST_SBOX_BYTES);
    FixSize(value8_, QMK_PRNG_VALUE8_BYTES);
    FixSize(value32_, QMK_PRNG_VALUE32_BYTES);
}

uint32_t UAPRNGParams::Get(uint8_t* sbox, uint8_t* value8, uint8_t* value32) {
    if (sbox == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = ReadDKE(dke_, sbox);
    // A null value8 or value32 is refused by GetFixed only at its turn, after sbox has been
    // written; outputs count only on QMK_OK.
    if (rc == QMK_OK) rc = GetFixed(value8_, value8, QMK_PRNG_VALUE8_BYTES);
    return rc != QMK_OK ? rc : GetFixed(value32_, value32, QMK_PRNG_VALUE32_BYTES);
}

uint32_t UAPRNGParams::Set(const uint8_t* sbox, const uint8_t* value8, const uint8_t* value32) {
    if (sbox == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = StoreDKE(dke_, sbox);
    // Members stored before a failing step keep their new values, so a failed Set can leave a mix
    // of old and new.
    if (rc == QMK_OK) rc = SetFixed(value8_, value8, QMK_PRNG_VALUE8_BYTES);
    return rc != QMK_OK ? rc : SetFixed(value32_, value32, QMK_PRNG_VALUE32_BYTES);
}

}  // namespace qmk::national
