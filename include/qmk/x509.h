// Interfaces of the X.509 structures (family 0x02, ids 513-525).
#ifndef QMK_X509_H
#define QMK_X509_H

#include "qmk/asn1_char_strings.h"
#include "qmk/types.h"

// Interface ids of the X.509 family.
constexpr int32_t QMK_IID_IX509Algorithm = 513;
constexpr int32_t QMK_IID_IX509Attribute = 514;
constexpr int32_t QMK_IID_IX509Attributes = 515;
constexpr int32_t QMK_IID_IX509ATV = 516;
constexpr int32_t QMK_IID_IX509Certificate = 517;
constexpr int32_t QMK_IID_IX509CertificateList = 518;
constexpr int32_t QMK_IID_IX509GeneralName = 519;
constexpr int32_t QMK_IID_IX509Extension = 520;
constexpr int32_t QMK_IID_IX509Name = 521;
constexpr int32_t QMK_IID_IX509OtherName = 522;
constexpr int32_t QMK_IID_IX509RDN = 523;
constexpr int32_t QMK_IID_IX509Revoked = 524;
constexpr int32_t QMK_IID_IX509GeneralNames = 525;

// String kinds that IX509ATV::SetValue writes (not the IASN1String kinds).
constexpr int32_t QMK_ATV_KIND_UTF8 = 1;
constexpr int32_t QMK_ATV_KIND_BMP = 2;
constexpr int32_t QMK_ATV_KIND_PRINTABLE = 3;

struct IX509Extension;

// AlgorithmIdentifier (id 513): an algorithm and its optional parameters,
// kept as one encoding.
struct IX509Algorithm : IQmkInterface {
    // The algorithm as dotted text; a null `buf` asks only for the size.
    virtual uint32_t GetAlgorithmOID(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetAlgorithmOID(const char* oid) = 0;           // 4
    virtual uint32_t HasParameters(int32_t* present) = 0;            // 5
    // The parameters decoded whole into a new object of the type identity
    // (`create`, `tagWord`), as `iid`; 11 when absent, 259 when not whole.
    virtual uint32_t GetParametersAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                     void** out) = 0;  // 6
    // The parameters decoded into `object`; 11 when absent.
    virtual uint32_t DecodeParametersInto(IQmkInterface* object) = 0;  // 7
    // The DER of `object` (not kept) becomes the parameters, present.
    virtual uint32_t SetParameters(IQmkInterface* object) = 0;  // 8
    // Leaves the parameters out (not even NULL).
    virtual uint32_t RemoveParameters() = 0;  // 9

protected:
    ~IX509Algorithm() = default;
};

// Attribute (id 514): a type and a SET OF values, each one encoding. An
// attribute without values does not encode or decode (260).
struct IX509Attribute : IQmkInterface {
    virtual uint32_t GetType(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetType(const char* oid) = 0;           // 4
    virtual uint32_t GetValueCount(int32_t* count) = 0;      // 5
    // Value `index` decoded whole into a new object of the type identity,
    // as `iid`; 2 outside 0..count-1.
    virtual uint32_t GetValueAs(int32_t index, QmkCreateFunction create, int32_t tagWord,
                                int32_t iid, void** out) = 0;                    // 6
    virtual uint32_t DecodeValueInto(int32_t index, IQmkInterface* object) = 0;  // 7
    // Appends a new value holding the DER of `object` (a copy).
    virtual uint32_t AddValue(IQmkInterface* object) = 0;  // 8
    virtual uint32_t RemoveValue(int32_t index) = 0;       // 9
    virtual uint32_t RemoveAllValues() = 0;                // 10
    // Appends a new value holding `der` as it is (one complete element).
    virtual uint32_t AddEncodedValue(const uint8_t* der, uint32_t length) = 0;  // 11

protected:
    ~IX509Attribute() = default;
};

// SET OF Attribute (id 515).
struct IX509Attributes : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;                           // 3
    virtual uint32_t GetAttribute(int32_t index, IX509Attribute** out) = 0;  // 4
    // Of the attributes typed `oid`, the one at `occurrence` modulo their
    // number (in list order); 8 when none matches, 2 for a negative
    // occurrence.
    virtual uint32_t GetAttributeByOID(const char* oid, int32_t occurrence,
                                       IX509Attribute** out) = 0;  // 5
    // Appends `attribute` (shared); 2 for another element type.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;  // 6
    virtual uint32_t RemoveAttribute(int32_t index) = 0;          // 7
    virtual uint32_t RemoveAllAttributes() = 0;                   // 8
    // Orders the attributes by their encodings (shorter first, then byte
    // order); encoding keeps the held order otherwise.
    virtual uint32_t Sort() = 0;  // 9

protected:
    ~IX509Attributes() = default;
};

