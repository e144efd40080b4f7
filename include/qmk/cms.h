// Interfaces of the CMS structures (family 0x04): ContentInfo,
// IssuerAndSerialNumber, the recipient and originator identifiers,
// SignerInfo, SignedData, EnvelopedData with its originator and recipient
// infos, and EncryptedData.
#ifndef QMK_CMS_H
#define QMK_CMS_H

#include "qmk/asn1_type.h"
#include "qmk/types.h"

// Interface ids of the CMS family.
constexpr int32_t QMK_IID_ICMSContentInfo = 1025;
constexpr int32_t QMK_IID_ICMSEnvelopedData = 1026;
constexpr int32_t QMK_IID_ICMSIssuerAndSerial = 1027;
constexpr int32_t QMK_IID_ICMSKeyAgreeRecipInfo = 1028;
constexpr int32_t QMK_IID_ICMSRecipEncKey = 1029;
constexpr int32_t QMK_IID_ICMSSignerInfo = 1030;
constexpr int32_t QMK_IID_ICMSSignedData = 1031;
constexpr int32_t QMK_IID_ICMSOrigIDOrKey = 1032;
constexpr int32_t QMK_IID_ICMSOrigPublicKey = 1033;
constexpr int32_t QMK_IID_ICMSRecipID = 1034;
constexpr int32_t QMK_IID_ICMSRecipKeyID = 1035;
constexpr int32_t QMK_IID_ICMSEncryptedData = 1036;
constexpr int32_t QMK_IID_ICMSOrigInfo = 1037;
constexpr int32_t QMK_IID_ICMSKeyTransRecipInfo = 1038;
constexpr int32_t QMK_IID_ICMSRecipientInfo = 1039;
constexpr int32_t QMK_IID_ICMSTransRecipID = 1040;

// What GetType of the identifier CHOICEs answers.
constexpr int32_t QMK_CMS_ID_ISSUER_AND_SERIAL = 1;
constexpr int32_t QMK_CMS_ID_KEY_ID = 2;  // subjectKeyIdentifier or rKeyId
constexpr int32_t QMK_CMS_ID_ORIGINATOR_KEY = 3;

// What GetType of a RecipientInfo answers.
constexpr int32_t QMK_CMS_RECIPIENT_KEY_TRANS = 1;
constexpr int32_t QMK_CMS_RECIPIENT_KEY_AGREE = 2;

// ContentInfo (id 1025): a content type and one complete DER element.
struct ICMSContentInfo : IQmkInterface {
    // Dotted text; a null `buf` asks only for the size.
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;  // 3
    virtual uint32_t SetContentType(const char* oid) = 0;           // 4
    // The stored element decoded whole into a new object of the type
    // identity, as `iid`; 257 when none is stored, 259 when not whole.
    virtual uint32_t GetContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                  void** out) = 0;              // 5
    virtual uint32_t DecodeContentInto(IASN1Type* object) = 0;  // 6
    // The DER of `object` replaces the stored element (none on failure).
    virtual uint32_t SetContentFromType(IASN1Type* object) = 0;  // 7
    // The same through Encode64 (external content left out).
    virtual uint32_t SetContentFromTypeEx(IASN1TypeEx* object) = 0;  // 8
    // Marks the content external with that declared length.
    virtual uint32_t SetContentStreamLength(uint64_t length) = 0;  // 9

protected:
    ~ICMSContentInfo() = default;
};

// IssuerAndSerialNumber (id 1027).
struct ICMSIssuerAndSerial : IQmkInterface {
    // The issuer's semicolon text (IX509Name::GetText); with `buf` a text
    // of more than 2,048 units with its NUL gives 260 and nothing.
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) = 0;  // 3
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;           // 4
    // The serial as unsigned big-endian bytes right-aligned in `size`.
    virtual uint32_t GetSerialNumber(uint8_t* buf, uint32_t* length, uint32_t size) = 0;  // 5
    // Unsigned big-endian bytes: leading zeros go, a 00 stays before a set
    // top bit.
    virtual uint32_t SetSerialNumber(const uint8_t* buf, uint32_t length) = 0;  // 6
    virtual uint32_t GetIssuerName(void** out) = 0;                             // 7
    // Copies `name` through DER.
    virtual uint32_t SetIssuerName(IQmkInterface* name) = 0;  // 8

