// ASN1Boolean: the BOOLEAN value (universal tag 1, one content octet).
#ifndef QMK_ASN1_BOOLEAN_H
#define QMK_ASN1_BOOLEAN_H

#include "asn1/value.h"
#include "qmk/asn1_scalars.h"

namespace qmk::asn1 {

class ASN1Boolean final : public Int32Value<ASN1Boolean, IASN1Boolean, kTagBoolean> {
public:
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // 0xFF for a non-zero value, else 0x00.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // Exactly one octet, 0x00 or 0xFF (DER); anything else 259.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
