// The international-algorithm crypto provider that the host registers with
// IQmkFormats::SetIntlCSP: SHA-1/2, RSA PKCS #1 v1.5, ECDSA, Triple-DES, AES,
// RC2 and the PKCS #5 and PKCS #12 password schemes. Every slot keeps its
// number; unnamed slots are reserved entries. Results are 0 on success.
//
// Shared arguments: hash sizes in bits (160, 224, 256, 384, 512); RSA numbers
// 600-byte big-endian right-aligned fields (public key block 1200 bytes,
// private 4800, signature 600); ECDSA private keys 76 bytes, public keys the
// encoded point right-aligned in 152 bytes, signatures r then s in two
// 76-byte halves; cipher and hash states opaque 64-bit handles (0 = none).
// A null private key asks for the provider's own key.
#ifndef QMK_INTLCSP_H
#define QMK_INTLCSP_H

#include <stddef.h>
#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/types.h"

struct IIntlCSP : IQmkInterface {
    virtual uint32_t Reserved3() = 0;
    virtual uint32_t Reserved4() = 0;
    // 5: `length` random bytes into out.
    virtual uint32_t GenerateRandom(uint8_t* out, uint32_t length) = 0;
    virtual uint32_t Reserved6() = 0;
    virtual uint32_t Reserved7() = 0;
    virtual uint32_t Reserved8() = 0;
    virtual uint32_t Reserved9() = 0;
    virtual uint32_t Reserved10() = 0;
    // 11: SHA-1 or SHA-2 of data into hash (hashBits / 8 bytes).
    virtual uint32_t Hash(const uint8_t* data, uint32_t length, uint32_t hashBits,
                          uint8_t* hash) = 0;
    // 12: PKCS #1 v1.5 signature of hash, right-aligned in signature[600].
    virtual uint32_t SignRSA(const uint8_t* hash, const RSACallRecord* rsa,
                             const uint8_t* privateKey, uint8_t* signature) = 0;
    // 13: 0 when signature[600] is valid for hash and publicKey[1200].
    virtual uint32_t VerifyRSA(const uint8_t* hash, const RSACallRecord* rsa,
                               const uint8_t* publicKey, const uint8_t* signature) = 0;
    // 14: PKCS #1 v1.5 encryption of key[keyLength] into out (keyBits / 8 bytes).
    virtual uint32_t EncryptRSAKey(const uint8_t* key, uint32_t keyLength, const RSACallRecord* rsa,
                                   const uint8_t* publicKey, uint8_t* out) = 0;
    // 15: deciphers data[*length] in place; *length becomes the key length.
    // useKey 0 asks for the provider's own key.
    virtual uint32_t DecryptRSAKey(uint8_t* data, uint32_t* length, const RSACallRecord* rsa,
                                   const uint8_t* privateKey, int32_t useKey) = 0;
    // 16: 0 when the recipient's RSA key of this size may be used; issuer is
    // the recipient's issuer as the caller gives it, serial 20 bytes.
    virtual uint32_t CheckRSAPublicKey(const RSACallRecord* rsa, const void* issuer,
                                       const uint8_t* serial) = 0;
    // 17: 0 when the capability *code is offered.
    virtual uint32_t QueryCapability(const uint64_t* code, void* reserved1, void* reserved2) = 0;
    virtual uint32_t Reserved18() = 0;
    virtual uint32_t Reserved19() = 0;
    virtual uint32_t Reserved20() = 0;
    virtual uint32_t Reserved21() = 0;
    virtual uint32_t Reserved22() = 0;
    virtual uint32_t Reserved23() = 0;
    // 24: ECDSA signature of hash (hashBits / 8 bytes) into rs[152].
    virtual uint32_t SignECDSA(uint32_t hashBits, const uint8_t* hash, const ECDSACallRecord* ec,
                               const uint8_t* privateKey, uint8_t* rs) = 0;
    // 25: 0 when rs[152] is valid for hash and publicKey[152].
    virtual uint32_t VerifyECDSA(uint32_t hashBits, const uint8_t* hash, const ECDSACallRecord* ec,
                                 const uint8_t* publicKey, const uint8_t* rs) = 0;
    virtual uint32_t Reserved26() = 0;
    virtual uint32_t Reserved27() = 0;
    virtual uint32_t Reserved28() = 0;
    virtual uint32_t Reserved29() = 0;
    virtual uint32_t Reserved30() = 0;
    virtual uint32_t Reserved31() = 0;
    virtual uint32_t Reserved32() = 0;
    virtual uint32_t Reserved33() = 0;
    virtual uint32_t Reserved34() = 0;
    virtual uint32_t Reserved35() = 0;
    // 36: Triple-DES CBC deciphering in place, no padding removed.
    virtual uint32_t DecryptTDES(uint8_t* data, uint32_t length, const uint8_t* key24,
                                 const uint8_t* iv8, void* reserved1, void* reserved2) = 0;
    virtual uint32_t Reserved37() = 0;
    virtual uint32_t Reserved38() = 0;
    virtual uint32_t Reserved39() = 0;
    virtual uint32_t Reserved40() = 0;
    virtual uint32_t Reserved41() = 0;
    virtual uint32_t Reserved42() = 0;
    // 43-45: hashing in steps; HashFinal disposes of the state and sets it to 0.
    virtual uint32_t HashInit(uint32_t hashBits, uint64_t* state) = 0;
    virtual uint32_t HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) = 0;
    virtual uint32_t HashFinal(uint8_t* hash, uint64_t* state) = 0;
    // 46: Triple-DES CBC enciphering of data[paddedLength] (a multiple of 8)
    // in place; *length receives the enciphered length.
    virtual uint32_t EncryptTDES(uint8_t* data, uint32_t paddedLength, const uint8_t* key24,
                                 const uint8_t* iv8, void* reserved1, void* reserved2,
                                 uint32_t* length) = 0;
    // 47: PKCS #12 pbeWithSHAAnd40BitRC2-CBC of data[*length] in place, with
    // PKCS #7 padding up to capacity; a new salt when generateSalt is 1.
    virtual uint32_t EncryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t capacity,
                                      uint32_t keyBytes, const uint8_t* password,
                                      uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                                      int32_t generateSalt, uint32_t iterations) = 0;
    // 48: the inverse of slot 47; *length loses the padding.
    virtual uint32_t DecryptPKCS12RC2(uint8_t* data, uint32_t* length, uint32_t keyBytes,
                                      const uint8_t* password, uint32_t passwordLength,
                                      const uint8_t* salt, uint32_t saltLength,
                                      uint32_t iterations) = 0;
    // 49-50: the same for pbeWithSHAAnd3-KeyTripleDES-CBC.
    virtual uint32_t EncryptPKCS12TDES(uint8_t* data, uint32_t* length, uint32_t capacity,
                                       const uint8_t* password, uint32_t passwordLength,
                                       uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                       uint32_t iterations) = 0;
    virtual uint32_t DecryptPKCS12TDES(uint8_t* data, uint32_t* length, const uint8_t* password,
                                       uint32_t passwordLength, const uint8_t* salt,
                                       uint32_t saltLength, uint32_t iterations) = 0;
    // 51: the PKCS #12 HMAC-SHA-1 MAC of data into mac[20].
    virtual uint32_t ComputePKCS12Mac(const uint8_t* data, uint32_t length, const uint8_t* password,
                                      uint32_t passwordLength, uint8_t* salt, uint32_t saltLength,
                                      int32_t generateSalt, uint32_t iterations, uint8_t* mac) = 0;
    // 52: 0 when mac[20] matches.
    virtual uint32_t VerifyPKCS12Mac(const uint8_t* data, uint32_t length, const uint8_t* password,
                                     uint32_t passwordLength, const uint8_t* salt,
                                     uint32_t saltLength, uint32_t iterations,
                                     const uint8_t* mac) = 0;
    // 53: the modulus of the provider's own RSA key into modulus[600].
    virtual uint32_t GetRSAModulus(void* reserved1, void* reserved2, uint8_t* modulus) = 0;
    virtual uint32_t Reserved54() = 0;
    virtual uint32_t Reserved55() = 0;
    // 56: PBKDF2 with HMAC-SHA-1 into key24[24]; a new salt when generateSalt is 1.
    virtual uint32_t DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength,
                                     uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                     uint32_t iterations, uint8_t* key24) = 0;
    virtual uint32_t Reserved57() = 0;
    // 58-63: Triple-DES CBC without padding, in place, in steps.
    virtual uint32_t GenerateKeyAndInitEncryptTDES(uint8_t* key24, uint8_t* iv8, int32_t generateIV,
                                                   uint64_t* cipher) = 0;
    virtual uint32_t EncryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseEncryptTDES(uint64_t* cipher) = 0;
    virtual uint32_t InitDecryptTDES(const uint8_t* key24, const uint8_t* iv8,
                                     uint64_t* cipher) = 0;
    virtual uint32_t DecryptUpdateTDES(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseDecryptTDES(uint64_t* cipher) = 0;
    // 64-69: AES CBC (128, 192 or 256 key bits) the same way.
    virtual uint32_t GenerateKeyAndInitEncryptAES(uint8_t* key, uint32_t keyBits, uint8_t* iv16,
                                                  int32_t generateIV, uint64_t* cipher) = 0;
    virtual uint32_t EncryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseEncryptAES(uint64_t* cipher) = 0;
    virtual uint32_t InitDecryptAES(const uint8_t* key, uint32_t keyBits, const uint8_t* iv16,
                                    uint64_t* cipher) = 0;
    virtual uint32_t DecryptUpdateAES(uint8_t* data, uint32_t length, uint64_t* cipher) = 0;
    virtual uint32_t CloseDecryptAES(uint64_t* cipher) = 0;

protected:
    ~IIntlCSP() = default;
};

