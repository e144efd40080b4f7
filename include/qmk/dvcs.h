// Interfaces of the data validation and certification server messages
// (RFC 3029, reduced) and of the CMP status record they use (RFC 4210's
// PKIStatusInfo without its statusString): the standard structures (families
// 0x08 and 0x09) and the national request and response (family 0x10).
//
// Reductions against RFC 3029: the request information keeps service,
// requestTime (a GeneralizedTime) and extensions; Data keeps only the
// message alternative; the certification information has no version,
// policy or reqSignature, a mandatory dvStatus and a GeneralizedTime
// responseTime; TargetEtcChain keeps only its target; CertEtcToken keeps
// only the pkistatus alternative.
//
// Failure bits travel as one int: bit n (value 1 << n) is the named bit n of
// PKIFailureInfo (badAlg(0) is 1, badMessageCheck(1) is 2, badRequest(2) is
// 4, ...). Bits beyond 31 are not reported.
#ifndef QMK_DVCS_H
#define QMK_DVCS_H

#include <stdint.h>

#include "qmk/asn1_strings.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/types.h"
#include "qmk/x509.h"

// DVCS structures (0x08).
constexpr int32_t QMK_IID_IDVCSCertEtcToken = 0x801;    // 2049
constexpr int32_t QMK_IID_IDVCSCertInfo = 0x802;        // 2050
constexpr int32_t QMK_IID_IDVCSData = 0x803;            // 2051
constexpr int32_t QMK_IID_IDVCSDigestInfo = 0x804;      // 2052
constexpr int32_t QMK_IID_IDVCSErrorNotice = 0x805;     // 2053
constexpr int32_t QMK_IID_IDVCSRequest = 0x806;         // 2054
constexpr int32_t QMK_IID_IDVCSRequestInfo = 0x807;     // 2055
constexpr int32_t QMK_IID_IDVCSResponse = 0x808;        // 2056
constexpr int32_t QMK_IID_IDVCSTargetEtcChain = 0x809;  // 2057

// CMP (0x09).
constexpr int32_t QMK_IID_ICMPStatusInfo = 0x901;  // 2305

// National request and response (0x10).
constexpr int32_t QMK_IID_IUADVCSRequest = 0x1036;   // 4150
constexpr int32_t QMK_IID_IUADVCSResponse = 0x1037;  // 4151

// The service a national request asks for: verification of a signed
// document.
constexpr int32_t QMK_DVCS_SERVICE_VSD = 2;

// Bytes of the national response's message imprint (a GOST 34.311 hash)
// and serial number.
constexpr uint32_t QMK_DVCS_IMPRINT_BYTES = 32;
constexpr uint32_t QMK_DVCS_SERIAL_BYTES = 20;

// PKIStatusInfo without statusString (id 2305).
struct ICMPStatusInfo : IQmkInterface {
    // 3: 2 when the INTEGER needs more than 4 bytes.
    virtual uint32_t GetStatus(int32_t* status) = 0;
    virtual uint32_t SetStatus(int32_t status) = 0;  // 4
    // 5: *bits = 0 first; 11 when failInfo is absent.
    virtual uint32_t GetFailInfo(int32_t* bits) = 0;
    // 6: marks failInfo present with the bits up to the highest set one (one
    // bit when `bits` is 0).
    virtual uint32_t SetFailInfo(int32_t bits) = 0;
    virtual uint32_t RemoveFailInfo() = 0;  // 7

protected:
    ~ICMPStatusInfo() = default;
};

// DVCSRequestInformation (id 2055). The extensions take elements of the type
// the factory setter gave (none after construction: adding one then gives 2,
// and decoding one gives 257).
struct IDVCSRequestInfo : IQmkInterface {
    virtual uint32_t GetService(int32_t* service) = 0;                                 // 3
    virtual uint32_t SetService(int32_t service) = 0;                                  // 4
    virtual uint32_t GetRequestTime(SYSTEMTIME* time) = 0;                             // 5: 11 absent
    virtual uint32_t SetRequestTime(const SYSTEMTIME* time) = 0;                       // 6
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                            // 7
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;            // 8
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;     // 9
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;               // 10
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                       // 11
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;     // 12
    virtual uint32_t RemoveExtension(int32_t index) = 0;                               // 13
    virtual uint32_t RemoveAllExtensions() = 0;                                        // 14
    virtual uint32_t SetExtensionFactory(QmkCreateFunction create) = 0;                // 15

protected:
    ~IDVCSRequestInfo() = default;
};

// Data, with its message alternative only (id 2051).
struct IDVCSData : IQmkInterface {
    virtual uint32_t GetType(int32_t* type) = 0;  // 3: always 1
    // 4: the selected message as IASN1OctetString (257 when none).
    virtual uint32_t GetMessage(IASN1OctetString** out) = 0;
    // 5: selects an untagged OCTET STRING (2 for anything else; nothing
    // stays selected then).
    virtual uint32_t SetMessage(IQmkInterface* message) = 0;

protected:
    ~IDVCSData() = default;
};

