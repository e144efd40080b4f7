// DER identifiers, lengths and tag words: the byte-level layer under every
// ASN.1 value. Readers take a span and report what they read; nothing here
// allocates.
#ifndef QMK_ASN1_DER_H
#define QMK_ASN1_DER_H

#include <cstdint>

namespace qmk::asn1 {

// Tag word bits: tag number, class, explicit tagging.
constexpr int32_t kTagNumberMask = 0x1F;
constexpr int32_t kTagClassMask = 0xC0;
constexpr int32_t kTagExplicit = 0x100;

// Identifier octet classes and form.
constexpr uint8_t kClassUniversal = 0x00;
constexpr uint8_t kClassApplication = 0x40;
constexpr uint8_t kClassContext = 0x80;
constexpr uint8_t kClassPrivate = 0xC0;
constexpr uint8_t kConstructed = 0x20;
// Low identifier bits that announce the high-tag-number form, which this
// library does not accept.
constexpr uint8_t kHighTagNumber = 0x1F;

// Universal tag numbers.
constexpr uint8_t kTagBoolean = 1;
constexpr uint8_t kTagInteger = 2;
constexpr uint8_t kTagBitString = 3;
constexpr uint8_t kTagOctetString = 4;
constexpr uint8_t kTagNull = 5;
constexpr uint8_t kTagObjectIdentifier = 6;
constexpr uint8_t kTagEnumerated = 10;
constexpr uint8_t kTagUTF8String = 12;
constexpr uint8_t kTagSequence = 16;
constexpr uint8_t kTagSet = 17;
constexpr uint8_t kTagNumericString = 18;
constexpr uint8_t kTagPrintableString = 19;
constexpr uint8_t kTagT61String = 20;
constexpr uint8_t kTagIA5String = 22;
constexpr uint8_t kTagUTCTime = 23;
constexpr uint8_t kTagGeneralizedTime = 24;
constexpr uint8_t kTagBMPString = 30;

inline bool TagIsExplicit(int32_t tagWord) {
    return (tagWord & kTagExplicit) != 0;
}
inline uint8_t TagNumber(int32_t tagWord) {
    return static_cast<uint8_t>(tagWord & kTagNumberMask);
}
inline uint8_t TagClass(int32_t tagWord) {
    return static_cast<uint8_t>(tagWord & kTagClassMask);
}
// Bit 8 clear and a class other than universal.
inline bool TagIsImplicit(int32_t tagWord) {
    return !TagIsExplicit(tagWord) && TagClass(tagWord) != kClassUniversal;
}
// Tag words that SetTag accepts: tag number 0-30 (31 would need the
// high-tag-number form).
inline bool TagWordIsValid(int32_t tagWord) {
    return TagNumber(tagWord) != kTagNumberMask;
}

// A parsed DER header.
struct Header {
    uint32_t headerLength;  // identifier and length octets
    uint8_t identifier;     // the identifier octet as read
    uint8_t number;         // identifier & 0x1F
    uint8_t tagClass;       // identifier & 0xC0
    bool constructed;       // identifier bit 5
    uint32_t contentLength;
};

struct Header64 {
    uint32_t headerLength;
    uint8_t identifier;
    uint8_t number;
    uint8_t tagClass;
    bool constructed;
    uint64_t contentLength;
};

// ParseHeader and ParseHeader64 with `maxLengthOctets` length octets at most
// (inline: every element read passes here).
template <class H, class Length>
bool ParseHeaderT(const uint8_t* data, uint32_t available, unsigned maxLengthOctets, H* out) {
    if (data == nullptr || available < 2) return false;
    const uint8_t id = data[0];
    out->identifier = id;
    out->number = static_cast<uint8_t>(id & kTagNumberMask);
    out->tagClass = static_cast<uint8_t>(id & kTagClassMask);
    out->constructed = (id & kConstructed) != 0;
    const uint8_t first = data[1];
    if (first < 0x80) {
        out->headerLength = 2;
        out->contentLength = first;
        return true;
    }
    const unsigned n = first & 0x7F;
    if (n == 0 || n > maxLengthOctets) return false;
    if (available - 2 < n) return false;
    Length length = 0;
    for (unsigned i = 0; i < n; ++i) length = static_cast<Length>(length << 8 | data[2 + i]);
    out->headerLength = 2 + n;
    out->contentLength = length;
    return true;
}

// Reads the identifier and length at `data`. False when fewer than 2 bytes
// are available, the length is indefinite (0x80), it takes more than 4
// octets, or its octets run past `available`. Non-minimal lengths are
// accepted. The content length is not compared with what is available.
inline bool ParseHeader(const uint8_t* data, uint32_t available, Header* out) {
    return ParseHeaderT<Header, uint32_t>(data, available, 4, out);
}
// As ParseHeader with up to 8 length octets.
inline bool ParseHeader64(const uint8_t* data, uint32_t available, Header64* out) {
    return ParseHeaderT<Header64, uint64_t>(data, available, 8, out);
}

// True when the identifier announces the high-tag-number form, which no
// value of this library decodes (259).
inline bool IsHighTagNumber(uint8_t identifier) {
    return (identifier & kHighTagNumber) == kHighTagNumber;
}

// Size of the length field for `length` (1, or 1 + minimal octet count).
uint32_t LengthFieldSize(uint64_t length);

// Writes identifier (cls & 0xC0 | constructed | number & 0x1F) and the
// minimal length at `out`; null `out` only measures. Returns the header size.
uint32_t WriteHeader(uint8_t number, uint8_t cls, bool constructed, uint32_t length, uint8_t* out);
uint32_t WriteHeader64(uint8_t number, uint8_t cls, bool constructed, uint64_t length,
                       uint8_t* out);

// True when `a + b` does not fit 32 bits; length sums are checked with it.
inline bool AddOverflows(uint32_t a, uint32_t b) {
    return a > UINT32_MAX - b;
}

}  // namespace qmk::asn1

#endif
