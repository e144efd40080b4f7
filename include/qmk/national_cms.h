// Interfaces of the national CMS classes: the national ContentInfo, the
// id-data content, a verbatim DER element and IssuerAndSerialNumber.
#ifndef QMK_NATIONAL_CMS_H
#define QMK_NATIONAL_CMS_H

#include "qmk/national_certs.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAContentInfo = 4113;
constexpr int32_t QMK_IID_IUAIssuerAndSerial = 4121;
constexpr int32_t QMK_IID_IUASignedData = 4136;
constexpr int32_t QMK_IID_IUASimpleData = 4138;
constexpr int32_t QMK_IID_IUASignedDataEx = 4152;
constexpr int32_t QMK_IID_IUASignedDataEx2 = 4161;  // the same table as 4152
constexpr int32_t QMK_IID_IUAGenericData = 4217;

// Bytes of the longest dotted identifier text with its NUL, the room a
// caller gives an identifier output that has no size.
constexpr int32_t QMK_OID_TEXT_BYTES = 176;

// Bytes of a serial number as IUAIssuerAndSerial passes it.
constexpr uint32_t QMK_ISSUER_SERIAL_BYTES = 20;

// The national ContentInfo (class 0x130F, id 4113). Slots 3 and 4 are
// Encode and Decode of IUAType (DER only).
struct IUAContentInfo : IUAType {
    // 5: the content type as dotted text; a null `buf` asks only for the size.
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;
    virtual uint32_t SetContentType(const char* oid) = 0;  // 6
    // 7: the content decoded into a new object of class `classId`, handed
    // out as `iid`: 257 when no content is held, 259 when the object does not
    // take the whole element, the object's code otherwise.
    virtual uint32_t GetContentAs(int32_t classId, int32_t iid, void** out) = 0;
    // 8: the DER of `object` (asked for IASN1Type) becomes the content.
    virtual uint32_t SetContentFromType(IQmkInterface* object) = 0;
    // 9: the 64-bit encoding (external content left out) in a new buffer;
    // `total` is the message's length with the external content in place.
    virtual uint32_t Encode64(ByteBuffer* out, uint64_t* total) = 0;
    // 10: decodes in streaming mode (see DecodeToContent).
    virtual uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                              uint64_t* needed) = 0;
    // 11: the Encode64 output of `object` (asked for IASN1TypeEx) becomes the
    // content, declared with that object's 64-bit length.
    virtual uint32_t SetContentFromTypeEx(IQmkInterface* object) = 0;
    // 12: the content becomes external with that declared length.
    virtual uint32_t SetContentStreamLength(uint64_t length) = 0;
    // 13: decodes up to the content element's header: 262 there (with the
    // element's length), 0 when the message holds no content, 261 and the
    // bytes needed when `in` ends first.
    virtual uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                     uint32_t* used, uint64_t* used64, uint64_t* needed) = 0;

protected:
    ~IUAContentInfo() = default;
};

// The id-data content, a bare OCTET STRING (class 0x1325, id 4138).
struct IUASimpleData : IUAType {
    // 5: the octets in a new buffer; an empty value gives {0, null}.
    virtual uint32_t GetData(ByteBuffer* out) = 0;
    virtual uint32_t SetData(const ByteBuffer* in) = 0;  // 6

protected:
    ~IUASimpleData() = default;
};

// One DER element of any type held verbatim (class 0x134B, id 4217); its
// ASN.1 interface is that of an ANY.
struct IUAGenericData : IQmkInterface {
    // 3: the fields of the DER header at the start of `in`: the low five
    // bits of the identifier as tag number (31 stays 31), its class bits in
    // place (0x00, 0x40, 0x80, 0xC0), constructed 0 or 1, and a short or 1-4
    // octet long length. 258 when no complete header can be read (the
    // indefinite form included). Every output may be null.
    virtual uint32_t ParseHeader(const ByteBuffer* in, int32_t* headerLength, int32_t* tagNumber,
                                 int32_t* tagClass, int32_t* constructed,
                                 uint32_t* contentLength) = 0;

protected:
    ~IUAGenericData() = default;
};