// DVCSRequest (id 2054).
struct IDVCSRequest : IQmkInterface {
    virtual uint32_t GetRequestInformation(IDVCSRequestInfo** out) = 0;       // 3
    virtual uint32_t SetRequestInformation(IQmkInterface* info) = 0;          // 4: shared
    virtual uint32_t GetData(IDVCSData** out) = 0;                            // 5
    virtual uint32_t GetTransactionIdentifier(IX509GeneralName** out) = 0;    // 6: 11 absent
    virtual uint32_t SetTransactionIdentifier(IQmkInterface* name) = 0;       // 7
    virtual uint32_t RemoveTransactionIdentifier() = 0;                       // 8

protected:
    ~IDVCSRequest() = default;
};

// DigestInfo (id 2052).
struct IDVCSDigestInfo : IQmkInterface {
    virtual uint32_t GetDigestAlgorithm(IX509Algorithm** out) = 0;           // 3
    virtual uint32_t SetDigestAlgorithm(IQmkInterface* algorithm) = 0;       // 4
    virtual uint32_t GetDigest(uint8_t* buf, uint32_t* length) = 0;          // 5
    virtual uint32_t SetDigest(const uint8_t* buf, uint32_t length) = 0;     // 6

protected:
    ~IDVCSDigestInfo() = default;
};

// CertEtcToken, with its pkistatus alternative only (id 2049).
struct IDVCSCertEtcToken : IQmkInterface {
    // 3: the selected status record's status, and (when `failInfo` is not
    // null) its failure bits, 0 when absent.
    virtual uint32_t GetStatusInfo(int32_t* status, int32_t* failInfo) = 0;
    // 4: a new status record, with the failure bits when hasFailInfo is
    // non-zero, becomes the selection.
    virtual uint32_t SetStatusInfo(int32_t status, int32_t hasFailInfo, int32_t failInfo) = 0;

protected:
    ~IDVCSCertEtcToken() = default;
};

// TargetEtcChain, with its target only (id 2057).
struct IDVCSTargetEtcChain : IQmkInterface {
    virtual uint32_t GetTarget(IDVCSCertEtcToken** out) = 0;  // 3
    virtual uint32_t SetTarget(IQmkInterface* token) = 0;     // 4

protected:
    ~IDVCSTargetEtcChain() = default;
};

// DVCSCertInfo (id 2050). certs and extensions are written iff they hold an
// element. The extensions take the element type the factory setter of the
// class gave (X509Extension; UAExtension in the national response).
struct IDVCSCertInfo : IQmkInterface {
    virtual uint32_t GetRequestInformation(IDVCSRequestInfo** out) = 0;                     // 3
    virtual uint32_t SetRequestInformation(IQmkInterface* info) = 0;                        // 4
    virtual uint32_t GetMessageImprint(IDVCSDigestInfo** out) = 0;                          // 5
    virtual uint32_t SetMessageImprint(IQmkInterface* digest) = 0;                          // 6
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;    // 7
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;              // 8
    virtual uint32_t GetResponseTime(SYSTEMTIME* time) = 0;                                 // 9
    virtual uint32_t SetResponseTime(const SYSTEMTIME* time) = 0;                           // 10
    virtual uint32_t GetStatus(int32_t* status) = 0;                                        // 11
    virtual uint32_t SetStatus(int32_t status) = 0;                                         // 12
    virtual uint32_t GetFailInfo(int32_t* bits) = 0;                                        // 13
    virtual uint32_t SetFailInfo(int32_t bits) = 0;                                         // 14
    virtual uint32_t RemoveFailInfo() = 0;                                                  // 15
    virtual uint32_t GetCertCount(int32_t* count) = 0;                                      // 16
    virtual uint32_t GetCert(int32_t index, IDVCSTargetEtcChain** out) = 0;                 // 17
    virtual uint32_t AddCert(IQmkInterface* chain) = 0;                                     // 18
    virtual uint32_t InsertCert(IQmkInterface* chain, int32_t index) = 0;                   // 19
    virtual uint32_t RemoveCert(int32_t index) = 0;                                         // 20
    virtual uint32_t RemoveAllCerts() = 0;                                                  // 21
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                                 // 22
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;                 // 23
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;          // 24
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;                    // 25
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                            // 26
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;          // 27
    virtual uint32_t RemoveExtension(int32_t index) = 0;                                    // 28
    virtual uint32_t RemoveAllExtensions() = 0;                                             // 29

protected:
    ~IDVCSCertInfo() = default;
};

// DVCSErrorNotice (id 2053).
struct IDVCSErrorNotice : IQmkInterface {
    virtual uint32_t GetStatus(int32_t* status) = 0;                          // 3
    virtual uint32_t SetStatus(int32_t status) = 0;                           // 4
    virtual uint32_t GetFailInfo(int32_t* bits) = 0;                          // 5
    virtual uint32_t SetFailInfo(int32_t bits) = 0;                           // 6
    virtual uint32_t RemoveFailInfo() = 0;                                    // 7
    virtual uint32_t GetTransactionIdentifier(IX509GeneralName** out) = 0;    // 8: 11 absent
    virtual uint32_t SetTransactionIdentifier(IQmkInterface* name) = 0;       // 9
    virtual uint32_t RemoveTransactionIdentifier() = 0;                       // 10

protected:
    ~IDVCSErrorNotice() = default;
};

