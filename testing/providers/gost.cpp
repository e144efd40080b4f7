/*
 * Builds the Ukrainian and Soviet GOST primitives up from one table-driven 64-bit block cipher.
 * The cipher drives a counter-style gamma stream, cipher feedback and a 4-byte MAC, and the key
 * wrap combines feedback and MAC. The hash runs the same cipher as its step function, rekeying it
 * four times per step, and the HMAC and the key derivations are layers over the hash. The S-box is
 * a parameter throughout, so both sides of an exchange must pass the same one. Stream and hash
 * objects carry their position between calls, so data may arrive in pieces of any length.
 */
#include "providers/gost.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace qmk::testing {
namespace {

// Assembles the word byte by byte, least significant first, so the result does not depend on the
// host's byte order or on the pointer's alignment.
uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Store32(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The key a hash's cipher holds before its first step.
constexpr uint8_t kNoKey[kGostKeyBytes] = {};

// The hash's key-schedule constant C3, least significant byte first.
constexpr uint8_t kC3[kGostHashBytes] = {
    0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
    0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF};

// A(Y) = (y1 ^ y2) || y4 || y3 || y2 over the four 64-bit parts (y1 lowest).
void TransformA(uint8_t y[kGostHashBytes]) {
    uint8_t t[8];
    // y1 ^ y2 has to be saved first, because the move below overwrites y1 and shifts y2 down.
    for (int i = 0; i < 8; ++i) t[i] = y[i] ^ y[8 + i];
    std::memmove(y, y + 8, 24);
    std::memcpy(y + 24, t, 8);
}

// P: byte i + 4k of the result is byte 8i + k of the input (i 0-3, k 0-7).
void TransformP(const uint8_t in[kGostHashBytes], uint8_t out[kGostHashBytes]) {
    // For i = 1, k = 2, byte 10 of the input lands in byte 9 of the result. The two arrays must
    // not overlap, since bytes are read after others have been written.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 8; ++k) out[i + 4 * k] = in[8 * i + k];
}

// psi applied `times` times: each shifts the sixteen 16-bit parts down by
// one and puts e1 ^ e2 ^ e3 ^ e4 ^ e13 ^ e16 on top. The parts run along one
// array, so the n-th application only appends a part.
void TransformPsi(uint8_t y[kGostHashBytes], int times = 1) {
    // The largest count Compress asks for. It sizes the array, so a larger `times` would write
    // past the end of e.
    constexpr int kMaxTimes = 61;
    uint16_t e[16 + kMaxTimes];
    for (int i = 0; i < 16; ++i) e[i] = static_cast<uint16_t>(y[2 * i] | y[2 * i + 1] << 8);
    // After n applications the state is e[n] to e[n + 15]. With times = 12 the result is therefore
    // parts 12 to 27.
    for (int i = 0; i < times; ++i)
        e[16 + i] = e[i] ^ e[i + 1] ^ e[i + 2] ^ e[i + 3] ^ e[i + 12] ^ e[i + 15];
    for (int i = 0; i < 16; ++i) {
        y[2 * i] = static_cast<uint8_t>(e[times + i]);
        y[2 * i + 1] = static_cast<uint8_t>(e[times + i] >> 8);
    }
    Wipe(e, sizeof e);
}

// Adds little-endian 256-bit numbers in place. A byte sum is at most 255 + 255 + 1 = 511, so the
// carry is 0 or 1, and dropping the last carry gives the reduction modulo 2^256.
void AddModulo256(uint8_t sum[kGostHashBytes], const uint8_t value[kGostHashBytes]) {
    unsigned carry = 0;
    for (size_t i = 0; i < kGostHashBytes; ++i) {
        carry += unsigned{sum[i]} + value[i];
        sum[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
}

}  // namespace

// OPENSSL_cleanse is used because a plain memset of a buffer about to go out of scope may be
// optimised away. The null and zero checks let callers pass the data() of an empty vector.
void Wipe(void* data, size_t length) {
    if (data != nullptr && length != 0) OPENSSL_cleanse(data, length);
}

// Packs eight rows of 4-bit values into four groups of 16 bytes, the even row in the low nibble
// and the odd row in the high one. With rows[0][5] = 0x3 and rows[1][5] = 0xA, sbox[5] becomes
// 0xA3.
void SBoxFromRows(const uint8_t rows[8][16], uint8_t sbox[kGostSBoxBytes]) {
    for (int j = 0; j < 4; ++j)
        for (int v = 0; v < 16; ++v)
            sbox[16 * j + v] =
                static_cast<uint8_t>((rows[2 * j][v] & 0x0F) | (rows[2 * j + 1][v] & 0x0F) << 4);
}

Gost28147::Gost28147(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes]) {
    SetKey(key);
    // Each table merges the substitution of one input byte with the rotation that follows it. The
    // tables depend on the S-box alone, which is why SetKey can change the key without rebuilding
    // them.
    for (int j = 0; j < 4; ++j) {
        for (int x = 0; x < 256; ++x) {
            uint32_t low = sbox[16 * j + (x & 0x0F)] & 0x0F;
            uint32_t high = sbox[16 * j + (x >> 4)] >> 4;
            uint32_t v = (high << 4 | low) << (8 * j);
            // Rotation left by 11 bits: v = 0x80000000 becomes 0x00000400.
            table_[j][x] = v << 11 | v >> 21;
        }
    }
}

Gost28147::~Gost28147() {
    Wipe(key_, sizeof key_);
}

void Gost28147::SetKey(const uint8_t key[kGostKeyBytes]) {
    for (int i = 0; i < 8; ++i) key_[i] = Load32(key + 4 * i);
}

// The four substituted bytes occupy separate bits and rotation distributes over XOR, so combining
// the pre-rotated entries equals substituting the whole word and then rotating it. The caller has
// already added the key word modulo 2^32.
uint32_t Gost28147::Round(uint32_t x) const {
    return table_[0][x & 0xFF] ^ table_[1][x >> 8 & 0xFF] ^ table_[2][x >> 16 & 0xFF] ^
           table_[3][x >> 24];
}

// Runs 32 rounds: key words 0 to 7 three times, then 7 down to 0. Each line updates the other half
// instead of swapping halves. The input is loaded completely before anything is stored, so in and
// out may be the same buffer.
void Gost28147::EncryptBlock(const uint8_t in[kGostBlockBytes],
                             uint8_t out[kGostBlockBytes]) const {
    uint32_t n1 = Load32(in), n2 = Load32(in + 4);
    for (int pass = 0; pass < 3; ++pass) {
        for (int j = 0; j < 8; j += 2) {
            n2 ^= Round(n1 + key_[j]);
            n1 ^= Round(n2 + key_[j + 1]);
        }
    }
    for (int j = 7; j > 0; j -= 2) {
        n2 ^= Round(n1 + key_[j]);
        n1 ^= Round(n2 + key_[j - 1]);
    }
    // The halves are stored crosswise because the last round has no swap. DecryptBlock relies on
    // this to use the same round structure.
    Store32(n2, out);
    Store32(n1, out + 4);
}

void Gost28147::DecryptBlock(const uint8_t in[kGostBlockBytes],
                             uint8_t out[kGostBlockBytes]) const {
    uint32_t n1 = Load32(in), n2 = Load32(in + 4);
    // The key order of EncryptBlock reversed: 0 to 7 once, then 7 down to 0 three times. As the
    // halves arrive crossed, the first line here undoes the last encryption round, which used key
    // word 0.
    for (int j = 0; j < 8; j += 2) {
        n2 ^= Round(n1 + key_[j]);
        n1 ^= Round(n2 + key_[j + 1]);
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (int j = 7; j > 0; j -= 2) {
            n2 ^= Round(n1 + key_[j]);
            n1 ^= Round(n2 + key_[j - 1]);
        }
    }
    Store32(n2, out);
    Store32(n1, out + 4);
}

// Sixteen rounds, the key words forward twice, with no crossing of the halves at the end, so they
// can take the next block of GostMac directly.
void Gost28147::MacRounds(uint32_t* n1, uint32_t* n2) const {
    for (int pass = 0; pass < 2; ++pass) {
        for (int j = 0; j < 8; j += 2) {
            *n2 ^= Round(*n1 + key_[j]);
            *n1 ^= Round(*n2 + key_[j + 1]);
        }
    }
}

GostGamma::GostGamma(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
                     const uint8_t iv[kGostBlockBytes])
    : cipher_(sbox, key) {
    uint8_t s[kGostBlockBytes];
    // The counter starts from the enciphered IV, not from the IV itself.
    cipher_.EncryptBlock(iv, s);
    n3_ = Load32(s);
    n4_ = Load32(s + 4);
}

GostGamma::~GostGamma() {
    Wipe(gamma_, sizeof gamma_);
    n3_ = n4_ = 0;
}

// XORs the gamma into the data in place, so the same call enciphers and deciphers. Unused gamma
// bytes remain for the next call, which makes the split into calls irrelevant to the result.
void GostGamma::Process(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (used_ == kGostBlockBytes) {
            constexpr uint32_t kC1 = 0x01010104, kC2 = 0x01010101;
            // Both halves advance before the encryption, so the initial counter value itself
            // yields no gamma. This half wraps modulo 2^32.
            n3_ += kC2;
            uint32_t before = n4_;
            n4_ += kC1;
            // A wrapped sum is smaller than the old value, and the lost carry is added back:
            // 0xFFFFFFFF + 0x01010104 wraps to 0x01010103 and becomes 0x01010104.
            if (n4_ < before) ++n4_;  // addition modulo 2^32 - 1
            uint8_t counter[kGostBlockBytes];
            Store32(n3_, counter);
            Store32(n4_, counter + 4);
            cipher_.EncryptBlock(counter, gamma_);
            used_ = 0;
        }
        data[i] ^= gamma_[used_++];
    }
}

GostCfb::GostCfb(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
                 const uint8_t iv[kGostBlockBytes], bool decrypt)
    : cipher_(sbox, key), decrypt_(decrypt) {
    std::memcpy(register_, iv, kGostBlockBytes);
}

GostCfb::~GostCfb() {
    Wipe(register_, sizeof register_);
    Wipe(gamma_, sizeof gamma_);
}

void GostCfb::Process(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (used_ == kGostBlockBytes) {
            // By now the register holds the previous eight ciphertext bytes, or the IV for the
            // first block.
            cipher_.EncryptBlock(register_, gamma_);
            used_ = 0;
        }
        // The input byte is kept because data is overwritten in place, while the register needs
        // the ciphertext: the input when decrypting, the output when encrypting.
        uint8_t in = data[i];
        uint8_t out = in ^ gamma_[used_];
        data[i] = out;
        register_[used_++] = decrypt_ ? in : out;
    }
}

