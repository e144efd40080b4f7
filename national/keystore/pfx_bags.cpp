/*
 * Gives PKCS #12 bags and safe contents their national form: shrouded keys, certificates and CRLs
 * are added, counted, fetched and removed by kind. Keys sit directly in their bag, while
 * certificates and CRLs go one level deeper, as DER octets inside an inner bag that names their
 * type. GetWrapped and AddWrapped handle that nesting for both kinds and must agree on its shape.
 * A localKeyId attribute on the outer bag ties a key to its certificate.
 */
#include "national/keystore/pfx_bags.h"

#include <string_view>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/certs/key_id.h"
#include "national/cms/small_values.h"
#include "national/keystore/enc_priv_key.h"
#include "qmk/national_attributes.h"
#include "qmk/national_cms.h"
#include "qmk/national_crl.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// A library buffer freed (and wiped) when it goes.
struct FreedBuffer {
    ByteBuffer buffer{0, nullptr};
    ~FreedBuffer() { frame::FreeBuffer(&buffer); }
};

// The localKeyId attribute type from the registry.
uint32_t LocalKeyIdOID(char* oid, int32_t size) {
    return AttributeRegistry().OIDByCode(QMK_ATTR_LOCAL_KEY_ID, oid, &size);
}

// A new localKeyId attribute holding `keyId`.
uint32_t LocalKeyIdAttribute(IQmkInterface* keyId, Ref<IUAAttribute>* out) {
    // When AddValue fails, `*out` already holds an attribute without a value, so callers must drop
    // it on any error.
    uint32_t rc = CreateAttributeByCode(QMK_ATTR_LOCAL_KEY_ID, out->Out());
    return rc != QMK_OK ? rc : (*out)->AddValue(keyId);
}

}  // namespace

// ---- UASafeBag ----

UASafeBag::UASafeBag() {
    // Makes the base class create its attributes as UAAttribute, on which the query for
    // IUAAttribute in GetAttribute relies.
    SetAttributeFactory(asn1::FactoryOf<UAAttribute>());
}

uint32_t UASafeBag::GetAttribute(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IX509Attribute> element;
    // The base class returns the general attribute interface; the query below exchanges it for the
    // national one and hands that to the caller.
    uint32_t rc = PKCS12SafeBag::GetAttribute(index, element.Out());
    return rc != QMK_OK ? rc : element->QueryInterface(QMK_IID_IUAAttribute, out);
}

// An attribute type can occur more than once in a bag: `occurrence` picks among those with the
// same `oid`, 0 being the first, and FindAttribute turns it into the index GetAttribute takes.
uint32_t UASafeBag::GetAttributeByOID(const char* oid, int32_t occurrence, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    uint32_t rc = FindAttribute(oid, occurrence, &index);
    return rc != QMK_OK ? rc : GetAttribute(index, out);
}

// ---- UASafeContents ----

UASafeContents::UASafeContents() {
    // Bags come out as UASafeBag, which lets GetKeyBag query them for IUASafeBag to reach the
    // national attributes.
    SetBagFactory(asn1::FactoryOf<UASafeBag>());
}

uint32_t UASafeContents::GetKeyBagCount(int32_t* count) {
    return CountBags(kOidPkcs12ShroudedKeyBag, count);
}

// Fetches a shrouded key and, if present, its localKeyId; the key stays encrypted. Each output may
// be null. `*keyId` is written only when the bag carries the attribute, so read it only after
// `*hasKeyId` came back as 1.
uint32_t UASafeContents::GetKeyBag(int32_t index, IUAEncPrivKeyInfo** key, int32_t* hasKeyId,
                                   IUAPublicKeyID** keyId) {
    if (key != nullptr) *key = nullptr;
    Ref<IPKCS12SafeBag> bag;
    uint32_t rc = GetBagById(kOidPkcs12ShroudedKeyBag, index, bag.Out());
    char localKeyId[kIdentifierTextSize] = {};
    if (rc == QMK_OK) rc = LocalKeyIdOID(localKeyId, kIdentifierTextSize);
    Ref<IUAEncPrivKeyInfo> value;
    if (rc == QMK_OK)
        rc = bag->GetBagValueAs(asn1::FactoryOf<UAEncPrivKeyInfo>(), 0, QMK_IID_IUAEncPrivKeyInfo,
                                value.Out());
    int32_t count = 0;
    if (rc == QMK_OK) rc = bag->CountAttributes(localKeyId, &count);
    // Two localKeyId attributes would leave it open which certificate the key belongs to, so the
    // bag is refused with 259.
    if (rc == QMK_OK && count > 1) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) return rc;
    if (hasKeyId != nullptr) *hasKeyId = count == 1 ? 1 : 0;
    if (count == 1 && keyId != nullptr) {
        Ref<IUASafeBag> national;
        Ref<IUAAttribute> attribute;
        int32_t values = 0;
        rc = national.Query(bag.Get(), QMK_IID_IUASafeBag);
        if (rc == QMK_OK) rc = national->GetAttributeByOID(localKeyId, 0, attribute.Out());
        if (rc == QMK_OK) rc = attribute->GetValueCount(&values);
        // The attribute must hold exactly one value. An empty one, one with two values and any
        // failure on the way here all answer 259.
        if (rc != QMK_OK || values != 1) return QMK_E_ENCODING;
        rc = attribute->GetValueAt(0, reinterpret_cast<void**>(keyId));
        if (rc != QMK_OK) return rc;
    }
    // Handed over last, so `*key` stays null when reading the identifier fails.
    if (key != nullptr) *key = value.Detach();
    return QMK_OK;
}

