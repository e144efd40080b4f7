// The international test provider: a real IIntlCSP on OpenSSL 3 libcrypto.
//
// Use:
//   qmk::testing::IntlProvider provider;
//   formats->SetIntlCSP(provider.Csp());             // the library takes no reference
//   RSAPrivateKeyBlock priv; RSAPublicKeyBlock pub;
//   IntlProvider::GenerateRSAKey(2048, &priv, &pub); // keys as the library passes them
//   provider.SetOwnRSAKey(priv);                     // used by a null private key
//   provider.Log().SetRecording(true);               // record every call
//   provider.Log().FailCall(intlcsp_slot::kVerifyRSA, 1, 1);
//
// Behaviour where the interface leaves a choice: RSA is PKCS #1 v1.5 with
// the DigestInfo of the hash size; RSA, ECDSA and DecryptRSAKey with a null
// key (or useKey 0) use the own keys; GetRSAModulus gives the own RSA key's
// modulus; CheckRSAPublicKey accepts key sizes of 1024 to 4800 bits that are
// multiples of 8; Triple-DES and AES stream slots need whole blocks, every
// close slot closes any cipher state of its algorithm and sets the handle to
// 0; the PKCS #12 schemes add and remove PKCS #7 padding and take the
// password as given (BMP with its terminating zero); RC2 goes through
// OpenSSL's legacy provider, loaded into a library context of this object
// on first use. GetCurve enumerates OpenSSL's named prime curves of the
// table in the source; GetRSAParamSet answers {1024, 1}, {2048, 2},
// {3072, 3}, {4096, 4}.
#ifndef QMK_TESTING_PROVIDERS_INTL_PROVIDER_H
#define QMK_TESTING_PROVIDERS_INTL_PROVIDER_H

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "providers/call_log.h"
#include "qmk/intlcsp.h"

namespace qmk::testing {

namespace intlcsp_slot {
constexpr int kGenerateRandom = 5, kHash = 11, kSignRSA = 12, kVerifyRSA = 13, kEncryptRSAKey = 14,
              kDecryptRSAKey = 15, kCheckRSAPublicKey = 16, kQueryCapability = 17, kSignECDSA = 24,
              kVerifyECDSA = 25, kDecryptTDES = 36, kHashInit = 43, kHashUpdate = 44,
              kHashFinal = 45, kEncryptTDES = 46, kEncryptPKCS12RC2 = 47, kDecryptPKCS12RC2 = 48,
              kEncryptPKCS12TDES = 49, kDecryptPKCS12TDES = 50, kComputePKCS12Mac = 51,
              kVerifyPKCS12Mac = 52, kGetRSAModulus = 53, kDerivePBKDF2Key = 56,
              kGenerateKeyAndInitEncryptTDES = 58, kEncryptUpdateTDES = 59, kCloseEncryptTDES = 60,
              kInitDecryptTDES = 61, kDecryptUpdateTDES = 62, kCloseDecryptTDES = 63,
              kGenerateKeyAndInitEncryptAES = 64, kEncryptUpdateAES = 65, kCloseEncryptAES = 66,
              kInitDecryptAES = 67, kDecryptUpdateAES = 68, kCloseDecryptAES = 69;
// IIntlCSPCurves (ProviderInterface::kSecond).
constexpr int kGetRSAParamSet = 9, kGetCurve = 16, kGetCurveOID = 17, kFindCurve = 18;
}  // namespace intlcsp_slot

namespace intlcsp_result {
constexpr uint32_t kInvalid = 1;      // signature, MAC or padding does not check
constexpr uint32_t kBadArgument = 2;  // null or ill-sized argument, unknown state, unusable key
constexpr uint32_t kInternal = 3;     // OpenSSL failed
constexpr uint32_t kNotOffered = 9;   // capability not offered
}  // namespace intlcsp_result

class IntlProvider final : public IntlCSPBase {
public:
    IntlProvider();
    ~IntlProvider();
    IntlProvider(const IntlProvider&) = delete;
    IntlProvider& operator=(const IntlProvider&) = delete;

