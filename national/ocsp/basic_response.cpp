/*
 * Builds and reads the basic OCSP response: a signed body that names the responder and lists one
 * status entry for each certificate asked about. AddSingleResponse fills a new entry from the
 * caller's arguments and appends it; GetSingleResponse fetches an entry and unpacks it back into
 * an identifier, times and a status. The certificate status and the responder ID are ASN.1
 * choices, so their meaning lies in the tag of the selected alternative, and setting one puts a
 * new tagged object in place of the old. Optional members have a presence state beside their
 * value, and setters must switch it on after or before filling the value.
 */
#include "national/ocsp/basic_response.h"

#include <cstring>

#include "asn1/any.h"
#include "asn1/null.h"
#include "frame/ref.h"
#include "national/certs/certificate.h"
#include "national/certs/extension.h"
#include "national/certs/extension_list.h"
#include "national/certs/sign_engine.h"
#include "national/ocsp/values.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/cms/lists.h"
#include "structures/ocsp/request.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/name.h"

namespace qmk::national {

namespace accessors = structures::accessors;
using structures::MakeObject;
using structures::Presence;

namespace {

constexpr int32_t kRevInfoMembers = 2;
// A tag word is 0x80 for the context class plus the tag number, with 0x100 added when the tagging
// is EXPLICIT: 0x180 is [0] EXPLICIT, 0x80 is [0] IMPLICIT and 0x181 is [1] EXPLICIT.
constexpr int32_t kReasonTag = 0x180;  // [0] EXPLICIT

constexpr int32_t kSingleRespMembers = 5;
constexpr int32_t kCertIdMembers = 4;
constexpr int32_t kGoodTag = 0x80;               // [0] IMPLICIT
constexpr int32_t kRevokedTag = 0x81;            // [1] IMPLICIT
constexpr int32_t kUnknownTag = 0x82;            // [2] IMPLICIT
constexpr int32_t kNextUpdateTag = 0x180;        // [0] EXPLICIT
constexpr int32_t kSingleExtensionsTag = 0x181;  // [1] EXPLICIT
// Masks a status tag word down to its tag number, which is used directly as the QMK_OCSP_* status:
// 0x81 & 0x1F is 1. The tag numbers and those status values must therefore stay equal.
constexpr int32_t kStatusTagNumber = 0x1F;

constexpr int32_t kBasicMembers = 4;
constexpr int32_t kTbsMembers = 4;
constexpr int32_t kByNameTag = 0x181;              // [1] EXPLICIT
constexpr int32_t kByKeyTag = 0x182;               // [2] EXPLICIT
constexpr int32_t kResponseExtensionsTag = 0x181;  // [1] EXPLICIT
constexpr int32_t kCertsTag = 0x180;               // [0] EXPLICIT

// Good and unknown are both a NULL, so the tag alone tells them apart. A reader has to look at the
// selected tag word, not at the type of the selected object.
const structures::Alternative kStatusAlternatives[] = {
    {asn1::FactoryOf<asn1::ASN1Null>(), kGoodTag},
    {asn1::FactoryOf<UAOCSPRevInfo>(), kRevokedTag},
    {asn1::FactoryOf<asn1::ASN1Null>(), kUnknownTag},
};

const structures::Alternative kResponderAlternatives[] = {
    {asn1::FactoryOf<structures::X509Name>(), kByNameTag},
    {asn1::FactoryOf<asn1::ASN1OctetString>(), kByKeyTag},
};

// Gate for the writers. SetStatus encodes whatever is neither revoked nor good as unknown, so a
// stray value such as 7 would come out as [2] if it were not refused here first.
bool KnownStatus(int32_t status) {
    return status == QMK_OCSP_GOOD || status == QMK_OCSP_REVOKED || status == QMK_OCSP_UNKNOWN;
}

// The held bytes of an OCTET STRING, exactly `size` of them (258 for
// another length).
uint32_t ReadExact(asn1::ASN1OctetString& octets, uint8_t* out, uint32_t size) {
    // The first GetValue has no buffer and only asks for the length. The copy follows once the
    // length equals `size`, so `out` never receives more bytes than the caller provided for.
    uint32_t length = 0;
    uint32_t rc = octets.GetValue(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length != size) return QMK_E_HEADER;
    return octets.GetValue(out, &length);
}

// Selects a new value of `create` tagged `tagWord` in `choice`, after
// `fill` set it up.
template <class T, class Fill>
uint32_t SelectNew(asn1::ASN1Choice& choice, int32_t tagWord, Fill fill) {
    // The value is filled and tagged before it enters the choice, so when `fill` fails, for
    // example on a time that cannot be set, the earlier selection stays as it was.
    Ref<T> value;
    uint32_t rc = MakeObject(&value);
    if (rc == QMK_OK) rc = fill(*value.Get());
    if (rc == QMK_OK) rc = value->SetTag(tagWord);
    return rc != QMK_OK ? rc
                        : accessors::SetHeldChoice(choice, static_cast<IASN1Type*>(value.Get()));
}

}  // namespace

// ---- UAOCSPRevInfo

UAOCSPRevInfo::UAOCSPRevInfo() : Structure(kRevInfoMembers) {
    Member(*this, time_);
    // The reason starts absent, which Get reports as 0.
    Member(*this, reason_, {.tag = kReasonTag, .presence = Presence::kOptionalAbsent});
}

// Either pointer may be null to skip that part. A missing reason is no error: `*reason` is zeroed
// before the presence test, so the caller reads 0 both when the member is absent and when no
// reason was given to Set.
uint32_t UAOCSPRevInfo::Get(SYSTEMTIME* revocationTime, int32_t* reason) {
    if (revocationTime != nullptr) {
        uint32_t rc = time_.GetTime(revocationTime);
        if (rc != QMK_OK) return rc;
    }
    if (reason == nullptr) return QMK_OK;
    *reason = 0;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, reason_, &present);
    if (rc != QMK_OK || present == 0) return rc;
    return reason_.GetValue(reason);
}

