// The national test provider: a real IUACSP for the tests, written over
// OpenSSL's GF(2^m) and bignum arithmetic (DSTU 4145) and our own GOST 28147
// and GOST 34.311.
//
// Use:
//   qmk::testing::NationalProvider provider;      // lives on the stack or in a fixture
//   formats->SetUACSP(provider.Csp());            // the library takes no reference
//   provider.SetOwnKey(privateKey);               // key used when a call passes a null key
//   provider.SetDefaultKeyContext(0x1234);        // the default context the library may use
//   provider.Log().SetRecording(true);            // record every call
//   provider.Log().FailCall(uacsp_slot::kSign, 1, 5);  // first Sign call returns 5
//   ... library calls ...
//   provider.Log().LastCallOf(uacsp_slot::kSign)->buffers[0]  // the hash it was given
//
// Behaviour of the primitives (the provider's own choices where the
// interface leaves them open):
// - mode 1 is GOST 28147 gamma (counter) mode, mode 2 gamma with feedback
//   (CFB); the update slots of one mode refuse a state of the other; every
//   close slot closes any state and sets the handle to 0;
// - DSTU 4145 values are least significant byte first; signatures are r then
//   s, ceil(L/8) bytes each, with L the bit length of the base point order;
//   Verify gives 32 for a well-formed signature that does not verify and 2
//   for unusable parameters or keys; CheckParams and Sign set point->L;
// - key agreement (slots 44, 45 and their context forms) as other national
//   implementations do it: Z is the x coordinate of (cofactor * d) * Q when
//   the standard flag is set and of d * Q when it is clear, ceil(m/8) bytes
//   big-endian with one leading zero byte dropped; the key-encryption key is
//   GOST 34.311(Z || 00 00 00 01 || sharedInfo) with the hash S-box and
//   start vector of the call; the 44-byte wrap is the national GOST 28147
//   key wrap with the cipher S-box of the call (GostWrapKey: MAC, CFB under
//   a random first-stage IV, reversal, CFB under the fixed IV); unwrap
//   answers 1 when the MAC does not check, leaving the content key untouched;
// - key protection (slots 6, 7, 26, 27, the provider's own scheme): CFB
//   under GOST 34.311(key material || nonce), with the nonce as data
//   (7 bytes) or UKM (8 bytes) and the GOST 28147 MAC of the plaintext as
//   the 4-byte value; for 26 and 27 the key material is Z of d * Q;
// - DerivePKCS12Key is the PKCS #12 MAC-key derivation (id 3) over
//   GOST 34.311 with u = v = 32 bytes;
// - GetStandardCurve answers the ten polynomial-basis curves and FALSE for
//   the normal-basis ones; GetDefaultSBox answers the default S-box (or the one set by
//   SetAnsweredSBox) for index 0 and also for 2 and 3 (the single-hash key
//   scheme), else FALSE;
// - the context forms behave as the plain forms; a null private key then
//   selects the key bound to that context (BindContextKey), else the own key.
#ifndef QMK_TESTING_PROVIDERS_NATIONAL_PROVIDER_H
#define QMK_TESTING_PROVIDERS_NATIONAL_PROVIDER_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "providers/call_log.h"
#include "qmk/uacsp.h"

