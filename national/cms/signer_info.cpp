/*
 * Gives callers typed access to a CMS signer's identifier, its signed and unsigned attributes, and
 * the kind of its signature algorithm. The data itself stays in the CMSSignerInfo base. Calls that
 * name an attribute code go through a ListView, which ties this object to one of the two lists,
 * into the shared typed_attributes functions; these call back through the view to the base class's
 * list methods. Setters build a complete value object first and attach it last, so a failed build
 * does not reach the stored data. Signed attributes are part of what the signature covers, so set
 * them before signing.
 */
#include "national/cms/signer_info.h"

#include <cstring>

#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "asn1/system_time.h"
#include "asn1/time.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/sign_engine.h"
#include "national/certs/typed_attributes.h"
#include "qmk/asn1_octets_times.h"
#include "qmk/asn1_scalars.h"
#include "qmk/cms.h"
#include "qmk/national_certs.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

using List = UASignerInfo::List;

// Signer identifiers as ICMSRecipID reports them.
static_assert(QMK_SIGNER_ID_ISSUER_TEXT == QMK_CMS_ID_ISSUER_AND_SERIAL);
// SetSignerID switches on the QMK_SIGNER_ID names while GetSignerID reports the QMK_CMS_ID ones.
// These equalities let a type that was read be passed back to the setter.
static_assert(QMK_SIGNER_ID_KEY_ID == QMK_CMS_ID_KEY_ID);

// A new value of class `T` as an object handed to AddValue.
template <class T>
IQmkInterface* AsValue(const Ref<T>& value) {
    // Going through IASN1TypeEx fixes which base the interface pointer is taken from. The pointer
    // is borrowed, so the caller's Ref must stay alive for as long as the result is used.
    return static_cast<IASN1TypeEx*>(value.Get());
}

// Value 0 of `attribute` decoded into a new object of class `T`.
template <class T>
uint32_t DecodeFirstValue(IUAAttribute& attribute, Ref<T>* out) {
    // DecodeValueInto is called through IX509Attribute, so the national attribute is queried for
    // that view first. The object in `out` is made before decoding, so it may be set even when
    // decoding fails; go by the return code.
    Ref<IX509Attribute> plain;
    uint32_t rc = plain.Query(&attribute, QMK_IID_IX509Attribute);
    if (rc == QMK_OK) rc = structures::MakeObject(out);
    if (rc == QMK_OK) rc = plain->DecodeValueInto(0, AsValue(*out));
    return rc;
}

// A new time value of class `T` holding `time`.
template <class T>
uint32_t NewTimeValue(const SYSTEMTIME* time, Ref<IASN1Type>* out) {
    Ref<T> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetTime(time);
    // Detach gives up the local reference so that the object outlives this function inside `out`.
    // On failure `out` is left untouched.
    if (rc == QMK_OK) out->Reset(static_cast<IASN1TypeEx*>(value.Detach()));
    return rc;
}

}  // namespace

// Both lists get a factory for UAAttributes, so that elements made through them can answer the
// IUAAttribute query in AttributeAt. With another element class that query could fail for
// attributes that are present.
UASignerInfo::UASignerInfo() {
    SetSignedAttributesFactory(asn1::FactoryOf<UAAttributes>());
    SetUnsignedAttributesFactory(asn1::FactoryOf<UAAttributes>());
}

// ---- Signer identifier -------------------------------------------------------

