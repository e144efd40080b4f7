/*
 * Converts an explicit binary-field curve between its ASN.1 members and the flat curve and point
 * records. The constructor builds the tree of members; SetCurve fills it from the records and
 * GetCurve reads it back, with the polynomial's presence inside field telling a polynomial basis
 * from a normal one. The order n is reversed on both paths, while b and bp are copied in the byte
 * order they already have.
 */
#include "national/params/ec_binary.h"

#include <algorithm>
#include <cstring>

#include "asn1/der.h"
#include "asn1/integer_bytes.h"
#include "national/params/pentanomial.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kMemberCount = 6;
constexpr int32_t kFieldMemberCount = 2;
constexpr int32_t kVersionTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kVersionValue = 0;
constexpr int32_t kPolynomialIndex = 1;  // within field
constexpr int32_t kCofactorWithA = 2;
constexpr int32_t kCofactorWithoutA = 4;

// The reduction polynomial: a trinomial's exponent or a pentanomial.
constexpr structures::Alternative kPolynomialForms[] = {
    {asn1::FactoryOf<asn1::ASN1Integer>()},
    {asn1::FactoryOf<UAPentanomial>()},
};

}  // namespace

UAECBinary::UAECBinary() : Self(kMemberCount), field_(kFieldMemberCount) {
    Member(*this, version_,
           {.tag = kVersionTag, .presence = structures::Presence::kOptionalAbsent});
    Member(*this, field_);
    Member(field_, m_);
    Member(field_, polynomial_,
           {.presence = structures::Presence::kOptional, .alternatives = kPolynomialForms});
    Member(*this, a_);
    Member(*this, b_);
    Member(*this, n_);
    Member(*this, bp_);

    uint32_t rc = version_.SetNewSmall(kVersionValue);
    if (rc == QMK_OK) rc = b_.SetMaxSize(QMK_DSTU_FIELD_BYTES);
    if (rc == QMK_OK) rc = bp_.SetMaxSize(QMK_DSTU_FIELD_BYTES);
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

uint32_t UAECBinary::HasPolynomial(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    field_.GetPresent(kPolynomialIndex, &present);
    *out = present != 0 ? 1 : 0;
    return QMK_OK;
}

uint32_t UAECBinary::GetCurve(DSTUCurveRecord* curve, DSTUPointRecord* point) {
    if (curve == nullptr || point == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = m_.GetInt(&curve->m);
    if (rc == QMK_OK) rc = a_.GetInt(&curve->a);
    if (rc != QMK_OK) return rc;

    std::memset(curve->b, 0, sizeof curve->b);
    // The array was zeroed first and the bytes run from the least significant up, so a shorter b
    // gains high zero bytes and keeps its value.
    if (b_.Bytes().Size() > sizeof curve->b) return QMK_E_SIZE;
    if (!b_.Bytes().Empty()) std::memcpy(curve->b, b_.Bytes().Data(), b_.Bytes().Size());

    curve->k1 = curve->k2 = curve->k3 = 0;
    int32_t present = 0;
    field_.GetPresent(kPolynomialIndex, &present);
    if (present != 0) {
        IASN1Type* selected = polynomial_.Selected();
        if (selected == nullptr) return QMK_E_NOVALUE;
        if (auto* trinomial = structures::ElementAs<asn1::ASN1Integer>(selected)) {
            rc = trinomial->GetInt(&curve->k1);
        } else if (auto* pentanomial = structures::ElementAs<UAPentanomial>(selected)) {
            rc = pentanomial->Get(&curve->k3, &curve->k2, &curve->k1);
        } else {
            rc = QMK_E_INVALIDARG;
        }
        if (rc != QMK_OK) return rc;
    }
    // No encoded member carries the cofactor, so it is derived from a: a = 1 gives 2 and a = 0
    // gives 4. SetCurve accordingly does not read h from the record.
    curve->h = curve->a != 0 ? kCofactorWithA : kCofactorWithoutA;

    std::memset(point->bp, 0, sizeof point->bp);
    if (bp_.Bytes().Size() > sizeof point->bp) return QMK_E_SIZE;
    if (!bp_.Bytes().Empty()) std::memcpy(point->bp, bp_.Bytes().Data(), bp_.Bytes().Size());

    // n is positive (see AfterDecode): zeros stand before it, never 0xFF.
    uint32_t length = 0;
    rc = n_.GetUnsigned(point->n, &length, sizeof point->n);
    if (rc != QMK_OK) return rc;
    std::reverse(point->n, point->n + sizeof point->n);
    return QMK_OK;
}

uint32_t UAECBinary::SetCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point) {
    if (curve == nullptr || point == nullptr) return QMK_E_INVALIDARG;
    if (curve->m < 1 || curve->m > static_cast<int32_t>(QMK_DSTU_MAX_FIELD_BITS))
        return QMK_E_INVALIDARG;
    // Rounds up to whole bytes: m = 163 gives 170 / 8 = 21. The same length serves b, bp and n,
    // and the bound on m above keeps it at 76 or less.
    const uint32_t bytes = (static_cast<uint32_t>(curve->m) + 7) / 8;

    uint32_t rc = a_.SetInt(curve->a);
    if (rc == QMK_OK) rc = b_.SetValue(curve->b, bytes);
    if (rc == QMK_OK) rc = m_.SetInt(curve->m);
    if (rc == QMK_OK) rc = SetPolynomial(*curve);
    if (rc == QMK_OK) rc = bp_.SetValue(point->bp, bytes);
    if (rc != QMK_OK) return rc;

    uint8_t order[QMK_DSTU_FIELD_BYTES];
    // Takes the low bytes of the record's n and turns them into a big-endian number; bytes of n
    // beyond that length are not stored.
    std::reverse_copy(point->n, point->n + bytes, order);
    return structures::accessors::SetPositive(n_, order, bytes);
}

uint32_t UAECBinary::AfterDecode() {
    // An INTEGER is two's complement, so a first content byte of 0x80 or more means a negative
    // number, while 0x00 0x80 reads as 128 and passes.
    return asn1::TopBitSet(n_.Bytes()[0]) ? QMK_E_ENCODING : QMK_OK;
}

uint32_t UAECBinary::SetPolynomial(const DSTUCurveRecord& curve) {
    const int32_t exponents[] = {curve.k1, curve.k2, curve.k3};
    const auto given =
        std::count_if(std::begin(exponents), std::end(exponents), [](int32_t k) { return k != 0; });
    if (given == 0) {
        // Clears the selection as well as the presence, so a polynomial from an earlier call does
        // not linger.
        polynomial_.SetValue(nullptr);
        return field_.SetPresent(kPolynomialIndex, 0);
    }
    uint32_t rc = QMK_OK;
    if (given == 1) {
        Ref<asn1::ASN1Integer> value;
        rc = structures::MakeObject(&value);
        // The lone exponent may sit in any slot: k1 = 0, k2 = 5, k3 = 0 is stored as trinomial 5,
        // and GetCurve returns it as k1 = 5 with the others zero.
        const int32_t trinomial = curve.k1 != 0 ? curve.k1 : curve.k2 != 0 ? curve.k2 : curve.k3;
        if (rc == QMK_OK) rc = value->SetInt(trinomial);
        if (rc == QMK_OK) rc = polynomial_.SetValue(asn1::TypeOf(value.Get()));
    } else {
        Ref<UAPentanomial> value;
        rc = structures::MakeObject(&value);
        if (rc == QMK_OK) rc = value->Set(curve.k3, curve.k2, curve.k1);
        if (rc == QMK_OK) rc = polynomial_.SetValue(value->Value());
    }
    // Marked present after the value is in place, so a failure above leaves the presence flag as
    // it was.
    return rc != QMK_OK ? rc : field_.SetPresent(kPolynomialIndex, 1);
}

}  // namespace qmk::national
