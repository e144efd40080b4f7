// Interfaces of OCSP (RFC 6960): the standard request and response
// structures (family 0x07), the national request, request entry, basic
// response, single response and response (families 0x05 and 0x10), and the
// OCSP extension values.
//
// What the library checks and what a host must check: Verify, VerifyRSA and
// VerifyECDSA of a request or a response check the signature algorithm and
// the signature over the to-be-signed bytes, nothing else. A host that
// accepts an answer must still check that the responder is one it trusts
// (its certificate or key hash), that the nonce it sent comes back, that
// the single response's certificate id names the certificate it asked
// about, and that thisUpdate and nextUpdate hold the current time (the
// `qmk-ocsp check` example does all of these).
//
// Serials are 20 bytes, unsigned big-endian, right-aligned. Texts a getter
// writes without a size query are bounded by QMK_EXT_TEXT_UNITS units
// (identifier texts by QMK_OCSP_OID_BYTES bytes), terminator included;
// beyond that it gives 260 and writes nothing.
#ifndef QMK_OCSP_H
#define QMK_OCSP_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/national_ext_registry.h"
#include "qmk/types.h"
#include "qmk/x509.h"

// Standard structures (0x07).
constexpr int32_t QMK_IID_IOCSPInnerReq = 0x701;  // 1793
constexpr int32_t QMK_IID_IOCSPRequest = 0x702;   // 1794
constexpr int32_t QMK_IID_IOCSPResponse = 0x703;  // 1795

// National values (0x05).
constexpr int32_t QMK_IID_IUAOCSPInnerResp = 0x506;   // 1286
constexpr int32_t QMK_IID_IUAOCSPRevInfo = 0x50F;     // 1295
constexpr int32_t QMK_IID_IUAOCSPBasicResp = 0x510;   // 1296
constexpr int32_t QMK_IID_IUAOCSPSingleResp = 0x511;  // 1297

// Other national interfaces (0x10).
constexpr int32_t QMK_IID_IUAOCSPRequest = 0x101C;       // 4124
constexpr int32_t QMK_IID_IUAOCSPResponse = 0x101D;      // 4125
constexpr int32_t QMK_IID_IUAOCSPRequestEx = 0x1034;     // 4148
constexpr int32_t QMK_IID_IUAOCSPResponseEx = 0x1035;    // 4149
constexpr int32_t QMK_IID_IUAOCSPRequestEntry = 0x1054;  // 4180
constexpr int32_t QMK_IID_IUAOCSPBasicRespEx = 0x1078;   // 4216, the basic response's second id
constexpr int32_t QMK_IID_IUAOCSPResponseEC = 0x1084;    // 4228

// The basic response type, the only one UAOCSPResponse handles.
constexpr const char* QMK_OCSP_BASIC_TYPE = "1.3.6.1.5.5.7.48.1.1";

// OCSPResponseStatus values.
constexpr int32_t QMK_OCSP_SUCCESSFUL = 0;
constexpr int32_t QMK_OCSP_MALFORMED_REQUEST = 1;
constexpr int32_t QMK_OCSP_INTERNAL_ERROR = 2;
constexpr int32_t QMK_OCSP_TRY_LATER = 3;
constexpr int32_t QMK_OCSP_SIG_REQUIRED = 5;
constexpr int32_t QMK_OCSP_UNAUTHORIZED = 6;

// Certificate status of a single response.
constexpr int32_t QMK_OCSP_GOOD = 0;
constexpr int32_t QMK_OCSP_REVOKED = 1;
constexpr int32_t QMK_OCSP_UNKNOWN = 2;

// Responder id kinds.
constexpr int32_t QMK_OCSP_RESPONDER_BY_NAME = 1;
constexpr int32_t QMK_OCSP_RESPONDER_BY_KEY = 2;

// Hash kinds of a certificate id.
constexpr int32_t QMK_OCSP_HASH_OTHER = 0;
constexpr int32_t QMK_OCSP_HASH_GOST34311 = 1;  // 32-byte hashes
constexpr int32_t QMK_OCSP_HASH_SHA1 = 2;       // 20-byte hashes