namespace qmk::testing {

// Slot numbers of IUACSP and IUACSPParams, for reading the call log.
namespace uacsp_slot {
constexpr int kGenerateRandom = 5, kEncryptKDP = 6, kDecryptKDP = 7, kHash = 8, kHashInit = 9,
              kHashUpdate = 10, kHashFinal = 11, kGenerateKeyAndInitEncrypt = 15,
              kEncryptUpdate = 16, kCloseEncrypt = 18, kInitDecrypt = 19, kDecryptUpdate = 20,
              kCloseDecrypt = 22, kSign = 24, kVerify = 25, kWrapKeyKDP = 26, kUnwrapKeyKDP = 27,
              kCheckParams = 28, kCheckAgreementParams = 29, kQueryCapability = 30,
              kGenerateKeyPair = 31, kCheckKeyPair = 32, kCheckKeyPairAlt = 33, kDecrypt2 = 37,
              kGenerateKeyAndInitEncrypt2 = 38, kEncryptUpdate2 = 39, kCloseEncrypt2 = 40,
              kInitDecrypt2 = 41, kDecryptUpdate2 = 42, kCloseDecrypt2 = 43, kAgreeAndWrapKey = 44,
              kAgreeAndUnwrapKey = 45, kEncrypt2 = 46, kInitEncrypt2 = 47, kDerivePBKDF2Key = 48,
              kDerivePKCS12Key = 49, kComputeHMAC = 50, kVerifyHMAC = 51;
// A context form's slot.
constexpr int kGenerateRandomWithContext = 63, kSignWithContext = 65, kVerifyWithContext = 66,
              kWrapKeyKDPWithContext = 67, kUnwrapKeyKDPWithContext = 68,
              kGenerateKeyPairWithContext = 70, kCheckKeyPairWithContext = 71,
              kCheckKeyPairAltWithContext = 72, kGenerateKeyAndInitEncryptWithContext = 73,
              kEncryptUpdateWithContext = 74, kCloseEncryptWithContext = 76,
              kInitDecryptWithContext = 77, kDecryptUpdateWithContext = 78,
              kCloseDecryptWithContext = 80, kGenerateKeyAndInitEncrypt2WithContext = 84,
              kAgreeAndWrapKeyWithContext = 85, kAgreeAndUnwrapKeyWithContext = 86,
              kEncrypt2WithContext = 87, kInitEncrypt2WithContext = 88,
              kDerivePBKDF2KeyWithContext = 89, kDerivePKCS12KeyWithContext = 90;
// IUACSPParams (ProviderInterface::kSecond).
constexpr int kGetStandardCurve = 3, kGetDefaultSBox = 15;
}  // namespace uacsp_slot

// Result codes of the national test provider.
namespace uacsp_result {
constexpr uint32_t kMismatch = 1;  // a MAC, HMAC, key pair or wrap does not check
constexpr uint32_t kBadArgument =
    2;  // null or ill-sized argument, unknown state, unusable curve or key
constexpr uint32_t kInternal = 3;
constexpr uint32_t kNotOffered = 9;  // capability not offered
constexpr uint32_t kBadSignature = 32;
}  // namespace uacsp_result

class NationalProvider final : public UACSPBase {
public:
    NationalProvider();
    ~NationalProvider();
    NationalProvider(const NationalProvider&) = delete;
    NationalProvider& operator=(const NationalProvider&) = delete;

    // The interface the host registers; IUACSPParams sits at its fixed offset.
    IUACSP* Csp() { return this; }
    IUACSPParams* Params() { return this; }
    CallLog& Log() { return log_; }

    // The private key (76 bytes) used when a key operation gets a null key.
    void SetOwnKey(const uint8_t privateKey[QMK_DSTU_FIELD_BYTES]);
    void ClearOwnKey();
    // The key a context form uses for this context when given a null key.
    void BindContextKey(const CSPContext& ctx, const uint8_t privateKey[QMK_DSTU_FIELD_BYTES]);
    // A 32-byte key that EncryptKDP and DecryptKDP reach by the returned handle.
    uint64_t AddProviderKey(const uint8_t key[QMK_GOST_KEY_BYTES]);
    // QueryCapability answers 0 for an offered code (8 and 13 after
    // construction) and 9 otherwise.
    void SetCapability(uint32_t code, bool offered);
    // Hash and cipher states not yet closed.
    size_t OpenStates() const { return states_.size(); }

    // The default S-box of the national standard in the in-memory form.
    static const uint8_t* DefaultSBox();
    // The S-box GetDefaultSBox answers for its indexes 0, 2 and 3 from now
    // on (null: DefaultSBox again), so a test can derive under another one.
    void SetAnsweredSBox(const uint8_t* sbox);
    // A faulty provider for tests: EncryptKDP reports this data length
    // (still writing its 7 bytes) from now on; nullopt ends it.
    void ReportKdpDataLength(std::optional<uint32_t> length);

