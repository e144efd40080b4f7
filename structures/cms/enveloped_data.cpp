/*
 * Builds and encodes the CMS containers for enciphered content and manages the originator and
 * recipient lists of the enveloped one. The constructors register the members in encoding order.
 * Originator calls go through an ICMSOrigInfo object held in a choice, whose certificates and CRLs
 * are kept as raw elements and decoded when asked for; new recipients are made by
 * recipientFactory_ and appended to a set. Just before encoding, BeforeEncode works out from the
 * contents of the lists which optional members are written and whether the version drops to 0.
 */
#include "structures/cms/enveloped_data.h"

#include <cstring>

#include "asn1/any.h"
#include "structures/cms/content_stream.h"
#include "structures/cms/recipient_infos.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"

namespace qmk::structures {

namespace {

// Each count equals the number of Member calls made on that sequence: five on the envelope itself,
// for example, and three more on its nested info. A member added to a constructor needs its count
// changed as well.
constexpr int32_t kOrigInfoMembers = 2;
constexpr int32_t kEnvelopedMembers = 5;
constexpr int32_t kEncryptedMembers = 3;
constexpr int32_t kEncryptedInfoMembers = 3;
constexpr int32_t kFirstTag = 0x80;   // [0] IMPLICIT
constexpr int32_t kSecondTag = 0x81;  // [1] IMPLICIT
constexpr int32_t kEnvelopedVersion = 2;
constexpr int32_t kEnvelopedVersionPlain = 0;
constexpr int32_t kEncryptedVersion = 0;
constexpr int32_t kMinRecipients = 1;

// OriginatorInfo is read bare or under [0] IMPLICIT.
const Alternative kOriginatorForms[2] = {
    {asn1::FactoryOf<CMSOrigInfo>(), 0},
    {asn1::FactoryOf<CMSOrigInfo>(), kFirstTag},
};

}  // namespace

CMSOrigInfo::CMSOrigInfo() : Structure(kOrigInfoMembers) {
    Member(*this, certs_,
           {.tag = kFirstTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<asn1::ASN1Any>()});
    Member(*this, crls_,
           {.tag = kSecondTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<asn1::ASN1Any>()});
}

// An empty list is left out altogether rather than written as an empty set.
uint32_t CMSOrigInfo::BeforeEncode() {
    uint32_t rc = MarkPresentIfAny(*this, certs_);
    return rc != QMK_OK ? rc : MarkPresentIfAny(*this, crls_);
}

uint32_t CMSOrigInfo::Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = BeforeEncode();
    return rc != QMK_OK ? rc : ASN1Sequence::Encode64(out, length32, length64);
}

