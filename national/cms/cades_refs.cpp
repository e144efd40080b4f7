/*
 * Builds, edits and reads the CAdES lists of references to certificates, CRLs and OCSP responses,
 * where a reference pairs a hash with data that names an issuer or a responder. Constructors
 * attach the ASN.1 members of a structure; the list classes then take an index, reach the element
 * through OnElementOf and call its interface. Adding builds a new reference apart, fills it and
 * inserts it at the end, so a caller adds first and attaches the certificate issuer, CRL
 * identifier or OCSP hash later by index. Results are status codes, and a chain of steps stops at
 * its first failure and returns that code.
 */
#include "national/cms/cades_refs.h"

#include <cstring>

#include "frame/buffers.h"
#include "national/certs/crl_values.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/cms/lists.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/general_name.h"
#include "structures/x509/general_names.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;
using structures::Presence;
using structures::X509Name;

constexpr int32_t kCrlIdsTag = 0x180;     // [0] EXPLICIT
constexpr int32_t kOcspIdsTag = 0x181;    // [1] EXPLICIT
constexpr int32_t kOtherRevTag = 0x182;   // [2] EXPLICIT
// The same value as kOcspIdsTag, without a clash: this one marks an alternative inside the
// responder choice, the other a member of the outer CrlOcspRef sequence. The same holds for
// kByKeyTag and kOtherRevTag.
constexpr int32_t kByNameTag = 0x181;     // [1] EXPLICIT
constexpr int32_t kByKeyTag = 0x182;      // [2] EXPLICIT

// The issuer is written as a Name; RFC 5126 writers put GeneralNames there.
const structures::Alternative kIssuerAlternatives[] = {
    {asn1::FactoryOf<X509Name>(), 0},
    {asn1::FactoryOf<structures::X509GeneralNames>(), 0},
};

// The issuer alternatives share tag word 0 and are told apart by the type of the selected object.
// These two have tag words of their own, which Responder compares with what GetSelection reports.
const structures::Alternative kResponderAlternatives[] = {
    {asn1::FactoryOf<X509Name>(), kByNameTag},
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kByKeyTag},
};

// A new name from semicolon text.
uint32_t NameFromText(const qmk_wchar_t* text, Ref<X509Name>* out) {
    // Refused before an object is made. SetIssuerSerialText, SetCRLIdentifier and SetResponderName
    // rely on this check for their null text.
    if (text == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = structures::MakeObject(out);
    return rc != QMK_OK ? rc : (*out)->SetText(text);
}

// A new name copied from a name object through DER.
uint32_t NameFromObject(IQmkInterface* source, Ref<X509Name>* out) {
    if (source == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = structures::MakeObject(out);
    // The caller's object is a source to copy from and does not become part of the reference.
    return rc != QMK_OK ? rc : (*out)->Assign(source);
}

// `use(element)` on element `index` of `list` asked as `iid` (interface
// `T`), else the code of reaching it.
template <class T, class Use>
uint32_t OnElementOf(asn1::ASN1CollectionOf& list, int32_t index, int32_t iid, Use use) {
    // The local Ref holds the element while `use` runs, so `use` must not keep the reference it is
    // given. When GetElementAs refuses the index, `use` is not called and its outputs stay as the
    // caller left them.
    Ref<T> element;
    uint32_t rc = list.GetElementAs(index, iid, element.Out());
    return rc != QMK_OK ? rc : use(*element.Get());
}

// The per-index hash getters over any reference with GetHash.
template <class R>
auto HashGetter(R& reference) {
    // The lambda captures the reference object by address, so it must be used while that object is
    // alive. ReadHash does so by passing it straight into one call.
    return [&reference](int32_t* kind, uint8_t* buf, uint32_t* len) {
        return reference.GetHash(kind, buf, len);
    };
}

// Bytes of exactly `size` through `get` (a size-queried getter) into out,
// cleared to `clear` first; 258 for another length.
template <class Get>
uint32_t ReadExact(Get get, uint32_t size, uint8_t* out, uint32_t clear) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    // The first call has no buffer and asks for the length alone. Comparing it before anything is
    // written means a mismatch leaves `out` untouched: a stored 20-byte key hash read with size 32
    // ends in 258 here.
    uint32_t rc = get(static_cast<uint8_t*>(nullptr), &length);
    if (rc != QMK_OK) return rc;
    if (length != size) return QMK_E_HEADER;
    // `clear` may be larger than `size`, and then `out` must have room for `clear` bytes. With
    // size 20 and clear 32, bytes 0 to 19 receive the hash and bytes 20 to 31 stay zero.
    std::memset(out, 0, clear);
    return get(out, &length);
}

// The GOST 34.311 hash (32 bytes) or the SHA-1 hash (20 bytes, `out`
// cleared to 32 first) of a reference, which must hold one of `kind`;
// `wrongLength` for a hash of another length.
template <class R>
uint32_t ReadHash(R& reference, int32_t kind, uint32_t wrongLength, uint8_t* out) {
    // Any kind other than GOST takes the SHA-1 sizes, so a further hash kind would need its own
    // case here. For GOST the expected and the cleared length are both 32; for SHA-1 they are 20
    // and 32, so a SHA-1 caller must also supply 32 bytes.
    const bool gost = kind == QMK_CADES_HASH_GOST;
    return cades::ReadHashOfKind(HashGetter(reference), kind,
                                 gost ? cades::kGostHashBytes : cades::kSha1HashBytes, wrongLength,
                                 out, gost ? cades::kGostHashBytes : cades::kWideHashBytes);
}

// Reads a responder's key hash of exactly `size` bytes into `out` (cleared
// to `clear` bytes first); 258 for another length.
auto KeyHashReader(uint32_t size, uint8_t* out, uint32_t clear) {
    // The size, pointer and clear count are captured by value because the returned lambda outlives
    // this function's parameters. The inner lambda may hold `r` by address, since ReadExact
    // finishes with it before returning.
    return [=](IUAOCSPResponsesID& r) {
        return ReadExact([&r](uint8_t* b, uint32_t* l) { return r.GetResponderKeyHash(b, l); },
                         size, out, clear);
    };
}

// A null `producedAt` means that the caller does not want the time, and counts as success.
uint32_t GetTimeIfAsked(IUAOCSPResponsesID& reference, SYSTEMTIME* producedAt) {
    return producedAt == nullptr ? QMK_OK : reference.GetProducedAt(producedAt);
}

}  // namespace

