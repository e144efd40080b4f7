/*
 * Seals a private key under a password and opens it again, choosing among several password
 * schemes. Encrypt picks the scheme from the key's attributes and kind, converts the password to
 * the form that scheme wants and leaves the rest to Seal, which replaces the stored data and
 * algorithm. Decrypt works the other way: StoredScheme derives the scheme from the stored
 * algorithm, and Open deciphers a copy of the data and decodes the key. The Raw methods skip the
 * conversion and take the password bytes as given.
 */
#include "national/keystore/enc_priv_key.h"

#include <cstring>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/keystore/private_key_info.h"
#include "national/params/algorithm_id.h"
#include "national/params/cipher_params.h"
#include "national/params/pbe_params.h"
#include "qmk/national_attributes.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// The UTF-8 form of a password of this many bytes or more is tried once
// more with its terminating zero when it fails (national and Triple-DES
// PBES2): what other software hashed along.
constexpr uint32_t kRetryWithNulNational = 32;
constexpr uint32_t kRetryWithNulTripleDES = 64;

// Attributes whose presence calls for the national KDP scheme, in the
// order they are asked for.
constexpr int32_t kKDPAttributeCodes[] = {QMK_ATTR_PRNG_PARAMS, QMK_ATTR_PRIVATE_KEY,
                                          QMK_ATTR_RSA_PRIVATE_KEY, QMK_ATTR_EC_PRIVATE_KEY};

// A password converted for a scheme, wiped and freed when it goes.
class ConvertedPassword {
public:
    ConvertedPassword() = default;
    ~ConvertedPassword() { frame::FreeBuffer(&buffer_); }
    // Not copyable: two objects owning one buffer would both free it.
    ConvertedPassword(const ConvertedPassword&) = delete;
    ConvertedPassword& operator=(const ConvertedPassword&) = delete;

    // The code-page-1251 text in the scheme's form: its own bytes for the
    // national KDP, UTF-16 big-endian for PKCS #12 (with the zero) and the
    // key protector (without), else UTF-8; withNul adds the zero of UTF-8.
    uint32_t Convert(const char* text, PasswordScheme scheme, bool withNul) {
        // Both forms are cleared first, because Bytes prefers buffer_ whenever it has data and
        // would otherwise return the previous password.
        frame::FreeBuffer(&buffer_);
        direct_ = {};
        switch (scheme) {
            case PasswordScheme::kNationalKDP:
                // Nothing is copied here: the bytes are the caller's own, so `text` must outlive
                // every use of Bytes().
                direct_ = {reinterpret_cast<const uint8_t*>(text),
                           static_cast<uint32_t>(std::strlen(text))};
                return QMK_OK;
            case PasswordScheme::kPKCS12TripleDES:
                return frame::AnsiToBMPBuffer(text, &buffer_, true);
            case PasswordScheme::kKeyProtector:
                return frame::AnsiToBMPBuffer(text, &buffer_, false);
            // Both PBES2 schemes and kSingleHash come here.
            default:
                return frame::AnsiToUTF8Buffer(text, &buffer_, withNul);
        }
    }
    PasswordBytes Bytes() const {
        return buffer_.data != nullptr ? PasswordBytes{buffer_.data, buffer_.length} : direct_;
    }

private:
    ByteBuffer buffer_{};
    PasswordBytes direct_;
};

// The length from which a failing UTF-8 password is tried with its zero;
// 0 for schemes that do not.
uint32_t RetryLength(PasswordScheme scheme) {
    switch (scheme) {
        case PasswordScheme::kPBES2National:
            return kRetryWithNulNational;
        case PasswordScheme::kPBES2TripleDES:
            return kRetryWithNulTripleDES;
        default:
            return 0;
    }
}

// The scheme of a PBES2 algorithm by its cipher; 259 for another cipher.
uint32_t PBES2Scheme(IX509Algorithm* algorithm, PasswordScheme* scheme) {
    // PBES2 has one identifier for every cipher, so the scheme can only be told from the
    // encryption scheme inside its parameters.
    Ref<IUAPBES2Params> params;
    uint32_t rc = algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                             QMK_IID_IUAPBES2Params, params.Out());
    char cipher[QMK_SCHEME_OID_UNITS] = {};
    int32_t length = 0;
    if (rc == QMK_OK) rc = params->GetEncryptionSchemeOID(cipher, &length);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(cipher, kOidGost28147Pbes2) == 0) {
        *scheme = PasswordScheme::kPBES2National;
    } else if (std::strcmp(cipher, kOidDesEde3Cbc) == 0) {
        *scheme = PasswordScheme::kPBES2TripleDES;
    } else {
        return QMK_E_ENCODING;
    }
    return QMK_OK;
}

