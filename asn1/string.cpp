/*
 * Holds character strings as UTF-16 units and converts them to and from the content octets of each
 * string type. Text enters through SetChars or DecodeContent; both get room from Reserve, fill it
 * and fix the length with Commit. Encoding takes two calls: one with a null `out` reports the
 * length, the next writes that many octets. A null `chars_` means no value, which is distinct from
 * an empty string. A failed DecodeContent leaves no value.
 */
#include "asn1/string.h"

#include <cstring>
#include <new>

#include "asn1/utf8.h"
#include "frame/text.h"
#include "qmk/ids.h"

namespace qmk::asn1 {
namespace {

using CharSet = ByteCharString::CharSet;

template <class Accepts>
constexpr CharSet MakeSet(Accepts accepts) {
    // Turns a character rule into a lookup table, so checking a character costs one index instead
    // of a chain of comparisons.
    CharSet set{};
    for (unsigned c = 0; c < set.size(); ++c) set[c] = accepts(c);
    return set;
}

constexpr bool IsDigitOrSpace(unsigned c) {
    return (c >= '0' && c <= '9') || c == ' ';
}

constexpr bool IsPrintable(unsigned c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigitOrSpace(c)) return true;
    for (char p : {'\'', '(', ')', '+', ',', '-', '.', '/', ':', '=', '?'})
        if (c == static_cast<unsigned char>(p)) return true;
    return false;
}

// IA5 includes 0x80 beside the ASCII range.
constexpr unsigned kIA5Last = 0x80;

}  // namespace

// These tables have external linkage despite constexpr because string.h declares them extern
// first; ByteCharValue takes them as template arguments by reference.
constexpr CharSet kIA5Chars = MakeSet([](unsigned c) { return c <= kIA5Last; });
constexpr CharSet kPrintableChars = MakeSet(IsPrintable);
constexpr CharSet kNumericChars = MakeSet(IsDigitOrSpace);

// ASN1String

ASN1String::ASN1String(const ASN1String& other) : IASN1String(other), TaggedType(other) {
    // A source without a value gives a copy without one, while an empty source still gets its
    // terminator copied below.
    if (other.chars_ == nullptr) return;
    char16_t* room = Reserve(other.length_);
    if (room == nullptr) throw QmkException(static_cast<int32_t>(QMK_E_OUTOFMEMORY));
    // The extra unit is the NUL, which is why Commit is not called here.
    std::memcpy(room, other.chars_, (size_t{other.length_} + 1) * sizeof(char16_t));
    length_ = other.length_;
}

ASN1String::~ASN1String() {
    // Frees `heap_` rather than `chars_`, which may point into the object's own `inline_` array.
    delete[] heap_;
}

uint32_t ASN1String::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1String:
            return GiveInterface<IASN1String>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(this, out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1String::GetValue(qmk_wchar_t* buf, int32_t* count) {
    // The count includes the NUL: "abc" reports 4, and no value reports 1. A call with a null
    // `buf` gives the number of units that `buf` must hold in a second call.
    if (count == nullptr) return QMK_E_INVALIDARG;
    // The count is an int32; a value too long to report is not handed out.
    if (length_ >= static_cast<uint32_t>(INT32_MAX)) return QMK_E_SIZE;
    *count = static_cast<int32_t>(length_) + 1;
    if (buf != nullptr) {
        if (chars_ != nullptr) std::memcpy(buf, chars_, size_t{length_} * sizeof(char16_t));
        buf[length_] = 0;
    }
    return QMK_OK;
}

uint32_t ASN1String::SetValue(const qmk_wchar_t* text) {
    return SetChars(text, text == nullptr ? 0 : text::WideLength(text));
}

// Null text drops the value and succeeds. Refused text leaves the old value in place, since the
// check comes before Reserve; running out of memory in Reserve loses it.
uint32_t ASN1String::SetChars(const char16_t* text, size_t length) {
    this->Touch();
    if (text == nullptr) {
        Clear();
        return QMK_OK;
    }
    if (!IsValid(text, length)) return QMK_E_INVALIDARG;
    // Keeps the narrowing to 32 bits for Commit lossless.
    if (length >= UINT32_MAX) return QMK_E_OUTOFMEMORY;
    char16_t* room = Reserve(length);
    if (room == nullptr) return QMK_E_OUTOFMEMORY;
    std::memcpy(room, text, length * sizeof(char16_t));
    Commit(static_cast<uint32_t>(length));
    return QMK_OK;
}

char16_t* ASN1String::Reserve(size_t capacity) {
    Clear();
    const size_t units = capacity + 1;
    // A capacity of 31 still fits inline with its NUL; 32 needs 33 units and goes to the heap. A
    // short value after a long one returns to the inline array, and the heap block stays for
    // reuse.
    if (units <= kInlineUnits) {
        chars_ = inline_;
    } else if (units <= heapUnits_) {
        chars_ = heap_;
    } else {
        delete[] heap_;
        heap_ = new (std::nothrow) char16_t[units];
        // Zero after a failed allocation, so a later Reserve does not take the null block for
        // usable room.
        heapUnits_ = heap_ == nullptr ? 0 : units;
        chars_ = heap_;
    }
    return chars_;
}

// `length` may be below the reserved capacity but must not exceed it, as the NUL is written at
// that index.
void ASN1String::Commit(uint32_t length) noexcept {
    length_ = length;
    chars_[length] = 0;
}

void ASN1String::Clear() noexcept {
    chars_ = nullptr;
    length_ = 0;
}

// ByteCharString

bool ByteCharString::IsValid(const char16_t* text, size_t length) const {
    // The size test comes first because a unit such as 0x0141 would index past the 256 entries.
    const CharSet& set = Accepted();
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= set.size() || !set[text[i]]) return false;
    return true;
}