// ---- UAOtherCertID ---------------------------------------------------------------

UAOtherCertID::UAOtherCertID() : Structure(2) {
    // The count 2 given to Structure matches the members attached to *this, the hash and
    // issuerSerial. The other three hang from issuerSerial_, and the order of these calls follows
    // the order of the ASN.1 fields, so keep the two in step.
    Member(*this, hash_, {.alternatives = cades::OtherHashAlternatives()});
    Member(*this, issuerSerial_, {.presence = Presence::kOptionalAbsent});
    Member(issuerSerial_, issuer_, {.alternatives = kIssuerAlternatives});
    Member(issuerSerial_, serialNumber_);
    Member(issuerSerial_, issuerUid_, {.presence = Presence::kOptionalAbsent});
}

// Readers should ask this before GetIssuerSerial, which goes straight to the issuer choice without
// looking at the presence of issuerSerial_.
uint32_t UAOtherCertID::HasIssuerSerial(int32_t* present) {
    return accessors::Has(*this, issuerSerial_, present);
}

// The result points at a name held inside issuer_, not at a copy, so it must not be kept past a
// change of the issuer. On failure `*out` is not written.
uint32_t UAOtherCertID::IssuerName(X509Name** out) {
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = issuer_.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    IASN1Type* selected = issuer_.Selected();
    // The direct Name is tried first, as this is the form that StoreIssuerSerial writes.
    if (auto* name = structures::ElementAs<X509Name>(selected)) {
        *out = name;
        return QMK_OK;
    }
    auto* names = structures::ElementAs<structures::X509GeneralNames>(selected);
    if (names == nullptr) return QMK_E_ENCODING;
    for (int32_t i = 0; i < names->ElementCount(); ++i) {
        auto* general = structures::ElementAs<structures::X509GeneralName>(names->ElementAt(i));
        // An entry of another kind gives null and the search goes on. For the entries dNSName,
        // directoryName A, directoryName B, the first pass finds nothing, the second returns A,
        // and B is not looked at.
        auto* name = general != nullptr ? structures::ElementAs<X509Name>(general->Selected())
                                        : nullptr;
        if (name != nullptr) {
            *out = name;
            return QMK_OK;
        }
    }
    // Reached when the GeneralNames is empty or holds no directoryName.
    return QMK_E_ENCODING;
}

// `size` is required even if the caller wants just the serial, because the issuer is read first. A
// null `serial` skips the number, and a failure on the name leaves `serial` unwritten.
uint32_t UAOtherCertID::GetIssuerSerial(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) {
    if (size == nullptr) return QMK_E_INVALIDARG;
    X509Name* name = nullptr;
    uint32_t rc = IssuerName(&name);
    if (rc == QMK_OK) rc = cades::GetNameWithin(*name, issuer, size);
    if (rc != QMK_OK || serial == nullptr) return rc;
    // The serial goes out as an unsigned number in a field of kSerialBytes, the same width that
    // StoreIssuerSerial reads, so the buffer must have that size.
    return accessors::GetFixedUnsigned(
        [this](uint8_t* b, uint32_t* l, uint32_t s) { return serialNumber_.GetUnsigned(b, l, s); },
        serial, cades::kSerialBytes);
}

// Common end of both issuer setters, which check `serial` for null and build the name before they
// come here. `serial` must point at kSerialBytes bytes.
uint32_t UAOtherCertID::StoreIssuerSerial(Ref<X509Name>& issuer, const uint8_t* serial) {
    uint32_t rc = accessors::SetPositive(serialNumber_, serial, cades::kSerialBytes);
    if (rc == QMK_OK) rc = issuer_.SetValue(issuer->Value());
    // A unique identifier read with the former issuer does not belong to this one.
    if (rc == QMK_OK) rc = accessors::Remove(issuerSerial_, issuerUid_);
    // Presence comes last: if a step above fails on a reference that had no issuerSerial, the
    // member stays absent instead of showing up half filled.
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, issuerSerial_, true);
}

