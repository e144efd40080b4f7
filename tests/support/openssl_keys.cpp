/*
 * Reads a PEM private key through OpenSSL and copies its numbers into fixed-size big-endian
 * fields. The key type decides whether the RSA or the EC fields of OpensslKey are filled; the
 * others keep what they held, so callers should pass a fresh object. On failure some fields may
 * already be written.
 */
#include "support/openssl_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>

namespace qmk::test {

namespace {

bool Param(EVP_PKEY* key, const char* name, uint8_t* out) {
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) return false;
    // Pads with leading zeros, so 65537 ends up as 01 00 01 in the last three bytes. A number too
    // large for the field returns -1 and makes the load fail.
    bool ok = BN_bn2binpad(bn, out, QMK_RSA_NUMBER_BYTES) == static_cast<int>(QMK_RSA_NUMBER_BYTES);
    // Clears the memory as well, since private exponents and primes pass through here.
    BN_clear_free(bn);
    return ok;
}

}  // namespace

bool LoadOpensslKey(const std::string& path, OpensslKey* key) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    EVP_PKEY* pkey = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (pkey == nullptr) return false;
    bool ok = true;
    key->rsa = EVP_PKEY_get_base_id(pkey) == EVP_PKEY_RSA;
    if (key->rsa) {
        RSAPrivateKeyBlock& p = key->rsaPrivate;
        ok = Param(pkey, OSSL_PKEY_PARAM_RSA_N, p.modulus) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_E, p.publicExponent) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_D, p.privateExponent) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1, p.prime1) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2, p.prime2) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1, p.exponent1) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2, p.exponent2) &&
             Param(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, p.coefficient);
        std::memcpy(key->rsaPublic.modulus, p.modulus, QMK_RSA_NUMBER_BYTES);
        std::memcpy(key->rsaPublic.publicExponent, p.publicExponent, QMK_RSA_NUMBER_BYTES);
        key->rsaBits = EVP_PKEY_get_bits(pkey);
    } else {
        uint8_t point[QMK_EC_POINT_BYTES];
        size_t length = 0;
        BIGNUM* priv = nullptr;
        ok = EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                             &length) == 1 &&
             EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &priv) == 1;
        if (ok) {
            // An uncompressed P-256 point has 65 bytes and starts at offset 152 - 65 = 87. The
            // bytes before it are not written and rely on the zero initialiser.
            std::memcpy(key->ecPublic + QMK_EC_POINT_BYTES - length, point, length);
            BN_bn2binpad(priv, key->ecPrivate, QMK_EC_NUMBER_BYTES);
        }
        // `priv` is still null if the point could not be read, which BN_clear_free accepts.
        BN_clear_free(priv);
    }
    EVP_PKEY_free(pkey);
    return ok;
}

}  // namespace qmk::test
