// Interfaces of the BOOLEAN, INTEGER, ENUMERATED, NULL and OBJECT IDENTIFIER values.
#ifndef QMK_ASN1_SCALARS_H
#define QMK_ASN1_SCALARS_H

#include "qmk/asn1_type.h"

// BOOLEAN (id 259).
struct IASN1Boolean : IQmkInterface {
    // The stored value as it was set (any non-zero value is true); 1 after
    // decoding TRUE.
    virtual uint32_t GetValue(int32_t* out) = 0;   // 3
    virtual uint32_t SetValue(int32_t value) = 0;  // 4

protected:
    ~IASN1Boolean() = default;
};

// ENUMERATED (id 264).
struct IASN1Enumerated : IQmkInterface {
    virtual uint32_t GetValue(int32_t* out) = 0;   // 3
    virtual uint32_t SetValue(int32_t value) = 0;  // 4

protected:
    ~IASN1Enumerated() = default;
};

// INTEGER (id 265): big-endian bytes, two's complement for ASN1Integer, an
// unsigned magnitude for ASN1IntegerX.
struct IASN1Integer : IQmkInterface {
    // `*length` = stored length. With `buf`: 2 when `bufSize` is smaller,
    // else the value right-aligned in `bufSize` bytes, the front filled with
    // its sign (0x00 for a magnitude).
    virtual uint32_t GetValue(uint8_t* buf, uint32_t* length, uint32_t bufSize) = 0;  // 3
    // Stores `bytes` without the leading bytes that only repeat the sign.
    virtual uint32_t SetValue(const uint8_t* bytes, uint32_t length) = 0;  // 4
    // 2 when more than 4 bytes are stored; else the sign-extended value.
    virtual uint32_t GetInt(int32_t* out) = 0;  // 5
    // Stores the shortest two's-complement form (1 to 4 bytes).
    virtual uint32_t SetInt(int32_t value) = 0;  // 6
    // As GetValue, without a leading 0x00 sign byte, zero-filled in front.
    virtual uint32_t GetUnsigned(uint8_t* buf, uint32_t* length, uint32_t bufSize) = 0;  // 7
    // Stores `bytes` without leading 0x00 bytes that stand before a byte
    // whose top bit is clear.
    virtual uint32_t SetUnsigned(const uint8_t* bytes, uint32_t length) = 0;  // 8

protected:
    ~IASN1Integer() = default;
};

// NULL (id 266): only the slots of IQmkInterface.
struct IASN1Null : IQmkInterface {
protected:
    ~IASN1Null() = default;
};

// OBJECT IDENTIFIER (id 267), exchanged as dotted decimal text.
struct IASN1ObjectIdentifier : IQmkInterface {
    // 257 with fewer than 2 arcs. Otherwise `*size` = text length + 2; with
    // `text`, `*size` is its capacity on entry (260 and the needed size when
    // the text and its NUL do not fit) and the NUL-terminated text is written.
    virtual uint32_t GetValue(char* text, int32_t* size) = 0;  // 3
    // Dotted decimal text, optionally after "OID." or "oid.": 2 for another
    // character or an arc beyond 32 bits (value unchanged), and for fewer than
    // 2 or more than 16 arcs, a first arc above 2 or a second above 39 (value
    // emptied).
    virtual uint32_t SetValue(const char* text) = 0;  // 4

protected:
    ~IASN1ObjectIdentifier() = default;
};

#endif