uint32_t UAOtherCertID::SetIssuerSerialText(const qmk_wchar_t* issuer, const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    Ref<X509Name> name;
    uint32_t rc = NameFromText(issuer, &name);
    return rc != QMK_OK ? rc : StoreIssuerSerial(name, serial);
}

// Differs from SetIssuerSerialText just in the source of the name, an object instead of semicolon
// text. In both, the name is complete before the reference is touched, so a refused issuer changes
// nothing.
uint32_t UAOtherCertID::SetIssuerSerialName(IQmkInterface* issuer, const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    Ref<X509Name> name;
    uint32_t rc = NameFromObject(issuer, &name);
    return rc != QMK_OK ? rc : StoreIssuerSerial(name, serial);
}

// ---- UACompleteCertRefs ----------------------------------------------------------

UACompleteCertRefs::UACompleteCertRefs() {
    // Decoded and added entries alike are UAOtherCertID objects; the interface that OnElement asks
    // for depends on this.
    SetElementTypeOf(asn1::FactoryOf<UAOtherCertID>(), 0);
}

uint32_t UACompleteCertRefs::GetCount(int32_t* count) {
    return structures::cms_lists::Count(*this, count);
}

template <class Use>
uint32_t UACompleteCertRefs::OnElement(int32_t index, Use use) {
    return OnElementOf<IUAOtherCertID>(*this, index, QMK_IID_IUAOtherCertID, use);
}

// The null buffer and length ask GetHash for the kind alone, without the hash bytes.
uint32_t UACompleteCertRefs::GetRefHashKind(int32_t index, int32_t* kind) {
    return OnElement(index,
                     [kind](IUAOtherCertID& r) { return r.GetHash(kind, nullptr, nullptr); });
}

// `out` must hold 32 bytes. A reference hashed with another algorithm is refused, so a caller
// facing unknown data should call GetRefHashKind first and pick the matching getter.
uint32_t UACompleteCertRefs::GetRefGOSTHash(int32_t index, uint8_t* out) {
    return OnElement(index, [out](IUAOtherCertID& r) {
        return ReadHash(r, QMK_CADES_HASH_GOST, QMK_E_HEADER, out);
    });
}

// `out` must hold 32 bytes although the hash has 20, because ReadHash clears the full 32 first.
uint32_t UACompleteCertRefs::GetRefSHA1Hash(int32_t index, uint8_t* out) {
    return OnElement(index, [out](IUAOtherCertID& r) {
        return ReadHash(r, QMK_CADES_HASH_SHA1, QMK_E_HEADER, out);
    });
}

uint32_t UACompleteCertRefs::GetRefIssuerSerial(int32_t index, int32_t* present,
                                                qmk_wchar_t* issuer, uint32_t* size,
                                                uint8_t* serial) {
    return OnElement(index, [&](IUAOtherCertID& r) {
        // With a null `present` the call does no more than show that the index can be reached;
        // issuer, size and serial are ignored.
        if (present == nullptr) return QMK_OK;
        uint32_t rc = r.HasIssuerSerial(present);
        // A missing issuerSerial is a normal result: QMK_OK with `*present` at 0, and the issuer
        // and serial buffers left alone. Callers must look at `*present` before using them.
        if (rc != QMK_OK || *present == 0) return rc;
        return r.GetIssuerSerial(issuer, size, serial);
    });
}

// The new reference carries a hash and no issuerSerial, which SetRefIssuerSerialText or
// SetRefIssuerSerialName can add afterwards.
uint32_t UACompleteCertRefs::Append(int32_t kind, const uint8_t* hash, uint32_t length) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    qmk::Ref<UAOtherCertID> reference;
    uint32_t rc = structures::MakeObject(&reference);
    if (rc == QMK_OK) rc = reference->SetHash(kind, hash, length);
    // Inserting at ElementCount() places the reference last, so the indexes of earlier ones do not
    // move. With three references present, the new one gets index 3, and that is the index to use
    // for setting its issuer.
    return rc != QMK_OK ? rc : Insert(reference->Value(), ElementCount());
}

uint32_t UACompleteCertRefs::AddRefGOST(const uint8_t* hash) {
    return Append(QMK_CADES_HASH_GOST, hash, cades::kGostHashBytes);
}

uint32_t UACompleteCertRefs::AddRefSHA1(const uint8_t* hash) {
    return Append(QMK_CADES_HASH_SHA1, hash, cades::kSha1HashBytes);
}

uint32_t UACompleteCertRefs::SetRefIssuerSerialText(int32_t index, const qmk_wchar_t* issuer,
                                                    const uint8_t* serial) {
    return OnElement(index,
                     [&](IUAOtherCertID& r) { return r.SetIssuerSerialText(issuer, serial); });
}

