// Interfaces of the certificate and CRL extension values: key usage,
// extended key usage, basic constraints, key identifiers, alternative names,
// information access, certificate policies and the CRL values.
//
// Interface ids of this header, by family: 0x05 national values (0x502 to
// 0x52F), 0x10 other national interfaces (0x1001 to 0x1089). Keep each
// family in id order.
//
// Texts that a getter writes without a size query are bounded: at most
// QMK_EXT_TEXT_UNITS units (char or qmk_wchar_t), terminator included, are
// written; a longer value gives 260 and nothing.
#ifndef QMK_NATIONAL_EXT_H
#define QMK_NATIONAL_EXT_H

#include <stdint.h>

#include "qmk/national_attributes.h"
#include "qmk/types.h"

// National values (0x05).
constexpr int32_t QMK_IID_IUADistrPoint = 0x502;       // 1282
constexpr int32_t QMK_IID_IUAPolicyInfo = 0x508;       // 1288
constexpr int32_t QMK_IID_IUAQCStatement = 0x509;      // 1289
constexpr int32_t QMK_IID_IUAAccDescr = 0x50C;         // 1292
constexpr int32_t QMK_IID_IUAMonetaryValue = 0x50D;    // 1293
constexpr int32_t QMK_IID_IUAQualifiedType = 0x52E;    // 1326
constexpr int32_t QMK_IID_IUAPolicyQualifier = 0x52F;  // 1327

// Other national interfaces (0x10); IUAECDHParams is in national_params.h.
// The OCSP values' interfaces are in qmk/ocsp.h.
constexpr int32_t QMK_IID_IUAAltName = 0x1001;                 // 4097
constexpr int32_t QMK_IID_IUABasicConstraints = 0x1003;        // 4099
constexpr int32_t QMK_IID_IUACertPolicies = 0x1007;            // 4103
constexpr int32_t QMK_IID_IUACRLDistrPoints = 0x100D;          // 4109
constexpr int32_t QMK_IID_IUACRLNumber = 0x100F;               // 4111
constexpr int32_t QMK_IID_IUACRLReasons = 0x1010;              // 4112
constexpr int32_t QMK_IID_IUAExtKeyUsage = 0x1017;             // 4119
constexpr int32_t QMK_IID_IUAInvalidityDate = 0x1018;          // 4120
constexpr int32_t QMK_IID_IUAKeyUsage = 0x101A;                // 4122
constexpr int32_t QMK_IID_IUAKeyUsagePeriod = 0x101B;          // 4123
constexpr int32_t QMK_IID_IUAPublicKeyID = 0x1023;             // 4131
constexpr int32_t QMK_IID_IUAQCStatements = 0x1024;            // 4132
constexpr int32_t QMK_IID_IUASubjDirAttrs = 0x102B;            // 4139
constexpr int32_t QMK_IID_IUASubjDirAttrsEx = 0x102C;          // 4140
constexpr int32_t QMK_IID_IUAOCSPStatusTime = 0x1033;          // 4147
constexpr int32_t QMK_IID_IUAInfoAccess = 0x1053;              // 4179
constexpr int32_t QMK_IID_IUAOCSPNonce = 0x1056;               // 4182
constexpr int32_t QMK_IID_IUAOCSPAcceptResps = 0x1057;         // 4183
constexpr int32_t QMK_IID_IUAOCSPCRLID = 0x1058;               // 4184
constexpr int32_t QMK_IID_IUASubjDirAttrsCollection = 0x1076;  // 4214
constexpr int32_t QMK_IID_IUAQCStatementsEu = 0x1087;          // 4231
constexpr int32_t QMK_IID_IUACertPoliciesEx = 0x1088;          // 4232

// Capacity of the caller buffers that offer no size query.
constexpr int32_t QMK_EXT_TEXT_UNITS = 2048;