// AttributeTypeAndValue (id 516): a type and a string value. Unknown ids
// give 2.
struct IX509ATV : IQmkInterface {
    // The type as dotted text; a null `buf` asks only for the size.
    virtual uint32_t GetType(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetType(const char* oid) = 0;           // 4
    // `*count` = characters + 1; 257 when no value is chosen. With `buf`,
    // the text and a NUL; a text of 2,048 units or more gives 260.
    virtual uint32_t GetValue(qmk_wchar_t* buf, int32_t* count) = 0;  // 5
    // A new string of `kind` (QMK_ATV_KIND_*, else 2) holding `text` becomes
    // the value; 2 when the string type refuses the text (value unchanged).
    virtual uint32_t SetValue(const qmk_wchar_t* text, int32_t kind) = 0;  // 6
    // The chosen string object itself, with a new reference; 257 when none.
    virtual uint32_t GetValueString(IASN1String** out) = 0;  // 7

protected:
    ~IX509ATV() = default;
};

// Certificate (id 517): an X.509 version 3 certificate, field by field.
// Names are given as the semicolon text or copied from name objects; the
// two signature algorithm fields hold one object after
// SetSignatureAlgorithm; the extensions field is written iff the list has
// an element.
struct IX509Certificate : IQmkInterface {
    // The serial as unsigned big-endian bytes right-aligned in `size`.
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;  // 3
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;            // 4
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) = 0;                 // 5
    // The issuer name member itself (its IASN1Type), with a new reference.
    virtual uint32_t GetIssuerName(void** out) = 0;               // 6
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;  // 7
    virtual uint32_t SetIssuerName(IQmkInterface* name) = 0;      // 8: copy through DER
    virtual uint32_t GetValidity(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) = 0;  // 9
    // Each time a UTCTime for the years 1950-2049, else a GeneralizedTime;
    // notBefore first, stopping at the first error.
    virtual uint32_t SetValidity(const SYSTEMTIME* notBefore,
                                 const SYSTEMTIME* notAfter) = 0;           // 10
    virtual uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* size) = 0;  // 11
    virtual uint32_t GetSubjectName(void** out) = 0;                        // 12
    virtual uint32_t SetSubjectText(const qmk_wchar_t* text) = 0;           // 13
    virtual uint32_t SetSubjectName(IQmkInterface* name) = 0;               // 14
    // The key algorithm object (created empty on first use); set shares it.
    virtual uint32_t GetPublicKeyAlgorithm(IX509Algorithm** out) = 0;      // 15
    virtual uint32_t SetPublicKeyAlgorithm(IQmkInterface* algorithm) = 0;  // 16
    // All key bytes and 8 bits per byte; with `unwrap`, the octets of the
    // OCTET STRING the key holds. A null `buf` asks only for the size.
    virtual uint32_t GetPublicKeyBits(uint8_t* buf, int32_t* bits) = 0;                 // 17
    virtual uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;     // 18
    virtual uint32_t SetPublicKeyBits(const uint8_t* buf, int32_t bits) = 0;            // 19
    virtual uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 20
    // The SubjectPublicKeyInfo member itself (IASN1Sequence); set copies.
    virtual uint32_t GetSubjectPublicKeyInfo(void** out) = 0;           // 21
    virtual uint32_t SetSubjectPublicKeyInfo(IQmkInterface* info) = 0;  // 22
    // Unique identifiers: 11 when absent; set marks present.
    virtual uint32_t GetIssuerUniqueID(uint8_t* buf, int32_t* bits) = 0;        // 23
    virtual uint32_t SetIssuerUniqueID(const uint8_t* buf, int32_t bits) = 0;   // 24
    virtual uint32_t RemoveIssuerUniqueID() = 0;                                // 25
    virtual uint32_t GetSubjectUniqueID(uint8_t* buf, int32_t* bits) = 0;       // 26
    virtual uint32_t SetSubjectUniqueID(const uint8_t* buf, int32_t bits) = 0;  // 27
    virtual uint32_t RemoveSubjectUniqueID() = 0;                               // 28
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                     // 29
    // 2 outside 0..count-1.
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;  // 30
    // The first extension whose extnID is `oid`; 11 when none.
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 31
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;            // 32
    // Shared; 2 for an object of another class than the element type.
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 33
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 34
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 35
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 36
    // The extension list member itself (IASN1SequenceOf); set copies the
    // elements of any Extensions encoding, tagged or not.
    virtual uint32_t GetExtensions(void** out) = 0;                 // 37
    virtual uint32_t SetExtensions(IQmkInterface* extensions) = 0;  // 38
    // The DER of TBSCertificate, the signed bytes; a null `buf` asks for
    // the length, else `*length` is the capacity of `buf` (260 too small).
    virtual uint32_t EncodeTBSCertificate(uint8_t* buf, uint32_t* length) = 0;  // 39
    virtual uint32_t GetSignatureAlgorithm(IX509Algorithm** out) = 0;           // 40
    // Both signature algorithm fields hold `algorithm` (shared).
    virtual uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) = 0;               // 41
    virtual uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;     // 42
    virtual uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) = 0;                 // 43
    virtual uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 44
    virtual uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) = 0;            // 45

