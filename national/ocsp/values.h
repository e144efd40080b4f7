// The OCSP extension values.
//
//   Nonce ::= the extension value's octets as they are   -- id-pkix-ocsp-nonce
//   AcceptableResponses ::= SEQUENCE OF OBJECT IDENTIFIER
//   CrlID ::= SEQUENCE {
//       crlUrl   [0] EXPLICIT IA5String OPTIONAL,
//       crlNum   [1] EXPLICIT INTEGER OPTIONAL,
//       crlTime  [2] EXPLICIT GeneralizedTime OPTIONAL }
//   StatusTime ::= GeneralizedTime                        -- private arc
//
// The nonce's encoding is its bytes with nothing added, whatever they are
// (an empty nonce does not encode, 257); the request and the response move
// it as the extension's raw value.
#ifndef QMK_NATIONAL_OCSP_VALUES_H
#define QMK_NATIONAL_OCSP_VALUES_H

#include "asn1/any.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/string.h"
#include "asn1/time.h"
#include "national/certs/extension.h"
#include "qmk/ocsp.h"
#include "structures/pattern/primitive.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kNonceTraits{QMK_IID_IUAOCSPNonce, QMK_E_NOINTERFACE,
                                                          false, false};
inline constexpr structures::StructureTraits kAcceptRespsTraits{QMK_IID_IUAOCSPAcceptResps,
                                                                QMK_E_NOINTERFACE, false, false};
inline constexpr structures::StructureTraits kCrlIdTraits{QMK_IID_IUAOCSPCRLID, QMK_E_NOINTERFACE,
                                                          false, false};
inline constexpr structures::StructureTraits kStatusTimeTraits{QMK_IID_IUAOCSPStatusTime};

class UAOCSPNonce final
    : public structures::Structure<UAOCSPNonce, asn1::ASN1Any, IUAOCSPNonce, kNonceTraits> {
public:
    UAOCSPNonce() = default;

    uint32_t GetNonce20(uint8_t* out) override;
    uint32_t SetNonce20(const uint8_t* in) override;
    uint32_t GetNonceBytes(uint8_t* buf, uint32_t* length) override;
    uint32_t SetNonceBytes(const uint8_t* buf, uint32_t length) override;
};

class UAOCSPAcceptResps final
    : public structures::Structure<UAOCSPAcceptResps, asn1::ASN1SequenceOf, IUAOCSPAcceptResps,
                                   kAcceptRespsTraits> {
public:
    UAOCSPAcceptResps();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetOID(int32_t index, char* text) override;
    uint32_t AddOID(const char* text) override;
    uint32_t RemoveAll() override { return Clear(); }
};

class UAOCSPCRLID final
    : public structures::Structure<UAOCSPCRLID, asn1::ASN1Sequence, IUAOCSPCRLID, kCrlIdTraits> {
public:
    UAOCSPCRLID();

    uint32_t GetCrlUrl(qmk_wchar_t* text, int32_t* count) override;
    uint32_t SetCrlUrl(const qmk_wchar_t* text) override;
    uint32_t RemoveCrlUrl() override;
    uint32_t GetCrlNum(uint8_t* out) override;
    uint32_t SetCrlNum(const uint8_t* in) override;
    uint32_t RemoveCrlNum() override;
    uint32_t GetCrlTime(SYSTEMTIME* out) override;
    uint32_t SetCrlTime(const SYSTEMTIME* in) override;
    uint32_t RemoveCrlTime() override;

private:
    asn1::ASN1IA5String url_;
    asn1::ASN1Integer number_;
    asn1::ASN1GeneralizedTime time_;
};

class UAOCSPStatusTime final
    : public structures::Structure<UAOCSPStatusTime,
                                   structures::PrimitiveBase<asn1::ASN1GeneralizedTime>,
                                   IUAOCSPStatusTime, kStatusTimeTraits> {
public:
    UAOCSPStatusTime() = default;

    uint32_t GetTime(SYSTEMTIME* out) override { return Primitive().GetTime(out); }
    uint32_t SetTime(const SYSTEMTIME* in) override { return Primitive().SetTime(in); }
};

// The nonce extension of `owner`'s list as a new UAOCSPNonce holding its
// raw value bytes (IUAOCSPNonce); 11 when absent.
uint32_t GetNonceExtension(ExtensionOwner& owner, IQmkInterface** out);

}  // namespace qmk::national

#endif