uint32_t UACompleteCertRefs::SetRefIssuerSerialName(int32_t index, IQmkInterface* issuer,
                                                    const uint8_t* serial) {
    return OnElement(index,
                     [&](IUAOtherCertID& r) { return r.SetIssuerSerialName(issuer, serial); });
}

// ---- UACRLValidatedID ------------------------------------------------------------

UACRLValidatedID::UACRLValidatedID() : Structure(2) {
    Member(*this, hash_, {.alternatives = cades::OtherHashAlternatives()});
    Member(*this, identifier_, {.presence = Presence::kOptionalAbsent});
    // The issuer here is a plain Name member and not a choice as in UAOtherCertID, so
    // GetCRLIdentifier can read it without a search. Issuer and time are mandatory inside the
    // optional identifier; the number is optional on its own.
    Member(identifier_, issuer_);
    Member(identifier_, issuedTime_);
    Member(identifier_, number_, {.presence = Presence::kOptionalAbsent});
}

uint32_t UACRLValidatedID::HasCRLIdentifier(int32_t* present) {
    return accessors::Has(*this, identifier_, present);
}

// The parts are separate requests: a null `size` skips the issuer and a null `issuedTime` skips
// the time. They are read in turn, so a late failure can leave earlier outputs already filled.
uint32_t UACRLValidatedID::GetCRLIdentifier(qmk_wchar_t* issuer, uint32_t* size,
                                            SYSTEMTIME* issuedTime, int32_t* hasNumber,
                                            uint8_t* number) {
    uint32_t rc = QMK_OK;
    if (size != nullptr) rc = cades::GetNameWithin(issuer_, issuer, size);
    if (rc == QMK_OK && issuedTime != nullptr) rc = issuedTime_.GetTime(issuedTime);
    // The number can be had only together with its flag: with a null `hasNumber` the call ends
    // here and `number` is not written, even if it was given.
    if (rc != QMK_OK || hasNumber == nullptr) return rc;
    rc = accessors::Has(identifier_, number_, hasNumber);
    // A CRL without a number is reported as QMK_OK with `*hasNumber` at 0, and `number` keeps its
    // former content.
    if (rc != QMK_OK || *hasNumber == 0 || number == nullptr) return rc;
    return GetNumberBytes(number_, number);
}

uint32_t UACRLValidatedID::SetCRLIdentifier(const qmk_wchar_t* issuer,
                                            const SYSTEMTIME* issuedTime,
                                            const uint8_t* number) {
    if (issuedTime == nullptr) return QMK_E_INVALIDARG;
    // Everything is built and checked aside first, so that a refusal (a
    // year a UTCTime cannot hold, a text the name refuses) changes nothing.
    Ref<X509Name> name;
    uint32_t rc = NameFromText(issuer, &name);
    // This object and crlNumber below are trial copies. They go through the same SetTime and
    // SetNumberBytes calls as the real members, so that a bad value shows up here, and they are
    // dropped at the end of the method.
    Ref<asn1::ASN1UTCTime> time;
    if (rc == QMK_OK) rc = structures::MakeObject(&time);
    if (rc == QMK_OK) rc = time->SetTime(issuedTime);
    Ref<asn1::ASN1Integer> crlNumber;
    if (rc == QMK_OK && number != nullptr) {
        rc = structures::MakeObject(&crlNumber);
        if (rc == QMK_OK) rc = SetNumberBytes(*crlNumber.Get(), number);
    }
    // From here on the reference itself changes. These steps repeat with values that have already
    // passed the trial above.
    if (rc == QMK_OK) rc = issuer_.Assign(name->Value());
    if (rc == QMK_OK) rc = issuedTime_.SetTime(issuedTime);
    if (rc == QMK_OK && number != nullptr) {
        rc = SetNumberBytes(number_, number);
        // The inner flag for the number is set before the outer one for the identifier, so the
        // identifier becomes present with its contents already in place.
        if (rc == QMK_OK) rc = accessors::SetPresentIf(identifier_, number_, true);
    }
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, identifier_, true);
}

// ---- UAOCSPResponsesID -----------------------------------------------------------

UAOCSPResponsesID::UAOCSPResponsesID() : Structure(2) {
    // The identifier is mandatory while the hash starts absent. That is why the methods that add
    // an OCSP reference take a responder and a time, and the hash follows through
    // SetOCSPRefGOSTHash or SetOCSPRefSHA1Hash.
    Member(*this, identifier_);
    Member(identifier_, responder_, {.alternatives = kResponderAlternatives});
    Member(identifier_, producedAt_);
    Member(*this, hash_,
           {.presence = Presence::kOptionalAbsent, .alternatives = cades::OtherHashAlternatives()});
}