protected:
    ~ICMSIssuerAndSerial() = default;
};

// RecipientIdentifier of a key-transport info (id 1040):
// issuerAndSerialNumber or [0] IMPLICIT subjectKeyIdentifier.
struct ICMSTransRecipID : IQmkInterface {
    // QMK_CMS_ID_*; 259 for another selection, the CHOICE's code for none.
    virtual uint32_t GetType(int32_t* type) = 0;  // 3
    // 259 unless issuerAndSerialNumber is selected.
    virtual uint32_t GetIssuerAndSerial(void** out) = 0;                     // 4
    virtual uint32_t SetIssuerAndSerial(IQmkInterface* ias) = 0;             // 5
    virtual uint32_t GetSubjectKeyID(uint8_t* buf, uint32_t* len) = 0;       // 6
    virtual uint32_t SetSubjectKeyID(const uint8_t* buf, uint32_t len) = 0;  // 7

protected:
    ~ICMSTransRecipID() = default;
};

// KeyAgreeRecipientIdentifier, also the signer identifier (id 1034):
// issuerAndSerialNumber or rKeyId [0] IMPLICIT RecipientKeyIdentifier.
struct ICMSRecipID : IQmkInterface {
    virtual uint32_t GetType(int32_t* type) = 0;                              // 3
    virtual uint32_t GetIssuerAndSerial(void** out) = 0;                      // 4
    virtual uint32_t SetIssuerAndSerial(IQmkInterface* ias) = 0;              // 5
    virtual uint32_t GetKeyIdentifier(uint8_t* buf, uint32_t* len) = 0;       // 6
    virtual uint32_t SetKeyIdentifier(const uint8_t* buf, uint32_t len) = 0;  // 7
    // As SetKeyIdentifier with a primitive [0] identifier octet.
    virtual uint32_t SetKeyIdentifierPrimitive(const uint8_t* buf, uint32_t len) = 0;  // 8

protected:
    ~ICMSRecipID() = default;
};

// RecipientKeyIdentifier (id 1035).
struct ICMSRecipKeyID : IQmkInterface {
    virtual uint32_t GetSubjectKeyIdentifier(uint8_t* buf, uint32_t* len) = 0;       // 3
    virtual uint32_t SetSubjectKeyIdentifier(const uint8_t* buf, uint32_t len) = 0;  // 4
    // 0: the identifier octet is written primitive; otherwise constructed.
    virtual uint32_t SetConstructedForm(int32_t constructed) = 0;  // 5

protected:
    ~ICMSRecipKeyID() = default;
};

// OriginatorIdentifierOrKey (id 1032).
struct ICMSOrigIDOrKey : IQmkInterface {
    virtual uint32_t GetType(int32_t* type) = 0;                             // 3
    virtual uint32_t GetIssuerAndSerial(void** out) = 0;                     // 4
    virtual uint32_t SetIssuerAndSerial(IQmkInterface* ias) = 0;             // 5
    virtual uint32_t GetSubjectKeyID(uint8_t* buf, uint32_t* len) = 0;       // 6
    virtual uint32_t SetSubjectKeyID(const uint8_t* buf, uint32_t len) = 0;  // 7
    virtual uint32_t GetOriginatorKey(void** out) = 0;                       // 8
    // `key` (shared) tagged [1] IMPLICIT becomes the selection.
    virtual uint32_t SetOriginatorKey(IQmkInterface* key) = 0;  // 9

protected:
    ~ICMSOrigIDOrKey() = default;
};

// OriginatorPublicKey (id 1033).
struct ICMSOrigPublicKey : IQmkInterface {
    virtual uint32_t GetAlgorithm(void** out) = 0;                // 3
    virtual uint32_t SetAlgorithm(IQmkInterface* algorithm) = 0;  // 4
    // Whole bytes; with `unwrap` an inner OCTET STRING is stripped.
    virtual uint32_t GetPublicKey(uint8_t* buf, int32_t* bits, int32_t unwrap) = 0;  // 5
    // ceil(bits / 8) bytes; with `wrap` inside an OCTET STRING header.
    virtual uint32_t SetPublicKey(const uint8_t* buf, int32_t bits, int32_t wrap) = 0;  // 6

protected:
    ~ICMSOrigPublicKey() = default;
};