// The status record's extension type code; no identifier is assigned to it.
constexpr int32_t QMK_EXT_STATUS_RECORD = 0x1210;

// Capacity of the identifier buffers without a size query.
constexpr int32_t QMK_OCSP_OID_BYTES = 256;
// Sizes of the fixed hash and nonce buffers.
constexpr uint32_t QMK_OCSP_HASH32_BYTES = 32;
constexpr uint32_t QMK_OCSP_HASH20_BYTES = 20;
constexpr uint32_t QMK_OCSP_HASH64_BYTES = 64;
constexpr uint32_t QMK_OCSP_NONCE20_BYTES = 20;

struct IUAOCSPRequestEntry;

// ---- Standard structures ----------------------------------------------------

// Request ::= SEQUENCE { reqCert CertID, singleRequestExtensions [0]
// EXPLICIT Extensions OPTIONAL } (id 1793). The extension list is written
// iff it holds an element.
struct IOCSPInnerReq : IQmkInterface {
    virtual uint32_t GetHashAlgorithm(IX509Algorithm** out) = 0;      // 3
    virtual uint32_t SetHashAlgorithm(IQmkInterface* algorithm) = 0;  // 4: shared
    // 5, 7: a null `buf` asks for the length, else `*length` is its capacity.
    virtual uint32_t GetIssuerNameHash(uint8_t* buf, uint32_t* length) = 0;       // 5
    virtual uint32_t SetIssuerNameHash(const uint8_t* buf, uint32_t length) = 0;  // 6
    virtual uint32_t GetIssuerKeyHash(uint8_t* buf, uint32_t* length) = 0;        // 7
    virtual uint32_t SetIssuerKeyHash(const uint8_t* buf, uint32_t length) = 0;   // 8
    // 9: unsigned big-endian, right-aligned in `size` bytes.
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;
    // 10: a positive INTEGER (a 00 stays before a set top bit).
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 11
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;         // 12
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 13
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;  // 14: 11 when none
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;          // 15
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 16
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 17
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 18

protected:
    ~IOCSPInnerReq() = default;
};

// OCSPRequest ::= SEQUENCE { tbsRequest TBSRequest, optionalSignature [0]
// EXPLICIT Signature OPTIONAL } (id 1794). requestExtensions and certs are
// written iff they hold an element; optionalSignature once marked present.
struct IOCSPRequest : IQmkInterface {
    // 3: 11 when requestorName is absent; a null `text` asks for the type.
    virtual uint32_t GetRequestorName(int32_t* type, qmk_wchar_t* text) = 0;
    // 4: marks requestorName present, then sets it (it stays present when
    // that fails).
    virtual uint32_t SetRequestorName(int32_t type, const qmk_wchar_t* text) = 0;
    virtual uint32_t GetRequestCount(int32_t* count) = 0;                               // 5
    virtual uint32_t GetRequest(int32_t index, IOCSPInnerReq** out) = 0;                // 6
    virtual uint32_t AddRequest(IQmkInterface* request) = 0;                            // 7
    virtual uint32_t InsertRequest(IQmkInterface* request, int32_t index) = 0;          // 8
    virtual uint32_t RemoveRequest(int32_t index) = 0;                                  // 9
    virtual uint32_t RemoveAllRequests() = 0;                                           // 10
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                             // 11
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;             // 12
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;      // 13
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;                // 14
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                        // 15
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;      // 16
    virtual uint32_t RemoveExtension(int32_t index) = 0;                                // 17
    virtual uint32_t RemoveAllExtensions() = 0;                                         // 18
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;                           // 19
    virtual uint32_t GetCertificate(int32_t index, IX509Certificate** out) = 0;         // 20
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;                    // 21
    virtual uint32_t InsertCertificate(IQmkInterface* certificate, int32_t index) = 0;  // 22
    virtual uint32_t RemoveCertificate(int32_t index) = 0;                              // 23
    virtual uint32_t RemoveAllCertificates() = 0;                                       // 24
    // 25: the DER of tbsRequest, the signed bytes; a null `buf` asks for the
    // length, else `*length` is the capacity of `buf`.
    virtual uint32_t EncodeTBSRequest(uint8_t* buf, uint32_t* length) = 0;
    virtual uint32_t HasSignature(int32_t* present) = 0;                   // 26
    virtual uint32_t RemoveSignature() = 0;                                // 27
    virtual uint32_t GetSignatureAlgorithm(IX509Algorithm** out) = 0;      // 28
    virtual uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) = 0;  // 29: marks present
    virtual uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;  // 30
    virtual uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) = 0;              // 31
    // 32: does not change the presence of optionalSignature.
    virtual uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 32
    virtual uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) = 0;  // 33: marks present

