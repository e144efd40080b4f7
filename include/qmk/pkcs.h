// Interfaces of the PKCS structures (family 0x03): the PKCS #8 private-key
// structures, the PKCS #5 password-based parameters and the PKCS #12 PFX,
// MAC data, PBE parameters, safe bags and safe contents.
#ifndef QMK_PKCS_H
#define QMK_PKCS_H

#include "qmk/asn1_type.h"
#include "qmk/cms.h"
#include "qmk/types.h"
#include "qmk/x509.h"

// Interface ids of the PKCS family.
constexpr int32_t QMK_IID_IPKCS8EncPrivKeyInfo = 770;
constexpr int32_t QMK_IID_IPKCS8PrivateKeyInfo = 771;
constexpr int32_t QMK_IID_IPKCS5PBKDF2Params = 772;
constexpr int32_t QMK_IID_IPKCS5PBES2Params = 773;
constexpr int32_t QMK_IID_IPKCS12SafeBag = 774;
constexpr int32_t QMK_IID_IPKCS12SafeContents = 775;
constexpr int32_t QMK_IID_IPKCS12MacData = 776;
constexpr int32_t QMK_IID_IPKCS12PFX = 777;
constexpr int32_t QMK_IID_IPKCS12PBEParams = 778;

// PrivateKeyInfo (id 771): version, algorithm, the key octets and an
// optional [0] IMPLICIT set of attributes, written iff it holds one.
struct IPKCS8PrivateKeyInfo : IQmkInterface {
    virtual uint32_t GetPrivateKeyAlgorithm(IX509Algorithm** out) = 0;  // 3
    // Holds `algorithm` shared: later changes show in the structure.
    virtual uint32_t SetPrivateKeyAlgorithm(IQmkInterface* algorithm) = 0;  // 4
    // The privateKey octets; a null `buf` asks only for the length.
    virtual uint32_t GetPrivateKey(uint8_t* buf, uint32_t* len) = 0;       // 5
    virtual uint32_t SetPrivateKey(const uint8_t* buf, uint32_t len) = 0;  // 6
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;                // 7
    // 2 outside 0..count-1.
    virtual uint32_t GetAttribute(int32_t index, IX509Attribute** out) = 0;  // 8
    // The occurrence-th attribute typed `oid` (from 0); 11 when none.
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence,
                                       IX509Attribute** out) = 0;           // 9
    virtual uint32_t CountAttributes(const char* oid, int32_t* count) = 0;  // 10
    virtual uint32_t FindAttribute(const char* oid, int32_t occurrence,
                                   int32_t* index) = 0;  // 11
    // Appends `attribute` shared; 2 for another element type.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;  // 12
    virtual uint32_t RemoveAttribute(int32_t index) = 0;          // 13
    virtual uint32_t RemoveAllAttributes() = 0;                   // 14
    // The privateKey octets read as one DER INTEGER: its content octets
    // (two's complement, as encoded). `*len` holds the buffer size on entry
    // (260 when too small) and the length on return; a null `buf` sizes.
    virtual uint32_t GetPrivateKeyInteger(uint8_t* buf, uint32_t* len) = 0;  // 15
    // The privateKey octets read as one DER OCTET STRING: its content; a
    // null `buf` asks only for the length.
    virtual uint32_t GetPrivateKeyOctets(uint8_t* buf, uint32_t* len) = 0;  // 16

protected:
    ~IPKCS8PrivateKeyInfo() = default;
};

// EncryptedPrivateKeyInfo (id 770).
struct IPKCS8EncPrivKeyInfo : IQmkInterface {
    virtual uint32_t GetEncryptionAlgorithm(IX509Algorithm** out) = 0;        // 3
    virtual uint32_t SetEncryptionAlgorithm(IQmkInterface* algorithm) = 0;    // 4
    virtual uint32_t GetEncryptedData(uint8_t* buf, uint32_t* len) = 0;       // 5
    virtual uint32_t SetEncryptedData(const uint8_t* buf, uint32_t len) = 0;  // 6
    // The class the algorithm holder creates when it next makes its object
    // (tag word 0); an object already held stays.
    virtual uint32_t SetEncryptionAlgorithmFactory(QmkCreateFunction create) = 0;  // 7

protected:
    ~IPKCS8EncPrivKeyInfo() = default;
};

