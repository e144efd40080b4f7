/*
 * Turns an encoded private key into password-protected data and back, working in place in one
 * KeyBytes buffer. EncodeForSealing must fill that buffer first, because its spare block is what
 * the padding schemes write into. SealKey then picks a scheme, enciphers the buffer and builds the
 * AlgorithmIdentifier holding the values needed to reverse it. OpenKey and OpenKeyWithProviderKey
 * read those values back and decipher the same way, reporting through the offset, where there is
 * one, how far into the buffer the plaintext begins. The cryptography itself is done by two
 * provider objects, national and international, and nothing is kept here between calls.
 */
#include "national/keystore/password_schemes.h"

#include <cstring>

#include "frame/csp_access.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "national/cms/sign_ext_info.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "national/params/gost28147_params.h"
#include "national/params/pbe_params.h"
#include "qmk/csp_records.h"
#include "structures/oids.h"
#include "structures/pattern/structure.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/pkcs/pfx.h"

namespace qmk::national {

namespace {

constexpr uint32_t kBlockBytes = 8;           // Triple-DES block, padding unit
constexpr uint32_t kTripleDESKeyBytes = 24;   // PBKDF2 output for des-ede3-cbc
constexpr uint32_t kNationalSaltBytes = 32;   // salt the national PBES2 writes
constexpr uint32_t kTripleDESSaltBytes = 8;   // salt of the two Triple-DES schemes
constexpr uint32_t kPKCS12SaltMaxBytes = 64;  // room for a PKCS #12 salt read from a file
constexpr uint32_t kKdpDataRoom = 8;          // the provider writes up to 7 bytes
constexpr uint32_t kSha1Bytes = 20;           // key-protector salt, stream block and check
constexpr uint32_t kSha1Bits = 160;
// A protected key carries 20 bytes of salt in front and 20 bytes of check behind, 40 in all.
constexpr uint32_t kKeyProtectorOverhead = 2 * kSha1Bytes;
constexpr uint32_t kNationalHashChain = 10000;  // hashes of the national KDP key
constexpr uint32_t kSingleHashSBox = 3;         // GetDefaultSBox indexes of scheme 6
constexpr uint32_t kSingleHashCipherSBox = 2;
constexpr uint32_t kDefaultSBox = 0;

// Passed as the start vector of the hash, KDP and national PBKDF2 calls. Sealing and opening must
// pass the same one, since it is not stored in the algorithm parameters.
constexpr uint8_t kStartVector[QMK_GOST_HASH_BYTES] = {};

// Fixed-size secret (key, hash chain, S-box) wiped when it goes.
template <uint32_t kBytes>
struct Secret {
    uint8_t bytes[kBytes] = {};
    // Runs on every return path, so the functions below can leave early on an error without wiping
    // their keys by hand.
    ~Secret() { SecureWipe(bytes, sizeof bytes); }
    Secret() = default;
    // With copying deleted, moving a secret from one holder to another takes an explicit memcpy
    // between two objects that both wipe themselves.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
};
using SBox = Secret<QMK_GOST_SBOX_BYTES>;
using GostKey = Secret<QMK_GOST_KEY_BYTES>;

// Folds any provider failure into 10, so callers do not see the provider's own codes.
uint32_t ProviderResult(uint32_t rc) {
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// Iteration counts read from a file: 259 outside 1..10,000,000, so a
// crafted file cannot hold the CPU.
uint32_t CheckIterations(int32_t iterations) {
    // The test is made on the signed value, before callers cast it to uint32_t; a stored -1 is
    // refused here instead of turning into 4,294,967,295 rounds.
    return iterations >= 1 && iterations <= structures::kMaxIterationCount ? QMK_OK
                                                                           : QMK_E_ENCODING;
}

// Callers test *rc rather than the pointer: 0 means the pointer can be used, and the absent code
// means it is null. The pointer is borrowed; nothing here releases it.
IUACSP* National(uint32_t* rc) {
    IUACSP* provider = frame::NationalProvider();
    *rc = provider == nullptr ? QMK_E_ABSENT : QMK_OK;
    return provider;
}

IIntlCSP* Intl(uint32_t* rc) {
    IIntlCSP* provider = frame::IntlProvider();
    *rc = provider == nullptr ? QMK_E_ABSENT : QMK_OK;
    return provider;
}

// The national provider's S-box by index (0: the default); 10 when refused.
uint32_t ProviderSBox(IUACSP* provider, uint32_t index, uint8_t* sbox) {
    IUACSPParams* params = UACSPParamsOf(provider);
    return params != nullptr && params->GetDefaultSBox(index, sbox) ? QMK_OK : QMK_E_PROVIDER;
}

// 9 unless the national provider offers the password-based capability.
uint32_t QueryNationalPassword(IUACSP* provider) {
    // The capability code travels in the point's L field; the rest of both records stays zero.
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    point.L = QMK_UACSP_CAP_PASSWORD;
    return provider->QueryCapability(&curve, &point, nullptr, nullptr) == QMK_OK
               ? QMK_OK
               : QMK_E_NOTSUPPORTED;
}

// 9 unless the international provider offers the password schemes.
uint32_t QueryIntlPassword(IIntlCSP* provider) {
    const uint64_t code = QMK_INTLCSP_CAP_PASSWORD;
    return provider->QueryCapability(&code, nullptr, nullptr) == QMK_OK ? QMK_OK
                                                                        : QMK_E_NOTSUPPORTED;
}

// The parameters of `algorithm` as a new object of class T (interface I).
template <class T, class I>
uint32_t ParametersOf(IX509Algorithm* algorithm, int32_t iid, Ref<I>* out) {
    // The iid must name interface I, because nothing in this template ties the two together; a
    // mismatched pair would compile and give the wrong interface type.
    return algorithm->GetParametersAs(asn1::FactoryOf<T>(), 0, iid, out->Out());
}

// The national KDP key: GOST 34.311 of the password, then of the hash,
// 10,000 hashes in all, under the default S-box.
uint32_t NationalChainKey(IUACSP* provider, PasswordBytes password, const uint8_t* sbox,
                          GostKey* key) {
    // This is hash number 1 and the only one that reads the password. The result goes straight
    // into the key, so hash and key sizes have to agree.
    if (provider->Hash(password.data, password.length, sbox, kStartVector, key->bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    GostKey next;
    // Starting at 1 gives 9,999 further rounds, 10,000 with the one above. Changing either bound
    // yields a different key, and data sealed earlier would no longer open.
    for (uint32_t i = 1; i < kNationalHashChain; ++i) {
        // Each round writes to a separate buffer, so the provider is never asked to hash a block
        // onto itself.
        if (provider->Hash(key->bytes, QMK_GOST_KEY_BYTES, sbox, kStartVector, next.bytes) !=
            QMK_OK)
            return QMK_E_PROVIDER;
        std::memcpy(key->bytes, next.bytes, QMK_GOST_KEY_BYTES);
    }
    return QMK_OK;
}

// ---- 1 national KDP ----

uint32_t SealNationalKDP(PasswordBytes password, KeyBytes& key, Ref<IX509Algorithm>* algorithm) {
    // The S-box comes first because both the key chain and the cipher run under it. It is not
    // written into the parameters, so OpenNationalKDP has to fetch the same default again.
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    if (rc != QMK_OK) return rc;
    SBox sbox;
    rc = ProviderSBox(provider, kDefaultSBox, sbox.bytes);
    GostKey k;
    if (rc == QMK_OK) rc = NationalChainKey(provider, password, sbox.bytes, &k);
    if (rc != QMK_OK) return rc;
    uint8_t value4[QMK_KDP_VALUE_BYTES] = {};
    uint8_t data[kKdpDataRoom] = {};
    uint32_t dataLength = 0;
    // Enciphers the buffer in place and leaves its length alone. value4, data and dataLength are
    // results of the call, and the three together are what the parameters must carry for
    // DecryptKDP to reverse it.
    rc = provider->EncryptKDP(key.bytes.Data(), key.length, sbox.bytes, kStartVector, value4, data,
                              &dataLength, 0, k.bytes);
    // The provider's length indexes our buffer: beyond 7 bytes it failed.
    if (rc != QMK_OK || dataLength > QMK_KDP_DATA_MAX_BYTES) return QMK_E_PROVIDER;
    Ref<UAGOST28147KDPParams> params;
    rc = structures::MakeObject(&params);
    if (rc == QMK_OK) rc = params->Set(value4, data, dataLength);
    return rc != QMK_OK ? rc : MakeAlgorithmWith(kOidKeyProtection, params->Value(), algorithm);
}

// Reads the KDP parameters and deciphers in place with `k` (null: the
// provider key `providerKey`) under `sbox`.
uint32_t OpenKDP(IUACSP* provider, IX509Algorithm* algorithm, const uint8_t* sbox, const uint8_t* k,
                 uint64_t providerKey, KeyBytes& key) {
    // The two key sources exclude each other: the password path passes k with a provider key of 0,
    // and the provider-key path passes a null k with a nonzero-capable handle.
    Ref<IUAGOST28147KDPParams> params;
    uint32_t rc =
        ParametersOf<UAGOST28147KDPParams>(algorithm, QMK_IID_IUAGOST28147KDPParams, &params);
    uint8_t value4[QMK_KDP_VALUE_BYTES] = {};
    uint8_t data[kKdpDataRoom] = {};
    uint32_t dataLength = 0;
    if (rc == QMK_OK) rc = params->Get(value4, data, &dataLength);
    if (rc != QMK_OK) return rc;
    return ProviderResult(provider->DecryptKDP(key.bytes.Data(), key.length, sbox, kStartVector,
                                               value4, data, dataLength, providerKey, k));
}

// Mirrors SealNationalKDP: same default S-box, same 10,000-hash chain from the password, then the
// stored KDP values. The derived key is wiped when the function returns.
uint32_t OpenNationalKDP(PasswordBytes password, IX509Algorithm* algorithm, KeyBytes& key) {
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    if (rc != QMK_OK) return rc;
    SBox sbox;
    rc = ProviderSBox(provider, kDefaultSBox, sbox.bytes);
    GostKey k;
    if (rc == QMK_OK) rc = NationalChainKey(provider, password, sbox.bytes, &k);
    return rc != QMK_OK ? rc : OpenKDP(provider, algorithm, sbox.bytes, k.bytes, 0, key);
}

// ---- 2 PBES2 national ----

uint32_t SealPBES2National(PasswordBytes password, IQmkInterface* keyObject, KeyBytes& key,
                           Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    // The capability is asked for before any context is opened or the buffer touched, so an
    // unsupported provider gives 9 and not the general 10.
    if (rc == QMK_OK) rc = QueryNationalPassword(provider);
    if (rc != QMK_OK) return rc;
    SBox sbox;
    rc = ProviderSBox(provider, kDefaultSBox, sbox.bytes);
    if (rc != QMK_OK) return rc;
    // Both the derivation and the encryption below go through this one guarded context, opened for
    // the caller's key object.
    UACSPCtxGuard guard(provider, keyObject, true, true);
    if (!guard.Active()) return QMK_E_PROVIDER;
    uint8_t salt[kNationalSaltBytes] = {};
    GostKey k;
    // The argument after the salt length is 1 here and 0 in OpenPBES2National, where the salt is
    // an input read from the file. What the salt buffer holds after this call is what gets stored.
    if (guard.Call(UACSPOps::kDerivePBKDF2Key, password.data, password.length, salt,
                   kNationalSaltBytes, 1, static_cast<uint32_t>(kWrittenIterations), sbox.bytes,
                   kStartVector, k.bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    uint8_t iv[QMK_GOST_IV_BYTES] = {};
    if (guard.Call(UACSPOps::kEncrypt2, key.bytes.Data(), key.length, sbox.bytes, k.bytes, iv, 0,
                   1) != QMK_OK)
        return QMK_E_PROVIDER;
    Ref<UAPBES2Params> params;
    rc = structures::MakeObject(&params);
    // Salt, count, IV and S-box are all stored. The IV is read after the encryption call, so this
    // step cannot move ahead of it.
    if (rc == QMK_OK)
        rc = params->SetGOSTParams(salt, kNationalSaltBytes, kWrittenIterations, iv, sbox.bytes);
    return rc != QMK_OK ? rc : MakeAlgorithmWith(kOidPbes2, params->Value(), algorithm);
}

// Takes parameters already decoded by OpenKey. Salt, count and IV come from the file, and the
// count is checked before the costly derivation starts.
uint32_t OpenPBES2National(PasswordBytes password, IUAPBES2Params* params, KeyBytes& key) {
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    if (rc == QMK_OK) rc = QueryNationalPassword(provider);
    if (rc != QMK_OK) return rc;
    uint8_t salt[QMK_PBE_SALT_MAX_BYTES] = {};
    int32_t saltLength = 0, iterations = 0;
    uint8_t iv[QMK_GOST_IV_BYTES] = {};
    // Two S-boxes are in play: the one stored in the file drives the cipher, while the provider's
    // default drives the key derivation. Swapping them would give a different key and different
    // plaintext.
    SBox cipherSBox, sbox;
    rc = params->GetGOSTParams(salt, &saltLength, &iterations, iv, cipherSBox.bytes);
    if (rc == QMK_OK) rc = CheckIterations(iterations);
    if (rc == QMK_OK) rc = ProviderSBox(provider, kDefaultSBox, sbox.bytes);
    if (rc != QMK_OK) return rc;
    UACSPCtxGuard guard(provider, nullptr, true, true);
    GostKey k;
    if (guard.Call(UACSPOps::kDerivePBKDF2Key, password.data, password.length, salt,
                   static_cast<uint32_t>(saltLength), 0, static_cast<uint32_t>(iterations),
                   sbox.bytes, kStartVector, k.bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    return ProviderResult(
        provider->Decrypt2(key.bytes.Data(), key.length, cipherSBox.bytes, k.bytes, iv));
}

// ---- 3 PBES2 Triple-DES ----

uint32_t SealPBES2TripleDES(PasswordBytes password, KeyBytes& key, Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = QMK_OK;
    IIntlCSP* provider = Intl(&rc);
    if (rc == QMK_OK) rc = QueryIntlPassword(provider);
    if (rc != QMK_OK) return rc;
    uint8_t salt[kTripleDESSaltBytes] = {};
    Secret<kTripleDESKeyBytes> k;
    if (provider->DerivePBKDF2Key(password.data, password.length, salt, kTripleDESSaltBytes, 1,
                                  static_cast<uint32_t>(kWrittenIterations), k.bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    // PKCS #7 padding: 1 to 8 bytes of their count (the buffer has room).
    const uint32_t pad = kBlockBytes - key.length % kBlockBytes;
    // The padding is written past the current length, which relies on the spare room from
    // EncodeForSealing. A 13-byte key gets three bytes of 3 and becomes 16; a 16-byte key gets a
    // full block of eight 8s and becomes 24.
    std::memset(key.bytes.Data() + key.length, static_cast<int>(pad), pad);
    const uint32_t padded = key.length + pad;
    uint8_t iv[kBlockBytes] = {};
    uint32_t written = 0;
    // The IV has to be generated before the encryption that uses it. The short-circuit stops at
    // the first failure, and a written count other than the padded length is treated as a provider
    // failure too.
    if (provider->GenerateRandom(iv, kBlockBytes) != QMK_OK ||
        provider->EncryptTDES(key.bytes.Data(), padded, k.bytes, iv, nullptr, nullptr, &written) !=
            QMK_OK ||
        written != padded)
        return QMK_E_PROVIDER;
    // From here on the length covers ciphertext including padding, which is what the caller
    // stores.
    key.length = padded;
    Ref<UAPBES2Params> params;
    rc = structures::MakeObject(&params);
    if (rc == QMK_OK) rc = params->Set3DESParams(salt, kTripleDESSaltBytes, kWrittenIterations, iv);
    return rc != QMK_OK ? rc : MakeAlgorithmWith(kOidPbes2, params->Value(), algorithm);
}

// Strips no padding: a 13-byte key sealed as 16 bytes comes back with a length of 16, so the
// reader of the plaintext must rely on the encoding's own length.
uint32_t OpenPBES2TripleDES(PasswordBytes password, IUAPBES2Params* params, KeyBytes& key) {
    uint32_t rc = QMK_OK;
    IIntlCSP* provider = Intl(&rc);
    if (rc == QMK_OK) rc = QueryIntlPassword(provider);
    if (rc != QMK_OK) return rc;
    uint8_t salt[QMK_PBE_SALT_MAX_BYTES] = {};
    int32_t saltLength = 0, iterations = 0;
    uint8_t iv[kBlockBytes] = {};
    rc = params->Get3DESParams(salt, &saltLength, &iterations, iv);
    if (rc == QMK_OK) rc = CheckIterations(iterations);
    if (rc != QMK_OK) return rc;
    Secret<kTripleDESKeyBytes> k;
    if (provider->DerivePBKDF2Key(password.data, password.length, salt,
                                  static_cast<uint32_t>(saltLength), 0,
                                  static_cast<uint32_t>(iterations), k.bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    return ProviderResult(
        provider->DecryptTDES(key.bytes.Data(), key.length, k.bytes, iv, nullptr, nullptr));
}

// ---- 4 PKCS #12 Triple-DES ----

uint32_t SealPKCS12TripleDES(PasswordBytes password, KeyBytes& key,
                             Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = QMK_OK;
    IIntlCSP* provider = Intl(&rc);
    if (rc == QMK_OK) rc = QueryIntlPassword(provider);
    if (rc != QMK_OK) return rc;
    uint8_t salt[kTripleDESSaltBytes] = {};
    // The provider gets the whole buffer size, unlike in SealPBES2TripleDES, because here it
    // produces the final length itself. No padding is added on this side; length goes in as the
    // plaintext size and comes out as the ciphertext size.
    const uint32_t capacity = key.bytes.Size();
    uint32_t length = key.length;
    if (provider->EncryptPKCS12TDES(key.bytes.Data(), &length, capacity, password.data,
                                    password.length, salt, kTripleDESSaltBytes, 1,
                                    static_cast<uint32_t>(kWrittenIterations)) != QMK_OK ||
        length > capacity)
        return QMK_E_PROVIDER;
    key.length = length;
    Ref<structures::PKCS12PBEParams> params;
    rc = structures::MakeObject(&params);
    if (rc == QMK_OK) rc = params->SetSalt(salt, kTripleDESSaltBytes);
    if (rc == QMK_OK) rc = params->SetIterations(kWrittenIterations);
    return rc != QMK_OK ? rc : MakeAlgorithmWith(kOidPbeSha1TripleDes, params->Value(), algorithm);
}

uint32_t OpenPKCS12TripleDES(PasswordBytes password, IX509Algorithm* algorithm, KeyBytes& key) {
    uint32_t rc = QMK_OK;
    IIntlCSP* provider = Intl(&rc);
    if (rc == QMK_OK) rc = QueryIntlPassword(provider);
    Ref<IPKCS12PBEParams> params;
    if (rc == QMK_OK)
        rc =
            ParametersOf<structures::PKCS12PBEParams>(algorithm, QMK_IID_IPKCS12PBEParams, &params);
    uint8_t salt[kPKCS12SaltMaxBytes] = {};
    uint32_t saltLength = 0;
    int32_t iterations = 0;
    // The first call passes no buffer and only asks for the length; the second, after the size
    // check, copies the salt.
    if (rc == QMK_OK) rc = params->GetSalt(nullptr, &saltLength);
    // The salt's length comes from the file: it must fit the buffer it fills.
    if (rc == QMK_OK && saltLength > sizeof salt) rc = QMK_E_ENCODING;
    if (rc == QMK_OK) rc = params->GetSalt(salt, &saltLength);
    // A count that does not even fit an int is out of bounds as well.
    if (rc == QMK_OK && params->GetIterations(&iterations) != QMK_OK) rc = QMK_E_ENCODING;
    if (rc == QMK_OK) rc = CheckIterations(iterations);
    if (rc != QMK_OK) return rc;
    // The provider works on a copy of the length. It is accepted only when it has not grown, so
    // key.length never points past the data that was passed in.
    uint32_t length = key.length;
    if (provider->DecryptPKCS12TDES(key.bytes.Data(), &length, password.data, password.length, salt,
                                    saltLength, static_cast<uint32_t>(iterations)) != QMK_OK ||
        length > key.length)
        return QMK_E_PROVIDER;
    key.length = length;
    return QMK_OK;
}

// ---- 5 key protector ----

// SHA-1 of the password and `data` into out[20]; an open hash is closed on
// failure.
uint32_t PasswordHash(IIntlCSP* provider, PasswordBytes password, const uint8_t* data,
                      uint32_t length, uint8_t* out) {
    // Zero marks that no hash is open. The failure path below uses it to decide whether there is a
    // state to close.
    uint64_t state = 0;
    uint32_t rc = provider->HashInit(kSha1Bits, &state);
    if (rc == QMK_OK) rc = provider->HashUpdate(password.data, password.length, &state);
    if (rc == QMK_OK) rc = provider->HashUpdate(data, length, &state);
    if (rc == QMK_OK) return ProviderResult(provider->HashFinal(out, &state));
    if (state != 0) {
        // Finishing is how an open hash gets closed; the digest of the partial input is not wanted
        // and goes into a buffer that wipes itself.
        Secret<kSha1Bytes> discard;
        provider->HashFinal(discard.bytes, &state);
    }
    return QMK_E_PROVIDER;
}

// The data is laid out as salt (20), protected key (n), check (20), so 70 bytes hold a 30-byte
// key. The salt is in the data itself, which is why no algorithm argument is needed.
uint32_t OpenKeyProtector(PasswordBytes password, KeyBytes& key, uint32_t* offset) {
    // Must come before the subtraction below, which is unsigned: 39 bytes would otherwise give a
    // key length near four billion. Exactly 40 is accepted and means an empty key.
    if (key.length < kKeyProtectorOverhead) return QMK_E_HEADER;
    uint32_t rc = QMK_OK;
    IIntlCSP* provider = Intl(&rc);
    if (rc != QMK_OK) return rc;
    uint8_t* salt = key.bytes.Data();
    uint8_t* protectedKey = salt + kSha1Bytes;
    const uint32_t keyLength = key.length - kKeyProtectorOverhead;
    const uint8_t* check = protectedKey + keyLength;
    Secret<kSha1Bytes> digest;
    std::memcpy(digest.bytes, salt, kSha1Bytes);
    // Each stream block is SHA-1 of the password and the previous block, with the salt standing in
    // as block zero. A 50-byte key takes three blocks, using 20, 20 and then 10 bytes.
    for (uint32_t done = 0; done < keyLength; done += kSha1Bytes) {
        Secret<kSha1Bytes> next;
        rc = PasswordHash(provider, password, digest.bytes, kSha1Bytes, next.bytes);
        if (rc != QMK_OK) return rc;
        std::memcpy(digest.bytes, next.bytes, kSha1Bytes);
        const uint32_t run = keyLength - done < kSha1Bytes ? keyLength - done : kSha1Bytes;
        for (uint32_t i = 0; i < run; ++i) protectedKey[done + i] ^= digest.bytes[i];
    }
    // The check covers the recovered plaintext, so it can only be computed after the whole loop
    // has run.
    rc = PasswordHash(provider, password, protectedKey, keyLength, digest.bytes);
    if (rc != QMK_OK) return rc;
    uint8_t difference = 0;
    // Collects the differences of all 20 bytes instead of stopping at the first, so the running
    // time does not tell where a mismatch lies.
    for (uint32_t i = 0; i < kSha1Bytes; ++i) difference |= digest.bytes[i] ^ check[i];
    if (difference != 0) return QMK_E_PROVIDER;
    *offset = kSha1Bytes;
    // The plaintext is not moved to the front. It stays behind the salt, so the caller must read
    // key.length bytes starting at the offset of 20.
    key.length = keyLength;
    return QMK_OK;
}

// ---- 6 national single hash ----

uint32_t OpenSingleHash(PasswordBytes password, KeyBytes& key) {
    // Everything besides the password is fixed: S-box 3 for the hash, S-box 2 for the cipher and a
    // zero IV. That is why the stored algorithm is not consulted.
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    if (rc != QMK_OK) return rc;
    SBox hashSBox, cipherSBox;
    rc = ProviderSBox(provider, kSingleHashSBox, hashSBox.bytes);
    if (rc == QMK_OK) rc = ProviderSBox(provider, kSingleHashCipherSBox, cipherSBox.bytes);
    if (rc != QMK_OK) return rc;
    GostKey k;
    if (provider->Hash(password.data, password.length, hashSBox.bytes, kStartVector, k.bytes) !=
        QMK_OK)
        return QMK_E_PROVIDER;
    const uint8_t zeroIV[QMK_GOST_IV_BYTES] = {};
    return ProviderResult(
        provider->Decrypt2(key.bytes.Data(), key.length, cipherSBox.bytes, k.bytes, zeroIV));
}

// The PBES2 parameters of `algorithm`.
uint32_t PBES2ParamsOf(IX509Algorithm* algorithm, Ref<IUAPBES2Params>* out) {
    return ParametersOf<UAPBES2Params>(algorithm, QMK_IID_IUAPBES2Params, out);
}

}  // namespace

// Encodes in two passes, the first only to learn the size. out->length is the size of the
// encoding, not of the buffer, which is always 1 to 8 bytes larger.
uint32_t EncodeForSealing(IASN1Type* container, KeyBytes* out) {
    uint32_t size = 0;
    uint32_t rc = container->Encode(nullptr, &size);
    if (rc != QMK_OK) return rc;
    // Room for PKCS #7 padding: the length rounded down to a block, plus one.
    const uint32_t capacity = size - size % kBlockBytes + kBlockBytes;
    // A 13-byte encoding gets 16 bytes and a 16-byte one gets 24. For a size within 8 of the
    // 32-bit limit the sum wraps to 0, which the comparison catches before a buffer that is too
    // small is allocated.
    if (capacity < size || !out->bytes.Reset(capacity)) return QMK_E_OUTOFMEMORY;
    out->length = size;
    rc = container->Encode(out->bytes.Data(), &out->length);
    // A second pass that yields another length than the first means the encoding is not stable,
    // and it is refused.
    if (rc == QMK_OK && out->length != size) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) out->bytes.Clear();
    return rc;
}

// Replaces the plaintext in key with ciphertext and hands back the matching algorithm; the two
// belong together and must be stored together. Only the national PBES2 scheme uses keyObject.
uint32_t SealKey(PasswordScheme scheme, PasswordBytes password, IQmkInterface* keyObject,
                 KeyBytes& key, Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = QMK_E_INVALIDARG;
    switch (scheme) {
        case PasswordScheme::kNationalKDP:
            rc = SealNationalKDP(password, key, algorithm);
            break;
        case PasswordScheme::kPBES2National:
            rc = SealPBES2National(password, keyObject, key, algorithm);
            break;
        case PasswordScheme::kPBES2TripleDES:
            rc = SealPBES2TripleDES(password, key, algorithm);
            break;
        case PasswordScheme::kPKCS12TripleDES:
            rc = SealPKCS12TripleDES(password, key, algorithm);
            break;
        // The key protector and the single hash can be opened but not sealed, so they end here
        // with the invalid-argument code.
        default:
            break;
    }
    // A failed scheme may leave the buffer padded or partly enciphered, so it is emptied along
    // with the algorithm. The caller has to encode the key again before another try.
    if (rc != QMK_OK) {
        key.bytes.Clear();
        key.length = 0;
        algorithm->Reset();
    }
    return rc;
}

// Deciphers in place, so a failed attempt may leave the buffer altered and each try needs a fresh
// copy of the stored data. The offset is 0 except for the key protector, which sets it to 20.
uint32_t OpenKey(PasswordScheme scheme, PasswordBytes password, IX509Algorithm* algorithm,
                 KeyBytes& key, uint32_t* offset) {
    *offset = 0;
    // Held for the whole function, so the raw pointer given to the PBES2 openers stays valid while
    // they run.
    Ref<IUAPBES2Params> pbes2;
    switch (scheme) {
        case PasswordScheme::kNationalKDP:
            return OpenNationalKDP(password, algorithm, key);
        case PasswordScheme::kPBES2National: {
            const uint32_t rc = PBES2ParamsOf(algorithm, &pbes2);
            return rc != QMK_OK ? rc : OpenPBES2National(password, pbes2.Get(), key);
        }
        case PasswordScheme::kPBES2TripleDES: {
            const uint32_t rc = PBES2ParamsOf(algorithm, &pbes2);
            return rc != QMK_OK ? rc : OpenPBES2TripleDES(password, pbes2.Get(), key);
        }
        case PasswordScheme::kPKCS12TripleDES:
            return OpenPKCS12TripleDES(password, algorithm, key);
        case PasswordScheme::kKeyProtector:
            return OpenKeyProtector(password, key, offset);
        case PasswordScheme::kSingleHash:
            return OpenSingleHash(password, key);
    }
    // Reached only when the value is none of the six enumerators.
    return QMK_E_ENCODING;
}

// Opens national KDP data with a key the provider already holds, so there is no password and no
// hash chain.
uint32_t OpenKeyWithProviderKey(uint64_t providerKey, IX509Algorithm* algorithm, KeyBytes& key) {
    uint32_t rc = QMK_OK;
    IUACSP* provider = National(&rc);
    if (rc != QMK_OK) return rc;
    // The built-in S-box, so the opening does not depend on what the
    // provider calls its default.
    return OpenKDP(provider, algorithm, BuiltInSBox(), nullptr, providerKey, key);
}

}  // namespace qmk::national
