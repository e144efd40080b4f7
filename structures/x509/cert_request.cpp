/*
 * Assembles a certification request from nested embedded members and implements its attribute
 * operations. The constructor registers each member with its parent sequence, sets the version and
 * installs the attribute class. Methods that work on the attribute list share one path:
 * ChosenAttributes fetches the chosen value of the CHOICE, then a list helper acts on it.
 * SetAttributesFactory decides the class of that value; SetAttributesExplicit changes only its
 * tag.
 */
#include "structures/x509/cert_request.h"

#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;
constexpr int32_t kInfoMembers = 4;
constexpr int32_t kKeyInfoMembers = 2;

constexpr int32_t kAttributesImplicit = 0x80;  // [0] IMPLICIT
// The explicit word is the implicit one plus 0x100: 0x80 + 0x100 = 0x180.
constexpr int32_t kAttributesExplicit = 0x180;  // [0] EXPLICIT
constexpr int32_t kVersion1 = 0;

}  // namespace

PKCS10CertRequest::PKCS10CertRequest()
    : Structure(kMembers),
      info_(kInfoMembers),
      keyInfo_(kKeyInfoMembers),
      keyAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    // The order of registration within each parent is the order of its fields in the encoding.
    // info_ gets version, subject, key info and attributes, the 4 of kInfoMembers; the two
    // keyInfo_ lines in between fill the nested sequence and do not count there.
    Member(*this, info_);
    Member(info_, version_);
    Member(info_, subject_);
    Member(info_, keyInfo_);
    Member(keyInfo_, keyAlgorithm_);
    Member(keyInfo_, publicKey_);
    Member(info_, attributes_);
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
    // A constructor cannot return a code, so a failure here leaves as an exception.
    ThrowOnFailure(version_.SetNewSmall(kVersion1));
    ThrowOnFailure(SetAttributesFactory(asn1::FactoryOf<X509Attributes>()));
}

uint32_t PKCS10CertRequest::SetAttributesFactory(QmkCreateFunction create) {
    if (create == nullptr) return QMK_E_INVALIDARG;
    // The old alternatives go first, so the choice ends up with one class under two tags. IMPLICIT
    // is added before EXPLICIT because decoding tries them in that order.
    uint32_t rc = attributes_.ClearAlternatives();
    if (rc == QMK_OK) rc = attributes_.AddAlternative(create, kAttributesImplicit);
    if (rc == QMK_OK) rc = attributes_.AddAlternative(create, kAttributesExplicit);
    if (rc != QMK_OK) return rc;
    Ref<IASN1Type> value;
    rc = value.Create(create, QMK_IID_IASN1Type);
    // Tagged before it is handed over, so the value already carries the tag of one of the two
    // alternatives when the choice receives it.
    if (rc == QMK_OK) rc = value->SetTag(kAttributesExplicit);
    return rc != QMK_OK ? rc : attributes_.SetValue(value.Get());
}

uint32_t PKCS10CertRequest::SetAttributesExplicit(int32_t isExplicit) {
    Ref<IASN1Type> value;
    uint32_t rc = attributes_.GetValue(QMK_IID_IASN1Type, value.Out());
    if (rc != QMK_OK) return rc;
    // Acts on the held value itself, so the attributes in it are kept.
    return value->SetTag(isExplicit != 0 ? kAttributesExplicit : kAttributesImplicit);
}

// `*list` is a plain pointer that relies on the reference in `*holder`, so a caller must keep the
// holder in scope until its list call has returned.
uint32_t PKCS10CertRequest::ChosenAttributes(Ref<IX509Attributes>* holder, X509Attributes** list) {
    uint32_t rc = attributes_.GetValue(QMK_IID_IX509Attributes, holder->Out());
    if (rc != QMK_OK) return rc;
    *list = dynamic_cast<X509Attributes*>(holder->Get());
    // A value can answer for the interface and still be of another class; the cast keeps such a
    // value away from the list helpers.
    return *list != nullptr ? QMK_OK : QMK_E_NOINTERFACE;
}

uint32_t PKCS10CertRequest::GetAttributeCount(int32_t* count) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::Count(*list, count);
}

uint32_t PKCS10CertRequest::GetAttribute(int32_t index, IX509Attribute** out) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::Get(*list, index, out);
}

uint32_t PKCS10CertRequest::GetAttributeByOID(const char* oid, int32_t occurrence,
                                              IX509Attribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    // The search turns the occurrence into an index and GetAttribute then reads that index. When
    // the search fails, the caller's pointer stays null.
    uint32_t rc = FindAttribute(oid, occurrence, &index);
    return rc != QMK_OK ? rc : GetAttribute(index, out);
}

uint32_t PKCS10CertRequest::CountAttributes(const char* oid, int32_t* count) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::CountOf(*list, oid, count);
}

uint32_t PKCS10CertRequest::FindAttribute(const char* oid, int32_t occurrence, int32_t* index) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::Find(*list, oid, occurrence, index);
}

uint32_t PKCS10CertRequest::AddAttribute(IQmkInterface* attribute) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::Add(*list, attribute);
}

uint32_t PKCS10CertRequest::RemoveAttribute(int32_t index) {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::Remove(*list, index);
}

uint32_t PKCS10CertRequest::RemoveAllAttributes() {
    Ref<IX509Attributes> holder;
    X509Attributes* list = nullptr;
    uint32_t rc = ChosenAttributes(&holder, &list);
    return rc != QMK_OK ? rc : Attributes::RemoveAll(*list);
}

// Asks only for the general ASN.1 interface, so it does not depend on the X509Attributes class
// that ChosenAttributes insists on.
uint32_t PKCS10CertRequest::GetAttributes(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IASN1Type> value;
    uint32_t rc = attributes_.GetValue(QMK_IID_IASN1Type, value.Out());
    return rc != QMK_OK ? rc : value->QueryInterface(QMK_IID_IQmkInterface, out);
}

}  // namespace qmk::structures
