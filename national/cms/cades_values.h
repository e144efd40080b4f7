// The CAdES value attributes: UACertValues (class 0x134A) and
// UARevocationValues (class 0x1348).
//
//   CertificateValues ::= SEQUENCE OF Certificate        -- national certificates
//
//   RevocationValues ::= SEQUENCE {
//       crlVals       [0] EXPLICIT SEQUENCE OF CertificateList OPTIONAL,    -- national CRLs
//       ocspVals      [1] EXPLICIT SEQUENCE OF BasicOCSPResponse OPTIONAL,
//       otherRevVals  [2] EXPLICIT ANY OPTIONAL }                           -- kept as it came
//
// crlVals and ocspVals are written iff they hold an element. Elements are
// shared: the getters hand out the element itself.
#ifndef QMK_NATIONAL_CMS_CADES_VALUES_H
#define QMK_NATIONAL_CMS_CADES_VALUES_H

#include "asn1/any.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/national_cades.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kCertValuesTraits{
    QMK_IID_IUACertValues, QMK_E_NOINTERFACE, false, /*counted=*/false};
inline constexpr structures::StructureTraits kRevocationValuesTraits{QMK_IID_IUARevocationValues};

class UACertValues final : public structures::Structure<UACertValues, asn1::ASN1SequenceOf,
                                                        IUACertValues, kCertValuesTraits> {
public:
    UACertValues();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetCertificate(int32_t index, void** out) override;
    uint32_t AddCertificate(IQmkInterface* certificate) override;
    uint32_t RemoveCertificate(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }
};

class UARevocationValues final
    : public structures::Structure<UARevocationValues, asn1::ASN1Sequence, IUARevocationValues,
                                   kRevocationValuesTraits> {
public:
    UARevocationValues();

    uint32_t GetCRLCount(int32_t* count) override;
    uint32_t GetCRL(int32_t index, void** out) override;
    uint32_t AddCRL(IQmkInterface* crl) override;
    uint32_t RemoveCRL(int32_t index) override { return crls_.Remove(index); }
    uint32_t RemoveAllCRLs() override { return crls_.Clear(); }
    uint32_t GetOCSPCount(int32_t* count) override;
    uint32_t GetOCSPResponse(int32_t index, void** out) override;
    uint32_t AddOCSPResponse(IQmkInterface* response) override;
    uint32_t RemoveOCSPResponse(int32_t index) override { return responses_.Remove(index); }
    uint32_t RemoveAllOCSPResponses() override { return responses_.Clear(); }

protected:
    // crlVals and ocspVals are written iff they hold an element.
    uint32_t BeforeEncode() override;

private:
    asn1::ASN1SequenceOf crls_;
    asn1::ASN1SequenceOf responses_;
    asn1::ASN1Any other_;
};

}  // namespace qmk::national

#endif