protected:
    ~IX509Certificate() = default;
};

struct IX509Revoked;

// CertificateList (id 518): an X.509 version 2 CRL, field by field. Revoked
// entries are kept as their encodings: GetRevoked decodes a new object each
// time and AddRevoked stores a copy. thisUpdate and nextUpdate are UTCTime
// only (years 1950-2049; other years give 2). One algorithm object stands
// in both signature algorithm fields. The revokedCertificates and
// crlExtensions fields are written iff they hold an element.
struct IX509CertificateList : IQmkInterface {
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) = 0;  // 3
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;           // 4
    virtual uint32_t GetThisUpdate(SYSTEMTIME* time) = 0;                  // 5
    virtual uint32_t SetThisUpdate(const SYSTEMTIME* time) = 0;            // 6
    virtual uint32_t HasNextUpdate(int32_t* present) = 0;                  // 7
    // 11 when absent.
    virtual uint32_t GetNextUpdate(SYSTEMTIME* time) = 0;  // 8
    // Present once set; a refused time (2) leaves the field as it was.
    virtual uint32_t SetNextUpdate(const SYSTEMTIME* time) = 0;  // 9
    virtual uint32_t RemoveNextUpdate() = 0;                     // 10
    virtual uint32_t GetRevokedCount(int32_t* count) = 0;        // 11
    // Entry `index` decoded into a new object of the entry class; 2 outside
    // 0..count-1, else the entry's decoding code.
    virtual uint32_t GetRevoked(int32_t index, IX509Revoked** out) = 0;  // 12
    // Appends (inserts at 0..count) a copy of the entry's encoding.
    virtual uint32_t AddRevoked(IQmkInterface* entry) = 0;                    // 13
    virtual uint32_t InsertRevoked(IQmkInterface* entry, int32_t index) = 0;  // 14
    virtual uint32_t RemoveRevoked(int32_t index) = 0;                        // 15
    virtual uint32_t RemoveAllRevoked() = 0;                                  // 16
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                   // 17
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;   // 18
    // The first extension whose extnID is `oid`; 11 when none.
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 19
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;            // 20
    // Shared; 2 for an object of another class than the element type.
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 21
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 22
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 23
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 24
    // The DER of TBSCertList, the signed bytes; a null `buf` asks for the
    // length, else `*length` is the capacity of `buf`.
    virtual uint32_t EncodeTBSCertList(uint8_t* buf, uint32_t* length) = 0;  // 25
    virtual uint32_t GetSignatureAlgorithm(IX509Algorithm** out) = 0;        // 26
    // Both signature algorithm fields hold `algorithm` (shared).
    virtual uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) = 0;               // 27
    virtual uint32_t GetSignature(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;     // 28
    virtual uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) = 0;                 // 29
    virtual uint32_t SetSignature(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 30
    virtual uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) = 0;            // 31
    virtual uint32_t GetVersion(int32_t* version) = 0;                                  // 32
    // The issuer name member itself (its IASN1Type), with a new reference.
    virtual uint32_t GetIssuerName(void** out) = 0;           // 33
    virtual uint32_t SetIssuerName(IQmkInterface* name) = 0;  // 34: copy through DER

