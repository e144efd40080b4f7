// The CAdES reference values: certificate references (UAOtherCertID and
// the attribute value UACompleteCertRefs, class 0x1349) and revocation
// references (UACRLValidatedID, UAOCSPResponsesID, UACRLOCSPRefs, class
// 0x1339, and the attribute value UACompleteRevocationRefs, class 0x1347).
//
//   CompleteCertificateRefs ::= SEQUENCE OF OtherCertID
//   OtherCertID ::= SEQUENCE {
//       otherCertHash  OtherHash,
//       issuerSerial   SEQUENCE {
//           issuer        Name,            -- written so; read also as GeneralNames
//           serialNumber  INTEGER,
//           issuerUID     BIT STRING OPTIONAL } OPTIONAL }   -- read only
//
//   CompleteRevocationRefs ::= SEQUENCE OF CrlOcspRef
//   CrlOcspRef ::= SEQUENCE {
//       crlids    [0] EXPLICIT SEQUENCE { crls SEQUENCE OF CrlValidatedID } OPTIONAL,
//       ocspids   [1] EXPLICIT SEQUENCE { ocspResponses SEQUENCE OF OcspResponsesID } OPTIONAL,
//       otherRev  [2] EXPLICIT SEQUENCE { } OPTIONAL }   -- never set; anything inside: 259
//   CrlValidatedID ::= SEQUENCE {
//       crlHash        OtherHash,
//       crlIdentifier  SEQUENCE { crlissuer Name, crlIssuedTime UTCTime,
//                                 crlNumber INTEGER OPTIONAL } OPTIONAL }
//   OcspResponsesID ::= SEQUENCE {
//       ocspIdentifier  SEQUENCE {
//           ocspResponderID  CHOICE { byName [1] EXPLICIT Name, byKey [2] EXPLICIT OCTET STRING },
//           producedAt       GeneralizedTime },
//       ocspRepHash     OtherHash OPTIONAL }
//
// A set or add that fails leaves the value as it was: optional members are
// marked present only once their new content is in place.
#ifndef QMK_NATIONAL_CMS_CADES_REFS_H
#define QMK_NATIONAL_CMS_CADES_REFS_H

#include "asn1/bit_string.h"
#include "asn1/choice.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "national/cms/cades_hash.h"
#include "qmk/national_cades.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kOtherCertIdTraits{QMK_IID_IUAOtherCertID};
inline constexpr structures::StructureTraits kCompleteCertRefsTraits{QMK_IID_IUACompleteCertRefs};
inline constexpr structures::StructureTraits kCrlValidatedIdTraits{QMK_IID_IUACRLValidatedID};
inline constexpr structures::StructureTraits kOcspResponsesIdTraits{QMK_IID_IUAOCSPResponsesID};
inline constexpr structures::StructureTraits kCrlOcspRefsTraits{QMK_IID_IUACRLOCSPRefs};
inline constexpr structures::StructureTraits kCompleteRevocationRefsTraits{
    QMK_IID_IUACompleteRevocationRefs};

class UAOtherCertID final : public structures::Structure<UAOtherCertID, asn1::ASN1Sequence,
                                                         IUAOtherCertID, kOtherCertIdTraits> {
public:
    // QmkException when a member cannot be made.
    UAOtherCertID();

    uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) override {
        return cades::GetOtherHash(hash_, kind, buf, len);
    }
    uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) override {
        return cades::SetOtherHash(hash_, kind, hash, len);
    }
    uint32_t HasIssuerSerial(int32_t* present) override;
    uint32_t GetIssuerSerial(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) override;
    uint32_t SetIssuerSerialText(const qmk_wchar_t* issuer, const uint8_t* serial) override;
    uint32_t SetIssuerSerialName(IQmkInterface* issuer, const uint8_t* serial) override;

private:
    // The issuer as a Name: the Name itself, or the first directoryName of
    // a GeneralNames; 259 when there is none.
    uint32_t IssuerName(structures::X509Name** out);
    // Puts the filled `issuer` and the serial in place and marks issuerSerial
    // present.
    uint32_t StoreIssuerSerial(Ref<structures::X509Name>& issuer, const uint8_t* serial);

    asn1::ASN1Choice hash_;
    asn1::ASN1Sequence issuerSerial_;
    asn1::ASN1Choice issuer_;
    asn1::ASN1Integer serialNumber_;
    asn1::ASN1BitString issuerUid_;
};

