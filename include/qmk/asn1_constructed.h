// Interfaces of the SEQUENCE, SET, SEQUENCE OF, SET OF, CHOICE and ANY values.
#ifndef QMK_ASN1_CONSTRUCTED_H
#define QMK_ASN1_CONSTRUCTED_H

#include "qmk/asn1_type.h"

// ANY (id 257): one complete DER element kept verbatim.
struct IASN1Any : IQmkInterface {
    // Stores null in `out`; 257 when empty. Otherwise a new value of the
    // given type identity decodes the held bytes, which it must consume
    // whole (else 259), and is handed out as `iid`.
    virtual uint32_t GetValueAs(QmkCreateFunction create, int32_t tagWord, int32_t iid,
                                void** out) = 0;  // 3
    // Decodes the held bytes into `value`; 257 when empty, 259 when they are
    // not consumed whole.
    virtual uint32_t DecodeInto(IASN1Type* value) = 0;  // 4
    // `*length` = the number of held bytes (0 when empty); with `buf`, they
    // are copied there (the caller sized it with a first call).
    virtual uint32_t GetEncoded(uint8_t* buf, uint32_t* length) = 0;  // 5
    // Holds the DER encoding of `value`; on failure the ANY is empty and the
    // encoding's code (or 3) is returned.
    virtual uint32_t SetFrom(IASN1Type* value) = 0;  // 6
    // Holds a copy of `buf` (not checked to be one element); null or 0 bytes
    // leave it empty.
    virtual uint32_t SetEncoded(const uint8_t* buf, uint32_t length) = 0;  // 7
    // As SetFrom through Encode64: the bytes written and the 64-bit length,
    // which also counts external content that is not written.
    virtual uint32_t SetFrom64(IASN1TypeEx* value) = 0;  // 8
    // External mode: the content is left out of encodings and taken from
    // the stream when decoding.
    virtual uint32_t SetExternalLength(uint64_t length) = 0;  // 9
    virtual uint32_t GetExternalLength(uint64_t* out) = 0;    // 10
    virtual uint32_t IsExternal(QMK_BOOL* out) = 0;           // 11

protected:
    ~IASN1Any() = default;
};

// CHOICE (id 260): one value selected among declared type identities.
struct IASN1Choice : IQmkInterface {
    // The selected value's creation function and tag word; 257 when nothing
    // is selected.
    virtual uint32_t GetSelection(QmkCreateFunction* create, int32_t* tagWord) = 0;  // 3
    // Appends an alternative; decoding tries them in the order added.
    virtual uint32_t AddAlternative(QmkCreateFunction create, int32_t tagWord) = 0;  // 4
    // Empties the list of alternatives; the selected value stays.
    virtual uint32_t ClearAlternatives() = 0;  // 5
    // The selected value asked for `iid`; 257 when nothing is selected.
    virtual uint32_t GetValue(int32_t iid, void** out) = 0;  // 6
    // Selects `value` (shared, one reference kept); null selects nothing.
    // A value of no declared alternative gives 2 and leaves nothing selected.
    virtual uint32_t SetValue(IASN1Type* value) = 0;  // 7

protected:
    ~IASN1Choice() = default;
};

// The common table of SEQUENCE and SET (id 261): members in DER order, each
// optional or required, present or absent.
struct IASN1Collection : IQmkInterface {
    virtual uint32_t GetCount(int32_t* count) = 0;  // 3
    // The member at `index` asked for `iid`; 2 outside 0..count-1.
    virtual uint32_t GetMember(int32_t index, int32_t iid, void** out) = 0;  // 4
    // Appends `member` (shared, one reference kept), marked present.
    virtual uint32_t AddMember(IASN1Type* member, QMK_BOOL optional) = 0;  // 5
    // Inserts before the member at `index` (0..count; count appends).
    virtual uint32_t InsertMember(IASN1Type* member, QMK_BOOL optional, int32_t index) = 0;  // 6
    virtual uint32_t RemoveMember(int32_t index) = 0;                                        // 7
    virtual uint32_t RemoveAllMembers() = 0;                                                 // 8
    virtual uint32_t GetMemberOptional(int32_t index, QMK_BOOL* optional) = 0;               // 9
    virtual uint32_t SetMemberOptional(int32_t index, QMK_BOOL optional) = 0;                // 10
    virtual uint32_t GetMemberPresent(int32_t index, QMK_BOOL* present) = 0;                 // 11
    // An absent member is left out of the encoding.
    virtual uint32_t SetMemberPresent(int32_t index, QMK_BOOL present) = 0;  // 12

protected:
    ~IASN1Collection() = default;
};

// SEQUENCE (id 269).
struct IASN1Sequence : IASN1Collection {
protected:
    ~IASN1Sequence() = default;
};

// SET (id 271): encoded in member order; decoding accepts the elements in
// any order.
struct IASN1Set : IASN1Collection {
protected:
    ~IASN1Set() = default;
};

// The common table of SEQUENCE OF and SET OF (id 262): elements of one
// declared type identity.
struct IASN1CollectionOf : IQmkInterface {
    virtual uint32_t GetElementType(QmkCreateFunction* create, int32_t* tagWord) = 0;  // 3
    // Elements already held are not checked.
    virtual uint32_t SetElementType(QmkCreateFunction create, int32_t tagWord) = 0;  // 4
    virtual uint32_t GetCount(int32_t* count) = 0;                                   // 5
    // The element at `index` asked for `iid`; 2 outside 0..count-1.
    virtual uint32_t GetElement(int32_t index, int32_t iid, void** out) = 0;  // 6
    // Appends `element` (shared, one reference kept); 2 when its creation
    // function or tag word differs from the element type.
    virtual uint32_t AddElement(IASN1Type* element) = 0;  // 7
    // As AddElement, before the element at `index` (0..count).
    virtual uint32_t InsertElement(IASN1Type* element, int32_t index) = 0;  // 8
    virtual uint32_t RemoveElement(int32_t index) = 0;                      // 9
    virtual uint32_t RemoveAll() = 0;                                       // 10

protected:
    ~IASN1CollectionOf() = default;
};

// SEQUENCE OF (id 270), and the size-limit table (id 263) of SEQUENCE OF and
// SET OF: element count bounds, -1 for none, checked when encoding and
// decoding (260), never against the elements already held.
struct IASN1SequenceOf : IASN1CollectionOf {
    virtual uint32_t GetMinCount(int32_t* out) = 0;   // 11
    virtual uint32_t SetMinCount(int32_t count) = 0;  // 12
    virtual uint32_t ClearMinCount() = 0;             // 13
    virtual uint32_t GetMaxCount(int32_t* out) = 0;   // 14
    virtual uint32_t SetMaxCount(int32_t count) = 0;  // 15
    virtual uint32_t ClearMaxCount() = 0;             // 16

protected:
    ~IASN1SequenceOf() = default;
};

// SET OF (id 272).
struct IASN1SetOf : IASN1CollectionOf {
    // Orders the elements by their encodings: shorter first, equal lengths
    // byte by byte; elements that cannot be encoded go last.
    virtual uint32_t Sort() = 0;  // 11

protected:
    ~IASN1SetOf() = default;
};

#endif
