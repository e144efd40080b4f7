// The cRLDistributionPoints and freshestCRL extension values.
//
//   CRLDistributionPoints ::= SEQUENCE SIZE (1..MAX) OF DistributionPoint
//   DistributionPoint ::= SEQUENCE {
//       distributionPoint  [0] DistributionPointName,
//       reasons            [1] ReasonFlags OPTIONAL,
//       cRLIssuer          [2] GeneralNames OPTIONAL }
//   DistributionPointName ::= CHOICE {
//       fullName                 [0] GeneralNames,
//       nameRelativeToCRLIssuer  [1] RelativeDistinguishedName }
//
// distributionPoint is kept as one element under [0]; the point's names are
// read by decoding it as a fullName, and SetURL writes a fullName of one URI
// (30 len A0 len A0 len 86 len uri). reasons and cRLIssuer are carried as
// decoded, in the implicit form of RFC 5280 ([1] BIT STRING, [2] GeneralNames)
// or as one explicitly tagged element, and are written back in that form.
// distributionPoint is required here: a point without it neither encodes
// (257) nor decodes (259).
#ifndef QMK_NATIONAL_CERTS_CRL_DISTR_POINTS_H
#define QMK_NATIONAL_CERTS_CRL_DISTR_POINTS_H

#include "asn1/any.h"
#include "asn1/choice.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "qmk/national_ext.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kDistrPointTraits{QMK_IID_IUADistrPoint};
inline constexpr structures::StructureTraits kCrlDistrPointsTraits{QMK_IID_IUACRLDistrPoints};

class UADistrPoint final : public structures::Structure<UADistrPoint, asn1::ASN1Sequence,
                                                        IUADistrPoint, kDistrPointTraits> {
public:
    // QmkException (3) when an alternative cannot be declared.
    UADistrPoint();

    uint32_t GetURL(char* text, int32_t* length) override { return GetURLAt(0, text, length); }
    // 2 for characters IA5String refuses, 260 beyond 2047 characters.
    uint32_t SetURL(const char* url) override;
    uint32_t GetURLCount(int32_t* count) override;
    uint32_t GetURLAt(int32_t index, char* text, int32_t* length) override;

private:
    // Decodes distributionPoint into the work list.
    uint32_t LoadFullName();

    asn1::ASN1Any point_;
    asn1::ASN1Choice reasons_;
    asn1::ASN1Choice issuer_;
    // Work list: the fullName that distributionPoint holds, not a member.
    asn1::ASN1SequenceOf fullName_;
};

class UACRLDistrPoints final
    : public structures::Structure<UACRLDistrPoints, asn1::ASN1SequenceOf, IUACRLDistrPoints,
                                   kCrlDistrPointsTraits> {
public:
    UACRLDistrPoints();

    uint32_t GetURLCount(int32_t* count) override;
    uint32_t GetURL(int32_t index, char* text, int32_t* length) override;
    uint32_t AddPoint(const char* url) override;
    uint32_t InsertPoint(const char* url, int32_t index) override;
    uint32_t RemoveAt(int32_t index) override { return Remove(index); }
    uint32_t RemoveAll() override { return Clear(); }

private:
    UADistrPoint* PointAt(int32_t index) const;
};

}  // namespace qmk::national

#endif
