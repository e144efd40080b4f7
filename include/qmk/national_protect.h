// The password-protected private key (IUAEncPrivKeyInfo): a PKCS #8
// EncryptedPrivateKeyInfo that encrypts a private-key container under a
// password and opens it again.
//
// Protecting schemes, chosen from what the container holds: the national
// key-protection scheme (containers with further keys or random-generator
// parameters), PBES2 with GOST 28147 (a DSTU 4145 main key), PKCS #12
// pbeWithSHAAnd3-KeyTripleDES-CBC (RSA or ECDSA main key, mode 1) and PBES2
// with des-ede3-cbc (RSA or ECDSA, mode 0). Opened besides: the key
// protector of Java key stores and the national single-hash scheme.
//
// Passwords are code-page-1251 text; each scheme converts them itself
// (UTF-8, or UTF-16 big-endian for the PKCS #12 and key-protector schemes).
// The raw slots take the bytes as they are.
#ifndef QMK_NATIONAL_PROTECT_H
#define QMK_NATIONAL_PROTECT_H

#include <stdint.h>

#include "qmk/national_certs.h"
#include "qmk/national_keystore.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAEncPrivKeyInfo = 0x1014;  // 4116

// SetMode values: how an RSA or ECDSA main key is protected.
constexpr int32_t QMK_PROTECT_MODE_PBES2 = 0;   // PBES2 with des-ede3-cbc
constexpr int32_t QMK_PROTECT_MODE_PKCS12 = 1;  // PKCS #12 Triple-DES (the default)

// Slots 3 and 4 are those of IUAType. Decrypting slots give a new container
// with one reference; it is null on failure.
struct IUAEncPrivKeyInfo : IUAType {
    // 5: protects the container's DER under the password; the container is
    // not changed. On failure this object is as it was.
    virtual uint32_t Encrypt(IUAPrivateKeyInfo* key, const char* password) = 0;
    // 6: 259 for an encryption algorithm of no known scheme.
    virtual uint32_t Decrypt(const char* password, IUAPrivateKeyInfo** out) = 0;
    // 7: the national key-protection scheme under a key the provider holds
    // (its handle) instead of a password; 259 for another scheme, 10 when the
    // provider refuses.
    virtual uint32_t DecryptWithKey(uint64_t providerKey, IUAPrivateKeyInfo** out) = 0;
    // 8: PBES2 with the password bytes as given: GOST 28147 for a DSTU 4145
    // main key, else des-ede3-cbc.
    virtual uint32_t EncryptPBES2Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                                     uint32_t length) = 0;
    // 9: 259 unless the algorithm is PBES2 with one of those two ciphers.
    virtual uint32_t DecryptPBES2Raw(const uint8_t* password, uint32_t length,
                                     IUAPrivateKeyInfo** out) = 0;
    // 10-11: PKCS #12 Triple-DES with the password bytes as given (BMP with
    // its two terminating zero bytes, for other software to open it); 11
    // gives 259 for another algorithm.
    virtual uint32_t EncryptPKCS12Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                                      uint32_t length) = 0;
    virtual uint32_t DecryptPKCS12Raw(const uint8_t* password, uint32_t length,
                                      IUAPrivateKeyInfo** out) = 0;
    // 12: one of the QMK_PROTECT_MODE values (any non-zero value is PKCS #12).
    virtual uint32_t SetMode(int32_t mode) = 0;

protected:
    ~IUAEncPrivKeyInfo() = default;
};

#endif
