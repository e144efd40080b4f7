/*
 * Reads and writes lists of access descriptions, each a method identifier paired with a URI. The
 * list class finds an entry by index, or makes a new one, and leaves the texts to the entry's own
 * Get and Set. A new entry joins the list only after both of its texts were accepted.
 */
#include "national/certs/info_access.h"

#include "national/certs/ext_support.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

constexpr int32_t kMembers = 2;

}  // namespace

// ---- UAAccDescr -------------------------------------------------------------

UAAccDescr::UAAccDescr() : Structure(kMembers) {
    // The order of these calls is the order of the fields in the SEQUENCE, and their number must
    // agree with kMembers.
    Member(*this, method_);
    Member(*this, location_);
}

uint32_t UAAccDescr::Get(qmk_wchar_t* uri, char* methodOID) {
    if (uri == nullptr || methodOID == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = method_.GetValue(oid, &size);
    if (rc == QMK_OK) rc = CopyBoundedText(oid, methodOID);
    if (rc != QMK_OK) return rc;
    int32_t type = 0;
    // The null text asks for the type alone, so a name of another form is refused before `uri` is
    // written. methodOID is already filled by then.
    rc = location_.GetName(&type, nullptr);
    if (rc != QMK_OK) return rc;
    if (type != QMK_GENERAL_NAME_URI) return QMK_E_ENCODING;
    // The name bounds the text to kExtTextUnits units with its terminator.
    return location_.GetName(&type, uri);
}

uint32_t UAAccDescr::Set(const qmk_wchar_t* uri, const char* methodOID) {
    uint32_t rc = method_.SetValue(methodOID);
    return rc != QMK_OK ? rc : location_.SetName(QMK_GENERAL_NAME_URI, uri);
}

uint32_t UAAccDescr::Clone(int32_t iid, void** out) {
    return CloneWith(
        [this]() -> IQmkInterface* {
            Ref<asn1::ASN1Sequence> copy(new asn1::ASN1Sequence(kMembers));
            // A description that carries a tag of its own keeps it in the copy.
            copy->SetTag(TagWord());
            Ref<asn1::ASN1ObjectIdentifier> method(new asn1::ASN1ObjectIdentifier(method_));
            Ref<asn1::ASN1Choice> location(
                new asn1::ASN1Choice(static_cast<const asn1::ASN1Choice&>(location_)));
            uint32_t rc = copy->AddMember(asn1::TypeOf(method.Get()), 0);
            if (rc == QMK_OK) rc = copy->AddMember(asn1::TypeOf(location.Get()), 0);
            // The lambda returns a pointer and has no result code, so a failure leaves as an
            // exception, and the Refs release the partly built copy.
            if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
            return asn1::TypeOf(copy.Detach());
        },
        iid, out);
}

// ---- UAInfoAccess -----------------------------------------------------------

UAInfoAccess::UAInfoAccess() {
    // Elements the list creates itself are then UAAccDescr objects, which the cast in Get relies
    // on.
    SetNewElementType(asn1::FactoryOf<UAAccDescr>(), 0);
}

uint32_t UAInfoAccess::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAInfoAccess::Get(int32_t index, qmk_wchar_t* uri, char* methodOID) {
    auto* description = dynamic_cast<UAAccDescr*>(ElementAt(index));
    // One test covers both a null element and an element of another class.
    if (description == nullptr) return QMK_E_INVALIDARG;
    return description->Get(uri, methodOID);
}

uint32_t UAInfoAccess::Add(const qmk_wchar_t* uri, const char* methodOID) {
    return Insert(ElementCount(), uri, methodOID);
}

uint32_t UAInfoAccess::Insert(int32_t index, const qmk_wchar_t* uri, const char* methodOID) {
    // An index equal to the count appends: with two entries 0, 1 and 2 are accepted and 3 is
    // refused.
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    Ref<UAAccDescr> description;
    uint32_t rc = MakeObject(&description);
    if (rc == QMK_OK) rc = description->Set(uri, methodOID);
    return rc != QMK_OK ? rc : asn1::ASN1CollectionOf::Insert(description->Value(), index);
}

}  // namespace qmk::national