// Key usage bits as IUAKeyUsage passes them: bit k is KeyUsage bit k.
constexpr int32_t QMK_KU_DIGITAL_SIGNATURE = 0x001;
constexpr int32_t QMK_KU_NON_REPUDIATION = 0x002;
constexpr int32_t QMK_KU_KEY_ENCIPHERMENT = 0x004;
constexpr int32_t QMK_KU_DATA_ENCIPHERMENT = 0x008;
constexpr int32_t QMK_KU_KEY_AGREEMENT = 0x010;
constexpr int32_t QMK_KU_KEY_CERT_SIGN = 0x020;
constexpr int32_t QMK_KU_CRL_SIGN = 0x040;
constexpr int32_t QMK_KU_ENCIPHER_ONLY = 0x080;
constexpr int32_t QMK_KU_DECIPHER_ONLY = 0x100;

// Size of the key identifier and CRL number arrays.
constexpr uint32_t QMK_KEY_ID_BYTES = 32;
constexpr uint32_t QMK_CRL_NUMBER_BYTES = 20;

// One DistributionPoint (id 1282); its names are read as URL texts in code
// page 1251.
struct IUADistrPoint : IQmkInterface {
    // 3: GetURLAt(0, text, length).
    virtual uint32_t GetURL(char* text, int32_t* length) = 0;
    // 4: the point's full name becomes one URI; 260 for a text longer than
    // 2047 characters.
    virtual uint32_t SetURL(const char* url) = 0;
    // 5: names in the full name; 257 without a distribution point name, 259
    // when it is not a full name, 260 for an empty one.
    virtual uint32_t GetURLCount(int32_t* count) = 0;
    // 6: name `index` (2 outside the range): for a URI, length = its
    // characters and, with `text` (room for length + 1), the text and a NUL;
    // for another name, length 1 and an empty text.
    virtual uint32_t GetURLAt(int32_t index, char* text, int32_t* length) = 0;

protected:
    ~IUADistrPoint() = default;
};

// One PolicyInformation (id 1288).
struct IUAPolicyInfo : IQmkInterface {
    // 3: the policy identifier (size = text length + 2; null `oid` sizes).
    virtual uint32_t GetPolicyOID(char* oid, int32_t* size) = 0;
    // 4: 2 for text the OBJECT IDENTIFIER refuses.
    virtual uint32_t SetPolicyOID(const char* oid) = 0;
    // 5: appends a qualifier holding `qualifierOID` and the DER of `value`
    // (not kept); the qualifier list becomes present.
    virtual uint32_t AddQualifier(const char* qualifierOID, IQmkInterface* value) = 0;
    // 6: first qualifier of that identifier (`index` may be null); 11 when none.
    virtual uint32_t FindQualifier(const char* qualifierOID, int32_t* index) = 0;
    // 7: FindQualifier, then that qualifier's GetValueAs.
    virtual uint32_t GetQualifierAs(const char* qualifierOID, QmkCreateFunction create, int32_t iid,
                                    void** out) = 0;

protected:
    ~IUAPolicyInfo() = default;
};

// One AccessDescription (id 1292): an access method and a URI.
struct IUAAccDescr : IQmkInterface {
    // 3: the method as dotted text with its NUL into `methodOID`, then the
    // location: 259 when it is not a URI, else its text and a NUL into `uri`.
    // Both buffers hold QMK_EXT_TEXT_UNITS units.
    virtual uint32_t Get(qmk_wchar_t* uri, char* methodOID) = 0;
    // 4: the method (2 for text the OBJECT IDENTIFIER refuses), then the
    // location as a URI (2 for characters IA5String refuses).
    virtual uint32_t Set(const qmk_wchar_t* uri, const char* methodOID) = 0;

protected:
    ~IUAAccDescr() = default;
};