uint32_t UASignerInfo::GetSignerID(int32_t* type, qmk_wchar_t* issuer, uint32_t* issuerSize,
                                   uint8_t* serial, uint8_t* keyId) {
    // The type decides which other arguments are needed: issuerSize for an issuer and serial
    // number, keyId for a key identifier. Those are checked only after the type is known, so *type
    // can be filled in even when the call returns QMK_E_INVALIDARG.
    if (type == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSRecipID> sid;
    // This is the one-argument overload from CMSSignerInfo, kept visible by the using declarations
    // in the class. Without them the five-argument form would hide it.
    uint32_t rc = GetSignerID(sid.Out());
    if (rc == QMK_OK) rc = sid->GetType(type);
    if (rc != QMK_OK) return rc;
    if (*type == QMK_CMS_ID_ISSUER_AND_SERIAL) {
        if (issuerSize == nullptr) return QMK_E_INVALIDARG;
        Ref<ICMSIssuerAndSerial> ias;
        rc = sid->GetIssuerAndSerial(ias.Out());
        if (rc == QMK_OK) rc = ias->GetIssuerText(issuer, issuerSize);
        // A null issuer makes this a size query, which ends here without touching serial. A caller
        // can ask for the size, allocate, and call again; serial may also be null when only the
        // text is wanted.
        if (rc != QMK_OK || issuer == nullptr || serial == nullptr) return rc;
        uint32_t length = 0;
        // The serial buffer has no size argument, so it must hold QMK_SIGNER_SERIAL_BYTES. The
        // actual length is dropped and not reported to the caller.
        return ias->GetSerialNumber(serial, &length, QMK_SIGNER_SERIAL_BYTES);
    }
    if (*type == QMK_CMS_ID_KEY_ID) {
        if (keyId == nullptr) return QMK_E_INVALIDARG;
        // Clearing the full buffer first means an identifier shorter than QMK_SIGNER_KEY_ID_BYTES
        // leaves zeros in the unused bytes instead of old data.
        std::memset(keyId, 0, QMK_SIGNER_KEY_ID_BYTES);
        uint32_t length = 0;
        // Asks for the length alone before any bytes are copied. The caller's buffer has a fixed
        // size, so a longer identifier has to be refused before the second call writes to it; the
        // buffer is then already zeroed.
        rc = sid->GetKeyIdentifier(nullptr, &length);
        if (rc != QMK_OK) return rc;
        if (length > QMK_SIGNER_KEY_ID_BYTES) return QMK_E_HEADER;
        return sid->GetKeyIdentifier(keyId, &length);
    }
    return QMK_E_ENCODING;
}

// Builds the new identifier in a separate object and hands it to the base class as the last step.
// An error in any earlier step returns with the signer's present identifier unchanged.
uint32_t UASignerInfo::SetSignerID(int32_t type, const void* issuer, const uint8_t* serial,
                                   const uint8_t* keyId) {
    Ref<ICMSRecipID> sid;
    uint32_t rc = sid.Create(asn1::FactoryOf<structures::CMSRecipID>(), QMK_IID_ICMSRecipID);
    if (rc != QMK_OK) return rc;
    switch (type) {
        // The two issuer types share a path, but `type` decides how the untyped issuer pointer is
        // read: as qmk_wchar_t text or as an IQmkInterface object. A wrong type here would misread
        // memory, since a void pointer carries nothing to check.
        case QMK_SIGNER_ID_ISSUER_TEXT:
        case QMK_SIGNER_ID_ISSUER_OBJECT: {
            if (issuer == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
            Ref<ICMSIssuerAndSerial> ias;
            rc = ias.Create(asn1::FactoryOf<structures::CMSIssuerAndSerial>(),
                            QMK_IID_ICMSIssuerAndSerial);
            if (rc == QMK_OK) {
                rc = type == QMK_SIGNER_ID_ISSUER_TEXT
                         ? ias->SetIssuerText(static_cast<const qmk_wchar_t*>(issuer))
                         : ias->SetIssuerName(
                               static_cast<IQmkInterface*>(const_cast<void*>(issuer)));
            }
            // Exactly QMK_SIGNER_SERIAL_BYTES are read, whatever the number's real length, so the
            // caller must supply a buffer of that full size.
            if (rc == QMK_OK) rc = ias->SetSerialNumber(serial, QMK_SIGNER_SERIAL_BYTES);
            if (rc == QMK_OK) rc = sid->SetIssuerAndSerial(ias.Get());
            break;
        }
        case QMK_SIGNER_ID_KEY_ID:
            if (keyId == nullptr) return QMK_E_INVALIDARG;
            // The length is fixed here too: keyId must point to QMK_SIGNER_KEY_ID_BYTES readable
            // bytes.
            rc = sid->SetKeyIdentifier(keyId, QMK_SIGNER_KEY_ID_BYTES);
            break;
        default:
            return QMK_E_INVALIDARG;
    }
    return rc != QMK_OK ? rc : SetSignerID(sid.Get());
}

// Returns the issuer as an object rather than as text. A signer named by key identifier has no
// issuer to give, which is reported as QMK_E_ABSENT with *out null.
uint32_t UASignerInfo::GetSignerIssuer(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<ICMSRecipID> sid;
    int32_t type = 0;
    uint32_t rc = GetSignerID(sid.Out());
    if (rc == QMK_OK) rc = sid->GetType(&type);
    if (rc != QMK_OK) return rc;
    if (type != QMK_CMS_ID_ISSUER_AND_SERIAL) return QMK_E_ABSENT;
    Ref<ICMSIssuerAndSerial> ias;
    rc = sid->GetIssuerAndSerial(ias.Out());
    return rc != QMK_OK ? rc : ias->GetIssuerName(out);
}

// ---- Attribute lists -----------------------------------------------------------

uint32_t UASignerInfo::CountOfType(List list, const char* oid, int32_t* count) {
    // The CMSSignerInfo qualifier calls the base implementation directly instead of dispatching
    // through the virtual slots of this class. The other list helpers below do the same.
    return list == List::kSigned ? CMSSignerInfo::CountSignedAttributesOfType(oid, count)
                                 : CMSSignerInfo::CountUnsignedAttributesOfType(oid, count);
}

uint32_t UASignerInfo::FindOfType(List list, const char* oid, int32_t n, int32_t* index) {
    return list == List::kSigned ? CMSSignerInfo::FindSignedAttribute(oid, n, index)
                                 : CMSSignerInfo::FindUnsignedAttribute(oid, n, index);
}

uint32_t UASignerInfo::AttributeAt(List list, int32_t index, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // The base list hands out IX509Attribute elements, so the element is fetched in that form and
    // then queried for IUAAttribute. The local Ref drops its own reference on return, leaving the
    // caller with the one from the query.
    Ref<IX509Attribute> element;
    uint32_t rc = list == List::kSigned ? CMSSignerInfo::GetSignedAttribute(index, element.Out())
                                        : CMSSignerInfo::GetUnsignedAttribute(index, element.Out());
    if (rc != QMK_OK) return rc;
    return element->QueryInterface(QMK_IID_IUAAttribute, reinterpret_cast<void**>(out));
}

uint32_t UASignerInfo::AddToList(List list, IQmkInterface* attribute) {
    return list == List::kSigned ? CMSSignerInfo::AddSignedAttribute(attribute)
                                 : CMSSignerInfo::AddUnsignedAttribute(attribute);
}

uint32_t UASignerInfo::RemoveFromList(List list, int32_t index) {
    return list == List::kSigned ? CMSSignerInfo::RemoveSignedAttribute(index)
                                 : CMSSignerInfo::RemoveUnsignedAttribute(index);
}

// One side's list as the shared typed patterns see it.
class UASignerInfo::ListView final : public AttributeListView {
public:
    // The view keeps a plain reference to the signer and does not count as an owner. It is meant
    // to live on the stack for the length of one call and must not outlive the signer.
    ListView(UASignerInfo& signer, List list) : signer_(signer), list_(list) {}
    uint32_t CountOfType(const char* oid, int32_t* count) override {
        return signer_.CountOfType(list_, oid, count);
    }
    uint32_t FindOfType(const char* oid, int32_t n, int32_t* index) override {
        return signer_.FindOfType(list_, oid, n, index);
    }
    uint32_t AttributeAt(int32_t index, IUAAttribute** out) override {
        return signer_.AttributeAt(list_, index, out);
    }
    uint32_t Add(IQmkInterface* attribute) override { return signer_.AddToList(list_, attribute); }
    uint32_t Remove(int32_t index) override { return signer_.RemoveFromList(list_, index); }

private:
    UASignerInfo& signer_;
    List list_;
};

// The view is what lets one shared function serve both lists: it asks for counts, searches and
// elements, and the view adds the stored side to each request before passing it on.
uint32_t UASignerInfo::CountOfCode(List list, int32_t code, int32_t* count) {
    ListView view(*this, list);
    return typed_attributes::CountOfCode(view, code, count);
}

uint32_t UASignerInfo::FindOfCode(List list, int32_t code, int32_t n, int32_t* index) {
    ListView view(*this, list);
    return typed_attributes::FindOfCode(view, code, n, index);
}

uint32_t UASignerInfo::AttributeOfCode(List list, int32_t code, int32_t n, IUAAttribute** out) {
    ListView view(*this, list);
    return typed_attributes::AttributeOfCode(view, code, n, out);
}

uint32_t UASignerInfo::GetSignedAttribute(int32_t index, IUAAttribute** out) {
    return AttributeAt(List::kSigned, index, out);
}

uint32_t UASignerInfo::GetSignedAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) {
    return AttributeOfCode(List::kSigned, code, n, out);
}

uint32_t UASignerInfo::GetSignedAttributeByType(const char* oid, int32_t n, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // The search gives a position in the whole list, not among attributes of this type, which is
    // why AttributeAt can use it directly. The position holds only until the list is changed.
    int32_t index = 0;
    uint32_t rc = FindOfType(List::kSigned, oid, n, &index);
    return rc != QMK_OK ? rc : AttributeAt(List::kSigned, index, out);
}

uint32_t UASignerInfo::CountSignedAttributesOfCode(int32_t code, int32_t* count) {
    return CountOfCode(List::kSigned, code, count);
}

uint32_t UASignerInfo::FindSignedAttributeByCode(int32_t code, int32_t n, int32_t* index) {
    return FindOfCode(List::kSigned, code, n, index);
}

uint32_t UASignerInfo::GetUnsignedAttribute(int32_t index, IUAAttribute** out) {
    return AttributeAt(List::kUnsigned, index, out);
}

uint32_t UASignerInfo::GetUnsignedAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) {
    return AttributeOfCode(List::kUnsigned, code, n, out);
}

