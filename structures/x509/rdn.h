// X509RDN: one relative distinguished name.
//
//   RelativeDistinguishedName ::= SET OF AttributeTypeAndValue
//
// The attributes are written in the order held (as decoded, or as added).
#ifndef QMK_STRUCTURES_X509_RDN_H
#define QMK_STRUCTURES_X509_RDN_H

#include "asn1/set_of.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"
#include "structures/x509/atv.h"

namespace qmk::structures {

inline constexpr StructureTraits kRdnTraits{
    .iid = QMK_IID_IX509RDN, .unknownCode = QMK_E_INVALIDARG, .checkedAsBase = true};

class X509RDN final : public Structure<X509RDN, asn1::ASN1SetOf, IX509RDN, kRdnTraits> {
public:
    X509RDN();

    uint32_t GetCount(int32_t* count) override;
    uint32_t GetATV(int32_t index, IX509ATV** out) override;
    uint32_t AddATV(IQmkInterface* atv) override;

    // A plain SET OF copy (not an X509RDN) with copies of the attributes.
    uint32_t Clone(int32_t iid, void** out) override {
        return ClonePlain<asn1::ASN1SetOf>(iid, out);
    }

    // The index-th attribute without a new reference, or null.
    X509ATV* AttributeAt(int32_t index) const { return ElementAs<X509ATV>(ElementAt(index)); }
};

}  // namespace qmk::structures

#endif
