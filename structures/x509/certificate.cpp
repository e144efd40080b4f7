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
    return Structure::Decode(data, length, consumed);
}

uint32_t X509Certificate::DecodeFirst(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (asn1::DecodeDepth::Active()) return Structure::Decode(data, length, consumed);
    const bool fresh = Fresh();
    born_ = 0;
    if (!fresh) return Structure::Decode(data, length, consumed);
    return RunDecode(data, length, [this, consumed](const uint8_t* from, uint32_t size) {
        const auto decode = [this, from, size, consumed] {
            uint32_t rc = ASN1Sequence::Decode(from, size, consumed);
            return rc != QMK_OK ? rc : AfterDecode();
        };
        // Only values decoded from the decode's copy are known to keep
        // nothing but spans of it and what their content made.
        if (asn1::CurrentRawBytes() == nullptr) return decode();
        ++detail::t_certificateFreshDecodes;
        uint32_t rc = QMK_OK;
        {
            // Nothing here needs a record: the object holds nothing yet.
            asn1::UndoCover cover(true);
            rc = decode();
        }
        if (rc == QMK_OK) return rc;
        RestoreFresh();
        return decode();
    });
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