protected:
    ~IOCSPRequest() = default;
};

// OCSPResponse ::= SEQUENCE { responseStatus ENUMERATED, responseBytes [0]
// EXPLICIT SEQUENCE { responseType OID, response OCTET STRING } OPTIONAL }
// (id 1795).
struct IOCSPResponse : IQmkInterface {
    virtual uint32_t GetResponseStatus(int32_t* status) = 0;  // 3
    virtual uint32_t SetResponseStatus(int32_t status) = 0;   // 4
    virtual uint32_t HasResponseBytes(int32_t* present) = 0;  // 5
    // 6: dotted text; a null `buf` asks for the size.
    virtual uint32_t GetResponseType(char* buf, int32_t* size) = 0;
    virtual uint32_t SetResponseType(const char* oid) = 0;  // 7: marks responseBytes present
    // 8: a new object of `create` decoded from the response octets; 257 when
    // none are held, 259 when they do not decode whole.
    virtual uint32_t GetResponseAs(QmkCreateFunction create, int32_t iid, void** out) = 0;
    // 9: marks responseBytes present; the octets take the object's DER.
    virtual uint32_t SetResponseFromType(IQmkInterface* object) = 0;
    virtual uint32_t RemoveResponseBytes() = 0;  // 10

protected:
    ~IOCSPResponse() = default;
};

// ---- OCSP extension values --------------------------------------------------

// The nonce (id 4182): bytes held verbatim as the extension's value.
struct IUAOCSPNonce : IQmkInterface {
    // 3: 259 when more than 20 bytes are held; else out[20] is cleared and
    // the bytes copied to its start.
    virtual uint32_t GetNonce20(uint8_t* out) = 0;
    virtual uint32_t SetNonce20(const uint8_t* in) = 0;  // 4
    // 5: a null `buf` asks for the length, else `*length` is its capacity.
    virtual uint32_t GetNonceBytes(uint8_t* buf, uint32_t* length) = 0;
    virtual uint32_t SetNonceBytes(const uint8_t* buf, uint32_t length) = 0;  // 6

protected:
    ~IUAOCSPNonce() = default;
};

// AcceptableResponses ::= SEQUENCE OF OBJECT IDENTIFIER (id 4183).
struct IUAOCSPAcceptResps : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: text[QMK_OCSP_OID_BYTES]; 2 outside the range.
    virtual uint32_t GetOID(int32_t index, char* text) = 0;
    virtual uint32_t AddOID(const char* text) = 0;  // 5: 2 for a malformed identifier
    virtual uint32_t RemoveAll() = 0;               // 6

protected:
    ~IUAOCSPAcceptResps() = default;
};

// CrlID ::= SEQUENCE { crlUrl [0] EXPLICIT IA5String OPTIONAL, crlNum [1]
// EXPLICIT INTEGER OPTIONAL, crlTime [2] EXPLICIT GeneralizedTime OPTIONAL }
// (id 4184). Gets give 11 when absent; Removes give 0.
struct IUAOCSPCRLID : IQmkInterface {
    // 3: `*count` = characters + 1; a null `text` asks for the count, else
    // `*count` is its capacity.
    virtual uint32_t GetCrlUrl(qmk_wchar_t* text, int32_t* count) = 0;
    virtual uint32_t SetCrlUrl(const qmk_wchar_t* text) = 0;  // 4
    virtual uint32_t RemoveCrlUrl() = 0;                      // 5
    // 6: sign-extended in 20 bytes; 2 when it needs more.
    virtual uint32_t GetCrlNum(uint8_t* out) = 0;
    virtual uint32_t SetCrlNum(const uint8_t* in) = 0;      // 7: 20 two's-complement bytes
    virtual uint32_t RemoveCrlNum() = 0;                    // 8
    virtual uint32_t GetCrlTime(SYSTEMTIME* out) = 0;       // 9
    virtual uint32_t SetCrlTime(const SYSTEMTIME* in) = 0;  // 10
    virtual uint32_t RemoveCrlTime() = 0;                   // 11

protected:
    ~IUAOCSPCRLID() = default;
};

