// Interfaces of the certification requests: IPKCS10CertRequest (the
// standard PKCS #10 structure, id 769) and the national request's one table
// of 106 slots (IUACertRequestEC, which extends IUACertRequestSignable,
// IUACertRequestEx, IUACertRequest, IUASignedType and IUAType).
#ifndef QMK_CERT_REQUEST_H
#define QMK_CERT_REQUEST_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_attributes.h"
#include "qmk/national_certs.h"
#include "qmk/national_params.h"
#include "qmk/types.h"
#include "qmk/x509.h"

constexpr int32_t QMK_IID_IPKCS10CertRequest = 769;
constexpr int32_t QMK_IID_IUACertRequest = 0x1009;          // 4105
constexpr int32_t QMK_IID_IUACertRequestEx = 0x100A;        // 4106
constexpr int32_t QMK_IID_IUACertRequestSignable = 0x1075;  // 4213
constexpr int32_t QMK_IID_IUACertRequestEC = 0x1081;        // 4225

// CertificationRequest (id 769), field by field. The attributes value is
// the CHOICE's chosen set; slots 15-22 and 30 reach it as IX509Attributes
// (7 when the chosen value has none).
struct IPKCS10CertRequest : IQmkInterface {
    virtual uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* size) = 0;  // 3
    // 4: the subject name member itself, with a new reference.
    virtual uint32_t GetSubjectName(void** out) = 0;
    virtual uint32_t SetSubjectText(const qmk_wchar_t* text) = 0;  // 5
    virtual uint32_t SetSubjectName(IQmkInterface* name) = 0;      // 6: copy through DER
    virtual uint32_t GetPublicKeyAlgorithm(IX509Algorithm** out) = 0;      // 7
    virtual uint32_t SetPublicKeyAlgorithm(IQmkInterface* algorithm) = 0;  // 8: shared
    // 9-13: all key bytes and 8 bits per byte; with `unwrap`, the octets of
    // the OCTET STRING the key holds. A null `buf` asks only for the size.
    virtual uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;  // 9
    virtual uint32_t GetPublicKeyBits(uint8_t* buf, int32_t* bits) = 0;              // 10
    // 11: the subjectPKInfo member itself (IASN1Sequence), new reference.
    virtual uint32_t GetSubjectPublicKeyInfo(void** out) = 0;
    virtual uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 12
    virtual uint32_t SetPublicKeyBits(const uint8_t* buf, int32_t bits) = 0;            // 13
    virtual uint32_t SetSubjectPublicKeyInfo(IQmkInterface* info) = 0;  // 14: copy through DER
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;             // 15
    virtual uint32_t GetAttribute(int32_t index, IX509Attribute** out) = 0;  // 16
    // 17: FindAttribute, then GetAttribute.
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence,
                                       IX509Attribute** out) = 0;
    // 18: the number of attributes whose type is `oid`.
    virtual uint32_t CountAttributes(const char* oid, int32_t* count) = 0;
    // 19: the index of the occurrence-th attribute (from 0) of type `oid`;
    // 11 when there is none.
    virtual uint32_t FindAttribute(const char* oid, int32_t occurrence, int32_t* index) = 0;
    // 20: appends, shared; 2 for another element type.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;
    virtual uint32_t RemoveAttribute(int32_t index) = 0;  // 21
    virtual uint32_t RemoveAllAttributes() = 0;           // 22
    // 23: the DER of CertificationRequestInfo, the signed bytes; a null
    // `buf` asks for the length, else `*length` is the capacity of `buf`.
    virtual uint32_t EncodeRequestInfo(uint8_t* buf, uint32_t* length) = 0;
    virtual uint32_t GetSignatureAlgorithm(IX509Algorithm** out) = 0;                   // 24
    virtual uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) = 0;               // 25
    virtual uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;     // 26
    virtual uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) = 0;                 // 27
    virtual uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 28
    virtual uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) = 0;            // 29
    // 30: the attributes value itself through its id 1, new reference.
    virtual uint32_t GetAttributes(void** out) = 0;