void GostMac(const uint8_t sbox[kGostSBoxBytes], const uint8_t key[kGostKeyBytes],
             const uint8_t* data, size_t length, uint8_t mac[4]) {
    Gost28147 cipher(sbox, key);
    uint32_t n1 = 0, n2 = 0;
    size_t blocks = 0;
    // At least two blocks are processed. Five bytes of data give one zero-padded block and one
    // zero block, and empty data gives two zero blocks.
    for (size_t offset = 0; offset < length || blocks < 2; offset += kGostBlockBytes) {
        uint8_t block[kGostBlockBytes] = {};
        // Without this check, length - offset would wrap around in the extra blocks that follow
        // short data.
        if (offset < length)
            std::memcpy(block, data + offset, std::min(kGostBlockBytes, length - offset));
        n1 ^= Load32(block);
        n2 ^= Load32(block + 4);
        cipher.MacRounds(&n1, &n2);
        ++blocks;
        Wipe(block, sizeof block);
    }
    // The MAC is the low half of the state only.
    Store32(n1, mac);
    n1 = n2 = 0;
}

namespace {

constexpr size_t kMacBytes = 4;
// The fixed IV of the second encryption of the key wrap.
constexpr uint8_t kWrapIV[kGostBlockBytes] = {0x4A, 0xDD, 0xA2, 0x2C, 0x79, 0xE8, 0x21, 0x05};
// A big-endian block counter. GostAgreementKek needs a single hash output, so it stays at 1.
constexpr uint8_t kKdfCounter[4] = {0, 0, 0, 1};

}  // namespace

