/*
 * Builds a signer's record and keeps its two attribute sets usable whether or not the input
 * carried them. Each set is a choice holding a list, and the attribute_set functions fetch that
 * list anew on each call and work on it. The constructor and AfterDecode make sure a list is
 * selected, which those functions rely on. Adding or removing attributes leaves the presence flags
 * alone; BeforeEncode brings them in line with the lists.
 */
#include "structures/cms/signer_info.h"

#include <cstring>

#include "structures/cms/identifiers.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attributes.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 7;
constexpr int32_t kVersion = 1;
constexpr int32_t kSignedExplicit = 0x180;    // [0] EXPLICIT
constexpr int32_t kSignedImplicit = 0x80;     // [0] IMPLICIT
constexpr int32_t kUnsignedExplicit = 0x181;  // [1] EXPLICIT
constexpr int32_t kUnsignedImplicit = 0x81;   // [1] IMPLICIT

// Puts a new empty list of `create` under `tagWord` into `set`; the code
// of the first step that fails.
uint32_t SelectEmptyList(asn1::ASN1Choice& set, QmkCreateFunction create, int32_t tagWord) {
    Ref<IASN1Type> list;
    uint32_t rc = list.Create(create, QMK_IID_IASN1Type);
    // The list gets its tag word before it enters the choice; callers pass the word the implicit
    // alternative is declared with.
    if (rc == QMK_OK) rc = list->SetTag(tagWord);
    return rc != QMK_OK ? rc : set.SetValue(list.Get());
}

// Both forms of `create`, explicit first, and a new empty implicit list.
void SetForms(asn1::ASN1Choice& set, QmkCreateFunction create, int32_t explicitTag,
              int32_t implicitTag) {
    // A factory setter can run again after the constructor, so the forms of the earlier class are
    // dropped first; otherwise they would stay beside the new ones.
    ThrowOnFailure(set.ClearAlternatives());
    ThrowOnFailure(set.AddAlternative(create, explicitTag));
    ThrowOnFailure(set.AddAlternative(create, implicitTag));
    // Whatever code the list creation gives, the caller sees out of memory.
    if (SelectEmptyList(set, create, implicitTag) != QMK_OK) throw QmkException(QMK_E_OUTOFMEMORY);
}

// The presence of an attribute set: as decoded while unchanged, else
// present iff it holds an attribute.
uint32_t MarkSetPresent(asn1::ASN1Collection& parent, asn1::ASN1Choice& set, int32_t count) {
    const int32_t index = MemberIndex(parent, set);
    int32_t present = 0;
    // A set decoded as present but empty stays present while unchanged, although its count is 0,
    // so re-encoding does not drop it. A set absent from the input fails the present test and
    // follows the count: 0 keeps it absent, one added attribute makes it present.
    if (parent.GetPresent(index, &present) == QMK_OK && present != 0 && set.RawCurrent())
        return QMK_OK;
    return parent.SetPresent(index, count > 0 ? 1 : 0);
}

}  // namespace

namespace attribute_set {

namespace {

uint32_t List(asn1::ASN1Choice& set, Ref<IX509Attributes>* list) {
    return set.GetValue(QMK_IID_IX509Attributes, list->Out());
}

// Walks the attributes from index 0: stops at the n-th one typed `oid`
// (its index in `*index`, 0), else gives 11; a negative n counts them all
// into `*matches`.
uint32_t Search(asn1::ASN1Choice& set, const char* oid, int32_t n, int32_t* index,
                int32_t* matches) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    int32_t count = 0;
    if (rc == QMK_OK) rc = list->GetCount(&count);
    if (rc != QMK_OK) return rc;
    int32_t seen = 0;
    // With types A, B, A and n = 1, a search for A passes index 0 (seen becomes 1), skips B and
    // stops at index 2. With n = -1 the test against seen cannot hold, so the walk reaches the end
    // with seen = 2.
    for (int32_t i = 0; i < count; ++i) {
        Ref<IX509Attribute> attribute;
        rc = list->GetAttribute(i, attribute.Out());
        char type[kIdentifierTextSize];
        // GetType takes the size by pointer, so it is set back to the full buffer for each
        // attribute.
        int32_t size = kIdentifierTextSize;
        if (rc == QMK_OK) rc = attribute->GetType(type, &size);
        // An attribute that cannot be read ends the search with its code instead of being skipped,
        // so a count is never partial.
        if (rc != QMK_OK) return rc;
        if (std::strcmp(type, oid) != 0) continue;
        if (seen == n) {
            *index = i;
            return QMK_OK;
        }
        ++seen;
    }
    if (matches != nullptr) *matches = seen;
    return QMK_E_ABSENT;
}

}  // namespace

uint32_t Count(asn1::ASN1Choice& set, int32_t* count) {
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->GetCount(count);
}

uint32_t Get(asn1::ASN1Choice& set, int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->GetAttribute(index, reinterpret_cast<IX509Attribute**>(out));
}

uint32_t GetByType(asn1::ASN1Choice& set, const char* oid, int32_t n, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    // The match is left to the list's own lookup by type; Search serves the callers that need an
    // index or a count.
    return rc != QMK_OK ? rc
                        : list->GetAttributeByOID(oid, n, reinterpret_cast<IX509Attribute**>(out));
}

