// The six password schemes of a protected private key: how the DER of a
// container and a password become encryptedData and an encryptionAlgorithm,
// and back. All cryptography is the providers'; this file fixes the order of
// their calls, what each is given, and wipes every key, hash chain and
// plaintext it held before returning.
//
//   1 national KDP          1.3.6.1.4.1.19398.1.1.1.2    GOST28147KDPParams      both
//   2 PBES2 national        1.2.840.113549.1.5.13        PBKDF2-GOST, GOST 28147 both
//   3 PBES2 Triple-DES      1.2.840.113549.1.5.13        PBKDF2-SHA1, 3DES-CBC   both
//   4 PKCS #12 Triple-DES   1.2.840.113549.1.12.1.3      pkcs-12PbeParams        both
//   5 key protector         1.3.6.1.4.1.42.2.17.1.1      none                    open
//   6 national single hash  1.3.6.1.4.1.19398.1.1.1.2.1  none (or a bare NULL)   open
//
// Iteration counts and salts read from a file are bounded before anything
// derives (259): counts 1 to 10,000,000, salts no longer than the buffer
// they are read into.
#ifndef QMK_NATIONAL_KEYSTORE_PASSWORD_SCHEMES_H
#define QMK_NATIONAL_KEYSTORE_PASSWORD_SCHEMES_H

#include <cstdint>

#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "qmk/x509.h"

namespace qmk::national {

enum class PasswordScheme : int32_t {
    kNationalKDP = 1,
    kPBES2National = 2,
    kPBES2TripleDES = 3,
    kPKCS12TripleDES = 4,
    kKeyProtector = 5,
    kSingleHash = 6,
};

// Iterations of every scheme the library writes.
constexpr int32_t kWrittenIterations = 10000;

// Password bytes as the scheme takes them; data may be null when length is 0.
struct PasswordBytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// A key in the making: bytes[0, length) are the container's DER (then the
// ciphertext, deciphered or enciphered in place); bytes has room for the
// padding of the block-cipher schemes. The bytes are wiped when it goes.
struct KeyBytes {
    asn1::WipedBytes bytes;
    uint32_t length = 0;
};

// Encodes `container` into `out` with room for up to 8 bytes of padding.
// The encoder's code; 3 without memory.
uint32_t EncodeForSealing(IASN1Type* container, KeyBytes* out);

// Protects `key` in place under scheme 1 to 4; `*algorithm` is the new
// encryptionAlgorithm and key.bytes[0, key.length) the new encryptedData.
// `keyObject` is the container, whose provider key context the national
// PBES2 scheme uses. On failure the bytes are wiped and nothing is made.
uint32_t SealKey(PasswordScheme scheme, PasswordBytes password, IQmkInterface* keyObject,
                 KeyBytes& key, Ref<IX509Algorithm>* algorithm);

// Opens the encryptedData in `key` (a copy, deciphered in place) under any
// scheme with the parameters of `algorithm`; on success the plaintext is
// key.bytes[*offset, *offset + key.length).
uint32_t OpenKey(PasswordScheme scheme, PasswordBytes password, IX509Algorithm* algorithm,
                 KeyBytes& key, uint32_t* offset);

// Opens scheme 1 under a key the national provider holds (its handle) and
// the built-in S-box, with no password.
uint32_t OpenKeyWithProviderKey(uint64_t providerKey, IX509Algorithm* algorithm, KeyBytes& key);

}  // namespace qmk::national

#endif
