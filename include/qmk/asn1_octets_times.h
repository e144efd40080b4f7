// Interfaces of the OCTET STRING, BIT STRING and time values.
#ifndef QMK_ASN1_OCTETS_TIMES_H
#define QMK_ASN1_OCTETS_TIMES_H

#include "qmk/asn1_type.h"

// OCTET STRING (id 268; also its size-limit table, id 263).
struct IASN1OctetString : IQmkInterface {
    // `*length` = byte count. With `buf` (room for the byte count the size
    // query reported), copies the bytes.
    virtual uint32_t GetValue(uint8_t* buf, uint32_t* length) = 0;  // 3
    // Decodes the held bytes as a new value of the type identity (`create`,
    // `tagWord`) and hands it out as `iid`: 257 without bytes, the decoder's
    // code, 259 when bytes are left over, or the QueryInterface code.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                void** out) = 0;  // 4
    // Decodes the held bytes into `value`: 257 without bytes, the decoder's
    // code, 259 when bytes are left over.
    virtual uint32_t DecodeInto(IASN1Type* value) = 0;  // 5
    // Replaces the bytes by a copy of `buf`. A length outside the size limits
    // gives 260 and length 0 gives no value; the old bytes are gone either way.
    virtual uint32_t SetValue(const uint8_t* buf, uint32_t length) = 0;  // 6
    // The DER of `value` becomes the bytes (size limits apply, 260). On
    // failure the object is left empty.
    virtual uint32_t SetFrom(IASN1Type* value) = 0;  // 7
    // External-content mode: the content is not held; encodings carry only
    // its declared length and decoding does not read it.
    virtual uint32_t SetExternalLength(uint64_t length) = 0;   // 8
    virtual uint32_t GetExternalLength(uint64_t* length) = 0;  // 9
    virtual uint32_t IsExternal(int32_t* flag) = 0;            // 10
    // Size limits in bytes; -1 is none. They are checked when bytes are set
    // or decoded, not against the bytes already held.
    virtual uint32_t GetMinSize(int32_t* out) = 0;  // 11
    virtual uint32_t SetMinSize(int32_t size) = 0;  // 12
    virtual uint32_t ClearMinSize() = 0;            // 13
    virtual uint32_t GetMaxSize(int32_t* out) = 0;  // 14
    virtual uint32_t SetMaxSize(int32_t size) = 0;  // 15
    virtual uint32_t ClearMaxSize() = 0;            // 16

protected:
    ~IASN1OctetString() = default;
};

// BIT STRING of named bits (id 258). Bit k of the string is the bit of
// weight 2^(k mod 8) in byte k / 8 of the in-memory form.
struct IASN1BitString : IQmkInterface {
    // `*bitLength` = bit count. With `buf` (room for ceil(bits / 8) bytes),
    // copies the in-memory bytes.
    virtual uint32_t GetValue(uint8_t* buf, uint32_t* bitLength) = 0;  // 3
    // As IASN1OctetString, on the in-memory bytes; 257 also when the bit
    // count is not a multiple of 8.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                void** out) = 0;        // 4
    virtual uint32_t DecodeInto(IASN1Type* value) = 0;  // 5
    // Replaces the value by the first `bitLength` bits of `buf`
    // (ceil(bitLength / 8) bytes); a null `buf` or no bits gives no value.
    virtual uint32_t SetValue(const uint8_t* buf, uint32_t bitLength) = 0;  // 6
    // The DER of `value` becomes the in-memory bytes, 8 bits per byte.
    virtual uint32_t SetFrom(IASN1Type* value) = 0;  // 7

protected:
    ~IASN1BitString() = default;
};

// BIT STRING of whole bytes in wire order: keys and signatures, optionally
// wrapped in an inner OCTET STRING (answered for id 258).
struct IASN1BitStringX : IQmkInterface {
    // `*length` and, with `buf`, the stored bytes; with `unwrapOctetString`
    // the content of the one OCTET STRING they must form (258 when its header
    // cannot be read or does not cover the bytes exactly, 259 for another
    // identifier).
    virtual uint32_t GetValue(uint8_t* buf, uint32_t* length, int32_t unwrapOctetString) = 0;  // 3
    // Replaces the bytes by `buf`, with `wrapOctetString` behind an OCTET
    // STRING header. A null `buf`, or length 0 without wrapping, gives no value.
    virtual uint32_t SetValue(const uint8_t* buf, uint32_t length,
                              int32_t wrapOctetString) = 0;  // 4
    // `*bitLength` = 8 x byte count; with `buf`, the stored bytes.
    virtual uint32_t GetBits(uint8_t* buf, uint32_t* bitLength) = 0;  // 5
    virtual uint32_t Unsupported6() = 0;                              // 6: 9
    virtual uint32_t Unsupported7() = 0;                              // 7: 9
    // Stores the ceil(bitLength / 8) bytes of `buf` as they are.
    virtual uint32_t SetBits(const uint8_t* buf, uint32_t bitLength) = 0;  // 8
    virtual uint32_t Unsupported9() = 0;                                   // 9: 9

protected:
    ~IASN1BitStringX() = default;
};

// UTCTime and GeneralizedTime (id 274), exchanged as UTC SYSTEMTIME records.
struct IASN1Time : IQmkInterface {
    // 1 GeneralizedTime, 2 UTCTime.
    virtual uint32_t GetKind(int32_t* kind) = 0;    // 3
    virtual uint32_t GetTime(SYSTEMTIME* out) = 0;  // 4
    // Copies the record. A UTCTime refuses (2, value unchanged) a year
    // outside 1950-2049 and a field that does not fit two digits.
    virtual uint32_t SetTime(const SYSTEMTIME* time) = 0;  // 5

protected:
    ~IASN1Time() = default;
};

#endif