uint32_t UAOCSPRevInfo::Set(const SYSTEMTIME* revocationTime, int32_t reason) {
    uint32_t rc = time_.SetTime(revocationTime);
    if (rc != QMK_OK) return rc;
    // Reason 0 is expressed by leaving the member out, not by encoding a zero. Setting reason 1
    // and later 0 thus removes the member again, and Get returns 0.
    if (reason == 0) return accessors::Remove(*this, reason_);
    // The value is stored first and the member marked present afterwards, so a value that is
    // refused does not make an absent member appear.
    rc = reason_.SetValue(reason);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, reason_, true);
}

// ---- UAOCSPSingleResp

UAOCSPSingleResp::UAOCSPSingleResp()
    : Structure(kSingleRespMembers),
      certId_(kCertIdMembers),
      hashAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // certId_ is a nested sequence: the next four members hang on it and not on the response,
    // which makes status_ the second of the response's own five members. Registration follows the
    // field order of the OCSP structure and must not be rearranged.
    Member(*this, certId_);
    Member(certId_, hashAlgorithm_);
    Member(certId_, nameHash_);
    Member(certId_, keyHash_);
    Member(certId_, serial_);
    Member(*this, status_, {.alternatives = kStatusAlternatives});
    Member(*this, thisUpdate_);
    Member(*this, nextUpdate_, {.tag = kNextUpdateTag, .presence = Presence::kOptionalAbsent});
    // These extensions are held as arbitrary ASN.1 elements, unlike those of the whole response,
    // whose elements are UAExtension objects.
    Member(*this, singleExtensions_,
           {.tag = kSingleExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<asn1::ASN1Any>()});
}