// One PolicyQualifierInfo (id 1327).
struct IUAPolicyQualifier : IQmkInterface {
    // 3: the identifier and the DER of `value` (not kept).
    virtual uint32_t Set(const char* oid, IQmkInterface* value) = 0;
    // 4: the identifier as dotted text with its NUL (QMK_EXT_TEXT_UNITS bytes).
    virtual uint32_t GetOID(char* oid) = 0;
    // 5: the qualifier decoded into a new object of `create` (tag word 0), as
    // `iid`: 257 when empty, 259 when the bytes do not decode whole.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t iid, void** out) = 0;

protected:
    ~IUAPolicyQualifier() = default;
};

// GeneralNames of subjectAltName and issuerAltName (id 4097). Names are
// read and written as code-page-1251 text with the type numbers of
// IX509GeneralName (1 rfc822Name, 2 dNSName, 3 URI, 4-6 other names,
// 7 directory name text).
struct IUAAltName : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: type and length (characters, no terminator) of name `index`; with
    // `text` (room for length + 1) the text and a NUL. 2 outside the range,
    // 259 for a name without a text form.
    virtual uint32_t GetName(int32_t index, int32_t* type, char* text, int32_t* length) = 0;
    // 5: appends a new name; 2 for a type or text IX509GeneralName refuses,
    // 260 for a text longer than 2047 characters.
    virtual uint32_t AddName(int32_t type, const char* text) = 0;
    // 6: as AddName at index 0..count (else 2).
    virtual uint32_t InsertName(int32_t type, const char* text, int32_t index) = 0;
    virtual uint32_t RemoveName(int32_t index) = 0;  // 7: 2 outside the range
    virtual uint32_t RemoveAll() = 0;                // 8

protected:
    ~IUAAltName() = default;
};

// BasicConstraints (id 4099).
struct IUABasicConstraints : IQmkInterface {
    // 3: the cA BOOLEAN, 0 when it is absent.
    virtual uint32_t GetCA(int32_t* ca) = 0;
    // 4: non-zero: cA present and TRUE; zero: cA and the path length absent.
    virtual uint32_t SetCA(int32_t ca) = 0;
    // 5: 11 when absent; 2 when it does not fit an int.
    virtual uint32_t GetPathLen(int32_t* length) = 0;
    // 6: 1 while cA is absent; else the path length, present.
    virtual uint32_t SetPathLen(int32_t length) = 0;
    // 7: the path length absent (its value comes back when set again).
    virtual uint32_t RemovePathLen() = 0;

protected:
    ~IUABasicConstraints() = default;
};

// certificatePolicies (id 4103).
struct IUACertPolicies : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: identifier of policy `index` (size = text length + 2; null `oid`
    // sizes); 2 outside the range.
    virtual uint32_t GetPolicy(int32_t index, char* oid, int32_t* size) = 0;
    // 5: appends a policy without qualifiers; 2 for text the OBJECT
    // IDENTIFIER refuses.
    virtual uint32_t AddPolicy(const char* oid) = 0;
    // 6: as AddPolicy at index 0..count (else 2).
    virtual uint32_t InsertPolicy(const char* oid, int32_t index) = 0;
    virtual uint32_t RemovePolicy(int32_t index) = 0;  // 7: 2 outside the range
    virtual uint32_t RemoveAll() = 0;                  // 8
    // 9: first policy of that identifier; 11 when none.
    virtual uint32_t FindPolicy(const char* oid, int32_t* index) = 0;

protected:
    ~IUACertPolicies() = default;
};

// certificatePolicies with the CPS pointer qualifier (id 4232).
struct IUACertPoliciesEx : IUACertPolicies {
    // 10: appends a policy with one CPS qualifier (2 for characters
    // IA5String refuses).
    virtual uint32_t AddPolicyWithCPS(const char* oid, const qmk_wchar_t* cpsURI) = 0;
    // 11: the text and a NUL of the first CPS qualifier of the policy
    // (QMK_EXT_TEXT_UNITS units); 11 without the policy or the qualifier.
    virtual uint32_t GetCPS(const char* oid, qmk_wchar_t* cpsURI) = 0;

protected:
    ~IUACertPoliciesEx() = default;
};

