#include "structures/x509/certificate.h"

#include "asn1/time.h"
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
