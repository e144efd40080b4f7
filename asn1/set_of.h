// ASN1SetOf: SET OF (universal tag 17) over the element list.
//
// Elements are encoded in list order; Sort puts them in the order of their
// encodings on request (shorter first, equal lengths byte by byte, those that
// cannot be encoded last). When all elements share one identifier octet, as
// elements of one type do, that is the DER order of SET OF.
#ifndef QMK_ASN1_SET_OF_H
#define QMK_ASN1_SET_OF_H

#include "asn1/collection_of.h"

namespace qmk::asn1 {

// IASN1SetOf is the primary table; IASN1SequenceOf is the size-limit table
// (id 263), whose slots 11-16 are the bounds.
class ASN1SetOf : public CollectionOfValue<ASN1SetOf, IASN1SetOf, IASN1SequenceOf> {
public:
    ASN1SetOf() = default;
    ASN1SetOf(const ASN1SetOf&) = default;

    // 1 and 272 give IASN1SetOf, 263 the size-limit table, 275 IASN1TypeEx;
    // other ids 2.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // 0 (fewer than 2 elements: nothing to do), or 3 without memory for the
    // encodings, which are made once per element.
    uint32_t Sort() override;

    uint8_t GetUniversalTag() const override { return kTagSet; }

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
