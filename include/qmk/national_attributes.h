// Attributes addressed through the attribute-type registry: IUAAttribute
// (one attribute whose values come back as typed objects) and
// IUAAttributeEx (its typed single-value getters and setters), with the
// attribute type codes.
//
// Interface ids of this header (family 0x10, other national interfaces);
// keep them in id order.
#ifndef QMK_NATIONAL_ATTRIBUTES_H
#define QMK_NATIONAL_ATTRIBUTES_H

#include <stdint.h>

#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAAttribute = 0x1002;    // 4098
constexpr int32_t QMK_IID_IUAAttributeEx = 0x1039;  // 4153

// Value interfaces of attribute types whose classes are not built yet.
constexpr int32_t QMK_IID_IUAPRNGParams = 0x1021;              // 4129
constexpr int32_t QMK_IID_IUASignExtInfo = 0x1027;             // 4135
constexpr int32_t QMK_IID_IUACertValues = 0x1055;              // 4181
constexpr int32_t QMK_IID_IUACompleteCertRefs = 0x1063;        // 4195
constexpr int32_t QMK_IID_IUARevocationValues = 0x1064;        // 4196
constexpr int32_t QMK_IID_IUACompleteRevocationRefs = 0x1065;  // 4197

// Attribute type codes. 0x1101, 0x1102, 0x1104, 0x1109, 0x110D, 0x1110,
// 0x1114, 0x1115 and 0x111E are not assigned.
constexpr int32_t QMK_ATTR_CONTENT_TYPE = 0x1103;         // 1.2.840.113549.1.9.3
constexpr int32_t QMK_ATTR_UA_4_1 = 0x1105;               // 1.2.804.2.1.1.1.11.1.4.1.1
constexpr int32_t QMK_ATTR_KEY_ID = 0x1106;               // 1.3.6.1.4.1.19398.1.1.2.1
constexpr int32_t QMK_ATTR_ECDH_PARAMS = 0x1107;          // 1.3.6.1.4.1.19398.1.1.2.2
constexpr int32_t QMK_ATTR_PRIVATE_KEY = 0x1108;          // 1.3.6.1.4.1.19398.1.1.2.3
constexpr int32_t QMK_ATTR_KEY_ID_5 = 0x110A;             // 1.3.6.1.4.1.19398.1.1.2.5
constexpr int32_t QMK_ATTR_PRNG_PARAMS = 0x110B;          // 1.3.6.1.4.1.19398.1.1.2.6
constexpr int32_t QMK_ATTR_UA_4_2 = 0x110C;               // 1.2.804.2.1.1.1.11.1.4.2.1
constexpr int32_t QMK_ATTR_MESSAGE_DIGEST = 0x110E;       // 1.2.840.113549.1.9.4
constexpr int32_t QMK_ATTR_UA_4_3 = 0x110F;               // 1.2.804.2.1.1.1.11.1.4.3.1
constexpr int32_t QMK_ATTR_SIGN_EXT_INFO = 0x1111;        // 1.3.6.1.4.1.19398.1.1.2.14
constexpr int32_t QMK_ATTR_ISSUER_AND_SERIAL = 0x1112;    // 1.3.6.1.4.1.19398.1.1.2.7 (by code only)
constexpr int32_t QMK_ATTR_UA_4_4 = 0x1113;               // 1.2.804.2.1.1.1.11.1.4.4.1
constexpr int32_t QMK_ATTR_TIME_STAMP_TOKEN = 0x1116;     // 1.2.840.113549.1.9.16.2.14
constexpr int32_t QMK_ATTR_EXTENSION_REQUEST = 0x1117;    // 1.2.840.113549.1.9.14
constexpr int32_t QMK_ATTR_UA_4_5 = 0x1118;               // 1.2.804.2.1.1.1.11.1.4.5.1
constexpr int32_t QMK_ATTR_UA_4_6 = 0x1119;               // 1.2.804.2.1.1.1.11.1.4.6.1
constexpr int32_t QMK_ATTR_UA_4_7 = 0x111A;               // 1.2.804.2.1.1.1.11.1.4.7.1
constexpr int32_t QMK_ATTR_SIGNING_TIME = 0x111B;         // 1.2.840.113549.1.9.5
constexpr int32_t QMK_ATTR_CERT_VALUES = 0x111C;          // 1.2.840.113549.1.9.16.2.23
constexpr int32_t QMK_ATTR_REVOCATION_VALUES = 0x111D;    // 1.2.840.113549.1.9.16.2.24
constexpr int32_t QMK_ATTR_SIGNING_CERT_V2 = 0x111F;      // 1.2.840.113549.1.9.16.2.47
constexpr int32_t QMK_ATTR_CONTENT_TIMESTAMP = 0x1120;    // 1.2.840.113549.1.9.16.2.20
constexpr int32_t QMK_ATTR_CERT_REFS = 0x1121;            // 1.2.840.113549.1.9.16.2.21
constexpr int32_t QMK_ATTR_REVOCATION_REFS = 0x1122;      // 1.2.840.113549.1.9.16.2.22
constexpr int32_t QMK_ATTR_KEY_ID_7 = 0x1123;             // 1.3.6.1.4.1.19398.1.1.2.7
constexpr int32_t QMK_ATTR_RSA_PRIVATE_KEY = 0x1124;      // 1.3.6.1.4.1.19398.1.1.1.5
constexpr int32_t QMK_ATTR_LOCAL_KEY_ID = 0x1125;         // 1.2.840.113549.1.9.21
constexpr int32_t QMK_ATTR_OCTETS_20 = 0x1126;            // 1.3.6.1.4.1.19398.1.1.2.20
constexpr int32_t QMK_ATTR_UA_4_11 = 0x1127;              // 1.2.804.2.1.1.1.11.1.4.11.1
constexpr int32_t QMK_ATTR_EC_PRIVATE_KEY = 0x1128;       // 1.3.6.1.4.1.19398.1.1.1.6
constexpr int32_t QMK_ATTR_KEY_ID_8 = 0x1129;             // 1.3.6.1.4.1.19398.1.1.2.8

