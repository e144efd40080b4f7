/*
 * Manages a certificate policy list of three levels: UACertPolicies holds UAPolicyInfo elements,
 * each with an identifier and an optional list of UAPolicyQualifier, which pairs an identifier
 * with a value of open type. Searches on both levels compare identifiers as text and stop at the
 * first match. GetCPS chains them: it finds the policy, then its qualifier under kCpsQualifierOid,
 * and reads that as an IA5 string. New policies go through InsertNew, which completes the object
 * before the list receives it.
 */
#include "national/certs/cert_policies.h"

#include <cstring>

#include "asn1/string.h"
#include "national/certs/ext_support.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;

constexpr int32_t kQualifierMembers = 2;
constexpr int32_t kPolicyMembers = 2;

// 0 and `*same` when the identifier's text equals `oid`; the getter's code.
uint32_t SameOid(asn1::ASN1ObjectIdentifier& id, const char* oid, bool* same) {
    // The comparison is on exact text with no normalizing: an identifier that reads 1.2.3 matches
    // "1.2.3" but not "1.2.03".
    char text[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = id.GetValue(text, &size);
    if (rc != QMK_OK) return rc;
    *same = std::strcmp(text, oid) == 0;
    return QMK_OK;
}

}  // namespace

// ---- UAPolicyQualifier ------------------------------------------------------

UAPolicyQualifier::UAPolicyQualifier() : Structure(kQualifierMembers) {
    Member(*this, id_);
    Member(*this, qualifier_);
}

uint32_t UAPolicyQualifier::Set(const char* oid, IQmkInterface* value) {
    // Checked ahead of the identifier, so a missing value leaves the qualifier as it was.
    if (value == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = id_.SetValue(oid);
    return rc != QMK_OK ? rc : accessors::SetFrom(qualifier_, value);
}

// The caller's buffer has no size argument. The text is read into a local buffer first and then
// copied with a bound, so a failing read does not touch oid.
uint32_t UAPolicyQualifier::GetOID(char* oid) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    char text[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = id_.GetValue(text, &size);
    return rc != QMK_OK ? rc : CopyBoundedText(text, oid);
}

// The caller chooses the class to decode into; nothing here compares that choice with the
// qualifier's identifier.
uint32_t UAPolicyQualifier::GetValueAs(QmkCreateFunction create, int32_t iid, void** out) {
    return qualifier_.GetValueAs(create, 0, iid, out);
}

// ---- UAPolicyInfo -----------------------------------------------------------

UAPolicyInfo::UAPolicyInfo() : Structure(kPolicyMembers) {
    Member(*this, id_);
    // Naming the element class makes decoded entries UAPolicyQualifier objects, which the casts in
    // FindQualifier and GetQualifierAs depend on.
    Member(*this, qualifiers_,
           {.presence = structures::Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UAPolicyQualifier>()});
}

// The list is marked present only after the insert worked, so a failed first add leaves it absent.
// Duplicates are not refused: a second qualifier with the same identifier is stored, but
// FindQualifier keeps giving the first.
uint32_t UAPolicyInfo::AddQualifier(const char* qualifierOID, IQmkInterface* value) {
    Ref<UAPolicyQualifier> qualifier;
    uint32_t rc = MakeObject(&qualifier);
    if (rc == QMK_OK) rc = qualifier->Set(qualifierOID, value);
    if (rc == QMK_OK) rc = qualifiers_.Insert(qualifier->Value(), qualifiers_.ElementCount());
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, qualifiers_, true);
}