// The private status-time extension value, a GeneralizedTime (id 4147).
struct IUAOCSPStatusTime : IQmkInterface {
    virtual uint32_t GetTime(SYSTEMTIME* out) = 0;       // 3
    virtual uint32_t SetTime(const SYSTEMTIME* in) = 0;  // 4

protected:
    ~IUAOCSPStatusTime() = default;
};

// ---- National request entry -------------------------------------------------

// One Request of a national OCSP request (class 0x1332, id 4180): a CertID
// and single-request extensions (UAExtension). A new entry carries the
// GOST 34.311 hash algorithm. Searches by identifier or code reach
// registered extensions only and pass over unregistered ones.
struct IUAOCSPRequestEntry : IQmkInterface {
    virtual uint32_t GetHashKind(int32_t* kind) = 0;  // 3: QMK_OCSP_HASH_*
    // 4, 6: 259 unless the hash holds exactly 32 bytes.
    virtual uint32_t GetIssuerNameHash32(uint8_t* out) = 0;       // 4
    virtual uint32_t SetIssuerNameHash32(const uint8_t* in) = 0;  // 5
    virtual uint32_t GetIssuerKeyHash32(uint8_t* out) = 0;        // 6
    virtual uint32_t SetIssuerKeyHash32(const uint8_t* in) = 0;   // 7
    // 8, 10: out[64] zero-filled, the hash at its start; 259 beyond 64 bytes.
    virtual uint32_t GetIssuerNameHash64(uint8_t* out) = 0;  // 8
    // 9, 11: the algorithm becomes SHA-1 and the hash in[20].
    virtual uint32_t SetIssuerNameHashSHA1(const uint8_t* in) = 0;  // 9
    virtual uint32_t GetIssuerKeyHash64(uint8_t* out) = 0;          // 10
    virtual uint32_t SetIssuerKeyHashSHA1(const uint8_t* in) = 0;   // 11
    // 12: 2 when the serial needs more than 20 bytes.
    virtual uint32_t GetSerialNumber(uint8_t* out) = 0;
    virtual uint32_t SetSerialNumber(const uint8_t* in) = 0;                        // 13
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 14
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 15
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 16
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 17
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 18
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 19
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 20
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 21
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 22
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 23
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 24
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 25
    virtual uint32_t GetCrlID(IQmkInterface** out) = 0;   // 26: IUAOCSPCRLID
    virtual uint32_t SetCrlID(IQmkInterface* value) = 0;  // 27
    virtual uint32_t RemoveCrlID() = 0;                   // 28

protected:
    ~IUAOCSPRequestEntry() = default;
};

// ---- National request -------------------------------------------------------

// The national OCSP request (class 0x131A, ids 4124 and 4148). Searches by
// identifier or code compare each extension's own extnID. Verify of an
// unsigned request gives 11: there is nothing to verify.
struct IUAOCSPRequest : IUASignedType {
    // 7: type = the GeneralName kind, `*length` its characters; with `text`
    // (2048 bytes) the name in code page 1251. 11 when absent.
    virtual uint32_t GetRequestorName(int32_t* type, char* text, int32_t* length) = 0;
    // 8: 260 for a text of more than 2047 characters.
    virtual uint32_t SetRequestorName(int32_t type, const char* text) = 0;
    virtual uint32_t GetRequestCount(int32_t* count) = 0;                           // 9
    virtual uint32_t AddRequest(IQmkInterface* entry) = 0;                          // 10
    virtual uint32_t InsertRequest(int32_t index, IQmkInterface* entry) = 0;        // 11
    virtual uint32_t GetRequest(int32_t index, IUAOCSPRequestEntry** out) = 0;      // 12
    virtual uint32_t RemoveRequest(int32_t index) = 0;                              // 13
    virtual uint32_t RemoveAllRequests() = 0;                                       // 14
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 15
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 16
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 17
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 18
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 19
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 20
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 21
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 22
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 23
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 24
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 25
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 26
    virtual uint32_t HasSignature(int32_t* present) = 0;                            // 27
    virtual uint32_t RemoveSignature() = 0;                                         // 28
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;                       // 29
    virtual uint32_t GetCertificate(int32_t index, IUACertificate** out) = 0;       // 30
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;                // 31
    virtual uint32_t RemoveCertificate(int32_t index) = 0;                          // 32
    virtual uint32_t RemoveAllCertificates() = 0;                                   // 33

protected:
    ~IUAOCSPRequest() = default;
};

