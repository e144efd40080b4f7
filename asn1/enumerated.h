// ASN1Enumerated: the ENUMERATED value (universal tag 10), an int32 written
// in its shortest two's-complement form.
#ifndef QMK_ASN1_ENUMERATED_H
#define QMK_ASN1_ENUMERATED_H

#include "asn1/value.h"
#include "qmk/asn1_scalars.h"

namespace qmk::asn1 {

class ASN1Enumerated final : public Int32Value<ASN1Enumerated, IASN1Enumerated, kTagEnumerated> {
public:
    // Unknown ids give 2.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // 1 to 4 octets, shortest two's-complement form.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // 1 to 4 octets in minimal form, else 259.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
