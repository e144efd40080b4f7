// The ESS signing-certificate value, version 2: UASigningCertV2 (class
// 0x1337) and its elements UACertIDV2.
//
//   SigningCertificateV2 ::= SEQUENCE {
//       certs     SEQUENCE OF ESSCertIDv2,
//       policies  SEQUENCE OF PolicyInformation OPTIONAL }  -- not read: 259
//
//   ESSCertIDv2 ::= SEQUENCE {
//       hashAlgorithm  AlgorithmIdentifier DEFAULT sha256,  -- present when built
//       certHash       OCTET STRING,
//       issuerSerial   IssuerSerial OPTIONAL }              -- present when built
//
//   IssuerSerial ::= SEQUENCE {
//       issuer        SEQUENCE { GeneralName },  -- exactly one name
//       serialNumber  INTEGER }
#ifndef QMK_NATIONAL_CMS_SIGNING_CERT_H
#define QMK_NATIONAL_CMS_SIGNING_CERT_H

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/national_signer.h"
#include "structures/pattern/structure.h"
#include "structures/x509/general_name.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kCertIdV2Traits{QMK_IID_IUACertIDV2};
inline constexpr structures::StructureTraits kSigningCertV2Traits{QMK_IID_IUASigningCertV2};

class UACertIDV2 final : public structures::Structure<UACertIDV2, asn1::ASN1Sequence, IUACertIDV2,
                                                      kCertIdV2Traits> {
public:
    // QmkException when a member cannot be made.
    UACertIDV2();

    uint32_t GetHashAlgorithm(void** out) override;
    uint32_t SetHashAlgorithm(IQmkInterface* algorithm) override;
    uint32_t GetCertHash(uint8_t* buf, uint32_t* len) override;
    uint32_t SetCertHash(const uint8_t* buf, uint32_t len) override;
    uint32_t GetIssuerSerial(qmk_wchar_t* issuer, int32_t* issuerLength,
                             uint8_t* serial) override;
    uint32_t SetIssuerSerial(const qmk_wchar_t* issuer, const uint8_t* serial) override;
    uint32_t SetIssuerSerialName(IQmkInterface* name, const uint8_t* serial) override;

private:
    // The GeneralName of `type` (7 text, 8 name object) and the serial.
    uint32_t SetIssuer(int32_t type, const qmk_wchar_t* issuer, const uint8_t* serial);

    structures::HolderMember hashAlgorithm_;
    asn1::ASN1OctetString certHash_;
    asn1::ASN1Sequence issuerSerial_;
    asn1::ASN1Sequence issuer_;
    structures::X509GeneralName name_;
    asn1::ASN1Integer serialNumber_;
};

class UASigningCertV2 final
    : public structures::Structure<UASigningCertV2, asn1::ASN1Sequence, IUASigningCertV2,
                                   kSigningCertV2Traits> {
public:
    UASigningCertV2();

    uint32_t GetCertIDCount(int32_t* count) override;
    uint32_t GetCertIDNational(int32_t index, uint8_t* hash, qmk_wchar_t* issuer,
                               int32_t* issuerLength, uint8_t* serial) override;
    uint32_t GetCertID(int32_t index, uint8_t* hash, int32_t* hashBits, qmk_wchar_t* issuer,
                       int32_t* issuerLength, uint8_t* serial) override;
    uint32_t AddCertIDNational(const uint8_t* hash, const qmk_wchar_t* issuer,
                               const uint8_t* serial) override {
        return AddCertIDNationalEx(hash, 0, issuer, serial);
    }
    uint32_t AddCertID(const uint8_t* hash, int32_t hashBits, const qmk_wchar_t* issuer,
                       const uint8_t* serial) override {
        return AddCertIDEx(hash, hashBits, 0, issuer, serial);
    }
    uint32_t RemoveCertID(int32_t index) override { return certs_.Remove(index); }
    uint32_t RemoveAllCertIDs() override { return certs_.Clear(); }
    uint32_t HashCertificateNational(IQmkInterface* certificate, const uint8_t* sbox,
                                     uint8_t* hash) override;
    uint32_t HashCertificate(IQmkInterface* certificate, int32_t bits, uint8_t* hash) override;
    uint32_t AddCertIDNationalEx(const uint8_t* hash, int32_t issuerIsObject, const void* issuer,
                                 const uint8_t* serial) override;
    uint32_t AddCertIDEx(const uint8_t* hash, int32_t hashBits, int32_t issuerIsObject,
                         const void* issuer, const uint8_t* serial) override;

private:
    // Element `index` and its hash algorithm's OID text (`fallback` when
    // absent; 11 when absent and there is none).
    uint32_t Element(int32_t index, const char* fallback, Ref<IUACertIDV2>* out, char* oid);
    // Appends a new identifier of `length` hash bytes under `oid`.
    uint32_t Append(const uint8_t* hash, uint32_t length, const char* oid, int32_t issuerIsObject,
                    const void* issuer, const uint8_t* serial);

    asn1::ASN1SequenceOf certs_;
};

}  // namespace qmk::national

#endif