struct IUAOCSPRequestEx : IUAOCSPRequest {
    // 34, 35: RSA with sha1/224/256/512WithRSAEncryption, NULL parameters.
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* rec) = 0;
    virtual uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                               const RSACallRecord* rec) = 0;
    virtual uint32_t GetNonce(IQmkInterface** out) = 0;                 // 36: IUAOCSPNonce
    virtual uint32_t SetNonce(IQmkInterface* nonce) = 0;                // 37
    virtual uint32_t RemoveNonce() = 0;                                 // 38
    virtual uint32_t GetAcceptableResponses(IQmkInterface** out) = 0;   // 39
    virtual uint32_t SetAcceptableResponses(IQmkInterface* value) = 0;  // 40
    virtual uint32_t RemoveAcceptableResponses() = 0;                   // 41
    virtual uint32_t GetStatusTime(SYSTEMTIME* out) = 0;                // 42
    virtual uint32_t SetStatusTime(const SYSTEMTIME* time) = 0;         // 43: non-critical
    virtual uint32_t RemoveStatusTime() = 0;                            // 44

protected:
    ~IUAOCSPRequestEx() = default;
};

// ---- Basic response ---------------------------------------------------------

// RevokedInfo ::= SEQUENCE { revocationTime GeneralizedTime,
// revocationReason [0] EXPLICIT CRLReason OPTIONAL } (id 1295). Reason 0
// means none, both ways.
struct IUAOCSPRevInfo : IQmkInterface {
    virtual uint32_t Get(SYSTEMTIME* revocationTime, int32_t* reason) = 0;       // 3
    virtual uint32_t Set(const SYSTEMTIME* revocationTime, int32_t reason) = 0;  // 4

protected:
    ~IUAOCSPRevInfo() = default;
};

// SingleResponse (id 1297). Null pointers in Get are skipped.
struct IUAOCSPSingleResp : IQmkInterface {
    // 3: the certificate id comes out as a new request entry.
    virtual uint32_t Get(IUAOCSPRequestEntry** certId, SYSTEMTIME* thisUpdate,
                         int32_t* hasNextUpdate, SYSTEMTIME* nextUpdate, int32_t* status,
                         SYSTEMTIME* revocationTime, int32_t* reason) = 0;
    // 4: status QMK_OCSP_*; 2 for any other status, nothing changed.
    virtual uint32_t Set(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                         int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate, int32_t status,
                         const SYSTEMTIME* revocationTime, int32_t reason) = 0;

protected:
    ~IUAOCSPSingleResp() = default;
};

// The response data's extension slots and signature fields (id 1286), the
// first twenty slots of the basic response. Searches by identifier or code
// reach registered extensions only and pass over unregistered ones.
struct IUAOCSPInnerResp : IQmkInterface {
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 3
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 4
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 5
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 6
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 7
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 8
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 9
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 10
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 11
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 12
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 13
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 14
    // 15: the DER of tbsResponseData; a null `buf` asks for the length.
    virtual uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) = 0;
    // 16: oid[QMK_OCSP_OID_BYTES].
    virtual uint32_t GetSignatureAlgorithm(char* oid) = 0;
    // 17: a new algorithm of `oid` without parameters.
    virtual uint32_t SetSignatureAlgorithm(const char* oid) = 0;
    virtual uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) = 0;       // 18
    virtual uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) = 0;  // 19

protected:
    ~IUAOCSPInnerResp() = default;
};

