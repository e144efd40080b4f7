/*
 * Converts bit strings between their stored bytes and DER content, whose first octet counts the
 * unused bits at the end. The first class keeps a bit count beside its bytes and reverses each
 * byte in EncodeContent and DecodeContent; the second keeps bytes only and copies them unchanged.
 * Setters and decoders clear the old value before anything can fail, so an error leaves the object
 * empty. Both decoders call their static CheckOctets first, which lets a check without a value
 * apply the same rule.
 */
#include "asn1/bit_string.h"

#include <array>
#include <cstring>

#include "asn1/der.h"
#include "qmk/ids.h"

namespace qmk::asn1 {
namespace {

constexpr uint32_t kMaxUnusedBits = 7;

// Bit i moves to bit 7 - i: 0x06 has bits 1 and 2 set, which become 0x40 and 0x20, giving 0x60.
// Reversing twice restores the byte, so one table serves both directions.
constexpr std::array<uint8_t, 256> MakeReversedBytes() {
    std::array<uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((b >> i) & 1u) r |= 0x80u >> i;
        table[b] = static_cast<uint8_t>(r);
    }
    return table;
}
// Each byte with its bit order reversed: in-memory to wire order and back.
constexpr std::array<uint8_t, 256> kReversed = MakeReversedBytes();

// Bytes that hold `bits` bits.
uint32_t BytesForBits(uint32_t bits) {
    // 9 bits give 1 + 1 = 2 bytes. Adding 7 before dividing would wrap for counts near the 32-bit
    // limit.
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

// 8 x `bytes` in `*bits`; false when it does not fit 32 bits.
bool BitsForBytes(uint32_t bytes, uint32_t* bits) {
    if (bytes > UINT32_MAX / 8) return false;
    *bits = bytes * 8;
    return true;
}

}  // namespace

// ---- ASN1BitString ------------------------------------------------------------

uint32_t ASN1BitString::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1BitString:
            return Give<IASN1BitString>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

// The length is in bits but whole bytes are copied: 9 bits need a 2-byte buffer.
uint32_t ASN1BitString::GetValue(uint8_t* buf, uint32_t* bitLength) {
    if (bitLength == nullptr) return QMK_E_INVALIDARG;
    *bitLength = bitLength_;
    if (buf != nullptr && !bytes_.Empty()) std::memcpy(buf, bytes_.Data(), bytes_.Size());
    return QMK_OK;
}

uint32_t ASN1BitString::GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                   void** out) {
    // An encoding is made of whole octets, so an empty value or one ending inside a byte cannot
    // hold one.
    if (!HoldsWholeBytes()) {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        return QMK_E_NOVALUE;
    }
    // Decoded in memory order without reversal, which matches how SetFrom stores an encoding.
    return DecodeBytesAs(bytes_, create, tagWord, iid, out);
}

uint32_t ASN1BitString::DecodeInto(IASN1Type* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    if (!HoldsWholeBytes()) return QMK_E_NOVALUE;
    return DecodeBytesInto(bytes_, value, TypeOf(this));
}

uint32_t ASN1BitString::SetValue(const uint8_t* buf, uint32_t bitLength) {
    this->Touch();
    bytes_.Clear();
    bitLength_ = 0;
    if (buf == nullptr || bitLength == 0) return QMK_OK;
    if (!bytes_.Assign(buf, BytesForBits(bitLength))) return QMK_E_OUTOFMEMORY;
    // Bits fill a byte from the low end, so the low ones are kept: for 10 bits, used is 2, the
    // mask is 0x03 and a last byte of 0xFF becomes 0x03.
    if (const uint32_t used = bitLength % 8; used != 0)
        bytes_.Data()[bytes_.Size() - 1] &= static_cast<uint8_t>((1u << used) - 1);
    bitLength_ = bitLength;
    return QMK_OK;
}

// Unlike ASN1Any::SetFrom, a null value also empties the object.
uint32_t ASN1BitString::SetFrom(IASN1Type* value) {
    this->Touch();
    bytes_.Clear();
    bitLength_ = 0;
    if (value == nullptr) return QMK_E_INVALIDARG;
    WipedBytes encoded;
    uint32_t rc = EncodeToBytes(value, &encoded);
    if (rc != QMK_OK) return rc;
    uint32_t bits = 0;
    // Checked before the bytes are taken, so bytes never stay without a matching bit count.
    if (!BitsForBytes(encoded.Size(), &bits)) return QMK_E_SIZE;
    bytes_.Take(encoded);
    bitLength_ = bits;
    return QMK_OK;
}

uint32_t ASN1BitString::EncodeContent(uint8_t* out, uint32_t* length) {
    const uint32_t n = bytes_.Size();
    if (AddOverflows(n, 1)) return QMK_E_SIZE;
    if (out != nullptr) {
        // 10 bits leave 6 unused. The outer remainder turns 8 into 0 when the last byte is full or
        // there are no bits.
        out[0] = static_cast<uint8_t>((8 - bitLength_ % 8) % 8);
        const uint8_t* in = bytes_.Data();
        for (uint32_t i = 0; i < n; ++i) out[1 + i] = kReversed[in[i]];
    }
    *length = n + 1;
    return QMK_OK;
}

