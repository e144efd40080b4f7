// The national private-key container (IUAPrivateKeyInfo): a PKCS #8
// PrivateKeyInfo whose algorithm and key octets hold the main key.
//
// Interface ids of this header; keep them in id order.
#ifndef QMK_NATIONAL_KEYSTORE_H
#define QMK_NATIONAL_KEYSTORE_H

#include <stdint.h>

#include "qmk/csp_records.h"
#include "qmk/national_attributes.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

// The five ids name successive extensions of one table.
constexpr int32_t QMK_IID_IUAPrivateKeyInfo = 0x101F;           // 4127
constexpr int32_t QMK_IID_IUAPrivateKeyInfoEx = 0x1020;         // 4128
constexpr int32_t QMK_IID_IUAPrivateKeyInfoContainer = 0x1071;  // 4209
constexpr int32_t QMK_IID_IUAPrivateKeyInfoEC = 0x1080;         // 4224
constexpr int32_t QMK_IID_IUAPrivateKeyInfoCache = 0x1089;      // 4233

// Bytes of a DSTU 4145 private key at the interface, and its largest bit
// count.
constexpr uint32_t QMK_DSTU_PRIVATE_KEY_BYTES = 76;
constexpr int32_t QMK_DSTU_PRIVATE_KEY_MAX_BITS = 608;
// Largest RSA key size in bits (info[0]): 600-byte numbers.
constexpr int32_t QMK_RSA_PRIVATE_KEY_MAX_BITS = 4800;
// Bytes of the key-block attribute's value.
constexpr uint32_t QMK_KEY_BLOCK_BYTES = 64;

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
    virtual uint32_t GetDSTUPrivateKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) = 0;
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
    // 10: an RSA key with info (custom form; info[0] 1-4800, else 2 and
    // nothing changes) or without (PKCS #1 form): the main key when there is
    // none or it is RSA, else the RSA key attribute.
    virtual uint32_t SetRSAPrivateKey(const uint8_t* block, const int32_t* info) = 0;
    // 11-13: the key-identifier attribute (a UAPublicKeyID, 4131) held at
    // most once with one value: a new value object (11 none, 259 several);
    // its value becomes a DER copy of `value`; its removal.
    virtual uint32_t GetKeyIDAttribute(void** out) = 0;
    virtual uint32_t SetKeyIDAttribute(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute() = 0;

    // 14-24: the attribute list (elements are national attributes).
    virtual uint32_t GetAttributeCount(int32_t* count) = 0;  // 14
    // 15: the attribute at index as IUAAttribute; 2 outside the range.
    virtual uint32_t GetAttribute(int32_t index, IUAAttribute** out) = 0;
    // 16, 17: the n-th attribute (from 0) of a registry code or a type OID;
    // 11 when there is none, 2 for a code outside the registry.
    virtual uint32_t GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) = 0;
    virtual uint32_t GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) = 0;
    // 18, 19: the number of attributes of a code or a type OID.
    virtual uint32_t CountAttributesOfCode(int32_t code, int32_t* count) = 0;
    virtual uint32_t CountAttributesOfType(const char* oid, int32_t* count) = 0;
    // 20, 21: the index of the n-th attribute of a code or a type OID; 11
    // when there is none.
    virtual uint32_t FindAttributeByCode(int32_t code, int32_t n, int32_t* index) = 0;
    virtual uint32_t FindAttribute(const char* oid, int32_t n, int32_t* index) = 0;
    // 22: appends `attribute` shared; 2 unless it is a national attribute.
    virtual uint32_t AddAttribute(IQmkInterface* attribute) = 0;
    virtual uint32_t RemoveAttribute(int32_t index) = 0;  // 23: 2 outside the range
    virtual uint32_t RemoveAllAttributes() = 0;           // 24

    // The typed attributes below are held at most once with one value: a
    // getter gives 11 when there is none and 259 for several attributes or
    // values; a setter replaces the value (259 for several attributes); a
    // remover gives 11 when there is none and 259 for several.
    //
    // 25-27: a further DSTU 4145 key (a UAPrivateKey): key[76] zero-filled
    // after the key, bits as stored (260 above 608 bits, nothing written);
    // set from the first ceil(bits/8) bytes (bits 1-608, else 2 and nothing
    // changes).
    virtual uint32_t GetDSTUKeyAttribute(uint8_t* key, int32_t* bits) = 0;
    virtual uint32_t SetDSTUKeyAttribute(const uint8_t* key, int32_t bits) = 0;
    virtual uint32_t RemoveDSTUKeyAttribute() = 0;
    // 28-30: the key-agreement parameters (a UAECDHParams, 4115); the object
    // handed out carries the container's provider key context (10 when it
    // cannot take it).
    virtual uint32_t GetECDHParams(void** out) = 0;
    virtual uint32_t SetECDHParams(IQmkInterface* value) = 0;
    virtual uint32_t RemoveECDHParams() = 0;
    // 31-33: the second key identifier (a UAPublicKeyID, 4131).
    virtual uint32_t GetKeyIDAttribute2(void** out) = 0;
    virtual uint32_t SetKeyIDAttribute2(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute2() = 0;
    // 34-36: the random-generator parameters (a UAPRNGParams, 4129).
    virtual uint32_t GetPRNGParams(void** out) = 0;
    virtual uint32_t SetPRNGParams(IQmkInterface* value) = 0;
    virtual uint32_t RemovePRNGParams() = 0;

protected:
    ~IUAPrivateKeyInfo() = default;
};

