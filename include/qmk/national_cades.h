// Interfaces of the CAdES reference and value attributes and of the
// national signed record: IUAHashAlgAndValue, IUAOtherCertID,
// IUACompleteCertRefs, IUACertValues, IUARevocationValues,
// IUACRLValidatedID, IUAOCSPResponsesID, IUACRLOCSPRefs,
// IUACompleteRevocationRefs and IUASignExtInfo.
//
// Interface ids of this header: family 0x05 national values and family
// 0x10 other national interfaces (the attribute value ids 4135, 4181 and
// 4195-4197 stand in national_attributes.h); keep them in id order.
//
// Reference hash kinds: 1 GOST 34.311 (32 bytes under the GOST 34.311
// algorithm identifier), 2 SHA-1 (20 bytes, written as a bare OCTET STRING).
// Texts and bytes that a getter writes after a size query (a null buffer
// first) take the size as the buffer's capacity: a value that does not fit
// gives 260, the size needed and nothing written. Texts written without a
// size query are bounded: at most 2,048 units, terminator included.
// Serial numbers and CRL numbers travel in 20-byte big-endian arrays.
#ifndef QMK_NATIONAL_CADES_H
#define QMK_NATIONAL_CADES_H

#include <stdint.h>

#include "qmk/national_attributes.h"
#include "qmk/national_params.h"
#include "qmk/ocsp.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAOtherCertID = 0x515;      // 1301
constexpr int32_t QMK_IID_IUAHashAlgAndValue = 0x516;  // 1302
constexpr int32_t QMK_IID_IUACRLValidatedID = 0x517;   // 1303
constexpr int32_t QMK_IID_IUAOCSPResponsesID = 0x518;  // 1304
constexpr int32_t QMK_IID_IUACRLOCSPRefs = 0x1066;     // 4198

constexpr int32_t QMK_CADES_HASH_GOST = 1;
constexpr int32_t QMK_CADES_HASH_SHA1 = 2;

// Responder id kinds of an OCSP reference.
constexpr int32_t QMK_CADES_RESPONDER_BY_NAME = 1;
constexpr int32_t QMK_CADES_RESPONDER_BY_KEY = 2;

// OtherHashAlgAndValue (id 1302): a hash with its algorithm.
struct IUAHashAlgAndValue : IQmkInterface {
    virtual uint32_t GetHashValue(uint8_t* buf, uint32_t* len) = 0;        // 3: null buf sizes
    virtual uint32_t SetHashValue(const uint8_t* buf, uint32_t len) = 0;  // 4
    virtual uint32_t GetHashAlgorithm(void** out) = 0;  // 5: IX509Algorithm, shared
    virtual uint32_t SetHashAlgorithm(IQmkInterface* algorithm) = 0;  // 6: shared

protected:
    ~IUAHashAlgAndValue() = default;
};

// OtherCertID (id 1301): a certificate by the hash of its DER, with its
// issuer (a Name) and serial.
struct IUAOtherCertID : IQmkInterface {
    // 3: the kind (1 or 2; 259 for another algorithm) and, with `len`, the
    // hash bytes. Any output may be null.
    virtual uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) = 0;
    // 4: the hash as kind 1 or 2 (9 for another kind, nothing changes).
    virtual uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) = 0;
    virtual uint32_t HasIssuerSerial(int32_t* present) = 0;  // 5
    // 6: the issuer in the semicolon form (a null issuer asks for `*size`),
    // the serial right-aligned in 20 bytes (2 when it needs more).
    virtual uint32_t GetIssuerSerial(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) = 0;
    // 7: marks issuerSerial present; the issuer from semicolon text.
    virtual uint32_t SetIssuerSerialText(const qmk_wchar_t* issuer, const uint8_t* serial) = 0;
    // 8: the same with the issuer copied from a name object.
    virtual uint32_t SetIssuerSerialName(IQmkInterface* issuer, const uint8_t* serial) = 0;

protected:
    ~IUAOtherCertID() = default;
};