    IIntlCSP* Csp() { return this; }
    IIntlCSPCurves* Curves() { return this; }
    CallLog& Log() { return log_; }

    // Keys used when a call passes a null private key.
    void SetOwnRSAKey(const RSAPrivateKeyBlock& key);
    void SetOwnECKey(const uint8_t privateKey[QMK_EC_NUMBER_BYTES]);
    // QueryCapability answers 0 for an offered code (1 and 5 after
    // construction) and 9 otherwise.
    void SetCapability(uint64_t code, bool offered);
    size_t OpenStates() const { return states_.size(); }

    // A new RSA key in the library's blocks (public exponent 65537).
    static bool GenerateRSAKey(int bits, RSAPrivateKeyBlock* privateKey,
                               RSAPublicKeyBlock* publicKey);
    // A new ECDSA key on a curve record: private key (76 bytes) and the
    // uncompressed point right-aligned in 152 bytes.
    static bool GenerateECKey(const ECCurveRecord& curve, uint8_t privateKey[QMK_EC_NUMBER_BYTES],
                              uint8_t publicKey[QMK_EC_POINT_BYTES]);
    // OpenSSL keys from the library's forms (the caller frees them), e.g. to
    // write a public key for the openssl tools.
    static EVP_PKEY* RSAPublicKey(const RSAPublicKeyBlock& key);
    static EVP_PKEY* ECPublicKey(const ECCurveRecord& curve,
                                 const uint8_t publicKey[QMK_EC_POINT_BYTES]);

    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // IIntlCSP
    uint32_t GenerateRandom(uint8_t* out, uint32_t length) override;
    uint32_t Hash(const uint8_t* data, uint32_t length, uint32_t hashBits, uint8_t* hash) override;
    uint32_t SignRSA(const uint8_t* hash, const RSACallRecord* rsa, const uint8_t* privateKey,
                     uint8_t* signature) override;
    uint32_t VerifyRSA(const uint8_t* hash, const RSACallRecord* rsa, const uint8_t* publicKey,
                       const uint8_t* signature) override;
    uint32_t EncryptRSAKey(const uint8_t* key, uint32_t keyLength, const RSACallRecord* rsa,
                           const uint8_t* publicKey, uint8_t* out) override;
    uint32_t DecryptRSAKey(uint8_t* data, uint32_t* length, const RSACallRecord* rsa,
                           const uint8_t* privateKey, int32_t useKey) override;
    uint32_t CheckRSAPublicKey(const RSACallRecord* rsa, const void* issuer,
                               const uint8_t* serial) override;
    uint32_t QueryCapability(const uint64_t* code, void* reserved1, void* reserved2) override;
    uint32_t SignECDSA(uint32_t hashBits, const uint8_t* hash, const ECDSACallRecord* ec,
                       const uint8_t* privateKey, uint8_t* rs) override;
    uint32_t VerifyECDSA(uint32_t hashBits, const uint8_t* hash, const ECDSACallRecord* ec,
                         const uint8_t* publicKey, const uint8_t* rs) override;
    uint32_t DecryptTDES(uint8_t* data, uint32_t length, const uint8_t* key24, const uint8_t* iv8,
                         void* reserved1, void* reserved2) override;
    uint32_t HashInit(uint32_t hashBits, uint64_t* state) override;
    uint32_t HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) override;
    uint32_t HashFinal(uint8_t* hash, uint64_t* state) override;
    uint32_t EncryptTDES(uint8_t* data, uint32_t paddedLength, const uint8_t* key24,
                         const uint8_t* iv8, void* reserved1, void* reserved2,
                         uint32_t* length) override;
    uint32_t EncryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t capacity, uint32_t keyBytes,
                              const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                              uint32_t saltLength, int32_t generateSalt,
                              uint32_t iterations) override;
    uint32_t DecryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t keyBytes,
                              const uint8_t* password, uint32_t passwordLength, const uint8_t* salt,
                              uint32_t saltLength, uint32_t iterations) override;
    uint32_t EncryptPKCS12TDES(uint8_t* data, uint32_t* length, uint32_t capacity,
                               const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                               uint32_t saltLength, int32_t generateSalt,
                               uint32_t iterations) override;
    uint32_t DecryptPKCS12TDES(uint8_t* data, uint32_t* length, const uint8_t* password,
                               uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                               uint32_t iterations) override;
    uint32_t ComputePKCS12Mac(const uint8_t* data, uint32_t length, const uint8_t* password,
                              uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                              int32_t generateSalt, uint32_t iterations, uint8_t* mac) override;
    uint32_t VerifyPKCS12Mac(const uint8_t* data, uint32_t length, const uint8_t* password,
                             uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                             uint32_t iterations, const uint8_t* mac) override;
    uint32_t GetRSAModulus(void* reserved1, void* reserved2, uint8_t* modulus) override;
    uint32_t DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                             uint32_t saltLength, int32_t generateSalt, uint32_t iterations,
                             uint8_t* key24) override;
    uint32_t GenerateKeyAndInitEncryptTDES(uint8_t* key24, uint8_t* iv8, int32_t generateIV,
                                           uint64_t* cipher) override;
    uint32_t EncryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseEncryptTDES(uint64_t* cipher) override;
    uint32_t InitDecryptTDES(const uint8_t* key24, const uint8_t* iv8, uint64_t* cipher) override;
    uint32_t DecryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseDecryptTDES(uint64_t* cipher) override;
    uint32_t GenerateKeyAndInitEncryptAES(uint8_t* key, uint32_t keyBits, uint8_t* iv16,
                                          int32_t generateIV, uint64_t* cipher) override;
    uint32_t EncryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseEncryptAES(uint64_t* cipher) override;
    uint32_t InitDecryptAES(const uint8_t* key, uint32_t keyBits, const uint8_t* iv16,
                            uint64_t* cipher) override;
    uint32_t DecryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseDecryptAES(uint64_t* cipher) override;

    // IIntlCSPCurves
    QMK_BOOL GetRSAParamSet(uint32_t index, int32_t* bits, int32_t* id, void* reserved1,
                            void* reserved2) override;
    QMK_BOOL GetCurve(uint32_t index, ECCurveRecord* curve) override;
    QMK_BOOL GetCurveOID(uint32_t index, void* reserved1, void* reserved2, void* reserved3,
                         char* oid) override;
    QMK_BOOL FindCurve(const char* oid, uint32_t* index) override;