// cRLDistributionPoints and freshestCRL (id 4109): the URLs of all points,
// addressed by one index across the points.
struct IUACRLDistrPoints : IQmkInterface {
    // 3: the sum of the points' name counts.
    virtual uint32_t GetURLCount(int32_t* count) = 0;
    // 4: name `index` of the walk over all points (IUADistrPoint::GetURLAt);
    // 8 when index is not below the total.
    virtual uint32_t GetURL(int32_t index, char* text, int32_t* length) = 0;
    // 5: appends a point with one URI.
    virtual uint32_t AddPoint(const char* url) = 0;
    // 6: as AddPoint at index 0..count (else 2).
    virtual uint32_t InsertPoint(const char* url, int32_t index) = 0;
    virtual uint32_t RemoveAt(int32_t index) = 0;  // 7: 2 outside the range
    virtual uint32_t RemoveAll() = 0;              // 8

protected:
    ~IUACRLDistrPoints() = default;
};

// cRLNumber and deltaCRLIndicator (id 4111), as 20 big-endian
// two's-complement bytes.
struct IUACRLNumber : IQmkInterface {
    // 3: sign-extended and right-aligned; 2 when it needs more than 20
    // bytes, 257 for an empty INTEGER.
    virtual uint32_t GetNumber(uint8_t* out) = 0;
    // 4: stored without redundant leading sign bytes.
    virtual uint32_t SetNumber(const uint8_t* in) = 0;

protected:
    ~IUACRLNumber() = default;
};

// reasonCode (id 4112): any int, not checked against the reason values.
struct IUACRLReasons : IQmkInterface {
    virtual uint32_t GetReason(int32_t* reason) = 0;  // 3
    virtual uint32_t SetReason(int32_t reason) = 0;   // 4

protected:
    ~IUACRLReasons() = default;
};

// ExtKeyUsageSyntax (id 4119): at least one purpose identifier.
struct IUAExtKeyUsage : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: purpose `index` as dotted text with its NUL (null `buf` sizes); 2
    // outside the range.
    virtual uint32_t GetPurpose(int32_t index, char* buf, int32_t* size) = 0;
    // 5: appends a purpose; 2 for text the OBJECT IDENTIFIER refuses.
    virtual uint32_t AddPurpose(const char* oid) = 0;
    // 6: as AddPurpose at index 0..count (else 2).
    virtual uint32_t InsertPurpose(const char* oid, int32_t index) = 0;
    virtual uint32_t RemovePurpose(int32_t index) = 0;  // 7: 2 outside the range
    virtual uint32_t RemoveAll() = 0;                   // 8

protected:
    ~IUAExtKeyUsage() = default;
};

// invalidityDate (id 4120), a GeneralizedTime; a new value holds the
// current time.
struct IUAInvalidityDate : IQmkInterface {
    virtual uint32_t GetTime(SYSTEMTIME* out) = 0;       // 3
    virtual uint32_t SetTime(const SYSTEMTIME* in) = 0;  // 4

protected:
    ~IUAInvalidityDate() = default;
};

// KeyUsage (id 4122): bit k of the int is KeyUsage bit k.
struct IUAKeyUsage : IQmkInterface {
    // 3: the stored bytes, low byte first, into the low bytes of the int;
    // the others are not written. 260 for more than 32 bits.
    virtual uint32_t GetKeyUsage(int32_t* value) = 0;
    // 4: bits 0-8; the bit length is that of the highest set bit among 1-8.
    virtual uint32_t SetKeyUsage(int32_t value) = 0;

protected:
    ~IUAKeyUsage() = default;
};

// A key identifier of at most 32 bytes (id 4131): the bare OCTET STRING of
// UAPublicKeyID and the keyIdentifier of UAAuthorityKeyID.
struct IUAPublicKeyID : IQmkInterface {
    // 3: GetKeyIDBytes without the length.
    virtual uint32_t GetKeyID(uint8_t* out) = 0;
    // 4: SetKeyIDBytes(id, 32).
    virtual uint32_t SetKeyID(const uint8_t* id) = 0;
    // 5: clears out[32], copies the identifier to its start; its length.
    virtual uint32_t GetKeyIDBytes(uint8_t* out, uint32_t* length) = 0;
    // 6: the first `length` bytes of id; 260 for a length outside 1..32.
    virtual uint32_t SetKeyIDBytes(const uint8_t* id, uint32_t length) = 0;

protected:
    ~IUAPublicKeyID() = default;
};