// CompleteCertificateRefs (class 0x1349, id 4195).
struct IUACompleteCertRefs : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;                 // 3
    virtual uint32_t GetRefHashKind(int32_t index, int32_t* kind) = 0;  // 4
    // 5: kind 1 (else 259) of 32 bytes (else 258).
    virtual uint32_t GetRefGOSTHash(int32_t index, uint8_t* out) = 0;
    // 6: kind 2 (else 259) of 20 bytes (else 258) at the start of out[64],
    // the rest cleared.
    virtual uint32_t GetRefSHA1Hash(int32_t index, uint8_t* out) = 0;
    // 7: with `present`: whether issuerSerial is there, and when it is, the
    // reference's GetIssuerSerial.
    virtual uint32_t GetRefIssuerSerial(int32_t index, int32_t* present, qmk_wchar_t* issuer,
                                        uint32_t* size, uint8_t* serial) = 0;
    virtual uint32_t AddRefGOST(const uint8_t* hash) = 0;  // 8: hash[32]
    virtual uint32_t AddRefSHA1(const uint8_t* hash) = 0;  // 9: hash[20]
    virtual uint32_t SetRefIssuerSerialText(int32_t index, const qmk_wchar_t* issuer,
                                            const uint8_t* serial) = 0;  // 10
    virtual uint32_t SetRefIssuerSerialName(int32_t index, IQmkInterface* issuer,
                                            const uint8_t* serial) = 0;  // 11
    virtual uint32_t RemoveRef(int32_t index) = 0;  // 12: 2 for a bad index
    virtual uint32_t RemoveAll() = 0;               // 13
    // 14: GOST 34.311 of the certificate's DER (the S-box, zero start vector).
    virtual uint32_t HashCertificateNational(IQmkInterface* certificate, const uint8_t* sbox,
                                             uint8_t* out) = 0;
    // 15: SHA-1 of the certificate's DER into out[20].
    virtual uint32_t HashCertificateSHA1(IQmkInterface* certificate, uint8_t* out) = 0;

protected:
    ~IUACompleteCertRefs() = default;
};

// CertificateValues (class 0x134A, id 4181): national certificates.
struct IUACertValues : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: the element itself as IUACertificate, shared.
    virtual uint32_t GetCertificate(int32_t index, void** out) = 0;
    // 5: appends a UACertificate, shared (2 for any other object).
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;
    virtual uint32_t RemoveCertificate(int32_t index) = 0;  // 6
    virtual uint32_t RemoveAll() = 0;                       // 7

protected:
    ~IUACertValues() = default;
};

// RevocationValues (class 0x1348, id 4196): national CRLs and basic OCSP
// responses; each list is written iff it holds an element.
struct IUARevocationValues : IQmkInterface {
    virtual uint32_t GetCRLCount(int32_t* count) = 0;  // 3
    // 4: the element itself as IUACRLEx, shared.
    virtual uint32_t GetCRL(int32_t index, void** out) = 0;
    // 5: appends a UACRL, shared (2 for any other object).
    virtual uint32_t AddCRL(IQmkInterface* crl) = 0;
    virtual uint32_t RemoveCRL(int32_t index) = 0;  // 6
    virtual uint32_t RemoveAllCRLs() = 0;           // 7
    virtual uint32_t GetOCSPCount(int32_t* count) = 0;  // 8
    // 9: the element itself as IUAOCSPBasicResp, shared.
    virtual uint32_t GetOCSPResponse(int32_t index, void** out) = 0;
    // 10: appends a UAOCSPBasicResp, shared (2 for any other object).
    virtual uint32_t AddOCSPResponse(IQmkInterface* response) = 0;
    virtual uint32_t RemoveOCSPResponse(int32_t index) = 0;  // 11
    virtual uint32_t RemoveAllOCSPResponses() = 0;           // 12

protected:
    ~IUARevocationValues() = default;
};

// CrlValidatedID (id 1303): a CRL by its hash, with its issuer, issue time
// and number.
struct IUACRLValidatedID : IQmkInterface {
    virtual uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) = 0;       // 3
    virtual uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) = 0;  // 4
    virtual uint32_t HasCRLIdentifier(int32_t* present) = 0;                        // 5
    // 6: each output only when given: with `size` the issuer text (a null
    // issuer asks for the size), the issue time, whether crlNumber is
    // present and, when it is, the number sign-extended in number[20].
    virtual uint32_t GetCRLIdentifier(qmk_wchar_t* issuer, uint32_t* size, SYSTEMTIME* issuedTime,
                                      int32_t* hasNumber, uint8_t* number) = 0;
    // 7: marks crlIdentifier present with the issuer and the time (a
    // UTCTime: 2 outside 1950-2049); a number (two's complement) when given.
    // Nothing changes on failure.
    virtual uint32_t SetCRLIdentifier(const qmk_wchar_t* issuer, const SYSTEMTIME* issuedTime,
                                      const uint8_t* number) = 0;

