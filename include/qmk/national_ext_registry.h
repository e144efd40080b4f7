// Extensions addressed through the extension-type registry: IUAExtension
// (one extension whose value comes back as a typed object),
// IUAExtensionRequest (a list of them, by index, type code and OID) and
// IUAExtensionRequestEx (typed Get/Set/Remove triples on that list), with
// the extension type codes.
//
// Interface ids of this header (family 0x10, other national interfaces);
// keep them in id order.
#ifndef QMK_NATIONAL_EXT_REGISTRY_H
#define QMK_NATIONAL_EXT_REGISTRY_H

#include <stdint.h>

#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAExtension = 0x1016;           // 4118
constexpr int32_t QMK_IID_IUAExtensionRequest = 0x1051;    // 4177
constexpr int32_t QMK_IID_IUAExtensionRequestEx = 0x1052;  // 4178

// Extension type codes. 0x1210 and 0x1214 are not assigned.
constexpr int32_t QMK_EXT_AUTHORITY_KEY_ID = 0x1201;       // 2.5.29.35
constexpr int32_t QMK_EXT_BASIC_CONSTRAINTS = 0x1202;      // 2.5.29.19
constexpr int32_t QMK_EXT_CERT_POLICIES = 0x1203;          // 2.5.29.32
constexpr int32_t QMK_EXT_CRL_DISTR_POINTS = 0x1204;       // 2.5.29.31
constexpr int32_t QMK_EXT_CRL_NUMBER = 0x1205;             // 2.5.29.20
constexpr int32_t QMK_EXT_CRL_REASON = 0x1206;             // 2.5.29.21
constexpr int32_t QMK_EXT_ECDH_PARAMS = 0x1207;            // 1.3.6.1.4.1.19398.1.1.3.1
constexpr int32_t QMK_EXT_DSTU_PUBLIC_KEY = 0x1208;        // 1.3.6.1.4.1.19398.1.1.3.2
constexpr int32_t QMK_EXT_PUBLIC_KEY_ID = 0x1209;          // 1.3.6.1.4.1.19398.1.1.3.3
constexpr int32_t QMK_EXT_EXT_KEY_USAGE = 0x120A;          // 2.5.29.37
constexpr int32_t QMK_EXT_INVALIDITY_DATE = 0x120B;        // 2.5.29.24
constexpr int32_t QMK_EXT_ISSUER_ALT_NAME = 0x120C;        // 2.5.29.18
constexpr int32_t QMK_EXT_KEY_USAGE = 0x120D;              // 2.5.29.15
constexpr int32_t QMK_EXT_KEY_USAGE_PERIOD = 0x120E;       // 2.5.29.16
constexpr int32_t QMK_EXT_QC_STATEMENTS = 0x120F;          // 1.3.6.1.5.5.7.1.3
constexpr int32_t QMK_EXT_SUBJ_DIR_ATTRS = 0x1211;         // 2.5.29.9
constexpr int32_t QMK_EXT_SUBJECT_ALT_NAME = 0x1212;       // 2.5.29.17
constexpr int32_t QMK_EXT_SUBJECT_KEY_ID = 0x1213;         // 2.5.29.14
constexpr int32_t QMK_EXT_OCSP_STATUS_TIME = 0x1215;       // 1.3.6.1.4.1.19398.1.1.3.6
constexpr int32_t QMK_EXT_AUTHORITY_INFO_ACCESS = 0x1216;  // 1.3.6.1.5.5.7.1.1
constexpr int32_t QMK_EXT_SUBJECT_INFO_ACCESS = 0x1217;    // 1.3.6.1.5.5.7.1.11
constexpr int32_t QMK_EXT_OCSP_NONCE = 0x1218;             // 1.3.6.1.5.5.7.48.1.2
constexpr int32_t QMK_EXT_OCSP_ACCEPT_RESPONSES = 0x1219;  // 1.3.6.1.5.5.7.48.1.4
constexpr int32_t QMK_EXT_OCSP_CRL_ID = 0x121A;            // 1.3.6.1.5.5.7.48.1.3
constexpr int32_t QMK_EXT_FRESHEST_CRL = 0x121B;           // 2.5.29.46
constexpr int32_t QMK_EXT_DELTA_CRL_INDICATOR = 0x121C;    // 2.5.29.27

