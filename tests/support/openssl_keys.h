// Keys that openssl wrote, in the forms the library and its providers take.
#ifndef QMK_TESTS_SUPPORT_OPENSSL_KEYS_H
#define QMK_TESTS_SUPPORT_OPENSSL_KEYS_H

#include <cstdint>
#include <string>

#include "qmk/csp_records.h"

namespace qmk::test {

// An RSA or EC key pair: the RSA blocks and key size, or the EC private key
// (right-aligned in 76 bytes) and the encoded public point (right-aligned
// in 152 bytes).
struct OpensslKey {
    bool rsa = false;
    RSAPrivateKeyBlock rsaPrivate{};
    RSAPublicKeyBlock rsaPublic{};
    int32_t rsaBits = 0;
    uint8_t ecPrivate[QMK_EC_NUMBER_BYTES] = {};
    uint8_t ecPublic[QMK_EC_POINT_BYTES] = {};
};

// The RSA or EC private key of a PEM file; false when it cannot be read.
bool LoadOpensslKey(const std::string& path, OpensslKey* key);

}  // namespace qmk::test

#endif