// Lays out IV, key and MAC, enciphers key and MAC under the given IV, reverses all the bytes and
// enciphers the whole again under the fixed IV. The output is written last, after the inputs have
// been read.
void GostWrapKey(const uint8_t sbox[kGostSBoxBytes], const uint8_t kek[kGostKeyBytes],
                 const uint8_t key[kGostKeyBytes], const uint8_t iv[kGostBlockBytes],
                 uint8_t wrapped[kGostWrappedKeyBytes]) {
    uint8_t temp[kGostWrappedKeyBytes];
    uint8_t* body = temp + kGostBlockBytes;
    std::memcpy(temp, iv, kGostBlockBytes);
    std::memcpy(body, key, kGostKeyBytes);
    // The MAC covers the plain key, so it must be computed before the first pass; GostUnwrapKey
    // checks it after both passes are undone.
    GostMac(sbox, kek, key, kGostKeyBytes, body + kGostKeyBytes);
    GostCfb first(sbox, kek, iv, false);
    first.Process(body, kGostKeyBytes + kMacBytes);
    std::reverse(temp, temp + sizeof temp);
    GostCfb second(sbox, kek, kWrapIV, false);
    second.Process(temp, sizeof temp);
    std::memcpy(wrapped, temp, sizeof temp);
    Wipe(temp, sizeof temp);
}