protected:
    ~IUACRLValidatedID() = default;
};

// OcspResponsesID (id 1304): an OCSP response by its responder, production
// time and hash.
struct IUAOCSPResponsesID : IQmkInterface {
    virtual uint32_t GetResponderIDKind(int32_t* kind) = 0;  // 3: 1 byName, 2 byKey; 257 none
    // 4: byName's semicolon text (a null text asks for `*size`); 259 byKey.
    virtual uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* size) = 0;
    virtual uint32_t SetResponderName(const qmk_wchar_t* text) = 0;  // 5
    // 6: byKey's bytes (a null buf asks for `*len`); 259 byName.
    virtual uint32_t GetResponderKeyHash(uint8_t* buf, uint32_t* len) = 0;
    virtual uint32_t SetResponderKeyHash(const uint8_t* hash, uint32_t len) = 0;  // 7
    virtual uint32_t GetProducedAt(SYSTEMTIME* out) = 0;                         // 8
    virtual uint32_t SetProducedAt(const SYSTEMTIME* in) = 0;                    // 9
    // 10: a name object or an OCTET STRING becomes the responder id; 2 for
    // anything else (the responder id is then dropped).
    virtual uint32_t SetResponderID(IQmkInterface* id) = 0;
    virtual uint32_t HasHash(int32_t* present) = 0;                                  // 11
    virtual uint32_t GetHash(int32_t* kind, uint8_t* buf, uint32_t* len) = 0;        // 12
    virtual uint32_t SetHash(int32_t kind, const uint8_t* hash, uint32_t len) = 0;  // 13

protected:
    ~IUAOCSPResponsesID() = default;
};

// CrlOcspRef (class 0x1339, id 4198): the CRL and OCSP references of one
// certificate, by index on each list.
struct IUACRLOCSPRefs : IQmkInterface {
    virtual uint32_t GetCRLRefCount(int32_t* count) = 0;                   // 3
    virtual uint32_t GetCRLRefHashKind(int32_t index, int32_t* kind) = 0;  // 4
    virtual uint32_t GetCRLRefGOSTHash(int32_t index, uint8_t* out) = 0;   // 5: out[32]
    virtual uint32_t GetCRLRefSHA1Hash(int32_t index, uint8_t* out) = 0;   // 6: out[64]
    virtual uint32_t GetCRLRefIdentifier(int32_t index, int32_t* present, qmk_wchar_t* issuer,
                                         uint32_t* size, SYSTEMTIME* issuedTime,
                                         int32_t* hasNumber, uint8_t* number) = 0;  // 7
    virtual uint32_t AddCRLRefGOST(const uint8_t* hash) = 0;  // 8: hash[32]
    virtual uint32_t AddCRLRefSHA1(const uint8_t* hash) = 0;  // 9: hash[20]
    virtual uint32_t SetCRLRefIdentifier(int32_t index, const qmk_wchar_t* issuer,
                                         const SYSTEMTIME* issuedTime,
                                         const uint8_t* number) = 0;  // 10
    virtual uint32_t RemoveCRLRef(int32_t index) = 0;  // 11
    virtual uint32_t RemoveAllCRLRefs() = 0;           // 12
    virtual uint32_t GetOCSPRefCount(int32_t* count) = 0;                         // 13
    virtual uint32_t GetOCSPRefResponderKind(int32_t index, int32_t* kind) = 0;  // 14
    // 15: the responder name (at most 2,048 units with its NUL, else 260).
    virtual uint32_t GetOCSPRefResponderName(int32_t index, qmk_wchar_t* name,
                                             SYSTEMTIME* producedAt) = 0;
    virtual uint32_t GetOCSPRefResponderKeyHash(int32_t index, uint8_t* out,
                                                SYSTEMTIME* producedAt) = 0;  // 16: out[32]
    virtual uint32_t GetOCSPRefResponderKeyHashSHA1(int32_t index, uint8_t* out,
                                                    SYSTEMTIME* producedAt) = 0;  // 17: out[64]
    // 18: the hash kind, 0 without ocspRepHash.
    virtual uint32_t GetOCSPRefHashKind(int32_t index, int32_t* kind) = 0;
    virtual uint32_t GetOCSPRefGOSTHash(int32_t index, uint8_t* out) = 0;  // 19: out[32]
    virtual uint32_t GetOCSPRefSHA1Hash(int32_t index, uint8_t* out) = 0;  // 20: out[64]
    virtual uint32_t AddOCSPRefByName(const qmk_wchar_t* name,
                                      const SYSTEMTIME* producedAt) = 0;  // 21
    virtual uint32_t AddOCSPRefByKeyHash(const uint8_t* keyHash,
                                         const SYSTEMTIME* producedAt) = 0;  // 22: keyHash[32]
    virtual uint32_t AddOCSPRefByKeyHashSHA1(const uint8_t* keyHash,
                                             const SYSTEMTIME* producedAt) = 0;  // 23: [20]
    virtual uint32_t AddOCSPRefByID(IQmkInterface* responderID,
                                    const SYSTEMTIME* producedAt) = 0;  // 24
    virtual uint32_t SetOCSPRefGOSTHash(int32_t index, const uint8_t* hash) = 0;  // 25
    virtual uint32_t SetOCSPRefSHA1Hash(int32_t index, const uint8_t* hash) = 0;  // 26
    virtual uint32_t RemoveOCSPRef(int32_t index) = 0;                            // 27
    virtual uint32_t RemoveAllOCSPRefs() = 0;                                     // 28
    virtual uint32_t HashCRLNational(IQmkInterface* crl, const uint8_t* sbox,
                                     uint8_t* out) = 0;                           // 29
    virtual uint32_t HashCRLSHA1(IQmkInterface* crl, uint8_t* out) = 0;           // 30: out[64]
    virtual uint32_t HashOCSPResponseNational(IQmkInterface* response, const uint8_t* sbox,
                                              uint8_t* out) = 0;                  // 31
    virtual uint32_t HashOCSPResponseSHA1(IQmkInterface* response, uint8_t* out) = 0;  // 32
    virtual uint32_t HashBasicResponseNational(IUAOCSPResponse* response, const uint8_t* sbox,
                                               uint8_t* out) = 0;  // 33
    virtual uint32_t HashBasicResponseSHA1(IUAOCSPResponse* response,
                                           uint8_t* out) = 0;  // 34: out[20]

protected:
    ~IUACRLOCSPRefs() = default;
};

