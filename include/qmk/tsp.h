// Interfaces of the time-stamp protocol (RFC 3161): the standard request,
// response and token info structures (family 0x06), the request signature
// record (family 0x05) and the national request, token info and response
// (family 0x10).
//
// What the library checks and what a host must check: the token of a
// response is a ContentInfo holding a SignedData whose content is the
// TSTInfo; its signature is verified through the signer info of that
// SignedData. A host that accepts a token must still check that the
// imprint is the hash of its own data, that the nonce it sent comes back,
// that the policy is one it accepts and that the signer is a time-stamping
// authority it trusts (the `qmk-tsp check` example does these).
//
// The request-signature extension (type code 0x1214) has no row in the
// extension-type registry: no identifier is defined for it. So on a
// national request HasRequestSignature reports 0 and SignRequest,
// VerifyRequestSignature, GetRequestSigner and RemoveRequestSignature give
// 2, as for every code without a row. The record itself (IUATSPSignData)
// is complete and signs and verifies on its own.
//
// Serials are unsigned big-endian and stored as positive INTEGERs (a 00
// stays before a set top bit). Texts a getter writes without a size query
// are bounded by 2,048 units, terminator included; beyond that it gives
// 260 and writes nothing. Imprints without a size are bounded by
// QMK_TSP_IMPRINT_BYTES bytes (259 beyond).
#ifndef QMK_TSP_H
#define QMK_TSP_H

#include <stdint.h>

#include "qmk/asn1_type.h"
#include "qmk/cms.h"
#include "qmk/national_cms.h"
#include "qmk/national_ext_registry.h"
#include "qmk/national_params.h"
#include "qmk/types.h"
#include "qmk/x509.h"

// Standard structures (0x06).
constexpr int32_t QMK_IID_ITSPRequest = 0x601;    // 1537
constexpr int32_t QMK_IID_ITSPResponse = 0x602;   // 1538
constexpr int32_t QMK_IID_ITSPStampInfo = 0x603;  // 1539

// National values (0x05).
constexpr int32_t QMK_IID_IUATSPSignData = 0x50B;  // 1291

// Other national interfaces (0x10).
constexpr int32_t QMK_IID_IUATimeStamp = 0x102D;     // 4141
constexpr int32_t QMK_IID_IUATSPRequest = 0x102E;    // 4142
constexpr int32_t QMK_IID_IUATSPResponse = 0x102F;   // 4143
constexpr int32_t QMK_IID_IUATSPRequestEx = 0x1032;  // 4146, the same table as 4142

// The request-signature extension's type code (no registry row).
constexpr int32_t QMK_EXT_TSP_REQUEST_SIGNATURE = 0x1214;

// The content type of a token's SignedData.
constexpr const char* QMK_TSP_TSTINFO_TYPE = "1.2.840.113549.1.9.16.1.4";

// PKIStatus values.
constexpr int32_t QMK_TSP_GRANTED = 0;
constexpr int32_t QMK_TSP_GRANTED_WITH_MODS = 1;
constexpr int32_t QMK_TSP_REJECTION = 2;
constexpr int32_t QMK_TSP_WAITING = 3;
constexpr int32_t QMK_TSP_REVOCATION_WARNING = 4;
constexpr int32_t QMK_TSP_REVOCATION_NOTIFICATION = 5;

// PKIFailureInfo bits (bit i of the failInfo int).
constexpr int32_t QMK_TSP_FAIL_BAD_ALG = 1 << 0;
constexpr int32_t QMK_TSP_FAIL_BAD_REQUEST = 1 << 2;
constexpr int32_t QMK_TSP_FAIL_BAD_DATA_FORMAT = 1 << 5;
constexpr int32_t QMK_TSP_FAIL_TIME_NOT_AVAILABLE = 1 << 14;
constexpr int32_t QMK_TSP_FAIL_UNACCEPTED_POLICY = 1 << 15;
constexpr int32_t QMK_TSP_FAIL_UNACCEPTED_EXTENSION = 1 << 16;
constexpr int32_t QMK_TSP_FAIL_ADD_INFO_NOT_AVAILABLE = 1 << 17;
constexpr int32_t QMK_TSP_FAIL_SYSTEM_FAILURE = 1 << 25;

