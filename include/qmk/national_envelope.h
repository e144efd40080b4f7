// Interfaces of the national EnvelopedData and of its recipient infos.
#ifndef QMK_NATIONAL_ENVELOPE_H
#define QMK_NATIONAL_ENVELOPE_H

#include <stdint.h>

#include "qmk/cms.h"
#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAEnvelopedData = 4117;
constexpr int32_t QMK_IID_IUARecipientInfo = 1320;
constexpr int32_t QMK_IID_IUACertChoice = 1299;
constexpr int32_t QMK_IID_IUACRLChoice = 1300;

// An originator certificate (id 1299): a national certificate or another
// certificate format ([2] or [3]).
struct IUACertChoice : IQmkInterface {
    // 3: 1 for a national certificate, 2 for another format.
    virtual uint32_t GetType(int32_t* type) = 0;
    // 4: the certificate as IUACertificateEx; 259 for another format.
    virtual uint32_t GetCertificate(void** out) = 0;
    // 5: the certificate (shared) becomes the selection; 2 for one that is
    // not national.
    virtual uint32_t SetCertificate(IQmkInterface* certificate) = 0;

protected:
    ~IUACertChoice() = default;
};

// An originator CRL (id 1300): a national CRL or another format ([1]).
struct IUACRLChoice : IQmkInterface {
    // 3: 1 for a national CRL, 2 for another format.
    virtual uint32_t GetType(int32_t* type) = 0;
    // 4: the CRL as IUACRLEx; 259 for another format.
    virtual uint32_t GetCRL(void** out) = 0;
    // 5: the CRL (shared) becomes the selection; 2 for one that is not
    // national.
    virtual uint32_t SetCRL(IQmkInterface* crl) = 0;

protected:
    ~IUACRLChoice() = default;
};

// The national RecipientInfo (id 1320): the slots of ICMSRecipientInfo in
// the same order; its alternatives are the national key-transport and
// key-agreement recipient infos.
struct IUARecipientInfo : IQmkInterface {
    virtual uint32_t GetType(int32_t* type) = 0;                     // 3
    virtual uint32_t GetKeyTransRecipInfo(void** out) = 0;           // 4
    virtual uint32_t SetKeyTransRecipInfo(IQmkInterface* ktri) = 0;  // 5
    virtual uint32_t GetKeyAgreeRecipInfo(void** out) = 0;           // 6
    virtual uint32_t SetKeyAgreeRecipInfo(IQmkInterface* kari) = 0;  // 7

protected:
    ~IUARecipientInfo() = default;
};