class UACompleteCertRefs final
    : public structures::Structure<UACompleteCertRefs, asn1::ASN1SequenceOf, IUACompleteCertRefs,
                                   kCompleteCertRefsTraits> {
public:
    UACompleteCertRefs();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetRefHashKind(int32_t index, int32_t* kind) override;
    uint32_t GetRefGOSTHash(int32_t index, uint8_t* out) override;
    uint32_t GetRefSHA1Hash(int32_t index, uint8_t* out) override;
    uint32_t GetRefIssuerSerial(int32_t index, int32_t* present, qmk_wchar_t* issuer,
                                uint32_t* size, uint8_t* serial) override;
    uint32_t AddRefGOST(const uint8_t* hash) override;
    uint32_t AddRefSHA1(const uint8_t* hash) override;
    uint32_t SetRefIssuerSerialText(int32_t index, const qmk_wchar_t* issuer,
                                    const uint8_t* serial) override;
    uint32_t SetRefIssuerSerialName(int32_t index, IQmkInterface* issuer,
                                    const uint8_t* serial) override;
    uint32_t RemoveRef(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
    uint32_t HashCertificateNational(IQmkInterface* certificate, const uint8_t* sbox,
                                     uint8_t* out) override {
        return cades::HashNational(certificate, sbox, out);
    }
    uint32_t HashCertificateSHA1(IQmkInterface* certificate, uint8_t* out) override {
        return cades::HashIntl(certificate, 160, out, cades::kSha1HashBytes);
    }

private:
    // `use(IUAOtherCertID&)` on reference `index`, else the code of reaching it.
    template <class Use>
    uint32_t OnElement(int32_t index, Use use);
    uint32_t Append(int32_t kind, const uint8_t* hash, uint32_t length);
};

class UACRLValidatedID final
    : public structures::Structure<UACRLValidatedID, asn1::ASN1Sequence, IUACRLValidatedID,
                                   kCrlValidatedIdTraits> {
public:
    UACRLValidatedID();

    uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) override {
        return cades::GetOtherHash(hash_, kind, buf, len);
    }
    uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) override {
        return cades::SetOtherHash(hash_, kind, hash, len);
    }
    uint32_t HasCRLIdentifier(int32_t* present) override;
    uint32_t GetCRLIdentifier(qmk_wchar_t* issuer, uint32_t* size, SYSTEMTIME* issuedTime,
                              int32_t* hasNumber, uint8_t* number) override;
    uint32_t SetCRLIdentifier(const qmk_wchar_t* issuer, const SYSTEMTIME* issuedTime,
                              const uint8_t* number) override;

private:
    asn1::ASN1Choice hash_;
    asn1::ASN1Sequence identifier_;
    structures::X509Name issuer_;
    asn1::ASN1UTCTime issuedTime_;
    asn1::ASN1Integer number_;
};

class UAOCSPResponsesID final
    : public structures::Structure<UAOCSPResponsesID, asn1::ASN1Sequence, IUAOCSPResponsesID,
                                   kOcspResponsesIdTraits> {
public:
    UAOCSPResponsesID();

    uint32_t GetResponderIDKind(int32_t* kind) override;
    uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* size) override;
    uint32_t SetResponderName(const qmk_wchar_t* text) override;
    uint32_t GetResponderKeyHash(uint8_t* buf, uint32_t* len) override;
    uint32_t SetResponderKeyHash(const uint8_t* hash, uint32_t len) override;
    uint32_t GetProducedAt(SYSTEMTIME* out) override { return producedAt_.GetTime(out); }
    uint32_t SetProducedAt(const SYSTEMTIME* in) override { return producedAt_.SetTime(in); }
    uint32_t SetResponderID(IQmkInterface* id) override;
    uint32_t HasHash(int32_t* present) override;
    uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) override {
        return cades::GetOtherHash(hash_, kind, buf, len);
    }
    uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) override;

private:
    // The selected responder id: the name (byName) or the octets (byKey).
    uint32_t Responder(structures::X509Name** name, asn1::ASN1OctetString** key);

    asn1::ASN1Sequence identifier_;
    asn1::ASN1Choice responder_;
    asn1::ASN1GeneralizedTime producedAt_;
    asn1::ASN1Choice hash_;
};

