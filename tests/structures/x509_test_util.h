// Helpers of the X.509 structure tests: objects made through their creation
// functions, DER written by openssl, and a minimal DER walk.
#ifndef QMK_TESTS_STRUCTURES_X509_UTIL_H
#define QMK_TESTS_STRUCTURES_X509_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "asn1/value.h"
#include "structures_test_util.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::test {

// A new object of class T through its creation function, as interface I
// (one reference the caller releases).
template <class T, class I>
I* Make(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), iid, &out), QMK_OK);
    return static_cast<I*>(out);
}

// The ASN.1 interface of `object` (a new reference).
inline IASN1Type* TypeOf(IQmkInterface* object) {
    void* type = nullptr;
    EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK);
    return static_cast<IASN1Type*>(type);
}

// The DER of `object` through its ASN.1 interface.
inline std::vector<uint8_t> DerOf(IQmkInterface* object) {
    IASN1Type* type = TypeOf(object);
    std::vector<uint8_t> der = EncodeOf(type);
    type->Release();
    return der;
}

// The bytes openssl writes for an `asn1parse -genconf` configuration whose
// first line is "asn1=...". Fails the test when openssl is missing.
inline std::vector<uint8_t> OpensslGenConf(const std::string& config) {
    std::string dir = TempDir("genconf");
    std::vector<uint8_t> text(config.begin(), config.end());
    EXPECT_TRUE(WriteFile(dir + "/gen.cnf", text));
    int rc = RunCommand("openssl asn1parse -genconf " + dir + "/gen.cnf -noout -out " + dir +
                        "/gen.der 2>&1");
    EXPECT_EQ(rc, 0) << "openssl asn1parse -genconf failed";
    auto der = ReadFile(dir + "/gen.der");
    RunCommand("rm -rf " + dir);
    return der.value_or(std::vector<uint8_t>{});
}

// The DER element at `at` (see support/der_walk.h); false when its header
// does not parse.
inline bool ParseElement(const std::vector<uint8_t>& der, size_t at, Element* out) {
    const std::optional<Element> e = ElementAt(der, at);
    if (!e) return false;
    *out = *e;
    return true;
}

// The first element inside the outer SEQUENCE (TBSCertificate of a
// certificate).
inline std::vector<uint8_t> FirstInner(const std::vector<uint8_t>& der) {
    Element outer, inner;
    if (!ParseElement(der, 0, &outer) || !ParseElement(der, outer.header, &inner)) return {};
    auto begin = der.begin() + static_cast<std::ptrdiff_t>(outer.header);
    return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(inner.Size()));
}

inline bool Contains(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

}  // namespace qmk::test

#endif
