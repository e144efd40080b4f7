// Interfaces of the national recipient infos of enveloped data: DSTU 4145
// key agreement (the standard scheme and the private-arc key-protection
// scheme) and RSA key transport.
//
// Identification kinds: 1 issuerAndSerialNumber from a name text, 4 the same
// from a name object (reported as 1), 2 a 32-byte key identifier, 3 (key
// agreement) the originator's public key, or a primitive [0] key
// identifier of a recipient. The `issuer` argument is a qmk_wchar_t text
// for kind 1 and an X509Name interface for kind 4. Issuer texts follow
// ICMSIssuerAndSerial::GetIssuerText (size query, at most 2,048 units).
#ifndef QMK_NATIONAL_RECIPIENTS_H
#define QMK_NATIONAL_RECIPIENTS_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAKeyAgreeRecipInfo = 4194;
constexpr int32_t QMK_IID_IUAKeyTransRecipInfo = 4212;

// Identification kinds of this header.
constexpr int32_t QMK_RID_ISSUER_TEXT = 1;
constexpr int32_t QMK_RID_KEY_ID = 2;
constexpr int32_t QMK_RID_ORIGINATOR_KEY = 3;    // key agreement's originator
constexpr int32_t QMK_RID_KEY_ID_PRIMITIVE = 3;  // key agreement's recipient
constexpr int32_t QMK_RID_ISSUER_NAME = 4;

constexpr uint32_t QMK_CONTENT_KEY_BYTES = 32;

// The key-agreement recipient info (class 0x1338, id 4194), also
// IUACSPCtxHolder (4215) and ICMSKeyAgreeRecipInfo (1028). Keys are 76-byte
// DSTU 4145 values; a keyBits of 0 hands the provider a null private key
// (its own or the context's).
struct IUAKeyAgreeRecipInfo : IQmkInterface {
    // 3: the originator: kind 1 (issuer text and serial), 2 (key id) or 3
    // (public key and its bits; the .1.1 algorithm forms reversed); 259 for
    // another key algorithm, 260 for a key above 608 bits.
    virtual uint32_t GetOriginator(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size,
                                   uint8_t* serial, uint8_t* keyId, uint8_t* publicKey,
                                   uint32_t* bits) = 0;
    // 4: the originator of that kind (any other than 1, 2, 4: the public
    // key, its algorithm by the basis of keyParams).
    virtual uint32_t SetOriginator(int32_t kind, const void* issuer, const uint8_t* serial,
                                   const uint8_t* keyId, const uint8_t* publicKey, uint32_t bits,
                                   IUADSTU4145Params* keyParams) = 0;
    // 5: 64 random bytes become the UKM; 10 when the provider refuses.
    virtual uint32_t GenerateUKM() = 0;
    virtual uint32_t RemoveUKM() = 0;                                    // 6
    virtual uint32_t GetRecipientEncryptedKeyCount(int32_t* count) = 0;  // 7
    // 8: the identifier of recipient `index`: kind 1 (issuer text, serial)
    // or 2 (key id, either form).
    virtual uint32_t GetRecipientEncryptedKeyRID(int32_t index, int32_t* kind,
                                                 qmk_wchar_t* issuerText, uint32_t* size,
                                                 uint8_t* serial, uint8_t* keyId) = 0;
    // 9: agrees, derives and wraps contentKey for one recipient (standard
    // scheme) and appends it; 10 when the provider refuses, 2 for a ridKind
    // outside 1-4.
    virtual uint32_t AddRecipient(const uint8_t* contentKey, const uint8_t* originatorKey,
                                  int32_t keyBits, const uint8_t* recipientKey, int32_t reserved,
                                  IUADSTU4145Params* recipientParams, int32_t standardFlag,
                                  int32_t ridKind, const void* issuer, const uint8_t* serial,
                                  const uint8_t* keyId) = 0;
    // 10: the private-arc scheme for one recipient by issuer and serial.
    virtual uint32_t AddRecipientPrivate(const uint8_t* contentKey, const uint8_t* originatorKey,
                                         int32_t keyBits, const uint8_t* recipientKey,
                                         int32_t reserved, IUAECDHParams* params,
                                         const qmk_wchar_t* issuerText, const uint8_t* serial) = 0;
    // 11: unwraps recipient `index`'s key into contentKey[32] (untouched on
    // failure); 259 for another algorithm or a key not 44 bytes, 10 when the
    // provider refuses (a wrong key or a changed wrapped key).
    virtual uint32_t DecryptKey(int32_t index, const uint8_t* key, int32_t keyBits,
                                const uint8_t* originatorKey, int32_t reserved,
                                IUADSTU4145Params* keyParams, uint8_t* contentKey) = 0;
    // 12: the private-arc scheme's inverse for the first recipient.
    virtual uint32_t DecryptKeyPrivate(const uint8_t* key, int32_t keyBits, IUAECDHParams* params,
                                       const uint8_t* originatorKey, uint8_t* contentKey) = 0;
    virtual uint32_t RemoveRecipientEncryptedKey(int32_t index) = 0;  // 13
    virtual uint32_t RemoveAllRecipientEncryptedKeys() = 0;           // 14
    // 15: *out 1 for the private-arc scheme, else 0.
    virtual uint32_t IsPrivateScheme(int32_t* out) = 0;

protected:
    ~IUAKeyAgreeRecipInfo() = default;
};

// The key-transport recipient info (id 4212), also ICMSKeyTransRecipInfo
// (1038): RSA encipherment of the content key.
struct IUAKeyTransRecipInfo : IQmkInterface {
    // 3: kind 1 (issuer text when both given, serial when given) or 2 (key
    // id when given); 259 for another identifier.
    virtual uint32_t GetRecipientID(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size,
                                    uint8_t* serial, uint8_t* keyId) = 0;
    // 4: kinds 1, 2 and 4; 259 for another.
    virtual uint32_t SetRecipientID(int32_t kind, const void* issuer, const uint8_t* serial,
                                    const uint8_t* keyId) = 0;
    // 5: the content key enciphered into rsa->keyBits / 8 bytes under
    // {rsaEncryption, NULL}; 10 when the provider refuses.
    virtual uint32_t EncryptKey(const uint8_t* contentKey, uint32_t keyLength,
                                const uint8_t* rsaPublicKey, const RSACallRecord* rsa) = 0;
    // 6: the deciphered key into keyOut (untouched on failure); 259 for
    // another algorithm, 258 for an encrypted key not keyBits / 8 bytes or a
    // deciphered key not expectedLength bytes, 10 when the provider refuses.
    virtual uint32_t DecryptKey(const uint8_t* rsaPrivateKey, const RSACallRecord* rsa,
                                uint8_t* keyOut, int32_t expectedLength) = 0;

protected:
    ~IUAKeyTransRecipInfo() = default;
};

#endif