// SignerInfo (id 1030). The attribute slots work on the list selected in
// the signed or unsigned attributes CHOICE.
struct ICMSSignerInfo : IQmkInterface {
    virtual uint32_t GetSignerID(void** out) = 0;                        // 3
    virtual uint32_t SetSignerID(IQmkInterface* sid) = 0;                // 4
    virtual uint32_t GetDigestAlgorithm(void** out) = 0;                 // 5
    virtual uint32_t SetDigestAlgorithm(IQmkInterface* algorithm) = 0;   // 6
    virtual uint32_t GetSignedAttributeCount(int32_t* count) = 0;        // 7
    virtual uint32_t GetSignedAttribute(int32_t index, void** out) = 0;  // 8
    // The n-th attribute of that type, wrapping; 8 when there is none.
    virtual uint32_t GetSignedAttributeByType(const char* oid, int32_t n, void** out) = 0;  // 9
    virtual uint32_t CountSignedAttributesOfType(const char* oid, int32_t* count) = 0;      // 10
    // Index of the n-th attribute of that type (from 0); 11 when fewer.
    virtual uint32_t FindSignedAttribute(const char* oid, int32_t n, int32_t* index) = 0;  // 11
    virtual uint32_t AddSignedAttribute(IQmkInterface* attribute) = 0;                     // 12
    virtual uint32_t RemoveSignedAttribute(int32_t index) = 0;                             // 13
    virtual uint32_t RemoveAllSignedAttributes() = 0;                                      // 14
    // The signedAttrs element as selected (as decoded, or [0] IMPLICIT);
    // a null `buf` asks for the length.
    virtual uint32_t EncodeSignedAttributes(uint8_t* buf, uint32_t* len) = 0;                 // 15
    virtual uint32_t GetUnsignedAttributeCount(int32_t* count) = 0;                           // 16
    virtual uint32_t GetUnsignedAttribute(int32_t index, void** out) = 0;                     // 17
    virtual uint32_t GetUnsignedAttributeByType(const char* oid, int32_t n, void** out) = 0;  // 18
    virtual uint32_t CountUnsignedAttributesOfType(const char* oid, int32_t* count) = 0;      // 19
    virtual uint32_t FindUnsignedAttribute(const char* oid, int32_t n, int32_t* index) = 0;   // 20
    virtual uint32_t AddUnsignedAttribute(IQmkInterface* attribute) = 0;                      // 21
    virtual uint32_t RemoveUnsignedAttribute(int32_t index) = 0;                              // 22
    virtual uint32_t RemoveAllUnsignedAttributes() = 0;                                       // 23
    virtual uint32_t GetSignatureAlgorithm(void** out) = 0;                                   // 24
    virtual uint32_t SetSignatureAlgorithm(IQmkInterface* algorithm) = 0;                     // 25
    virtual uint32_t GetSignature(uint8_t* buf, uint32_t* len) = 0;                           // 26
    virtual uint32_t SetSignature(const uint8_t* buf, uint32_t len) = 0;                      // 27
    // DER order of a SET OF (shorter encodings first, then byte order).
    virtual uint32_t SortSignedAttributes() = 0;  // 28
    // The content of the signature octets read as one DER OCTET STRING.
    virtual uint32_t GetSignatureValue(uint8_t* buf, uint32_t* len) = 0;  // 29
    virtual uint32_t SortUnsignedAttributes() = 0;                        // 30

protected:
    ~ICMSSignerInfo() = default;
};