// Copies the request entry's identifier into certId_. All input is read into local buffers before
// the first member changes, so an entry that cannot be read, or one with another hash kind, leaves
// the identifier untouched.
uint32_t UAOCSPSingleResp::SetCertId(IUAOCSPRequestEntry* certId) {
    int32_t kind = 0;
    uint32_t rc = certId->GetHashKind(&kind);
    if (rc != QMK_OK) return rc;
    // Sized for the longest form, since the SHA-1 branch reads through the 64-byte getters. Only
    // the first `size` bytes are stored later: 20 for SHA-1, 32 for GOST 34.311.
    uint8_t name[QMK_OCSP_HASH64_BYTES] = {};
    uint8_t key[QMK_OCSP_HASH64_BYTES] = {};
    uint32_t size = 0;
    const char* oid = nullptr;
    if (kind == QMK_OCSP_HASH_GOST34311) {
        oid = kOidGost34311;
        size = QMK_OCSP_HASH32_BYTES;
        rc = certId->GetIssuerNameHash32(name);
        if (rc == QMK_OK) rc = certId->GetIssuerKeyHash32(key);
    } else if (kind == QMK_OCSP_HASH_SHA1) {
        oid = kOidSha1;
        size = QMK_OCSP_HASH20_BYTES;
        rc = certId->GetIssuerNameHash64(name);
        if (rc == QMK_OK) rc = certId->GetIssuerKeyHash64(key);
    } else {
        return QMK_E_ENCODING;
    }
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    if (rc == QMK_OK) rc = certId->GetSerialNumber(serial);
    if (rc != QMK_OK) return rc;
    // A new identifier without parameters.
    Ref<IX509Algorithm> algorithm;
    rc = algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(oid);
    if (rc == QMK_OK) rc = accessors::SetHeld(*hashAlgorithm_, algorithm.Get());
    if (rc == QMK_OK) rc = nameHash_.SetValue(name, size);
    if (rc == QMK_OK) rc = keyHash_.SetValue(key, size);
    // The serial is stored as a positive INTEGER. In DER, a number whose first byte is 0x80 or
    // higher needs a leading 00 to stay positive, which is why GetCertId reads it back as
    // unsigned.
    return rc != QMK_OK ? rc : accessors::SetPositive(serial_, serial, QMK_SERIAL_BYTES);
}

// Expects a status that passed KnownStatus, and a revocation time when the status is revoked. For
// the other two statuses the time and the reason are not looked at, as a NULL has no room for
// them.
uint32_t UAOCSPSingleResp::SetStatus(int32_t status, const SYSTEMTIME* revocationTime,
                                     int32_t reason) {
    if (status == QMK_OCSP_REVOKED) {
        return SelectNew<UAOCSPRevInfo>(status_, kRevokedTag, [&](UAOCSPRevInfo& info) {
            return info.Set(revocationTime, reason);
        });
    }
    return SelectNew<asn1::ASN1Null>(status_, status == QMK_OCSP_GOOD ? kGoodTag : kUnknownTag,
                                     [](asn1::ASN1Null&) { return QMK_OK; });
}

uint32_t UAOCSPSingleResp::Set(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                               int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate, int32_t status,
                               const SYSTEMTIME* revocationTime, int32_t reason) {
    // A status without an alternative changes nothing.
    if (certId == nullptr || thisUpdate == nullptr || !KnownStatus(status)) return QMK_E_INVALIDARG;
    // The arguments that depend on each other are checked before anything is written: a next
    // update that is announced needs its time, and a revoked status needs its revocation time.
    if (hasNextUpdate != 0 && nextUpdate == nullptr) return QMK_E_INVALIDARG;
    if (status == QMK_OCSP_REVOKED && revocationTime == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = SetCertId(certId);
    if (rc == QMK_OK) rc = SetStatus(status, revocationTime, reason);
    if (rc == QMK_OK) rc = thisUpdate_.SetTime(thisUpdate);
    if (rc != QMK_OK || hasNextUpdate == 0) return rc;
    // nextUpdate_ starts absent, so storing the time is not enough; it also has to be marked
    // present to count as part of the response.
    rc = nextUpdate_.SetTime(nextUpdate);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, nextUpdate_, true);
}