// The signed status record's table of IUAOCSPInnerResp (id 1286): the
// response-data slots, then the record's own. It has no class id: its
// creation function is the only way to make one.
struct IUAOCSPStatusRecord : IUAOCSPInnerResp {
    virtual uint32_t GetStatus(int32_t* status) = 0;   // 20
    virtual uint32_t SetStatus(int32_t status) = 0;    // 21
    virtual uint32_t HasCertificate(int32_t* present) = 0;  // 22
    // 23: the held certificate (a new one on first access).
    virtual uint32_t GetCertificate(IUACertificateEx** out) = 0;
    virtual uint32_t SetCertificate(IQmkInterface* certificate) = 0;  // 24: shared
    virtual uint32_t RemoveCertificate() = 0;                         // 25
    virtual uint32_t HasRevocationInfo(int32_t* present) = 0;         // 26
    virtual uint32_t GetRevocationInfo(SYSTEMTIME* time, int32_t* reason) = 0;       // 27
    virtual uint32_t SetRevocationInfo(const SYSTEMTIME* time, int32_t reason) = 0;  // 28
    // 29: the values stay and are written again once set.
    virtual uint32_t RemoveRevocationInfo() = 0;
    // 30-32: the extension of type code QMK_EXT_STATUS_RECORD, which the
    // extension registry has no row for: they answer 2.
    virtual uint32_t GetStatusExtension(IQmkInterface** out) = 0;
    virtual uint32_t SetStatusExtension(IQmkInterface* value) = 0;
    virtual uint32_t RemoveStatusExtension() = 0;

protected:
    ~IUAOCSPStatusRecord() = default;
};

// BasicOCSPResponse of the national profile (class 0x1346, ids 1296, 4216).
struct IUAOCSPBasicResp : IUAOCSPInnerResp {
    virtual uint32_t GetResponderIDType(int32_t* kind) = 0;  // 20: QMK_OCSP_RESPONDER_*
    // 21: 1 when the responder is given by key; `*length` as X509Name GetText
    // (a null `text` asks for it).
    virtual uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* length) = 0;
    virtual uint32_t SetResponderName(const qmk_wchar_t* text) = 0;  // 22
    // 23, 25: 1 when given by name; 258 for a key hash of another length.
    virtual uint32_t GetResponderKeyHash32(uint8_t* out) = 0;       // 23
    virtual uint32_t SetResponderKeyHash32(const uint8_t* in) = 0;  // 24
    virtual uint32_t GetResponderKeyHash20(uint8_t* out) = 0;       // 25: out[64]
    virtual uint32_t SetResponderKeyHash20(const uint8_t* in) = 0;  // 26
    virtual uint32_t GetProducedAt(SYSTEMTIME* out) = 0;            // 27
    virtual uint32_t SetProducedAt(const SYSTEMTIME* in) = 0;       // 28
    // 29: a new single response; 2 for a status outside QMK_OCSP_*.
    virtual uint32_t AddSingleResponse(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                                       int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate,
                                       int32_t status, const SYSTEMTIME* revocationTime,
                                       int32_t reason) = 0;
    virtual uint32_t GetSingleResponseCount(int32_t* count) = 0;  // 30
    // 31: the certificate id comes last here.
    virtual uint32_t GetSingleResponse(int32_t index, SYSTEMTIME* thisUpdate,
                                       int32_t* hasNextUpdate, SYSTEMTIME* nextUpdate,
                                       int32_t* status, SYSTEMTIME* revocationTime, int32_t* reason,
                                       IUAOCSPRequestEntry** certId) = 0;
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;                  // 32
    virtual uint32_t GetCertificate(int32_t index, IUACertificate** out) = 0;  // 33
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;           // 34
    // 35: an emptied list stays present (an empty [0]); 36 marks it absent.
    virtual uint32_t RemoveCertificate(int32_t index) = 0;
    virtual uint32_t RemoveAllCertificates() = 0;                                       // 36
    virtual uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;     // 37
    virtual uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 38
    virtual uint32_t GetResponderID(IQmkInterface** out) = 0;                           // 39

protected:
    ~IUAOCSPBasicResp() = default;
};

// ---- National response ------------------------------------------------------