uint32_t UASignerInfo::GetUnsignedAttributeByType(const char* oid, int32_t n,
                                                  IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    uint32_t rc = FindOfType(List::kUnsigned, oid, n, &index);
    return rc != QMK_OK ? rc : AttributeAt(List::kUnsigned, index, out);
}

uint32_t UASignerInfo::CountUnsignedAttributesOfCode(int32_t code, int32_t* count) {
    return CountOfCode(List::kUnsigned, code, count);
}

uint32_t UASignerInfo::FindUnsignedAttributeByCode(int32_t code, int32_t n, int32_t* index) {
    return FindOfCode(List::kUnsigned, code, n, index);
}

// ---- Typed patterns ------------------------------------------------------------

uint32_t UASignerInfo::SingleAttribute(List list, int32_t code, bool first, IUAAttribute** out) {
    ListView view(*this, list);
    return typed_attributes::SingleAttribute(view, code, first, out);
}

uint32_t UASignerInfo::TypedValue(List list, int32_t code, bool first, void** out) {
    ListView view(*this, list);
    return typed_attributes::TypedValue(view, code, first, out);
}

uint32_t UASignerInfo::SetTypedValue(List list, int32_t code, IQmkInterface* value) {
    ListView view(*this, list);
    return typed_attributes::SetTypedValue(view, code, value);
}