// Rebuilds a request entry from the stored identifier, the reverse of SetCertId. The entry stays
// local until every part has been read and set, so `*out` is written on success only.
uint32_t UAOCSPSingleResp::GetCertId(IUAOCSPRequestEntry** out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = accessors::GetHeld(*hashAlgorithm_, QMK_IID_IX509Algorithm, algorithm.Out());
    if (rc != QMK_OK) return rc;
    const int32_t kind = OcspHashKind(algorithm.Get());
    Ref<IUAOCSPRequestEntry> entry;
    rc = entry.Create(asn1::FactoryOf<UAOCSPRequestEntry>(), QMK_IID_IUAOCSPRequestEntry);
    if (rc != QMK_OK) return rc;
    uint8_t name[QMK_OCSP_HASH32_BYTES] = {};
    uint8_t key[QMK_OCSP_HASH32_BYTES] = {};
    // The algorithm fixes the hash length, and both hashes must match it exactly: a 32-byte name
    // hash under SHA-1 ends with 258 instead of being cut to 20 bytes.
    if (kind == QMK_OCSP_HASH_SHA1) {
        rc = ReadExact(nameHash_, name, QMK_OCSP_HASH20_BYTES);
        if (rc == QMK_OK) rc = ReadExact(keyHash_, key, QMK_OCSP_HASH20_BYTES);
        if (rc == QMK_OK) rc = entry->SetIssuerNameHashSHA1(name);
        if (rc == QMK_OK) rc = entry->SetIssuerKeyHashSHA1(key);
    } else if (kind == QMK_OCSP_HASH_GOST34311) {
        rc = ReadExact(nameHash_, name, QMK_OCSP_HASH32_BYTES);
        if (rc == QMK_OK) rc = ReadExact(keyHash_, key, QMK_OCSP_HASH32_BYTES);
        if (rc == QMK_OK) rc = entry->SetIssuerNameHash32(name);
        if (rc == QMK_OK) rc = entry->SetIssuerKeyHash32(key);
    } else {
        return QMK_E_ENCODING;
    }
    // The serial as an unsigned number, so that one stored with its 00 sign
    // byte reads back as the 20 bytes it was set from.
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    if (rc == QMK_OK) {
        rc = accessors::GetFixedUnsigned(
            [this](uint8_t* b, uint32_t* l, uint32_t s) { return serial_.GetUnsigned(b, l, s); },
            serial, QMK_SERIAL_BYTES);
    }
    if (rc == QMK_OK) rc = entry->SetSerialNumber(serial);
    if (rc != QMK_OK) return rc;
    *out = entry.Detach();
    return QMK_OK;
}

// Each output pointer may be null. The identifier is decoded even when `certId` is null, so a
// response with an unusable identifier fails in any case. The other outputs are written as they
// are read and may already be filled when a later step fails; `certId` is handed over last, after
// everything succeeded.
uint32_t UAOCSPSingleResp::Get(IUAOCSPRequestEntry** certId, SYSTEMTIME* thisUpdate,
                               int32_t* hasNextUpdate, SYSTEMTIME* nextUpdate, int32_t* status,
                               SYSTEMTIME* revocationTime, int32_t* reason) {
    Ref<IUAOCSPRequestEntry> entry;
    uint32_t rc = GetCertId(entry.Out());
    if (rc == QMK_OK && thisUpdate != nullptr) rc = thisUpdate_.GetTime(thisUpdate);
    int32_t present = 0;
    if (rc == QMK_OK) rc = accessors::Has(*this, nextUpdate_, &present);
    if (rc == QMK_OK && hasNextUpdate != nullptr) *hasNextUpdate = present;
    if (rc == QMK_OK && present != 0 && nextUpdate != nullptr) rc = nextUpdate_.GetTime(nextUpdate);
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    if (rc == QMK_OK) rc = status_.GetSelection(&create, &tagWord);
    // Turns the selected tag into the status: 0x80 gives 0, 0x81 gives 1 and 0x82 gives 2.
    const int32_t selected = tagWord & kStatusTagNumber;
    if (rc == QMK_OK && status != nullptr) *status = selected;
    // The revocation details need both pointers; with just one of them neither is written. For a
    // status other than revoked both outputs keep what the caller had in them.
    if (rc == QMK_OK && revocationTime != nullptr && reason != nullptr &&
        selected == QMK_OCSP_REVOKED) {
        auto* info = structures::ElementAs<UAOCSPRevInfo>(status_.Selected());
        rc = info != nullptr ? info->Get(revocationTime, reason) : QMK_E_ENCODING;
    }
    if (rc != QMK_OK) return rc;
    if (certId != nullptr) *certId = entry.Detach();
    return QMK_OK;
}

// ---- UAOCSPBasicResp

UAOCSPBasicResp::UAOCSPBasicResp()
    : Structure(kBasicMembers),
      tbs_(kTbsMembers),
      signatureAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // tbs_ is the nested body that holds responder, time, entries and extensions, while the
    // algorithm, signature and certificates sit beside it in the outer sequence.
    Member(*this, tbs_);
    Member(tbs_, responderId_, {.alternatives = kResponderAlternatives});
    Member(tbs_, producedAt_);
    Member(tbs_, responses_, {.elements = asn1::FactoryOf<UAOCSPSingleResp>()});
    Member(tbs_, extensions_,
           {.tag = kResponseExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UAExtension>()});
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
    Member(*this, certs_,
           {.tag = kCertsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = asn1::FactoryOf<UACertificate>()});
}

