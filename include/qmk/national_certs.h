// Interfaces of the national certificates and of every national structure
// that stands for a whole message (IUAType) or carries a DSTU 4145
// signature (IUASignedType).
//
// Interface ids of this header (family 0x10, other national interfaces);
// keep them in id order.
#ifndef QMK_NATIONAL_CERTS_H
#define QMK_NATIONAL_CERTS_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUACertificate = 0x1005;    // 4101
constexpr int32_t QMK_IID_IUACertificateEx = 0x1006;  // 4102
constexpr int32_t QMK_IID_IUASignedType = 0x1029;     // 4137
constexpr int32_t QMK_IID_IUAType = 0x1030;           // 4144
constexpr int32_t QMK_IID_IUACertificateEC = 0x1082;  // 4226

// Signature and public-key kinds.
constexpr int32_t QMK_KIND_OTHER = 0;
constexpr int32_t QMK_KIND_DSTU4145 = 1;
constexpr int32_t QMK_KIND_RSA = 2;
constexpr int32_t QMK_KIND_ECDSA = 4;

// Bytes of a serial number as the certificate interface passes it.
constexpr uint32_t QMK_SERIAL_BYTES = 20;

struct IUAExtension;

// A whole national message or object as DER (id 4144).
struct IUAType : IQmkInterface {
    // 3: the DER in a new buffer (given back with IQmkFormats::FreeBuffer);
    // on failure the buffer is {0, null}.
    virtual uint32_t Encode(ByteBuffer* out) = 0;
    // 4: decodes the bytes; what follows the first complete encoding is
    // ignored. Certificates also read PEM and bare Base64 text.
    virtual uint32_t Decode(const ByteBuffer* in) = 0;

protected:
    ~IUAType() = default;
};

// A national structure with a DSTU 4145 signature (id 4137).
struct IUASignedType : IUAType {
    // 5: signs the to-be-signed part with the national provider. The
    // signature algorithm follows the parameters' basis and is stored before
    // hashing. With useKey 0 the provider chooses the key (privateKey unread).
    virtual uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) = 0;
    // 6: 0 when the signature verifies under publicKey[76] and the
    // parameters; 259 for a foreign algorithm or a signature over 152
    // bytes; 10 when the provider refuses parameters, hash or signature.
    virtual uint32_t Verify(const uint8_t* publicKey, int32_t reserved,
                            IUADSTU4145Params* params) = 0;

protected:
    ~IUASignedType() = default;
};