// One attribute (class 0x1302, ids 4098 and 4153); its IX509Attribute view
// (514) reaches the same type and values.
struct IUAAttribute : IQmkInterface {
    // 3: known = 1 when the type OID has a registry row, else 0.
    virtual uint32_t IsKnownType(int32_t* known) = 0;
    // 4: the type code of the type OID; 2 when it has no registry row.
    virtual uint32_t GetCode(int32_t* code) = 0;
    // 5: the type OID as dotted text with its NUL; a null buf asks only for
    // the size, else `*size` is the capacity of buf (260 when too small).
    virtual uint32_t GetTypeOID(char* buf, int32_t* size) = 0;
    virtual uint32_t GetValueCount(int32_t* count) = 0;  // 6
    // 7: value `index` decoded into a new object of the registry class of
    // the type, as the row's value interface; 2 without a registry row or
    // outside 0..count-1, 4 while the value class is not available, else
    // the decoder's code.
    virtual uint32_t GetValueAt(int32_t index, void** out) = 0;
    // 8: the DER of value `index` in a new buffer (given back with
    // IQmkFormats::FreeBuffer).
    virtual uint32_t GetValueEncoded(int32_t index, ByteBuffer* out) = 0;
    // 9: appends the DER of `value` (a copy); 7 when it has no ASN.1 view.
    virtual uint32_t AddValue(IQmkInterface* value) = 0;
    virtual uint32_t RemoveValueAt(int32_t index) = 0;  // 10: 2 outside the range
    virtual uint32_t RemoveAllValues() = 0;             // 11
    // 12: single = 1 when there is exactly one value.
    virtual uint32_t IsSingleValued(int32_t* single) = 0;

protected:
    ~IUAAttribute() = default;
};

// The typed single values. A getter reads value 0; a setter replaces every
// value by one new value and leaves the attribute as it was when the value
// cannot be made.
struct IUAAttributeEx : IUAAttribute {
    // 13: 2 for text that is not an OID.
    virtual uint32_t SetTypeOID(const char* oid) = 0;
    // 14: value 0 as OBJECT IDENTIFIER text (size rules of GetTypeOID).
    virtual uint32_t GetOIDValue(char* buf, int32_t* size) = 0;
    virtual uint32_t SetOIDValue(const char* oid) = 0;  // 15
    // 16: value 0 as INTEGER; 2 when it needs more than 4 bytes.
    virtual uint32_t GetIntegerValue(int32_t* value) = 0;
    virtual uint32_t SetIntegerValue(int32_t value) = 0;  // 17
    // 18: value 0 as OCTET STRING, its octets in a new buffer.
    virtual uint32_t GetOctetStringValue(ByteBuffer* out) = 0;
    virtual uint32_t SetOctetStringValue(const ByteBuffer* in) = 0;  // 19
    // 20: appends the given DER (one complete element) as a value.
    virtual uint32_t AddValueEncoded(const ByteBuffer* in) = 0;

protected:
    ~IUAAttributeEx() = default;
};

#endif
