// Helpers of the CAdES tests: objects made by their creation function and
// decoded through their ASN.1 view.
#ifndef QMK_TESTS_CMS_NATIONAL_CADES_TEST_UTIL_H
#define QMK_TESTS_CMS_NATIONAL_CADES_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "asn1/value.h"
#include "frame/ref.h"
#include "qmk/asn1_type.h"
#include "qmk/ids.h"

namespace qmk::test {

// Decodes `der` into `object` through its ASN.1 view; the decoder's code.
inline uint32_t DecodeValue(IQmkInterface* object, const std::vector<uint8_t>& der) {
    Ref<IASN1Type> type;
    EXPECT_EQ(type.Query(object, QMK_IID_IASN1Type), QMK_OK);
    uint32_t used = 0;
    return type ? type->Decode(der.data(), static_cast<uint32_t>(der.size()), &used)
                : QMK_E_NOINTERFACE;
}

// A new object of class T as `iid`.
template <class T, class I>
Ref<I> Make(int32_t iid) {
    Ref<I> object;
    EXPECT_EQ(object.Create(asn1::FactoryOf<T>(), iid), QMK_OK);
    return object;
}

// The same, decoded from `der`.
template <class T, class I>
Ref<I> Decoded(int32_t iid, const std::vector<uint8_t>& der) {
    Ref<I> object = Make<T, I>(iid);
    EXPECT_EQ(DecodeValue(object.Get(), der), QMK_OK);
    return object;
}

}  // namespace qmk::test

#endif
