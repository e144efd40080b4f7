// UAKeyAgreeRecipInfo: the KeyAgreeRecipientInfo of the national profile,
// which does the DSTU 4145 key agreement for its recipients through the
// national provider and carries a provider key context.
//
//   KeyAgreeRecipientInfo ::= SEQUENCE {          -- the members of CMSKeyAgreeRecipInfo
//       version                 INTEGER,        -- 3
//       originator              [0] EXPLICIT OriginatorIdentifierOrKey,
//       ukm                     [1] EXPLICIT OCTET STRING OPTIONAL,
//       keyEncryptionAlgorithm  AlgorithmIdentifier,
//       recipientEncryptedKeys  SEQUENCE OF RecipientEncryptedKey }
//
// Key-encryption algorithms written and accepted:
//   standard scheme, flag set:   1.2.804.2.1.1.1.1.3.4 } parameters: the DER of
//   standard scheme, flag clear: 1.2.804.2.1.1.1.1.3.5 } {1.2.804.2.1.1.1.1.1.1.5, NULL};
//                                44-byte encrypted keys, a 64-byte UKM
//   private arc:  1.3.6.1.4.1.19398.1.1.1.2, parameters GOST28147KDPParams
//                 {4-byte value, empty data}; a 32-byte key, an 8-byte UKM
//
// Interfaces in order: IUAKeyAgreeRecipInfo, IUACSPCtxHolder, then those of
// CMSKeyAgreeRecipInfo. Agreed and unwrapped keys pass through buffers that
// are wiped on every path; a caller's content-key output is written only on
// success.
#ifndef QMK_NATIONAL_CMS_KEY_AGREE_RECIP_INFO_H
#define QMK_NATIONAL_CMS_KEY_AGREE_RECIP_INFO_H

#include <vector>

#include "frame/root.h"
#include "national/params/ctx_guard.h"
#include "national/params/ctx_holder.h"
#include "qmk/national_recipients.h"
#include "structures/cms/recipient_infos.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAKeyAgreeRecipInfoTraits{
    .ids = {QMK_IID_IUAKeyAgreeRecipInfo},
    .baseIid = QMK_IID_ICMSKeyAgreeRecipInfo,
    .counted = false};

class UAKeyAgreeRecipInfo final
    : public structures::Beside<UAKeyAgreeRecipInfo, IUAKeyAgreeRecipInfo,
                                UACSPCtxHolder<structures::CMSKeyAgreeRecipInfo>,
                                kUAKeyAgreeRecipInfoTraits> {
public:
    UAKeyAgreeRecipInfo() = default;

    // Also 4215 the holder.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    using CMSKeyAgreeRecipInfo::GetOriginator;
    using CMSKeyAgreeRecipInfo::SetOriginator;

    uint32_t GetOriginator(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size, uint8_t* serial,
                           uint8_t* keyId, uint8_t* publicKey, uint32_t* bits) override;
    uint32_t SetOriginator(int32_t kind, const void* issuer, const uint8_t* serial,
                           const uint8_t* keyId, const uint8_t* publicKey, uint32_t bits,
                           IUADSTU4145Params* keyParams) override;
    uint32_t GenerateUKM() override;
    // Also ICMSKeyAgreeRecipInfo's slots of these names.
    uint32_t RemoveUKM() override { return CMSKeyAgreeRecipInfo::RemoveUKM(); }
    uint32_t GetRecipientEncryptedKeyCount(int32_t* count) override {
        return CMSKeyAgreeRecipInfo::GetRecipientEncryptedKeyCount(count);
    }
    uint32_t GetRecipientEncryptedKeyRID(int32_t index, int32_t* kind, qmk_wchar_t* issuerText,
                                         uint32_t* size, uint8_t* serial, uint8_t* keyId) override;
    uint32_t AddRecipient(const uint8_t* contentKey, const uint8_t* originatorKey, int32_t keyBits,
                          const uint8_t* recipientKey, int32_t reserved,
                          IUADSTU4145Params* recipientParams, int32_t standardFlag, int32_t ridKind,
                          const void* issuer, const uint8_t* serial, const uint8_t* keyId) override;
    uint32_t AddRecipientPrivate(const uint8_t* contentKey, const uint8_t* originatorKey,
                                 int32_t keyBits, const uint8_t* recipientKey, int32_t reserved,
                                 IUAECDHParams* params, const qmk_wchar_t* issuerText,
                                 const uint8_t* serial) override;
    uint32_t DecryptKey(int32_t index, const uint8_t* key, int32_t keyBits,
                        const uint8_t* originatorKey, int32_t reserved,
                        IUADSTU4145Params* keyParams, uint8_t* contentKey) override;
    uint32_t DecryptKeyPrivate(const uint8_t* key, int32_t keyBits, IUAECDHParams* params,
                               const uint8_t* originatorKey, uint8_t* contentKey) override;
    uint32_t RemoveRecipientEncryptedKey(int32_t index) override {
        return CMSKeyAgreeRecipInfo::RemoveRecipientEncryptedKey(index);
    }
    uint32_t RemoveAllRecipientEncryptedKeys() override {
        return CMSKeyAgreeRecipInfo::RemoveAllRecipientEncryptedKeys();
    }
    uint32_t IsPrivateScheme(int32_t* out) override;

private:
    // The DER of the SharedInfo over the held UKM (none when absent) and a
    // 256-bit key.
    uint32_t EncodeSharedInfo(std::vector<uint8_t>* der);
    // The held key-encryption algorithm.
    uint32_t KeyEncryptionAlgorithm(Ref<IX509Algorithm>* out);
    // Runs `work` with a guard over this object's context (no default
    // context): 11 without a provider, 10 when the provider or the guard
    // refuses, else 0.
    template <class Work>
    uint32_t WithKeyGuard(Work work) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        UACSPCtxGuard guard(provider, static_cast<IUAKeyAgreeRecipInfo*>(this), true, false);
        return work(guard) == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
    }
    // A new recipient encrypted key for `rid` and `encrypted`, appended.
    uint32_t AppendRecipient(IQmkInterface* rid, const uint8_t* encrypted, uint32_t length);
};

}  // namespace qmk::national

#endif