protected:
    ~IX509CertificateList() = default;
};

// Type numbers of IX509GeneralName.
constexpr int32_t QMK_GENERAL_NAME_RFC822 = 1;
constexpr int32_t QMK_GENERAL_NAME_DNS = 2;
constexpr int32_t QMK_GENERAL_NAME_URI = 3;
constexpr int32_t QMK_GENERAL_NAME_OTHER_UA1 = 4;         // otherName 1.3.6.1.4.1.19398.1.1.4.1
constexpr int32_t QMK_GENERAL_NAME_OTHER_UA2 = 5;         // otherName 1.3.6.1.4.1.19398.1.1.4.2
constexpr int32_t QMK_GENERAL_NAME_UPN = 6;               // otherName 1.3.6.1.4.1.311.20.2.3
constexpr int32_t QMK_GENERAL_NAME_DIRECTORY = 7;         // the semicolon text of the name
constexpr int32_t QMK_GENERAL_NAME_DIRECTORY_OBJECT = 8;  // SetName only: a name object

// GeneralName (id 519) as a type number and a text.
struct IX509GeneralName : IQmkInterface {
    // The type of the chosen form and, with `buf` (2,048 units; 260 for a
    // longer text), its text. 259 for an iPAddress or an otherName of
    // another type-id; 257 when nothing is chosen.
    virtual uint32_t GetName(int32_t* type, qmk_wchar_t* buf) = 0;  // 3
    // Builds the form of `type` from `text` (type 8: `text` is an
    // IQmkInterface* name object) and chooses it; 2 for a type outside
    // 1..8 or a text the string type refuses (nothing changes then).
    virtual uint32_t SetName(int32_t type, const qmk_wchar_t* text) = 0;  // 4

protected:
    ~IX509GeneralName() = default;
};

// Extension (id 520): extnID, critical (written only when TRUE) and the
// extnValue octets, which hold the encoding of the value.
struct IX509Extension : IQmkInterface {
    virtual uint32_t GetExtnID(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetExtnID(const char* oid) = 0;           // 4
    // FALSE when the field is absent.
    virtual uint32_t GetCritical(int32_t* critical) = 0;  // 5
    // Non-zero: present and TRUE; zero: left out.
    virtual uint32_t SetCritical(int32_t critical) = 0;  // 6
    // The extnValue octets; a null `buf` asks only for the length.
    virtual uint32_t GetValue(uint8_t* buf, uint32_t* length) = 0;  // 7
    // The octets decoded whole into a new object of the type identity.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                void** out) = 0;                         // 8
    virtual uint32_t DecodeValueInto(IQmkInterface* object) = 0;         // 9
    virtual uint32_t SetValue(const uint8_t* buf, uint32_t length) = 0;  // 10
    // The DER of `object` (not kept) becomes the extnValue octets.
    virtual uint32_t SetValueFrom(IQmkInterface* object) = 0;  // 11

protected:
    ~IX509Extension() = default;
};

// RelativeDistinguishedName (id 523): a SET OF attributes. Unknown ids give 2.
struct IX509RDN : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // The index-th attribute with a new reference; 2 outside the range.
    virtual uint32_t GetATV(int32_t index, IX509ATV** out) = 0;  // 4
    // Empties the RDN, then holds `atv` (shared) as its only attribute; an
    // object that is not an X509ATV gives 2 and leaves the RDN empty.
    virtual uint32_t AddATV(IQmkInterface* atv) = 0;  // 5

protected:
    ~IX509RDN() = default;
};

