// Interfaces of the national certificate revocation list (class 0x130B) and
// of its entries (class 0x1322).
//
// Interface ids of this header (family 0x10, other national interfaces);
// keep them in id order.
#ifndef QMK_NATIONAL_CRL_H
#define QMK_NATIONAL_CRL_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext_registry.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUACRL = 0x100C;        // 4108
constexpr int32_t QMK_IID_IUACRLEx = 0x100E;      // 4110
constexpr int32_t QMK_IID_IUARevoked = 0x1025;    // 4133
constexpr int32_t QMK_IID_IUARevokedEx = 0x1026;  // 4134
constexpr int32_t QMK_IID_IUACRLEC = 0x1083;      // 4227

// One CRL entry (id 4133). Serials are 20 bytes, unsigned big-endian,
// right-aligned; extensions are shared UAExtension objects.
struct IUARevoked : IQmkInterface {
    // 3: 2 when the serial needs more than 20 bytes.
    virtual uint32_t GetSerialNumber(uint8_t* serial) = 0;
    // 4: leading zero bytes dropped; a 0x00 stays before a set top bit.
    virtual uint32_t SetSerialNumber(const uint8_t* serial) = 0;
    virtual uint32_t GetRevocationDate(SYSTEMTIME* out) = 0;  // 5
    // 6: UTCTime; 2 for a year outside 1950-2049 (the date is unchanged).
    virtual uint32_t SetRevocationDate(const SYSTEMTIME* in) = 0;
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                       // 7
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;         // 8
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;    // 9
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;  // 10
    // 11: 2 for a code without a registry row; 11 when absent.
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;
    // 12: the first extension whose extnID is `oid`; 11 when none.
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;
    // 13: asked for 520 (7 without it) and appended, shared.
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 14
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 15
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;                       // 16
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;                     // 17
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 18

protected:
    ~IUARevoked() = default;
};

// The entry's typed extensions (id 4134): Has (11 when absent), Get (a new
// value object), Set (the DER of the value; a Set that fails leaves the
// list as it was), Remove (11 when absent).
struct IUARevokedEx : IUARevoked {
    virtual uint32_t HasReasonCode(int32_t* present) = 0;          // 19
    virtual uint32_t GetReasonCode(IQmkInterface** out) = 0;       // 20: IUACRLReasons
    virtual uint32_t SetReasonCode(IQmkInterface* value) = 0;      // 21
    virtual uint32_t RemoveReasonCode() = 0;                       // 22
    virtual uint32_t HasInvalidityDate(int32_t* present) = 0;      // 23
    virtual uint32_t GetInvalidityDate(IQmkInterface** out) = 0;   // 24: IUAInvalidityDate
    virtual uint32_t SetInvalidityDate(IQmkInterface* value) = 0;  // 25
    virtual uint32_t RemoveInvalidityDate() = 0;                   // 26

protected:
    ~IUARevokedEx() = default;
};

