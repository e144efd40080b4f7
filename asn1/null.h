// ASN1Null: the NULL value (universal tag 5, empty content).
#ifndef QMK_ASN1_NULL_H
#define QMK_ASN1_NULL_H

#include "asn1/value.h"
#include "qmk/asn1_scalars.h"

namespace qmk::asn1 {

// A value with nothing to store beyond what its base keeps: decoding only checks the length and
// encoding gives no content, so under the universal tag the element is 05 00.
class ASN1Null final : public Value<ASN1Null, TaggedType, IASN1Null> {
public:
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint8_t GetUniversalTag() const override { return kTagNull; }
    bool IsConstructed() const override { return false; }
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override {
        return CheckOctets(content, length);
    }
    // DecodeContent's rule: no content.
    static uint32_t CheckOctets(const uint8_t*, uint32_t length) {
        // The octets are not read: 05 01 00 fails on its length of 1 alone.
        return length == 0 ? QMK_OK : QMK_E_ENCODING;
    }

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
