// The national private-key container (IUAPrivateKeyInfo): a PKCS #8
// PrivateKeyInfo whose algorithm and key octets hold the main key.
//
// Interface ids of this header; keep them in id order.
#ifndef QMK_NATIONAL_KEYSTORE_H
#define QMK_NATIONAL_KEYSTORE_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_certs.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

constexpr int32_t QMK_IID_IUAPrivateKeyInfo = 0x101F;  // 4127

// Bytes of a DSTU 4145 private key at the interface, and its largest bit
// count.
constexpr uint32_t QMK_DSTU_PRIVATE_KEY_BYTES = 76;
constexpr int32_t QMK_DSTU_PRIVATE_KEY_MAX_BITS = 608;

// The private-key container. Slots 3 and 4 are those of IUAType.
struct IUAPrivateKeyInfo : IUAType {
    // 5: dstu 1 for a DSTU 4145 main key; rsa 2 for an RSA main key or an
    // RSA key attribute beside a DSTU 4145 one; both 0 otherwise.
    virtual uint32_t GetKeyKinds(int32_t* dstu, int32_t* rsa) = 0;
    // 6: the main key's DSTU 4145 parameters, a new object carrying the
    // container's provider key context; 259 for another kind of main key.
    virtual uint32_t GetDSTUParams(IUADSTU4145Params** out) = 0;
    // 7: the main DSTU 4145 key (76 bytes, zero-filled after the key), its
    // bit count (8 per octet) and its parameters; 259 for another kind.
    virtual uint32_t GetDSTUPrivateKey(uint8_t* key, int32_t* bits,
                                       IUADSTU4145Params** params) = 0;
    // 8: the main key becomes the first ceil(bits/8) bytes of key (bits
    // 1-608, else 2 and nothing changes) under the parameters' basis. An RSA
    // or ECDSA main key moves into its key attribute first (an ECDSA key
    // takes its curve with it).
    virtual uint32_t SetDSTUPrivateKey(const uint8_t* key, int32_t bits,
                                       IUADSTU4145Params* params) = 0;
    // 9: the RSA key (4800-byte block, bits, info {key bits, parameter set}):
    // the main key under the two RSA key identifiers, else the RSA key
    // attribute (11 when there is none).
    virtual uint32_t GetRSAPrivateKey(uint8_t* block, int32_t* bits, int32_t* info) = 0;
    // 10: an RSA key with info (custom form) or without (PKCS #1 form): the
    // main key when there is none or it is RSA, else the RSA key attribute.
    virtual uint32_t SetRSAPrivateKey(const uint8_t* block, const int32_t* info) = 0;
    // 11-13: the key-identifier attribute (a UAPublicKeyID, 4131) held at
    // most once with one value: a new value object (11 none, 259 several);
    // its value becomes a DER copy of `value`; its removal.
    virtual uint32_t GetKeyIDAttribute(void** out) = 0;
    virtual uint32_t SetKeyIDAttribute(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute() = 0;

protected:
    ~IUAPrivateKeyInfo() = default;
};

#endif