// Undoes the steps of GostWrapKey in reverse order. On a MAC mismatch it returns false and leaves
// key untouched.
bool GostUnwrapKey(const uint8_t sbox[kGostSBoxBytes], const uint8_t kek[kGostKeyBytes],
                   const uint8_t wrapped[kGostWrappedKeyBytes], uint8_t key[kGostKeyBytes]) {
    uint8_t temp[kGostWrappedKeyBytes];
    uint8_t* body = temp + kGostBlockBytes;
    std::memcpy(temp, wrapped, sizeof temp);
    GostCfb second(sbox, kek, kWrapIV, true);
    second.Process(temp, sizeof temp);
    std::reverse(temp, temp + sizeof temp);
    // After the reversal the first eight bytes of temp are the IV that was chosen when wrapping.
    GostCfb first(sbox, kek, temp, true);
    first.Process(body, kGostKeyBytes + kMacBytes);
    uint8_t mac[kMacBytes];
    GostMac(sbox, kek, body, kGostKeyBytes, mac);
    // Compares in constant time, so the duration does not show how many bytes matched.
    bool same = CRYPTO_memcmp(mac, body + kGostKeyBytes, kMacBytes) == 0;
    if (same) std::memcpy(key, body, kGostKeyBytes);
    Wipe(temp, sizeof temp);
    Wipe(mac, sizeof mac);
    return same;
}

Gost34311::Gost34311(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes])
    : cipher_(sbox, kNoKey) {
    std::memcpy(h_, iv, kGostHashBytes);
}

Gost34311::~Gost34311() {
    Wipe(h_, sizeof h_);
    Wipe(sum_, sizeof sum_);
    Wipe(buffer_, sizeof buffer_);
}

// The step function: four keys from H and M, H enciphered in four 64-bit
// parts, then the shuffle psi^61(H ^ psi(M ^ psi^12(S))).
void Gost34311::Compress(uint8_t h[kGostHashBytes], const uint8_t m[kGostHashBytes]) {
    uint8_t u[kGostHashBytes], v[kGostHashBytes], w[kGostHashBytes], key[kGostHashBytes];
    uint8_t s[kGostHashBytes];
    std::memcpy(u, h, kGostHashBytes);
    std::memcpy(v, m, kGostHashBytes);
    // The first key comes from H and M unchanged; each later one advances u by one A and v by two.
    // The constant C3 enters only the third key.
    for (int j = 0; j < 4; ++j) {
        if (j > 0) {
            TransformA(u);
            if (j == 2)
                for (size_t i = 0; i < kGostHashBytes; ++i) u[i] ^= kC3[i];
            TransformA(v);
            TransformA(v);
        }
        for (size_t i = 0; i < kGostHashBytes; ++i) w[i] = u[i] ^ v[i];
        TransformP(w, key);
        cipher_.SetKey(key);
        // The result goes to s because h must keep its old value for the XOR in the shuffle below.
        cipher_.EncryptBlock(h + 8 * j, s + 8 * j);
    }
    TransformPsi(s, 12);
    for (size_t i = 0; i < kGostHashBytes; ++i) s[i] ^= m[i];
    TransformPsi(s);
    for (size_t i = 0; i < kGostHashBytes; ++i) s[i] ^= h[i];
    TransformPsi(s, 61);
    std::memcpy(h, s, kGostHashBytes);
    Wipe(u, sizeof u);
    Wipe(v, sizeof v);
    Wipe(w, sizeof w);
    Wipe(key, sizeof key);
    Wipe(s, sizeof s);
}

