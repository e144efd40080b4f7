// UACertCSRequest (class 0x1305): a signed national request about a
// certificate, read and written as DER only.
//
//   CertCSRequest ::= SEQUENCE {
//       request  SEQUENCE {
//           certificate  SEQUENCE { issuer Name, serialNumber INTEGER },
//           first        INTEGER,
//           second       INTEGER,
//           ref0         [0] EXPLICIT SEQUENCE { name Name, value OCTET STRING } OPTIONAL,
//           ref1         [1] EXPLICIT SEQUENCE { name Name, serialNumber INTEGER } OPTIONAL },
//       signatureAlgorithm  AlgorithmIdentifier OPTIONAL,   -- written once signed
//       signature           BIT STRING OPTIONAL }
//
// The signature is the 2 x ceil(L/8) DSTU 4145 bytes as the BIT STRING's
// value in named-bit order (each byte bit-reversed on the wire).
#ifndef QMK_NATIONAL_CERTS_CERT_CS_REQUEST_H
#define QMK_NATIONAL_CERTS_CERT_CS_REQUEST_H

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/object.h"
#include "qmk/national_forms.h"
#include "structures/pattern/beside.h"
#include "structures/x509/name.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUACertCSRequestTraits{.ids = {QMK_IID_IUACertCSRequest}};

class UACertCSRequest final
    : public structures::BufferedBeside<UACertCSRequest, IUACertCSRequest, asn1::ASN1Sequence,
                                        kUACertCSRequestTraits> {
public:
    // QmkException with the code of building the members.
    UACertCSRequest();

    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    uint32_t GetCertificateRef(qmk_wchar_t* nameText, uint32_t* length, uint8_t* serial) override;
    uint32_t SetCertificateRef(const qmk_wchar_t* nameText, const uint8_t* serial) override;
    uint32_t GetFirstNumber(int32_t* value) override { return first_.GetInt(value); }
    uint32_t SetFirstNumber(int32_t value) override { return first_.SetInt(value); }
    uint32_t GetSecondNumber(int32_t* value) override { return second_.GetInt(value); }
    uint32_t SetSecondNumber(int32_t value) override { return second_.SetInt(value); }
    uint32_t GetOptionalRef0(qmk_wchar_t* nameText, uint32_t* length, uint8_t* value) override;
    uint32_t SetOptionalRef0(const qmk_wchar_t* nameText, const uint8_t* value) override;
    uint32_t RemoveOptionalRef0() override;
    uint32_t GetOptionalRef1(qmk_wchar_t* nameText, uint32_t* length, uint8_t* serial) override;
    uint32_t SetOptionalRef1(const qmk_wchar_t* nameText, const uint8_t* serial) override;
    uint32_t RemoveOptionalRef1() override;

private:
    class Fields;

    asn1::ASN1Sequence request_;
    asn1::ASN1Sequence certificate_;
    structures::X509Name issuer_;
    asn1::ASN1Integer serial_;
    asn1::ASN1Integer first_;
    asn1::ASN1Integer second_;
    asn1::ASN1Sequence ref0_;
    structures::X509Name ref0Name_;
    asn1::ASN1OctetString ref0Value_;
    asn1::ASN1Sequence ref1_;
    structures::X509Name ref1Name_;
    asn1::ASN1Integer ref1Serial_;
    structures::HolderMember signatureAlgorithm_;
    asn1::ASN1BitString signature_;
};

}  // namespace qmk::national

#endif