    // IQmkInterface: counted, but the object belongs to its creator.
    uint32_t AddRef() override;
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // IUACSP
    uint32_t GenerateRandom(uint8_t* out, uint32_t length) override;
    uint32_t EncryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox, const uint8_t* iv,
                        uint8_t* value4, uint8_t* kdpData, uint32_t* kdpDataLength,
                        uint64_t providerKey, const uint8_t* key) override;
    uint32_t DecryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox, const uint8_t* iv,
                        const uint8_t* value4, const uint8_t* kdpData, uint32_t kdpDataLength,
                        uint64_t providerKey, const uint8_t* key) override;
    uint32_t Hash(const uint8_t* data, uint32_t length, const uint8_t* sbox, const uint8_t* iv,
                  uint8_t* hash) override;
    uint32_t HashInit(const uint8_t* sbox, const uint8_t* iv, uint64_t* state) override;
    uint32_t HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) override;
    uint32_t HashFinal(uint8_t* hash, uint64_t* state) override;
    uint32_t GenerateKeyAndInitEncrypt(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                       int32_t generateIV, uint64_t* cipher) override;
    uint32_t EncryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseEncrypt(uint64_t* cipher) override;
    uint32_t InitDecrypt(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                         uint64_t* cipher) override;
    uint32_t DecryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseDecrypt(uint64_t* cipher) override;
    uint32_t Sign(const uint8_t* hash, const DSTUCurveRecord* curve, DSTUPointRecord* point,
                  const uint8_t* privateKey, uint8_t* signature) override;
    uint32_t Verify(const uint8_t* hash, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                    const uint8_t* publicKey, const uint8_t* signature) override;
    uint32_t WrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                        const uint8_t* privateKey, const uint8_t* publicKey, uint8_t* ukm8,
                        const uint8_t* sbox, const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                        uint8_t* value4) override;
    uint32_t UnwrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                          const uint8_t* privateKey, const uint8_t* publicKey, const uint8_t* ukm8,
                          const uint8_t* sbox, const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                          const uint8_t* value4) override;
    uint32_t CheckParams(const DSTUCurveRecord* curve, DSTUPointRecord* point) override;
    uint32_t CheckAgreementParams(const DSTUCurveRecord* curve,
                                  const DSTUPointRecord* point) override;
    uint32_t QueryCapability(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                             void* reserved1, void* reserved2) override;
    uint32_t GenerateKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                             uint8_t* privateKey, uint8_t* publicKey) override;
    uint32_t CheckKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                          const uint8_t* privateKey, const uint8_t* publicKey) override;
    uint32_t CheckKeyPairAlt(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                             const uint8_t* privateKey, const uint8_t* publicKey) override;
    uint32_t Decrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox, const uint8_t* key,
                      const uint8_t* iv) override;
    uint32_t GenerateKeyAndInitEncrypt2(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                        int32_t generateIV, uint64_t* cipher) override;
    uint32_t EncryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseEncrypt2(uint64_t* cipher) override;
    uint32_t InitDecrypt2(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                          uint64_t* cipher) override;
    uint32_t DecryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) override;
    uint32_t CloseDecrypt2(uint64_t* cipher) override;
    uint32_t AgreeAndWrapKey(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                             const uint8_t* privateKey, const uint8_t* publicKey, int32_t standard,
                             const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                             const uint8_t* hashSBox, const uint8_t* iv, const uint8_t* cipherSBox,
                             const uint8_t* contentKey, uint8_t* wrapped) override;
    uint32_t AgreeAndUnwrapKey(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                               const uint8_t* privateKey, const uint8_t* publicKey,
                               int32_t standard, const uint8_t* sharedInfo,
                               uint32_t sharedInfoLength, const uint8_t* hashSBox,
                               const uint8_t* iv, const uint8_t* cipherSBox, const uint8_t* wrapped,
                               uint8_t* contentKey) override;
    uint32_t Encrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox, const uint8_t* key,
                      uint8_t* iv, int32_t reserved, int32_t generateIV) override;
    uint32_t InitEncrypt2(const uint8_t* sbox, const uint8_t* key, uint8_t* iv, int32_t reserved,
                          int32_t generateIV, uint64_t* cipher) override;
    uint32_t DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                             uint32_t saltLength, int32_t generateSalt, uint32_t iterations,
                             const uint8_t* sbox, const uint8_t* iv, uint8_t* key) override;
    uint32_t DerivePKCS12Key(const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                             uint32_t saltLength, int32_t generateSalt, uint32_t iterations,
                             const uint8_t* sbox, const uint8_t* iv, uint8_t* key) override;
    uint32_t ComputeHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                         const uint8_t* iv, const uint8_t* key, uint8_t* mac) override;
    uint32_t VerifyHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                        const uint8_t* iv, const uint8_t* key, const uint8_t* mac) override;
    uint32_t GenerateRandomWithContext(const CSPContext* ctx, uint8_t* out,
                                       uint32_t length) override;
    uint32_t SignWithContext(const CSPContext* ctx, const uint8_t* hash,
                             const DSTUCurveRecord* curve, DSTUPointRecord* point,
                             const uint8_t* privateKey, uint8_t* signature) override;
    uint32_t VerifyWithContext(const CSPContext* ctx, const uint8_t* hash,
                               const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                               const uint8_t* publicKey, const uint8_t* signature) override;
    uint32_t WrapKeyKDPWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                   const DSTUPointRecord* point, const uint8_t* privateKey,
                                   const uint8_t* publicKey, uint8_t* ukm8, const uint8_t* sbox,
                                   const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                                   uint8_t* value4) override;
    uint32_t UnwrapKeyKDPWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                     const DSTUPointRecord* point, const uint8_t* privateKey,
                                     const uint8_t* publicKey, const uint8_t* ukm8,
                                     const uint8_t* sbox, const uint8_t* iv, uint8_t* key,
                                     uint32_t keyLength, const uint8_t* value4) override;
    uint32_t GenerateKeyPairWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                        const DSTUPointRecord* point, uint8_t* privateKey,
                                        uint8_t* publicKey) override;
    uint32_t CheckKeyPairWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                     const DSTUPointRecord* point, const uint8_t* privateKey,
                                     const uint8_t* publicKey) override;
    uint32_t CheckKeyPairAltWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                        const DSTUPointRecord* point, const uint8_t* privateKey,
                                        const uint8_t* publicKey) override;
    uint32_t GenerateKeyAndInitEncryptWithContext(const CSPContext* ctx, const uint8_t* sbox,
                                                  uint8_t* key, uint8_t* iv, int32_t generateIV,
                                                  uint64_t* cipher) override;
    uint32_t EncryptUpdateWithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                      uint64_t* cipher) override;
    uint32_t CloseEncryptWithContext(const CSPContext* ctx, uint64_t* cipher) override;
    uint32_t InitDecryptWithContext(const CSPContext* ctx, const uint8_t* sbox, const uint8_t* key,
                                    const uint8_t* iv, uint64_t* cipher) override;
    uint32_t DecryptUpdateWithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                      uint64_t* cipher) override;
    uint32_t CloseDecryptWithContext(const CSPContext* ctx, uint64_t* cipher) override;
    uint32_t GenerateKeyAndInitEncrypt2WithContext(const CSPContext* ctx, const uint8_t* sbox,
                                                   uint8_t* key, uint8_t* iv, int32_t generateIV,
                                                   uint64_t* cipher) override;
    uint32_t AgreeAndWrapKeyWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                        const DSTUPointRecord* point, const uint8_t* privateKey,
                                        const uint8_t* publicKey, int32_t standard,
                                        const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                                        const uint8_t* hashSBox, const uint8_t* iv,
                                        const uint8_t* cipherSBox, const uint8_t* contentKey,
                                        uint8_t* wrapped) override;
    uint32_t AgreeAndUnwrapKeyWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                          const DSTUPointRecord* point, const uint8_t* privateKey,
                                          const uint8_t* publicKey, int32_t standard,
                                          const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                                          const uint8_t* hashSBox, const uint8_t* iv,
                                          const uint8_t* cipherSBox, const uint8_t* wrapped,
                                          uint8_t* contentKey) override;
    uint32_t Encrypt2WithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                 const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                 int32_t reserved, int32_t generateIV) override;
    uint32_t InitEncrypt2WithContext(const CSPContext* ctx, const uint8_t* sbox, const uint8_t* key,
                                     uint8_t* iv, int32_t reserved, int32_t generateIV,
                                     uint64_t* cipher) override;
    uint32_t DerivePBKDF2KeyWithContext(const CSPContext* ctx, const uint8_t* password,
                                        uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                                        int32_t generateSalt, uint32_t iterations,
                                        const uint8_t* sbox, const uint8_t* iv,
                                        uint8_t* key) override;
    uint32_t DerivePKCS12KeyWithContext(const CSPContext* ctx, const uint8_t* password,
                                        uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                                        int32_t generateSalt, uint32_t iterations,
                                        const uint8_t* sbox, const uint8_t* iv,
                                        uint8_t* key) override;

    // IUACSPParams
    QMK_BOOL GetStandardCurve(int32_t isPolynomialBasis, uint32_t index, DSTUCurveRecord* curve,
                              DSTUPointRecord* point) override;
    QMK_BOOL GetDefaultSBox(uint32_t index, uint8_t* sbox) override;