// The provider's second interface, reached without a query at a fixed
// offset from the IIntlCSP pointer. Results are BOOL: non-zero is success.
struct IIntlCSPCurves : IQmkInterface {
    virtual QMK_BOOL CurvesReserved3() = 0;
    virtual QMK_BOOL CurvesReserved4() = 0;
    virtual QMK_BOOL CurvesReserved5() = 0;
    virtual QMK_BOOL CurvesReserved6() = 0;
    virtual QMK_BOOL CurvesReserved7() = 0;
    virtual QMK_BOOL CurvesReserved8() = 0;
    // 9: the RSA parameter set at index: its key size and id.
    virtual QMK_BOOL GetRSAParamSet(uint32_t index, int32_t* bits, int32_t* id, void* reserved1,
                                    void* reserved2) = 0;
    virtual QMK_BOOL CurvesReserved10() = 0;
    virtual QMK_BOOL CurvesReserved11() = 0;
    virtual QMK_BOOL CurvesReserved12() = 0;
    virtual QMK_BOOL CurvesReserved13() = 0;
    virtual QMK_BOOL CurvesReserved14() = 0;
    virtual QMK_BOOL CurvesReserved15() = 0;
    // 16: the named curve at index.
    virtual QMK_BOOL GetCurve(uint32_t index, ECCurveRecord* curve) = 0;
    // 17: its object identifier as dotted text with the terminating zero;
    // oid holds QMK_INTLCSP_OID_CHARS characters.
    virtual QMK_BOOL GetCurveOID(uint32_t index, void* reserved1, void* reserved2, void* reserved3,
                                 char* oid) = 0;
    // 18: the index of the named curve with this object identifier.
    virtual QMK_BOOL FindCurve(const char* oid, uint32_t* index) = 0;

protected:
    ~IIntlCSPCurves() = default;
};