protected:
    ~IPKCS10CertRequest() = default;
};

struct IUAAttribute;

// The national PKCS #10 request (class 0x1309, id 4105). Decode reads DER,
// then PEM ("CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST"), then bare
// Base64. Single-valued attributes (read, set, removed by type code) give
// 11 when absent and 259 when the request holds two or more of them or one
// with other than one value. The "Ext" triples work on the list of the
// extensionRequest attribute: each reads it (an empty list when it is
// absent), calls the same slot of IUAExtensionRequestEx, and writes a
// changed list back (making the attribute when absent); reads and failed
// changes leave the request as it was.
struct IUACertRequest : IUASignedType {
    virtual uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* length) = 0;  // 7
    virtual uint32_t NoOperation8() = 0;                                      // 8: 0
    virtual uint32_t GetSubjectName(IQmkInterface** out) = 0;                 // 9
    virtual uint32_t SetSubjectText(const qmk_wchar_t* text) = 0;             // 10
    virtual uint32_t NoOperation11() = 0;                                     // 11: 0
    virtual uint32_t SetSubjectName(IQmkInterface* name) = 0;                 // 12
    // 13, 14: QMK_KIND_* of the key algorithm and of the signature algorithm.
    virtual uint32_t GetPublicKeyAlgorithmKind(int32_t* kind) = 0;
    virtual uint32_t GetSignatureAlgorithmKind(int32_t* kind) = 0;
    // 15: modulus and exponent in 600-byte fields and keyBits; the hash size
    // only when the request's signature algorithm is an RSA one.
    virtual uint32_t GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) = 0;
    // 16: the DSTU 4145 key (76 bytes), its bit count and a new parameter
    // object; 259 when the key's whole content exceeds 608 bits.
    virtual uint32_t GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) = 0;
    virtual uint32_t GetPublicKeyInfo(IQmkInterface** out) = 0;  // 17
    virtual uint32_t SetRSAPublicKey(const uint8_t* key1200) = 0;  // 18
    virtual uint32_t SetDSTUPublicKey(const uint8_t* key, int32_t bits,
                                      IUADSTU4145Params* params) = 0;  // 19
    virtual uint32_t SetPublicKeyInfo(IQmkInterface* info) = 0;        // 20
    // 21-23: the key identifier attribute (code 0x1106) as UAPublicKeyID.
    virtual uint32_t GetKeyIDAttribute(IQmkInterface** out) = 0;
    virtual uint32_t SetKeyIDAttribute(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute() = 0;
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;  // 24
    // 25: 2 outside 0..count-1.
    virtual uint32_t GetAttribute(int32_t index, IUAAttribute** out) = 0;
    virtual uint32_t GetAttributeByCode(int32_t code, int32_t occurrence,
                                        IUAAttribute** out) = 0;  // 26
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence,
                                       IUAAttribute** out) = 0;                    // 27
    virtual uint32_t CountAttributesByCode(int32_t code, int32_t* count) = 0;       // 28
    virtual uint32_t CountAttributesByOID(const char* oid, int32_t* count) = 0;     // 29
    virtual uint32_t FindAttributeByCode(int32_t code, int32_t occurrence,
                                         int32_t* index) = 0;  // 30
    // 31: 11 when there is no occurrence-th attribute of that type.
    virtual uint32_t FindAttributeByOID(const char* oid, int32_t occurrence, int32_t* index) = 0;
    // 32: 7 for an object without IX509Attribute.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;
    virtual uint32_t RemoveAttribute(int32_t index) = 0;  // 33
    virtual uint32_t RemoveAllAttributes() = 0;           // 34
    // 35, 36: RSA through the international provider.
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* record) = 0;
    virtual uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                               const RSACallRecord* record) = 0;
    virtual uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) = 0;   // 37
    virtual uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) = 0;  // 38
    virtual uint32_t RemoveAuthorityInfoAccessExt() = 0;                   // 39
    virtual uint32_t GetBasicConstraintsExt(IQmkInterface** out) = 0;      // 40
    virtual uint32_t SetBasicConstraintsExt(IQmkInterface* value) = 0;     // 41
    virtual uint32_t RemoveBasicConstraintsExt() = 0;                      // 42
    virtual uint32_t GetCertPoliciesExt(IQmkInterface** out) = 0;          // 43
    virtual uint32_t SetCertPoliciesExt(IQmkInterface* value) = 0;         // 44
    virtual uint32_t RemoveCertPoliciesExt() = 0;                          // 45
    // 46-48: attribute code 0x1102, which has no registry row: 2.
    virtual uint32_t GetAttr1102(IQmkInterface** out) = 0;
    virtual uint32_t SetAttr1102(IQmkInterface* value) = 0;
    virtual uint32_t RemoveAttr1102() = 0;
    virtual uint32_t GetCRLDistrPointsExt(IQmkInterface** out) = 0;   // 49
    virtual uint32_t SetCRLDistrPointsExt(IQmkInterface* value) = 0;  // 50
    virtual uint32_t RemoveCRLDistrPointsExt() = 0;                   // 51
    virtual uint32_t GetFreshestCRLExt(IQmkInterface** out) = 0;      // 52
    virtual uint32_t SetFreshestCRLExt(IQmkInterface* value) = 0;     // 53
    virtual uint32_t RemoveFreshestCRLExt() = 0;                      // 54
    virtual uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) = 0;       // 55
    virtual uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) = 0;  // 56
    virtual uint32_t RemoveDSTUPublicKeyExt() = 0;                               // 57
    virtual uint32_t GetPublicKeyIDExt(IQmkInterface** out) = 0;                 // 58
    virtual uint32_t SetPublicKeyIDExt(IQmkInterface* value) = 0;                // 59
    virtual uint32_t RemovePublicKeyIDExt() = 0;                                 // 60
    virtual uint32_t GetExtKeyUsageExt(IQmkInterface** out) = 0;                 // 61
    virtual uint32_t SetExtKeyUsageExt(IQmkInterface* value) = 0;                // 62
    virtual uint32_t RemoveExtKeyUsageExt() = 0;                                 // 63
    virtual uint32_t GetInvalidityDateExt(IQmkInterface** out) = 0;              // 64
    virtual uint32_t SetInvalidityDateExt(IQmkInterface* value) = 0;             // 65
    virtual uint32_t RemoveInvalidityDateExt() = 0;                              // 66
    virtual uint32_t GetKeyUsageExt(IQmkInterface** out) = 0;                    // 67
    virtual uint32_t SetKeyUsageExt(IQmkInterface* value) = 0;                   // 68
    virtual uint32_t RemoveKeyUsageExt() = 0;                                    // 69
    virtual uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) = 0;              // 70
    virtual uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) = 0;             // 71
    virtual uint32_t RemoveKeyUsagePeriodExt() = 0;                              // 72
    virtual uint32_t GetQCStatementsExt(IQmkInterface** out) = 0;                // 73
    virtual uint32_t SetQCStatementsExt(IQmkInterface* value) = 0;               // 74
    virtual uint32_t RemoveQCStatementsExt() = 0;                                // 75
    // 76-78: attribute code 0x1101, which has no registry row: 2.
    virtual uint32_t GetAttr1101(IQmkInterface** out) = 0;
    virtual uint32_t SetAttr1101(IQmkInterface* value) = 0;
    virtual uint32_t RemoveAttr1101() = 0;
    virtual uint32_t GetSubjectAltNameExt(IQmkInterface** out) = 0;     // 79
    virtual uint32_t SetSubjectAltNameExt(IQmkInterface* value) = 0;    // 80
    virtual uint32_t RemoveSubjectAltNameExt() = 0;                     // 81
    virtual uint32_t GetSubjDirAttrsExt(IQmkInterface** out) = 0;       // 82
    virtual uint32_t SetSubjDirAttrsExt(IQmkInterface* value) = 0;      // 83
    virtual uint32_t RemoveSubjDirAttrsExt() = 0;                       // 84
    virtual uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) = 0;  // 85
    virtual uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) = 0; // 86
    virtual uint32_t RemoveSubjectInfoAccessExt() = 0;                  // 87
    virtual uint32_t GetSubjectKeyIDExt(IQmkInterface** out) = 0;       // 88
    virtual uint32_t SetSubjectKeyIDExt(IQmkInterface* value) = 0;      // 89
    virtual uint32_t RemoveSubjectKeyIDExt() = 0;                       // 90
    // 91: a new UAExtensionRequest decoded from the attribute; 11 absent.
    virtual uint32_t GetExtensionRequestAttribute(IQmkInterface** out) = 0;
    // 92: the attribute (made when absent) holds the list's DER as its value.
    virtual uint32_t SetExtensionRequestAttribute(IQmkInterface* list) = 0;
    virtual uint32_t RemoveExtensionRequestAttribute() = 0;  // 93: 11 absent
    // 94: a copy of the list tagged [3] EXPLICIT, as its IASN1Type, for a
    // certificate's SetExtensions.
    virtual uint32_t GetExtensionRequest(IQmkInterface** out) = 0;

