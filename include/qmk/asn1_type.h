// IASN1Type and IASN1TypeEx: the interfaces of every ASN.1 value.
#ifndef QMK_ASN1_TYPE_H
#define QMK_ASN1_TYPE_H

#include "qmk/types.h"

// Every ASN.1 value (id 275).
struct IASN1Type : IQmkInterface {
    // The class's creation function: with the tag word, the type identity.
    virtual uint32_t GetFactory(QmkCreateFunction* out) = 0;  // 3
    // An independent copy, asked for `iid`.
    virtual uint32_t Clone(int32_t iid, void** out) = 0;  // 4
    // DER of the whole value, tag word applied. A null `out` stores the length
    // only; otherwise `*length` is the capacity of `out` (260 and the needed
    // length when it is too small) and receives the bytes written.
    virtual uint32_t Encode(uint8_t* out, uint32_t* length) = 0;  // 5
    // Decodes one element from the front of `data`; `consumed` (may be null)
    // receives its size. Bytes after the element are left to the caller.
    virtual uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) = 0;  // 6
    virtual uint32_t GetTag(int32_t* tagWord) = 0;                                          // 7
    virtual uint32_t SetTag(int32_t tagWord) = 0;                                           // 8
    virtual uint32_t ResetTag() = 0;                                                        // 9

protected:
    ~IASN1Type() = default;
};

// Values that can carry very large or external content (id 276).
struct IASN1TypeEx : IASN1Type {
    // As Encode; `length64` also counts external content that is not written.
    virtual uint32_t Encode64(uint8_t* out, uint32_t* length32, uint64_t* length64) = 0;  // 10
    // Stores the external flag as it is before decoding in `isExternal` (when
    // not null), then decodes in streaming mode.
    virtual uint32_t Decode64(const uint8_t* data, uint32_t length, int32_t* isExternal,
                              uint32_t* consumed32, uint64_t* consumed64,
                              uint64_t* needed) = 0;  // 11

protected:
    ~IASN1TypeEx() = default;
};

#endif