// Imprint hash kinds.
constexpr int32_t QMK_TSP_HASH_GOST34311 = 1;  // 32 bytes
constexpr int32_t QMK_TSP_HASH_SHA = 2;        // SHA-1, SHA-224, SHA-256, SHA-512

// Bytes of the fixed buffers.
constexpr uint32_t QMK_TSP_GOST_HASH_BYTES = 32;
constexpr uint32_t QMK_TSP_IMPRINT_BYTES = 64;
constexpr uint32_t QMK_TSP_SERIAL_BYTES = 20;

// ---- Standard structures ----------------------------------------------------

// TimeStampReq ::= SEQUENCE { version INTEGER, messageImprint
// MessageImprint, reqPolicy OID OPTIONAL, nonce INTEGER OPTIONAL, certReq
// BOOLEAN DEFAULT FALSE, extensions [0] IMPLICIT Extensions OPTIONAL }
// (id 1537). The extension list is written iff it holds an element.
struct ITSPRequest : IQmkInterface {
    virtual uint32_t GetHashAlgorithm(IX509Algorithm** out) = 0;      // 3
    virtual uint32_t SetHashAlgorithm(IQmkInterface* algorithm) = 0;  // 4: shared
    // 5: a null `buf` asks for the length, else `*length` is its capacity.
    virtual uint32_t GetHashedMessage(uint8_t* buf, uint32_t* length) = 0;
    virtual uint32_t SetHashedMessage(const uint8_t* buf, uint32_t length) = 0;  // 6
    virtual uint32_t HasReqPolicy(int32_t* present) = 0;                         // 7
    // 8: the stored identifier text, present or not; a null `buf` sizes.
    virtual uint32_t GetReqPolicy(char* buf, int32_t* size) = 0;
    virtual uint32_t SetReqPolicy(const char* oid) = 0;  // 9: marks present
    virtual uint32_t RemoveReqPolicy() = 0;              // 10
    virtual uint32_t HasNonce(int32_t* present) = 0;     // 11
    // 12: the stored two's-complement bytes right-aligned in `size`,
    // present or not.
    virtual uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) = 0;
    virtual uint32_t SetNonce(const uint8_t* buf, uint32_t length) = 0;  // 13: marks present
    virtual uint32_t RemoveNonce() = 0;                                  // 14
    virtual uint32_t GetCertReq(int32_t* certReq) = 0;                   // 15: 0 when absent
    virtual uint32_t SetCertReq(int32_t certReq) = 0;                    // 16: present iff non-zero
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;              // 17
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;         // 18
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 19
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;  // 20: 11 when none
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;          // 21: shared
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 22
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 23
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 24

protected:
    ~ITSPRequest() = default;
};