// DVCSResponse (id 2056): a certification information or an error notice
// ([0] IMPLICIT). A new response has nothing selected (257).
struct IDVCSResponse : IQmkInterface {
    virtual uint32_t IsErrorNotice(int32_t* isError) = 0;              // 3
    virtual uint32_t GetCertInfo(IDVCSCertInfo** out) = 0;             // 4: 7 for a notice
    virtual uint32_t SetCertInfo(IQmkInterface* info) = 0;             // 5
    virtual uint32_t GetErrorNotice(IDVCSErrorNotice** out) = 0;       // 6: 7 for a cert info
    // 7: the caller's object is re-tagged [0] IMPLICIT and selected.
    virtual uint32_t SetErrorNotice(IQmkInterface* notice) = 0;

protected:
    ~IDVCSResponse() = default;
};

// The national DVCS request (class 0x132E, id 4150): service vsd (2), the
// document as the message of its Data, an optional request time and
// extensions addressed also by type code. The service, the transaction
// identifier and the request information object are reached through
// IDVCSRequest (id 2054).
struct IUADVCSRequest : IUAType {
    // 5: the message bytes in a new buffer; 257 when no message is selected.
    virtual uint32_t GetData(ByteBuffer* out) = 0;
    // 6: a null or empty buffer changes nothing (0).
    virtual uint32_t SetData(const ByteBuffer* in) = 0;
    virtual uint32_t GetRequestTime(SYSTEMTIME* time) = 0;                          // 7
    virtual uint32_t SetRequestTime(const SYSTEMTIME* time) = 0;                    // 8
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 9
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 10
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 11
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 12
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 13
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 14
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 15
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 16
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 17
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 18
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 19
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 20

protected:
    ~IUADVCSRequest() = default;
};

// The national DVCS response (class 0x132F, id 4151). Every operation on
// the certification information gives 7 while an error notice is selected
// and 257 when nothing is. Its extensions are UAExtension objects.
struct IUADVCSResponse : IUAType {
    virtual uint32_t IsError(int32_t* isError) = 0;  // 5
    // 6: the notice's status and (when `failInfo` is not null) its failure
    // bits, 0 when absent.
    virtual uint32_t GetError(int32_t* status, int32_t* failInfo) = 0;
    // 7: a new error notice; the failure bits are stored when the status is
    // non-zero.
    virtual uint32_t SetError(int32_t status, int32_t failInfo) = 0;
    virtual uint32_t SetCertInfo() = 0;  // 8: a new empty certification information
    // 9: the request whose information the response holds, as IUADVCSRequest:
    // the one SetRequest gave, else a new one.
    virtual uint32_t GetRequest(IUADVCSRequest** out) = 0;
    // 10: holds `request` and shares its request information.
    virtual uint32_t SetRequest(IQmkInterface* request) = 0;
    // 11: out[32]; 259 for a digest of another length.
    virtual uint32_t GetMessageImprint(uint8_t* out) = 0;
    // 12: a GOST 34.311 digest of 32 bytes.
    virtual uint32_t SetMessageImprint(const uint8_t* in) = 0;
    // 13: out[20], unsigned big-endian, right-aligned; 2 when longer.
    virtual uint32_t GetSerialNumber(uint8_t* out) = 0;
    virtual uint32_t SetSerialNumber(const uint8_t* in) = 0;  // 14: in[20]
    virtual uint32_t GetResponseTime(SYSTEMTIME* time) = 0;        // 15
    virtual uint32_t SetResponseTime(const SYSTEMTIME* time) = 0;  // 16
    // 17: dvStatus; failInfo (when asked) 0 when absent.
    virtual uint32_t GetStatus(int32_t* status, int32_t* failInfo) = 0;
    // 18: a non-zero status also stores the failure bits; status 0 removes
    // them.
    virtual uint32_t SetStatus(int32_t status, int32_t failInfo) = 0;
    virtual uint32_t GetStatusTokenCount(int32_t* count) = 0;  // 19
    virtual uint32_t GetStatusToken(int32_t index, int32_t* status, int32_t* failInfo) = 0;  // 20
    virtual uint32_t AddStatusToken(int32_t status, int32_t failInfo) = 0;                   // 21
    virtual uint32_t InsertStatusToken(int32_t index, int32_t status, int32_t failInfo) = 0; // 22
    virtual uint32_t RemoveStatusToken(int32_t index) = 0;                                   // 23
    virtual uint32_t RemoveAllStatusTokens() = 0;                                            // 24
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 25
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 26
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 27
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 28
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 29
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 30
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 31
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 32
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 33
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 34
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 35
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 36

protected:
    ~IUADVCSResponse() = default;
};

#endif