// Checks the arguments of a raw opening slot and nulls its output.
uint32_t StartRawOpen(const uint8_t* password, uint32_t length, IUAPrivateKeyInfo** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    return password == nullptr && length != 0 ? QMK_E_INVALIDARG : QMK_OK;
}

}  // namespace

UAEncPrivKeyInfo::UAEncPrivKeyInfo() {
    structures::ThrowOnFailure(SetEncryptionAlgorithmFactory(asn1::FactoryOf<UAAlgorithm>()));
}

// Any value is stored. It matters only to a later Encrypt of an RSA or ECDSA key, where
// QMK_PROTECT_MODE_PBES2 selects PBES2 and every other value selects PKCS #12.
uint32_t UAEncPrivKeyInfo::SetMode(int32_t mode) {
    mode_ = mode;
    return QMK_OK;
}

uint32_t UAEncPrivKeyInfo::SelectScheme(IUAPrivateKeyInfo* key, PasswordScheme* scheme) {
    // The attributes are looked at before the key kind, so a single match decides for the national
    // KDP even when the key is RSA or ECDSA and whatever the mode is.
    for (int32_t code : kKDPAttributeCodes) {
        int32_t index = 0;
        const uint32_t rc = key->FindAttributeByCode(code, 0, &index);
        if (rc == QMK_OK) {
            *scheme = PasswordScheme::kNationalKDP;
            return QMK_OK;
        }
        // Absence just moves on to the next code; another error ends the search, since the
        // attribute might be there and the choice would be wrong.
        if (rc != QMK_E_ABSENT) return rc;
    }
    Ref<IUAPrivateKeyInfoEC> kinds;
    int32_t mask = 0;
    uint32_t rc = kinds.Query(key, QMK_IID_IUAPrivateKeyInfoEC);
    if (rc == QMK_OK) rc = kinds->GetKeyKindMask(&mask);
    if (rc != QMK_OK) return rc;
    // The mask is compared as a whole, so a key with both DSTU 4145 and RSA bits matches no single
    // case and goes to the default.
    switch (mask) {
        case QMK_KIND_DSTU4145:
            *scheme = PasswordScheme::kPBES2National;
            break;
        case QMK_KIND_RSA:
        case QMK_KIND_ECDSA:
            *scheme = mode_ != QMK_PROTECT_MODE_PBES2 ? PasswordScheme::kPKCS12TripleDES
                                                      : PasswordScheme::kPBES2TripleDES;
            break;
        default:  // no main key of a known kind, or several kinds
            *scheme = PasswordScheme::kNationalKDP;
            break;
    }
    return QMK_OK;
}

// Takes a password already in the form `scheme` needs. The key is encoded and encrypted in a local
// buffer first, so a failure up to that point leaves this object unchanged.
uint32_t UAEncPrivKeyInfo::Seal(PasswordScheme scheme, PasswordBytes password,
                                IUAPrivateKeyInfo* key) {
    Ref<IASN1Type> container;
    uint32_t rc = container.Query(key, QMK_IID_IASN1Type);
    KeyBytes sealed;
    if (rc == QMK_OK) rc = EncodeForSealing(container.Get(), &sealed);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = SealKey(scheme, password, key, sealed, &algorithm);
    if (rc != QMK_OK) return rc;
    // Both fields change together: the old data is kept until the new
    // algorithm is in place (a holder's setter cannot fail for a value).
    asn1::WipedBytes old;
    uint32_t oldLength = 0;
    // The first call asks for the length only. An object not yet sealed has length 0, and then
    // there is nothing to keep.
    rc = GetEncryptedData(nullptr, &oldLength);
    if (rc == QMK_OK && oldLength != 0) {
        if (!old.Reset(oldLength)) return QMK_E_OUTOFMEMORY;
        rc = GetEncryptedData(old.Data(), &oldLength);
    }
    if (rc != QMK_OK) return rc;
    rc = SetEncryptedData(sealed.bytes.Data(), sealed.length);
    if (rc != QMK_OK) {
        // The result of this restoring call is ignored so that the caller sees the error that
        // caused it.
        SetEncryptedData(old.Data(), oldLength);
        return rc;
    }
    return SetEncryptionAlgorithm(algorithm.Get());
}

