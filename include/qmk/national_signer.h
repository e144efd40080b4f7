// Interfaces of the national signer info and its signing-certificate value:
// IUASignerInfo (one signer of a national SignedData, with its typed
// attributes, digests and signatures), IUASigningCertV2 and IUACertIDV2.
//
// Interface ids of this header: family 0x05 national values and family
// 0x10 other national interfaces; keep them in id order.
//
// Texts that a getter writes without a size query are bounded: at most
// 2,048 units, terminator included, are written; a longer value gives 260
// and nothing.
#ifndef QMK_NATIONAL_SIGNER_H
#define QMK_NATIONAL_SIGNER_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_attributes.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUASignerInfoAlt = 0x50A;  // 1290, the same table as 4193
constexpr int32_t QMK_IID_IUACertIDV2 = 0x1059;      // 4185
constexpr int32_t QMK_IID_IUASigningCertV2 = 0x1060;  // 4192
constexpr int32_t QMK_IID_IUASignerInfo = 0x1061;     // 4193
constexpr int32_t QMK_IID_IUASignerInfoEC = 0x1085;   // 4229

// Signer identifier kinds of IUASignerInfo::GetSignerID and SetSignerID.
constexpr int32_t QMK_SIGNER_ID_ISSUER_TEXT = 1;    // issuer and serial, issuer as text
constexpr int32_t QMK_SIGNER_ID_KEY_ID = 2;         // 32-byte key identifier
constexpr int32_t QMK_SIGNER_ID_ISSUER_OBJECT = 3;  // issuer and serial, issuer a name object

// Bytes of a serial number and of a key identifier as the signer info
// passes them.
constexpr uint32_t QMK_SIGNER_SERIAL_BYTES = 20;
constexpr uint32_t QMK_SIGNER_KEY_ID_BYTES = 32;

// ESSCertIDv2 (id 4185): one certificate hash with its algorithm and the
// issuer and serial of the certificate.
struct IUACertIDV2 : IQmkInterface {
    // 3: the algorithm as IX509Algorithm, or null when absent; 0.
    virtual uint32_t GetHashAlgorithm(void** out) = 0;
    virtual uint32_t SetHashAlgorithm(IQmkInterface* algorithm) = 0;  // 4: shared
    virtual uint32_t GetCertHash(uint8_t* buf, uint32_t* len) = 0;    // 5: null buf sizes
    virtual uint32_t SetCertHash(const uint8_t* buf, uint32_t len) = 0;  // 6
    // 7: the issuer directoryName as semicolon text (at most 2,048 units
    // with its NUL, else 260), `*issuerLength` its characters without the
    // NUL, the serial right-aligned in 20 bytes; an absent issuerSerial
    // gives an empty text, 0 and 20 zero bytes.
    virtual uint32_t GetIssuerSerial(qmk_wchar_t* issuer, int32_t* issuerLength,
                                     uint8_t* serial) = 0;
    // 8: the issuer from semicolon text as a directoryName, the serial from
    // 20 big-endian bytes.
    virtual uint32_t SetIssuerSerial(const qmk_wchar_t* issuer, const uint8_t* serial) = 0;
    // 9: the same with the issuer copied from a name object.
    virtual uint32_t SetIssuerSerialName(IQmkInterface* name, const uint8_t* serial) = 0;

protected:
    ~IUACertIDV2() = default;
};