uint32_t UASignerInfo::RemoveTyped(List list, int32_t code) {
    ListView view(*this, list);
    return typed_attributes::RemoveTyped(view, code);
}

uint32_t UASignerInfo::HasTyped(List list, int32_t code, int32_t* present) {
    ListView view(*this, list);
    return typed_attributes::HasTyped(view, code, present);
}

// Absence is not an error here: a count of 0 or 1 returns QMK_OK, while 2 returns QMK_E_ENCODING
// with *count still 2. Callers must therefore look at both the code and the count.
uint32_t UASignerInfo::CountSignedOnce(int32_t code, int32_t* count) {
    uint32_t rc = CountOfCode(List::kSigned, code, count);
    return rc == QMK_OK && *count > 1 ? QMK_E_ENCODING : rc;
}

// ---- Typed attributes ----------------------------------------------------------

uint32_t UASignerInfo::GetContentType(char* buf, int32_t* size) {
    Ref<IASN1ObjectIdentifier> value;
    // TypedValue takes no interface identifier and returns through void**, so the Ref's interface
    // has to match the value class that belongs to this attribute code. Keep the two in step when
    // adding a typed getter.
    uint32_t rc = TypedValue(List::kSigned, QMK_ATTR_CONTENT_TYPE, false, value.Out());
    return rc != QMK_OK ? rc : value->GetValue(buf, size);
}

