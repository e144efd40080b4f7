// ASN1T61String: the T61String value (universal tag 20), a Latin repertoire
// written one byte per character, with accent prefixes 0xC1-0xCF that sit in
// front of the letter they modify.
#ifndef QMK_ASN1_T61_STRING_H
#define QMK_ASN1_T61_STRING_H

#include "asn1/string.h"

namespace qmk::asn1 {

class ASN1T61String final
    : public StringValue<ASN1T61String, ASN1String, QMK_STRING_KIND_T61, kTagT61String> {
public:
    // A precomposed letter as its accent prefix and base byte; a combining
    // mark as its prefix in front of the one-byte character before it.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // 259 for a byte without a character, a lone 0xCC at the end, or an
    // accent prefix followed by a byte that is no base character.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);

protected:
    // True when the text has a T.61 form: every character has a code, and
    // every combining mark follows a character written as one byte.
    bool IsValid(const char16_t* text, size_t length) const override;

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
