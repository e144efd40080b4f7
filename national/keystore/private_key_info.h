// UAPrivateKeyInfo: the national private-key container, a PKCS #8
// PrivateKeyInfo whose privateKeyAlgorithm / privateKey pair is the main
// key and whose attributes are national attributes. It carries a provider
// key context (IUACSPCtxHolder) that the parameter objects it hands out
// receive, so the provider finds the key's context.
//
// DSTU 4145 main keys are written as
//   privateKeyAlgorithm { 1.2.804.2.1.1.1.1.3.1.1 (polynomial basis) or
//                         1.2.804.2.1.1.1.1.3.1.2 (normal basis),
//                         DSTU 4145 parameters }
//   privateKey          the key's octets, unchanged
// and read also under 1.2.804.2.1.1.1.1.3.1.1.1.1 (curve fields written
// byte-reversed) and from octets that hold a DER INTEGER or OCTET STRING.
//
// Interfaces in order: IUAPrivateKeyInfo, IUACSPCtxHolder, then those of
// PKCS8PrivateKeyInfo.
#ifndef QMK_NATIONAL_KEYSTORE_PRIVATE_KEY_INFO_H
#define QMK_NATIONAL_KEYSTORE_PRIVATE_KEY_INFO_H

#include <cstdint>

#include "national/params/ctx_holder.h"
#include "qmk/national_keystore.h"
#include "structures/pkcs/private_key_info.h"

namespace qmk::national {

class UAPrivateKeyInfo final : public IUAPrivateKeyInfo,
                               public UACSPCtxHolder<structures::PKCS8PrivateKeyInfo> {
public:
    // Attributes are created as UAAttribute.
    UAPrivateKeyInfo();

    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(Refs(), this); }
    // 1 and 4127 this interface, 275 IASN1Type, 771 IPKCS8PrivateKeyInfo,
    // 4215 the holder; else null and 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;

    using PKCS8PrivateKeyInfo::Decode;
    using PKCS8PrivateKeyInfo::Encode;
    uint32_t Encode(ByteBuffer* out) override;
    uint32_t Decode(const ByteBuffer* in) override;
    uint32_t GetKeyKinds(int32_t* dstu, int32_t* rsa) override;
    uint32_t GetDSTUParams(IUADSTU4145Params** out) override;
    uint32_t GetDSTUPrivateKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) override;
    uint32_t SetDSTUPrivateKey(const uint8_t* key, int32_t bits,
                               IUADSTU4145Params* params) override;
    uint32_t GetRSAPrivateKey(uint8_t* block, int32_t* bits, int32_t* info) override;
    uint32_t SetRSAPrivateKey(const uint8_t* block, const int32_t* info) override;
    uint32_t GetKeyIDAttribute(void** out) override;
    uint32_t SetKeyIDAttribute(IQmkInterface* value) override;
    uint32_t RemoveKeyIDAttribute() override;

private:
    class ListView;

    // The RSA key of the key octets, or of the RSA key attribute.
    uint32_t GetRSAMainKey(uint8_t* block, int32_t* bits, int32_t* info);
    uint32_t GetRSAKeyAttribute(uint8_t* block, int32_t* bits, int32_t* info);
    // The RSA key becomes the main key, or the RSA key attribute's value.
    uint32_t SetRSAMainKey(const uint8_t* block, const int32_t* info);
    uint32_t SetRSAKeyAttribute(const uint8_t* block, const int32_t* info);
    // The ECDSA main key, with the algorithm's curve, becomes the ECDSA key
    // attribute's value.
    uint32_t MoveECMainKeyAside();
    // The privateKeyAlgorithm's OID text into `oid` (bounded), or its code.
    uint32_t MainKeyOID(char* oid, int32_t size);

    // Reads DSTU 4145 key octets as stored when they fit the curve.
    int32_t preferRawKey_ = 1;
};

}  // namespace qmk::national

#endif