// PBKDF2-params (id 772): the salt holds 8 to 32 bytes and the iteration
// count 1 to 10,000,000; an absent prf reads as {1.3.6.1.5.5.8.1.2, NULL}.
struct IPKCS5PBKDF2Params : IQmkInterface {
    // Every output may be null; the salt buffer holds 32 bytes. 259 for a
    // stored salt or count outside its bounds (what was written before the
    // failing check stays written). keyLength is 0 when absent.
    virtual uint32_t GetParams(uint8_t* salt, uint32_t* saltLen, int32_t* iterations,
                               int32_t* keyLength, IX509Algorithm** prf) = 0;  // 3
    // 259 for a salt or count outside the bounds, nothing changed; keyLength
    // is written iff non-zero, prf iff given (held shared).
    virtual uint32_t SetParams(const uint8_t* salt, uint32_t saltLen, int32_t iterations,
                               int32_t keyLength, IQmkInterface* prf) = 0;  // 4

protected:
    ~IPKCS5PBKDF2Params() = default;
};

// PBES2-params (id 773).
struct IPKCS5PBES2Params : IQmkInterface {
    // Both algorithms; when the second cannot be had, the first is released
    // and its code returned.
    virtual uint32_t GetAlgorithms(IX509Algorithm** kdf,
                                   IX509Algorithm** encryptionScheme) = 0;  // 3
    // Both held shared; the first is stored before the second is asked for.
    virtual uint32_t SetAlgorithms(IQmkInterface* kdf, IQmkInterface* encryptionScheme) = 0;  // 4

protected:
    ~IPKCS5PBES2Params() = default;
};

// SafeBag (id 774): a bag type, its value as one encoding and an optional
// set of attributes, written iff it holds one.
struct IPKCS12SafeBag : IQmkInterface {
    virtual uint32_t GetBagId(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetBagId(const char* oid) = 0;           // 4
    // The value decoded whole into a new object of the type identity, as
    // `iid`; 257 when none is stored, the decoder's code when it does not fit.
    virtual uint32_t GetBagValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                   void** out) = 0;  // 5
    // The DER of `object` (not kept) becomes the value.
    virtual uint32_t SetBagValue(IQmkInterface* object) = 0;                 // 6
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;                  // 7
    virtual uint32_t GetAttribute(int32_t index, IX509Attribute** out) = 0;  // 8
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence,
                                       IX509Attribute** out) = 0;           // 9
    virtual uint32_t CountAttributes(const char* oid, int32_t* count) = 0;  // 10
    virtual uint32_t FindAttribute(const char* oid, int32_t occurrence,
                                   int32_t* index) = 0;           // 11
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;  // 12
    virtual uint32_t RemoveAttribute(int32_t index) = 0;          // 13
    virtual uint32_t RemoveAllAttributes() = 0;                   // 14

protected:
    ~IPKCS12SafeBag() = default;
};

// SafeContents (id 775): SEQUENCE OF SafeBag, searched by bagId.
struct IPKCS12SafeContents : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;                      // 3
    virtual uint32_t CountBags(const char* bagId, int32_t* count) = 0;  // 4
    virtual uint32_t GetBag(int32_t index, IPKCS12SafeBag** out) = 0;   // 5
    // The occurrence-th bag of that type (from 0); 8 when none.
    virtual uint32_t GetBagById(const char* bagId, int32_t occurrence,
                                IPKCS12SafeBag** out) = 0;  // 6
    // Appends `bag` shared; 2 for another element type.
    virtual uint32_t AddBag(IQmkInterface* bag) = 0;                            // 7
    virtual uint32_t RemoveBag(int32_t index) = 0;                              // 8
    virtual uint32_t RemoveBagById(const char* bagId, int32_t occurrence) = 0;  // 9
    virtual uint32_t RemoveAllBags() = 0;                                       // 10
    virtual uint32_t RemoveBagsById(const char* bagId) = 0;                     // 11