// On success exactly one of the two pointers is set, since the tag words differ. For tag word
// 0x182 over an octet string, `*name` becomes null and `*key` the octets. If GetSelection fails
// neither is written, so the callers start both at null.
uint32_t UAOCSPResponsesID::Responder(X509Name** name, asn1::ASN1OctetString** key) {
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = responder_.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    IASN1Type* selected = responder_.Selected();
    *name = tagWord == kByNameTag ? structures::ElementAs<X509Name>(selected) : nullptr;
    *key = tagWord == kByKeyTag ? structures::ElementAs<asn1::ASN1OctetString>(selected) : nullptr;
    // Both are null when the selected object does not have the type its tag word calls for.
    return *name != nullptr || *key != nullptr ? QMK_OK : QMK_E_ENCODING;
}

uint32_t UAOCSPResponsesID::GetResponderIDKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    X509Name* name = nullptr;
    asn1::ASN1OctetString* key = nullptr;
    uint32_t rc = Responder(&name, &key);
    if (rc != QMK_OK) return rc;
    *kind = name != nullptr ? QMK_CADES_RESPONDER_BY_NAME : QMK_CADES_RESPONDER_BY_KEY;
    return QMK_OK;
}

uint32_t UAOCSPResponsesID::GetResponderName(qmk_wchar_t* text, uint32_t* size) {
    X509Name* name = nullptr;
    asn1::ASN1OctetString* key = nullptr;
    uint32_t rc = Responder(&name, &key);
    if (rc != QMK_OK) return rc;
    // A responder given by key has no name to return, so the call ends in 259; GetResponderIDKind
    // tells beforehand which getter fits.
    return name == nullptr ? QMK_E_ENCODING : cades::GetNameWithin(*name, text, size);
}

uint32_t UAOCSPResponsesID::SetResponderName(const qmk_wchar_t* text) {
    Ref<X509Name> name;
    uint32_t rc = NameFromText(text, &name);
    // The new name must carry the byName tag word before it goes into the choice, to match its
    // entry in kResponderAlternatives.
    if (rc == QMK_OK) rc = name->SetTag(kByNameTag);
    return rc != QMK_OK ? rc : responder_.SetValue(name->Value());
}

uint32_t UAOCSPResponsesID::GetResponderKeyHash(uint8_t* buf, uint32_t* len) {
    X509Name* name = nullptr;
    asn1::ASN1OctetString* key = nullptr;
    uint32_t rc = Responder(&name, &key);
    if (rc != QMK_OK) return rc;
    return key == nullptr ? QMK_E_ENCODING : cades::GetOctetsWithin(*key, buf, len);
}

// The length is not tied to a hash size here; a null `hash` with length 0 passes the check. The
// fixed sizes of 32 and 20 come from the AddOCSPRefByKeyHash methods and are tested again on
// reading by ReadExact.
uint32_t UAOCSPResponsesID::SetResponderKeyHash(const uint8_t* hash, uint32_t len) {
    if (hash == nullptr && len != 0) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1OctetString> key;
    uint32_t rc = structures::MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetValue(hash, len);
    if (rc == QMK_OK) rc = key->SetTag(kByKeyTag);
    return rc != QMK_OK ? rc : responder_.SetValue(key.Get());
}

uint32_t UAOCSPResponsesID::SetResponderID(IQmkInterface* id) {
    // The value is copied under the responder's own tag: the caller's
    // object (often the responder id of a basic response) keeps its tag.
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(id, QMK_IID_IASN1Type);
    if (rc != QMK_OK) return rc;
    // The type of the object decides the form: a Name becomes byName, an octet string byKey. The
    // object's own tag plays no part in that decision.
    if (structures::ElementAs<X509Name>(type.Get()) != nullptr) {
        Ref<X509Name> name;
        rc = structures::MakeObject(&name);
        // The tag is set on the new object before the copy, which takes the content from `id`
        // whatever tag the source has.
        if (rc == QMK_OK) rc = name->SetTag(kByNameTag);
        if (rc == QMK_OK) rc = accessors::CopyThroughDerAnyTag(id, *name->Value());
        return rc != QMK_OK ? rc : responder_.SetValue(name->Value());
    }
    if (structures::ElementAs<asn1::ASN1OctetString>(type.Get()) != nullptr) {
        Ref<asn1::ASN1OctetString> key;
        rc = structures::MakeObject(&key);
        if (rc == QMK_OK) rc = key->SetTag(kByKeyTag);
        if (rc == QMK_OK) rc = accessors::CopyThroughDerAnyTag(id, *key.Get());
        return rc != QMK_OK ? rc : responder_.SetValue(key.Get());
    }
    // Any other ASN.1 type is refused, and responder_ keeps its former value.
    return QMK_E_INVALIDARG;
}

uint32_t UAOCSPResponsesID::HasHash(int32_t* present) {
    return accessors::Has(*this, hash_, present);
}

uint32_t UAOCSPResponsesID::SetHash(int32_t kind, const uint8_t* hash, uint32_t len) {
    uint32_t rc = cades::SetOtherHash(hash_, kind, hash, len);
    // The hash is marked present after its content was accepted, so a refused hash does not turn
    // an absent member into an empty one.
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, hash_, true);
}

// ---- UACRLOCSPRefs ---------------------------------------------------------------