// The base interface and the three response interfaces are served by one and the same pointer, so
// the IUAOCSPBasicResp method table has to cover them all. The ASN.1 interface comes from Value()
// instead.
uint32_t UAOCSPBasicResp::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUAOCSPInnerResp:
        case QMK_IID_IUAOCSPBasicResp:
        case QMK_IID_IUAOCSPBasicRespEx:
            return GiveInterface<IUAOCSPBasicResp>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

// Common entry for reading the responder ID. The pointer it yields still belongs to the choice,
// and its users here do not release it. With nothing selected it returns QMK_E_NOVALUE, so after
// success `*value` is not null.
uint32_t UAOCSPBasicResp::Responder(IASN1Type** value, bool* byName) {
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    uint32_t rc = responderId_.GetSelection(&create, &tagWord);
    if (rc != QMK_OK) return rc;
    *value = responderId_.Selected();
    if (*value == nullptr) return QMK_E_NOVALUE;
    *byName = tagWord == kByNameTag;
    return QMK_OK;
}

uint32_t UAOCSPBasicResp::GetResponderIDType(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    IASN1Type* value = nullptr;
    bool byName = false;
    uint32_t rc = Responder(&value, &byName);
    if (rc != QMK_OK) return rc;
    *kind = byName ? QMK_OCSP_RESPONDER_BY_NAME : QMK_OCSP_RESPONDER_BY_KEY;
    return QMK_OK;
}

uint32_t UAOCSPBasicResp::GetResponderName(qmk_wchar_t* text, uint32_t* length) {
    IASN1Type* value = nullptr;
    bool byName = false;
    uint32_t rc = Responder(&value, &byName);
    if (rc != QMK_OK) return rc;
    // QMK_E_SPECIAL means that the responder is identified the other way, here by key hash;
    // GetResponderIDType tells beforehand which getter applies.
    if (!byName) return QMK_E_SPECIAL;
    auto* name = structures::ElementAs<structures::X509Name>(value);
    if (name == nullptr) return QMK_E_ENCODING;
    return structures::GetIssuerTextBounded(*name, text, length);
}

// Selecting a name replaces a key hash set earlier, and the reverse holds for SetKeyHash, as both
// go into the same choice.
uint32_t UAOCSPBasicResp::SetResponderName(const qmk_wchar_t* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    return SelectNew<structures::X509Name>(
        responderId_, kByNameTag,
        [text](structures::X509Name& name) { return name.SetText(text); });
}

// `size` is the hash length the stored value must have, `clear` the number of bytes zeroed in the
// caller's buffer before the copy. `out` must hold at least the larger of the two.
uint32_t UAOCSPBasicResp::GetKeyHash(uint8_t* out, uint32_t size, uint32_t clear) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    IASN1Type* value = nullptr;
    bool byName = false;
    uint32_t rc = Responder(&value, &byName);
    if (rc != QMK_OK) return rc;
    if (byName) return QMK_E_SPECIAL;
    auto* octets = structures::ElementAs<asn1::ASN1OctetString>(value);
    if (octets == nullptr) return QMK_E_ENCODING;
    uint32_t length = 0;
    rc = octets->GetValue(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length != size) return QMK_E_HEADER;
    // Clearing waits until kind and length have been accepted, so those refusals leave the
    // caller's buffer unchanged.
    std::memset(out, 0, clear);
    return octets->GetValue(out, &length);
}

uint32_t UAOCSPBasicResp::SetKeyHash(const uint8_t* in, uint32_t size) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    return SelectNew<asn1::ASN1OctetString>(
        responderId_, kByKeyTag,
        [in, size](asn1::ASN1OctetString& octets) { return octets.SetValue(in, size); });
}

uint32_t UAOCSPBasicResp::GetResponderKeyHash32(uint8_t* out) {
    return GetKeyHash(out, QMK_OCSP_HASH32_BYTES, QMK_OCSP_HASH32_BYTES);
}

uint32_t UAOCSPBasicResp::SetResponderKeyHash32(const uint8_t* in) {
    return SetKeyHash(in, QMK_OCSP_HASH32_BYTES);
}

// The buffer must have room for 64 bytes although the hash has 20: all 64 are zeroed first, so
// bytes 20 to 63 read as zero.
uint32_t UAOCSPBasicResp::GetResponderKeyHash20(uint8_t* out) {
    return GetKeyHash(out, QMK_OCSP_HASH20_BYTES, QMK_OCSP_HASH64_BYTES);
}

