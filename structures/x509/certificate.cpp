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

void Check(uint32_t rc) {
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

void DeclareTime(asn1::ASN1Choice& time) {
    Check(time.AddAlternative(asn1::FactoryOf<asn1::ASN1UTCTime>(), 0));
    Check(time.AddAlternative(asn1::FactoryOf<asn1::ASN1GeneralizedTime>(), 0));
}

}  // namespace

X509Certificate::X509Certificate()
    : Structure(kMembers),
      tbs_(kTbsMembers),
      signature_(asn1::FactoryOf<X509Algorithm>()),
      validity_(kPairMembers),
      keyInfo_(kPairMembers),
      keyAlgorithm_(asn1::FactoryOf<X509Algorithm>()),
      signatureAlgorithm_(asn1::FactoryOf<X509Algorithm>()) {
    Embed(*this, tbs_);
    Embed(tbs_, version_);
    Embed(tbs_, serialNumber_);
    Embed(tbs_, signature_);
    Embed(tbs_, issuer_);
    Embed(tbs_, validity_);
    Embed(validity_, notBefore_);
    Embed(validity_, notAfter_);
    Embed(tbs_, subject_);
    Embed(tbs_, keyInfo_);
    Embed(keyInfo_, keyAlgorithm_);
    Embed(keyInfo_, publicKey_);
    Embed(tbs_, issuerUniqueId_, true);
    Embed(tbs_, subjectUniqueId_, true);
    Embed(tbs_, extensions_, true);
    Embed(*this, signatureAlgorithm_);
    Embed(*this, signatureValue_);

    Check(version_.SetTag(kVersionTag));
    Check(issuerUniqueId_.SetTag(kIssuerUniqueIdTag));
    Check(subjectUniqueId_.SetTag(kSubjectUniqueIdTag));
    Check(extensions_.SetTag(kExtensionsTag));
    DeclareTime(notBefore_);
    DeclareTime(notAfter_);
    extensions_.SetElementTypeOf(asn1::FactoryOf<X509Extension>(), 0);
    Check(version_.SetInt(kVersion3));
    Check(accessors::Remove(tbs_, issuerUniqueId_));
    Check(accessors::Remove(tbs_, subjectUniqueId_));
    Check(accessors::Remove(tbs_, extensions_));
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