// SignedData (id 1031) with its EncapsulatedContentInfo. The certificates
// field is written iff the list has an element; the CRLs come only from
// decoding.
struct ICMSSignedData : IQmkInterface {
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;  // 3
    // Also sets the version: 1 for id-data, else 3.
    virtual uint32_t SetContentType(const char* oid) = 0;          // 4
    virtual uint32_t HasContent(int32_t* present) = 0;             // 5
    virtual uint32_t GetContent(uint8_t* buf, uint32_t* len) = 0;  // 6
    virtual uint32_t GetContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                  void** out) = 0;                      // 7
    virtual uint32_t DecodeContentInto(IASN1Type* object) = 0;          // 8
    virtual uint32_t SetContent(const uint8_t* buf, uint32_t len) = 0;  // 9
    virtual uint32_t SetContentFromType(IASN1Type* object) = 0;         // 10
    // Leaves eContent out (a detached signature).
    virtual uint32_t RemoveContent() = 0;                                // 11
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;            // 12
    virtual uint32_t GetCertificate(int32_t index, void** out) = 0;      // 13
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;     // 14
    virtual uint32_t RemoveCertificate(int32_t index) = 0;               // 15
    virtual uint32_t RemoveAllCertificates() = 0;                        // 16
    virtual uint32_t GetDigestAlgorithmCount(int32_t* count) = 0;        // 17
    virtual uint32_t GetDigestAlgorithm(int32_t index, void** out) = 0;  // 18
    virtual uint32_t AddDigestAlgorithm(IQmkInterface* algorithm) = 0;   // 19
    virtual uint32_t RemoveDigestAlgorithm(int32_t index) = 0;           // 20
    virtual uint32_t RemoveAllDigestAlgorithms() = 0;                    // 21
    virtual uint32_t GetSignerInfoCount(int32_t* count) = 0;             // 22
    virtual uint32_t GetSignerInfo(int32_t index, void** out) = 0;       // 23
    virtual uint32_t AddSignerInfo(IQmkInterface* signerInfo) = 0;       // 24
    virtual uint32_t RemoveSignerInfo(int32_t index) = 0;                // 25
    virtual uint32_t RemoveAllSignerInfos() = 0;                         // 26
    // Marks eContent present and external with that declared length.
    virtual uint32_t SetContentStreamLength(uint64_t length) = 0;  // 27

protected:
    ~ICMSSignedData() = default;
};

// KeyTransRecipientInfo (id 1038).
struct ICMSKeyTransRecipInfo : IQmkInterface {
    virtual uint32_t GetVersion(int32_t* version) = 0;  // 3
    virtual uint32_t GetRecipientID(void** out) = 0;    // 4, ICMSTransRecipID
    // `rid` (shared, tag word 0); the version follows its kind: 0 for
    // issuerAndSerialNumber, 2 for subjectKeyIdentifier, 259 for another.
    virtual uint32_t SetRecipientID(IQmkInterface* rid) = 0;                   // 5
    virtual uint32_t GetKeyEncryptionAlgorithm(void** out) = 0;                // 6
    virtual uint32_t SetKeyEncryptionAlgorithm(IQmkInterface* algorithm) = 0;  // 7
    virtual uint32_t GetEncryptedKey(uint8_t* buf, uint32_t* len) = 0;         // 8
    virtual uint32_t SetEncryptedKey(const uint8_t* buf, uint32_t len) = 0;    // 9

protected:
    ~ICMSKeyTransRecipInfo() = default;
};

// KeyAgreeRecipientInfo (id 1028).
struct ICMSKeyAgreeRecipInfo : IQmkInterface {
    virtual uint32_t GetOriginator(void** out) = 0;  // 3, ICMSOrigIDOrKey
    // `originator` (shared), written under [0] EXPLICIT.
    virtual uint32_t SetOriginator(IQmkInterface* originator) = 0;             // 4
    virtual uint32_t HasUKM(int32_t* present) = 0;                             // 5
    virtual uint32_t GetUKM(uint8_t* buf, uint32_t* len) = 0;                  // 6, 11 absent
    virtual uint32_t SetUKM(const uint8_t* buf, uint32_t len) = 0;             // 7
    virtual uint32_t RemoveUKM() = 0;                                          // 8
    virtual uint32_t GetKeyEncryptionAlgorithm(void** out) = 0;                // 9
    virtual uint32_t SetKeyEncryptionAlgorithm(IQmkInterface* algorithm) = 0;  // 10
    virtual uint32_t GetRecipientEncryptedKeyCount(int32_t* count) = 0;        // 11
    virtual uint32_t GetRecipientEncryptedKey(int32_t index, void** out) = 0;  // 12
    virtual uint32_t AddRecipientEncryptedKey(IQmkInterface* rek) = 0;         // 13
    virtual uint32_t RemoveRecipientEncryptedKey(int32_t index) = 0;           // 14
    virtual uint32_t RemoveAllRecipientEncryptedKeys() = 0;                    // 15

protected:
    ~ICMSKeyAgreeRecipInfo() = default;
};