struct IUAPrivateKeyInfoEx : IUAPrivateKeyInfo {
    // 37, 38: the host's pointer, kept for it and never encoded; 0.
    virtual uint32_t GetUserData(void** out) = 0;
    virtual uint32_t SetUserData(void* value) = 0;
    // 39-41: the third key identifier (a UAPublicKeyID, 4131).
    virtual uint32_t GetKeyIDAttribute3(void** out) = 0;
    virtual uint32_t SetKeyIDAttribute3(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute3() = 0;
    // 42: non-zero reads DSTU 4145 key octets as stored whenever they fit
    // the curve (the default); 0 tries the DER forms first. 0.
    virtual uint32_t SetKeyFormat(int32_t preferRaw) = 0;
    // 43-45: the key block, an OCTET STRING of 64 bytes (258 for another
    // length).
    virtual uint32_t GetKeyBlockAttribute(uint8_t* value) = 0;
    virtual uint32_t SetKeyBlockAttribute(const uint8_t* value) = 0;
    virtual uint32_t RemoveKeyBlockAttribute() = 0;

protected:
    ~IUAPrivateKeyInfoEx() = default;
};

// The run-time key cache and certificate store (not built yet: each slot
// answers 9).
struct IUAPrivateKeyInfoContainer : IUAPrivateKeyInfoEx {
    virtual uint32_t CountCachedKeys(int32_t kind, int32_t* count) = 0;  // 46
    virtual uint32_t AddCachedKey(IQmkInterface* key, int32_t hasId,
                                  const uint8_t* id) = 0;  // 47
    virtual uint32_t GetCachedKey(int32_t kind, int32_t n, IQmkInterface** out, int32_t* hasId,
                                  uint8_t* id) = 0;                 // 48
    virtual uint32_t RemoveCachedKey(int32_t kind, int32_t n) = 0;  // 49
    virtual uint32_t RemoveAllCachedKeys(int32_t kind) = 0;         // 50
    virtual uint32_t GetCertificateStore(IUASignedData** out) = 0;  // 51

protected:
    ~IUAPrivateKeyInfoContainer() = default;
};

struct IUAPrivateKeyInfoEC : IUAPrivateKeyInfoContainer {
    // 52: the kinds of every key held, OR'ed (QMK_KIND_*): a DSTU 4145 main
    // key 1, an RSA main key or RSA key attribute 2, an ECDSA main key or
    // ECDSA key attribute 4.
    virtual uint32_t GetKeyKindMask(int32_t* mask) = 0;
    // 53: the ECDSA key (the main key, else the ECDSA key attribute; 11 when
    // there is none): key[76] right-aligned, its curve, bits = the curve's
    // (0 for an all-zero key), hasPublicKey and publicKey[152] when asked.
    // Every output but key and curve may be null.
    virtual uint32_t GetECDSAPrivateKey(uint8_t* key, int32_t* bits, int32_t* hasPublicKey,
                                        uint8_t* publicKey, ECCurveRecord* curve) = 0;
    // 54: the ECDSA key with its curve, named when the international
    // provider lists a curve equal in every parameter but the seed: the
    // main key when there is none or it is ECDSA, else the ECDSA key
    // attribute (the curve then inside the key).
    virtual uint32_t SetECDSAPrivateKey(const uint8_t* key, const uint8_t* publicKey,
                                        const ECCurveRecord* curve) = 0;
    // 55-57: the fourth key identifier (a UAPublicKeyID, 4131).
    virtual uint32_t GetKeyIDAttribute4(void** out) = 0;
    virtual uint32_t SetKeyIDAttribute4(IQmkInterface* value) = 0;
    virtual uint32_t RemoveKeyIDAttribute4() = 0;

protected:
    ~IUAPrivateKeyInfoEC() = default;
};

// The run-time data cache (not built yet: each slot answers 9).
struct IUAPrivateKeyInfoCache : IUAPrivateKeyInfoEC {
    virtual uint32_t SetCachedData(int32_t key, const ByteBuffer* value) = 0;  // 58
    virtual uint32_t GetCachedData(int32_t key, ByteBuffer* out) = 0;          // 59
    virtual uint32_t RemoveCachedData(int32_t key) = 0;                        // 60

protected:
    ~IUAPrivateKeyInfoCache() = default;
};

#endif
