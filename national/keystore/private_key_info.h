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
// Interfaces in order: IUAPrivateKeyInfoCache (the whole table),
// IUACSPCtxHolder, then those of PKCS8PrivateKeyInfo. The attribute-list
// slots the table shares with IPKCS8PrivateKeyInfo are one function each.
#ifndef QMK_NATIONAL_KEYSTORE_PRIVATE_KEY_INFO_H
#define QMK_NATIONAL_KEYSTORE_PRIVATE_KEY_INFO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "national/params/ctx_holder.h"
#include "national/params/ec_private_key.h"
#include "qmk/national_keystore.h"
#include "structures/pattern/beside.h"
#include "structures/pkcs/private_key_info.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAPrivateKeyInfoTraits{
    .ids = {QMK_IID_IUAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfoEx,
            QMK_IID_IUAPrivateKeyInfoContainer, QMK_IID_IUAPrivateKeyInfoEC,
            QMK_IID_IUAPrivateKeyInfoCache},
    .baseIid = QMK_IID_IPKCS8PrivateKeyInfo,
    .counted = false};

class UAPrivateKeyInfo final
    : public structures::BufferedBeside<UAPrivateKeyInfo, IUAPrivateKeyInfoCache,
                                        UACSPCtxHolder<structures::PKCS8PrivateKeyInfo>,
                                        kUAPrivateKeyInfoTraits> {
public:
    // Attributes are created as UAAttribute.
    UAPrivateKeyInfo();

    // Also 4215 the holder.
    uint32_t QueryInterface(int32_t iid, void** out) override;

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

    using PKCS8PrivateKeyInfo::GetAttribute;
    uint32_t GetAttributeCount(int32_t* count) override;
    uint32_t GetAttribute(int32_t index, IUAAttribute** out) override;
    uint32_t GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) override;
    uint32_t GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) override;
    uint32_t CountAttributesOfCode(int32_t code, int32_t* count) override;
    uint32_t CountAttributesOfType(const char* oid, int32_t* count) override;
    uint32_t FindAttributeByCode(int32_t code, int32_t n, int32_t* index) override;
    uint32_t FindAttribute(const char* oid, int32_t n, int32_t* index) override;
    uint32_t AddAttribute(IQmkInterface* attribute) override;
    uint32_t RemoveAttribute(int32_t index) override;
    uint32_t RemoveAllAttributes() override;

    uint32_t GetDSTUKeyAttribute(uint8_t* key, int32_t* bits) override;
    uint32_t SetDSTUKeyAttribute(const uint8_t* key, int32_t bits) override;
    uint32_t RemoveDSTUKeyAttribute() override;
    uint32_t GetECDHParams(void** out) override;
    uint32_t SetECDHParams(IQmkInterface* value) override;
    uint32_t RemoveECDHParams() override;
    uint32_t GetKeyIDAttribute2(void** out) override;
    uint32_t SetKeyIDAttribute2(IQmkInterface* value) override;
    uint32_t RemoveKeyIDAttribute2() override;
    uint32_t GetPRNGParams(void** out) override;
    uint32_t SetPRNGParams(IQmkInterface* value) override;
    uint32_t RemovePRNGParams() override;

    uint32_t GetUserData(void** out) override;
    uint32_t SetUserData(void* value) override;
    uint32_t GetKeyIDAttribute3(void** out) override;
    uint32_t SetKeyIDAttribute3(IQmkInterface* value) override;
    uint32_t RemoveKeyIDAttribute3() override;
    uint32_t SetKeyFormat(int32_t preferRaw) override;
    uint32_t GetKeyBlockAttribute(uint8_t* value) override;
    uint32_t SetKeyBlockAttribute(const uint8_t* value) override;
    uint32_t RemoveKeyBlockAttribute() override;

    // The run-time caches and the certificate store: never encoded, copied
    // or decoded. A kind selects the keys whose mask equals it (0: all).
    uint32_t CountCachedKeys(int32_t kind, int32_t* count) override;
    uint32_t AddCachedKey(IQmkInterface* key, int32_t hasId, const uint8_t* id) override;
    uint32_t GetCachedKey(int32_t kind, int32_t n, IQmkInterface** out, int32_t* hasId,
                          uint8_t* id) override;
    uint32_t RemoveCachedKey(int32_t kind, int32_t n) override;
    uint32_t RemoveAllCachedKeys(int32_t kind) override;
    uint32_t GetCertificateStore(IUASignedData** out) override;

    uint32_t GetKeyKindMask(int32_t* mask) override;
    uint32_t GetECDSAPrivateKey(uint8_t* key, int32_t* bits, int32_t* hasPublicKey,
                                uint8_t* publicKey, ECCurveRecord* curve) override;
    uint32_t SetECDSAPrivateKey(const uint8_t* key, const uint8_t* publicKey,
                                const ECCurveRecord* curve) override;
    uint32_t GetKeyIDAttribute4(void** out) override;
    uint32_t SetKeyIDAttribute4(IQmkInterface* value) override;
    uint32_t RemoveKeyIDAttribute4() override;

    uint32_t SetCachedData(int32_t key, const ByteBuffer* value) override;
    uint32_t GetCachedData(int32_t key, ByteBuffer* out) override;
    uint32_t RemoveCachedData(int32_t key) override;

