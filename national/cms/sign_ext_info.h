// UASignExtInfo (class 0x1323): the national signed record, the value of
// the unsigned signer-info attribute 1.3.6.1.4.1.19398.1.1.2.14.
//
//   SignExtInfo ::= SEQUENCE {
//       toBeSigned          SEQUENCE {
//           time    UTCTime,                               -- now when made
//           signer  [0] EXPLICIT SEQUENCE {
//               issuer  Name, first INTEGER, second INTEGER } OPTIONAL },
//       signatureAlgorithm  AlgorithmIdentifier,           -- DSTU 4145, no parameters
//       signature           BIT STRING }                   -- an OCTET STRING of 2 x ceil(L/8) bytes
//
// Signed and verified with DSTU 4145 through the signing engine (GOST
// 34.311 of toBeSigned). Parameters without a DKE verify with the built-in
// S-box in place of the one the parameters give.
//
// The record puts its own interface (with the byte-buffer Encode and
// Decode) in front of its SEQUENCE, so it is not a Structure<> class: it
// stands beside its SEQUENCE and states its members with Member as one
// does.
#ifndef QMK_NATIONAL_CMS_SIGN_EXT_INFO_H
#define QMK_NATIONAL_CMS_SIGN_EXT_INFO_H

#include "asn1/bit_string.h"
#include "asn1/integer.h"
#include "asn1/sequence.h"
#include "asn1/time.h"
#include "frame/object.h"
#include "national/params/sbox.h"
#include "qmk/national_cades.h"
#include "structures/pattern/beside.h"
#include "structures/x509/name.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUASignExtInfoTraits{.ids = {QMK_IID_IUASignExtInfo}};

class UASignExtInfo final
    : public structures::BufferedBeside<UASignExtInfo, IUASignExtInfo, asn1::ASN1Sequence,
                                        kUASignExtInfoTraits> {
public:
    // QmkException when a member cannot be made.
    UASignExtInfo();

    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved,
                    IUADSTU4145Params* params) override;
    uint32_t GetTime(SYSTEMTIME* time) override { return time_.GetTime(time); }
    uint32_t SetTime(const SYSTEMTIME* time) override { return time_.SetTime(time); }
    uint32_t HasSigner(int32_t* present) override;
    uint32_t GetSigner(qmk_wchar_t* issuer, uint32_t* issuerSize, uint8_t* first,
                       uint8_t* second) override;
    uint32_t SetSigner(const qmk_wchar_t* issuer, const uint8_t* first,
                       const uint8_t* second) override;
    uint32_t RemoveSigner() override;

private:
    class Fields;

    asn1::ASN1Sequence tbs_;
    asn1::ASN1UTCTime time_;
    asn1::ASN1Sequence signer_;
    structures::X509Name issuer_;
    asn1::ASN1Integer first_;
    asn1::ASN1Integer second_;
    structures::HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signature_;
};

}  // namespace qmk::national

#endif
