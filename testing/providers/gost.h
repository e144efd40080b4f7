// GOST 28147-89 (with any S-box) and GOST 34.311 (the GOST R 34.11-94 hash
// with any S-box and start vector), with the HMAC and the password-based
// derivations built on the hash. Host-side code for the test providers.
//
// S-boxes are in the 64-byte in-memory form: four 16-byte tables, table j
// for byte j of the 32-bit word (byte 0 the least significant); entry v of a
// table holds the substitute of the low nibble v in its low four bits and
// that of the high nibble v in its high four bits. Words and blocks are
// little-endian.
#ifndef QMK_TESTING_PROVIDERS_GOST_H
#define QMK_TESTING_PROVIDERS_GOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmk::testing {

constexpr size_t kGostBlockBytes = 8;
constexpr size_t kGostKeyBytes = 32;
constexpr size_t kGostSBoxBytes = 64;
constexpr size_t kGostHashBytes = 32;

// Overwrites memory in a way the compiler keeps.
void Wipe(void* data, size_t length);

// Builds the in-memory S-box from eight rows of 16 values (rows[0] = K1,
// substituting the least significant nibble).
void SBoxFromRows(const uint8_t rows[8][16], uint8_t sbox[kGostSBoxBytes]);

// One GOST 28147-89 key: its round keys and the S-box expanded into tables.
class Gost28147 {
public:
    Gost28147(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes]);
    ~Gost28147();
    Gost28147(const Gost28147&) = delete;
    Gost28147& operator=(const Gost28147&) = delete;

    // Simple replacement (32 rounds) of one block.
    void EncryptBlock(const uint8_t in[kGostBlockBytes], uint8_t out[kGostBlockBytes]) const;
    void DecryptBlock(const uint8_t in[kGostBlockBytes], uint8_t out[kGostBlockBytes]) const;
    // The 16-round step of the MAC on the state (n1, n2).
    void MacRounds(uint32_t* n1, uint32_t* n2) const;
    // A new key under the same S-box (the tables stay).
    void SetKey(const uint8_t key[kGostKeyBytes]);

private:
    uint32_t Round(uint32_t x) const;

    uint32_t key_[8];
    uint32_t table_[4][256];
};

// Gamma (counter) mode: a keystream from the encrypted IV and the two
// counter constants; the same call enciphers and deciphers, in pieces of any
// length.
class GostGamma {
public:
    GostGamma(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
              const uint8_t iv[kGostBlockBytes]);
    ~GostGamma();
    void Process(uint8_t* data, size_t length);

private:
    Gost28147 cipher_;
    uint32_t n3_ = 0;
    uint32_t n4_ = 0;
    uint8_t gamma_[kGostBlockBytes] = {};
    size_t used_ = kGostBlockBytes;
};

// Gamma with feedback (CFB-64), in pieces of any length.
class GostCfb {
public:
    GostCfb(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
            const uint8_t iv[kGostBlockBytes], bool decrypt);
    ~GostCfb();
    void Process(uint8_t* data, size_t length);

private:
    Gost28147 cipher_;
    bool decrypt_;
    uint8_t register_[kGostBlockBytes];
    uint8_t gamma_[kGostBlockBytes] = {};
    size_t used_ = kGostBlockBytes;
};

// The 32-bit MAC (imitovstavka) of data as 4 bytes: the low word of the
// final state. Data of one block or less gets a second, zero block.
void GostMac(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
             const uint8_t* data, size_t length, uint8_t mac[4]);

// The national key wrap of a 32-byte key into 44 bytes under kek: ICV =
// the MAC of the key; T1 = CFB encryption of key || ICV under the
// first-stage iv; the reversed iv || T1 is CFB-encrypted again under the
// fixed IV 4ADDA22C79E82105.
constexpr size_t kGostWrappedKeyBytes = 44;
void GostWrapKey(const uint8_t sbox[kGostSBoxBytes], const uint8_t kek[kGostKeyBytes],
                 const uint8_t key[kGostKeyBytes], const uint8_t iv[kGostBlockBytes],
                 uint8_t wrapped[kGostWrappedKeyBytes]);
// Reverses GostWrapKey and checks the ICV; false (key untouched) when it
// does not match.
bool GostUnwrapKey(const uint8_t sbox[kGostSBoxBytes], const uint8_t kek[kGostKeyBytes],
                   const uint8_t wrapped[kGostWrappedKeyBytes], uint8_t key[kGostKeyBytes]);

// GOST 34.311 in steps.
class Gost34311 {
public:
    Gost34311(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes]);
    ~Gost34311();
    void Update(const uint8_t* data, size_t length);
    // The hash into out; the object must not be used afterwards.
    void Final(uint8_t out[kGostHashBytes]);

private:
    void Step(const uint8_t block[kGostHashBytes]);
    void Compress(uint8_t h[kGostHashBytes], const uint8_t m[kGostHashBytes]);

    // The step's cipher: the S-box tables made once, a new key per part.
    Gost28147 cipher_;
    uint8_t h_[kGostHashBytes];
    uint8_t sum_[kGostHashBytes] = {};
    uint64_t bits_ = 0;
    uint8_t buffer_[kGostHashBytes] = {};
    size_t buffered_ = 0;
};

// One-call forms.
void Gost34311Hash(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                   const uint8_t* data, size_t length, uint8_t out[kGostHashBytes]);
// GOST 34.311 of an agreed secret z (the x coordinate, big-endian; one
// leading zero byte is dropped) followed by suffix.
void GostSecretHash(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                    const uint8_t* z, size_t zLength, const uint8_t* suffix, size_t suffixLength,
                    uint8_t out[kGostHashBytes]);
// The key-encryption key of key agreement: GostSecretHash of z with the
// suffix 00 00 00 01 || sharedInfo (the DER of the RFC 3278 SharedInfo).
void GostAgreementKek(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                      const uint8_t* z, size_t zLength, const uint8_t* sharedInfo,
                      size_t sharedInfoLength, uint8_t kek[kGostKeyBytes]);
// HMAC over GOST 34.311 (block size 32 bytes).
void GostHmac(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
              const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
              uint8_t out[kGostHashBytes]);
// PBKDF2 with HMAC-GOST 34.311 into out[outLength].
void GostPbkdf2(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength);
// The PKCS #12 derivation (RFC 7292 appendix B) with GOST 34.311 as the hash
// (u = v = 32 bytes); id 1 key, 2 IV, 3 MAC key. The password is taken as
// given (already in its BMP form).
void GostPkcs12Kdf(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                   const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                   size_t saltLength, uint8_t id, uint32_t iterations, uint8_t* out,
                   size_t outLength);

}  // namespace qmk::testing

#endif