protected:
    ~IPKCS12SafeContents() = default;
};

// MacData (id 776): DigestInfo, salt, and the iteration count, written iff
// above 1.
struct IPKCS12MacData : IQmkInterface {
    // With `len` the digest length, with `digest` also the bytes, with
    // `digestAlgorithm` the algorithm.
    virtual uint32_t GetMac(uint8_t* digest, uint32_t* len,
                            IX509Algorithm** digestAlgorithm) = 0;  // 3
    virtual uint32_t SetMac(const uint8_t* digest, uint32_t len,
                            IQmkInterface* digestAlgorithm) = 0;        // 4
    virtual uint32_t GetMacSalt(uint8_t* buf, uint32_t* len) = 0;       // 5
    virtual uint32_t SetMacSalt(const uint8_t* buf, uint32_t len) = 0;  // 6
    // The stored count, whether or not the encoding carries it.
    virtual uint32_t GetIterations(int32_t* iterations) = 0;  // 7
    virtual uint32_t SetIterations(int32_t iterations) = 0;   // 8

protected:
    ~IPKCS12MacData() = default;
};

// PFX (id 777) with its AuthenticatedSafe: the list of ContentInfo values
// that the id-data authSafe carries inside its OCTET STRING. The list is
// written into the octets at every Encode and read from them at Decode.
struct IPKCS12PFX : IQmkInterface {
    virtual uint32_t GetAuthSafeContentType(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetAuthSafeContentType(const char* oid) = 0;           // 4
    virtual uint32_t GetContentInfoCount(int32_t* count) = 0;               // 5
    // The DER of the AuthenticatedSafe (what the MAC covers) in a new
    // buffer the caller frees with FreeBuffer; {0, null} on failure.
    virtual uint32_t EncodeAuthenticatedSafe(ByteBuffer* out) = 0;                    // 6
    virtual uint32_t CountContentInfos(const char* contentType, int32_t* count) = 0;  // 7
    virtual uint32_t GetContentInfo(int32_t index, ICMSContentInfo** out) = 0;        // 8
    // The occurrence-th ContentInfo of that type (from 0); 8 when none.
    virtual uint32_t GetContentInfoByType(const char* contentType, int32_t occurrence,
                                          ICMSContentInfo** out) = 0;  // 9
    virtual uint32_t AddContentInfo(IQmkInterface* contentInfo) = 0;   // 10
    virtual uint32_t RemoveContentInfo(int32_t index) = 0;             // 11
    virtual uint32_t RemoveContentInfoByType(const char* contentType,
                                             int32_t occurrence) = 0;        // 12
    virtual uint32_t RemoveAllContentInfos() = 0;                            // 13
    virtual uint32_t RemoveContentInfosByType(const char* contentType) = 0;  // 14
    // Holds `macData` shared and marks it present.
    virtual uint32_t SetMacData(IQmkInterface* macData) = 0;  // 15
    // The held MacData (a new empty one when none is held, also while the
    // field is absent).
    virtual uint32_t GetMacData(IPKCS12MacData** out) = 0;  // 16
    virtual uint32_t HasMacData(int32_t* present) = 0;      // 17

protected:
    ~IPKCS12PFX() = default;
};

// pkcs-12PbeParams (id 778).
struct IPKCS12PBEParams : IQmkInterface {
    virtual uint32_t GetSalt(uint8_t* buf, uint32_t* len) = 0;       // 3
    virtual uint32_t SetSalt(const uint8_t* buf, uint32_t len) = 0;  // 4
    virtual uint32_t GetIterations(int32_t* iterations) = 0;         // 5
    virtual uint32_t SetIterations(int32_t iterations) = 0;          // 6

protected:
    ~IPKCS12PBEParams() = default;
};

#endif
