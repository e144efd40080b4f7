// Helpers of the structure tests: DER of a value, and names made from bytes.
#ifndef QMK_TESTS_STRUCTURES_UTIL_H
#define QMK_TESTS_STRUCTURES_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qmk/asn1_type.h"

namespace qmk::test {

// The DER of `value` through two Encode passes; empty (and a test failure)
// when encoding fails.
inline std::vector<uint8_t> EncodeOf(IASN1Type* value) {
    uint32_t size = 0;
    if (value->Encode(nullptr, &size) != QMK_OK) {
        ADD_FAILURE() << "size query failed";
        return {};
    }
    std::vector<uint8_t> out(size);
    uint32_t rc = value->Encode(out.data(), &size);
    EXPECT_EQ(rc, QMK_OK);
    out.resize(size);
    return out;
}

// The code of Encode (size query only).
inline uint32_t EncodeCode(IASN1Type* value) {
    uint32_t size = 0;
    return value->Encode(nullptr, &size);
}

// Decodes all of `der` into `value`; the decoder's code, 259 when bytes are
// left over.
inline uint32_t DecodeAll(IASN1Type* value, const std::vector<uint8_t>& der) {
    uint32_t used = 0;
    uint32_t rc = value->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
    if (rc == QMK_OK && used != der.size()) return QMK_E_ENCODING;
    return rc;
}

}  // namespace qmk::test

#endif