// One extension (class 0x1314, id 4118); its IX509Extension view (520)
// reaches the same fields.
struct IUAExtension : IQmkInterface {
    // 3: known = 1 when extnID has a registry row, else 0.
    virtual uint32_t IsKnown(int32_t* known) = 0;
    // 4: the type code of extnID; 12 when it has no registry row.
    virtual uint32_t GetCode(int32_t* code) = 0;
    // 5: extnID as dotted text with its NUL; a null buf asks only for the
    // size, else `*size` is the capacity of buf (260 when too small).
    virtual uint32_t GetOID(char* buf, int32_t* size) = 0;
    // 6: the critical flag, 0 when absent.
    virtual uint32_t GetCritical(int32_t* critical) = 0;
    // 7: non-zero writes critical TRUE; zero leaves the field out.
    virtual uint32_t SetCritical(int32_t critical) = 0;
    // 8: extnValue decoded into a new object of the registry class, as the
    // row's value interface; 1 (out untouched) without a registry row, 4
    // while the value class is not available, else the decoder's code.
    virtual uint32_t GetValue(void** out) = 0;
    // 9: a copy of the extnValue octets in a new buffer (given back with
    // IQmkFormats::FreeBuffer); 3 without memory, the buffer then {0, null}.
    virtual uint32_t GetValueBytes(ByteBuffer* out) = 0;
    // 10: extnValue becomes the DER of `value`; 7 when it has no ASN.1 view.
    virtual uint32_t SetValue(IQmkInterface* value) = 0;
    // 11: extnValue becomes the given octets.
    virtual uint32_t SetValueBytes(const ByteBuffer* in) = 0;

protected:
    ~IUAExtension() = default;
};

// Extensions ::= SEQUENCE OF Extension, as a certification request carries
// it (id 4177). Searches reach only extensions whose extnID has a registry
// row; the others stay in the list and are reached by index.
struct IUAExtensionRequest : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: element `index` with a new reference; 2 outside 0..count-1.
    virtual uint32_t GetExtension(int32_t index, IUAExtension** out) = 0;
    // 5, 6: FindExtensionByCode / FindExtensionByOID, then GetExtension.
    virtual uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) = 0;
    virtual uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) = 0;
    // 7: 2 for a code without a registry row, else FindExtensionByOID of
    // the row's OID.
    virtual uint32_t FindExtensionByCode(int32_t code, int32_t* index) = 0;
    // 8: the first registered element of that OID; 11 when none.
    virtual uint32_t FindExtensionByOID(const char* oid, int32_t* index) = 0;
    // 9: appends a new extension of `code` holding the DER of `value`; any
    // failure leaves the list unchanged (2 for a code without a row).
    virtual uint32_t AddExtension(int32_t code, int32_t critical, IQmkInterface* value) = 0;
    // 10: as AddExtension at index 0..count (else 2).
    virtual uint32_t InsertExtension(int32_t index, int32_t code, int32_t critical,
                                     IQmkInterface* value) = 0;
    virtual uint32_t RemoveExtension(int32_t index) = 0;         // 11: 2 outside the range
    virtual uint32_t RemoveExtensionByCode(int32_t code) = 0;    // 12: 11 when absent
    virtual uint32_t RemoveExtensionByOID(const char* oid) = 0;  // 13: 11 when absent
    virtual uint32_t RemoveAllExtensions() = 0;                  // 14

protected:
    ~IUAExtensionRequest() = default;
};