// The national CRL (id 4108): an X.509 version 2 CertificateList read and
// written as DER, signed with DSTU 4145 (slots 5 and 6), RSA or ECDSA.
struct IUACRL : IUASignedType {
    // 7: the issuer's semicolon text; a null buf asks for the size.
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) = 0;
    virtual uint32_t Reserved8() = 0;  // 8: 0, nothing done
    // 9: the issuer name member itself, with a new reference.
    virtual uint32_t GetIssuerName(void** out) = 0;
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;  // 10
    virtual uint32_t Reserved11() = 0;                            // 11: 0, nothing done
    virtual uint32_t SetIssuerName(IQmkInterface* name) = 0;      // 12: copy through DER
    virtual uint32_t GetThisUpdate(SYSTEMTIME* out) = 0;          // 13
    // 14, 17: UTCTime; 2 for a year outside 1950-2049 (nothing changes).
    virtual uint32_t SetThisUpdate(const SYSTEMTIME* in) = 0;
    virtual uint32_t HasNextUpdate(int32_t* present) = 0;      // 15
    virtual uint32_t GetNextUpdate(SYSTEMTIME* out) = 0;       // 16: 11 when absent
    virtual uint32_t SetNextUpdate(const SYSTEMTIME* in) = 0;  // 17
    virtual uint32_t RemoveNextUpdate() = 0;                   // 18
    virtual uint32_t GetRevokedCount(int32_t* count) = 0;      // 19
    // 20: entry `index` decoded into a new UARevoked (changes to it reach
    // the CRL only when it is added again); 2 outside the range.
    virtual uint32_t GetRevoked(int32_t index, IUARevoked** out) = 0;
    // 21, 22: the first entry with that 20-byte serial; 11 when none.
    virtual uint32_t GetRevokedBySerial(const uint8_t* serial, IUARevoked** out) = 0;
    virtual uint32_t FindRevoked(const uint8_t* serial, int32_t* index) = 0;
    // 23: asked for 524 (7 without it) and appended as a copy of its DER.
    virtual uint32_t AddRevoked(IQmkInterface* entry) = 0;
    virtual uint32_t RemoveRevoked(int32_t index) = 0;                            // 24
    virtual uint32_t RemoveAllRevoked() = 0;                                      // 25
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                       // 26
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;         // 27
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;    // 28
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;  // 29
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;       // 30
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;     // 31
    // 32, 33: asked for 520 (7 without it), shared.
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;
    virtual uint32_t RemoveExtension(int32_t index) = 0;         // 34
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;    // 35
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;  // 36
    virtual uint32_t RemoveAllExtensions() = 0;                  // 37

protected:
    ~IUACRL() = default;
};

// RSA signatures and the typed CRL extensions (id 4110).
struct IUACRLEx : IUACRL {
    // 38: QMK_KIND_* of the signature algorithm.
    virtual uint32_t GetSignatureAlgorithmKind(int32_t* kind) = 0;
    // 39: hashBits 160, 224, 256 or 512 (else 2, nothing changed); keyBits
    // 1 to 4800 (else 2).
    virtual uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                             const RSACallRecord* rec) = 0;
    // 40: publicKey is the 1200-byte RSA public key block; only keyBits is read.
    virtual uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                               const RSACallRecord* rec) = 0;
    virtual uint32_t HasAuthorityKeyID(int32_t* present) = 0;        // 41
    virtual uint32_t GetAuthorityKeyID(IQmkInterface** out) = 0;     // 42
    virtual uint32_t SetAuthorityKeyID(IQmkInterface* value) = 0;    // 43
    virtual uint32_t RemoveAuthorityKeyID() = 0;                     // 44
    virtual uint32_t HasCRLNumber(int32_t* present) = 0;             // 45
    virtual uint32_t GetCRLNumber(IQmkInterface** out) = 0;          // 46
    virtual uint32_t SetCRLNumber(IQmkInterface* value) = 0;         // 47
    virtual uint32_t RemoveCRLNumber() = 0;                          // 48
    virtual uint32_t HasDeltaCRLIndicator(int32_t* present) = 0;     // 49
    virtual uint32_t GetDeltaCRLIndicator(IQmkInterface** out) = 0;  // 50
    // 51: the extension is marked critical.
    virtual uint32_t SetDeltaCRLIndicator(IQmkInterface* value) = 0;
    virtual uint32_t RemoveDeltaCRLIndicator() = 0;             // 52
    virtual uint32_t GetFreshestCRL(IQmkInterface** out) = 0;   // 53: 11 when absent
    virtual uint32_t SetFreshestCRL(IQmkInterface* value) = 0;  // 54
    virtual uint32_t RemoveFreshestCRL() = 0;                   // 55

protected:
    ~IUACRLEx() = default;
};

// ECDSA signatures (id 4227).
struct IUACRLEC : IUACRLEx {
    // 56: rec->hashBits 160, 224, 256, 384 or 512 (else 2, nothing changed).
    virtual uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                               const ECDSACallRecord* rec) = 0;
    // 57: publicKey is the encoded point right-aligned in 152 bytes.
    virtual uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                                 const ECDSACallRecord* rec) = 0;

protected:
    ~IUACRLEC() = default;
};

#endif