// The national X.509 version 3 certificate (class 0x1306, id 4101). The
// "Ext" triples read, set and remove one typed extension: Get hands out the
// value object, Set stores the DER of the given one (marking the extension
// critical where the national profile asks), Remove drops it (11 when
// absent).
struct IUACertificate : IUASignedType {
    // 7: the serial big-endian, right-aligned in 20 bytes; 2 when it needs more.
    virtual uint32_t GetSerialNumber(uint8_t* serial) = 0;
    // 8: from 20 big-endian bytes; leading zero bytes are dropped.
    virtual uint32_t SetSerialNumber(const uint8_t* serial) = 0;
    // 9: the issuer name text; `*length` = characters + 1, a null buf sizes.
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* length) = 0;
    virtual uint32_t Unsupported10() = 0;  // 10: 9
    // 11: the issuer name member itself, with a new reference.
    virtual uint32_t GetIssuerName(IQmkInterface** out) = 0;
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;  // 12
    virtual uint32_t Unsupported13() = 0;                         // 13: 9
    // 14: the issuer becomes a copy of `name` (through DER).
    virtual uint32_t SetIssuerName(IQmkInterface* name) = 0;
    virtual uint32_t GetValidity(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) = 0;  // 15
    virtual uint32_t SetValidity(const SYSTEMTIME* notBefore,
                                 const SYSTEMTIME* notAfter) = 0;             // 16
    virtual uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* length) = 0;  // 17
    virtual uint32_t Unsupported18() = 0;                                     // 18: 9
    virtual uint32_t GetSubjectName(IQmkInterface** out) = 0;                 // 19
    virtual uint32_t SetSubjectText(const qmk_wchar_t* text) = 0;             // 20
    virtual uint32_t Unsupported21() = 0;                                     // 21: 9
    virtual uint32_t SetSubjectName(IQmkInterface* name) = 0;                 // 22
    // 23, 24: QMK_KIND_* of the key algorithm and of the signature algorithm.
    virtual uint32_t GetPublicKeyAlgorithmKind(int32_t* kind) = 0;
    virtual uint32_t GetSignatureAlgorithmKind(int32_t* kind) = 0;
    // 25: the DSTU 4145 key (76 bytes, least significant byte first), its bit
    // count and a new parameter object; 259 for another key algorithm, a key
    // over 608 bits or missing parameters.
    virtual uint32_t GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) = 0;
    // 26: the SubjectPublicKeyInfo member itself, with a new reference.
    virtual uint32_t GetPublicKeyInfo(IQmkInterface** out) = 0;
    // 27: stores the key (1-608 bits, else 2) and the key algorithm with the
    // parameters' DER.
    virtual uint32_t SetDSTUPublicKey(const uint8_t* key, int32_t bits,
                                      IUADSTU4145Params* params) = 0;
    // 28: SubjectPublicKeyInfo becomes a copy of `info` (through DER).
    virtual uint32_t SetPublicKeyInfo(IQmkInterface* info) = 0;
    // 29, 30: the RSA key as modulus and exponent in 600-byte fields; 29
    // also gives {keyBits, the hash size of the certificate's own RSA
    // signature identifier} (259 for another key or signature algorithm).
    virtual uint32_t GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) = 0;
    virtual uint32_t SetRSAPublicKey(const uint8_t* key1200) = 0;
    // 31-44: the extension list, by index, type code and OID.
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 31
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;           // 32
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;      // 33
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;    // 34
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;         // 35
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;       // 36
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 37
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 38
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 39
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 40
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 41
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 42
    virtual uint32_t GetExtensions(IQmkInterface** out) = 0;                        // 43
    virtual uint32_t SetExtensions(IQmkInterface* list) = 0;                        // 44
    // 45, 46: RSA signing and verification through the international
    // provider; 2 for a hash size without an identifier (160, 224, 256 and
    // 512 have one) or keyBits outside 1-4800.
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* record) = 0;
    virtual uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                               const RSACallRecord* record) = 0;
    // 47-97: typed extensions.
    virtual uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) = 0;         // 47
    virtual uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) = 0;        // 48
    virtual uint32_t RemoveAuthorityInfoAccessExt() = 0;                         // 49
    virtual uint32_t GetAuthorityKeyIDExt(IQmkInterface** out) = 0;              // 50
    virtual uint32_t SetAuthorityKeyIDExt(IQmkInterface* value) = 0;             // 51
    virtual uint32_t RemoveAuthorityKeyIDExt() = 0;                              // 52
    virtual uint32_t GetBasicConstraintsExt(IQmkInterface** out) = 0;            // 53
    virtual uint32_t SetBasicConstraintsExt(IQmkInterface* value) = 0;           // 54
    virtual uint32_t RemoveBasicConstraintsExt() = 0;                            // 55
    virtual uint32_t GetCertPoliciesExt(IQmkInterface** out) = 0;                // 56
    virtual uint32_t SetCertPoliciesExt(IQmkInterface* value) = 0;               // 57
    virtual uint32_t RemoveCertPoliciesExt() = 0;                                // 58
    virtual uint32_t GetCRLDistrPointsExt(IQmkInterface** out) = 0;              // 59
    virtual uint32_t SetCRLDistrPointsExt(IQmkInterface* value) = 0;             // 60
    virtual uint32_t RemoveCRLDistrPointsExt() = 0;                              // 61
    virtual uint32_t GetFreshestCRLExt(IQmkInterface** out) = 0;                 // 62
    virtual uint32_t SetFreshestCRLExt(IQmkInterface* value) = 0;                // 63
    virtual uint32_t RemoveFreshestCRLExt() = 0;                                 // 64
    virtual uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) = 0;       // 65
    virtual uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) = 0;  // 66
    virtual uint32_t RemoveDSTUPublicKeyExt() = 0;                               // 67
    virtual uint32_t GetPublicKeyIDExt(IQmkInterface** out) = 0;                 // 68
    virtual uint32_t SetPublicKeyIDExt(IQmkInterface* value) = 0;                // 69
    virtual uint32_t RemovePublicKeyIDExt() = 0;                                 // 70
    virtual uint32_t GetExtKeyUsageExt(IQmkInterface** out) = 0;                 // 71
    virtual uint32_t SetExtKeyUsageExt(IQmkInterface* value) = 0;                // 72
    virtual uint32_t RemoveExtKeyUsageExt() = 0;                                 // 73
    virtual uint32_t GetIssuerAltNameExt(IQmkInterface** out) = 0;               // 74
    virtual uint32_t SetIssuerAltNameExt(IQmkInterface* value) = 0;              // 75
    virtual uint32_t RemoveIssuerAltNameExt() = 0;                               // 76
    virtual uint32_t GetSubjDirAttrsExt(IQmkInterface** out) = 0;                // 77
    virtual uint32_t SetSubjDirAttrsExt(IQmkInterface* value) = 0;               // 78
    virtual uint32_t RemoveSubjDirAttrsExt() = 0;                                // 79
    virtual uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) = 0;           // 80
    virtual uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) = 0;          // 81
    virtual uint32_t RemoveSubjectInfoAccessExt() = 0;                           // 82
    virtual uint32_t GetKeyUsageExt(IQmkInterface** out) = 0;                    // 83
    virtual uint32_t SetKeyUsageExt(IQmkInterface* value) = 0;                   // 84
    virtual uint32_t RemoveKeyUsageExt() = 0;                                    // 85
    virtual uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) = 0;              // 86
    virtual uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) = 0;             // 87
    virtual uint32_t RemoveKeyUsagePeriodExt() = 0;                              // 88
    virtual uint32_t GetQCStatementsExt(IQmkInterface** out) = 0;                // 89
    virtual uint32_t SetQCStatementsExt(IQmkInterface* value) = 0;               // 90
    virtual uint32_t RemoveQCStatementsExt() = 0;                                // 91
    virtual uint32_t GetSubjectAltNameExt(IQmkInterface** out) = 0;              // 92
    virtual uint32_t SetSubjectAltNameExt(IQmkInterface* value) = 0;             // 93
    virtual uint32_t RemoveSubjectAltNameExt() = 0;                              // 94
    virtual uint32_t GetSubjectKeyIDExt(IQmkInterface** out) = 0;                // 95
    virtual uint32_t SetSubjectKeyIDExt(IQmkInterface* value) = 0;               // 96
    virtual uint32_t RemoveSubjectKeyIDExt() = 0;                                // 97

