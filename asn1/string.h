// The character string values: the shared base ASN1String and the classes
// whose content rule is simple (BMPString, IA5String, PrintableString,
// NumericString, UTF8String). T61String lives in t61_string.h.
//
// A value is kept as UTF-16 units with their count, so decoded text is kept
// whole, embedded NULs included, and re-encodes to the same bytes.
#ifndef QMK_ASN1_STRING_H
#define QMK_ASN1_STRING_H

#include <array>
#include <cstddef>

#include "asn1/utf8.h"
#include "asn1/value.h"
#include "qmk/asn1_char_strings.h"

namespace qmk::asn1 {

class ASN1String : public IASN1String, public TaggedType {
public:
    // 1 and 273 give IASN1String, 275 the IASN1Type interface; others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(qmk_wchar_t* buf, int32_t* count) override;
    uint32_t SetValue(const qmk_wchar_t* text) override;

    bool IsConstructed() const override { return false; }

    // The held value for other library code: `Length()` units at `Chars()`
    // (NUL-terminated), or no value (null, 0).
    const char16_t* Chars() const noexcept { return chars_; }
    uint32_t Length() const noexcept { return length_; }
    bool HasValue() const noexcept { return chars_ != nullptr; }
    // As SetValue with `length` units that may include NULs.
    uint32_t SetChars(const char16_t* text, size_t length);

protected:
    ASN1String() = default;
    // Copies the tag word and the characters; QmkException (3) without memory.
    ASN1String(const ASN1String& other);
    ~ASN1String() override;

    // True when the class can encode every one of the `length` units.
    virtual bool IsValid(const char16_t* text, size_t length) const = 0;

    // Drops the value and makes room for `capacity` units and a NUL; the
    // room, or null without memory (no value is left either way). Commit
    // then fixes the length of what was written.
    char16_t* Reserve(size_t capacity);
    void Commit(uint32_t length) noexcept;
    void Clear() noexcept;

private:
    // Values of a name attribute's usual size live in the object itself.
    static constexpr size_t kInlineUnits = 32;

    char16_t* chars_ = nullptr;  // inline_ or heap_ while a value is held
    uint32_t length_ = 0;
    char16_t* heap_ = nullptr;   // kept for the next value
    size_t heapUnits_ = 0;
    char16_t inline_[kInlineUnits];
};

// A class that writes each character as one byte and accepts a fixed set of
// characters below 256.
class ByteCharString : public ASN1String {
public:
    using CharSet = std::array<bool, 256>;

    // Each character's low byte.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // Each byte one character; a byte outside the set gives 259.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule for the set.
    static uint32_t CheckChars(const CharSet& set, const uint8_t* content, uint32_t length);

protected:
    virtual const CharSet& Accepted() const = 0;
    bool IsValid(const char16_t* text, size_t length) const override;
};

// Value<Derived, Base> with the slots fixed by the class: its string kind
// and universal tag.
template <class Derived, class Base, int32_t Kind, uint8_t Tag>
class StringValue : public Value<Derived, Base> {
public:
    uint32_t GetKind(int32_t* kind) override { return Report(kind, Kind); }
    uint8_t GetUniversalTag() const override { return Tag; }
};

// The characters each one-byte class accepts.
extern const ByteCharString::CharSet kIA5Chars;
extern const ByteCharString::CharSet kPrintableChars;
extern const ByteCharString::CharSet kNumericChars;

// A one-byte class that accepts the characters of `Chars`.
template <class Derived, int32_t Kind, uint8_t Tag, const ByteCharString::CharSet& Chars>
class ByteCharValue : public StringValue<Derived, ByteCharString, Kind, Tag> {
public:
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length) {
        return ByteCharString::CheckChars(Chars, content, length);
    }

protected:
    const ByteCharString::CharSet& Accepted() const override { return Chars; }
};

// BMPString (tag 30): every character, two bytes each, high byte first.
class ASN1BMPString final
    : public StringValue<ASN1BMPString, ASN1String, QMK_STRING_KIND_BMP, kTagBMPString> {
public:
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // 259 for an odd length.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    static uint32_t CheckOctets(const uint8_t*, uint32_t length) {
        return length % 2 != 0 ? QMK_E_ENCODING : QMK_OK;
    }

protected:
    bool IsValid(const char16_t* text, size_t length) const override;

private:
    LiveCount live_;
};

// IA5String (tag 22): U+0000 to U+0080 inclusive.
class ASN1IA5String final
    : public ByteCharValue<ASN1IA5String, QMK_STRING_KIND_IA5, kTagIA5String, kIA5Chars> {
    LiveCount live_;
};

// PrintableString (tag 19): A-Z, a-z, 0-9, space and ' ( ) + , - . / : = ?
class ASN1PrintableString final
    : public ByteCharValue<ASN1PrintableString, QMK_STRING_KIND_PRINTABLE, kTagPrintableString,
                           kPrintableChars> {
    LiveCount live_;
};

// NumericString (tag 18): 0-9 and space.
class ASN1NumericString final : public ByteCharValue<ASN1NumericString, QMK_STRING_KIND_NUMERIC,
                                                     kTagNumericString, kNumericChars> {
    LiveCount live_;
};

// UTF8String (tag 12): every text that is valid UTF-16 (a surrogate only
// as part of a pair, which is written as one 4-byte sequence).
class ASN1UTF8String final
    : public StringValue<ASN1UTF8String, ASN1String, QMK_STRING_KIND_UTF8, kTagUTF8String> {
public:
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // 259 for malformed UTF-8.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // Inline in the check walks, which take most names' text.
    [[gnu::always_inline]] static uint32_t CheckOctets(const uint8_t* content, uint32_t length) {
        return IsUtf8(content, length) ? QMK_OK : QMK_E_ENCODING;
    }

protected:
    bool IsValid(const char16_t* text, size_t length) const override;

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