uint32_t UAEncPrivKeyInfo::Encrypt(IUAPrivateKeyInfo* key, const char* password) {
    if (key == nullptr || password == nullptr) return QMK_E_INVALIDARG;
    PasswordScheme scheme = PasswordScheme::kNationalKDP;
    uint32_t rc = SelectScheme(key, &scheme);
    ConvertedPassword converted;
    if (rc == QMK_OK) rc = converted.Convert(password, scheme, false);
    return rc != QMK_OK ? rc : Seal(scheme, converted.Bytes(), key);
}

uint32_t UAEncPrivKeyInfo::EncryptPBES2Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                                           uint32_t length) {
    if (key == nullptr || (password == nullptr && length != 0)) return QMK_E_INVALIDARG;
    // The DSTU flag alone decides: with it set the national cipher is used, otherwise Triple-DES.
    // Neither mode_ nor the key's attributes are consulted, unlike in Encrypt.
    int32_t dstu = 0, rsa = 0;
    uint32_t rc = key->GetKeyKinds(&dstu, &rsa);
    if (rc != QMK_OK) return rc;
    return Seal(dstu != 0 ? PasswordScheme::kPBES2National : PasswordScheme::kPBES2TripleDES,
                PasswordBytes{password, length}, key);
}

uint32_t UAEncPrivKeyInfo::EncryptPKCS12Raw(IUAPrivateKeyInfo* key, const uint8_t* password,
                                            uint32_t length) {
    if (key == nullptr || (password == nullptr && length != 0)) return QMK_E_INVALIDARG;
    return Seal(PasswordScheme::kPKCS12TripleDES, PasswordBytes{password, length}, key);
}