// CompleteRevocationRefs (class 0x1347, id 4197): a list of CrlOcspRef.
struct IUACompleteRevocationRefs : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: the element itself as IUACRLOCSPRefs, shared.
    virtual uint32_t GetCrlOcspRef(int32_t index, void** out) = 0;
    // 5: appends a UACRLOCSPRefs, shared (2 for any other object).
    virtual uint32_t AddCrlOcspRef(IQmkInterface* ref) = 0;
    virtual uint32_t RemoveCrlOcspRef(int32_t index) = 0;  // 6
    virtual uint32_t RemoveAll() = 0;                      // 7

protected:
    ~IUACompleteRevocationRefs() = default;
};

// The national signed record (class 0x1323, id 4135): a time and an
// optional signer, DSTU 4145-signed as a whole.
struct IUASignExtInfo : IQmkInterface {
    virtual uint32_t Encode(ByteBuffer* out) = 0;       // 3: DER in a new buffer
    virtual uint32_t Decode(const ByteBuffer* in) = 0;  // 4
    virtual uint32_t Sign(const uint8_t* privateKey, int32_t useKey,
                          IUADSTU4145Params* params) = 0;  // 5
    // 6: 0 when the signature verifies under publicKey[76]; 10 when not.
    virtual uint32_t Verify(const uint8_t* publicKey, int32_t reserved,
                            IUADSTU4145Params* params) = 0;
    virtual uint32_t GetTime(SYSTEMTIME* time) = 0;  // 7
    // 8: a UTCTime: 2 outside 1950-2049, the time unchanged.
    virtual uint32_t SetTime(const SYSTEMTIME* time) = 0;
    virtual uint32_t HasSigner(int32_t* present) = 0;  // 9
    // 10: 11 without a signer; else the issuer text (a null issuer asks for
    // `*issuerSize`) and both integers sign-extended in 20 bytes each.
    virtual uint32_t GetSigner(qmk_wchar_t* issuer, uint32_t* issuerSize, uint8_t* first,
                               uint8_t* second) = 0;
    // 11: marks the signer present with the issuer and both integers (20
    // big-endian two's-complement bytes each).
    virtual uint32_t SetSigner(const qmk_wchar_t* issuer, const uint8_t* first,
                               const uint8_t* second) = 0;
    // 12: marks the signer absent; its values come back with SetSigner.
    virtual uint32_t RemoveSigner() = 0;

protected:
    ~IUASignExtInfo() = default;
};

#endif