// RecipientEncryptedKey (id 1029).
struct ICMSRecipEncKey : IQmkInterface {
    virtual uint32_t GetRecipientID(void** out) = 0;  // 3, ICMSRecipID
    // `rid` (shared), its tag word as it is.
    virtual uint32_t SetRecipientID(IQmkInterface* rid) = 0;                 // 4
    virtual uint32_t GetEncryptedKey(uint8_t* buf, uint32_t* len) = 0;       // 5
    virtual uint32_t SetEncryptedKey(const uint8_t* buf, uint32_t len) = 0;  // 6

protected:
    ~ICMSRecipEncKey() = default;
};

// RecipientInfo (id 1039): ktri or kari [1] IMPLICIT.
struct ICMSRecipientInfo : IQmkInterface {
    // QMK_CMS_RECIPIENT_*; 259 for another selection, the CHOICE's code
    // for none.
    virtual uint32_t GetType(int32_t* type) = 0;            // 3
    virtual uint32_t GetKeyTransRecipInfo(void** out) = 0;  // 4, 7 for the other kind
    // `ktri` (shared) with tag word 0 becomes the selection.
    virtual uint32_t SetKeyTransRecipInfo(IQmkInterface* ktri) = 0;  // 5
    virtual uint32_t GetKeyAgreeRecipInfo(void** out) = 0;           // 6
    // `kari` (shared) with tag word [1] IMPLICIT becomes the selection.
    virtual uint32_t SetKeyAgreeRecipInfo(IQmkInterface* kari) = 0;  // 7

protected:
    ~ICMSRecipientInfo() = default;
};

// OriginatorInfo (id 1037): certificates and CRLs as raw DER elements.
struct ICMSOrigInfo : IQmkInterface {
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;  // 3
    // The element at `index` decoded into a new object of (create, 0) as
    // `iid`; 2 for a null `create`.
    virtual uint32_t GetCertificate(int32_t index, QmkCreateFunction create, int32_t iid,
                                    void** out) = 0;  // 4
    // Appends the DER of `object` (not kept).
    virtual uint32_t AddCertificate(IQmkInterface* object) = 0;  // 5
    virtual uint32_t RemoveCertificate(int32_t index) = 0;       // 6
    virtual uint32_t RemoveAllCertificates() = 0;                // 7
    virtual uint32_t GetCRLCount(int32_t* count) = 0;            // 8
    virtual uint32_t GetCRL(int32_t index, QmkCreateFunction create, int32_t iid,
                            void** out) = 0;             // 9
    virtual uint32_t AddCRL(IQmkInterface* object) = 0;  // 10
    virtual uint32_t RemoveCRL(int32_t index) = 0;       // 11
    virtual uint32_t RemoveAllCRLs() = 0;                // 12

protected:
    ~ICMSOrigInfo() = default;
};