private:
    struct State;
    using Key76 = std::array<uint8_t, QMK_DSTU_FIELD_BYTES>;

    const uint8_t* KeyFor(const CSPContext* ctx, const uint8_t* given) const;
    uint64_t AddState(std::unique_ptr<State> state);
    State* FindState(const uint64_t* handle);
    uint32_t CloseState(uint64_t* handle);

    uint32_t DoRandom(uint8_t* out, uint32_t length);
    uint32_t DoSign(const CSPContext* ctx, const uint8_t* hash, const DSTUCurveRecord* curve,
                    DSTUPointRecord* point, const uint8_t* privateKey, uint8_t* signature);
    uint32_t DoVerify(const uint8_t* hash, const DSTUCurveRecord* curve,
                      const DSTUPointRecord* point, const uint8_t* publicKey,
                      const uint8_t* signature);
    uint32_t DoWrapKDP(const CSPContext* ctx, const DSTUCurveRecord* curve,
                       const DSTUPointRecord* point, const uint8_t* privateKey,
                       const uint8_t* publicKey, uint8_t* ukm8, const uint8_t* sbox,
                       const uint8_t* iv, uint8_t* key, uint32_t keyLength, uint8_t* value4);
    uint32_t DoUnwrapKDP(const CSPContext* ctx, const DSTUCurveRecord* curve,
                         const DSTUPointRecord* point, const uint8_t* privateKey,
                         const uint8_t* publicKey, const uint8_t* ukm8, const uint8_t* sbox,
                         const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                         const uint8_t* value4);
    uint32_t DoGenerateKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                               uint8_t* privateKey, uint8_t* publicKey);
    uint32_t DoCheckKeyPair(const CSPContext* ctx, const DSTUCurveRecord* curve,
                            const DSTUPointRecord* point, const uint8_t* privateKey,
                            const uint8_t* publicKey, bool reversed);
    uint32_t DoOpenCipher(bool secondMode, bool decrypt, const uint8_t* sbox, uint8_t* key,
                          bool generateKey, uint8_t* iv, bool generateIV, uint64_t* cipher);
    uint32_t DoUpdate(bool secondMode, bool decrypt, uint8_t* data, uint32_t length,
                      uint64_t* cipher);
    // The cipher key-generation, opening, one-call, update and close slots:
    // record the context (with-context slots only), then the arguments, and
    // answer with the injected result or do the work.
    uint32_t UpdateSlot(int slotNumber, bool withContext, const CSPContext* ctx, bool secondMode,
                        bool decrypt, uint8_t* data, uint32_t length, uint64_t* cipher);
    uint32_t GenerateKeySlot(int slotNumber, bool withContext, const CSPContext* ctx,
                             bool secondMode, const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                             int32_t generateIV, uint64_t* cipher);
    uint32_t CloseSlot(int slotNumber, bool withContext, const CSPContext* ctx, uint64_t* cipher);
    uint32_t InitDecryptSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                             bool secondMode, const uint8_t* sbox, const uint8_t* key,
                             const uint8_t* iv, uint64_t* cipher);
    uint32_t InitEncrypt2Slot(int slotNumber, bool withContext, const CSPContext* ctx,
                              const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                              int32_t reserved, int32_t generateIV, uint64_t* cipher);
    uint32_t Encrypt2Slot(int slotNumber, bool withContext, const CSPContext* ctx, uint8_t* data,
                          uint32_t length, const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                          int32_t reserved, int32_t generateIV);
    // Records one signing or verification slot and answers it.
    uint32_t SignSlot(int slotNumber, bool withContext, const CSPContext* ctx, const uint8_t* hash,
                      const DSTUCurveRecord* curve, DSTUPointRecord* point,
                      const uint8_t* privateKey, uint8_t* signature);
    uint32_t VerifySlot(int slotNumber, bool withContext, const CSPContext* ctx,
                        const uint8_t* hash, const DSTUCurveRecord* curve,
                        const DSTUPointRecord* point, const uint8_t* publicKey,
                        const uint8_t* signature);
    // Records one key-pair check slot and answers it.
    uint32_t CheckKeyPairSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                              const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                              const uint8_t* privateKey, const uint8_t* publicKey, bool reversed);
    uint32_t DoOneCall2(bool decrypt, uint8_t* data, uint32_t length, const uint8_t* sbox,
                        const uint8_t* key, uint8_t* iv, bool generateIV);
    // The key-agreement wrap and unwrap slots: record the call (the context
    // for the with-context slots only), then wrap the 32-byte key `in` into
    // `out` or unwrap the wrapped key `in` into `out` under the agreed key.
    uint32_t AgreeSlot(int slotNumber, bool withContext, const CSPContext* ctx, bool unwrap,
                       const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                       const uint8_t* privateKey, const uint8_t* publicKey, int32_t standard,
                       const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                       const uint8_t* hashSBox, const uint8_t* iv, const uint8_t* cipherSBox,
                       const uint8_t* in, uint8_t* out);
    uint32_t DoAgreeKey(const CSPContext* ctx, bool unwrap, const DSTUCurveRecord* curve,
                        const DSTUPointRecord* point, const uint8_t* privateKey,
                        const uint8_t* publicKey, int32_t standard, const uint8_t* sharedInfo,
                        uint32_t sharedInfoLength, const uint8_t* hashSBox, const uint8_t* iv,
                        const uint8_t* cipherSBox, const uint8_t* in, uint8_t* out);
    // The derivation slots: record the context (with-context slots only),
    // then the arguments, and answer with the injected result or derive.
    uint32_t DeriveSlot(int slotNumber, bool withContext, const CSPContext* ctx, bool pkcs12,
                        const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                        uint32_t saltLength, int32_t generateSalt, uint32_t iterations,
                        const uint8_t* sbox, const uint8_t* iv, uint8_t* key);
    uint32_t DoDerive(bool pkcs12, const uint8_t* password, uint32_t passwordLength, uint8_t* salt,
                      uint32_t saltLength, int32_t generateSalt, uint32_t iterations,
                      const uint8_t* sbox, const uint8_t* iv, uint8_t* key);
    // Z of key agreement between the given (or bound, or own) private key
    // and publicKey, with or without the cofactor.
    bool AgreedSecret(const CSPContext* ctx, const DSTUCurveRecord* curve,
                      const DSTUPointRecord* point, const uint8_t* privateKey,
                      const uint8_t* publicKey, bool withCofactor, std::vector<uint8_t>* z);
    bool AgreementKek(const CSPContext* ctx, const DSTUCurveRecord* curve,
                      const DSTUPointRecord* point, const uint8_t* privateKey,
                      const uint8_t* publicKey, int32_t standard, const uint8_t* sharedInfo,
                      uint32_t sharedInfoLength, const uint8_t* hashSBox, const uint8_t* iv,
                      uint8_t kek[QMK_GOST_KEY_BYTES]);
    bool KdpKey(const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                const uint8_t* privateKey, const uint8_t* publicKey, const uint8_t* ukm,
                const uint8_t* sbox, const uint8_t* iv, uint8_t kek[QMK_GOST_KEY_BYTES]);

    CallLog log_;
    uint32_t refs_ = 1;
    std::optional<Key76> ownKey_;
    std::vector<std::pair<CSPContext, Key76>> contextKeys_;
    std::map<uint64_t, std::array<uint8_t, QMK_GOST_KEY_BYTES>> providerKeys_;
    std::map<uint32_t, bool> capabilities_;
    std::optional<std::array<uint8_t, QMK_GOST_SBOX_BYTES>> answeredSBox_;
    std::optional<uint32_t> reportedKdpDataLength_;
    std::map<uint64_t, std::unique_ptr<State>> states_;
    uint64_t nextHandle_ = 1;
};

}  // namespace qmk::testing

#endif
