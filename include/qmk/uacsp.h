// The national-algorithm crypto provider that the host registers with
// IQmkFormats::SetUACSP: GOST 34.311, GOST 28147, DSTU 4145 and the password
// schemes built on them. Every slot keeps its number; unnamed slots are
// reserved entries. Results are 0 on success; the library maps any other
// value to its own failure code. A "WithContext" slot is the context form of
// the slot of the same name: the same arguments after a provider key context.
//
// Shared arguments: curve/point are the 100- and 156-byte DSTU 4145 records,
// sbox a 64-byte in-memory S-box, iv the 32-byte GOST 34.311 start vector,
// keys 32 bytes (GOST 28147) or 76 bytes (DSTU 4145), GOST IVs 8 bytes, hash
// and cipher states opaque 64-bit handles (0 = none).
#ifndef QMK_UACSP_H
#define QMK_UACSP_H

#include <stddef.h>
#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/types.h"

struct IUACSP : IQmkInterface {
    virtual uint32_t Reserved3() = 0;
    virtual uint32_t Reserved4() = 0;
    // 5: `length` random bytes into out.
    virtual uint32_t GenerateRandom(uint8_t* out, uint32_t length) = 0;
    // 6: key protection: enciphers data in place under key (or the provider
    // key named by providerKey when key is null) and gives a 4-byte value and
    // up to 7 bytes of data (its length in *dataLength; data holds 8 bytes).
    virtual uint32_t EncryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                const uint8_t* iv, uint8_t* value4, uint8_t* kdpData,
                                uint32_t* kdpDataLength, uint64_t providerKey,
                                const uint8_t* key) = 0;
    // 7: the inverse of EncryptKDP, in place; non-zero when the value does not match.
    virtual uint32_t DecryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                const uint8_t* iv, const uint8_t* value4, const uint8_t* kdpData,
                                uint32_t kdpDataLength, uint64_t providerKey,
                                const uint8_t* key) = 0;
    // 8: GOST 34.311 of data with the S-box and start vector into hash[32].
    virtual uint32_t Hash(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                          const uint8_t* iv, uint8_t* hash) = 0;
    // 9-11: the same in steps; HashFinal disposes of the state and sets it to 0.
    virtual uint32_t HashInit(const uint8_t* sbox, const uint8_t* iv, uint64_t* state) = 0;
    virtual uint32_t HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) = 0;
    virtual uint32_t HashFinal(uint8_t* hash, uint64_t* state) = 0;
    virtual uint32_t Reserved12() = 0;
    virtual uint32_t Reserved13() = 0;
    virtual uint32_t Reserved14() = 0;
    // 15: GOST 28147 gamma mode: a new random key into key, a new IV into iv
    // when generateIV is 1 (else iv is used as given), and an open state.
    virtual uint32_t GenerateKeyAndInitEncrypt(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                               int32_t generateIV, uint64_t* cipher) = 0;
    // 16: enciphers the next piece of the content in place.
    virtual uint32_t EncryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t Reserved17() = 0;
    // 18: closes any cipher state and sets it to 0.
    virtual uint32_t CloseEncrypt(uint64_t* cipher) = 0;
    // 19-22: deciphering in gamma mode under a given key and IV.
    virtual uint32_t InitDecrypt(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                                 uint64_t* cipher) = 0;
    virtual uint32_t DecryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t Reserved21() = 0;
    virtual uint32_t CloseDecrypt(uint64_t* cipher) = 0;
    virtual uint32_t Reserved23() = 0;
    // 24: DSTU 4145 signature of hash[32] with privateKey (null: the
    // provider's own key) into signature[152]: r then s, ceil(L/8) bytes
    // each, least significant byte first; sets point->L.
    virtual uint32_t Sign(const uint8_t* hash, const DSTUCurveRecord* curve, DSTUPointRecord* point,
                          const uint8_t* privateKey, uint8_t* signature) = 0;
    // 25: 0 when signature[152] is valid for hash and publicKey[76].
    virtual uint32_t Verify(const uint8_t* hash, const DSTUCurveRecord* curve,
                            const DSTUPointRecord* point, const uint8_t* publicKey,
                            const uint8_t* signature) = 0;
    // 26: key protection under an agreed key: enciphers key[keyLength] in
    // place, gives a new 8-byte UKM and a 4-byte check value.
    virtual uint32_t WrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                const uint8_t* privateKey, const uint8_t* publicKey, uint8_t* ukm8,
                                const uint8_t* sbox, const uint8_t* iv, uint8_t* key,
                                uint32_t keyLength, uint8_t* value4) = 0;
    // 27: the inverse of WrapKeyKDP.
    virtual uint32_t UnwrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                  const uint8_t* privateKey, const uint8_t* publicKey,
                                  const uint8_t* ukm8, const uint8_t* sbox, const uint8_t* iv,
                                  uint8_t* key, uint32_t keyLength, const uint8_t* value4) = 0;
    // 28: 0 when the curve and base point are acceptable; sets point->L.
    virtual uint32_t CheckParams(const DSTUCurveRecord* curve, DSTUPointRecord* point) = 0;
    // 29: 0 when the curve can be used for key agreement.
    virtual uint32_t CheckAgreementParams(const DSTUCurveRecord* curve,
                                          const DSTUPointRecord* point) = 0;
    // 30: 0 when the capability whose code is point->L is offered (curve and
    // the rest of point zeroed; reserved arguments null).
    virtual uint32_t QueryCapability(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                     void* reserved1, void* reserved2) = 0;
    // 31: a new key pair: privateKey[76] and the compressed publicKey[76].
    virtual uint32_t GenerateKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                     uint8_t* privateKey, uint8_t* publicKey) = 0;
    // 32: 0 when publicKey belongs to privateKey (null: the provider's own key).
    virtual uint32_t CheckKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                  const uint8_t* privateKey, const uint8_t* publicKey) = 0;
    // 33: the same check for a public key in the other byte order.
    virtual uint32_t CheckKeyPairAlt(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                     const uint8_t* privateKey, const uint8_t* publicKey) = 0;
    virtual uint32_t Reserved34() = 0;
    virtual uint32_t Reserved35() = 0;
    virtual uint32_t Reserved36() = 0;
    // 37: one-call deciphering in the second GOST 28147 mode (gamma with
    // feedback), in place.
    virtual uint32_t Decrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox,
                              const uint8_t* key, const uint8_t* iv) = 0;
    // 38-43: slots 15-22 for the second mode.
    virtual uint32_t GenerateKeyAndInitEncrypt2(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                                int32_t generateIV, uint64_t* cipher) = 0;
    virtual uint32_t EncryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseEncrypt2(uint64_t* cipher) = 0;
    virtual uint32_t InitDecrypt2(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                                  uint64_t* cipher) = 0;
    virtual uint32_t DecryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseDecrypt2(uint64_t* cipher) = 0;
    // 44: agrees a key between privateKey (null: the provider's own key) and
    // publicKey (standard != 0: plain, 0: with the cofactor), derives a
    // key-encryption key over sharedInfo and wraps contentKey[32] into
    // wrapped[44].
    virtual uint32_t AgreeAndWrapKey(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                     const uint8_t* privateKey, const uint8_t* publicKey,
                                     int32_t standard, const uint8_t* sharedInfo,
                                     uint32_t sharedInfoLength, const uint8_t* hashSBox,
                                     const uint8_t* iv, const uint8_t* cipherSBox,
                                     const uint8_t* contentKey, uint8_t* wrapped) = 0;
    // 45: the inverse of AgreeAndWrapKey; non-zero when the wrap does not check.
    virtual uint32_t AgreeAndUnwrapKey(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                       const uint8_t* privateKey, const uint8_t* publicKey,
                                       int32_t standard, const uint8_t* sharedInfo,
                                       uint32_t sharedInfoLength, const uint8_t* hashSBox,
                                       const uint8_t* iv, const uint8_t* cipherSBox,
                                       const uint8_t* wrapped, uint8_t* contentKey) = 0;
    // 46: one-call enciphering in the second mode, in place; a new IV into iv
    // when generateIV is 1.
    virtual uint32_t Encrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox,
                              const uint8_t* key, uint8_t* iv, int32_t reserved,
                              int32_t generateIV) = 0;
    // 47: opens second-mode enciphering under a given key.
    virtual uint32_t InitEncrypt2(const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                  int32_t reserved, int32_t generateIV, uint64_t* cipher) = 0;
    // 48: PBKDF2 with HMAC-GOST 34.311 into key[32]; a new salt[saltLength]
    // when generateSalt is 1.
    virtual uint32_t DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength,
                                     uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                     uint32_t iterations, const uint8_t* sbox, const uint8_t* iv,
                                     uint8_t* key) = 0;
    // 49: the PKCS #12 key derivation (MAC key) over GOST 34.311 into key[32].
    virtual uint32_t DerivePKCS12Key(const uint8_t* password, uint32_t passwordLength,
                                     uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                     uint32_t iterations, const uint8_t* sbox, const uint8_t* iv,
                                     uint8_t* key) = 0;
    // 50: HMAC-GOST 34.311 of data under key[32] into mac[32].
    virtual uint32_t ComputeHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                                 const uint8_t* iv, const uint8_t* key, uint8_t* mac) = 0;
    // 51: 0 when mac[32] matches.
    virtual uint32_t VerifyHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                                const uint8_t* iv, const uint8_t* key, const uint8_t* mac) = 0;
    virtual uint32_t Reserved52() = 0;
    virtual uint32_t Reserved53() = 0;
    virtual uint32_t Reserved54() = 0;
    virtual uint32_t Reserved55() = 0;
    virtual uint32_t Reserved56() = 0;
    virtual uint32_t Reserved57() = 0;
    virtual uint32_t Reserved58() = 0;
    virtual uint32_t Reserved59() = 0;
    virtual uint32_t Reserved60() = 0;
    virtual uint32_t Reserved61() = 0;
    virtual uint32_t Reserved62() = 0;
    // 63-90: context forms.
    virtual uint32_t GenerateRandomWithContext(const CSPContext* ctx, uint8_t* out,
                                               uint32_t length) = 0;
    virtual uint32_t Reserved64() = 0;
    virtual uint32_t SignWithContext(const CSPContext* ctx, const uint8_t* hash,
                                     const DSTUCurveRecord* curve, DSTUPointRecord* point,
                                     const uint8_t* privateKey, uint8_t* signature) = 0;
    virtual uint32_t VerifyWithContext(const CSPContext* ctx, const uint8_t* hash,
                                       const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                       const uint8_t* publicKey, const uint8_t* signature) = 0;
    virtual uint32_t WrapKeyKDPWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                           const DSTUPointRecord* point, const uint8_t* privateKey,
                                           const uint8_t* publicKey, uint8_t* ukm8,
                                           const uint8_t* sbox, const uint8_t* iv, uint8_t* key,
                                           uint32_t keyLength, uint8_t* value4) = 0;
    virtual uint32_t UnwrapKeyKDPWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                             const DSTUPointRecord* point,
                                             const uint8_t* privateKey, const uint8_t* publicKey,
                                             const uint8_t* ukm8, const uint8_t* sbox,
                                             const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                                             const uint8_t* value4) = 0;
    virtual uint32_t Reserved69() = 0;
    virtual uint32_t GenerateKeyPairWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                                const DSTUPointRecord* point, uint8_t* privateKey,
                                                uint8_t* publicKey) = 0;
    virtual uint32_t CheckKeyPairWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                             const DSTUPointRecord* point,
                                             const uint8_t* privateKey,
                                             const uint8_t* publicKey) = 0;
    virtual uint32_t CheckKeyPairAltWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                                const DSTUPointRecord* point,
                                                const uint8_t* privateKey,
                                                const uint8_t* publicKey) = 0;
    virtual uint32_t GenerateKeyAndInitEncryptWithContext(const CSPContext* ctx,
                                                          const uint8_t* sbox, uint8_t* key,
                                                          uint8_t* iv, int32_t generateIV,
                                                          uint64_t* cipher) = 0;
    virtual uint32_t EncryptUpdateWithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                              uint64_t* cipher) = 0;
    virtual uint32_t Reserved75() = 0;
    virtual uint32_t CloseEncryptWithContext(const CSPContext* ctx, uint64_t* cipher) = 0;
    virtual uint32_t InitDecryptWithContext(const CSPContext* ctx, const uint8_t* sbox,
                                            const uint8_t* key, const uint8_t* iv,
                                            uint64_t* cipher) = 0;
    virtual uint32_t DecryptUpdateWithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                              uint64_t* cipher) = 0;
    virtual uint32_t Reserved79() = 0;
    virtual uint32_t CloseDecryptWithContext(const CSPContext* ctx, uint64_t* cipher) = 0;
    virtual uint32_t Reserved81() = 0;
    virtual uint32_t Reserved82() = 0;
    virtual uint32_t Reserved83() = 0;
    virtual uint32_t GenerateKeyAndInitEncrypt2WithContext(const CSPContext* ctx,
                                                           const uint8_t* sbox, uint8_t* key,
                                                           uint8_t* iv, int32_t generateIV,
                                                           uint64_t* cipher) = 0;
    virtual uint32_t AgreeAndWrapKeyWithContext(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                                const DSTUPointRecord* point,
                                                const uint8_t* privateKey, const uint8_t* publicKey,
                                                int32_t standard, const uint8_t* sharedInfo,
                                                uint32_t sharedInfoLength, const uint8_t* hashSBox,
                                                const uint8_t* iv, const uint8_t* cipherSBox,
                                                const uint8_t* contentKey, uint8_t* wrapped) = 0;
    virtual uint32_t AgreeAndUnwrapKeyWithContext(
        const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
        const uint8_t* privateKey, const uint8_t* publicKey, int32_t standard,
        const uint8_t* sharedInfo, uint32_t sharedInfoLength, const uint8_t* hashSBox,
        const uint8_t* iv, const uint8_t* cipherSBox, const uint8_t* wrapped,
        uint8_t* contentKey) = 0;
    virtual uint32_t Encrypt2WithContext(const CSPContext* ctx, uint8_t* data, uint32_t length,
                                         const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                         int32_t reserved, int32_t generateIV) = 0;
    virtual uint32_t InitEncrypt2WithContext(const CSPContext* ctx, const uint8_t* sbox,
                                             const uint8_t* key, uint8_t* iv, int32_t reserved,
                                             int32_t generateIV, uint64_t* cipher) = 0;
    virtual uint32_t DerivePBKDF2KeyWithContext(const CSPContext* ctx, const uint8_t* password,
                                                uint32_t passwordLength, uint8_t* salt,
                                                uint32_t saltLength, int32_t generateSalt,
                                                uint32_t iterations, const uint8_t* sbox,
                                                const uint8_t* iv, uint8_t* key) = 0;
    virtual uint32_t DerivePKCS12KeyWithContext(const CSPContext* ctx, const uint8_t* password,
                                                uint32_t passwordLength, uint8_t* salt,
                                                uint32_t saltLength, int32_t generateSalt,
                                                uint32_t iterations, const uint8_t* sbox,
                                                const uint8_t* iv, uint8_t* key) = 0;