// `keyId` may be null, which leaves the bag without a localKeyId. The bag is appended only once
// complete, so a failure adds nothing.
uint32_t UASafeContents::AddKeyBag(IQmkInterface* key, IQmkInterface* keyId) {
    if (key == nullptr) return QMK_E_INVALIDARG;
    Ref<UASafeBag> bag;
    uint32_t rc = structures::MakeObject(&bag);
    if (rc == QMK_OK) rc = bag->SetBagId(kOidPkcs12ShroudedKeyBag);
    if (rc == QMK_OK) rc = bag->SetBagValue(key);
    if (rc == QMK_OK && keyId != nullptr) {
        Ref<IUAAttribute> attribute;
        rc = LocalKeyIdAttribute(keyId, &attribute);
        if (rc == QMK_OK) rc = bag->AddAttribute(attribute.Get());
    }
    return rc != QMK_OK ? rc : AddBag(static_cast<IPKCS12SafeBag*>(bag.Get()));
}

uint32_t UASafeContents::RemoveKeyBag(int32_t index) {
    return RemoveBagById(kOidPkcs12ShroudedKeyBag, index);
}

uint32_t UASafeContents::RemoveAllKeyBags() {
    return RemoveBagsById(kOidPkcs12ShroudedKeyBag);
}

// Opens the outer bag, the inner bag and the octets in turn, then decodes the object. The inner
// CertBag or CRLBag is read as a UASafeBag because both have the same form: an identifier followed
// by an explicitly tagged value. `create` and `iid` choose the class and the interface the caller
// receives in `out`.
uint32_t UASafeContents::GetWrapped(const char* bagId, const char* innerId, int32_t index,
                                    QmkCreateFunction create, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IPKCS12SafeBag> bag;
    uint32_t rc = GetBagById(bagId, index, bag.Out());
    Ref<IUASafeBag> inner;
    if (rc == QMK_OK)
        rc = bag->GetBagValueAs(asn1::FactoryOf<UASafeBag>(), 0, QMK_IID_IUASafeBag, inner.Out());
    // A CertBag or CRLBag has no attributes: one that carries them is
    // not of that shape.
    int32_t attributes = 0;
    if (rc == QMK_OK) rc = inner->GetAttributeCount(&attributes);
    char id[kIdentifierTextSize] = {};
    int32_t size = kIdentifierTextSize;
    if (rc == QMK_OK) rc = inner->GetBagId(id, &size);
    // The outer identifier says only "certificate" or "CRL"; the inner one gives the format. An
    // SDSI certificate in a CertBag is refused here with 259, though it still counts in
    // GetCertificateCount and takes up an index.
    if (rc == QMK_OK && (attributes != 0 || std::string_view(id) != innerId)) rc = QMK_E_ENCODING;
    Ref<IUASimpleData> data;
    if (rc == QMK_OK)
        rc = inner->GetBagValueAs(asn1::FactoryOf<UASimpleData>(), 0, QMK_IID_IUASimpleData,
                                  data.Out());
    FreedBuffer der;
    if (rc == QMK_OK) rc = data->GetData(&der.buffer);
    Ref<IUAType> object;
    // The new object is held as IUAType to be decoded, so `iid` has to name an interface that
    // extends it.
    if (rc == QMK_OK) rc = object.Create(create, iid);
    if (rc == QMK_OK) rc = object->Decode(&der.buffer);
    if (rc == QMK_OK) *out = object.Detach();
    return rc;
}