UACRLOCSPRefs::UACRLOCSPRefs() : Structure(3) {
    // There are two levels for each kind: crlIds_ is the optional tagged wrapper and crls_ the
    // list inside it, and likewise ocspIds_ and responses_. The methods below work on the lists
    // directly and must therefore keep the wrapper's presence in step themselves.
    Member(*this, crlIds_, {.tag = kCrlIdsTag, .presence = Presence::kOptionalAbsent});
    Member(crlIds_, crls_, {.elements = asn1::FactoryOf<UACRLValidatedID>()});
    Member(*this, ocspIds_, {.tag = kOcspIdsTag, .presence = Presence::kOptionalAbsent});
    Member(ocspIds_, responses_, {.elements = asn1::FactoryOf<UAOCSPResponsesID>()});
    Member(*this, otherRev_, {.tag = kOtherRevTag, .presence = Presence::kOptionalAbsent});
}

template <class Use>
uint32_t UACRLOCSPRefs::OnCrlRef(int32_t index, Use use) {
    return OnElementOf<IUACRLValidatedID>(crls_, index, QMK_IID_IUACRLValidatedID, use);
}

template <class Use>
uint32_t UACRLOCSPRefs::OnOcspRef(int32_t index, Use use) {
    return OnElementOf<IUAOCSPResponsesID>(responses_, index, QMK_IID_IUAOCSPResponsesID, use);
}

// Counts the list without asking whether crlIds_ is present, which is why RemoveAllCRLRefs has to
// empty the list as well as drop the wrapper.
uint32_t UACRLOCSPRefs::GetCRLRefCount(int32_t* count) {
    return structures::cms_lists::Count(crls_, count);
}

uint32_t UACRLOCSPRefs::GetCRLRefHashKind(int32_t index, int32_t* kind) {
    return OnCrlRef(index, [kind](IUACRLValidatedID& r) {
        // A null `kind` succeeds once the index has been reached. GetOCSPRefHashKind differs: it
        // refuses null before it looks at the index.
        return kind == nullptr ? QMK_OK : r.GetHash(kind, nullptr, nullptr);
    });
}

uint32_t UACRLOCSPRefs::GetCRLRefGOSTHash(int32_t index, uint8_t* out) {
    return OnCrlRef(index, [out](IUACRLValidatedID& r) {
        return ReadHash(r, QMK_CADES_HASH_GOST, QMK_E_HEADER, out);
    });
}

uint32_t UACRLOCSPRefs::GetCRLRefSHA1Hash(int32_t index, uint8_t* out) {
    return OnCrlRef(index, [out](IUACRLValidatedID& r) {
        return ReadHash(r, QMK_CADES_HASH_SHA1, QMK_E_HEADER, out);
    });
}

// Follows the pattern of GetRefIssuerSerial: a null `present` reads nothing, and an absent
// identifier gives QMK_OK with `*present` at 0 and the other outputs untouched.
uint32_t UACRLOCSPRefs::GetCRLRefIdentifier(int32_t index, int32_t* present, qmk_wchar_t* issuer,
                                            uint32_t* size, SYSTEMTIME* issuedTime,
                                            int32_t* hasNumber, uint8_t* number) {
    return OnCrlRef(index, [&](IUACRLValidatedID& r) {
        if (present == nullptr) return QMK_OK;
        uint32_t rc = r.HasCRLIdentifier(present);
        if (rc != QMK_OK || *present == 0) return rc;
        return r.GetCRLIdentifier(issuer, size, issuedTime, hasNumber, number);
    });
}

uint32_t UACRLOCSPRefs::AddCrlRef(int32_t kind, const uint8_t* hash, uint32_t length) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    Ref<UACRLValidatedID> reference;
    uint32_t rc = structures::MakeObject(&reference);
    if (rc == QMK_OK) rc = reference->SetHash(kind, hash, length);
    // The reference joins the list with its hash already set, so a refused hash adds nothing. The
    // wrapper is marked present after the insertion, for the first reference and harmlessly again
    // for later ones.
    if (rc == QMK_OK) rc = crls_.Insert(reference->Value(), crls_.ElementCount());
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, crlIds_, true);
}

uint32_t UACRLOCSPRefs::AddCRLRefGOST(const uint8_t* hash) {
    return AddCrlRef(QMK_CADES_HASH_GOST, hash, cades::kGostHashBytes);
}

uint32_t UACRLOCSPRefs::AddCRLRefSHA1(const uint8_t* hash) {
    return AddCrlRef(QMK_CADES_HASH_SHA1, hash, cades::kSha1HashBytes);
}

uint32_t UACRLOCSPRefs::SetCRLRefIdentifier(int32_t index, const qmk_wchar_t* issuer,
                                            const SYSTEMTIME* issuedTime,
                                            const uint8_t* number) {
    return OnCrlRef(index, [&](IUACRLValidatedID& r) {
        // Without an issuer or a time the call returns QMK_OK and leaves the reference unchanged,
        // whereas SetCRLIdentifier itself refuses those nulls. The index must still be one that
        // can be reached.
        if (issuer == nullptr || issuedTime == nullptr) return QMK_OK;
        return r.SetCRLIdentifier(issuer, issuedTime, number);
    });
}

