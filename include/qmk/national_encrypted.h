// The national password-encrypted data (IUAEncryptedData): a CMS
// EncryptedData whose content is enciphered under a key derived from a
// password.
//
// Schemes:
// - PBES2 with PBKDF2 over HMAC-GOST 34.311 (32-byte salt, 10000
//   iterations) and GOST 28147 in the provider's second mode: streamed
//   (slots 5-10) or in one call (18). The strong choice for new data.
// - PKCS #12 pbeWithSHAAnd3-KeyTripleDES-CBC (slots 20, 21), for files
//   other software opens. Weak: SHA-1 key derivation and a 64-bit block.
// - PKCS #12 pbeWithSHAAnd40BitRC2-CBC (slots 22, 23): a 40-bit key that
//   can be searched exhaustively. Kept only for old files that use it;
//   never choose it for data that must stay secret.
//
// Passwords: raw bytes for slots 5 and 8; code-page-1251 text elsewhere,
// as UTF-8 without a terminating zero for PBES2 and as UTF-16 big-endian
// with its two terminating zero bytes for the PKCS #12 schemes. Every
// converted password, derived key and deciphered copy is wiped before it
// is freed.
#ifndef QMK_NATIONAL_ENCRYPTED_H
#define QMK_NATIONAL_ENCRYPTED_H

#include <stdint.h>

#include "qmk/national_certs.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAEncryptedData = 0x1068;  // 4200

// Slots 3 and 4 are Encode and Decode of IUAType. Out buffers are new
// allocations the host gives back with IQmkFormats::FreeBuffer; the data
// of the slots that fill `out` is not changed. The library checks nothing
// in deciphered content: a wrong password shows only when the provider
// fails (10).
struct IUAEncryptedData : IUAType {
    // 5: opens streamed PBES2 encryption with `sbox` as the cipher's S-box
    // and records the algorithm. An open stream is closed first.
    virtual uint32_t InitEncryptPBES2(const uint8_t* sbox, const uint8_t* password,
                                      uint32_t length) = 0;
    // 6-7: enciphers in place (any length); closes the stream. 2 when no
    // encryption stream is open.
    virtual uint32_t EncryptUpdate(ByteBuffer* data) = 0;
    virtual uint32_t EncryptFinal() = 0;
    // 8: opens streamed PBES2 decryption under the stored algorithm (259
    // for another algorithm).
    virtual uint32_t InitDecryptPBES2(const uint8_t* password, uint32_t length) = 0;
    // 9-10: deciphers in place; closes the stream. 2 when no decryption
    // stream is open.
    virtual uint32_t DecryptUpdate(ByteBuffer* data) = 0;
    virtual uint32_t DecryptFinal() = 0;
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;  // 11
    virtual uint32_t SetContentType(const char* oid) = 0;           // 12
    virtual uint32_t HasEncryptedContent(int32_t* present) = 0;     // 13
    // 14: the encryptedContent octets in a new buffer.
    virtual uint32_t GetEncryptedContent(ByteBuffer* out) = 0;
    virtual uint32_t SetEncryptedContent(const ByteBuffer* in) = 0;     // 15
    virtual uint32_t AppendEncryptedContent(const ByteBuffer* in) = 0;  // 16
    virtual uint32_t RemoveEncryptedContent() = 0;                      // 17
    // 18: one-call PBES2 encryption of data in place (same length); 2 for
    // an empty password.
    virtual uint32_t EncryptPBES2(const uint8_t* sbox, const char* password, ByteBuffer* data) = 0;
    // 19: deciphers under the stored algorithm (PBES2, Triple-DES or RC2);
    // 259 for another algorithm.
    virtual uint32_t DecryptWithPassword(const char* password, const ByteBuffer* data,
                                         ByteBuffer* out) = 0;
    // 20-23: the PKCS #12 schemes; encryption pads (PKCS #7) and records
    // the algorithm, decryption needs that algorithm stored (else 259).
    virtual uint32_t EncryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                            ByteBuffer* out) = 0;
    virtual uint32_t DecryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                            ByteBuffer* out) = 0;
    virtual uint32_t EncryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                         ByteBuffer* out) = 0;
    virtual uint32_t DecryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                         ByteBuffer* out) = 0;

protected:
    ~IUAEncryptedData() = default;
};

#endif
