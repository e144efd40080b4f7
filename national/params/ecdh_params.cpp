/*
 * Converts DSTU 4145 curve and point records and two S-boxes to and from a nested SEQUENCE. The
 * constructor builds the member tree, SetParams fills it and GetParams reads it back. In both
 * directions the field degree m comes first, because it gives the byte width in which b and bp are
 * checked, aligned and reversed. Both stop at the first failing step, so earlier outputs or
 * members may already have changed.
 */
#include "national/params/ecdh_params.h"

#include <algorithm>
#include <cstring>

#include "national/params/pentanomial.h"
#include "national/params/sbox.h"

namespace qmk::national {

namespace {

constexpr int32_t kCurveMemberCount = 5;
constexpr int32_t kFieldMemberCount = 2;
constexpr int32_t kAgreementCofactor = 2;  // what the records carry, whatever a is

// GetPolynomial tests for these same two types; a form added here also needs a branch there, or
// reading it gives QMK_E_INVALIDARG.
constexpr structures::Alternative kPolynomialForms[] = {
    {asn1::FactoryOf<asn1::ASN1Integer>()},
    {asn1::FactoryOf<UAPentanomial>()},
};

// ceil(m/8) for a degree the records can hold, else 0.
uint32_t FieldBytes(int32_t m) {
    // Testing for m < 1 first keeps a negative degree from becoming a huge unsigned width below.
    // For example, m = 163 gives 170 / 8 = 21 bytes.
    if (m < 1 || m > static_cast<int32_t>(QMK_DSTU_MAX_FIELD_BITS)) return 0;
    return (static_cast<uint32_t>(m) + 7) / 8;
}

// A stored field element (most significant byte first) into out[76] in the
// records' order: leading zero bytes beyond `bytes` are dropped, a shorter
// value is right-aligned in `bytes`, then the first `bytes` bytes are
// reversed. 2 when it has more than `bytes` significant bytes.
uint32_t ReadFieldElement(const asn1::WipedBytes& stored, uint32_t bytes, uint8_t* out) {
    const uint8_t* data = stored.Data();
    uint32_t size = stored.Size();
    // Stops as soon as the value fits, so zeros inside the width stay: with a width of 21, a
    // 23-byte value loses at most two leading zeros.
    while (size > bytes && data[0] == 0) {
        ++data;
        --size;
    }
    if (size > bytes) return QMK_E_INVALIDARG;
    std::memset(out, 0, QMK_DSTU_FIELD_BYTES);
    // With a width of 4, stored 12 34 becomes 00 00 12 34 and, once reversed, 34 12 00 00. An
    // empty value skips the copy and reads as zero.
    if (size != 0) std::memcpy(out + (bytes - size), data, size);
    std::reverse(out, out + bytes);
    return QMK_OK;
}

// The first `bytes` bytes of a record field, reversed, stored in `member`.
uint32_t StoreReversed(asn1::ASN1OctetString& member, const uint8_t* field, uint32_t bytes) {
    // `bytes` must not exceed this buffer; SetParams takes it from FieldBytes. Leading zeros are
    // kept, so the value is stored at full field width.
    uint8_t value[QMK_DSTU_FIELD_BYTES];
    std::reverse_copy(field, field + bytes, value);
    return member.SetValue(value, bytes);
}

}  // namespace

UAECDHParams::UAECDHParams() : curve_(kCurveMemberCount), field_(kFieldMemberCount) {
    // The order of these calls is the order of the encoding, and each parent's member count must
    // match the calls made for it: five for curve_, two for field_.
    Member(*this, curve_);
    Member(curve_, field_);
    Member(field_, m_);
    Member(field_, polynomial_, {.alternatives = kPolynomialForms});
    Member(curve_, a_);
    Member(curve_, b_);
    Member(curve_, n_);
    Member(curve_, bp_);
    Member(*this, dke1_);
    Member(*this, dke2_);
    uint32_t rc = b_.SetMaxSize(QMK_DSTU_FIELD_BYTES);
    if (rc == QMK_OK) rc = bp_.SetMaxSize(QMK_DSTU_FIELD_BYTES);
    // Equal lower and upper bounds fix both S-box strings at one size, while b and bp above have
    // only an upper bound.
    for (asn1::ASN1OctetString* dke : {&dke1_, &dke2_}) {
        if (rc == QMK_OK) rc = dke->SetMinSize(kSBoxBytes);
        if (rc == QMK_OK) rc = dke->SetMaxSize(kSBoxBytes);
    }
    structures::ThrowOnFailure(rc);
}

uint32_t UAECDHParams::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == QMK_IID_IUACSPCtxHolder) return GiveHolder(out);
    return Self::QueryInterface(iid, out);
}