// SigningCertificateV2 (class 0x1337, id 4192): the list of ESSCertIDv2.
struct IUASigningCertV2 : IQmkInterface {
    virtual uint32_t GetCertIDCount(int32_t* count) = 0;  // 3
    // 4: element `index` with a GOST 34.311 hash (11 without an algorithm,
    // 259 for another one, 258 for a hash that is not 32 bytes).
    virtual uint32_t GetCertIDNational(int32_t index, uint8_t* hash, qmk_wchar_t* issuer,
                                       int32_t* issuerLength, uint8_t* serial) = 0;
    // 5: element `index` with a SHA-1 or SHA-2 hash (absent algorithm:
    // SHA-256); `*hashBits` = 8 x the stored hash length (at most 64 bytes,
    // else 258).
    virtual uint32_t GetCertID(int32_t index, uint8_t* hash, int32_t* hashBits,
                               qmk_wchar_t* issuer, int32_t* issuerLength, uint8_t* serial) = 0;
    virtual uint32_t AddCertIDNational(const uint8_t* hash, const qmk_wchar_t* issuer,
                                       const uint8_t* serial) = 0;  // 6
    virtual uint32_t AddCertID(const uint8_t* hash, int32_t hashBits, const qmk_wchar_t* issuer,
                               const uint8_t* serial) = 0;  // 7
    virtual uint32_t RemoveCertID(int32_t index) = 0;       // 8: 2 outside the range
    virtual uint32_t RemoveAllCertIDs() = 0;                // 9
    // 10: GOST 34.311 of the certificate's DER (the S-box, zero start
    // vector) through the national provider; 10 when it refuses.
    virtual uint32_t HashCertificateNational(IQmkInterface* certificate, const uint8_t* sbox,
                                             uint8_t* hash) = 0;
    // 11: SHA-`bits` of the certificate's DER through the international
    // provider; 10 when it refuses.
    virtual uint32_t HashCertificate(IQmkInterface* certificate, int32_t bits,
                                     uint8_t* hash) = 0;
    // 12: appends an identifier of a 32-byte GOST 34.311 hash; the issuer
    // is a name object when `issuerIsObject`, else semicolon text.
    virtual uint32_t AddCertIDNationalEx(const uint8_t* hash, int32_t issuerIsObject,
                                         const void* issuer, const uint8_t* serial) = 0;
    // 13: the same with a SHA-`hashBits` hash (160, 224, 256, 512; else 258).
    virtual uint32_t AddCertIDEx(const uint8_t* hash, int32_t hashBits, int32_t issuerIsObject,
                                 const void* issuer, const uint8_t* serial) = 0;

protected:
    ~IUASigningCertV2() = default;
};