// TimeStampResp ::= SEQUENCE { status PKIStatusInfo, timeStampToken
// ContentInfo OPTIONAL }, PKIStatusInfo ::= SEQUENCE { status INTEGER,
// statusString SEQUENCE OF UTF8String OPTIONAL, failInfo BIT STRING
// OPTIONAL } (id 1538).
struct ITSPResponse : IQmkInterface {
    virtual uint32_t GetStatus(int32_t* status) = 0;     // 3: QMK_TSP_GRANTED...
    virtual uint32_t SetStatus(int32_t status) = 0;      // 4
    virtual uint32_t HasFailInfo(int32_t* present) = 0;  // 5
    // 6: the stored bits 0-31 (QMK_TSP_FAIL_*), present or not; 0 for a new
    // object.
    virtual uint32_t GetFailInfo(int32_t* failInfo) = 0;
    // 7: marks failInfo present; written with the bits up to the highest set
    // one (one bit when none is set).
    virtual uint32_t SetFailInfo(int32_t failInfo) = 0;
    virtual uint32_t RemoveFailInfo() = 0;                      // 8
    virtual uint32_t GetStatusStringCount(int32_t* count) = 0;  // 9
    // 10: `*count` = characters + 1; a null `buf` asks for it, else `*count`
    // is its capacity (260 when too small). 2 outside the range.
    virtual uint32_t GetStatusString(int32_t index, qmk_wchar_t* buf, int32_t* count) = 0;
    // 11: appends a UTF8String and marks statusString present.
    virtual uint32_t AddStatusString(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveStatusStrings() = 0;                // 12
    virtual uint32_t HasTimeStampToken(int32_t* present) = 0;  // 13
    // 14: the token held (a new empty one when none is held).
    virtual uint32_t GetTimeStampToken(ICMSContentInfo** out) = 0;
    virtual uint32_t SetTimeStampToken(IQmkInterface* token) = 0;  // 15: shared, marks present
    virtual uint32_t RemoveTimeStampToken() = 0;                   // 16

protected:
    ~ITSPResponse() = default;
};

// TSTInfo ::= SEQUENCE { version INTEGER, policy OID, messageImprint
// MessageImprint, serialNumber INTEGER, genTime GeneralizedTime, accuracy
// Accuracy OPTIONAL, nonce INTEGER OPTIONAL, tsa [0] EXPLICIT GeneralName
// OPTIONAL, extensions [1] IMPLICIT Extensions OPTIONAL } (id 1539).
// genTime reads with a fraction of a second (kept as written; its first
// three digits give wMilliseconds) and is written without one once set.
// A TSTInfo with the ordering field does not decode (259).
struct ITSPStampInfo : IQmkInterface {
    virtual uint32_t GetPolicy(char* buf, int32_t* size) = 0;               // 3: a null buf sizes
    virtual uint32_t SetPolicy(const char* oid) = 0;                        // 4
    virtual uint32_t GetHashAlgorithm(IX509Algorithm** out) = 0;            // 5
    virtual uint32_t SetHashAlgorithm(IQmkInterface* algorithm) = 0;        // 6: shared
    virtual uint32_t GetHashedMessage(uint8_t* buf, uint32_t* length) = 0;  // 7
    virtual uint32_t SetHashedMessage(const uint8_t* buf, uint32_t length) = 0;  // 8
    // 9: unsigned big-endian, right-aligned in `size` bytes.
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;  // 10
    virtual uint32_t GetGenTime(SYSTEMTIME* t) = 0;                             // 11
    virtual uint32_t SetGenTime(const SYSTEMTIME* t) = 0;                       // 12
    virtual uint32_t HasAccuracy(int32_t* present) = 0;                         // 13
    // 14: each component, 0 when it or the accuracy is absent.
    virtual uint32_t GetAccuracy(int32_t* seconds, int32_t* millis, int32_t* micros) = 0;
    // 15: all three 0 removes the accuracy; else each non-zero one is written.
    virtual uint32_t SetAccuracy(int32_t seconds, int32_t millis, int32_t micros) = 0;
    virtual uint32_t RemoveAccuracy() = 0;                                         // 16
    virtual uint32_t HasNonce(int32_t* present) = 0;                               // 17
    virtual uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) = 0;  // 18
    virtual uint32_t SetNonce(const uint8_t* buf, uint32_t length) = 0;            // 19
    virtual uint32_t RemoveNonce() = 0;                                            // 20
    // 21: 11 when tsa is absent; else IX509GeneralName::GetName (2,048 units).
    virtual uint32_t GetTSAName(int32_t* type, qmk_wchar_t* buf) = 0;
    // 22: marks tsa present, then IX509GeneralName::SetName.
    virtual uint32_t SetTSAName(int32_t type, const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveTSAName() = 0;                                           // 23
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 24
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;         // 25
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 26
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;            // 27
    // 28: 2 until an extension element type is set (the national class sets it).
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 29
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 30
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 31

protected:
    ~ITSPStampInfo() = default;
};

// ---- Request signature record -----------------------------------------------

// TSPSignData ::= SEQUENCE { issuer Name, serialNumber INTEGER,
// signatureAlgorithm AlgorithmIdentifier, signature BIT STRING } (id 1291
// names slots 0-6; the object's table has Encode and Decode of IUAType at
// 7 and 8). The signature is DSTU 4145 over bytes the caller gives.
struct IUATSPSignData : IQmkInterface {
    // 3: GOST 34.311 of the data (the parameters' S-box), signed by the
    // national provider; 10 when it refuses.
    virtual uint32_t Sign(const uint8_t* data, uint32_t length, const uint8_t* privateKey,
                          int32_t useKey, IUADSTU4145Params* params) = 0;
    // 4: 0 valid; 259 for another identifier or a signature beyond 152
    // bytes; 10 when the provider refuses.
    virtual uint32_t Verify(const uint8_t* data, uint32_t length, const uint8_t* publicKey,
                            int32_t reserved, IUADSTU4145Params* params) = 0;
    // 5: the issuer's semicolon text (a null `issuer` asks for `*size`;
    // 2,048 units at most, else 260) and the serial right-aligned in 20
    // bytes (2 when it needs more).
    virtual uint32_t GetSigner(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) = 0;
    // 6: the issuer from semicolon text, the serial from 20 bytes.
    virtual uint32_t SetSigner(const qmk_wchar_t* issuer, const uint8_t* serial) = 0;
    virtual uint32_t Encode(ByteBuffer* out) = 0;       // 7
    virtual uint32_t Decode(const ByteBuffer* in) = 0;  // 8

protected:
    ~IUATSPSignData() = default;
};

// ---- National classes -------------------------------------------------------

// The national TSTInfo (classes 0x1328 and 0x1333, id 4141). Slots 3 and 4
// are Encode and Decode of IUAType (DER only). Extensions are UAExtension
// objects, searched by their extnID text.
struct IUATimeStamp : IUAType {
    virtual uint32_t GetPolicy(char* buf, int32_t* size) = 0;  // 5
    virtual uint32_t SetPolicy(const char* oid) = 0;           // 6
    // 7: QMK_TSP_HASH_*; 259 for another identifier.
    virtual uint32_t GetImprintHashKind(int32_t* kind) = 0;
    // 8: 259 unless the identifier is GOST 34.311 and the hash 32 bytes.
    virtual uint32_t GetImprintHashNational(uint8_t* hash) = 0;
    virtual uint32_t SetImprintHashNational(const uint8_t* hash) = 0;  // 9
    // 10: buf[64]; 259 for a longer hash; `*bits` = 8 x its length.
    virtual uint32_t GetImprintHash(uint8_t* buf, int32_t* bits) = 0;
    // 11: bits 160, 224, 256 or 512 (else 2) choose the SHA identifier.
    virtual uint32_t SetImprintHash(const uint8_t* hash, int32_t bits) = 0;
    // 12: right-aligned in 20 bytes; 2 when it needs more.
    virtual uint32_t GetSerialNumber(uint8_t* serial) = 0;
    virtual uint32_t SetSerialNumber(const uint8_t* serial) = 0;                           // 13
    virtual uint32_t GetGenTime(SYSTEMTIME* t) = 0;                                        // 14
    virtual uint32_t SetGenTime(const SYSTEMTIME* t) = 0;                                  // 15
    virtual uint32_t HasAccuracy(int32_t* present) = 0;                                    // 16
    virtual uint32_t GetAccuracy(int32_t* seconds, int32_t* millis, int32_t* micros) = 0;  // 17
    virtual uint32_t SetAccuracy(int32_t seconds, int32_t millis, int32_t micros) = 0;     // 18
    virtual uint32_t RemoveAccuracy() = 0;                                                 // 19
    virtual uint32_t HasNonce(int32_t* present) = 0;                                       // 20
    virtual uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) = 0;          // 21
    virtual uint32_t SetNonce(const uint8_t* buf, uint32_t length) = 0;                    // 22
    virtual uint32_t RemoveNonce() = 0;                                                    // 23
    // 24: 11 when absent; `*length` the characters; with `text` (2,048
    // bytes) the code-page-1251 text.
    virtual uint32_t GetTSAName(int32_t* type, char* text, int32_t* length) = 0;
    // 25: types 1 to 7; a text of 2,048 characters or more gives 260.
    virtual uint32_t SetTSAName(int32_t type, const char* text) = 0;
    virtual uint32_t RemoveTSAName() = 0;                                         // 26
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                       // 27
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;         // 28
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;    // 29
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;  // 30
    // 31: 2 for a code without a registry row, 11 when none.
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 32
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 33
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 34
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 35
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 36
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 37
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 38

protected:
    ~IUATimeStamp() = default;
};