// IssuerAndSerialNumber with a 20-byte serial (class 0x1317, id 4121).
struct IUAIssuerAndSerial : IQmkInterface {
    // 3: the issuer's semicolon text; with `buf` a text of more than 2,048
    // units with its NUL gives 260 and nothing.
    virtual uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* size) = 0;
    virtual uint32_t SetIssuerText(const qmk_wchar_t* text) = 0;  // 4
    // 5: the serial big-endian, right-aligned in 20 bytes; 2 when it needs more.
    virtual uint32_t GetSerial(uint8_t* serial) = 0;
    // 6: from 20 big-endian bytes; leading zero bytes are dropped while the
    // next byte is below 0x80.
    virtual uint32_t SetSerial(const uint8_t* serial) = 0;

protected:
    ~IUAIssuerAndSerial() = default;
};

// The national SignedData (class 0x1324, id 4136): certificates are
// national certificates and signer infos national signer infos, whatever
// way they came in. Slots 3 and 4 are Encode and Decode of IUAType (DER
// only; certificates written iff there is one).
struct IUASignedData : IUAType {
    virtual uint32_t GetCertificateCount(int32_t* count) = 0;  // 5
    // 6: the certificate as IUACertificate; 2 outside the range.
    virtual uint32_t GetCertificate(int32_t index, void** out) = 0;
    // 7: appended and shared; 2 for a certificate that is not national.
    virtual uint32_t AddCertificate(IQmkInterface* certificate) = 0;
    virtual uint32_t RemoveCertificate(int32_t index) = 0;  // 8
    virtual uint32_t RemoveAllCertificates() = 0;           // 9
    virtual uint32_t GetSignerInfoCount(int32_t* count) = 0;  // 10
    // 11: the signer info as IUASignerInfo; 2 outside the range.
    virtual uint32_t GetSignerInfo(int32_t index, void** out) = 0;
    // 12: appended and shared; 2 for a signer info that is not national.
    virtual uint32_t AddSignerInfo(IQmkInterface* signerInfo) = 0;
    virtual uint32_t RemoveSignerInfo(int32_t index) = 0;  // 13
    virtual uint32_t RemoveAllSignerInfos() = 0;           // 14
    virtual uint32_t HasContent(int32_t* present) = 0;     // 15
    // 16: eContentType as dotted text; a null `buf` asks only for the size.
    virtual uint32_t GetContentType(char* buf, int32_t* size) = 0;
    // 17: also sets the version: 1 for id-data, else 3.
    virtual uint32_t SetContentType(const char* oid) = 0;
    // 18: the content octets in a new buffer; 11 when eContent is absent.
    virtual uint32_t GetContent(ByteBuffer* out) = 0;
    virtual uint32_t SetContent(const ByteBuffer* in) = 0;  // 19: eContent present
    virtual uint32_t RemoveContent() = 0;  // 20: a detached signature
    virtual uint32_t GetDigestAlgorithmCount(int32_t* count) = 0;  // 21
    // 22: the algorithm's dotted identifier with its NUL into `oid`, which
    // holds 176 bytes (QMK_OID_TEXT_BYTES).
    virtual uint32_t GetDigestAlgorithm(int32_t index, char* oid) = 0;
    // 23: a new algorithm of that identifier, parameters absent, appended
    // (also when one of it is there); 2 for text that is not an identifier.
    virtual uint32_t AddDigestAlgorithm(const char* oid) = 0;
    virtual uint32_t RemoveDigestAlgorithm(int32_t index) = 0;  // 24
    virtual uint32_t RemoveAllDigestAlgorithms() = 0;           // 25

protected:
    ~IUASignedData() = default;
};

// The same table with the streamed content (ids 4152 and 4161).
struct IUASignedDataEx : IUASignedData {
    // 26: the 64-bit encoding (external content left out) in a new buffer;
    // `total` is the message's length with the content in place.
    virtual uint32_t Encode64(ByteBuffer* out, uint64_t* total) = 0;
    // 27: decodes in streaming mode (see DecodeToContent).
    virtual uint32_t Decode64(const ByteBuffer* in, uint32_t* used, uint64_t* used64,
                              uint64_t* needed) = 0;
    // 28: eContent present and external with that declared length.
    virtual uint32_t SetContentStreamLength(uint64_t length) = 0;
    // 29: decodes up to the eContent OCTET STRING's header: 262 there (with
    // the content length), 0 for a detached message, 261 and the bytes
    // needed when `in` ends first.
    virtual uint32_t DecodeToContent(const ByteBuffer* in, uint64_t* contentLength,
                                     uint32_t* used, uint64_t* used64, uint64_t* needed) = 0;

protected:
    ~IUASignedDataEx() = default;
};

#endif