private:
    class ListView;

    // The RSA key of the key octets, or of the RSA key attribute.
    uint32_t GetRSAMainKey(uint8_t* block, int32_t* bits, int32_t* info);
    uint32_t GetRSAKeyAttribute(uint8_t* block, int32_t* bits, int32_t* info);
    // The RSA key becomes the main key, or the RSA key attribute's value.
    uint32_t SetRSAMainKey(const uint8_t* block, const int32_t* info);
    uint32_t SetRSAKeyAttribute(const uint8_t* block, const int32_t* info);
    // The key octets decoded as an ECPrivateKey, and the algorithm's curve.
    uint32_t DecodeMainECKey(Ref<UAECPrivateKey>* out);
    uint32_t MainECParameters(IUAECParametersEx** out);
    // The ECDSA main key, with the algorithm's curve, becomes the ECDSA key
    // attribute's value.
    uint32_t MoveECMainKeyAside();
    // The privateKeyAlgorithm's OID text into `oid` (bounded), or its code.
    uint32_t MainKeyOID(char* oid, int32_t size);
    // The main key's identifier can be read and is not empty; it is of the
    // kind `kind` tells.
    bool MainKeyKnown();
    bool MainKeyIs(bool (*kind)(const char*));
    // The container's provider key context goes to `object` (10 when it
    // cannot take it).
    uint32_t HandContextTo(IQmkInterface* object);

    // The typed-attribute patterns on the attribute of registry code `code`.
    uint32_t GetTyped(int32_t code, void** out);
    uint32_t SetTyped(int32_t code, IQmkInterface* value);
    uint32_t RemoveTyped(int32_t code);
    bool HasTyped(int32_t code);

    // Reads DSTU 4145 key octets as stored when they fit the curve.
    int32_t preferRawKey_ = 1;
    // The host's pointer, never encoded.
    void* userData_ = nullptr;
    static constexpr uint32_t kCachedKeyIdBytes = 32;
    // The key cache in insertion order.
    struct CachedKey {
        int32_t kind = 0;
        Ref<IQmkInterface> key;
        int32_t hasId = 0;
        uint8_t id[kCachedKeyIdBytes] = {};
    };
    std::vector<CachedKey> cachedKeys_;
    // The data cache: at most one entry per key; the copies are wiped when
    // they go.
    struct CachedData {
        int32_t key = 0;
        asn1::WipedBytes data;
    };
    std::vector<std::unique_ptr<CachedData>> cachedData_;
    Ref<IUASignedData> certificateStore_;
    // The n-th cached key of `kind` (0: any), or null.
    CachedKey* SelectedKey(int32_t kind, int32_t n, size_t* index);
    // The data entry of `key`, or cachedData_.end().
    std::vector<std::unique_ptr<CachedData>>::iterator DataEntry(int32_t key);
};

}  // namespace qmk::national

#endif