// Works in two steps: the stored element is fetched as an ANY, then its bytes are decoded into a
// new object made by `create`. `*out` is cleared before the other checks, so a failure does not
// leave a stale pointer with the caller.
uint32_t CMSOrigInfo::GetElement(asn1::ASN1SetOf& list, int32_t index, QmkCreateFunction create,
                                 int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (create == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Any> element;
    uint32_t rc = list.GetElementAs(index, QMK_IID_IASN1Any, element.Out());
    return rc != QMK_OK ? rc : element->GetValueAs(create, 0, iid, out);
}

// The list receives a snapshot of the object's encoding, so later changes to `object` do not reach
// it. The insertion comes last, so a failure before it leaves the list as it was.
uint32_t CMSOrigInfo::AddElement(asn1::ASN1SetOf& list, IQmkInterface* object) {
    if (object == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> type;
    Ref<asn1::ASN1Any> element;
    uint32_t rc = type.Query(object, QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = MakeObject(&element);
    if (rc == QMK_OK) rc = element->SetFrom(type.Get());
    return rc != QMK_OK ? rc : list.Insert(asn1::TypeOf(element.Get()), list.ElementCount());
}

// Only sizes the sequence and creates the algorithm holder; the class that owns this struct must
// register the three members on `info` in its own constructor.
EncryptedContentInfo::EncryptedContentInfo()
    : info(kEncryptedInfoMembers), algorithm(asn1::FactoryOf<X509Algorithm>()) {}

// Joins the old and new octets in a separate buffer before the member is touched, so running out
// of memory there leaves the stored content intact. With 5 octets held and 3 appended, the result
// has 8 and `buf` lands at offset 5. A null `buf` with length 0 is accepted and still marks the
// member present.
uint32_t AppendOctets(asn1::ASN1Collection& parent, asn1::ASN1OctetString& member,
                      const uint8_t* buf, uint32_t len) {
    if (buf == nullptr && len != 0) return QMK_E_INVALIDARG;
    const asn1::WipedBytes& held = member.Bytes();
    // A wrapped sum would allocate too little for the two copies below.
    if (asn1::AddOverflows(held.Size(), len)) return QMK_E_OUTOFMEMORY;
    asn1::WipedBytes joined;
    if (!joined.Reset(held.Size() + len)) return QMK_E_OUTOFMEMORY;
    // An empty side is skipped because memcpy must not be given a null pointer, even for 0 bytes.
    if (!held.Empty()) std::memcpy(joined.Data(), held.Data(), held.Size());
    if (len != 0) std::memcpy(joined.Data() + held.Size(), buf, len);
    uint32_t rc = accessors::SetPresentIf(parent, member, true);
    return rc != QMK_OK ? rc : member.SetValue(joined.Data(), joined.Size());
}

// The encrypted info is registered on the envelope, and its three parts are registered on the
// info, not on the envelope. The version starts at 2, and BeforeEncode may lower it to 0.
CMSEnvelopedData::CMSEnvelopedData() : Structure(kEnvelopedMembers) {
    Member(*this, version_);
    Member(*this, originatorInfo_,
           {.presence = Presence::kOptionalAbsent, .alternatives = kOriginatorForms});
    Member(*this, recipientInfos_, {.elements = asn1::FactoryOf<CMSRecipientInfo>()});
    Member(*this, encrypted_.info);
    Member(encrypted_.info, encrypted_.contentType);
    Member(encrypted_.info, encrypted_.algorithm);
    Member(encrypted_.info, encrypted_.content,
           {.tag = kFirstTag, .presence = Presence::kOptionalAbsent});
    Member(*this, unprotectedAttrs_,
           {.tag = kSecondTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Attribute>()});
    recipientInfos_.SetMinCountOf(kMinRecipients);
    recipientFactory_ = asn1::FactoryOf<CMSRecipientInfo>();
    ThrowOnFailure(version_.SetNewSmall(kEnvelopedVersion));
    // The originator value new certificates and CRLs go into.
    if (SelectNewOriginator() != QMK_OK) throw QmkException(QMK_E_OUTOFMEMORY);
}

// The tag is set before the value is handed to the choice, so that it goes in as the [0] form of
// kOriginatorForms and not as the bare one.
uint32_t CMSEnvelopedData::SelectNewOriginator() {
    Ref<IASN1Type> originator;
    uint32_t rc = originator.Create(asn1::FactoryOf<CMSOrigInfo>(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = originator->SetTag(kFirstTag);
    return rc != QMK_OK ? rc : originatorInfo_.SetValue(originator.Get());
}

// The creator is kept in two places that must agree: the list uses it for its elements, and
// AddRecipient uses recipientFactory_ for new ones. Changing just one would mix two classes in the
// same list.
void CMSEnvelopedData::SetRecipientInfoFactory(QmkCreateFunction create) {
    SetListFactory(recipientInfos_, create);
    recipientFactory_ = create;
}

uint32_t CMSEnvelopedData::GetOriginatorCertificate(int32_t index, int32_t iid, void** out) {
    return GetOriginatorElement(&ICMSOrigInfo::GetCertificate, certificateFactory_, index, iid,
                                out);
}

uint32_t CMSEnvelopedData::GetOriginatorCRL(int32_t index, int32_t iid, void** out) {
    return GetOriginatorElement(&ICMSOrigInfo::GetCRL, crlFactory_, index, iid, out);
}

// The member pointer lets certificates and CRLs share this path. Until the matching factory setter
// has been called `create` is null, and the call ends with QMK_E_INVALIDARG before the originator
// is looked at.
uint32_t CMSEnvelopedData::GetOriginatorElement(
    uint32_t (ICMSOrigInfo::*get)(int32_t, QmkCreateFunction, int32_t, void**),
    QmkCreateFunction create, int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (create == nullptr) return QMK_E_INVALIDARG;
    return OnOriginator(get, index, create, iid, out);
}

uint32_t CMSEnvelopedData::Recipient(int32_t index, Ref<ICMSRecipientInfo>* out) {
    return recipientInfos_.GetElementAs(index, QMK_IID_ICMSRecipientInfo, out->Out());
}

uint32_t CMSEnvelopedData::GetKeyAgreeRecipientInfo(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<ICMSRecipientInfo> recipient;
    uint32_t rc = Recipient(index, &recipient);
    return rc != QMK_OK ? rc : recipient->GetKeyAgreeRecipInfo(out);
}

uint32_t CMSEnvelopedData::GetKeyTransRecipientInfo(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<ICMSRecipientInfo> recipient;
    uint32_t rc = Recipient(index, &recipient);
    return rc != QMK_OK ? rc : recipient->GetKeyTransRecipInfo(out);
}

uint32_t CMSEnvelopedData::GetRecipientInfoType(int32_t index, int32_t* type) {
    if (type == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSRecipientInfo> recipient;
    uint32_t rc = Recipient(index, &recipient);
    return rc != QMK_OK ? rc : recipient->GetType(type);
}

// The new recipient is filled through `select` first and inserted last, so an object that `select`
// refuses leaves the list unchanged. Tag 0 matches the list's own elements, which carry no tag
// override.
template <class Select>
uint32_t CMSEnvelopedData::AddRecipient(Select select) {
    Ref<ICMSRecipientInfo> recipient;
    uint32_t rc = recipient.Create(recipientFactory_, QMK_IID_ICMSRecipientInfo);
    if (rc == QMK_OK) rc = select(recipient.Get());
    Ref<IASN1Type> type;
    if (rc == QMK_OK) rc = type.Query(recipient.Get(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = type->SetTag(0);
    return rc != QMK_OK ? rc : recipientInfos_.Insert(type.Get(), recipientInfos_.ElementCount());
}

uint32_t CMSEnvelopedData::AddKeyAgreeRecipientInfo(IQmkInterface* kari) {
    return AddRecipient(
        [kari](ICMSRecipientInfo* recipient) { return recipient->SetKeyAgreeRecipInfo(kari); });
}

uint32_t CMSEnvelopedData::AddKeyTransRecipientInfo(IQmkInterface* ktri) {
    return AddRecipient(
        [ktri](ICMSRecipientInfo* recipient) { return recipient->SetKeyTransRecipInfo(ktri); });
}

// The encrypted content is optional, so its parent is passed too and the content is marked present
// along with being made external.
uint32_t CMSEnvelopedData::SetEncryptedContentStreamLength(uint64_t length) {
    return content_stream::MarkExternal(encrypted_.info, encrypted_.content, length);
}

// Stops at the first recipient that breaks the rule and returns QMK_OK with `*all` false, so an
// error code means that a recipient could not be read. With key-transport recipients of versions 0
// and 2, the loop ends at index 1 with false. An empty list gives true.
uint32_t CMSEnvelopedData::AllKeyTransVersion0(bool* all) {
    *all = false;
    for (int32_t i = 0; i < recipientInfos_.ElementCount(); ++i) {
        int32_t type = 0;
        uint32_t rc = GetRecipientInfoType(i, &type);
        if (rc != QMK_OK) return rc;
        if (type != QMK_CMS_RECIPIENT_KEY_TRANS) return QMK_OK;
        Ref<ICMSKeyTransRecipInfo> ktri;
        rc = GetKeyTransRecipientInfo(i, ktri.Out());
        int32_t version = 0;
        if (rc == QMK_OK) rc = ktri->GetVersion(&version);
        if (rc != QMK_OK) return rc;
        if (version != 0) return QMK_OK;
    }
    *all = true;
    return QMK_OK;
}

uint32_t CMSEnvelopedData::BeforeEncode() {
    // A decoded object that did not change writes back what it came as.
    if (RawCurrent()) return QMK_OK;
    int32_t certificates = 0;
    int32_t crls = 0;
    // Counting can itself create an empty originator object through OnOriginator, so presence is
    // decided by the counts and not by whether a value exists.
    uint32_t rc = GetOriginatorCertificateCount(&certificates);
    if (rc == QMK_OK) rc = GetOriginatorCRLCount(&crls);
    const bool originator = certificates != 0 || crls != 0;
    const bool attributes = unprotectedAttrs_.ElementCount() != 0;
    if (rc == QMK_OK) rc = accessors::SetPresentIf(*this, originatorInfo_, originator);
    // One read bare is written under [0] IMPLICIT.
    if (rc == QMK_OK && originator) rc = originatorInfo_.Selected()->SetTag(kFirstTag);
    if (rc == QMK_OK) rc = accessors::SetPresentIf(*this, unprotectedAttrs_, attributes);
    // Either optional part keeps the version as it stands. For a new envelope with one
    // key-transport recipient of version 0 and neither part, the code goes on and changes the
    // version from 2 to 0; with one originator certificate added it returns here and the version
    // stays 2.
    if (rc != QMK_OK || originator || attributes) return rc;
    bool plain = false;
    rc = AllKeyTransVersion0(&plain);
    if (rc != QMK_OK || !plain) return rc;
    int32_t version = 0;
    rc = version_.GetInt(&version);
    if (rc == QMK_OK && version != kEnvelopedVersionPlain)
        rc = version_.SetInt(kEnvelopedVersionPlain);
    return rc;
}

// The rule has to run before the base computes any length, since it changes which members are
// written.
uint32_t CMSEnvelopedData::Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) {
    uint32_t rc = BeforeEncode();
    return rc != QMK_OK ? rc : ASN1Sequence::Encode64(out, length32, length64);
}

// Has no originator or recipients, and no BeforeEncode step of its own, so the version stays at
// the 0 set here unless decoding replaces it.
CMSEncryptedData::CMSEncryptedData() : Structure(kEncryptedMembers) {
    Member(*this, version_);
    Member(*this, encrypted_.info);
    Member(encrypted_.info, encrypted_.contentType);
    Member(encrypted_.info, encrypted_.algorithm);
    Member(encrypted_.info, encrypted_.content,
           {.tag = kFirstTag, .presence = Presence::kOptionalAbsent});
    Member(*this, unprotectedAttrs_,
           {.tag = kSecondTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<X509Attribute>()});
    ThrowOnFailure(version_.SetNewSmall(kEncryptedVersion));
}

}  // namespace qmk::structures