// The request's typed extensions (class 0x1330, id 4178). Get hands out a
// new value object (11 when absent; key usage reads 0x60, keyCertSign and
// cRLSign, when absent, without adding anything). Set stores the DER of
// the given value, creating the extension when there is none; basic
// constraints, extended key usage and key usage are marked critical, the
// others keep their flag. A Set that fails leaves the list as it was.
struct IUAExtensionRequestEx : IUAExtensionRequest {
    virtual uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) = 0;   // 15
    virtual uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) = 0;  // 16
    virtual uint32_t RemoveAuthorityInfoAccessExt() = 0;                   // 17
    virtual uint32_t GetBasicConstraintsExt(IQmkInterface** out) = 0;      // 18
    virtual uint32_t SetBasicConstraintsExt(IQmkInterface* value) = 0;     // 19
    virtual uint32_t RemoveBasicConstraintsExt() = 0;                      // 20
    virtual uint32_t GetCertPoliciesExt(IQmkInterface** out) = 0;          // 21
    virtual uint32_t SetCertPoliciesExt(IQmkInterface* value) = 0;         // 22
    virtual uint32_t RemoveCertPoliciesExt() = 0;                          // 23
    virtual uint32_t GetCRLDistrPointsExt(IQmkInterface** out) = 0;        // 24
    virtual uint32_t SetCRLDistrPointsExt(IQmkInterface* value) = 0;       // 25
    virtual uint32_t RemoveCRLDistrPointsExt() = 0;                        // 26
    virtual uint32_t GetFreshestCRLExt(IQmkInterface** out) = 0;           // 27
    virtual uint32_t SetFreshestCRLExt(IQmkInterface* value) = 0;          // 28
    virtual uint32_t RemoveFreshestCRLExt() = 0;                           // 29
    // 30, 31: the DSTU 4145 key extension as key[76] and its bit count.
    virtual uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) = 0;       // 30
    virtual uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) = 0;  // 31
    virtual uint32_t RemoveDSTUPublicKeyExt() = 0;                               // 32
    virtual uint32_t GetPublicKeyIDExt(IQmkInterface** out) = 0;                 // 33
    virtual uint32_t SetPublicKeyIDExt(IQmkInterface* value) = 0;                // 34
    virtual uint32_t RemovePublicKeyIDExt() = 0;                                 // 35
    virtual uint32_t GetExtKeyUsageExt(IQmkInterface** out) = 0;                 // 36
    virtual uint32_t SetExtKeyUsageExt(IQmkInterface* value) = 0;                // 37
    virtual uint32_t RemoveExtKeyUsageExt() = 0;                                 // 38
    virtual uint32_t GetInvalidityDateExt(IQmkInterface** out) = 0;              // 39
    virtual uint32_t SetInvalidityDateExt(IQmkInterface* value) = 0;             // 40
    virtual uint32_t RemoveInvalidityDateExt() = 0;                              // 41
    virtual uint32_t GetKeyUsageExt(IQmkInterface** out) = 0;                    // 42
    virtual uint32_t SetKeyUsageExt(IQmkInterface* value) = 0;                   // 43
    virtual uint32_t RemoveKeyUsageExt() = 0;                                    // 44
    virtual uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) = 0;              // 45
    virtual uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) = 0;             // 46
    virtual uint32_t RemoveKeyUsagePeriodExt() = 0;                              // 47
    virtual uint32_t GetQCStatementsExt(IQmkInterface** out) = 0;                // 48
    virtual uint32_t SetQCStatementsExt(IQmkInterface* value) = 0;               // 49
    virtual uint32_t RemoveQCStatementsExt() = 0;                                // 50
    virtual uint32_t GetSubjectAltNameExt(IQmkInterface** out) = 0;              // 51
    virtual uint32_t SetSubjectAltNameExt(IQmkInterface* value) = 0;             // 52
    virtual uint32_t RemoveSubjectAltNameExt() = 0;                              // 53
    virtual uint32_t GetSubjDirAttrsExt(IQmkInterface** out) = 0;                // 54
    virtual uint32_t SetSubjDirAttrsExt(IQmkInterface* value) = 0;               // 55
    virtual uint32_t RemoveSubjDirAttrsExt() = 0;                                // 56
    virtual uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) = 0;           // 57
    virtual uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) = 0;          // 58
    virtual uint32_t RemoveSubjectInfoAccessExt() = 0;                           // 59
    virtual uint32_t GetSubjectKeyIDExt(IQmkInterface** out) = 0;                // 60
    virtual uint32_t SetSubjectKeyIDExt(IQmkInterface* value) = 0;               // 61
    virtual uint32_t RemoveSubjectKeyIDExt() = 0;                                // 62

protected:
    ~IUAExtensionRequestEx() = default;
};

#endif
