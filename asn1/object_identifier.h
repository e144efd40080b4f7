// ASN1ObjectIdentifier: the OBJECT IDENTIFIER value (universal tag 6), up to
// 16 arcs of 32 bits, exchanged with callers as dotted decimal text.
//
// Decoding accepts only the minimal encoding of every arc (no leading 0x80,
// no unfinished last arc, nothing beyond 32 bits), so two encodings never
// give one text.
#ifndef QMK_ASN1_OBJECT_IDENTIFIER_H
#define QMK_ASN1_OBJECT_IDENTIFIER_H

#include "asn1/value.h"
#include "qmk/asn1_scalars.h"

namespace qmk::asn1 {

class ASN1ObjectIdentifier
    : public Value<ASN1ObjectIdentifier, TaggedType, IASN1ObjectIdentifier> {
public:
    static constexpr int32_t kMaxArcs = 16;
    // Longest text: 16 arcs of 10 digits and 15 dots.
    static constexpr int32_t kMaxTextLength = kMaxArcs * 10 + kMaxArcs - 1;

    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(char* text, int32_t* size) override;
    uint32_t SetValue(const char* text) override;

    uint8_t GetUniversalTag() const override { return kTagObjectIdentifier; }
    bool IsConstructed() const override { return false; }
    // 257 with fewer than 2 arcs.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // 259 for empty content, a first octet of 120 or more, a non-minimal,
    // unfinished or over-long arc, or a 17th arc; the value then stays.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);
    // CheckOctets for 1 to 3 octets (most attribute and extension types),
    // inline for the check walk: the first octet must not hold a first arc
    // above 2, the last arc must be finished, and the arc after the first
    // octet is padded only when it starts with 0x80.
    [[gnu::always_inline]] static uint32_t CheckShortOctets(const uint8_t* content,
                                                            uint32_t length) {
        if (content[0] >= 120 || (content[length - 1] & 0x80) != 0) return QMK_E_ENCODING;
        return length == 3 && content[1] == 0x80 ? QMK_E_ENCODING : QMK_OK;
    }

    // Back to no identifier (the undo of a decode into a fresh one).
    void EmptyValue() override { count_ = 0; }

    // The held arcs, for the classes built on identifiers.
    const uint32_t* Arcs() const noexcept { return arcs_; }
    int32_t ArcCount() const noexcept { return count_; }

private:
    // Writes the dotted text (no NUL) to `out` when not null; its length.
    uint32_t FormatText(char* out) const;

    uint32_t arcs_[kMaxArcs] = {};
    int32_t count_ = 0;
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
