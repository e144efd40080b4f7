/*
 * Reads and writes the URLs of distribution points at two levels. A point keeps its
 * distributionPoint as an undecoded element and uses fullName_ as scratch space: readers decode
 * the element into it afresh on each call, and SetURL fills it and encodes it back. The list above
 * numbers the names of its points in one run and passes each request to the point that holds the
 * name. Since even the read calls overwrite the scratch list, they are not free of side effects.
 */
#include "national/certs/crl_distr_points.h"

#include "asn1/bit_string.h"
#include "asn1/string.h"
#include "national/certs/ext_support.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/general_name.h"
#include "structures/x509/general_names.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;

// Must equal the number of Member calls in the UADistrPoint constructor; fullName_ is not counted.
constexpr int32_t kMembers = 3;
// In these tag words an EXPLICIT tag is the IMPLICIT one plus 0x100, and the low bits carry the
// number: 0x82 and 0x182 both stand for [2].
constexpr int32_t kPointTag = 0x180;         // [0] EXPLICIT
constexpr int32_t kFullNameTag = 0x80;       // [0] IMPLICIT
constexpr int32_t kReasonsImplicit = 0x81;   // [1] IMPLICIT ReasonFlags
constexpr int32_t kReasonsExplicit = 0x181;  // [1] EXPLICIT element
constexpr int32_t kIssuerImplicit = 0x82;    // [2] IMPLICIT GeneralNames
constexpr int32_t kIssuerExplicit = 0x182;   // [2] EXPLICIT element
constexpr int32_t kUriTag = 0x86;            // uniformResourceIdentifier

using structures::Alternative;
using structures::Presence;

// Each tagged field is read in both forms: IMPLICIT as written, EXPLICIT
// kept as the element it wraps.
constexpr Alternative kReasonsForms[] = {
    {asn1::FactoryOf<asn1::ASN1BitString>(), kReasonsImplicit},
    {asn1::FactoryOf<asn1::ASN1Any>(), kReasonsExplicit},
};
constexpr Alternative kIssuerForms[] = {
    {asn1::FactoryOf<structures::X509GeneralNames>(), kIssuerImplicit},
    {asn1::FactoryOf<asn1::ASN1Any>(), kIssuerExplicit},
};

}  // namespace

// ---- UADistrPoint -----------------------------------------------------------

UADistrPoint::UADistrPoint() : Structure(kMembers) {
    // No presence is given here, unlike the two fields below, which makes this member the required
    // one.
    Member(*this, point_, {.tag = kPointTag});
    Member(*this, reasons_, {.presence = Presence::kOptionalAbsent, .alternatives = kReasonsForms});
    Member(*this, issuer_, {.presence = Presence::kOptionalAbsent, .alternatives = kIssuerForms});
    // The full name is decoded out of the point on demand, not a member.
    fullName_.SetNewElementType(asn1::FactoryOf<structures::X509GeneralName>(), 0);
    // A fullName without names is not valid GeneralNames, so the least count is one.
    fullName_.SetMinCountOf(1);
    structures::ThrowOnFailure(fullName_.SetTag(kFullNameTag));
    Own(fullName_);
}

uint32_t UADistrPoint::SetURL(const char* url) {
    qmk_wchar_t wide[kExtTextUnits];
    uint32_t rc = AnsiToWideBounded(url, wide);
    if (rc != QMK_OK) return rc;
    Ref<structures::X509GeneralName> name;
    rc = MakeObject(&name);
    if (rc == QMK_OK) rc = name->SetName(QMK_GENERAL_NAME_URI, wide);
    if (rc != QMK_OK) return rc;
    // Cleared only after the new name is complete, and point_ is written last, so a refused URL
    // leaves the stored point as it was.
    fullName_.Clear();
    rc = fullName_.Insert(name->Value(), 0);
    return rc != QMK_OK ? rc : point_.SetFrom(asn1::TypeOf(&fullName_));
}

uint32_t UADistrPoint::LoadFullName() {
    return point_.DecodeInto(asn1::TypeOf(&fullName_));
}

// Counts names of every form, not just URIs, so that the indexes match those of GetURLAt.
uint32_t UADistrPoint::GetURLCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = LoadFullName();
    if (rc != QMK_OK) return rc;
    *count = fullName_.ElementCount();
    return QMK_OK;
}

// With a null text only the length is reported. It leaves out the NUL, so the caller's buffer
// needs one byte more; the incoming *length is not read as a capacity.
uint32_t UADistrPoint::GetURLAt(int32_t index, char* text, int32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = LoadFullName();
    if (rc != QMK_OK) return rc;
    auto* name = dynamic_cast<structures::X509GeneralName*>(fullName_.ElementAt(index));
    if (name == nullptr) return QMK_E_INVALIDARG;
    IASN1Type* value = name->Selected();
    int32_t tagWord = 0;
    // The tag is checked before the cast because other name forms, such as a DNS name, are strings
    // too.
    if (value != nullptr && value->GetTag(&tagWord) == QMK_OK && tagWord == kUriTag) {
        auto* uri = dynamic_cast<asn1::ASN1String*>(value);
        if (uri != nullptr) {
            *length = static_cast<int32_t>(uri->Length());
            if (text != nullptr) WideToAnsiExact(uri->Chars(), uri->Length(), text);
            return QMK_OK;
        }
    }
    // Another name form: no text of its own.
    *length = 1;
    if (text != nullptr) text[0] = '\0';
    return QMK_OK;
}

// ---- UACRLDistrPoints -------------------------------------------------------

UACRLDistrPoints::UACRLDistrPoints() {
    SetNewElementType(asn1::FactoryOf<UADistrPoint>(), 0);
    SetMinCountOf(1);
}

// The callers here stay below ElementCount() and use the result without a null test.
UADistrPoint* UACRLDistrPoints::PointAt(int32_t index) const {
    return dynamic_cast<UADistrPoint*>(ElementAt(index));
}

// The sum is stored only when all points could be read; one that fails to decode ends the count
// and leaves *count untouched.
uint32_t UACRLDistrPoints::GetURLCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    int32_t total = 0;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        int32_t names = 0;
        uint32_t rc = PointAt(i)->GetURLCount(&names);
        if (rc != QMK_OK) return rc;
        total += names;
    }
    *count = total;
    return QMK_OK;
}

// Walks the points, taking each one's name count off the index. With points of 2 and 3 names,
// index 3 becomes 1 in the second point, while index 5 runs past the end and gives
// QMK_E_NOELEMENT. A negative index is refused first, since it would pass the comparison with
// names at once.
uint32_t UACRLDistrPoints::GetURL(int32_t index, char* text, int32_t* length) {
    if (index < 0) return QMK_E_INVALIDARG;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        UADistrPoint* point = PointAt(i);
        int32_t names = 0;
        uint32_t rc = point->GetURLCount(&names);
        if (rc != QMK_OK) return rc;
        if (index < names) return point->GetURLAt(index, text, length);
        index -= names;
    }
    return QMK_E_NOELEMENT;
}

uint32_t UACRLDistrPoints::AddPoint(const char* url) {
    return InsertPoint(url, ElementCount());
}

uint32_t UACRLDistrPoints::InsertPoint(const char* url, int32_t index) {
    // An index equal to the count is allowed and appends, which is what AddPoint relies on.
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    Ref<UADistrPoint> point;
    uint32_t rc = MakeObject(&point);
    // The URL is set before the insertion, so a bad one never leaves an empty point in the list.
    if (rc == QMK_OK) rc = point->SetURL(url);
    return rc != QMK_OK ? rc : Insert(point->Value(), index);
}

}  // namespace qmk::national