protected:
    ~IUACSP() = default;
};

// The provider's second interface, reached without a query at a fixed
// offset from the IUACSP pointer. Results are BOOL: non-zero is success.
struct IUACSPParams : IQmkInterface {
    // 3: a standard DSTU 4145 curve by basis and index (polynomial 0-9,
    // normal 0-4) with point->L set.
    virtual QMK_BOOL GetStandardCurve(int32_t isPolynomialBasis, uint32_t index,
                                      DSTUCurveRecord* curve, DSTUPointRecord* point) = 0;
    virtual QMK_BOOL ParamsReserved4() = 0;
    virtual QMK_BOOL ParamsReserved5() = 0;
    virtual QMK_BOOL ParamsReserved6() = 0;
    virtual QMK_BOOL ParamsReserved7() = 0;
    virtual QMK_BOOL ParamsReserved8() = 0;
    virtual QMK_BOOL ParamsReserved9() = 0;
    virtual QMK_BOOL ParamsReserved10() = 0;
    virtual QMK_BOOL ParamsReserved11() = 0;
    virtual QMK_BOOL ParamsReserved12() = 0;
    virtual QMK_BOOL ParamsReserved13() = 0;
    virtual QMK_BOOL ParamsReserved14() = 0;
    // 15: an S-box by index into sbox[64]; index 0 is the default S-box.
    virtual QMK_BOOL GetDefaultSBox(uint32_t index, uint8_t* sbox) = 0;

protected:
    ~IUACSPParams() = default;
};

