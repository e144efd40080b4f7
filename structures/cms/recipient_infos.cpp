/*
 * Sets up the two kinds of CMS recipient info, key transport and key agreement, and the CHOICE
 * that holds either. The constructors register the members in order and give each version its
 * default. The setters then fix the tags, and for key transport also the version, to suit what the
 * caller passes in. The CHOICE keeps its own table of factories so that GetType() can tell which
 * kind is selected.
 */
#include "structures/cms/recipient_infos.h"

#include "structures/cms/identifiers.h"
#include "structures/x509/algorithm.h"

namespace qmk::structures {

namespace {

constexpr int32_t kKeyTransMembers = 4;
constexpr int32_t kKeyAgreeMembers = 5;
constexpr int32_t kRecipEncKeyMembers = 2;
constexpr int32_t kKeyTransVersion = 0;
constexpr int32_t kKeyTransVersionByKeyId = 2;
constexpr int32_t kKeyAgreeVersion = 3;
// The EXPLICIT words differ from the IMPLICIT ones by 0x100: 0x181 wraps the value in an outer
// [1], while 0x81 replaces the value's own tag.
constexpr int32_t kOriginatorTag = 0x180;  // [0] EXPLICIT
constexpr int32_t kUkmTag = 0x181;         // [1] EXPLICIT
constexpr int32_t kKeyAgreeTag = 0x81;     // [1] IMPLICIT

// `object` as a value with `tagWord`, made the selection of `choice`.
uint32_t SelectTagged(asn1::ASN1Choice& choice, IQmkInterface* object, int32_t tagWord) {
    if (object == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(object, QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = type->SetTag(tagWord);
    return rc != QMK_OK ? rc : choice.SetValue(type.Get());
}

}  // namespace

CMSKeyTransRecipInfo::CMSKeyTransRecipInfo()
    : Structure(kKeyTransMembers),
      rid_(asn1::FactoryOf<CMSTransRecipID>()),
      keyEncryptionAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, version_);
    Member(*this, rid_);
    Member(*this, keyEncryptionAlgorithm_);
    Member(*this, encryptedKey_);
    ThrowOnFailure(version_.SetNewSmall(kKeyTransVersion));
}

// Both queries and the type check come before the first write, so an identifier of the wrong kind
// leaves version_ and rid_ as they were. Issuer and serial gives version 0, a key identifier
// version 2.
uint32_t CMSKeyTransRecipInfo::SetRecipientID(IQmkInterface* rid) {
    if (rid == nullptr) return QMK_E_INVALIDARG;
    // The version follows the kind of identifier.
    Ref<ICMSTransRecipID> identifier;
    uint32_t rc = identifier.Query(rid, QMK_IID_ICMSTransRecipID);
    int32_t type = 0;
    if (rc == QMK_OK) rc = identifier->GetType(&type);
    if (rc != QMK_OK) return rc;
    int32_t version = 0;
    if (type == QMK_CMS_ID_ISSUER_AND_SERIAL) {
        version = kKeyTransVersion;
    } else if (type == QMK_CMS_ID_KEY_ID) {
        version = kKeyTransVersionByKeyId;
    } else {
        return QMK_E_ENCODING;
    }
    Ref<IASN1Type> value;
    rc = value.Query(rid, QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = version_.SetInt(version);
    if (rc == QMK_OK) rc = rid_->SetValue(value.Get());
    return rc != QMK_OK ? rc : value->SetTag(0);
}

CMSRecipEncKey::CMSRecipEncKey()
    : Structure(kRecipEncKeyMembers), rid_(asn1::FactoryOf<CMSRecipID>()) {
    Member(*this, rid_);
    Member(*this, encryptedKey_);
}

// A CHOICE has no single tag of its own to replace, so originator_ is tagged EXPLICIT.
CMSKeyAgreeRecipInfo::CMSKeyAgreeRecipInfo()
    : Structure(kKeyAgreeMembers),
      originator_(asn1::FactoryOf<CMSOrigIDOrKey>(), kOriginatorTag),
      keyEncryptionAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, version_);
    Member(*this, originator_);
    Member(*this, ukm_, {.tag = kUkmTag, .presence = Presence::kOptionalAbsent});
    Member(*this, keyEncryptionAlgorithm_);
    Member(*this, recipientEncryptedKeys_, {.elements = asn1::FactoryOf<CMSRecipEncKey>()});
    ThrowOnFailure(version_.SetNewSmall(kKeyAgreeVersion));
}

uint32_t CMSKeyAgreeRecipInfo::SetOriginator(IQmkInterface* originator) {
    uint32_t rc = accessors::SetHeld(*originator_, originator);
    // Written under [0] EXPLICIT whatever tag word it came with.
    return rc != QMK_OK ? rc : originator_->SetTag(kOriginatorTag);
}

CMSRecipientInfo::CMSRecipientInfo() {
    SetAlternativeFactories(asn1::FactoryOf<CMSKeyTransRecipInfo>(),
                            asn1::FactoryOf<CMSKeyAgreeRecipInfo>());
}

// Clearing first lets a later call replace the factories instead of adding to them. alternatives_
// must hold the same pointers that AddAlternative() gets, because GetType() compares them:
// keyTrans at index 0 is type 1, keyAgree type 2.
void CMSRecipientInfo::SetAlternativeFactories(QmkCreateFunction keyTrans,
                                               QmkCreateFunction keyAgree) {
    alternatives_[0] = {keyTrans, 0};
    alternatives_[1] = {keyAgree, kKeyAgreeTag};
    ThrowOnFailure(ClearAlternatives());
    for (const structures::Alternative& alternative : alternatives_) {
        ThrowOnFailure(AddAlternative(alternative.create, alternative.tagWord));
    }
}

uint32_t CMSRecipientInfo::GetType(int32_t* type) {
    return identifier::GetType(*this, alternatives_, type);
}

uint32_t CMSRecipientInfo::SetKeyTransRecipInfo(IQmkInterface* ktri) {
    // Tag word 0 matches the untagged first alternative and replaces any tag the object came with.
    return SelectTagged(*this, ktri, 0);
}

uint32_t CMSRecipientInfo::SetKeyAgreeRecipInfo(IQmkInterface* kari) {
    return SelectTagged(*this, kari, kKeyAgreeTag);
}

}  // namespace qmk::structures
