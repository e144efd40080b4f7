// ASN1Set: SET (universal tag 17) over the member list.
//
// Encoding writes the present members in member order. Decoding gives each
// element to the first member, in member order, that is not yet present and
// decodes it; an element that no such member takes gives 259, so every
// element decoded is kept, and so is every member decoded once. At the end
// every required member must be present (else 259).
#ifndef QMK_ASN1_SET_H
#define QMK_ASN1_SET_H

#include "asn1/collection.h"

namespace qmk::asn1 {

class ASN1Set : public CollectionValue<ASN1Set, IASN1Set> {
public:
    ASN1Set() = default;
    // Pre-sizes the member array; QmkException (3) without memory.
    explicit ASN1Set(int32_t capacity) : CollectionValue(capacity) {}
    ASN1Set(const ASN1Set&) = default;

    // 1 and 271 give IASN1Set, 275 IASN1TypeEx; 276 and others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint8_t GetUniversalTag() const override { return kTagSet; }
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
