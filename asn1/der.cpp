#include "asn1/der.h"

namespace qmk::asn1 {

namespace {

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

template <class Length>
uint32_t WriteHeaderT(uint8_t number, uint8_t cls, bool constructed, Length length, uint8_t* out) {
    const uint32_t size = 1 + LengthFieldSize(length);
    if (out == nullptr) return size;
    out[0] = static_cast<uint8_t>((cls & kTagClassMask) | (constructed ? kConstructed : 0) |
                                  (number & kTagNumberMask));
    if (length < 0x80) {
        out[1] = static_cast<uint8_t>(length);
        return size;
    }
    const uint32_t n = size - 2;
    out[1] = static_cast<uint8_t>(0x80 | n);
    for (uint32_t i = 0; i < n; ++i) out[2 + i] = static_cast<uint8_t>(length >> (8 * (n - 1 - i)));
    return size;
}

}  // namespace

bool ParseHeader(const uint8_t* data, uint32_t available, Header* out) {
    return ParseHeaderT<Header, uint32_t>(data, available, 4, out);
}

bool ParseHeader64(const uint8_t* data, uint32_t available, Header64* out) {
    return ParseHeaderT<Header64, uint64_t>(data, available, 8, out);
}

uint32_t LengthFieldSize(uint64_t length) {
    if (length < 0x80) return 1;
    uint32_t n = 0;
    for (uint64_t v = length; v != 0; v >>= 8) ++n;
    return 1 + n;
}

uint32_t WriteHeader(uint8_t number, uint8_t cls, bool constructed, uint32_t length, uint8_t* out) {
    return WriteHeaderT<uint32_t>(number, cls, constructed, length, out);
}

uint32_t WriteHeader64(uint8_t number, uint8_t cls, bool constructed, uint64_t length,
                       uint8_t* out) {
    return WriteHeaderT<uint64_t>(number, cls, constructed, length, out);
}

}  // namespace qmk::asn1