uint32_t UAPolicyInfo::FindQualifier(const char* qualifierOID, int32_t* index) {
    if (qualifierOID == nullptr) return QMK_E_INVALIDARG;
    // Only a list that is present holds qualifiers of this value.
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, qualifiers_, &present);
    if (rc != QMK_OK) return rc;
    if (present == 0) return QMK_E_ABSENT;
    for (int32_t i = 0; i < qualifiers_.ElementCount(); ++i) {
        auto* qualifier = dynamic_cast<UAPolicyQualifier*>(qualifiers_.ElementAt(i));
        // An element of another class ends the search with an error and is not skipped.
        if (qualifier == nullptr) return QMK_E_INVALIDARG;
        bool same = false;
        rc = SameOid(qualifier->Id(), qualifierOID, &same);
        if (rc != QMK_OK) return rc;
        if (same) {
            // A null index turns the call into a plain test for existence.
            if (index != nullptr) *index = i;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

uint32_t UAPolicyInfo::GetQualifierAs(const char* qualifierOID, QmkCreateFunction create,
                                      int32_t iid, void** out) {
    int32_t index = 0;
    uint32_t rc = FindQualifier(qualifierOID, &index);
    if (rc != QMK_OK) return RefuseInterface(out, rc);
    // Needs no null check: FindQualifier has just made the same cast on this element.
    auto* qualifier = dynamic_cast<UAPolicyQualifier*>(qualifiers_.ElementAt(index));
    return qualifier->GetValueAs(create, iid, out);
}

// ---- UACertPolicies ---------------------------------------------------------

UACertPolicies::UACertPolicies() {
    SetNewElementType(asn1::FactoryOf<UAPolicyInfo>(), 0);
    SetMinCountOf(1);
}

// Only the extended interface is answered here; other ids, and a null out, go to the base class.
uint32_t UACertPolicies::QueryInterface(int32_t iid, void** out) {
    if (out != nullptr && iid == QMK_IID_IUACertPoliciesEx)
        return GiveInterface<IUACertPoliciesEx>(this, out);
    return Structure::QueryInterface(iid, out);
}

uint32_t UACertPolicies::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

// The pointer is borrowed from the list and must not be released. It is null when the element is
// missing or of another class, which GetPolicy reports as QMK_E_INVALIDARG.
UAPolicyInfo* UACertPolicies::PolicyAt(int32_t index) const {
    return dynamic_cast<UAPolicyInfo*>(ElementAt(index));
}

uint32_t UACertPolicies::GetPolicy(int32_t index, char* oid, int32_t* size) {
    UAPolicyInfo* policy = PolicyAt(index);
    return policy == nullptr ? QMK_E_INVALIDARG : policy->GetPolicyOID(oid, size);
}

uint32_t UACertPolicies::AddPolicy(const char* oid) {
    return InsertNew(oid, nullptr, ElementCount());
}

uint32_t UACertPolicies::InsertPolicy(const char* oid, int32_t index) {
    return InsertNew(oid, nullptr, index);
}

// Without a match *index keeps its old value, so callers have to go by the return code.
uint32_t UACertPolicies::FindPolicy(const char* oid, int32_t* index) {
    if (oid == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        char text[kIdentifierTextSize];
        int32_t size = kIdentifierTextSize;
        uint32_t rc = GetPolicy(i, text, &size);
        if (rc != QMK_OK) return rc;
        if (std::strcmp(text, oid) == 0) {
            *index = i;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

uint32_t UACertPolicies::AddPolicyWithCPS(const char* oid, const qmk_wchar_t* cpsURI) {
    // Null has to be refused here, since InsertNew takes it to mean a policy without a CPS
    // qualifier.
    if (cpsURI == nullptr) return QMK_E_INVALIDARG;
    return InsertNew(oid, cpsURI, ElementCount());
}

uint32_t UACertPolicies::GetCPS(const char* oid, qmk_wchar_t* cpsURI) {
    if (cpsURI == nullptr) return QMK_E_INVALIDARG;
    int32_t index = 0;
    uint32_t rc = FindPolicy(oid, &index);
    if (rc != QMK_OK) return rc;
    Ref<IASN1String> uri;
    // PolicyAt cannot give null for this index: FindPolicy read the policy's identifier through
    // the same call.
    rc = PolicyAt(index)->GetQualifierAs(kCpsQualifierOid, asn1::FactoryOf<asn1::ASN1IA5String>(),
                                         QMK_IID_IASN1String, uri.Out());
    if (rc != QMK_OK) return rc;
    int32_t count = 0;
    // This first call fetches only the length. A count equal to kExtTextUnits still passes the
    // check below; one more gives QMK_E_SIZE before the caller's buffer is written.
    rc = uri->GetValue(nullptr, &count);
    if (rc != QMK_OK) return rc;
    // No size query here: the caller's buffer holds kExtTextUnits units.
    if (count > static_cast<int32_t>(kExtTextUnits)) return QMK_E_SIZE;
    return uri->GetValue(cpsURI, &count);
}

// An index equal to the count appends. The policy is built completely, with its qualifier if a URI
// is given, before Insert runs, so a bad identifier or URI leaves the list unchanged and the
// unfinished object goes away with its Ref.
uint32_t UACertPolicies::InsertNew(const char* oid, const qmk_wchar_t* cpsURI, int32_t index) {
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    Ref<UAPolicyInfo> policy;
    uint32_t rc = MakeObject(&policy);
    if (rc == QMK_OK) rc = policy->SetPolicyOID(oid);
    if (rc != QMK_OK) return rc;
    if (cpsURI != nullptr) {
        Ref<asn1::ASN1IA5String> uri;
        rc = MakeObject(&uri);
        if (rc == QMK_OK) rc = uri->SetValue(cpsURI);
        if (rc == QMK_OK) rc = policy->AddQualifier(kCpsQualifierOid, asn1::TypeOf(uri.Get()));
        if (rc != QMK_OK) return rc;
    }
    return Insert(policy->Value(), index);
}

}  // namespace qmk::national
