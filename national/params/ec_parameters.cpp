/*
 * Moves prime-field domain parameters between ASN.1 and ECCurveRecord, whose numbers are
 * big-endian and right-aligned in fixed arrays. UAECParameters handles the explicit form: reading
 * pads with zeros in front, writing strips them again and gives a and b the width of p.
 * UAECParametersEx is a choice between that form and an identifier, and asks the international
 * provider's curve list to turn a name into a record. In the other direction, SetNamedOrSpecified
 * searches the same list for an equal curve and falls back to the explicit form.
 */
#include "national/params/ec_parameters.h"

#include <bit>
#include <cstring>

#include "frame/csp_access.h"
#include "frame/root.h"

namespace qmk::national {

namespace {

constexpr int32_t kMemberCapacity = 6;
constexpr int32_t kFieldIDCapacity = 2;
constexpr int32_t kCurveCapacity = 3;
constexpr int32_t kVersion = 1;
constexpr int32_t kSeedIndex = 2;      // within curve
constexpr int32_t kCofactorIndex = 5;  // within the parameters
constexpr uint16_t kDefaultCofactor = 1;
constexpr int32_t kMaxCofactor = UINT16_MAX;
constexpr uint32_t kNumberBytes = QMK_EC_NUMBER_BYTES;
constexpr uint32_t kPointBytes = QMK_EC_POINT_BYTES;

// `stored` right-aligned in out[size], zeros in front; 2 when it is longer.
uint32_t CopyRightAligned(const uint8_t* stored, uint32_t length, uint8_t* out, uint32_t size) {
    // The length check comes first because size - length is unsigned and would wrap. A stored
    // value of 20 bytes in a 76-byte field leaves 56 zero bytes in front.
    if (length > size) return QMK_E_INVALIDARG;
    std::memset(out, 0, size - length);
    if (length != 0) std::memcpy(out + size - length, stored, length);
    return QMK_OK;
}

// The number of bits of the big-endian p: 8 x its bytes from the first
// non-zero one (at least one byte) less the leading zero bits of that byte.
uint16_t BitLength(const uint8_t* p, uint32_t length) {
    const uint32_t bytes = SignificantBytes(p, length);
    // Zero counts as one byte with 7 leading zero bits, so it gives 1 bit and the index below
    // stays inside the array. For 0x01 0xFF there are 2 bytes and 7 leading zeros, giving 16 - 7 =
    // 9.
    const uint32_t count = bytes == 0 ? 1 : bytes;
    const uint8_t first = p[length - count];
    const uint32_t leadingZeros = first == 0 ? 7 : static_cast<uint32_t>(std::countl_zero(first));
    return static_cast<uint16_t>(8 * count - leadingZeros);
}

// The last `max(width, significant bytes, 1)` bytes of number[size]: a field
// element in the fixed width of its field (X9.62 FieldElement octets).
uint32_t StoreFixedWidth(asn1::ASN1OctetString& member, const uint8_t* number, uint32_t size,
                         uint32_t width) {
    // The width is a minimum, not a limit: in a 32-byte field, a number of 31 significant bytes is
    // stored with one zero in front, while one of 33 keeps its 33 bytes. With width 0, the number
    // zero still yields one byte.
    uint32_t length = SignificantBytes(number, size);
    if (length < width) length = width;
    if (length == 0) length = 1;
    return member.SetValue(number + size - length, length);
}

}  // namespace

uint32_t SignificantBytes(const uint8_t* number, uint32_t length) {
    // An all-zero number gives 0, so callers that must store at least one byte raise the result to
    // 1 themselves.
    uint32_t skip = 0;
    while (skip < length && number[skip] == 0) ++skip;
    return length - skip;
}

bool SameCurve(const ECCurveRecord& left, const ECCurveRecord& right) {
    // The arrays are compared whole, so numbers match when both records align them alike, as
    // GetParams does on the right.
    return left.bits == right.bits && left.cofactor == right.cofactor &&
           std::memcmp(left.p, right.p, sizeof left.p) == 0 &&
           std::memcmp(left.a, right.a, sizeof left.a) == 0 &&
           std::memcmp(left.b, right.b, sizeof left.b) == 0 &&
           std::memcmp(left.base, right.base, sizeof left.base) == 0 &&
           std::memcmp(left.order, right.order, sizeof left.order) == 0;
}

uint32_t FindNamedCurve(IIntlCSP* provider, const ECCurveRecord& curve, char* oid) {
    IIntlCSPCurves* curves = IntlCSPCurvesOf(provider);
    if (curves == nullptr || oid == nullptr) return QMK_E_ABSENT;
    ECCurveRecord listed;
    // The list has no count: indexes are tried from 0 until the provider returns 0. The first
    // equal curve settles the result, even when its identifier cannot be obtained, and later
    // entries are then not tried.
    for (uint32_t index = 0; curves->GetCurve(index, &listed) != 0; ++index) {
        if (!SameCurve(listed, curve)) continue;
        return curves->GetCurveOID(index, nullptr, nullptr, nullptr, oid) != 0 ? QMK_OK
                                                                               : QMK_E_PROVIDER;
    }
    return QMK_E_ABSENT;
}

// --- UAECParameters -------------------------------------------------------------------

UAECParameters::UAECParameters()
    : Self(kMemberCapacity), fieldID_(kFieldIDCapacity), curve_(kCurveCapacity) {
    Member(*this, version_);
    Member(*this, fieldID_);
    Member(fieldID_, fieldType_);
    Member(fieldID_, prime_);
    Member(*this, curve_);
    Member(curve_, a_);
    Member(curve_, b_);
    Member(curve_, seed_, {.presence = structures::Presence::kOptional});
    Member(*this, base_);
    Member(*this, order_);
    Member(*this, cofactor_, {.presence = structures::Presence::kOptional});

    uint32_t rc = version_.SetNewSmall(kVersion);
    if (rc == QMK_OK) rc = fieldType_.SetValue(kPrimeFieldOID);
    if (rc == QMK_OK) rc = a_.SetMaxSize(static_cast<int32_t>(kNumberBytes));
    if (rc == QMK_OK) rc = b_.SetMaxSize(static_cast<int32_t>(kNumberBytes));
    if (rc == QMK_OK) rc = base_.SetMaxSize(static_cast<int32_t>(kPointBytes));
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

uint32_t UAECParameters::GetParams(ECCurveRecord* curve) {
    if (curve == nullptr) return QMK_E_INVALIDARG;
    // Clearing the record first makes an absent seed read as zeros. After a later failure the
    // record may be partly filled, so the caller must go by the return code.
    std::memset(curve, 0, sizeof *curve);

    char fieldType[asn1::ASN1ObjectIdentifier::kMaxTextLength + 1];
    int32_t size = sizeof fieldType;
    // The explicit form is understood for prime fields alone. A field type that cannot be read
    // gets the same code as a foreign one.
    if (fieldType_.GetValue(fieldType, &size) != QMK_OK ||
        std::strcmp(fieldType, kPrimeFieldOID) != 0)
        return QMK_E_ENCODING;

    uint32_t length = 0;
    uint32_t rc = prime_.GetUnsigned(curve->p, &length, kNumberBytes);
    if (rc != QMK_OK) return rc;
    // The bit size has no member of its own and is worked out from p, so a prime whose top byte is
    // 0x01 in 66 bytes gives 521.
    curve->bits = BitLength(curve->p, kNumberBytes);

    rc = CopyRightAligned(a_.Bytes().Data(), a_.Bytes().Size(), curve->a, kNumberBytes);
    if (rc == QMK_OK)
        rc = CopyRightAligned(b_.Bytes().Data(), b_.Bytes().Size(), curve->b, kNumberBytes);
    if (rc != QMK_OK) return rc;

    int32_t seedPresent = 0;
    curve_.GetPresent(kSeedIndex, &seedPresent);
    if (seedPresent != 0) {
        uint32_t seedBits = 0;
        // The call without a buffer fetches the bit count, which is needed to right-align the
        // seed: 160 bits are 20 bytes, written from offset 56. A count above 76 bytes is refused
        // before the second call writes.
        rc = seed_.GetBits(nullptr, &seedBits);
        if (rc != QMK_OK) return rc;
        const uint32_t seedBytes = seedBits / 8;
        if (seedBytes > kNumberBytes) return QMK_E_ENCODING;
        rc = seed_.GetBits(curve->seed + kNumberBytes - seedBytes, &seedBits);
        if (rc != QMK_OK) return rc;
    }

    rc = CopyRightAligned(base_.Bytes().Data(), base_.Bytes().Size(), curve->base, kPointBytes);
    if (rc == QMK_OK) rc = order_.GetUnsigned(curve->order, &length, kNumberBytes);
    if (rc != QMK_OK) return rc;

    int32_t cofactorPresent = 0;
    GetPresent(kCofactorIndex, &cofactorPresent);
    curve->cofactor = kDefaultCofactor;
    if (cofactorPresent != 0) {
        int32_t cofactor = 0;
        rc = cofactor_.GetInt(&cofactor);
        if (rc != QMK_OK) return rc;
        // The record holds the cofactor in 16 bits, so the range is checked before the narrowing
        // cast; 65536 would otherwise turn into 0.
        if (cofactor < 0 || cofactor > kMaxCofactor) return QMK_E_INVALIDARG;
        curve->cofactor = static_cast<uint16_t>(cofactor);
    }
    return QMK_OK;
}

uint32_t UAECParameters::SetParams(const ECCurveRecord* curve) {
    if (curve == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = prime_.SetUnsigned(curve->p, kNumberBytes);
    if (rc != QMK_OK) return rc;

    // The width comes from p without its leading zeros, so a 256-bit prime makes a and b at least
    // 32 bytes even when their values are small.
    const uint32_t width = SignificantBytes(curve->p, kNumberBytes);
    rc = StoreFixedWidth(a_, curve->a, kNumberBytes, width);
    if (rc == QMK_OK) rc = StoreFixedWidth(b_, curve->b, kNumberBytes, width);
    if (rc != QMK_OK) return rc;

    const uint32_t seedBytes = SignificantBytes(curve->seed, kNumberBytes);
    // A record has no flag for the seed, so all zeros stand for none, which is also what GetParams
    // leaves when the seed is absent.
    if (seedBytes == 0) {
        rc = curve_.SetPresent(kSeedIndex, 0);
    } else {
        rc = curve_.SetPresent(kSeedIndex, 1);
        if (rc == QMK_OK) rc = seed_.SetValue(curve->seed + kNumberBytes - seedBytes, seedBytes, 0);
    }
    if (rc != QMK_OK) return rc;

    // An encoded point starts with a non-zero form octet, so stripping the zeros in front recovers
    // exactly its octets, 65 for an uncompressed point on a 256-bit curve. An all-zero base is
    // stored as one zero byte.
    uint32_t baseBytes = SignificantBytes(curve->base, kPointBytes);
    if (baseBytes == 0) baseBytes = 1;
    rc = base_.SetValue(curve->base + kPointBytes - baseBytes, baseBytes);
    if (rc == QMK_OK) rc = order_.SetUnsigned(curve->order, kNumberBytes);
    // The cofactor is written even when it equals the default of 1, so the optional member is
    // present after a successful call.
    if (rc == QMK_OK) rc = cofactor_.SetInt(curve->cofactor);
    if (rc == QMK_OK) rc = SetPresent(kCofactorIndex, 1);
    return rc;
}

// --- UAECParametersEx -----------------------------------------------------------------

UAECParametersEx::UAECParametersEx() {
    uint32_t rc = AddAlternative(asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), 0);
    if (rc == QMK_OK) rc = AddAlternative(asn1::FactoryOf<UAECParameters>(), 0);
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

asn1::ASN1ObjectIdentifier* UAECParametersEx::SelectedName() const {
    return structures::ElementAs<asn1::ASN1ObjectIdentifier>(Selected());
}

UAECParameters* UAECParametersEx::SelectedParameters() const {
    return structures::ElementAs<UAECParameters>(Selected());
}

uint32_t UAECParametersEx::GetParams(ECCurveRecord* curve) {
    if (curve == nullptr) return QMK_E_INVALIDARG;
    // Explicit parameters are read without any provider; from here on a name needs one to be
    // resolved.
    if (UAECParameters* specified = SelectedParameters()) return specified->GetParams(curve);
    asn1::ASN1ObjectIdentifier* name = SelectedName();
    if (name == nullptr) return QMK_E_NOVALUE;

    IIntlCSPCurves* curves = IntlCSPCurvesOf(frame::IntlProvider());
    if (curves == nullptr) return QMK_E_ABSENT;
    char text[QMK_EC_CURVE_OID_CHARS];
    int32_t size = sizeof text;
    uint32_t rc = name->GetValue(text, &size);
    if (rc != QMK_OK) return rc;
    uint32_t index = 0;
    if (curves->FindCurve(text, &index) == 0) return QMK_E_ENCODING;
    // The provider fills a local record, so a failed lookup by name leaves the caller's record
    // untouched, unlike a failure in the explicit branch, which clears it first.
    ECCurveRecord listed;
    if (curves->GetCurve(index, &listed) == 0) return QMK_E_PROVIDER;
    std::memcpy(curve, &listed, sizeof listed);
    return QMK_OK;
}

uint32_t UAECParametersEx::SetSpecified(const ECCurveRecord* curve) {
    if (curve == nullptr) return QMK_E_INVALIDARG;
    Ref<UAECParameters> specified;
    try {
        // The nothrow allocation returns null when memory runs out, but the constructor itself can
        // throw, and that is turned into a return code here.
        specified.Reset(new (std::nothrow) UAECParameters());
    } catch (const QmkException& e) {
        FlushLiveCounts();
        return static_cast<uint32_t>(e.GetCode());
    }
    FlushLiveCounts();
    if (!specified) return QMK_E_OUTOFMEMORY;
    // The new parameters are filled before they are selected, so a record that cannot be stored
    // leaves the earlier selection in place.
    uint32_t rc = specified->SetParams(curve);
    return rc != QMK_OK ? rc : SetValue(specified->Value());
}

uint32_t UAECParametersEx::IsNamedCurve() {
    // The answer is the return code itself: success for a name, 259 for another selection and 257
    // for none.
    if (SelectedName() != nullptr) return QMK_OK;
    return Selected() != nullptr ? QMK_E_ENCODING : QMK_E_NOVALUE;
}

uint32_t UAECParametersEx::GetCurveOID(char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    asn1::ASN1ObjectIdentifier* name = SelectedName();
    if (name == nullptr) return Selected() != nullptr ? QMK_E_ENCODING : QMK_E_NOVALUE;
    // The buffer size is assumed, not passed in: the caller must provide QMK_EC_CURVE_OID_CHARS
    // characters.
    int32_t size = QMK_EC_CURVE_OID_CHARS;
    return name->GetValue(text, &size);
}

uint32_t UAECParametersEx::SetCurveOID(const char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1ObjectIdentifier> name(new (std::nothrow) asn1::ASN1ObjectIdentifier());
    if (!name) return QMK_E_OUTOFMEMORY;
    uint32_t rc = name->SetValue(text);
    return rc != QMK_OK ? rc : SetValue(name.Get());
}

uint32_t UAECParametersEx::SetNamedOrSpecified(const ECCurveRecord* curve) {
    if (curve == nullptr) return QMK_E_INVALIDARG;
    char oid[QMK_INTLCSP_OID_CHARS];
    // Any failed search leads to the explicit form, whether no curve matched, no provider is
    // registered or the provider gave no identifier. A failure of SetCurveOID itself is returned
    // and does not fall back.
    if (FindNamedCurve(frame::IntlProvider(), *curve, oid) == QMK_OK) return SetCurveOID(oid);
    return SetSpecified(curve);
}

}  // namespace qmk::national
