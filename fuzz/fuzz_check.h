// Checks shared by the fuzz targets: what every decoded value must satisfy
// when it is encoded again.
#ifndef QMK_FUZZ_FUZZ_CHECK_H
#define QMK_FUZZ_FUZZ_CHECK_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qmk/asn1_type.h"
#include "qmk/ids.h"

namespace qmk::fuzz {

[[noreturn]] inline void Fail(const char* what, uint32_t code) {
    std::fprintf(stderr, "fuzz check failed: %s (code %u)\n", what, code);
    std::abort();
}

// The encoding of `value`; aborts when it cannot be made, since whatever
// decodes must encode.
inline std::vector<uint8_t> EncodeOrDie(IASN1Type* value) {
    uint32_t n = 0;
    uint32_t rc = value->Encode(nullptr, &n);
    if (rc != QMK_OK) Fail("a decoded value does not measure", rc);
    std::vector<uint8_t> out(n);
    uint32_t written = n;
    rc = value->Encode(out.data(), &written);
    if (rc != QMK_OK) Fail("a decoded value does not encode", rc);
    if (written != n) Fail("the encoding differs from its measured length", written);
    return out;
}

// `value` decoded the `length` bytes of `input`. Its encoding must be those
// bytes (a decoded value writes back the bytes it came from), and must
// decode again, whole, into `fresh` (a value of the same declaration) to the
// same encoding.
inline void CheckRoundTrip(IASN1Type* value, IASN1Type* fresh, const uint8_t* input,
                           uint32_t length) {
    const std::vector<uint8_t> first = EncodeOrDie(value);
    if (first.size() != length || std::memcmp(first.data(), input, length) != 0)
        Fail("a decoded value does not encode back byte for byte", 0);
    uint32_t used = 0;
    uint32_t rc = fresh->Decode(first.data(), static_cast<uint32_t>(first.size()), &used);
    if (rc != QMK_OK) Fail("an encoding does not decode again", rc);
    if (used != first.size()) Fail("an encoding does not decode whole", used);
    const std::vector<uint8_t> second = EncodeOrDie(fresh);
    if (second != first) Fail("encoding is not stable after one decode", 0);
}

// A copy of `value` through Clone (with the same declaration), or null.
inline IASN1Type* CloneOf(IASN1Type* value) {
    void* copy = nullptr;
    if (value->Clone(QMK_IID_IASN1Type, &copy) != QMK_OK) return nullptr;
    return static_cast<IASN1Type*>(copy);
}

}  // namespace qmk::fuzz

#endif
