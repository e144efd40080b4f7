// UAEncPrivKeyInfo: the password-protected private key, a PKCS #8
// EncryptedPrivateKeyInfo whose encryptionAlgorithm names one of the six
// password schemes (national/keystore/password_schemes.h) and whose
// encryptedData holds a private-key container (UAPrivateKeyInfo).
//
//   EncryptedPrivateKeyInfo ::= SEQUENCE {
//       encryptionAlgorithm  CHOICE { AlgorithmIdentifier, NULL },  -- NULL: scheme 6
//       encryptedData        OCTET STRING }
//
// Interfaces in order: IUAEncPrivKeyInfo, then those of PKCS8EncPrivKeyInfo
// (not answered by id).
#ifndef QMK_NATIONAL_KEYSTORE_ENC_PRIV_KEY_H
#define QMK_NATIONAL_KEYSTORE_ENC_PRIV_KEY_H

#include <cstdint>

#include "national/keystore/password_schemes.h"
#include "qmk/national_protect.h"
#include "structures/pattern/beside.h"
#include "structures/pkcs/private_key_info.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAEncPrivKeyInfoTraits{
    .ids = {QMK_IID_IUAEncPrivKeyInfo}};

class UAEncPrivKeyInfo final
    : public structures::BufferedBeside<UAEncPrivKeyInfo, IUAEncPrivKeyInfo,
                                        structures::PKCS8EncPrivKeyInfo, kUAEncPrivKeyInfoTraits> {
public:
    // The encryptionAlgorithm holder creates UAAlgorithm values.
    UAEncPrivKeyInfo();

    uint32_t Encrypt(IUAPrivateKeyInfo* key, const char* password) override;
    uint32_t Decrypt(const char* password, IUAPrivateKeyInfo** out) override;
    uint32_t DecryptWithKey(uint64_t providerKey, IUAPrivateKeyInfo** out) override;
    uint32_t EncryptPBES2Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                             uint32_t length) override;
    uint32_t DecryptPBES2Raw(const uint8_t* password, uint32_t length,
                             IUAPrivateKeyInfo** out) override;
    uint32_t EncryptPKCS12Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                              uint32_t length) override;
    uint32_t DecryptPKCS12Raw(const uint8_t* password, uint32_t length,
                              IUAPrivateKeyInfo** out) override;
    uint32_t SetMode(int32_t mode) override;

private:
    // The scheme Encrypt uses for `key`, or the code that stops it.
    uint32_t SelectScheme(IUAPrivateKeyInfo* key, PasswordScheme* scheme);
    // The stored encryptionAlgorithm when its identifier is `oid`, else 259.
    uint32_t StoredAlgorithm(const char* oid, Ref<IX509Algorithm>* algorithm);
    // The scheme of the stored encryptionAlgorithm; 259 for none of the six.
    uint32_t StoredScheme(PasswordScheme* scheme);
    // Protects `key` under `scheme`; the new algorithm and data replace the
    // stored ones together, or nothing changes.
    uint32_t Seal(PasswordScheme scheme, PasswordBytes password, IUAPrivateKeyInfo* key);
    // Deciphers a copy of the stored data with `decipher(algorithm, key,
    // &offset)` and decodes the plaintext into a new container.
    template <class Decipher>
    uint32_t Open(Decipher decipher, IUAPrivateKeyInfo** out);
    // Open under `scheme` with the password.
    uint32_t OpenWith(PasswordScheme scheme, PasswordBytes password, IUAPrivateKeyInfo** out);

    int32_t mode_ = QMK_PROTECT_MODE_PKCS12;
};

}  // namespace qmk::national

#endif