uint32_t UASignerInfo::SetContentType(const char* oid) {
    Ref<asn1::ASN1ObjectIdentifier> value;
    uint32_t rc = structures::MakeObject(&value);
    // The text is turned into an identifier before the list is touched, so an OID that SetValue
    // refuses leaves the existing attribute in place.
    if (rc == QMK_OK) rc = value->SetValue(oid);
    return rc != QMK_OK ? rc : SetTypedValue(List::kSigned, QMK_ATTR_CONTENT_TYPE, AsValue(value));
}

uint32_t UASignerInfo::RemoveContentType() {
    return RemoveTyped(List::kSigned, QMK_ATTR_CONTENT_TYPE);
}

uint32_t UASignerInfo::GetMessageDigest(uint8_t* buf, uint32_t* len) {
    Ref<IASN1OctetString> value;
    uint32_t rc = TypedValue(List::kSigned, QMK_ATTR_MESSAGE_DIGEST, false, value.Out());
    return rc != QMK_OK ? rc : value->GetValue(buf, len);
}

uint32_t UASignerInfo::SetMessageDigest(const uint8_t* buf, uint32_t len) {
    // A null buffer is accepted together with length 0, which passes an empty value on. The length
    // is not compared with the digest algorithm's size here.
    if (buf == nullptr && len != 0) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1OctetString> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetValue(buf, len);
    return rc != QMK_OK ? rc
                        : SetTypedValue(List::kSigned, QMK_ATTR_MESSAGE_DIGEST, AsValue(value));
}

uint32_t UASignerInfo::RemoveMessageDigest() {
    return RemoveTyped(List::kSigned, QMK_ATTR_MESSAGE_DIGEST);
}

uint32_t UASignerInfo::GetSigningCertificateV2(void** out) {
    return TypedValue(List::kSigned, QMK_ATTR_SIGNING_CERT_V2, false, out);
}

uint32_t UASignerInfo::SetSigningCertificateV2(IQmkInterface* value) {
    return SetTypedValue(List::kSigned, QMK_ATTR_SIGNING_CERT_V2, value);
}

uint32_t UASignerInfo::RemoveSigningCertificateV2() {
    return RemoveTyped(List::kSigned, QMK_ATTR_SIGNING_CERT_V2);
}

uint32_t UASignerInfo::HasSignExtInfo(int32_t* present) {
    return HasTyped(List::kUnsigned, QMK_ATTR_SIGN_EXT_INFO, present);
}