// The national EnvelopedData (id 4117). Slots 3 and 4 are Encode and Decode
// of IUAType. Recipient infos are national key-transport and key-agreement
// ones, whatever way they came in.
//
// Content ciphers work in place: the library never changes a length. For
// the CBC kinds (Triple-DES, AES) the host pads the content itself
// (PKCS #7) and feeds pieces that are multiples of the block size; the
// provider runs CBC without padding.
//
// Key agreement (DSTU 4145, GOST 28147 content only; 2 when no GOST 28147
// content key is held): recipients on the originator's curve share one
// recipient info on the originator's static key while they use its
// key-encryption algorithm; a recipient needing another one, one on
// another curve, and every one after SetAlwaysEphemeral(1) gets a
// recipient info of its own (the last two with a fresh ephemeral key). The
// shared recipient info is the one made after the last SetOriginator while
// it stays in the list: removals and decodes never send a key to another.
struct IUAEnvelopedData : IUAType {
    // 5: SetOriginator with issuer kind 1 (QMK_RID_ISSUER_TEXT).
    virtual uint32_t SetOriginatorByText(const uint8_t* key, int32_t keyBits,
                                         const qmk_wchar_t* issuerText, const uint8_t* serial,
                                         IUADSTU4145Params* keyParams) = 0;               // 5
    virtual uint32_t InitEncryptPrivateCipher(const uint8_t* sbox, uint8_t* keyOut) = 0;  // 6
    virtual uint32_t InitEncryptGOST(int32_t kind, const uint8_t* sbox,
                                     uint8_t* keyOut) = 0;  // 7
    virtual uint32_t EncryptUpdate(ByteBuffer* data) = 0;   // 8
    virtual uint32_t EncryptFinal() = 0;                    // 9
    // 10: finds the recipient by issuer text and serial or key id, unwraps
    // the content key and opens the decryption; a recipient info on the
    // originator's certificate is searched only when originatorKey is given.
    // 2 when nothing matches.
    virtual uint32_t OpenKeyAgree(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                  const uint8_t* keyId, const uint8_t* key, int32_t keyBits,
                                  IUADSTU4145Params* keyParams, const uint8_t* originatorKey,
                                  int32_t originatorKeyBits) = 0;  // 10
    // 11: the same for a private-arc recipient (one-key recipient infos on
    // the originator's certificate, opened with originatorKey).
    virtual uint32_t OpenKeyAgreePrivate(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                         const uint8_t* key, int32_t keyBits,
                                         IUADSTU4145Params* keyParams, const uint8_t* originatorKey,
                                         int32_t reserved,
                                         uint8_t* sbox) = 0;                                // 11
    virtual uint32_t InitDecrypt(int32_t* kindOut, const uint8_t* key, uint8_t* sbox) = 0;  // 12
    virtual uint32_t DecryptUpdate(ByteBuffer* data) = 0;                                   // 13
    virtual uint32_t DecryptFinal() = 0;                                                    // 14
    virtual uint32_t GetOriginatorCertificateCount(int32_t* count) = 0;                     // 15
    virtual uint32_t GetOriginatorCertificateType(int32_t index, int32_t* type) = 0;        // 16
    virtual uint32_t GetOriginatorCertificate(int32_t index, void** out) = 0;               // 17
    virtual uint32_t AddOriginatorCertificate(IQmkInterface* certificate) = 0;              // 18
    virtual uint32_t RemoveOriginatorCertificate(int32_t index) = 0;                        // 19
    virtual uint32_t RemoveAllOriginatorCertificates() = 0;                                 // 20
    virtual uint32_t GetOriginatorCRLCount(int32_t* count) = 0;                             // 21
    virtual uint32_t GetOriginatorCRLType(int32_t index, int32_t* type) = 0;                // 22
    virtual uint32_t GetOriginatorCRL(int32_t index, void** out) = 0;                       // 23
    virtual uint32_t AddOriginatorCRL(IQmkInterface* crl) = 0;                              // 24
    virtual uint32_t RemoveOriginatorCRL(int32_t index) = 0;                                // 25
    virtual uint32_t RemoveAllOriginatorCRLs() = 0;                                         // 26
    virtual uint32_t GetRecipientInfoCount(int32_t* count) = 0;                             // 27
    // 28: the recipient info as IUAKeyAgreeRecipInfo.
    virtual uint32_t GetKeyAgreeRecipientInfo(int32_t index, void** out) = 0;
    // 29: appended and shared; 2 for one that is not national.
    virtual uint32_t AddKeyAgreeRecipientInfo(IQmkInterface* kari) = 0;
    virtual uint32_t AddKeyAgreeRecipientByText(const qmk_wchar_t* issuerText,
                                                const uint8_t* serial, const uint8_t* recipientKey,
                                                int32_t reserved,
                                                IUADSTU4145Params* recipientParams,
                                                int32_t standardFlag) = 0;  // 30
    virtual uint32_t AddKeyAgreeRecipientPrivate(const qmk_wchar_t* issuerText,
                                                 const uint8_t* serial, const uint8_t* recipientKey,
                                                 int32_t reserved,
                                                 IUADSTU4145Params* recipientParams) = 0;  // 31
    virtual uint32_t RemoveRecipientInfo(int32_t index) = 0;                               // 32
    virtual uint32_t RemoveAllRecipientInfos() = 0;                                        // 33
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;                         // 34
    virtual uint32_t SetContentType(const char* oid) = 0;                                  // 35
    virtual uint32_t HasEncryptedContent(int32_t* present) = 0;                            // 36
    // 37: the enciphered octets in a new buffer.
    virtual uint32_t GetEncryptedContent(ByteBuffer* out) = 0;
    virtual uint32_t SetEncryptedContent(const ByteBuffer* in) = 0;     // 38
    virtual uint32_t AppendEncryptedContent(const ByteBuffer* in) = 0;  // 39
    virtual uint32_t RemoveEncryptedContent() = 0;                      // 40
    // 41: 1 for the two GOST 28147 kinds, 0 for the other five, 259 for an
    // unknown content-encryption algorithm.
    virtual uint32_t IsNationalCipher(int32_t* out) = 0;
    virtual uint32_t SetAlwaysEphemeral(int32_t flag) = 0;  // 42
    // 43: the 64-bit encoding (external content left out) in a new buffer;
    // `total` is the message's length with the content in place.
    virtual uint32_t Encode64(ByteBuffer* out, uint64_t* total) = 0;
    // 44: decodes in streaming mode (see DecodeToContent).
    virtual uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                              uint64_t* needed) = 0;
    // 45: encryptedContent present and external with that declared length.
    virtual uint32_t SetEncryptedContentStreamLength(uint64_t length) = 0;
    // 46: decodes up to the encryptedContent header: 262 there (with the
    // content length), 261 and the bytes needed when `in` ends first.
    virtual uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength, uint32_t* used,
                                     uint64_t* used64, uint64_t* needed) = 0;
    virtual uint32_t AddKeyAgreeRecipient(int32_t ridKind, const void* issuer,
                                          const uint8_t* serial, const uint8_t* keyId,
                                          const uint8_t* recipientKey, int32_t reserved,
                                          IUADSTU4145Params* recipientParams,
                                          int32_t standardFlag) = 0;  // 47
    virtual uint32_t RegenerateSessionKey() = 0;                      // 48
    // 49: the originator's static key (keyBits 0: the provider's key) and
    // certificate identity (issuer kind 1 text of at most 1,025 units, or 4
    // a name object, kept); a new shared recipient info follows. Checked
    // before anything changes.
    virtual uint32_t SetOriginator(const uint8_t* key, int32_t keyBits, int32_t issuerKind,
                                   const void* issuer, const uint8_t* serial,
                                   IUADSTU4145Params* keyParams) = 0;  // 49
    // 50: appended and shared; 2 for one that is not national.
    virtual uint32_t AddKeyTransRecipientInfo(IQmkInterface* ktri) = 0;
    virtual uint32_t InitEncryptInternational(int32_t kind, uint8_t* keyOut) = 0;  // 51
    virtual uint32_t AddKeyTransRecipient(int32_t ridKind, const void* issuer,
                                          const uint8_t* serial, const uint8_t* keyId,
                                          const uint8_t* rsaPublicKey,
                                          const RSACallRecord* rsa) = 0;  // 52
    // 53: QMK_CMS_RECIPIENT_KEY_TRANS or QMK_CMS_RECIPIENT_KEY_AGREE.
    virtual uint32_t GetRecipientInfoType(int32_t index, int32_t* type) = 0;
    // 54: the recipient info as IUAKeyTransRecipInfo.
    virtual uint32_t GetKeyTransRecipientInfo(int32_t index, void** out) = 0;
    virtual uint32_t OpenKeyTransport(const qmk_wchar_t* issuerText, const uint8_t* serial,
                                      const uint8_t* keyId, const uint8_t* rsaPrivateKey,
                                      const RSACallRecord* rsa) = 0;  // 55
    // 56: 1 for Triple-DES and the AES kinds, 0 for the GOST 28147 kinds,
    // 259 for an unknown content-encryption algorithm.
    virtual uint32_t IsInternationalCipher(int32_t* out) = 0;
    // 57: the content cipher kind 1-7 of the content-encryption algorithm
    // (QMK_ENVELOPE_*); 259 for any other.
    virtual uint32_t GetCipherKind(int32_t* kind) = 0;

protected:
    ~IUAEnvelopedData() = default;
};

// Content cipher kinds.
constexpr int32_t QMK_ENVELOPE_GOST28147 = 1;
constexpr int32_t QMK_ENVELOPE_GOST28147_MODE2 = 2;
constexpr int32_t QMK_ENVELOPE_PRIVATE_CIPHER = 3;
constexpr int32_t QMK_ENVELOPE_TDES_CBC = 4;
constexpr int32_t QMK_ENVELOPE_AES128_CBC = 5;
constexpr int32_t QMK_ENVELOPE_AES192_CBC = 6;
constexpr int32_t QMK_ENVELOPE_AES256_CBC = 7;

#endif