class UACRLOCSPRefs final : public structures::Structure<UACRLOCSPRefs, asn1::ASN1Sequence,
                                                         IUACRLOCSPRefs, kCrlOcspRefsTraits> {
public:
    UACRLOCSPRefs();

    uint32_t GetCRLRefCount(int32_t* count) override;
    uint32_t GetCRLRefHashKind(int32_t index, int32_t* kind) override;
    uint32_t GetCRLRefGOSTHash(int32_t index, uint8_t* out) override;
    uint32_t GetCRLRefSHA1Hash(int32_t index, uint8_t* out) override;
    uint32_t GetCRLRefIdentifier(int32_t index, int32_t* present, qmk_wchar_t* issuer,
                                 uint32_t* size, SYSTEMTIME* issuedTime, int32_t* hasNumber,
                                 uint8_t* number) override;
    uint32_t AddCRLRefGOST(const uint8_t* hash) override;
    uint32_t AddCRLRefSHA1(const uint8_t* hash) override;
    uint32_t SetCRLRefIdentifier(int32_t index, const qmk_wchar_t* issuer,
                                 const SYSTEMTIME* issuedTime, const uint8_t* number) override;
    uint32_t RemoveCRLRef(int32_t index) override { return crls_.Remove(index); }
    uint32_t RemoveAllCRLRefs() override;
    uint32_t GetOCSPRefCount(int32_t* count) override;
    uint32_t GetOCSPRefResponderKind(int32_t index, int32_t* kind) override;
    uint32_t GetOCSPRefResponderName(int32_t index, qmk_wchar_t* name,
                                     SYSTEMTIME* producedAt) override;
    uint32_t GetOCSPRefResponderKeyHash(int32_t index, uint8_t* out,
                                        SYSTEMTIME* producedAt) override;
    uint32_t GetOCSPRefResponderKeyHashSHA1(int32_t index, uint8_t* out,
                                            SYSTEMTIME* producedAt) override;
    uint32_t GetOCSPRefHashKind(int32_t index, int32_t* kind) override;
    uint32_t GetOCSPRefGOSTHash(int32_t index, uint8_t* out) override;
    uint32_t GetOCSPRefSHA1Hash(int32_t index, uint8_t* out) override;
    uint32_t AddOCSPRefByName(const qmk_wchar_t* name, const SYSTEMTIME* producedAt) override;
    uint32_t AddOCSPRefByKeyHash(const uint8_t* keyHash, const SYSTEMTIME* producedAt) override;
    uint32_t AddOCSPRefByKeyHashSHA1(const uint8_t* keyHash,
                                     const SYSTEMTIME* producedAt) override;
    uint32_t AddOCSPRefByID(IQmkInterface* responderID, const SYSTEMTIME* producedAt) override;
    uint32_t SetOCSPRefGOSTHash(int32_t index, const uint8_t* hash) override;
    uint32_t SetOCSPRefSHA1Hash(int32_t index, const uint8_t* hash) override;
    uint32_t RemoveOCSPRef(int32_t index) override { return responses_.Remove(index); }
    uint32_t RemoveAllOCSPRefs() override;
    uint32_t HashCRLNational(IQmkInterface* crl, const uint8_t* sbox, uint8_t* out) override {
        return cades::HashNational(crl, sbox, out);
    }
    uint32_t HashCRLSHA1(IQmkInterface* crl, uint8_t* out) override {
        return cades::HashIntl(crl, 160, out, cades::kWideHashBytes);
    }
    uint32_t HashOCSPResponseNational(IQmkInterface* response, const uint8_t* sbox,
                                      uint8_t* out) override {
        return cades::HashNational(response, sbox, out);
    }
    uint32_t HashOCSPResponseSHA1(IQmkInterface* response, uint8_t* out) override {
        return cades::HashIntl(response, 160, out, cades::kWideHashBytes);
    }
    uint32_t HashBasicResponseNational(IUAOCSPResponse* response, const uint8_t* sbox,
                                       uint8_t* out) override;
    uint32_t HashBasicResponseSHA1(IUAOCSPResponse* response, uint8_t* out) override;

private:
    // `use(IUACRLValidatedID&)` or `use(IUAOCSPResponsesID&)` on CRL or OCSP
    // reference `index`, else the code of reaching it.
    template <class Use>
    uint32_t OnCrlRef(int32_t index, Use use);
    template <class Use>
    uint32_t OnOcspRef(int32_t index, Use use);
    uint32_t AddCrlRef(int32_t kind, const uint8_t* hash, uint32_t length);
    // Appends a new OCSP reference filled by `fill` (IUAOCSPResponsesID&)
    // with `producedAt`; ocspids is marked present once it is in.
    template <class Fill>
    uint32_t AddOcspRef(const SYSTEMTIME* producedAt, Fill fill);
    // `use(IUAOCSPResponsesID&)` on OCSP reference `index`, whose responder
    // must be of `kind` (259), then its producedAt into `producedAt` when
    // asked.
    template <class Use>
    uint32_t OnOcspRefOfKind(int32_t index, int32_t kind, SYSTEMTIME* producedAt, Use use);

    asn1::ASN1Sequence crlIds_;
    asn1::ASN1SequenceOf crls_;
    asn1::ASN1Sequence ocspIds_;
    asn1::ASN1SequenceOf responses_;
    asn1::ASN1Sequence otherRev_;
};

class UACompleteRevocationRefs final
    : public structures::Structure<UACompleteRevocationRefs, asn1::ASN1SequenceOf,
                                   IUACompleteRevocationRefs, kCompleteRevocationRefsTraits> {
public:
    UACompleteRevocationRefs();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetCrlOcspRef(int32_t index, void** out) override {
        return GetElementAs(index, QMK_IID_IUACRLOCSPRefs, out);
    }
    uint32_t AddCrlOcspRef(IQmkInterface* ref) override;
    uint32_t RemoveCrlOcspRef(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
};

}  // namespace qmk::national

#endif
