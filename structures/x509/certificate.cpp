#include "structures/x509/certificate.h"

#include "asn1/decode_body.h"
#include "asn1/time.h"
#include "asn1/undo.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;
constexpr int32_t kTbsMembers = 10;
constexpr int32_t kPairMembers = 2;

constexpr int32_t kVersionTag = 0x180;         // [0] EXPLICIT
constexpr int32_t kIssuerUniqueIdTag = 0x81;   // [1] IMPLICIT
constexpr int32_t kSubjectUniqueIdTag = 0x82;  // [2] IMPLICIT
constexpr int32_t kExtensionsTag = 0x183;      // [3] EXPLICIT
constexpr int32_t kVersion3 = 2;

constexpr Alternative kTimeAlternatives[] = {
    {asn1::FactoryOf<asn1::ASN1UTCTime>()},
    {asn1::FactoryOf<asn1::ASN1GeneralizedTime>()},
};

}  // namespace

X509Certificate::X509Certificate() : X509Certificate(asn1::FactoryOf<X509Extension>()) {}

X509Certificate::X509Certificate(QmkCreateFunction extensions)
    : Structure(kMembers),
      tbs_(kTbsMembers),
      signature_(asn1::FactoryOf<X509Algorithm>()),
      validity_(kPairMembers),
      keyInfo_(kPairMembers),
      keyAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Member(*this, tbs_);
    Member(tbs_, version_, {.tag = kVersionTag});
    Member(tbs_, serialNumber_);
    Member(tbs_, signature_);
    Member(tbs_, issuer_);
    Member(tbs_, validity_);
    Member(validity_, notBefore_, {.alternatives = kTimeAlternatives});
    Member(validity_, notAfter_, {.alternatives = kTimeAlternatives});
    Member(tbs_, subject_);
    Member(tbs_, keyInfo_);
    Member(keyInfo_, keyAlgorithm_);
    Member(keyInfo_, publicKey_);
    Member(tbs_, issuerUniqueId_,
           {.tag = kIssuerUniqueIdTag, .presence = Presence::kOptionalAbsent});
    Member(tbs_, subjectUniqueId_,
           {.tag = kSubjectUniqueIdTag, .presence = Presence::kOptionalAbsent});
    Member(tbs_, extensions_,
           {.tag = kExtensionsTag,
            .presence = Presence::kOptionalAbsent,
            .elements = extensions});
    Member(*this, signatureAlgorithm_);
    Member(*this, signatureValue_);
    ThrowOnFailure(version_.SetNewSmall(kVersion3));
    // Any change after this (also one of a derived class's constructor, or
    // of another value made in the same creation) moves the epoch on.
    born_ = asn1::CurrentEpoch();
}

bool X509Certificate::Fresh() const noexcept {
    return asn1::CurrentEpoch() == born_ && !detail::t_certificateUndoAlways;
}

namespace {

// Presence as a certificate's constructor sets it (each optional member is
// added absent), without decoded bytes.
void RestorePresence(asn1::ASN1Collection& collection) noexcept {
    for (int32_t i = 0; i < collection.MemberCount(); ++i) {
        int32_t optional = 0;
        collection.GetOptional(i, &optional);
        collection.SetPresent(i, optional != 0 ? 0 : 1);
    }
    collection.DropRaw();
}

}  // namespace

void X509Certificate::RestoreFresh() noexcept {
    RestorePresence(*this);
    RestorePresence(tbs_);
    RestorePresence(validity_);
    RestorePresence(keyInfo_);
    for (asn1::ASN1Integer* number : {&version_, &serialNumber_}) {
        number->EmptyValue();
        number->DropRaw();
    }
    version_.SetNewSmall(kVersion3);
    for (ASN1TypePtr* holder : {&*signature_, &*keyAlgorithm_, &*signatureAlgorithm_}) {
        holder->SetValue(nullptr);
    }
    for (X509Name* name : {&issuer_, &subject_}) {
        name->Clear();
        name->DropRaw();
    }
    for (asn1::ASN1Choice* time : {&notBefore_, &notAfter_}) {
        time->SetValue(nullptr);
        time->DropRaw();
    }
    for (asn1::ASN1BitStringX* bits : {&publicKey_, &signatureValue_}) {
        bits->EmptyValue();
        bits->DropRaw();
    }
    for (asn1::ASN1BitString* id : {&issuerUniqueId_, &subjectUniqueId_}) {
        id->EmptyValue();
        id->DropRaw();
    }
    extensions_.Clear();
    extensions_.DropRaw();
}