uint32_t UASignerInfo::GetSignExtInfo(void** out) {
    return TypedValue(List::kUnsigned, QMK_ATTR_SIGN_EXT_INFO, true, out);
}

// Tests that the signing certificate, message digest and content type attributes are each present
// once; their values are not decoded. A missing attribute gives QMK_OK with *result 0, while a
// repeated one gives an error.
uint32_t UASignerInfo::IsCAdESBES(int32_t* result) {
    if (result == nullptr) return QMK_E_INVALIDARG;
    *result = 0;
    int32_t count = 0;
    uint32_t rc = GetSignedAttributeCount(&count);
    // An empty signed list settles the answer at once: the call succeeds and *result stays 0.
    if (rc != QMK_OK || count == 0) return rc;
    for (int32_t code :
         {QMK_ATTR_SIGNING_CERT_V2, QMK_ATTR_MESSAGE_DIGEST, QMK_ATTR_CONTENT_TYPE}) {
        rc = CountSignedOnce(code, &count);
        // The first missing or repeated attribute ends the loop, so the order of the codes affects
        // the outcome. With no signing certificate and two message digests, the call returns
        // QMK_OK and 0, because the digests are never counted.
        if (rc != QMK_OK || count == 0) return rc;
    }
    *result = 1;
    return QMK_OK;
}

