// Interfaces of the national CMS classes: the national ContentInfo, the
// id-data content, a verbatim DER element and IssuerAndSerialNumber.
#ifndef QMK_NATIONAL_CMS_H
#define QMK_NATIONAL_CMS_H

#include "qmk/national_certs.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAContentInfo = 4113;
constexpr int32_t QMK_IID_IUAIssuerAndSerial = 4121;
constexpr int32_t QMK_IID_IUASimpleData = 4138;
constexpr int32_t QMK_IID_IUAGenericData = 4217;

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

#endif