uint32_t UAECDHParams::GetParams(DSTUCurveRecord* curve, DSTUPointRecord* point, uint8_t* sbox1,
                                 uint8_t* sbox2) {
    if (curve == nullptr || point == nullptr || sbox1 == nullptr || sbox2 == nullptr)
        return QMK_E_INVALIDARG;
    // m has to be read before b and bp, whose width depends on it.
    uint32_t rc = m_.GetInt(&curve->m);
    if (rc == QMK_OK) rc = a_.GetInt(&curve->a);
    if (rc != QMK_OK) return rc;
    const uint32_t bytes = FieldBytes(curve->m);
    if (bytes == 0) return QMK_E_INVALIDARG;
    rc = ReadFieldElement(b_.Bytes(), bytes, curve->b);
    if (rc == QMK_OK) rc = GetPolynomial(curve);
    if (rc != QMK_OK) return rc;
    curve->h = kAgreementCofactor;
    rc = ReadFieldElement(bp_.Bytes(), bytes, point->bp);
    if (rc != QMK_OK) return rc;
    uint32_t length = 0;
    rc = n_.GetValue(point->n, &length, sizeof point->n);
    if (rc != QMK_OK) return rc;
    // The whole array is reversed, not just the first `bytes` as for b and bp, so this relies on
    // GetValue right-aligning the number in the full capacity.
    std::reverse(point->n, point->n + sizeof point->n);
    rc = ReadDKE(dke1_, sbox1);
    return rc != QMK_OK ? rc : ReadDKE(dke2_, sbox2);
}

uint32_t UAECDHParams::GetPolynomial(DSTUCurveRecord* curve) {
    IASN1Type* selected = polynomial_.Selected();
    if (selected == nullptr) return QMK_E_NOVALUE;
    // Cleared first so that a trinomial, which sets only k1, leaves k2 and k3 at zero.
    curve->k1 = curve->k2 = curve->k3 = 0;
    if (auto* trinomial = structures::ElementAs<asn1::ASN1Integer>(selected))
        return trinomial->GetInt(&curve->k1);
    if (auto* pentanomial = structures::ElementAs<UAPentanomial>(selected))
        return pentanomial->Get(&curve->k1, &curve->k2, &curve->k3);
    return QMK_E_INVALIDARG;
}

uint32_t UAECDHParams::SetParams(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                 const uint8_t* sbox1, const uint8_t* sbox2) {
    if (curve == nullptr || point == nullptr || sbox1 == nullptr || sbox2 == nullptr)
        return QMK_E_INVALIDARG;
    const uint32_t bytes = FieldBytes(curve->m);
    // The degree is checked before the first store, so a bad m leaves every member as it was.
    if (bytes == 0) return QMK_E_INVALIDARG;
    uint32_t rc = a_.SetInt(curve->a);
    if (rc == QMK_OK) rc = StoreReversed(b_, curve->b, bytes);
    if (rc == QMK_OK) rc = m_.SetInt(curve->m);
    if (rc == QMK_OK) rc = SetPolynomial(*curve);
    if (rc == QMK_OK) rc = StoreReversed(bp_, point->bp, bytes);
    if (rc != QMK_OK) return rc;
    uint8_t order[QMK_DSTU_FIELD_BYTES];
    // Only the low `bytes` bytes of the record's order are taken; higher ones are not stored.
    std::reverse_copy(point->n, point->n + bytes, order);
    rc = n_.SetValue(order, bytes);
    if (rc == QMK_OK) rc = StoreDKE(dke1_, sbox1);
    return rc != QMK_OK ? rc : StoreDKE(dke2_, sbox2);
}

uint32_t UAECDHParams::SetPolynomial(const DSTUCurveRecord& curve) {
    const int32_t exponents[] = {curve.k1, curve.k2, curve.k3};
    const auto given =
        std::count_if(std::begin(exponents), std::end(exponents), [](int32_t k) { return k != 0; });
    uint32_t rc = QMK_OK;
    // Two or three nonzero exponents make a pentanomial, even if one is zero, as in (3, 6, 0).
    if (given <= 1) {
        // One exponent: that trinomial; none: a trinomial 0 (the member is
        // mandatory).
        Ref<asn1::ASN1Integer> value;
        rc = structures::MakeObject(&value);
        // The position is not kept: (0, 5, 0) is stored as trinomial 5 and reads back as k1 = 5,
        // k2 = k3 = 0.
        const int32_t trinomial = curve.k1 != 0 ? curve.k1 : curve.k2 != 0 ? curve.k2 : curve.k3;
        if (rc == QMK_OK) rc = value->SetInt(trinomial);
        if (rc == QMK_OK) rc = polynomial_.SetValue(asn1::TypeOf(value.Get()));
        return rc;
    }
    Ref<UAPentanomial> value;
    rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->Set(curve.k1, curve.k2, curve.k3);
    return rc != QMK_OK ? rc : polynomial_.SetValue(value->Value());
}

}  // namespace qmk::national