// The national OCSP response (class 0x131B, ids 4125, 4149, 4228) with its
// cached basic response. Accessors change the cache; Encode writes it into
// the response bytes. Every basic-response operation gives 257 while no
// basic response is held.
struct IUAOCSPResponse : IUASignedType {
    // 7: the status; with `withBasic` a new empty basic response.
    virtual uint32_t Init(int32_t status, int32_t withBasic) = 0;
    // 8: status 0 and a copy of `basic` (through its DER).
    virtual uint32_t SetBasicResponse(IQmkInterface* basic) = 0;
    virtual uint32_t AddSingleResponse(IUAOCSPRequestEntry* certId, const SYSTEMTIME* thisUpdate,
                                       int32_t hasNextUpdate, const SYSTEMTIME* nextUpdate,
                                       int32_t status, const SYSTEMTIME* revocationTime,
                                       int32_t reason) = 0;       // 9
    virtual uint32_t GetSingleResponseCount(int32_t* count) = 0;  // 10
    virtual uint32_t GetSingleResponse(int32_t index, SYSTEMTIME* thisUpdate,
                                       int32_t* hasNextUpdate, SYSTEMTIME* nextUpdate,
                                       int32_t* status, SYSTEMTIME* revocationTime, int32_t* reason,
                                       IUAOCSPRequestEntry** certId) = 0;  // 11
    // 12: a new basic response decoded from the response bytes as they were
    // last set, decoded or encoded (IUAOCSPInnerResp).
    virtual uint32_t GetBasicResponse(IQmkInterface** out) = 0;
    virtual uint32_t GetResponseStatus(int32_t* status) = 0;                        // 13
    virtual uint32_t HasBasicResponse(int32_t* present) = 0;                        // 14
    virtual uint32_t GetResponderIDType(int32_t* kind) = 0;                         // 15
    virtual uint32_t GetResponderName(qmk_wchar_t* text, uint32_t* length) = 0;     // 16
    virtual uint32_t SetResponderName(const qmk_wchar_t* text) = 0;                 // 17
    virtual uint32_t GetResponderKeyHash32(uint8_t* out) = 0;                       // 18
    virtual uint32_t SetResponderKeyHash32(const uint8_t* in) = 0;                  // 19
    virtual uint32_t GetResponderKeyHash20(uint8_t* out) = 0;                       // 20
    virtual uint32_t SetResponderKeyHash20(const uint8_t* in) = 0;                  // 21
    virtual uint32_t GetProducedAt(SYSTEMTIME* out) = 0;                            // 22
    virtual uint32_t SetProducedAt(const SYSTEMTIME* in) = 0;                       // 23
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;                       // 24
    virtual uint32_t GetCertificate(int32_t index, IUACertificate** out) = 0;       // 25
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;                // 26
    virtual uint32_t RemoveCertificate(int32_t index) = 0;                          // 27
    virtual uint32_t RemoveAllCertificates() = 0;                                   // 28
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 29
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 30
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 31
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 32
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 33
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 34
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 35
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 36
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 37
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 38
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 39
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 40

protected:
    ~IUAOCSPResponse() = default;
};

struct IUAOCSPResponseEx : IUAOCSPResponse {
    // 41, 42: sha1/224/256/512WithRSAEncryption without parameters.
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* rec) = 0;
    virtual uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                               const RSACallRecord* rec) = 0;
    virtual uint32_t GetSignatureKind(int32_t* kind) = 0;      // 43: QMK_KIND_*
    virtual uint32_t GetNonce(IQmkInterface** out) = 0;        // 44: IUAOCSPNonce
    virtual uint32_t SetNonce(IQmkInterface* nonce) = 0;       // 45
    virtual uint32_t RemoveNonce() = 0;                        // 46
    virtual uint32_t GetResponderID(IQmkInterface** out) = 0;  // 47

protected:
    ~IUAOCSPResponseEx() = default;
};

struct IUAOCSPResponseEC : IUAOCSPResponseEx {
    // 48, 49: ecdsa-with-SHA1/224/256/384/512.
    virtual uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* rec) = 0;
    virtual uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                                 const ECDSACallRecord* rec) = 0;

protected:
    ~IUAOCSPResponseEC() = default;
};

#endif