uint32_t X509Certificate::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Known fresh only until its first decode: one that decodes again into
    // it (or into one changed since it was made) reads one field.
    if (born_ != 0) [[unlikely]]
        return DecodeFirst(data, length, consumed);
    return DecodeStructure(data, length, consumed);
}

uint32_t X509Certificate::DecodeStructure(const uint8_t* data, uint32_t length,
                                          uint32_t* consumed) {
    return Structure::Decode(data, length, consumed);
}

uint32_t X509Certificate::DecodeFirst(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Any decode ends it being new, also one inside another decode (a list
    // making its elements from its bytes moves no epoch).
    const bool fresh = !asn1::DecodeDepth::Active() && Fresh();
    born_ = 0;
    if (!fresh) return Structure::Decode(data, length, consumed);
    return RunDecode(data, length, [this, consumed](const uint8_t* from, uint32_t size) {
        // Only values decoded from the decode's copy are known to keep
        // nothing but spans of it and what their content made.
        asn1::RawBytes* copy = asn1::CurrentRawBytes();
        if (copy != nullptr) {
            ++detail::t_certificateFreshDecodes;
            bool filled = false;
            {
                // Nothing here needs a record: the object holds nothing yet.
                asn1::UndoCover cover(true);
                filled = FillFresh(copy, from, size, consumed);
            }
            if (filled) return QMK_OK;
            RestoreFresh();
        }
        return DecodeChecked(from, size, consumed);
    });
}

namespace {

// One element of a certificate's fixed shape, read from the front of
// [at, end) and stepped over.
struct Part {
    const uint8_t* bytes;
    uint32_t size;
    const uint8_t* content;
    uint32_t length;
};

// The element at `at` when its identifier octet is `identifier` and its
// header (as every decode reads one) fits before `end`.
[[gnu::always_inline]] inline bool Take(const uint8_t*& at, const uint8_t* end, uint8_t identifier,
                                        Part* out) {
    asn1::Header h;
    const auto available = static_cast<uint32_t>(end - at);
    if (!asn1::ParseHeader(at, available, &h) || h.identifier != identifier ||
        h.contentLength > available - h.headerLength)
        return false;
    *out = Part{at, h.headerLength + h.contentLength, at + h.headerLength, h.contentLength};
    at += out->size;
    return true;
}

// A member that the member loop decodes through its own Decode, at the
// nesting it has there: `extra` levels above the ones counted now.
template <class Member>
[[gnu::always_inline]] inline bool DecodeAt(int extra, Member& member, const uint8_t*& at,
                                            const uint8_t* end) {
    asn1::DecodeDepth levels(extra);
    uint32_t n = 0;
    if (member.Decode(at, static_cast<uint32_t>(end - at), &n) != QMK_OK) return false;
    at += n;
    return true;
}

// A primitive member read by its class's content rule: its span kept as
// its decode from the copy keeps it.
template <class Member>
[[gnu::always_inline]] inline bool FillPrimitive(asn1::RawBytes* copy, Member& member,
                                                 const uint8_t*& at, const uint8_t* end,
                                                 uint8_t identifier) {
    Part part;
    if (!Take(at, end, identifier, &part) || member.DecodeContent(part.content, part.length) != QMK_OK)
        return false;
    member.KeepCheckedBytes(copy, part.bytes, part.size);
    return true;
}

// Places of the optional members of TBSCertificate.
constexpr int32_t kIssuerUniqueIdMember = 7;
constexpr int32_t kSubjectUniqueIdMember = 8;
constexpr int32_t kExtensionsMember = 9;

}  // namespace

bool X509Certificate::FillFresh(asn1::RawBytes* copy, const uint8_t* data, uint32_t length,
                                uint32_t* consumed) {
    // The levels the decode counts above the outermost one's when it reaches
    // a member: the certificate's, TBSCertificate's, a pair's in it.
    constexpr int kCertificateLevels = 1;
    constexpr int kTbsLevels = 2;
    constexpr int kPairLevels = 3;
    const uint8_t* at = data;
    const uint8_t* const end = data + length;
    Part outer, tbs, version, validity, keyInfo;
    if (!Take(at, end, 0x30, &outer)) return false;
    at = outer.content;
    const uint8_t* const outerEnd = outer.content + outer.length;
    if (!Take(at, outerEnd, 0x30, &tbs)) return false;
    at = tbs.content;
    const uint8_t* const tbsEnd = tbs.content + tbs.length;
    // [0] EXPLICIT version: the INTEGER fills the wrapper.
    {
        const uint8_t* inner = nullptr;
        if (!Take(at, tbsEnd, 0xA0, &version)) return false;
        inner = version.content;
        const uint8_t* const versionEnd = version.content + version.length;
        Part number;
        if (!Take(inner, versionEnd, 0x02, &number) || inner != versionEnd ||
            version_.DecodeContent(number.content, number.length) != QMK_OK)
            return false;
        version_.KeepCheckedBytes(copy, version.bytes, version.size);
    }
    if (!FillPrimitive(copy, serialNumber_, at, tbsEnd, 0x02)) return false;
    if (!DecodeAt(kTbsLevels, *signature_, at, tbsEnd)) return false;
    if (!DecodeAt(kTbsLevels, issuer_, at, tbsEnd)) return false;
    if (!Take(at, tbsEnd, 0x30, &validity)) return false;
    {
        const uint8_t* inner = validity.content;
        const uint8_t* const pairEnd = validity.content + validity.length;
        for (asn1::ASN1Choice* time : {&notBefore_, &notAfter_}) {
            asn1::DecodeDepth levels(kPairLevels);
            uint32_t n = 0;
            if (time->DecodeAsMember(inner, static_cast<uint32_t>(pairEnd - inner), &n) != QMK_OK)
                return false;
            inner += n;
        }
        if (inner != pairEnd) return false;
        validity_.KeepCheckedBytes(copy, validity.bytes, validity.size);
    }
    if (!DecodeAt(kTbsLevels, subject_, at, tbsEnd)) return false;
    if (!Take(at, tbsEnd, 0x30, &keyInfo)) return false;
    {
        const uint8_t* inner = keyInfo.content;
        const uint8_t* const pairEnd = keyInfo.content + keyInfo.length;
        if (!DecodeAt(kPairLevels, *keyAlgorithm_, inner, pairEnd) ||
            !FillPrimitive(copy, publicKey_, inner, pairEnd, 0x03) || inner != pairEnd)
            return false;
        keyInfo_.KeepCheckedBytes(copy, keyInfo.bytes, keyInfo.size);
    }
    // The optional members in their order, each present when its element
    // comes; anything else after them is left to the decode.
    if (at != tbsEnd && *at == 0x81) {
        if (!FillPrimitive(copy, issuerUniqueId_, at, tbsEnd, 0x81)) return false;
        tbs_.MarkDecodedPresent(kIssuerUniqueIdMember);
    }
    if (at != tbsEnd && *at == 0x82) {
        if (!FillPrimitive(copy, subjectUniqueId_, at, tbsEnd, 0x82)) return false;
        tbs_.MarkDecodedPresent(kSubjectUniqueIdMember);
    }
    if (at != tbsEnd && *at == 0xA3) {
        if (!DecodeAt(kTbsLevels, extensions_, at, tbsEnd)) return false;
        tbs_.MarkDecodedPresent(kExtensionsMember);
    }
    if (at != tbsEnd) return false;
    tbs_.KeepCheckedBytes(copy, tbs.bytes, tbs.size);
    at = tbs.bytes + tbs.size;
    if (!DecodeAt(kCertificateLevels, *signatureAlgorithm_, at, outerEnd) ||
        !FillPrimitive(copy, signatureValue_, at, outerEnd, 0x03) || at != outerEnd)
        return false;
    KeepCheckedBytes(copy, outer.bytes, outer.size);
    if (AfterDecode() != QMK_OK) return false;
    if (consumed != nullptr) *consumed = outer.size;
    return true;
}

uint32_t X509Certificate::GetValidity(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) {
    uint32_t rc = accessors::GetTime(notBefore_, notBefore);
    return rc != QMK_OK ? rc : accessors::GetTime(notAfter_, notAfter);
}

uint32_t X509Certificate::SetValidity(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) {
    uint32_t rc = accessors::SetTime(notBefore_, notBefore);
    return rc != QMK_OK ? rc : accessors::SetTime(notAfter_, notAfter);
}

uint32_t X509Certificate::EncodeTBSCertificate(uint8_t* buf, uint32_t* length) {
    uint32_t rc = MarkPresentIfAny(tbs_, extensions_);
    return rc != QMK_OK ? rc : tbs_.Encode(buf, length);
}

uint32_t X509Certificate::SetSignatureAlgorithm(IQmkInterface* algorithm) {
    uint32_t rc = accessors::SetHeld(*signature_, algorithm);
    return rc != QMK_OK ? rc : accessors::SetHeld(*signatureAlgorithm_, algorithm);
}

uint32_t X509Certificate::AfterDecode() {
    int32_t version = 0;
    if (version_.GetInt(&version) != QMK_OK || version != kVersion3) return QMK_E_ENCODING;
    return QMK_OK;
}

}  // namespace qmk::structures