constexpr uint32_t QMK_INTLCSP_OID_CHARS = 128;

// Byte offset of IIntlCSPCurves from the IIntlCSP pointer.
constexpr size_t QMK_INTLCSP_CURVES_OFFSET = 864;

// Head of the published provider layout: IIntlCSP at offset 0, then room up
// to the second interface.
struct IntlCSPLayoutHead : IIntlCSP {
protected:
    ~IntlCSPLayoutHead() = default;
    uint8_t layoutReserved_[QMK_INTLCSP_CURVES_OFFSET - sizeof(void*)] = {};
};

// Base of an international provider object: IIntlCSP at offset 0 and
// IIntlCSPCurves at 864, as the library reads them. A provider derives from
// it (first and only base) and implements the named slots; the reserved ones
// answer 9 (FALSE on the second interface).
class IntlCSPBase : public IntlCSPLayoutHead, public IIntlCSPCurves {
public:
    uint32_t Reserved3() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved4() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved6() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved7() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved8() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved9() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved10() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved18() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved19() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved20() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved21() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved22() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved23() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved26() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved27() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved28() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved29() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved30() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved31() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved32() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved33() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved34() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved35() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved37() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved38() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved39() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved40() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved41() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved42() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved54() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved55() override { return QMK_E_NOTSUPPORTED; }
    uint32_t Reserved57() override { return QMK_E_NOTSUPPORTED; }
    QMK_BOOL CurvesReserved3() override { return 0; }
    QMK_BOOL CurvesReserved4() override { return 0; }
    QMK_BOOL CurvesReserved5() override { return 0; }
    QMK_BOOL CurvesReserved6() override { return 0; }
    QMK_BOOL CurvesReserved7() override { return 0; }
    QMK_BOOL CurvesReserved8() override { return 0; }
    QMK_BOOL CurvesReserved10() override { return 0; }
    QMK_BOOL CurvesReserved11() override { return 0; }
    QMK_BOOL CurvesReserved12() override { return 0; }
    QMK_BOOL CurvesReserved13() override { return 0; }
    QMK_BOOL CurvesReserved14() override { return 0; }
    QMK_BOOL CurvesReserved15() override { return 0; }

protected:
    IntlCSPBase() = default;
    ~IntlCSPBase() = default;
};

#endif
