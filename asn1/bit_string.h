// The BIT STRING values (universal tag 3).
//
// ASN1BitString holds named bits least-significant-first in memory (bit k is
// the bit of weight 2^(k mod 8) in byte k / 8) and bit-reverses each byte on
// the wire. ASN1BitStringX holds whole bytes in wire order (public keys,
// signatures) and can wrap or unwrap an inner OCTET STRING.
#ifndef QMK_ASN1_BIT_STRING_H
#define QMK_ASN1_BIT_STRING_H

#include "asn1/octet_string.h"
#include "asn1/value.h"
#include "qmk/asn1_strings.h"

namespace qmk::asn1 {

class ASN1BitString final : public Value<ASN1BitString, TaggedType, IASN1BitString> {
public:
    ASN1BitString() = default;
    // Copies the tag word, the bits and the bit count; QmkException (3)
    // without memory.
    ASN1BitString(const ASN1BitString&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(uint8_t* buf, uint32_t* bitLength) override;
    uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                        void** out) override;
    uint32_t DecodeInto(IASN1Type* value) override;
    // The bits past `bitLength` in the last byte are stored as zero, so they
    // are written as zero (DER).
    uint32_t SetValue(const uint8_t* buf, uint32_t bitLength) override;
    // 260 when the encoding has more bits than a 32-bit count holds.
    uint32_t SetFrom(IASN1Type* value) override;

    uint8_t GetUniversalTag() const override { return kTagBitString; }
    bool IsConstructed() const override { return false; }
    // The unused-bits octet, then each in-memory byte bit-reversed.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // Unused-bits octet 0-7 (259 otherwise, and for empty content or a lone
    // non-zero octet). The unused bits are kept as they came, so the value
    // re-encodes to the same octets.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);
    // Without bits, emptying is the undo of a decode (no encoding is saved).
    bool HoldsNoValue() const final { return bytes_.Empty() && bitLength_ == 0; }
    // The same, asked once by the undo log of a value without decoded bytes.
    bool UndoEmpties() const final { return bytes_.Empty() && bitLength_ == 0; }
    void EmptyValue() override {
        bytes_.Clear();
        bitLength_ = 0;
    }

private:
    // Whole bytes only: what GetValueAs and DecodeInto work on.
    bool HoldsWholeBytes() const noexcept { return bitLength_ != 0 && bitLength_ % 8 == 0; }

    WipedBytes bytes_;
    uint32_t bitLength_ = 0;
    LiveCount live_;
};

class ASN1BitStringX final : public Value<ASN1BitStringX, TaggedType, IASN1BitStringX> {
public:
    ASN1BitStringX() = default;
    // Copies the tag word and the bytes; QmkException (3) without memory.
    ASN1BitStringX(const ASN1BitStringX&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(uint8_t* buf, uint32_t* length, int32_t unwrapOctetString) override;
    // 260 when the wrapped element would not fit a 32-bit length.
    uint32_t SetValue(const uint8_t* buf, uint32_t length, int32_t wrapOctetString) override;
    uint32_t GetBits(uint8_t* buf, uint32_t* bitLength) override;
    uint32_t Unsupported6() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Unsupported7() override { return QMK_E_NOTSUPPORTED; }
    uint32_t SetBits(const uint8_t* buf, uint32_t bitLength) override;
    uint32_t Unsupported9() override { return QMK_E_NOTSUPPORTED; }

    uint8_t GetUniversalTag() const override { return kTagBitString; }
    bool IsConstructed() const override { return false; }
    // 00 (no unused bits), then the bytes.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // First octet 0 (259 otherwise and for empty content); the rest is stored.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);
    // Without bytes, emptying is the undo of a decode (no encoding is saved).
    bool HoldsNoValue() const final { return bytes_.Empty(); }
    // The same, asked once by the undo log of a value without decoded bytes.
    bool UndoEmpties() const final { return bytes_.Empty(); }
    void EmptyValue() override { bytes_.Clear(); }

private:
    WipedBytes bytes_;
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