// Builds from the inside out: octets, inner bag, outer bag.
uint32_t UASafeContents::AddWrapped(const char* bagId, const char* innerId, const ByteBuffer& der,
                                    IQmkInterface* attribute) {
    Ref<UASimpleData> data;
    uint32_t rc = structures::MakeObject(&data);
    if (rc == QMK_OK) rc = data->SetData(&der);
    Ref<UASafeBag> inner;
    if (rc == QMK_OK) rc = structures::MakeObject(&inner);
    if (rc == QMK_OK) rc = inner->SetBagId(innerId);
    if (rc == QMK_OK) rc = inner->SetBagValue(static_cast<IUASimpleData*>(data.Get()));
    Ref<UASafeBag> bag;
    if (rc == QMK_OK) rc = structures::MakeObject(&bag);
    if (rc == QMK_OK) rc = bag->SetBagId(bagId);
    if (rc == QMK_OK) rc = bag->SetBagValue(static_cast<IUASafeBag*>(inner.Get()));
    // The attribute belongs on the outer bag. On the inner one it would make GetWrapped refuse the
    // entry.
    if (rc == QMK_OK && attribute != nullptr) rc = bag->AddAttribute(attribute);
    return rc != QMK_OK ? rc : AddBag(static_cast<IPKCS12SafeBag*>(bag.Get()));
}

uint32_t UASafeContents::GetCertificateCount(int32_t* count) {
    return CountBags(kOidPkcs12CertBag, count);
}

// Every `index` for certificates counts the certificate bags alone, so keys and CRLs in the same
// safe do not shift it.
uint32_t UASafeContents::GetCertificate(int32_t index, void** out) {
    return GetWrapped(kOidPkcs12CertBag, kOidPkcs9X509Certificate, index,
                      asn1::FactoryOf<UACertificate>(), QMK_IID_IUACertificateEx, out);
}

uint32_t UASafeContents::AddCertificate(IQmkInterface* certificate) {
    Ref<IUACertificateEx> cert;
    if (certificate == nullptr || cert.Query(certificate, QMK_IID_IUACertificateEx) != QMK_OK)
        return QMK_E_INVALIDARG;
    FreedBuffer der;
    uint32_t rc = cert->Encode(&der.buffer);
    if (rc != QMK_OK) return rc;
    // The localKeyId is the subject key identifier, when the certificate
    // has one.
    Ref<IQmkInterface> keyId;
    // Stays null when no subject key identifier can be read, and AddWrapped then adds no
    // attribute. The certificate is still stored, but nothing in its bag links it to a key.
    Ref<IUAAttribute> attribute;
    if (cert->GetSubjectKeyIDExt(keyId.Out()) == QMK_OK) {
        rc = LocalKeyIdAttribute(keyId.Get(), &attribute);
        if (rc != QMK_OK) return rc;
    }
    return AddWrapped(kOidPkcs12CertBag, kOidPkcs9X509Certificate, der.buffer, attribute.Get());
}

uint32_t UASafeContents::RemoveCertificate(int32_t index) {
    // Removes the certificate's bag with its attributes; a key bag with the same localKeyId stays.
    return RemoveBagById(kOidPkcs12CertBag, index);
}

uint32_t UASafeContents::RemoveAllCertificates() {
    return RemoveBagsById(kOidPkcs12CertBag);
}

uint32_t UASafeContents::GetCRLCount(int32_t* count) {
    return CountBags(kOidPkcs12CrlBag, count);
}

uint32_t UASafeContents::GetCRL(int32_t index, void** out) {
    return GetWrapped(kOidPkcs12CrlBag, kOidPkcs9X509Crl, index, asn1::FactoryOf<UACRL>(),
                      QMK_IID_IUACRLEx, out);
}

// A CRL belongs to no key, so its bag gets no localKeyId. The CRL is encoded at once, and later
// changes to `crl` do not reach the safe.
uint32_t UASafeContents::AddCRL(IQmkInterface* crl) {
    Ref<IUACRLEx> value;
    if (crl == nullptr || value.Query(crl, QMK_IID_IUACRLEx) != QMK_OK) return QMK_E_INVALIDARG;
    FreedBuffer der;
    uint32_t rc = value->Encode(&der.buffer);
    return rc != QMK_OK ? rc : AddWrapped(kOidPkcs12CrlBag, kOidPkcs9X509Crl, der.buffer, nullptr);
}

uint32_t UASafeContents::RemoveCRL(int32_t index) {
    return RemoveBagById(kOidPkcs12CrlBag, index);
}

uint32_t UASafeContents::RemoveAllCRLs() {
    return RemoveBagsById(kOidPkcs12CrlBag);
}

}  // namespace qmk::national