uint32_t CountOfType(asn1::ASN1Choice& set, const char* oid, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = 0;
    int32_t unused = 0;
    // A counting walk that succeeds ends in QMK_E_ABSENT, which is turned into QMK_OK below, also
    // when nothing matched. On another failure the count stays 0.
    uint32_t rc = Search(set, oid, -1, &unused, count);
    return rc == QMK_E_ABSENT ? QMK_OK : rc;
}

uint32_t Find(asn1::ASN1Choice& set, const char* oid, int32_t n, int32_t* index) {
    // A negative n would switch Search to counting, so it is refused here.
    if (index == nullptr || n < 0) return QMK_E_INVALIDARG;
    return Search(set, oid, n, index, nullptr);
}

uint32_t Add(asn1::ASN1Choice& set, IQmkInterface* attribute) {
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->AddAttribute(attribute);
}

uint32_t Remove(asn1::ASN1Choice& set, int32_t index) {
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->RemoveAttribute(index);
}

uint32_t RemoveAll(asn1::ASN1Choice& set) {
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->RemoveAllAttributes();
}

uint32_t Sort(asn1::ASN1Choice& set) {
    Ref<IX509Attributes> list;
    uint32_t rc = List(set, &list);
    return rc != QMK_OK ? rc : list->Sort();
}

}  // namespace attribute_set

CMSSignerInfo::CMSSignerInfo()
    : Structure(kMembers),
      sid_(asn1::FactoryOf<CMSRecipID>()),
      digestAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, version_);
    Member(*this, sid_);
    Member(*this, digestAlgorithm_);
    // The two attribute sets are registered without a tag, because each form in the choice brings
    // its own.
    Member(*this, signedAttrs_, {.presence = Presence::kOptionalAbsent});
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
    Member(*this, unsignedAttrs_, {.presence = Presence::kOptionalAbsent});
    SetSignedAttributesFactory(asn1::FactoryOf<X509Attributes>());
    SetUnsignedAttributesFactory(asn1::FactoryOf<X509Attributes>());
    ThrowOnFailure(version_.SetNewSmall(kVersion));
}

void CMSSignerInfo::SetSignedAttributesFactory(QmkCreateFunction create) {
    SetForms(signedAttrs_, create, kSignedExplicit, kSignedImplicit);
    // Kept for AfterDecode, which may need another empty list of the same class; stored only once
    // the forms are in place.
    signedFactory_ = create;
}

void CMSSignerInfo::SetUnsignedAttributesFactory(QmkCreateFunction create) {
    SetForms(unsignedAttrs_, create, kUnsignedExplicit, kUnsignedImplicit);
    unsignedFactory_ = create;
}

uint32_t CMSSignerInfo::AfterDecode() {
    uint32_t rc = QMK_OK;
    // An absent set leaves its choice with nothing selected. The new list does not mark the set as
    // present, so an untouched object still encodes without it.
    if (signedAttrs_.Selected() == nullptr)
        rc = SelectEmptyList(signedAttrs_, signedFactory_, kSignedImplicit);
    if (rc == QMK_OK && unsignedAttrs_.Selected() == nullptr)
        rc = SelectEmptyList(unsignedAttrs_, unsignedFactory_, kUnsignedImplicit);
    return rc;
}

uint32_t CMSSignerInfo::BeforeEncode() {
    int32_t count = 0;
    // The signed set is only counted and marked here, never sorted: a new order at this point
    // could differ from the one that was hashed. The same count variable then serves the unsigned
    // set.
    uint32_t rc = GetSignedAttributeCount(&count);
    if (rc == QMK_OK) rc = MarkSetPresent(*this, signedAttrs_, count);
    if (rc == QMK_OK) rc = GetUnsignedAttributeCount(&count);
    if (rc != QMK_OK) return rc;
    // Sorting a decoded, unchanged set would drop the bytes it came as.
    if (count > 0 && !unsignedAttrs_.RawCurrent()) rc = SortUnsignedAttributes();
    return rc != QMK_OK ? rc : MarkSetPresent(*this, unsignedAttrs_, count);
}

uint32_t CMSSignerInfo::GetSignatureValue(uint8_t* buf, uint32_t* len) {
    if (len == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1OctetString> value;
    if (MakeObject(&value) != QMK_OK) return QMK_E_OUTOFMEMORY;
    // The signature field's contents are themselves read as an encoded OCTET STRING, whereas
    // GetSignature returns them as they are. Contents 04 02 AA BB give the value AA BB.
    const asn1::WipedBytes& octets = signature_.Bytes();
    uint32_t used = 0;
    uint32_t rc = value->Decode(octets.Data(), octets.Size(), &used);
    // The inner encoding must fill the field: 04 02 AA BB 00 uses 4 of 5 bytes and is refused.
    if (rc == QMK_OK && used != octets.Size()) rc = QMK_E_ENCODING;
    return rc != QMK_OK ? rc : value->GetValue(buf, len);
}

}  // namespace qmk::structures