uint32_t UACRLOCSPRefs::RemoveAllCRLRefs() {
    // Clearing comes first: if it fails, the wrapper stays present around the list. Were the list
    // not cleared, old references would still be counted and would come back with the next
    // AddCrlRef.
    uint32_t rc = crls_.Clear();
    return rc != QMK_OK ? rc : accessors::Remove(*this, crlIds_);
}

uint32_t UACRLOCSPRefs::GetOCSPRefCount(int32_t* count) {
    return structures::cms_lists::Count(responses_, count);
}

uint32_t UACRLOCSPRefs::GetOCSPRefResponderKind(int32_t index, int32_t* kind) {
    return OnOcspRef(index, [kind](IUAOCSPResponsesID& r) { return r.GetResponderIDKind(kind); });
}

template <class Use>
uint32_t UACRLOCSPRefs::OnOcspRefOfKind(int32_t index, int32_t kind, SYSTEMTIME* producedAt,
                                        Use use) {
    return OnOcspRef(index, [&](IUAOCSPResponsesID& r) {
        int32_t found = 0;
        uint32_t rc = r.GetResponderIDKind(&found);
        // The responder kind is tested before `use` runs, so a getter for names called on a key
        // responder ends in 259 with its buffer unwritten.
        if (rc == QMK_OK && found != kind) rc = QMK_E_ENCODING;
        if (rc == QMK_OK) rc = use(r);
        // The time is read last. If `use` fails, `producedAt` is not touched; if reading the time
        // fails, the name or key hash has already been written.
        return rc != QMK_OK ? rc : GetTimeIfAsked(r, producedAt);
    });
}

uint32_t UACRLOCSPRefs::GetOCSPRefResponderName(int32_t index, qmk_wchar_t* name,
                                                SYSTEMTIME* producedAt) {
    if (name == nullptr) return QMK_E_INVALIDARG;
    return OnOcspRefOfKind(index, QMK_CADES_RESPONDER_BY_NAME, producedAt,
                           [name](IUAOCSPResponsesID& r) {
                               // The caller's buffer has no stated size: it
                               // holds a text buffer's units.
                               uint32_t size = frame::kTextBufferUnits;
                               return r.GetResponderName(name, &size);
                           });
}

// `out` must hold 32 bytes. A 20-byte key hash is refused with 258, and
// GetOCSPRefResponderKeyHashSHA1 is the getter for it.
uint32_t UACRLOCSPRefs::GetOCSPRefResponderKeyHash(int32_t index, uint8_t* out,
                                                   SYSTEMTIME* producedAt) {
    return OnOcspRefOfKind(index, QMK_CADES_RESPONDER_BY_KEY, producedAt,
                           KeyHashReader(cades::kGostHashBytes, out, cades::kGostHashBytes));
}

uint32_t UACRLOCSPRefs::GetOCSPRefResponderKeyHashSHA1(int32_t index, uint8_t* out,
                                                       SYSTEMTIME* producedAt) {
    // Accepts exactly 20 bytes but clears 32, so here too `out` needs room for 32, the last 12 of
    // which end up zero.
    return OnOcspRefOfKind(index, QMK_CADES_RESPONDER_BY_KEY, producedAt,
                           KeyHashReader(cades::kSha1HashBytes, out, cades::kWideHashBytes));
}

uint32_t UACRLOCSPRefs::GetOCSPRefHashKind(int32_t index, int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    return OnOcspRef(index, [kind](IUAOCSPResponsesID& r) {
        int32_t present = 0;
        uint32_t rc = r.HasHash(&present);
        if (rc != QMK_OK) return rc;
        // The hash is optional in an OCSP reference, so its absence is reported as kind 0 with
        // QMK_OK instead of an error, and GetHash is not called.
        if (present == 0) {
            *kind = 0;
            return QMK_OK;
        }
        return r.GetHash(kind, nullptr, nullptr);
    });
}

uint32_t UACRLOCSPRefs::GetOCSPRefGOSTHash(int32_t index, uint8_t* out) {
    return OnOcspRef(index, [out](IUAOCSPResponsesID& r) {
        // A hash of the wrong length gives 259 here, while the certificate and CRL getters give
        // 258 for the same case. Callers that compare codes depend on this difference.
        return ReadHash(r, QMK_CADES_HASH_GOST, QMK_E_ENCODING, out);
    });
}

uint32_t UACRLOCSPRefs::GetOCSPRefSHA1Hash(int32_t index, uint8_t* out) {
    return OnOcspRef(index, [out](IUAOCSPResponsesID& r) {
        return ReadHash(r, QMK_CADES_HASH_SHA1, QMK_E_ENCODING, out);
    });
}

template <class Fill>
uint32_t UACRLOCSPRefs::AddOcspRef(const SYSTEMTIME* producedAt, Fill fill) {
    if (producedAt == nullptr) return QMK_E_INVALIDARG;
    Ref<UAOCSPResponsesID> reference;
    uint32_t rc = structures::MakeObject(&reference);
    // `fill` sets the responder on an object that is not yet in the list. If it fails, the object
    // is released with its Ref and the list stays as it was.
    if (rc == QMK_OK) rc = fill(*reference.Get());
    if (rc == QMK_OK) rc = reference->SetProducedAt(producedAt);
    if (rc == QMK_OK) rc = responses_.Insert(reference->Value(), responses_.ElementCount());
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, ocspIds_, true);
}