// The national TimeStampReq (class 0x1329, ids 4142 and 4146). Slots 3 and
// 4 are Encode and Decode of IUAType (DER only).
struct IUATSPRequest : IUAType {
    virtual uint32_t GetImprintHashKind(int32_t* kind) = 0;  // 5
    // 6: 259 unless the hash is 32 bytes (the identifier is not looked at).
    virtual uint32_t GetImprintHashNational(uint8_t* hash) = 0;
    virtual uint32_t SetImprintHashNational(const uint8_t* hash) = 0;               // 7
    virtual uint32_t GetImprintHash(uint8_t* buf, int32_t* bits) = 0;               // 8: buf[64]
    virtual uint32_t SetImprintHash(const uint8_t* hash, int32_t bits) = 0;         // 9
    virtual uint32_t GetNonce(uint8_t* buf, uint32_t* length, uint32_t size) = 0;   // 10
    virtual uint32_t SetNonce(const uint8_t* buf, uint32_t length) = 0;             // 11
    virtual uint32_t RemoveNonce() = 0;                                             // 12
    virtual uint32_t HasPolicy(int32_t* present) = 0;                               // 13
    virtual uint32_t GetPolicy(char* buf, int32_t* size) = 0;                       // 14
    virtual uint32_t SetPolicy(const char* oid) = 0;                                // 15
    virtual uint32_t GetCertReq(int32_t* certReq) = 0;                              // 16
    virtual uint32_t SetCertReq(int32_t certReq) = 0;                               // 17
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 18
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 19
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 20
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 21
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 22
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 23
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 24
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 25
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 26
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 27
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 28
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 29
    // 30-34: the request signature (see the note at the top: without a
    // registry row 30 reports 0 and 31-34 give 2).
    virtual uint32_t HasRequestSignature(int32_t* present) = 0;  // 30: always returns 0
    virtual uint32_t RemoveRequestSignature() = 0;               // 31
    virtual uint32_t SignRequest(const uint8_t* privateKey, int32_t useKey,
                                 IUADSTU4145Params* params, const qmk_wchar_t* issuer,
                                 const uint8_t* serial) = 0;  // 32
    virtual uint32_t VerifyRequestSignature(const uint8_t* publicKey, int32_t reserved,
                                            IUADSTU4145Params* params) = 0;  // 33
    virtual uint32_t GetRequestSigner(qmk_wchar_t* issuer, uint32_t* size,
                                      uint8_t* serial) = 0;  // 34

protected:
    ~IUATSPRequest() = default;
};

