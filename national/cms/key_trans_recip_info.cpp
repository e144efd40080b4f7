/*
 * Carries a content key to one recipient under RSA, and reads and writes the identifier that names
 * this recipient. EncryptKey has the provider encrypt the key, then stores the result and the RSA
 * algorithm identifier; DecryptKey requires that identifier and a matching length before it asks
 * the provider to decrypt. Both take the size of the encrypted key from ModulusBytes and work in a
 * WipedBuffer.
 */
#include "national/cms/key_trans_recip_info.h"

#include <cstring>
#include <memory>
#include <new>

#include "frame/root.h"
#include "frame/wipe.h"
#include "national/cms/recipient_ids.h"
#include "national/params/algorithm_id.h"
#include "qmk/intlcsp.h"
#include "structures/cms/identifiers.h"

namespace qmk::national {

namespace {

// The encrypted key's size for a key of `keyBits`, or 0 outside 8..4800 bits.
uint32_t ModulusBytes(const RSACallRecord* rsa) {
    // The lower bound keeps an accepted result at 1 or more, so 0 can only mean a refusal, which
    // the callers report as QMK_E_INVALIDARG. A 2048-bit key gives 2048 / 8 = 256 bytes.
    if (rsa == nullptr || rsa->keyBits < 8 ||
        rsa->keyBits > static_cast<int32_t>(QMK_RSA_MAX_KEY_BITS))
        return 0;
    return static_cast<uint32_t>(rsa->keyBits) / 8;
}

// A heap buffer that is wiped before it is freed.
class WipedBuffer {
public:
    // The allocation does not throw; on failure Data() returns null, which callers must test
    // before use.
    explicit WipedBuffer(uint32_t size) : data_(new (std::nothrow) uint8_t[size]), size_(size) {}
    ~WipedBuffer() {
        if (data_) SecureWipe(data_.get(), size_);
    }
    uint8_t* Data() const noexcept { return data_.get(); }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_;
};

}  // namespace

uint32_t UAKeyTransRecipInfo::GetRecipientID(int32_t* kind, qmk_wchar_t* issuerText, uint32_t* size,
                                             uint8_t* serial, uint8_t* keyId) {
    Ref<ICMSTransRecipID> rid;
    int32_t type = 0;
    uint32_t rc = CMSKeyTransRecipInfo::GetRecipientID(rid.Out());
    if (rc == QMK_OK) rc = rid->GetType(&type);
    if (rc != QMK_OK) return rc;
    // The outputs are optional here: a null `kind` is skipped, and a null `keyId` still ends in
    // QMK_OK further down.
    if (kind != nullptr) *kind = type;
    if (type == QMK_CMS_ID_ISSUER_AND_SERIAL) {
        Ref<ICMSIssuerAndSerial> ias;
        rc = rid->GetIssuerAndSerial(ias.Out());
        if (rc != QMK_OK) return rc;
        // The text only when both the buffer and its size are given.
        return ReadIssuerAndSerial(ias.Get(), issuerText, issuerText != nullptr ? size : nullptr,
                                   serial);
    }
    if (type != QMK_CMS_ID_KEY_ID) return QMK_E_ENCODING;
    if (keyId == nullptr) return QMK_OK;
    return ReadKeyId(keyId,
                     [&](uint8_t* buf, uint32_t* len) { return rid->GetSubjectKeyID(buf, len); });
}

// Builds the identifier in a new object and stores it only when complete, so an unknown kind or a
// missing key id leaves the held one unchanged.
uint32_t UAKeyTransRecipInfo::SetRecipientID(int32_t kind, const void* issuer,
                                             const uint8_t* serial, const uint8_t* keyId) {
    Ref<ICMSTransRecipID> rid;
    uint32_t rc =
        rid.Create(asn1::FactoryOf<structures::CMSTransRecipID>(), QMK_IID_ICMSTransRecipID);
    if (rc != QMK_OK) return rc;
    if (kind == QMK_RID_ISSUER_TEXT || kind == QMK_RID_ISSUER_NAME) {
        Ref<ICMSIssuerAndSerial> ias;
        rc = MakeIssuerAndSerial(kind, issuer, serial, &ias);
        if (rc == QMK_OK) rc = rid->SetIssuerAndSerial(ias.Get());
    } else if (kind == QMK_RID_KEY_ID) {
        rc = keyId == nullptr ? QMK_E_INVALIDARG : rid->SetSubjectKeyID(keyId, QMK_KEY_ID_BYTES);
    } else {
        return QMK_E_ENCODING;
    }
    return rc != QMK_OK ? rc : CMSKeyTransRecipInfo::SetRecipientID(rid.Get());
}

uint32_t UAKeyTransRecipInfo::EncryptKey(const uint8_t* contentKey, uint32_t keyLength,
                                         const uint8_t* rsaPublicKey, const RSACallRecord* rsa) {
    const uint32_t bytes = ModulusBytes(rsa);
    if (contentKey == nullptr || rsaPublicKey == nullptr || bytes == 0) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    WipedBuffer encrypted(bytes);
    if (encrypted.Data() == nullptr) return QMK_E_OUTOFMEMORY;
    if (provider->EncryptRSAKey(contentKey, keyLength, rsa, rsaPublicKey, encrypted.Data()) !=
            QMK_OK ||
        SetEncryptedKey(encrypted.Data(), bytes) != QMK_OK)
        return QMK_E_PROVIDER;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(kOidRsaEncryption, true, &algorithm);
    return rc != QMK_OK ? rc : SetKeyEncryptionAlgorithm(algorithm.Get());
}

uint32_t UAKeyTransRecipInfo::DecryptKey(const uint8_t* rsaPrivateKey, const RSACallRecord* rsa,
                                         uint8_t* keyOut, int32_t expectedLength) {
    const uint32_t bytes = ModulusBytes(rsa);
    // A negative `expectedLength` has to be stopped here, because the later cast to uint32_t would
    // turn -1 into 4294967295.
    if (rsaPrivateKey == nullptr || keyOut == nullptr || bytes == 0 || expectedLength < 0)
        return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetKeyEncryptionAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    if (!IsAlgorithm(algorithm.Get(), kOidRsaEncryption)) return QMK_E_ENCODING;
    uint32_t length = 0;
    rc = GetEncryptedKey(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The stored key must be exactly as long as the RSA key says, which also guarantees that it
    // fits the buffer allocated below.
    if (length != bytes) return QMK_E_HEADER;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    WipedBuffer key(bytes);
    if (key.Data() == nullptr) return QMK_E_OUTOFMEMORY;
    rc = GetEncryptedKey(key.Data(), &length);
    if (rc != QMK_OK) return rc;
    // Decrypts in place and reuses `length`: it goes in as the encrypted size and comes back as
    // the size of the content key, for example 256 in and 32 out.
    if (provider->DecryptRSAKey(key.Data(), &length, rsa, rsaPrivateKey, 1) != QMK_OK)
        return QMK_E_PROVIDER;
    // The provider's length indexes the buffer it filled.
    if (length > bytes) return QMK_E_PROVIDER;
    // `keyOut` must have room for `expectedLength` bytes. Demanding an exact match keeps the copy
    // within that room and leaves the caller's buffer untouched when a key of another size comes
    // out.
    if (length != static_cast<uint32_t>(expectedLength)) return QMK_E_HEADER;
    std::memcpy(keyOut, key.Data(), length);
    return QMK_OK;
}

}  // namespace qmk::national