// authorityInfoAccess and subjectInfoAccess (id 4179).
struct IUAInfoAccess : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4: IUAAccDescr::Get of element `index`; 2 outside the range.
    virtual uint32_t Get(int32_t index, qmk_wchar_t* uri, char* methodOID) = 0;
    // 5: appends a new access description.
    virtual uint32_t Add(const qmk_wchar_t* uri, const char* methodOID) = 0;
    // 6: as Add at index 0..count (else 2).
    virtual uint32_t Insert(int32_t index, const qmk_wchar_t* uri, const char* methodOID) = 0;
    virtual uint32_t Remove(int32_t index) = 0;  // 7: 2 outside the range
    virtual uint32_t RemoveAll() = 0;            // 8

protected:
    ~IUAInfoAccess() = default;
};

// PrivateKeyUsagePeriod (id 4123): both times, GeneralizedTime under
// explicit tags [0] and [1]; a new value holds the current time in both.
struct IUAKeyUsagePeriod : IQmkInterface {
    // 3: both times; 2 for a null argument.
    virtual uint32_t Get(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) = 0;
    // 4: both times, or neither (2 for a null argument).
    virtual uint32_t Set(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) = 0;

protected:
    ~IUAKeyUsagePeriod() = default;
};

// One QCStatement (id 1289): a statement identifier and an optional
// statementInfo of any type.
struct IUAQCStatement : IQmkInterface {
    // 3: the identifier as dotted text (size = text length + 2; a null `oid`
    // sizes; 260 when `size` does not hold the text and its NUL).
    virtual uint32_t GetStatementID(char* oid, int32_t* size) = 0;
    // 4: 2 for text the OBJECT IDENTIFIER refuses.
    virtual uint32_t SetStatementID(const char* oid) = 0;
    // 5: statementInfo decoded into a new object of `create`, as `iid`: 11
    // when absent, 259 when the bytes do not decode whole.
    virtual uint32_t GetInfoAs(QmkCreateFunction create, int32_t iid, void** out) = 0;
    // 6: statementInfo present, holding the DER of `value` (not kept).
    virtual uint32_t SetInfo(IQmkInterface* value) = 0;
    // 7: statementInfo absent.
    virtual uint32_t RemoveInfo() = 0;

protected:
    ~IUAQCStatement() = default;
};

// MonetaryValue (id 1293) with an alphabetic currency code.
struct IUAMonetaryValue : IQmkInterface {
    // 3: the currency with its NUL into currency[4] (259 unless 3
    // characters), then amount and exponent (259 when negative).
    virtual uint32_t Get(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) = 0;
    // 4: 2 for a currency other than 3 PrintableString characters; on
    // failure nothing changes.
    virtual uint32_t Set(const qmk_wchar_t* currency, int32_t amount, int32_t exponent) = 0;

protected:
    ~IUAMonetaryValue() = default;
};

// SEQUENCE { OBJECT IDENTIFIER } (id 1326): a QC type, or the semantics
// identifier of a SemanticsInformation.
struct IUAQualifiedType : IQmkInterface {
    // 3: the identifier as dotted text with its NUL (QMK_EXT_TEXT_UNITS bytes).
    virtual uint32_t Get(char* oid) = 0;
    // 4: 2 for text the OBJECT IDENTIFIER refuses.
    virtual uint32_t Set(const char* oid) = 0;

protected:
    ~IUAQualifiedType() = default;
};

