// ASN1SequenceOf: SEQUENCE OF (universal tag 16) over the element list.
#ifndef QMK_ASN1_SEQUENCE_OF_H
#define QMK_ASN1_SEQUENCE_OF_H

#include "asn1/collection_of.h"

namespace qmk::asn1 {

class ASN1SequenceOf : public CollectionOfValue<ASN1SequenceOf, IASN1SequenceOf> {
public:
    ASN1SequenceOf() = default;
    ASN1SequenceOf(const ASN1SequenceOf&) = default;

    // 1, 263 and 270 give IASN1SequenceOf, 275 IASN1TypeEx; others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint8_t GetUniversalTag() const override { return kTagSequence; }

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