protected:
    ~IUACertificate() = default;
};

// Linked certificates and text forms (id 4102). A holder keeps one
// reference on the certificate given; its getter lends the pointer (no
// new reference, null when empty).
struct IUACertificateEx : IUACertificate {
    // 98: holds `certificate` as IUACertificateEx; 7 for another object.
    virtual uint32_t SetLinkedCert1(IQmkInterface* certificate) = 0;
    virtual uint32_t ClearLinkedCert1() = 0;                          // 99
    virtual IUACertificateEx* GetLinkedCert1() = 0;                   // 100
    virtual uint32_t SetLinkedCert2(IQmkInterface* certificate) = 0;  // 101
    virtual uint32_t ClearLinkedCert2() = 0;                          // 102
    virtual IUACertificateEx* GetLinkedCert2() = 0;                   // 103
    // 104: the DER as one line of Base64; 105: as PEM "CERTIFICATE". The
    // text is NUL-terminated; `length` excludes the NUL.
    virtual uint32_t GetBase64(ByteBuffer* out) = 0;
    virtual uint32_t GetPEM(ByteBuffer* out) = 0;

protected:
    ~IUACertificateEx() = default;
};

// Elliptic-curve keys and signatures and the third linked certificate
// (id 4226). 106: the point right-aligned in key152 and the curve (named or
// explicit); 107: the point without its leading zero bytes (2 when all are
// zero) and the curve, by name when the international provider lists it;
// 108, 109: ECDSA through the international provider, the hash size that
// of the call record (108) or of the certificate's identifier (109).
struct IUACertificateEC : IUACertificateEx {
    virtual uint32_t GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) = 0;              // 106
    virtual uint32_t SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) = 0;  // 107
    virtual uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* record) = 0;  // 108
    virtual uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                                 const ECDSACallRecord* record) = 0;  // 109
    virtual uint32_t SetLinkedCert3(IQmkInterface* certificate) = 0;  // 110
    virtual uint32_t ClearLinkedCert3() = 0;                          // 111
    virtual IUACertificateEx* GetLinkedCert3() = 0;                   // 112

protected:
    ~IUACertificateEC() = default;
};

#endif
