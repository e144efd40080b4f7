// The national PKCS #12 file: the PFX (IUAPFX) that stores safes in the
// clear or under a password and guards them with a password MAC, the safe
// contents (IUASafeContents) with their key, certificate and CRL bags, and
// the safe bag (IUASafeBag).
//
// Choices for new files:
// - Encrypted safes: national (PBES2 with GOST 28147) is the strong one.
//   The standard one is PKCS #12 pbeWithSHAAnd3-KeyTripleDES-CBC, weak
//   (SHA-1 derivation, 64-bit block) but what other software opens. Files
//   with 40-bit RC2 safes (what older software writes) are read; RC2-40 can
//   be searched exhaustively and is never written here.
// - MAC: national (HMAC-GOST 34.311, 32-byte salt and MAC) or standard
//   (HMAC-SHA-1, 20 bytes), both 10000 iterations. Verification of a
//   national MAC that fails is tried once more with the password and salt
//   cut to 32 bytes each, as files of older software need; that second
//   attempt accepts a password that agrees with the right one in its first
//   32 bytes.
// Passwords are code-page-1251 text, converted to UTF-16 big-endian with
// its terminating zero (UTF-8 for the national encrypted safes).
#ifndef QMK_NATIONAL_PFX_H
#define QMK_NATIONAL_PFX_H

#include <stdint.h>

#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/national_protect.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUASafeBag = 0x523;         // 1315
constexpr int32_t QMK_IID_IUASafeContents = 0x1069;   // 4201
constexpr int32_t QMK_IID_IUAPFX = 0x1070;            // 4208

// A SafeBag whose attributes are national attributes (id 1315): the slots
// of IPKCS12SafeBag in the same order; attributes come out as IUAAttribute.
struct IUASafeBag : IQmkInterface {
    virtual uint32_t GetBagId(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetBagId(const char* oid) = 0;           // 4
    virtual uint32_t GetBagValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                   void** out) = 0;         // 5
    virtual uint32_t SetBagValue(IQmkInterface* object) = 0;  // 6
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;   // 7
    // 8: the attribute as IUAAttribute.
    virtual uint32_t GetAttribute(int32_t index, void** out) = 0;
    // 9: FindAttribute, then GetAttribute.
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, void** out) = 0;
    virtual uint32_t CountAttributes(const char* oid, int32_t* count) = 0;                   // 10
    virtual uint32_t FindAttribute(const char* oid, int32_t occurrence, int32_t* index) = 0;  // 11
    // 12: appended and shared; 2 for an attribute that is not national.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;
    virtual uint32_t RemoveAttribute(int32_t index) = 0;  // 13
    virtual uint32_t RemoveAllAttributes() = 0;           // 14

protected:
    ~IUASafeBag() = default;
};

// SafeContents (id 4201): shrouded key bags (a protected private key with
// an optional localKeyId), certificate bags and CRL bags. Slots 3 and 4 are
// those of IUAType. Indexes count the bags of the one kind, from 0; 8 when
// there is no bag of that kind at that index.
struct IUASafeContents : IUAType {
    virtual uint32_t GetKeyBagCount(int32_t* count) = 0;  // 5
    // 6: each output may be null; hasKeyId 1 when the bag has a localKeyId
    // (keyId then receives it); 259 for more than one.
    virtual uint32_t GetKeyBag(int32_t index, IUAEncPrivKeyInfo** key, int32_t* hasKeyId,
                               IUAPublicKeyID** keyId) = 0;
    // 7: the protected key's DER becomes the bag value; keyId may be null.
    virtual uint32_t AddKeyBag(IQmkInterface* key, IQmkInterface* keyId) = 0;
    virtual uint32_t RemoveKeyBag(int32_t index) = 0;       // 8
    virtual uint32_t RemoveAllKeyBags() = 0;                // 9
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;  // 10
    // 11: a new certificate as IUACertificateEx; 259 for a certificate bag
    // of another certificate type or with attributes inside.
    virtual uint32_t GetCertificate(int32_t index, void** out) = 0;
    // 12: with a localKeyId from the certificate's subject key identifier
    // when it has one.
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;
    virtual uint32_t RemoveCertificate(int32_t index) = 0;  // 13
    virtual uint32_t RemoveAllCertificates() = 0;           // 14
    virtual uint32_t GetCRLCount(int32_t* count) = 0;       // 15
    // 16: a new CRL as IUACRLEx; 259 as for certificates.
    virtual uint32_t GetCRL(int32_t index, void** out) = 0;
    virtual uint32_t AddCRL(IQmkInterface* crl) = 0;    // 17
    virtual uint32_t RemoveCRL(int32_t index) = 0;      // 18
    virtual uint32_t RemoveAllCRLs() = 0;               // 19

protected:
    ~IUASafeContents() = default;
};

// The PKCS #12 PFX (id 4208). Slots 3 and 4 are those of IUAType. The
// safe counts give 259 unless the authSafe is id-data; indexes count the
// safes of the one kind, from 0.
struct IUAPFX : IUAType {
    virtual uint32_t GetDataSafeCount(int32_t* count) = 0;                       // 5
    virtual uint32_t GetDataSafe(int32_t index, IUASafeContents** out) = 0;      // 6
    virtual uint32_t AddDataSafe(IQmkInterface* safeContents) = 0;              // 7
    virtual uint32_t RemoveDataSafe(int32_t index) = 0;                         // 8
    virtual uint32_t RemoveAllDataSafes() = 0;                                  // 9
    virtual uint32_t GetEncryptedSafeCount(int32_t* count) = 0;                 // 10
    // 11: 10 for a wrong password the provider notices.
    virtual uint32_t GetEncryptedSafe(int32_t index, const char* password,
                                      IUASafeContents** out) = 0;
    // 12: national non-zero: PBES2 with GOST 28147 under the provider's
    // default S-box; 0: PKCS #12 Triple-DES.
    virtual uint32_t AddEncryptedSafe(int32_t national, const char* password,
                                      IQmkInterface* safeContents) = 0;
    virtual uint32_t RemoveEncryptedSafe(int32_t index) = 0;  // 13
    virtual uint32_t RemoveAllEncryptedSafes() = 0;           // 14
    // 15: the MAC over the safes held now (national non-zero: HMAC-GOST
    // 34.311; 0: HMAC-SHA-1); replaces any MAC held.
    virtual uint32_t SetMac(int32_t national, const char* password) = 0;
    // 16: 0 when the MAC matches, 10 when it does not, 259 for an unknown
    // MAC algorithm or a MAC of the wrong length.
    virtual uint32_t VerifyMac(const char* password) = 0;
    // 17: 1 when a MAC of a known algorithm is held.
    virtual uint32_t HasMac(int32_t* present) = 0;

protected:
    ~IUAPFX() = default;
};

#endif