// Byte offsets from the IUACSP pointer of a provider object.
constexpr size_t QMK_UACSP_PARAMS_OFFSET = 376;
constexpr size_t QMK_UACSP_DEFAULT_CONTEXT_OFFSET = 392;

// Head of the published provider layout: IUACSP at offset 0, then room up to
// the second interface.
struct UACSPLayoutHead : IUACSP {
protected:
    ~UACSPLayoutHead() = default;
    uint8_t layoutReserved_[QMK_UACSP_PARAMS_OFFSET - sizeof(void*)] = {};
};

// Base of a national provider object: IUACSP at offset 0, IUACSPParams at
// 376 and the uint64 default key context at 392, as the library reads them.
// A provider derives from it (first and only base) and implements the named
// slots; the reserved ones answer 9 (FALSE on the second interface).
class UACSPBase : public UACSPLayoutHead, public IUACSPParams {
public:
    // The default key context the library uses as {0, 0, value} where the
    // caller allows it; 0 means none.
    void SetDefaultKeyContext(uint64_t value) { defaultKeyContext_ = value; }
    uint64_t DefaultKeyContext() const { return defaultKeyContext_; }

    uint32_t Reserved3() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved4() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved12() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved13() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved14() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved17() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved21() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved23() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved34() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved35() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved36() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved52() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved53() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved54() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved55() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved56() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved57() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved58() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved59() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved60() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved61() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved62() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved64() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved69() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved75() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved79() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved81() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved82() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved83() override { return QMK_E_NOTSUPPORTED; }
    QMK_BOOL ParamsReserved4() override { return 0; }
    QMK_BOOL ParamsReserved5() override { return 0; }
    QMK_BOOL ParamsReserved6() override { return 0; }
    QMK_BOOL ParamsReserved7() override { return 0; }
    QMK_BOOL ParamsReserved8() override { return 0; }
    QMK_BOOL ParamsReserved9() override { return 0; }
    QMK_BOOL ParamsReserved10() override { return 0; }
    QMK_BOOL ParamsReserved11() override { return 0; }
    QMK_BOOL ParamsReserved12() override { return 0; }
    QMK_BOOL ParamsReserved13() override { return 0; }
    QMK_BOOL ParamsReserved14() override { return 0; }

protected:
    UACSPBase() = default;
    ~UACSPBase() = default;

private:
    [[maybe_unused]] uint64_t layoutReserved2_ = 0;  // 384
    uint64_t defaultKeyContext_ = 0;                 // 392
};

#endif