uint32_t UASignerInfo::GetSigningTime(SYSTEMTIME* time) {
    if (time == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAAttribute> attribute;
    uint32_t rc = SingleAttribute(List::kSigned, QMK_ATTR_SIGNING_TIME, false, attribute.Out());
    if (rc != QMK_OK) return rc;
    // Written as UTCTime for 1950-2049 and as GeneralizedTime otherwise.
    Ref<asn1::ASN1UTCTime> utc;
    // The value's form is not looked up beforehand; decoding as UTCTime is simply tried first.
    // Once that succeeds, an error from GetTime is final and the other form is not tried.
    rc = DecodeFirstValue(*attribute.Get(), &utc);
    if (rc == QMK_OK) return utc->GetTime(time);
    Ref<asn1::ASN1GeneralizedTime> generalized;
    // If neither form decodes, the error of the UTCTime attempt is returned, not that of the
    // second one.
    if (DecodeFirstValue(*attribute.Get(), &generalized) != QMK_OK) return rc;
    return generalized->GetTime(time);
}

uint32_t UASignerInfo::SetSigningTime(const SYSTEMTIME* time) {
    if (time == nullptr) return QMK_E_INVALIDARG;
    // The value is encoded when it is added: a date neither form can write
    // gives 2 there, never another date.
    Ref<IASN1Type> value;
    // The year alone picks the form, matching what GetSigningTime can read back: 2049 is written
    // as UTCTime and 2050 as GeneralizedTime. UTCTime has a two-digit year, so a date outside its
    // range would be read back in the wrong century.
    const uint32_t rc = asn1::IsUtcTimeYear(time->wYear)
                            ? NewTimeValue<asn1::ASN1UTCTime>(time, &value)
                            : NewTimeValue<asn1::ASN1GeneralizedTime>(time, &value);
    return rc != QMK_OK ? rc : SetTypedValue(List::kSigned, QMK_ATTR_SIGNING_TIME, value.Get());
}

uint32_t UASignerInfo::RemoveSigningTime() {
    return RemoveTyped(List::kSigned, QMK_ATTR_SIGNING_TIME);
}

uint32_t UASignerInfo::GetTimeStampToken(void** out) {
    return TypedValue(List::kUnsigned, QMK_ATTR_TIME_STAMP_TOKEN, true, out);
}

// The token goes into the unsigned list because in CAdES it stamps the finished signature value.
// It can be added after signing without changing what was signed.
uint32_t UASignerInfo::SetTimeStampToken(IQmkInterface* token) {
    return SetTypedValue(List::kUnsigned, QMK_ATTR_TIME_STAMP_TOKEN, token);
}

uint32_t UASignerInfo::RemoveTimeStampToken() {
    return RemoveTyped(List::kUnsigned, QMK_ATTR_TIME_STAMP_TOKEN);
}

uint32_t UASignerInfo::HasContentTimestamp(int32_t* present) {
    return HasTyped(List::kSigned, QMK_ATTR_CONTENT_TIMESTAMP, present);
}

uint32_t UASignerInfo::GetContentTimestamp(void** out) {
    return TypedValue(List::kSigned, QMK_ATTR_CONTENT_TIMESTAMP, false, out);
}

// Unlike the time-stamp token, this one belongs to the signed list: it stamps the content and is
// itself covered by the signature. Setting or removing it after signing means the signer must sign
// again.
uint32_t UASignerInfo::SetContentTimestamp(IQmkInterface* token) {
    return SetTypedValue(List::kSigned, QMK_ATTR_CONTENT_TIMESTAMP, token);
}

uint32_t UASignerInfo::RemoveContentTimestamp() {
    return RemoveTyped(List::kSigned, QMK_ATTR_CONTENT_TIMESTAMP);
}

// ---- CAdES references and values -------------------------------------------------
// The element slots are in signer_cades.cpp.

uint32_t UASignerInfo::RemoveCertificateRefs() {
    // This and the next three removals work on the unsigned list, so the signer's own signature
    // over the signed attributes is unaffected.
    return RemoveTyped(List::kUnsigned, QMK_ATTR_CERT_REFS);
}
uint32_t UASignerInfo::RemoveRevocationRefs() {
    return RemoveTyped(List::kUnsigned, QMK_ATTR_REVOCATION_REFS);
}
uint32_t UASignerInfo::RemoveCertificateValues() {
    return RemoveTyped(List::kUnsigned, QMK_ATTR_CERT_VALUES);
}
uint32_t UASignerInfo::RemoveRevocationValues() {
    // In CAdES one attribute carries both the CRL and the OCSP values, so removing it drops both
    // kinds together.
    return RemoveTyped(List::kUnsigned, QMK_ATTR_REVOCATION_VALUES);
}

uint32_t UASignerInfo::GetCertificateRefs(void** out) {
    // A null `out` is allowed here, unlike in GetSignerIssuer: the call then reports through its
    // return code whether the attribute can be found, without handing out its value.
    if (out != nullptr) return TypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, false, out);
    // Only tested.
    Ref<IUAAttribute> attribute;
    return SingleAttribute(List::kUnsigned, QMK_ATTR_CERT_REFS, false, attribute.Out());
}
uint32_t UASignerInfo::SetCertificateRefs(IQmkInterface* refs) {
    return SetTypedValue(List::kUnsigned, QMK_ATTR_CERT_REFS, refs);
}

// ---- Signature kind, encoding ----------------------------------------------------

uint32_t UASignerInfo::GetSignatureKind(int32_t* kind) {
    // The kind comes from the signature algorithm's OID alone; neither the signature bytes nor the
    // key is looked at. *kind is written only on success, so a caller must not read it after an
    // error.
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetSignatureAlgorithm(algorithm.Out());
    char oid[kIdentifierTextSize];
    // Both the algorithm pointer and the oid buffer are usable only if the step before succeeded,
    // hence the check on rc before each use.
    if (rc == QMK_OK) rc = ReadFittingOID(*algorithm.Get(), oid, kIdentifierTextSize);
    if (rc != QMK_OK) return rc;
    // DSTU 4145 by the two identifiers a signer writes only.
    const int32_t found = SignEngine::SignatureKind(oid);
    *kind = found != QMK_KIND_DSTU4145 || SignEngine::IsAccepted(oid, AcceptedIdentifiers::kShort)
                ? found
                : QMK_KIND_OTHER;
    return QMK_OK;
}

}  // namespace qmk::national