// A null name is not tested here; SetResponderName refuses it through NameFromText, before
// anything is inserted.
uint32_t UACRLOCSPRefs::AddOCSPRefByName(const qmk_wchar_t* name, const SYSTEMTIME* producedAt) {
    return AddOcspRef(producedAt,
                      [name](UAOCSPResponsesID& r) { return r.SetResponderName(name); });
}

uint32_t UACRLOCSPRefs::AddOCSPRefByKeyHash(const uint8_t* keyHash,
                                            const SYSTEMTIME* producedAt) {
    if (keyHash == nullptr) return QMK_E_INVALIDARG;
    return AddOcspRef(producedAt, [keyHash](UAOCSPResponsesID& r) {
        // Reads 32 bytes from `keyHash`, and the SHA-1 variant below reads 20. The stored length
        // later decides which of the two key hash getters accepts the reference.
        return r.SetResponderKeyHash(keyHash, cades::kGostHashBytes);
    });
}

uint32_t UACRLOCSPRefs::AddOCSPRefByKeyHashSHA1(const uint8_t* keyHash,
                                                const SYSTEMTIME* producedAt) {
    if (keyHash == nullptr) return QMK_E_INVALIDARG;
    return AddOcspRef(producedAt, [keyHash](UAOCSPResponsesID& r) {
        return r.SetResponderKeyHash(keyHash, cades::kSha1HashBytes);
    });
}

// Takes a Name or an octet string object, such as the responder id of a basic response, and leaves
// the choice between byName and byKey to SetResponderID.
uint32_t UACRLOCSPRefs::AddOCSPRefByID(IQmkInterface* responderID, const SYSTEMTIME* producedAt) {
    return AddOcspRef(producedAt,
                      [responderID](UAOCSPResponsesID& r) { return r.SetResponderID(responderID); });
}

// Works on a reference already in the list and replaces a hash set earlier, as a reference has
// room for one. Setting SHA-1 after GOST therefore leaves SHA-1.
uint32_t UACRLOCSPRefs::SetOCSPRefGOSTHash(int32_t index, const uint8_t* hash) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    return OnOcspRef(index, [hash](IUAOCSPResponsesID& r) {
        return r.SetHash(QMK_CADES_HASH_GOST, hash, cades::kGostHashBytes);
    });
}

uint32_t UACRLOCSPRefs::SetOCSPRefSHA1Hash(int32_t index, const uint8_t* hash) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    return OnOcspRef(index, [hash](IUAOCSPResponsesID& r) {
        return r.SetHash(QMK_CADES_HASH_SHA1, hash, cades::kSha1HashBytes);
    });
}

// Mirrors RemoveAllCRLRefs: the list is emptied before its wrapper is removed, since
// GetOCSPRefCount reads the list alone.
uint32_t UACRLOCSPRefs::RemoveAllOCSPRefs() {
    uint32_t rc = responses_.Clear();
    return rc != QMK_OK ? rc : accessors::Remove(*this, ocspIds_);
}

// Hashes the basic response found inside `response`, where HashOCSPResponseNational hashes the
// object it is handed. The local Ref keeps the inner object alive until the hash is done.
uint32_t UACRLOCSPRefs::HashBasicResponseNational(IUAOCSPResponse* response, const uint8_t* sbox,
                                                  uint8_t* out) {
    Ref<IQmkInterface> basic;
    uint32_t rc = cades::BasicResponseOf(response, &basic);
    return rc != QMK_OK ? rc : cades::HashNational(basic.Get(), sbox, out);
}

uint32_t UACRLOCSPRefs::HashBasicResponseSHA1(IUAOCSPResponse* response, uint8_t* out) {
    Ref<IQmkInterface> basic;
    uint32_t rc = cades::BasicResponseOf(response, &basic);
    // 160 is the SHA-1 length in bits, which makes the 20 bytes of kSha1HashBytes.
    return rc != QMK_OK ? rc : cades::HashIntl(basic.Get(), 160, out, cades::kSha1HashBytes);
}

// ---- UACompleteRevocationRefs ----------------------------------------------------

UACompleteRevocationRefs::UACompleteRevocationRefs() {
    // Each element is a whole UACRLOCSPRefs with its own CRL and OCSP lists, so GetCount gives the
    // number of such groups and not of single references.
    SetElementTypeOf(asn1::FactoryOf<UACRLOCSPRefs>(), 0);
}

uint32_t UACompleteRevocationRefs::GetCount(int32_t* count) {
    return structures::cms_lists::Count(*this, count);
}

uint32_t UACompleteRevocationRefs::AddCrlOcspRef(IQmkInterface* ref) {
    return structures::cms_lists::Append(*this, ref);
}

}  // namespace qmk::national
