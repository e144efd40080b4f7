// UAKeyTransRecipInfo: the KeyTransRecipientInfo of the national profile,
// which enciphers and deciphers the content key with RSA through the
// international provider.
//
//   KeyTransRecipientInfo ::= SEQUENCE {          -- the members of CMSKeyTransRecipInfo
//       version                 INTEGER,        -- 0, or 2 for a key id
//       rid                     RecipientIdentifier,
//       keyEncryptionAlgorithm  AlgorithmIdentifier,   -- rsaEncryption, NULL
//       encryptedKey            OCTET STRING }  -- keyBits / 8 bytes
//
// Interfaces in order: IUAKeyTransRecipInfo, then those of
// CMSKeyTransRecipInfo. The deciphered key passes through a buffer that is
// wiped on every path; the caller's output is written only on success.
#ifndef QMK_NATIONAL_CMS_KEY_TRANS_RECIP_INFO_H
#define QMK_NATIONAL_CMS_KEY_TRANS_RECIP_INFO_H

#include "qmk/national_recipients.h"
#include "structures/cms/recipient_infos.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAKeyTransRecipInfoTraits{
    .ids = {QMK_IID_IUAKeyTransRecipInfo},
    .baseIid = QMK_IID_ICMSKeyTransRecipInfo,
    .counted = false};

class UAKeyTransRecipInfo final
    : public structures::Beside<UAKeyTransRecipInfo, IUAKeyTransRecipInfo,
                                structures::CMSKeyTransRecipInfo, kUAKeyTransRecipInfoTraits> {
public:
    UAKeyTransRecipInfo() = default;

    using CMSKeyTransRecipInfo::GetRecipientID;
    using CMSKeyTransRecipInfo::SetRecipientID;

    uint32_t GetRecipientID(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size, uint8_t* serial,
                            uint8_t* keyId) override;
    uint32_t SetRecipientID(int32_t kind, const void* issuer, const uint8_t* serial,
                            const uint8_t* keyId) override;
    // 2 as well for a key size outside 8..4800 bits.
    uint32_t EncryptKey(const uint8_t* contentKey, uint32_t keyLength, const uint8_t* rsaPublicKey,
                        const RSACallRecord* rsa) override;
    // 2 as well for a key size outside 8..4800 bits or a negative expected
    // length; 10 for a deciphered length the buffer cannot hold.
    uint32_t DecryptKey(const uint8_t* rsaPrivateKey, const RSACallRecord* rsa, uint8_t* keyOut,
                        int32_t expectedLength) override;
};

}  // namespace qmk::national

#endif