// EnvelopedData (id 1026) with its EncryptedContentInfo. Before each
// encoding originatorInfo and unprotectedAttrs are written iff they hold
// something, and the version becomes 0 when neither is written and every
// recipient is a key-transport one of version 0.
struct ICMSEnvelopedData : IQmkInterface {
    virtual uint32_t GetOriginatorCertificateCount(int32_t* count) = 0;  // 3
    // 2 while no certificate creator is set (SetOriginatorCertificateFactory).
    virtual uint32_t GetOriginatorCertificate(int32_t index, int32_t iid, void** out) = 0;  // 4
    virtual uint32_t AddOriginatorCertificate(IQmkInterface* certificate) = 0;              // 5
    virtual uint32_t RemoveOriginatorCertificate(int32_t index) = 0;                        // 6
    virtual uint32_t RemoveAllOriginatorCertificates() = 0;                                 // 7
    virtual uint32_t GetOriginatorCRLCount(int32_t* count) = 0;                             // 8
    virtual uint32_t GetOriginatorCRL(int32_t index, int32_t iid, void** out) = 0;          // 9
    virtual uint32_t AddOriginatorCRL(IQmkInterface* crl) = 0;                              // 10
    virtual uint32_t RemoveOriginatorCRL(int32_t index) = 0;                                // 11
    virtual uint32_t RemoveAllOriginatorCRLs() = 0;                                         // 12
    virtual uint32_t GetRecipientInfoCount(int32_t* count) = 0;                             // 13
    virtual uint32_t GetKeyAgreeRecipientInfo(int32_t index, void** out) = 0;               // 14
    // Wraps `kari` (shared) in a new RecipientInfo and appends it.
    virtual uint32_t AddKeyAgreeRecipientInfo(IQmkInterface* kari) = 0;            // 15
    virtual uint32_t RemoveRecipientInfo(int32_t index) = 0;                       // 16
    virtual uint32_t RemoveAllRecipientInfos() = 0;                                // 17
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;                 // 18
    virtual uint32_t SetContentType(const char* oid) = 0;                          // 19
    virtual uint32_t GetContentEncryptionAlgorithm(void** out) = 0;                // 20
    virtual uint32_t SetContentEncryptionAlgorithm(IQmkInterface* algorithm) = 0;  // 21
    virtual uint32_t HasEncryptedContent(int32_t* present) = 0;                    // 22
    virtual uint32_t GetEncryptedContent(uint8_t* buf, uint32_t* len) = 0;         // 23
    virtual uint32_t GetEncryptedContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                           void** out) = 0;                      // 24
    virtual uint32_t DecodeEncryptedContentInto(IASN1Type* object) = 0;          // 25
    virtual uint32_t SetEncryptedContent(const uint8_t* buf, uint32_t len) = 0;  // 26
    virtual uint32_t SetEncryptedContentFromType(IASN1Type* object) = 0;         // 27
    // The stored octets followed by these.
    virtual uint32_t AppendEncryptedContent(const uint8_t* buf, uint32_t len) = 0;  // 28
    virtual uint32_t RemoveEncryptedContent() = 0;                                  // 29
    // Marks encryptedContent present and external with that declared length.
    virtual uint32_t SetEncryptedContentStreamLength(uint64_t length) = 0;     // 30
    virtual uint32_t GetKeyTransRecipientInfo(int32_t index, void** out) = 0;  // 31
    // Wraps `ktri` (shared) in a new RecipientInfo and appends it.
    virtual uint32_t AddKeyTransRecipientInfo(IQmkInterface* ktri) = 0;  // 32
    // QMK_CMS_RECIPIENT_* of the recipient at `index`.
    virtual uint32_t GetRecipientInfoType(int32_t index, int32_t* type) = 0;  // 33

protected:
    ~ICMSEnvelopedData() = default;
};

// EncryptedData (id 1036): the EncryptedContentInfo slots of
// ICMSEnvelopedData 18-29 in the same order.
struct ICMSEncryptedData : IQmkInterface {
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;                 // 3
    virtual uint32_t SetContentType(const char* oid) = 0;                          // 4
    virtual uint32_t GetContentEncryptionAlgorithm(void** out) = 0;                // 5
    virtual uint32_t SetContentEncryptionAlgorithm(IQmkInterface* algorithm) = 0;  // 6
    virtual uint32_t HasEncryptedContent(int32_t* present) = 0;                    // 7
    virtual uint32_t GetEncryptedContent(uint8_t* buf, uint32_t* len) = 0;         // 8
    virtual uint32_t GetEncryptedContentAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                           void** out) = 0;                         // 9
    virtual uint32_t DecodeEncryptedContentInto(IASN1Type* object) = 0;             // 10
    virtual uint32_t SetEncryptedContent(const uint8_t* buf, uint32_t len) = 0;     // 11
    virtual uint32_t SetEncryptedContentFromType(IASN1Type* object) = 0;            // 12
    virtual uint32_t AppendEncryptedContent(const uint8_t* buf, uint32_t len) = 0;  // 13
    virtual uint32_t RemoveEncryptedContent() = 0;                                  // 14

protected:
    ~ICMSEncryptedData() = default;
};

#endif