// Message blocks, including a padded last one, go into both the chaining value and the checksum.
// Final calls Compress directly for length and checksum, which must not be added to the sum.
void Gost34311::Step(const uint8_t block[kGostHashBytes]) {
    Compress(h_, block);
    AddModulo256(sum_, block);
}

void Gost34311::Update(const uint8_t* data, size_t length) {
    bits_ += static_cast<uint64_t>(length) * 8;
    while (length > 0) {
        size_t take = std::min(length, kGostHashBytes - buffered_);
        std::memcpy(buffer_ + buffered_, data, take);
        buffered_ += take;
        data += take;
        length -= take;
        // A full block is processed at once, so fewer than kGostHashBytes bytes are buffered on
        // return and Final can tell whether padding is needed.
        if (buffered_ == kGostHashBytes) {
            Step(buffer_);
            buffered_ = 0;
        }
    }
}

// Finishes with the padded remainder, the bit length and the checksum, in that order. The state is
// not reset, so one object hashes one message.
void Gost34311::Final(uint8_t out[kGostHashBytes]) {
    // A message that fills its last block, or an empty one, gets no padding block.
    if (buffered_ > 0) {
        std::memset(buffer_ + buffered_, 0, kGostHashBytes - buffered_);
        Step(buffer_);
        buffered_ = 0;
    }
    uint8_t length[kGostHashBytes] = {};
    // The length counts message bits without padding: 40 bytes are 320 bits, stored as 40 01 in
    // hex and then zeros.
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits_ >> (8 * i));
    Compress(h_, length);
    Compress(h_, sum_);
    std::memcpy(out, h_, kGostHashBytes);
}

// The output is written only after all input has been read, so out may be the same buffer as data;
// GostPkcs12Kdf iterates that way.
void Gost34311Hash(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                   const uint8_t* data, size_t length, uint8_t out[kGostHashBytes]) {
    Gost34311 hash(sbox, iv);
    hash.Update(data, length);
    hash.Final(out);
}

namespace {

// Feeds the agreed secret without its leading zero byte, if any.
void UpdateWithSecret(Gost34311& hash, const uint8_t* z, size_t zLength) {
    // One zero byte is dropped at most: 00 00 05 is hashed as 00 05.
    if (zLength > 0 && z[0] == 0)
        hash.Update(z + 1, zLength - 1);
    else
        hash.Update(z, zLength);
}

}  // namespace

void GostSecretHash(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                    const uint8_t* z, size_t zLength, const uint8_t* suffix, size_t suffixLength,
                    uint8_t out[kGostHashBytes]) {
    Gost34311 hash(sbox, iv);
    UpdateWithSecret(hash, z, zLength);
    hash.Update(suffix, suffixLength);
    hash.Final(out);
}

// Hashes the secret, the 4-byte counter and the shared info. The whole hash becomes the key, so
// the hash and key sizes have to match.
void GostAgreementKek(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                      const uint8_t* z, size_t zLength, const uint8_t* sharedInfo,
                      size_t sharedInfoLength, uint8_t kek[kGostKeyBytes]) {
    Gost34311 hash(sbox, iv);
    UpdateWithSecret(hash, z, zLength);
    hash.Update(kKdfCounter, sizeof kKdfCounter);
    hash.Update(sharedInfo, sharedInfoLength);
    hash.Final(kek);
}

void GostHmac(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
              const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
              uint8_t out[kGostHashBytes]) {
    // The HMAC block is the hash's own 32-byte block, not the 64 bytes common with other hashes.
    // Longer keys are hashed first, and shorter ones are extended with zeros.
    constexpr size_t kBlock = kGostHashBytes;
    uint8_t k[kBlock] = {};
    if (keyLength > kBlock)
        Gost34311Hash(sbox, iv, key, keyLength, k);
    else if (keyLength > 0)
        std::memcpy(k, key, keyLength);
    uint8_t pad[kBlock], inner[kGostHashBytes];
    for (size_t i = 0; i < kBlock; ++i) pad[i] = k[i] ^ 0x36;
    Gost34311 in(sbox, iv);
    in.Update(pad, kBlock);
    in.Update(data, length);
    in.Final(inner);
    for (size_t i = 0; i < kBlock; ++i) pad[i] = k[i] ^ 0x5C;
    Gost34311 outer(sbox, iv);
    outer.Update(pad, kBlock);
    outer.Update(inner, sizeof inner);
    // The data was consumed by the inner hash, so out may overlap it; GostPbkdf2 passes u as both.
    outer.Final(out);
    Wipe(k, sizeof k);
    Wipe(pad, sizeof pad);
    Wipe(inner, sizeof inner);
}