typedef IUATSPRequest IUATSPRequestEx;

// The national TimeStampResp (class 0x132A, id 4143); the token is a
// national ContentInfo. Slots 3 and 4 are Encode and Decode of IUAType.
struct IUATSPResponse : IUAType {
    // 5: the status; when it is not 0 also the failure bits (0 when absent).
    virtual uint32_t GetStatus(int32_t* status, int32_t* failInfo) = 0;
    // 6: the status; failInfo written when the status is not 0, else removed.
    virtual uint32_t SetStatus(int32_t status, int32_t failInfo) = 0;
    virtual uint32_t GetStatusStringCount(int32_t* count) = 0;                              // 7
    virtual uint32_t GetStatusString(int32_t index, qmk_wchar_t* buf, int32_t* count) = 0;  // 8
    virtual uint32_t AddStatusString(const qmk_wchar_t* text) = 0;                          // 9
    virtual uint32_t RemoveStatusStrings() = 0;                                             // 10
    virtual uint32_t HasTimeStampToken(int32_t* present) = 0;                               // 11
    // 12: the token held, as IUAContentInfo (a new empty one when none).
    virtual uint32_t GetTimeStampToken(IUAContentInfo** out) = 0;
    // 13: a ContentInfo (asked for 1025), held shared; marks the token present.
    virtual uint32_t SetTimeStampToken(IQmkInterface* token) = 0;
    virtual uint32_t RemoveTimeStampToken() = 0;  // 14

protected:
    ~IUATSPResponse() = default;
};

#endif