uint32_t UAEncPrivKeyInfo::StoredScheme(PasswordScheme* scheme) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetEncryptionAlgorithm(algorithm.Out());
    char oid[kIdentifierTextSize] = {};
    if (rc == QMK_OK) rc = ReadAlgorithmOID(algorithm.Get(), oid);
    if (rc != QMK_OK) return rc;
    // Handled ahead of the table because this identifier stands for two schemes. PBES2Scheme looks
    // at the cipher and returns QMK_E_ENCODING for one it does not know.
    if (std::strcmp(oid, kOidPbes2) == 0) return PBES2Scheme(algorithm.Get(), scheme);
    // The key protector and single-hash rows serve reading only: SelectScheme does not choose
    // either for a new container.
    static constexpr struct {
        const char* oid;
        PasswordScheme scheme;
    } kSchemes[] = {
        {kOidKeyProtection, PasswordScheme::kNationalKDP},
        {kOidKeyProtector, PasswordScheme::kKeyProtector},
        {kOidPbeSha1TripleDes, PasswordScheme::kPKCS12TripleDES},
        {kOidKeyProtectionDecryptOnly, PasswordScheme::kSingleHash},
    };
    for (const auto& row : kSchemes) {
        if (std::strcmp(oid, row.oid) == 0) {
            *scheme = row.scheme;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

// The shared path of opening by password and by provider key; `decipher` supplies the part that
// differs. It works on a local copy, so the stored data stays encrypted and a second attempt can
// start from it again.
template <class Decipher>
uint32_t UAEncPrivKeyInfo::Open(Decipher decipher, IUAPrivateKeyInfo** out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetEncryptionAlgorithm(algorithm.Out());
    KeyBytes key;
    if (rc == QMK_OK) rc = GetEncryptedData(nullptr, &key.length);
    if (rc != QMK_OK) return rc;
    if (key.length != 0) {
        if (!key.bytes.Reset(key.length)) return QMK_E_OUTOFMEMORY;
        rc = GetEncryptedData(key.bytes.Data(), &key.length);
    }
    // Where the plain key begins in the buffer. It stays 0 unless the decipherer sets it.
    uint32_t offset = 0;
    if (rc == QMK_OK) rc = decipher(algorithm.Get(), key, &offset);
    if (rc != QMK_OK) return rc;
    // Only the first DER element is read: padding after it stays unread.
    Ref<IUAPrivateKeyInfo> opened;
    rc = opened.Create(asn1::FactoryOf<UAPrivateKeyInfo>(), QMK_IID_IUAPrivateKeyInfo);
    const ByteBuffer plain{key.length, key.bytes.Data() + offset};
    if (rc == QMK_OK) rc = opened->Decode(&plain);
    // The output is written only on success, and the caller then owns the reference. The public
    // methods null it beforehand, so it is still null after any failure.
    if (rc == QMK_OK) *out = opened.Detach();
    return rc;
}

uint32_t UAEncPrivKeyInfo::OpenWith(PasswordScheme scheme, PasswordBytes password,
                                    IUAPrivateKeyInfo** out) {
    return Open([&](IX509Algorithm* algorithm, KeyBytes& key,
                    uint32_t* offset) { return OpenKey(scheme, password, algorithm, key, offset); },
                out);
}

uint32_t UAEncPrivKeyInfo::Decrypt(const char* password, IUAPrivateKeyInfo** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (password == nullptr) return QMK_E_INVALIDARG;
    PasswordScheme scheme = PasswordScheme::kNationalKDP;
    uint32_t rc = StoredScheme(&scheme);
    ConvertedPassword converted;
    if (rc == QMK_OK) rc = converted.Convert(password, scheme, false);
    if (rc != QMK_OK) return rc;
    rc = OpenWith(scheme, converted.Bytes(), out);
    const uint32_t retryLength = RetryLength(scheme);
    // The length is counted in converted bytes, not characters: 16 Cyrillic letters take 32 bytes
    // in UTF-8 and so reach the national limit, while 15 take 30 and are tried once only.
    if (rc == QMK_OK || retryLength == 0 || converted.Bytes().length < retryLength) return rc;
    ConvertedPassword withNul;
    const uint32_t retry = withNul.Convert(password, scheme, true);
    // If the second form cannot be made, the first error is returned; once it is tried, its own
    // result replaces the first.
    return retry != QMK_OK ? rc : OpenWith(scheme, withNul.Bytes(), out);
}

uint32_t UAEncPrivKeyInfo::DecryptWithKey(uint64_t providerKey, IUAPrivateKeyInfo** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    PasswordScheme scheme = PasswordScheme::kNationalKDP;
    uint32_t rc = StoredScheme(&scheme);
    // A provider key stands in for the password step of the national KDP only, so a container of
    // another scheme is refused before its data is read.
    if (rc == QMK_OK && scheme != PasswordScheme::kNationalKDP) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) return rc;
    // The offset is left unnamed because this decipherer does not report one; the plain key is
    // then read from the start of the buffer.
    return Open([&](IX509Algorithm* algorithm, KeyBytes& key,
                    uint32_t*) { return OpenKeyWithProviderKey(providerKey, algorithm, key); },
                out);
}

// Lets a Raw method insist on its own container type: an algorithm other than `oid` gives
// QMK_E_ENCODING, even if Decrypt could open it.
uint32_t UAEncPrivKeyInfo::StoredAlgorithm(const char* oid, Ref<IX509Algorithm>* algorithm) {
    uint32_t rc = GetEncryptionAlgorithm(algorithm->Out());
    if (rc == QMK_OK && !IsAlgorithm(algorithm->Get(), oid)) rc = QMK_E_ENCODING;
    return rc;
}

uint32_t UAEncPrivKeyInfo::DecryptPBES2Raw(const uint8_t* password, uint32_t length,
                                           IUAPrivateKeyInfo** out) {
    uint32_t rc = StartRawOpen(password, length, out);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = StoredAlgorithm(kOidPbes2, &algorithm);
    // A starting value only; PBES2Scheme replaces it or fails.
    PasswordScheme scheme = PasswordScheme::kPBES2National;
    if (rc == QMK_OK) rc = PBES2Scheme(algorithm.Get(), &scheme);
    // The bytes are tried exactly as given. There is no second attempt with a terminating zero, so
    // a caller who needs one must include it in `length`.
    return rc != QMK_OK ? rc : OpenWith(scheme, PasswordBytes{password, length}, out);
}

uint32_t UAEncPrivKeyInfo::DecryptPKCS12Raw(const uint8_t* password, uint32_t length,
                                            IUAPrivateKeyInfo** out) {
    uint32_t rc = StartRawOpen(password, length, out);
    Ref<IX509Algorithm> algorithm;
    // The form of the password is the caller's duty here: Decrypt would pass UTF-16 big-endian
    // with its terminating zero for this scheme.
    if (rc == QMK_OK) rc = StoredAlgorithm(kOidPbeSha1TripleDes, &algorithm);
    return rc != QMK_OK
               ? rc
               : OpenWith(PasswordScheme::kPKCS12TripleDES, PasswordBytes{password, length}, out);
}

}  // namespace qmk::national