private:
    struct State;

    uint64_t AddState(std::unique_ptr<State> state);
    State* FindState(const uint64_t* handle, int kind);
    uint32_t CloseState(uint64_t* handle, int kind);
    uint32_t OpenCipher(int kind, bool decrypt, const uint8_t* key, uint32_t keyBits,
                        const uint8_t* iv, uint64_t* cipher);
    uint32_t UpdateCipher(int kind, bool decrypt, uint8_t* data, uint32_t length, uint64_t* cipher);
    uint32_t Pkcs12Encrypt(bool rc2, uint8_t* data, uint32_t* length, uint32_t capacity,
                           const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                           uint32_t saltLength, int32_t generateSalt, uint32_t iterations);
    uint32_t Pkcs12Decrypt(bool rc2, uint8_t* data, uint32_t* length, const uint8_t* password,
                           uint32_t passwordLength, const uint8_t* salt, uint32_t saltLength,
                           uint32_t iterations);
    // The RC2-40-CBC cipher of the legacy provider, loaded on first use.
    EVP_CIPHER* LegacyRC2();

    CallLog log_;
    uint32_t refs_ = 1;
    std::optional<std::vector<uint8_t>> ownRSAKey_;  // 4800-byte block
    std::optional<std::array<uint8_t, QMK_EC_NUMBER_BYTES>> ownECKey_;
    std::map<uint64_t, bool> capabilities_;
    std::map<uint64_t, std::unique_ptr<State>> states_;
    uint64_t nextHandle_ = 1;
    struct Legacy;
    std::unique_ptr<Legacy> legacy_;
};

}  // namespace qmk::testing

#endif