void GostPbkdf2(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                size_t saltLength, uint32_t iterations, uint8_t* out, size_t outLength) {
    // Holds the salt followed by the big-endian block number, which is rewritten for each output
    // block and starts at 1.
    std::vector<uint8_t> first(saltLength + 4);
    if (saltLength > 0) std::memcpy(first.data(), salt, saltLength);
    uint8_t u[kGostHashBytes], t[kGostHashBytes];
    for (uint32_t block = 1; outLength > 0; ++block) {
        first[saltLength] = static_cast<uint8_t>(block >> 24);
        first[saltLength + 1] = static_cast<uint8_t>(block >> 16);
        first[saltLength + 2] = static_cast<uint8_t>(block >> 8);
        first[saltLength + 3] = static_cast<uint8_t>(block);
        GostHmac(sbox, iv, password, passwordLength, first.data(), first.size(), u);
        std::memcpy(t, u, kGostHashBytes);
        // The HMAC above is the first iteration, so this loop adds iterations - 1 more; a count of
        // 0 acts like 1.
        for (uint32_t i = 1; i < iterations; ++i) {
            GostHmac(sbox, iv, password, passwordLength, u, kGostHashBytes, u);
            for (size_t j = 0; j < kGostHashBytes; ++j) t[j] ^= u[j];
        }
        // The last block is cut to what is left: 40 bytes of output take 32 from block 1 and 8
        // from block 2.
        size_t take = std::min(outLength, kGostHashBytes);
        std::memcpy(out, t, take);
        out += take;
        outLength -= take;
    }
    Wipe(u, sizeof u);
    Wipe(t, sizeof t);
}

void GostPkcs12Kdf(const uint8_t sbox[kGostSBoxBytes], const uint8_t iv[kGostHashBytes],
                   const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                   size_t saltLength, uint8_t id, uint32_t iterations, uint8_t* out,
                   size_t outLength) {
    constexpr size_t u = kGostHashBytes, v = kGostHashBytes;
    // Repeats the source up to a multiple of v bytes: 5 bytes grow to 32, 40 bytes to 64. An empty
    // source stays empty and adds nothing to the input.
    auto extend = [](const uint8_t* src, size_t n) {
        std::vector<uint8_t> r;
        if (n == 0) return r;
        r.resize(v * ((n + v - 1) / v));
        for (size_t i = 0; i < r.size(); ++i) r[i] = src[i % n];
        return r;
    };
    std::vector<uint8_t> input = extend(salt, saltLength);
    std::vector<uint8_t> p = extend(password, passwordLength);
    input.insert(input.end(), p.begin(), p.end());
    // The extended password now also lives in input, which is wiped at the end because of it.
    Wipe(p.data(), p.size());
    uint8_t d[v];
    // The id byte fills the first hashed block, so the same password and salt give unrelated
    // output for different purposes.
    std::memset(d, id, v);
    uint8_t a[u];
    while (outLength > 0) {
        Gost34311 h(sbox, iv);
        h.Update(d, v);
        h.Update(input.data(), input.size());
        h.Final(a);
        for (uint32_t i = 1; i < iterations; ++i) Gost34311Hash(sbox, iv, a, u, a);
        size_t take = std::min(outLength, u);
        std::memcpy(out, a, take);
        out += take;
        outLength -= take;
        // The input is only advanced when another block will be derived from it.
        if (outLength == 0) break;
        // I_j = (I_j + B + 1) mod 2^(8v) for every v-byte block of I.
        for (size_t off = 0; off < input.size(); off += v) {
            // The initial carry supplies the + 1. The numbers are big-endian, so addition runs
            // from the last byte: 0xFF + 0x00 + 1 stores 0x00 and carries 1. The carry out of the
            // first byte is dropped, and each block starts afresh.
            unsigned carry = 1;
            for (size_t k = v; k-- > 0;) {
                carry += unsigned{input[off + k]} + a[k % u];
                input[off + k] = static_cast<uint8_t>(carry);
                carry >>= 8;
            }
        }
    }
    Wipe(input.data(), input.size());
    Wipe(a, sizeof a);
}

}  // namespace qmk::testing
