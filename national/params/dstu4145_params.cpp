#include "national/params/dstu4145_params.h"

#include <cstring>

#include "asn1/object_identifier.h"
#include "frame/csp_access.h"
#include "frame/root.h"
#include "national/params/dstu_curves.h"
#include "national/params/ec_binary.h"
#include "national/params/sbox.h"

namespace qmk::national {

namespace {

constexpr int32_t kMemberCount = 2;
constexpr int32_t kDKEIndex = 1;
constexpr uint32_t kDefaultSBoxIndex = 0;

// The provider's second interface, or null when no provider is registered.
IUACSPParams* ProviderParams() {
    return UACSPParamsOf(frame::NationalProvider());
}

// The curve: a named curve's identifier or the curve itself.
constexpr structures::Alternative kDefinitionAlternatives[] = {
    {asn1::FactoryOf<asn1::ASN1ObjectIdentifier>()},
    {asn1::FactoryOf<UAECBinary>()},
};

}  // namespace

UADSTU4145Params::UADSTU4145Params() : Self(kMemberCount) {
    Member(*this, definition_, {.alternatives = kDefinitionAlternatives});
    Member(*this, dke_, {.presence = structures::Presence::kOptionalAbsent});
    uint32_t rc = dke_.SetMinSize(kSBoxBytes);
    if (rc == QMK_OK) rc = dke_.SetMaxSize(kSBoxBytes);
    structures::ThrowOnFailure(rc);
}

uint32_t UADSTU4145Params::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == QMK_IID_IUACSPCtxHolder) return GiveHolder(out);
    return Self::QueryInterface(iid, out);
}

uint32_t UADSTU4145Params::IsNamedCurve(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = definition_.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    *out = create == asn1::FactoryOf<asn1::ASN1ObjectIdentifier>() ? 1 : 0;
    return QMK_OK;
}

uint32_t UADSTU4145Params::ReadNamedCurve(bool* isPolynomialBasis, uint32_t* index) {
    IASN1Type* selected = definition_.Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    auto* oid = structures::ElementAs<asn1::ASN1ObjectIdentifier>(selected);
    if (oid == nullptr) return QMK_E_NOINTERFACE;
    char text[asn1::ASN1ObjectIdentifier::kMaxTextLength + 2];
    int32_t size = sizeof text;
    if (oid->GetValue(text, &size) != QMK_OK) return QMK_E_ENCODING;
    return ParseNamedCurveOID(text, isPolynomialBasis, index) ? QMK_OK : QMK_E_ENCODING;
}

uint32_t UADSTU4145Params::IsPolynomialBasis(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (auto* explicitCurve = structures::ElementAs<UAECBinary>(definition_.Selected()))
        return explicitCurve->HasPolynomial(out);
    bool polynomial = false;
    uint32_t index = 0;
    uint32_t rc = ReadNamedCurve(&polynomial, &index);
    if (rc != QMK_OK) return rc;
    *out = polynomial ? 1 : 0;
    return QMK_OK;
}

uint32_t UADSTU4145Params::GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox) {
    if (curve == nullptr || point == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    if (auto* explicitCurve = structures::ElementAs<UAECBinary>(definition_.Selected())) {
        rc = explicitCurve->GetCurve(curve, point);
    } else {
        bool polynomial = false;
        uint32_t index = 0;
        rc = ReadNamedCurve(&polynomial, &index);
        if (rc != QMK_OK) return rc;
        IUACSPParams* provider = ProviderParams();
        if (provider == nullptr) return QMK_E_ABSENT;
        if (!provider->GetStandardCurve(polynomial ? 1 : 0, index, curve, point))
            return QMK_E_PROVIDER;
    }
    return rc != QMK_OK ? rc : ReadSBox(sbox);
}

uint32_t UADSTU4145Params::GetNamedCurve(int32_t* isPolynomialBasis, int32_t* index,
                                         uint8_t* sbox) {
    if (isPolynomialBasis == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    bool polynomial = false;
    uint32_t number = 0;
    uint32_t rc = ReadNamedCurve(&polynomial, &number);
    if (rc != QMK_OK) return rc;
    *isPolynomialBasis = polynomial ? 1 : 0;
    *index = static_cast<int32_t>(number);
    return ReadSBox(sbox);
}

uint32_t UADSTU4145Params::ReadSBox(uint8_t* sbox) {
    if (sbox == nullptr) return QMK_OK;
    int32_t present = 0;
    GetPresent(kDKEIndex, &present);
    if (present != 0) return ReadDKE(dke_, sbox);
    IUACSPParams* provider = ProviderParams();
    if (provider == nullptr) return QMK_E_ABSENT;
    return provider->GetDefaultSBox(kDefaultSBoxIndex, sbox) ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UADSTU4145Params::StoreSBox(const uint8_t* sbox) {
    if (sbox == nullptr) return SetPresent(kDKEIndex, 0);
    uint32_t rc = SetPresent(kDKEIndex, 1);
    return rc != QMK_OK ? rc : StoreDKE(dke_, sbox);
}

uint32_t UADSTU4145Params::SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                    const uint8_t* sbox) {
    Ref<UAECBinary> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetCurve(curve, point);
    if (rc == QMK_OK) rc = definition_.SetValue(value->Value());
    return rc != QMK_OK ? rc : StoreSBox(sbox);
}

uint32_t UADSTU4145Params::SetNamedCurve(int32_t isPolynomialBasis, uint32_t index,
                                         const uint8_t* sbox) {
    char text[kNamedCurveOIDLength + 1];
    if (!FormatNamedCurveOID(isPolynomialBasis != 0, index, text)) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1ObjectIdentifier> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetValue(text);
    if (rc == QMK_OK) rc = definition_.SetValue(asn1::TypeOf(value.Get()));
    return rc != QMK_OK ? rc : StoreSBox(sbox);
}

uint32_t UADSTU4145Params::HasDKE(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return GetPresent(kDKEIndex, out);
}

}  // namespace qmk::national