uint32_t ByteCharString::EncodeContent(uint8_t* out, uint32_t* length) {
    if (out == nullptr) {
        *length = Length();
        return QMK_OK;
    }
    const char16_t* chars = Chars();
    // The cast loses nothing, since only characters from the accepted set, all below 256, can be
    // held.
    for (uint32_t i = 0; i < Length(); ++i) out[i] = static_cast<uint8_t>(chars[i]);
    return QMK_OK;
}

uint32_t ByteCharString::CheckChars(const CharSet& set, const uint8_t* content, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        if (!set[content[i]]) return QMK_E_ENCODING;
    }
    return QMK_OK;
}

uint32_t ByteCharString::DecodeContent(const uint8_t* content, uint32_t length) {
    const CharSet& set = Accepted();
    // Unlike SetChars, this drops the old value before the octets are checked, so checking and
    // widening share one pass.
    char16_t* room = Reserve(length);
    if (room == nullptr) return QMK_E_OUTOFMEMORY;
    for (uint32_t i = 0; i < length; ++i) {
        if (!set[content[i]]) {
            Clear();
            return QMK_E_ENCODING;
        }
        room[i] = content[i];
    }
    Commit(length);
    return QMK_OK;
}

// ASN1BMPString

bool ASN1BMPString::IsValid(const char16_t*, size_t) const {
    // Unpaired surrogates are accepted too, so any even-length content decodes and encodes back
    // unchanged.
    return true;
}

uint32_t ASN1BMPString::EncodeContent(uint8_t* out, uint32_t* length) {
    if (out == nullptr) {
        // Doubling 0x80000000 units would wrap to 0 in 32 bits.
        if (Length() > UINT32_MAX / 2) return QMK_E_SIZE;
        *length = 2 * Length();
        return QMK_OK;
    }
    const char16_t* chars = Chars();
    for (uint32_t i = 0; i < Length(); ++i) {
        *out++ = static_cast<uint8_t>(chars[i] >> 8);
        *out++ = static_cast<uint8_t>(chars[i]);
    }
    return QMK_OK;
}

uint32_t ASN1BMPString::DecodeContent(const uint8_t* content, uint32_t length) {
    if (length % 2 != 0) {
        // Reserve has not run yet, so the old value is dropped here to match the other failures.
        Clear();
        return QMK_E_ENCODING;
    }
    const uint32_t count = length / 2;
    char16_t* room = Reserve(count);
    if (room == nullptr) return QMK_E_OUTOFMEMORY;
    // Octets 01 41 become the unit 0x0141.
    for (uint32_t i = 0; i < count; ++i)
        room[i] = static_cast<char16_t>((content[2 * i] << 8) | content[2 * i + 1]);
    Commit(count);
    return QMK_OK;
}

// ASN1UTF8String

bool ASN1UTF8String::IsValid(const char16_t* text, size_t length) const {
    size_t size = 0;
    return Utf8Size(text, length, &size);
}

uint32_t ASN1UTF8String::EncodeContent(uint8_t* out, uint32_t* length) {
    if (out == nullptr) {
        size_t size = 0;
        // Only valid text is ever held; a failure here would be a bug.
        if (!Utf8Size(Chars(), Length(), &size)) return QMK_E_ENCODING;
        if (size > UINT32_MAX) return QMK_E_SIZE;
        *length = static_cast<uint32_t>(size);
        return QMK_OK;
    }
    // Writes without a bound, relying on `out` having the size reported by the null call for the
    // same text.
    WriteUtf8(Chars(), Length(), out);
    return QMK_OK;
}

uint32_t ASN1UTF8String::DecodeContent(const uint8_t* content, uint32_t length) {
    // One unit per octet is enough: sequences of one to three octets give one unit, and four
    // octets give a surrogate pair. Commit then sets the actual count, so the two octets C3 A9 end
    // as length 1.
    char16_t* room = Reserve(length);
    if (room == nullptr) return QMK_E_OUTOFMEMORY;
    size_t count = 0;
    if (!ReadUtf8(content, length, room, &count)) {
        Clear();
        return QMK_E_ENCODING;
    }
    Commit(static_cast<uint32_t>(count));
    return QMK_OK;
}

}  // namespace qmk::asn1