// QCStatements (ids 4132 and 4231, one table): at least one statement.
// Presence, add and remove of six statements, typed access to three. A
// failed Set leaves the list as it was; a successful one removes the old
// statement and appends the new one. OID texts written without a size
// query hold at most QMK_EXT_TEXT_UNITS bytes with their NUL.
struct IUAQCStatements : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // 4-6: the national statement that the certificate is qualified.
    virtual uint32_t HasQualified(int32_t* present) = 0;
    virtual uint32_t AddQualified() = 0;     // an existing one is kept
    virtual uint32_t RemoveQualified() = 0;  // 11 when absent
    // 7-10: QcLimitValue.
    virtual uint32_t HasLimitValue(int32_t* present) = 0;
    virtual uint32_t GetLimitValue(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) = 0;
    virtual uint32_t SetLimitValue(const qmk_wchar_t* currency, int32_t amount,
                                   int32_t exponent) = 0;
    virtual uint32_t RemoveLimitValue() = 0;
    // 11-13: QcCompliance.
    virtual uint32_t HasCompliance(int32_t* present) = 0;
    virtual uint32_t AddCompliance() = 0;
    virtual uint32_t RemoveCompliance() = 0;
    // 14-16: QcSSCD.
    virtual uint32_t HasSSCD(int32_t* present) = 0;
    virtual uint32_t AddSSCD() = 0;
    virtual uint32_t RemoveSSCD() = 0;
    // 17-20: QcType with one type identifier.
    virtual uint32_t HasType(int32_t* present) = 0;
    virtual uint32_t GetType(char* oid) = 0;
    virtual uint32_t SetType(const char* oid) = 0;
    virtual uint32_t RemoveType() = 0;
    // 21-24: the QC syntax version 2 statement with its semantics identifier.
    virtual uint32_t HasSemantics(int32_t* present) = 0;
    virtual uint32_t GetSemantics(char* oid) = 0;
    virtual uint32_t SetSemantics(const char* oid) = 0;
    virtual uint32_t RemoveSemantics() = 0;

protected:
    ~IUAQCStatements() = default;
};
using IUAQCStatementsEu = IUAQCStatements;