// Name (id 521): a SEQUENCE OF RDN with its text forms. Id 1 gives the
// name's IASN1Type.
struct IX509Name : IQmkInterface {
    // The semicolon form "name=value;..." sorted by type, short names, no
    // trailing ";". `*size` = 1 plus, for each pair written, the lengths
    // of its name and value plus 2 (for a non-empty text one more than the
    // text and its NUL need), the same with and without `buf`; call with a
    // null `buf` first to size it.
    virtual uint32_t GetText(qmk_wchar_t* buf, uint32_t* size) = 0;  // 3
    // The name's IASN1Type with a new reference.
    virtual uint32_t GetASN1Type(void** out) = 0;  // 4
    // Replaces the name by one single-attribute RDN per known pair of the
    // semicolon form, in text order; unknown names are skipped.
    virtual uint32_t SetText(const qmk_wchar_t* text) = 0;  // 5
    // Copies another name object through its DER.
    virtual uint32_t Assign(IQmkInterface* name) = 0;  // 6
    // The text of the occurrence-th attribute of type `oid` (from 0); 11 when
    // none. A null `buf` only tests that it exists; otherwise `buf` holds
    // 2,048 units and a longer text gives 260.
    virtual uint32_t GetAttributeValue(const char* oid, int32_t occurrence,
                                       qmk_wchar_t* buf) = 0;  // 7
    // Replaces that attribute's text, keeping its string type; 11 when none,
    // 2 when the string type refuses the text.
    virtual uint32_t SetAttributeValue(const char* oid, int32_t occurrence,
                                       const qmk_wchar_t* text) = 0;  // 8
    // Appends a one-attribute RDN; 2 for a type without a name.
    virtual uint32_t AddAttribute(const char* oid, const qmk_wchar_t* text) = 0;  // 9
    // "name=value" pairs in stored order joined by `separator`, short names
    // or `prefix` and the dotted type. 2 for a capacity below 1; 260 when
    // `capacity` units (NUL included) do not hold it, `buf` then holding the
    // pairs that fit, terminated.
    virtual uint32_t FormatText(qmk_wchar_t* buf, int32_t capacity, const qmk_wchar_t* prefix,
                                qmk_wchar_t separator) = 0;  // 10

protected:
    ~IX509Name() = default;
};

// OtherName (id 522): a type-id and a [0] EXPLICIT value of any type.
struct IX509OtherName : IQmkInterface {
    virtual uint32_t GetTypeId(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetTypeId(const char* oid) = 0;           // 4
    // The value decoded whole into a new object of the type identity.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                void** out) = 0;                  // 5
    virtual uint32_t DecodeValueInto(IQmkInterface* object) = 0;  // 6
    // The DER of `object` (not kept) becomes the value.
    virtual uint32_t SetValue(IQmkInterface* object) = 0;  // 7

protected:
    ~IX509OtherName() = default;
};

// One revokedCertificates entry (id 524): the serial, the revocation date
// (UTCTime only) and the entry extensions, written iff there is one.
struct IX509Revoked : IQmkInterface {
    // The serial as unsigned big-endian bytes right-aligned in `size`.
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;  // 3
    // An unsigned number: a top bit set is written with a leading 0x00.
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;      // 4
    virtual uint32_t GetRevocationDate(SYSTEMTIME* time) = 0;                       // 5
    virtual uint32_t SetRevocationDate(const SYSTEMTIME* time) = 0;                 // 6
    virtual uint32_t GetExtensionCount(int32_t* count) = 0;                         // 7
    virtual uint32_t GetExtension(int32_t index, IX509Extension** out) = 0;         // 8
    virtual uint32_t GetExtensionByOID(const char* oid, IX509Extension** out) = 0;  // 9
    virtual uint32_t FindExtension(const char* oid, int32_t* index) = 0;            // 10
    virtual uint32_t AddExtension(IQmkInterface* extension) = 0;                    // 11
    virtual uint32_t InsertExtension(IQmkInterface* extension, int32_t index) = 0;  // 12
    virtual uint32_t RemoveExtension(int32_t index) = 0;                            // 13
    virtual uint32_t RemoveAllExtensions() = 0;                                     // 14

protected:
    ~IX509Revoked() = default;
};

// SEQUENCE OF GeneralName (id 525): filled and read through its IASN1Type
// and IASN1SequenceOf (id 1 gives the class interface, 275 the value).
struct IX509GeneralNames : IQmkInterface {
protected:
    ~IX509GeneralNames() = default;
};

#endif
