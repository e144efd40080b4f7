// Helpers of the national CMS tests: DER of an object through its ASN.1
// view and decoding into one.
#ifndef QMK_TESTS_CMS_NATIONAL_UTIL_H
#define QMK_TESTS_CMS_NATIONAL_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame/ref.h"
#include "qmk/asn1_type.h"
#include "qmk/ids.h"

namespace qmk::test {

// The DER of `object` through its ASN.1 view.
inline std::vector<uint8_t> DerOf(IQmkInterface* object) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    if (!type) return {};
    uint32_t length = 0;
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(type->Encode(der.data(), &length), QMK_OK);
    return der;
}

// Decodes `der` into `object` through its ASN.1 view; the decoder's code.
inline uint32_t DecodeInto(IQmkInterface* object, const std::vector<uint8_t>& der) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    if (!type) return QMK_E_NOINTERFACE;
    uint32_t used = 0;
    return type->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
}

// A ByteBuffer over `bytes` (not owned).
inline ByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

}  // namespace qmk::test

#endif