protected:
    ~IUACertRequest() = default;
};

// The DKE state, the text forms and two more attributes (id 4106).
struct IUACertRequestEx : IUACertRequest {
    // 95: whether the last Verify succeeded only with the built-in S-box,
    // and the request's S-box (the provider's default until such a Verify).
    virtual uint32_t GetDKE(int32_t* verifiedWithBuiltInSBox, uint8_t* sbox) = 0;
    // 96: the DER as one line of Base64; 97: as PEM "CERTIFICATE REQUEST".
    // The text is NUL-terminated; `length` excludes the NUL.
    virtual uint32_t GetBase64(ByteBuffer* out) = 0;
    virtual uint32_t GetPEM(ByteBuffer* out) = 0;
    // 98: the attribute of code 0x1112 as UAIssuerAndSerial.
    virtual uint32_t GetIssuerAndSerialAttribute(IQmkInterface** out) = 0;
    // 99: has = 0 or 1 extensionRequest attributes; 259 for two or more.
    virtual uint32_t HasExtensionRequest(int32_t* has) = 0;

protected:
    ~IUACertRequestEx() = default;
};

// Signing outside the library (id 4213).
struct IUACertRequestSignable : IUACertRequestEx {
    // 100: stores `signatureOID` (no parameters) as the signature algorithm
    // and gives the GOST 34.311 hash of CertificationRequestInfo under
    // sbox[64] and the zero start vector; 10 when the provider refuses.
    virtual uint32_t HashToBeSigned(const char* signatureOID, const uint8_t* sbox,
                                    uint8_t* hash) = 0;
    // 101: the first byteLength bytes (0-152, else 2 and nothing changes)
    // become the signature, an OCTET STRING inside the BIT STRING.
    virtual uint32_t SetSignatureValue(int32_t byteLength, const uint8_t* signature) = 0;

protected:
    ~IUACertRequestSignable() = default;
};

// Elliptic-curve keys and ECDSA (id 4225).
struct IUACertRequestEC : IUACertRequestSignable {
    virtual uint32_t GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) = 0;              // 102
    virtual uint32_t SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) = 0;  // 103
    virtual uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* record) = 0;  // 104
    virtual uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                                 const ECDSACallRecord* record) = 0;  // 105

protected:
    ~IUACertRequestEC() = default;
};

#endif