uint32_t ASN1BitString::CheckOctets(const uint8_t* content, uint32_t length) {
    if (length == 0) return QMK_E_ENCODING;
    const uint32_t unused = content[0];
    if (unused > kMaxUnusedBits) return QMK_E_ENCODING;
    // A lone octet is the empty bit string, which has no bits that could be unused.
    if (length == 1) return unused == 0 ? QMK_OK : QMK_E_ENCODING;
    uint32_t bits = 0;
    return BitsForBytes(length - 1, &bits) ? QMK_OK : QMK_E_SIZE;
}

uint32_t ASN1BitString::DecodeContent(const uint8_t* content, uint32_t length) {
    bytes_.Clear();
    bitLength_ = 0;
    uint32_t rc = CheckOctets(content, length);
    if (rc != QMK_OK || length == 1) return rc;
    // CheckOctets found the bit count within 32 bits.
    const uint32_t n = length - 1;
    if (!bytes_.Reset(n)) return QMK_E_OUTOFMEMORY;
    uint8_t* dst = bytes_.Data();
    for (uint32_t i = 0; i < n; ++i) dst[i] = kReversed[content[1 + i]];
    // Content 06 C0 40 has n = 2, so 16 - 6 = 10 bits, stored as 03 02.
    bitLength_ = n * 8 - content[0];
    return QMK_OK;
}

// ---- ASN1BitStringX -----------------------------------------------------------

uint32_t ASN1BitStringX::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1BitString:
            return Give<IASN1BitStringX>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1BitStringX::GetValue(uint8_t* buf, uint32_t* length, int32_t unwrapOctetString) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    const uint8_t* from = bytes_.Data();
    uint32_t n = bytes_.Size();
    if (unwrapOctetString != 0) {
        Header h;
        if (!ParseHeader(bytes_.Data(), bytes_.Size(), &h)) return QMK_E_HEADER;
        if (h.number != kTagOctetString || h.tagClass != kClassUniversal || h.constructed)
            return QMK_E_ENCODING;
        // The inner element must fill the bytes exactly: 04 02 AA BB passes as 2 == 4 - 2 and
        // yields AA BB, while a trailing byte is refused. Failures return before *length is
        // written.
        if (h.contentLength != bytes_.Size() - h.headerLength) return QMK_E_HEADER;
        from += h.headerLength;
        n = h.contentLength;
    }
    *length = n;
    if (buf != nullptr && n != 0) std::memcpy(buf, from, n);
    return QMK_OK;
}

uint32_t ASN1BitStringX::SetValue(const uint8_t* buf, uint32_t length, int32_t wrapOctetString) {
    this->Touch();
    bytes_.Clear();
    // Zero length with a non-null buf still goes on when wrapping, giving the empty OCTET STRING
    // 04 00. A null buf just empties the value.
    if (buf == nullptr || (length == 0 && wrapOctetString == 0)) return QMK_OK;
    if (wrapOctetString == 0) return bytes_.Assign(buf, length) ? QMK_OK : QMK_E_OUTOFMEMORY;
    // The null output only measures the header, so the buffer can be sized before the header is
    // written into it.
    const uint32_t header = WriteHeader(kTagOctetString, kClassUniversal, false, length, nullptr);
    if (AddOverflows(header, length)) return QMK_E_SIZE;
    if (!bytes_.Reset(header + length)) return QMK_E_OUTOFMEMORY;
    WriteHeader(kTagOctetString, kClassUniversal, false, length, bytes_.Data());
    if (length != 0) std::memcpy(bytes_.Data() + header, buf, length);
    return QMK_OK;
}

uint32_t ASN1BitStringX::GetBits(uint8_t* buf, uint32_t* bitLength) {
    if (bitLength == nullptr) return QMK_E_INVALIDARG;
    uint32_t bits = 0;
    if (!BitsForBytes(bytes_.Size(), &bits)) return QMK_E_SIZE;
    *bitLength = bits;
    if (buf != nullptr && !bytes_.Empty()) std::memcpy(buf, bytes_.Data(), bytes_.Size());
    return QMK_OK;
}

// Only whole bytes are kept, with no bit count and no masking: after setting 10 bits, GetBits
// reports 16.
uint32_t ASN1BitStringX::SetBits(const uint8_t* buf, uint32_t bitLength) {
    this->Touch();
    bytes_.Clear();
    if (buf == nullptr || bitLength == 0) return QMK_OK;
    return bytes_.Assign(buf, BytesForBits(bitLength)) ? QMK_OK : QMK_E_OUTOFMEMORY;
}

uint32_t ASN1BitStringX::EncodeContent(uint8_t* out, uint32_t* length) {
    const uint32_t n = bytes_.Size();
    if (AddOverflows(n, 1)) return QMK_E_SIZE;
    if (out != nullptr) {
        out[0] = 0;
        if (n != 0) std::memcpy(out + 1, bytes_.Data(), n);
    }
    *length = n + 1;
    return QMK_OK;
}

uint32_t ASN1BitStringX::CheckOctets(const uint8_t* content, uint32_t length) {
    // The length test comes first, so empty content is never read.
    return length == 0 || content[0] != 0 ? QMK_E_ENCODING : QMK_OK;
}

uint32_t ASN1BitStringX::DecodeContent(const uint8_t* content, uint32_t length) {
    bytes_.Clear();
    if (CheckOctets(content, length) != QMK_OK) return QMK_E_ENCODING;
    // The check guarantees at least one octet, so length - 1 cannot wrap. Wire order is also the
    // stored order, so no rewritten buffer is needed as in ASN1BitString.
    return bytes_.AssignDecoded(content + 1, length - 1) ? QMK_OK : QMK_E_OUTOFMEMORY;
}

}  // namespace qmk::asn1