uint32_t UAOCSPBasicResp::SetResponderKeyHash20(const uint8_t* in) {
    return SetKeyHash(in, QMK_OCSP_HASH20_BYTES);
}

uint32_t UAOCSPBasicResp::AddSingleResponse(IUAOCSPRequestEntry* certId,
                                            const SYSTEMTIME* thisUpdate, int32_t hasNextUpdate,
                                            const SYSTEMTIME* nextUpdate, int32_t status,
                                            const SYSTEMTIME* revocationTime, int32_t reason) {
    // A status that cannot be encoded appends nothing.
    if (!KnownStatus(status)) return QMK_E_INVALIDARG;
    // The entry is completed on its own and joins the list only when every field was accepted, so
    // a failure in the middle of Set leaves responses_ as it was. Inserting at the current element
    // count appends it.
    Ref<UAOCSPSingleResp> single;
    uint32_t rc = MakeObject(&single);
    if (rc == QMK_OK) {
        rc = single->Set(certId, thisUpdate, hasNextUpdate, nextUpdate, status, revocationTime,
                         reason);
    }
    return rc != QMK_OK ? rc
                        : responses_.Insert(static_cast<IASN1Type*>(single->Value()),
                                            responses_.ElementCount());
}

uint32_t UAOCSPBasicResp::GetSingleResponseCount(int32_t* count) {
    return structures::cms_lists::Count(responses_, count);
}

uint32_t UAOCSPBasicResp::GetSingleResponse(int32_t index, SYSTEMTIME* thisUpdate,
                                            int32_t* hasNextUpdate, SYSTEMTIME* nextUpdate,
                                            int32_t* status, SYSTEMTIME* revocationTime,
                                            int32_t* reason, IUAOCSPRequestEntry** certId) {
    // Cleared up front, so the caller finds null and no stale pointer when the index or the entry
    // turns out to be bad.
    if (certId != nullptr) *certId = nullptr;
    Ref<IUAOCSPSingleResp> single;
    uint32_t rc = responses_.GetElementAs(index, QMK_IID_IUAOCSPSingleResp, single.Out());
    return rc != QMK_OK ? rc
                        : single->Get(certId, thisUpdate, hasNextUpdate, nextUpdate, status,
                                      revocationTime, reason);
}

uint32_t UAOCSPBasicResp::GetCertificateCount(int32_t* count) {
    return structures::cms_lists::Count(certs_, count);
}

uint32_t UAOCSPBasicResp::GetCertificate(int32_t index, IUACertificate** out) {
    return structures::ocsp_lists::Get(certs_, index, QMK_IID_IUACertificate,
                                       reinterpret_cast<void**>(out));
}

uint32_t UAOCSPBasicResp::AddCertificate(IQmkInterface* certificate) {
    if (certificate == nullptr) return QMK_E_INVALIDARG;
    // certs_ is optional and starts absent, so it is made present before the certificate is
    // appended at the end of the list.
    uint32_t rc = accessors::SetPresentIf(*this, certs_, true);
    return rc != QMK_OK
               ? rc
               : structures::ocsp_lists::Insert(certs_, certificate, certs_.ElementCount());
}

uint32_t UAOCSPBasicResp::RemoveAllCertificates() {
    // The list is emptied and then also marked absent, so that no empty certificate list remains
    // in the response. A later AddCertificate makes it present again and starts from no elements.
    uint32_t rc = certs_.Clear();
    return rc != QMK_OK ? rc : accessors::Remove(*this, certs_);
}

uint32_t UAOCSPBasicResp::GetResponderID(IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    IASN1Type* value = nullptr;
    bool byName = false;
    uint32_t rc = Responder(&value, &byName);
    // Responder only lends its pointer, so the object goes out through QueryInterface, as the
    // caller's own interface. It can be a name or an octet string; GetResponderIDType tells which.
    return rc != QMK_OK
               ? rc
               : value->QueryInterface(QMK_IID_IQmkInterface, reinterpret_cast<void**>(out));
}

uint32_t UAOCSPBasicResp::GetNonce(IQmkInterface** out) {
    // The nonce is not a member of its own but one of the response's extensions, so the search
    // runs over extensions_.
    ListOwner owner(extensions_, kOcspEntrySearch);
    return GetNonceExtension(owner, out);
}

uint32_t UAOCSPBasicResp::SetNonce(IQmkInterface* nonce) {
    return SetTyped(QMK_EXT_OCSP_NONCE, nonce);
}

}  // namespace qmk::national
