// Helpers of the private-key container tests.
#ifndef QMK_TESTS_KEYSTORE_PRIVATE_KEY_INFO_TEST_UTIL_H
#define QMK_TESTS_KEYSTORE_PRIVATE_KEY_INFO_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/ref.h"
#include "national/keystore/private_key_info.h"
#include "qmk/uacsp.h"
#include "structures/x509/algorithm.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::national::keystore_test {

using Bytes = std::vector<uint8_t>;

inline constexpr char kKeyFile[] = "samples/PRIV1.cer";
inline constexpr char kCertFile[] = "samples/SELF_SIGNED1.cer";

inline Bytes Read(const char* relative) {
    return *test::ReadFile(test::SharedPath(relative));
}

inline uint32_t DecodeBytes(IUAType* object, const Bytes& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return object->Decode(&in);
}

// The container with `oid` as its key algorithm (no parameters) and `key`
// as its key octets.
inline void SetMainKey(UAPrivateKeyInfo& info, const char* oid, const Bytes& key) {
    test::Owned<structures::X509Algorithm> algorithm;
    ASSERT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
    ASSERT_EQ(info.SetPrivateKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm.Get())), QMK_OK);
    ASSERT_EQ(info.SetPrivateKey(key.data(), static_cast<uint32_t>(key.size())), QMK_OK);
}

// The main key's algorithm identifier.
inline std::string MainKeyOID(UAPrivateKeyInfo& info) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(info.GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    if (!algorithm) return {};
    char oid[64] = {};
    int32_t size = sizeof oid;
    EXPECT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    return oid;
}

// `openssl genpkey <options>` writes dir/name.pem and `openssl pkcs8 -topk8
// -nocrypt` dir/name.p8 (DER); false when either fails.
inline bool WriteOpensslKey(const std::string& dir, const std::string& options,
                            const std::string& name) {
    return test::RunCommand("cd " + dir + " && openssl genpkey " + options + " -out " + name +
                            ".pem 2>/dev/null && openssl pkcs8 -topk8 -nocrypt -in " + name +
                            ".pem -outform DER -out " + name + ".p8") == 0;
}

// A DSTU 4145 signature by `key` verifies with `publicKey`, and fails for
// another hash.
inline void ExpectDSTUSigns(IUACSP* csp, const DSTUCurveRecord& curve, DSTUPointRecord point,
                            const uint8_t* key, const uint8_t* publicKey) {
    uint8_t hash[32] = {0x5A, 1, 2, 3};
    uint8_t signature[2 * QMK_DSTU_PRIVATE_KEY_BYTES];
    ASSERT_EQ(csp->Sign(hash, &curve, &point, key, signature), QMK_OK);
    EXPECT_EQ(csp->Verify(hash, &curve, &point, publicKey, signature), QMK_OK);
    hash[0] ^= 1;
    EXPECT_NE(csp->Verify(hash, &curve, &point, publicKey, signature), QMK_OK);
}

// A fresh container decoded from the DER of `info`.
inline Ref<UAPrivateKeyInfo> RoundTrip(UAPrivateKeyInfo& info) {
    Ref<UAPrivateKeyInfo> decoded(new UAPrivateKeyInfo());
    EXPECT_EQ(DecodeBytes(decoded.Get(), test::EncodeBytes(info.Value())), QMK_OK);
    return decoded;
}

}  // namespace qmk::national::keystore_test

#endif