// The national SignerInfo (class 0x1336; ids 1290 and 4193, and 4229 for
// the same table). Attributes are addressed by index, by type OID and by
// attribute type code; the typed getters fail with 11 when the attribute
// is absent and 259 when it occurs more than once or holds other than one
// value. A typed set or add that fails leaves the lists as they were.
struct IUASignerInfo : IQmkInterface {
    // 3: kind 1 (issuer and serial): the issuer text (a null `issuer` asks
    // for `*issuerSize`) and the serial right-aligned in 20 bytes; kind 2:
    // the key identifier in keyId[32]. 259 for neither.
    virtual uint32_t GetSignerID(int32_t* type, qmk_wchar_t* issuer, uint32_t* issuerSize,
                                 uint8_t* serial, uint8_t* keyId) = 0;
    // 4: kind 1 (issuer text) or 3 (issuer name object) with serial[20], or
    // kind 2 with keyId[32]; 2 for another kind. Nothing changes on failure.
    virtual uint32_t SetSignerID(int32_t type, const void* issuer, const uint8_t* serial,
                                 const uint8_t* keyId) = 0;
    virtual uint32_t GetSignedAttributeCount(int32_t* count) = 0;                         // 5
    virtual uint32_t GetSignedAttribute(int32_t index, IUAAttribute** out) = 0;          // 6
    virtual uint32_t GetSignedAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) = 0;  // 7
    virtual uint32_t GetSignedAttributeByType(const char* oid, int32_t n,
                                              IUAAttribute** out) = 0;                   // 8
    virtual uint32_t CountSignedAttributesOfCode(int32_t code, int32_t* count) = 0;      // 9
    virtual uint32_t CountSignedAttributesOfType(const char* oid, int32_t* count) = 0;   // 10
    virtual uint32_t FindSignedAttributeByCode(int32_t code, int32_t n, int32_t* index) = 0;  // 11
    // 12: index of the n-th attribute of that type; 11 when fewer.
    virtual uint32_t FindSignedAttribute(const char* oid, int32_t n, int32_t* index) = 0;
    // 13: appends a UAAttribute (shared); 2 for any other object.
    virtual uint32_t AddSignedAttribute(IQmkInterface* attribute) = 0;
    virtual uint32_t RemoveSignedAttribute(int32_t index) = 0;  // 14
    virtual uint32_t RemoveAllSignedAttributes() = 0;           // 15
    // 16: GOST 34.311 (the S-box, zero start vector) of the signed
    // attributes' DER under the SET OF tag.
    virtual uint32_t HashSignedAttributesNational(const uint8_t* sbox, uint8_t* hash) = 0;
    // 17: the same with SHA-`bits` (160, 224, 256, 384, 512; else 2).
    virtual uint32_t HashSignedAttributes(int32_t bits, uint8_t* hash) = 0;
    virtual uint32_t GetUnsignedAttributeCount(int32_t* count) = 0;                       // 18
    virtual uint32_t GetUnsignedAttribute(int32_t index, IUAAttribute** out) = 0;        // 19
    virtual uint32_t GetUnsignedAttributeByCode(int32_t code, int32_t n,
                                                IUAAttribute** out) = 0;                 // 20
    virtual uint32_t GetUnsignedAttributeByType(const char* oid, int32_t n,
                                                IUAAttribute** out) = 0;                 // 21
    virtual uint32_t CountUnsignedAttributesOfCode(int32_t code, int32_t* count) = 0;    // 22
    virtual uint32_t CountUnsignedAttributesOfType(const char* oid, int32_t* count) = 0;  // 23
    virtual uint32_t FindUnsignedAttributeByCode(int32_t code, int32_t n,
                                                 int32_t* index) = 0;                    // 24
    virtual uint32_t FindUnsignedAttribute(const char* oid, int32_t n, int32_t* index) = 0;  // 25
    virtual uint32_t AddUnsignedAttribute(IQmkInterface* attribute) = 0;                  // 26
    virtual uint32_t RemoveUnsignedAttribute(int32_t index) = 0;                          // 27
    virtual uint32_t RemoveAllUnsignedAttributes() = 0;                                   // 28

    // 29-31: contentType as dotted text (a null buf sizes, else `*size` is
    // its capacity).
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;
    virtual uint32_t SetContentType(const char* oid) = 0;
    virtual uint32_t RemoveContentType() = 0;
    // 32-34: messageDigest octets (a null buf gives the length).
    virtual uint32_t GetMessageDigest(uint8_t* buf, uint32_t* len) = 0;
    virtual uint32_t SetMessageDigest(const uint8_t* buf, uint32_t len) = 0;
    virtual uint32_t RemoveMessageDigest() = 0;
    // 35-37: signingCertificateV2 as IUASigningCertV2 (set: a copy).
    virtual uint32_t GetSigningCertificateV2(void** out) = 0;
    virtual uint32_t SetSigningCertificateV2(IQmkInterface* value) = 0;
    virtual uint32_t RemoveSigningCertificateV2() = 0;
    // 38, 39: the unsigned national signed record.
    virtual uint32_t HasSignExtInfo(int32_t* present) = 0;
    virtual uint32_t GetSignExtInfo(void** out) = 0;
    // 40: result 1 when contentType, messageDigest and signingCertificateV2
    // are signed once each, else 0; 259 when one occurs more than once.
    virtual uint32_t IsCAdESBES(int32_t* result) = 0;
    // 41-43: signingTime; written as UTCTime for 1950-2049, else as
    // GeneralizedTime; read in either form.
    virtual uint32_t GetSigningTime(SYSTEMTIME* time) = 0;
    virtual uint32_t SetSigningTime(const SYSTEMTIME* time) = 0;
    virtual uint32_t RemoveSigningTime() = 0;
    // 44-46: the unsigned timeStampToken (the first of several) as a
    // national ContentInfo (set: a copy).
    virtual uint32_t GetTimeStampToken(void** out) = 0;
    virtual uint32_t SetTimeStampToken(IQmkInterface* token) = 0;
    virtual uint32_t RemoveTimeStampToken() = 0;
    // 47-50: the signed contentTimestamp.
    virtual uint32_t HasContentTimestamp(int32_t* present) = 0;
    virtual uint32_t GetContentTimestamp(void** out) = 0;
    virtual uint32_t SetContentTimestamp(IQmkInterface* token) = 0;
    virtual uint32_t RemoveContentTimestamp() = 0;
    // 51-54: complete certificate references.
    virtual uint32_t GetCertificateRefCount(int32_t* count) = 0;
    virtual uint32_t GetCertificateRefNational(int32_t index, uint8_t* hash,
                                               int32_t* hasIssuerSerial, qmk_wchar_t* issuer,
                                               uint32_t* issuerSize, uint8_t* serial) = 0;
    virtual uint32_t AddCertificateRef(IQmkInterface* certificate, int32_t withIssuerSerial,
                                       const uint8_t* sbox) = 0;
    virtual uint32_t RemoveCertificateRefs() = 0;
    // 55-58: complete revocation references.
    virtual uint32_t GetRevocationRefCount(int32_t* count) = 0;
    virtual uint32_t GetRevocationRef(int32_t index, void** out) = 0;
    virtual uint32_t AddRevocationRef(IQmkInterface* reference) = 0;
    virtual uint32_t RemoveRevocationRefs() = 0;
    // 59-62: certificate values.
    virtual uint32_t GetCertificateValueCount(int32_t* count) = 0;
    virtual uint32_t GetCertificateValue(int32_t index, void** out) = 0;
    virtual uint32_t AddCertificateValue(IQmkInterface* certificate) = 0;
    virtual uint32_t RemoveCertificateValues() = 0;
    // 63-69: revocation values.
    virtual uint32_t GetCRLValueCount(int32_t* count) = 0;
    virtual uint32_t GetCRLValue(int32_t index, void** out) = 0;
    virtual uint32_t AddCRLValue(IQmkInterface* crl) = 0;
    virtual uint32_t GetOCSPValueCount(int32_t* count) = 0;
    virtual uint32_t GetOCSPValue(int32_t index, void** out) = 0;
    virtual uint32_t AddOCSPValue(IQmkInterface* response) = 0;
    virtual uint32_t RemoveRevocationValues() = 0;

    // 70: the signature octets as stored (a null buf gives the length).
    virtual uint32_t GetSignatureValue(uint8_t* buf, uint32_t* len) = 0;
    // 71: stores the octets as they are.
    virtual uint32_t SetSignatureValue(const uint8_t* buf, uint32_t len) = 0;

    // 72-76: GOST 34.311 content digest, in pieces or at once.
    virtual uint32_t BeginHashNational(IUADSTU4145Params* params) = 0;
    virtual uint32_t HashUpdate(const ByteBuffer* data) = 0;
    virtual uint32_t HashFinal(int32_t setAttributes) = 0;
    virtual uint32_t HashDataNational(IUADSTU4145Params* params, const ByteBuffer* data) = 0;
    virtual uint32_t SetDigestNational(const uint8_t* digest) = 0;
    // 77-83: DSTU 4145 signing and verification.
    virtual uint32_t HashAndSignNational(const ByteBuffer* data, const uint8_t* privateKey,
                                         int32_t useKey, IUADSTU4145Params* params) = 0;
    virtual uint32_t SetDigestAndSignNational(const uint8_t* digest, const uint8_t* privateKey,
                                              int32_t useKey, IUADSTU4145Params* params) = 0;
    virtual uint32_t SignNational(const uint8_t* privateKey, int32_t useKey,
                                  IUADSTU4145Params* params) = 0;
    virtual uint32_t HashAndVerifyNational(const ByteBuffer* data, const uint8_t* publicKey,
                                           int32_t value, IUADSTU4145Params* params) = 0;
    virtual uint32_t SetNationalVerifier(const uint8_t* publicKey, int32_t value,
                                         IQmkInterface* params) = 0;
    virtual uint32_t VerifyWithStoredKey() = 0;
    virtual uint32_t VerifyNational(const uint8_t* digest, const uint8_t* publicKey, int32_t value,
                                    IUADSTU4145Params* params) = 0;
    // 84-86: SHA content digest sized by an RSA call record.
    virtual uint32_t BeginHashForRSAKey(const RSACallRecord* rec) = 0;
    virtual uint32_t HashDataForRSAKey(const RSACallRecord* rec, const ByteBuffer* data) = 0;
    virtual uint32_t SetDigestForRSAKey(const RSACallRecord* rec, const uint8_t* digest) = 0;
    // 87-92: RSA signing and verification.
    virtual uint32_t HashAndSignRSA(const ByteBuffer* data, const uint8_t* privateKey,
                                    int32_t useKey, const RSACallRecord* rec) = 0;
    virtual uint32_t SetDigestAndSignRSA(const uint8_t* digest, const uint8_t* privateKey,
                                         int32_t useKey, const RSACallRecord* rec) = 0;
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* rec) = 0;
    virtual uint32_t HashAndVerifyRSA(const ByteBuffer* data, const uint8_t* publicKey,
                                      int32_t value, const RSACallRecord* rec) = 0;
    virtual uint32_t SetRSAVerifier(const uint8_t* publicKey, int32_t value,
                                    const RSACallRecord* rec) = 0;
    virtual uint32_t VerifyRSA(const uint8_t* digest, const uint8_t* publicKey, int32_t value,
                               const RSACallRecord* rec) = 0;
    // 93: 1 DSTU 4145, 2 RSA, 4 ECDSA from the signature algorithm, else 0.
    virtual uint32_t GetSignatureKind(int32_t* kind) = 0;
    // 94: 0 while a content hashing is open, else -1 (all bits set).
    virtual uint32_t IsHashing() = 0;
    virtual uint32_t Encode(ByteBuffer* out) = 0;       // 95: DER in a new buffer
    virtual uint32_t Decode(const ByteBuffer* in) = 0;  // 96
    virtual uint32_t GetDigestBits(RSACallRecord* rec) = 0;           // 97
    virtual uint32_t GetSignatureDigestBits(RSACallRecord* rec) = 0;  // 98
    // 99: the issuer name of an issuer-and-serial signer; 11 for a key id.
    virtual uint32_t GetSignerIssuer(void** out) = 0;
    // 100: stores the signature algorithm, sorts the signed attributes and
    // hashes them.
    virtual uint32_t PrepareSignNational(IUADSTU4145Params* params, uint8_t* hash) = 0;
    // 101-105: certificate references as one value object.
    virtual uint32_t GetCertificateRefs(void** out) = 0;
    virtual uint32_t SetCertificateRefs(IQmkInterface* refs) = 0;
    virtual uint32_t GetCertificateRefType(int32_t index, int32_t* kind) = 0;
    virtual uint32_t GetCertificateRefInternational(int32_t index, uint8_t* hash,
                                                    int32_t* hasIssuerSerial, qmk_wchar_t* issuer,
                                                    uint32_t* issuerSize, uint8_t* serial) = 0;
    virtual uint32_t FindCertificateRef(IQmkInterface* certificate, int32_t* index) = 0;
    // 106-108: SHA content digest, in pieces or at once.
    virtual uint32_t BeginHash(int32_t bits) = 0;
    virtual uint32_t HashData(int32_t bits, const ByteBuffer* data) = 0;
    virtual uint32_t SetDigest(int32_t bits, const uint8_t* digest) = 0;
    // 109-114: ECDSA signing and verification.
    virtual uint32_t HashAndSignECDSA(const ByteBuffer* data, const uint8_t* privateKey,
                                      int32_t useKey, const ECDSACallRecord* rec) = 0;
    virtual uint32_t SetDigestAndSignECDSA(int32_t reserved, const uint8_t* digest,
                                           const uint8_t* privateKey, int32_t useKey,
                                           const ECDSACallRecord* rec) = 0;
    virtual uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* rec) = 0;
    virtual uint32_t HashAndVerifyECDSA(const ByteBuffer* data, const uint8_t* publicKey,
                                        int32_t value, const ECDSACallRecord* rec) = 0;
    virtual uint32_t SetECDSAVerifier(const uint8_t* publicKey, int32_t value,
                                      const ECCurveRecord* curve) = 0;
    virtual uint32_t VerifyECDSA(int32_t hashBits, const uint8_t* digest, const uint8_t* publicKey,
                                 int32_t value, const ECDSACallRecord* rec) = 0;

protected:
    ~IUASignerInfo() = default;
};

// The same table under the id that names its international additions.
typedef IUASignerInfo IUASignerInfoEC;

#endif