// subjectDirectoryAttributes (ids 4139, 4140 and 4214, one table): a list
// of attributes about the subject, generic access to them as UAAttribute
// objects, and eight national single-valued text attributes read and
// written as wide text within their length limits (two of them stored as
// their Latin transliteration).
struct IUASubjDirAttrs : IQmkInterface {
    // 3: the DER in a new buffer (given back with IQmkFormats::FreeBuffer).
    virtual uint32_t Encode(ByteBuffer* out) = 0;
    // 4: decodes the buffer's bytes; bytes after the first complete
    // encoding are ignored.
    virtual uint32_t Decode(const ByteBuffer* in) = 0;
    virtual uint32_t GetCount(int32_t* count) = 0;  // 5
    // 6: attribute `index` (one reference); 2 outside the range.
    virtual uint32_t GetAttribute(int32_t index, IUAAttribute** out) = 0;
    // 7, 8: the n-th (from 0) attribute of a type code or OID; 11 when there
    // are not that many, 2 for a code without a registry row.
    virtual uint32_t GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) = 0;
    virtual uint32_t GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) = 0;
    // 9, 10: attributes of a type code or OID.
    virtual uint32_t CountAttributesOfCode(int32_t code, int32_t* count) = 0;
    virtual uint32_t CountAttributesOfType(const char* oid, int32_t* count) = 0;
    // 11, 12: the index of the n-th attribute of a type code or OID; 11 when
    // there are not that many.
    virtual uint32_t FindAttributeByCode(int32_t code, int32_t n, int32_t* index) = 0;
    virtual uint32_t FindAttribute(const char* oid, int32_t n, int32_t* index) = 0;
    // 13: appends `attr`, shared; 2 when it is not a UAAttribute.
    virtual uint32_t AddAttribute(IQmkInterface* attr) = 0;
    // 14: as AddAttribute at index 0..count (else 2).
    virtual uint32_t InsertAttribute(int32_t index, IQmkInterface* attr) = 0;
    virtual uint32_t RemoveAttribute(int32_t index) = 0;  // 15: 2 outside the range
    virtual uint32_t RemoveAll() = 0;                     // 16
    // 17-44: slots 45, 47, 49 and 51 for one national attribute each:
    // 1.2.804.2.1.1.1.11.1.4.2.1, then .4.1.1, .4.3.1, .4.4.1, .4.5.1,
    // .4.6.1 and .4.7.1.
    virtual uint32_t HasDirAttr2(int32_t* present) = 0;
    virtual uint32_t GetDirAttr2(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr2(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr2() = 0;
    virtual uint32_t HasDirAttr1(int32_t* present) = 0;
    virtual uint32_t GetDirAttr1(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr1(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr1() = 0;
    virtual uint32_t HasDirAttr3(int32_t* present) = 0;
    virtual uint32_t GetDirAttr3(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr3(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr3() = 0;
    virtual uint32_t HasDirAttr4(int32_t* present) = 0;
    virtual uint32_t GetDirAttr4(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr4(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr4() = 0;
    virtual uint32_t HasDirAttr5(int32_t* present) = 0;
    virtual uint32_t GetDirAttr5(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr5(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr5() = 0;
    virtual uint32_t HasDirAttr6(int32_t* present) = 0;
    virtual uint32_t GetDirAttr6(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr6(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr6() = 0;
    virtual uint32_t HasDirAttr7(int32_t* present) = 0;
    virtual uint32_t GetDirAttr7(qmk_wchar_t* out) = 0;
    virtual uint32_t SetDirAttr7(const qmk_wchar_t* text) = 0;
    virtual uint32_t RemoveDirAttr7() = 0;
    // 45: present = 1 when at least one attribute has that type.
    virtual uint32_t HasAttribute(const char* oid, int32_t* present) = 0;
    // 46: slot 45 for each; the first error stops and is returned.
    virtual uint32_t HasAttributes(int32_t count, const char** oids, int32_t* presents) = 0;
    // 47: the text of a national attribute into `out`, which holds the
    // attribute's maximum length + 1 units: 2 for an unregistered OID, 259
    // for one without limits, several attributes or values, or a stored
    // length outside the limits; 11 when absent.
    virtual uint32_t GetAttributeString(const char* oid, qmk_wchar_t* out) = 0;
    // 48: slot 47 for each non-null outs[i]; a failing one gets an empty
    // text. Always 0.
    virtual uint32_t GetAttributeStrings(int32_t count, const char** oids, qmk_wchar_t** outs) = 0;
    // 49: creates or replaces a national attribute with one PrintableString
    // value: 2 for an unregistered OID, a length outside the limits or
    // characters PrintableString refuses; 259 for an OID without limits or
    // several attributes. On failure the list is unchanged.
    virtual uint32_t SetAttributeString(const char* oid, const qmk_wchar_t* text) = 0;
    // 50: slot 49 for each non-null texts[i]; the first error stops and is
    // returned (the texts before it stay set).
    virtual uint32_t SetAttributeStrings(int32_t count, const char** oids,
                                         const qmk_wchar_t** texts) = 0;
    // 51: removes the only attribute of that type: 11 when none, 259 when
    // several.
    virtual uint32_t RemoveAttributeByType(const char* oid) = 0;
    // 52: slot 51 for each; the first error stops and is returned.
    virtual uint32_t RemoveAttributesByType(int32_t count, const char** oids) = 0;

protected:
    ~IUASubjDirAttrs() = default;
};
using IUASubjDirAttrsEx = IUASubjDirAttrs;
using IUASubjDirAttrsCollection = IUASubjDirAttrs;

// The value interface of UAPrintableString (a CHOICE of PrintableString
// and NumericString): no slots and no id of its own; 273 gives the
// IASN1String of the chosen string.
struct IUAPrintableString : IQmkInterface {
protected:
    ~IUAPrintableString() = default;
};

#endif
