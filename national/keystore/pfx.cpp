/*
 * Implements the PKCS #12 file object, which moves whole safes in and out of the
 * AuthenticatedSafe, clear or encrypted under a password, and makes and checks the password MAC
 * over it. A safe going in is encoded to DER, wrapped as simple or encrypted data and appended as
 * a ContentInfo; on the way out the layers come off in reverse and the caller gets a freshly
 * decoded object. The MAC covers the AuthenticatedSafe as it encodes at that moment, so SetMac has
 * to follow the last change to the safes. Library buffers and derived MAC keys sit in small owners
 * whose destructors run on every return path.
 */
#include "national/keystore/pfx.h"

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/csp_access.h"
#include "frame/ref.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "national/cms/encrypted_data.h"
#include "national/cms/small_values.h"
#include "national/keystore/pfx_bags.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "qmk/csp_records.h"
#include "qmk/national_cms.h"
#include "structures/cms/content_info.h"
#include "structures/oids.h"
#include "structures/pkcs/pbes2_params.h"

namespace qmk::national {

namespace {

constexpr uint32_t kNationalMacBytes = 32;  // HMAC-GOST 34.311, and its salt
constexpr uint32_t kStandardMacBytes = 20;  // HMAC-SHA-1, and its salt
constexpr uint32_t kIterations = 10000;
// Passed both to the key derivation and to the HMAC itself, when making a MAC and when checking
// one. A different value on either side would make every stored national MAC fail.
constexpr uint8_t kZeroIV[QMK_GOST_HASH_BYTES] = {};

// A library buffer freed (and wiped) when it goes.
struct FreedBuffer {
    // Starts empty because the destructor also runs on early returns, before a call has filled the
    // buffer.
    ByteBuffer buffer{0, nullptr};
    ~FreedBuffer() { frame::FreeBuffer(&buffer); }
};

// Holds a derived MAC key for one computation. Declare it in the smallest block that needs it,
// since the wipe happens when that block ends.
struct MacKey {
    uint8_t bytes[QMK_GOST_KEY_BYTES] = {};
    ~MacKey() { SecureWipe(bytes, sizeof bytes); }
};

// Iteration counts read from a file: 259 outside 1..10,000,000, so that a
// crafted file cannot hold the processor.
uint32_t CheckIterations(int32_t iterations) {
    // The count is signed, so the lower bound also refuses negatives: -1 cast to uint32_t later
    // would ask the provider for 4,294,967,295 rounds.
    return iterations >= 1 && iterations <= structures::kMaxIterationCount ? QMK_OK
                                                                           : QMK_E_ENCODING;
}

// The national provider offering the password capability (9 when it does
// not, 11 without one) and its default S-box (10 when refused).
uint32_t NationalMacProvider(IUACSP** provider, uint8_t* sbox) {
    *provider = frame::NationalProvider();
    if (*provider == nullptr) return QMK_E_ABSENT;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // The capability code travels in the point record's L field; the curve record stays zeroed and
    // no output is requested.
    point.L = QMK_UACSP_CAP_PASSWORD;
    if ((*provider)->QueryCapability(&curve, &point, nullptr, nullptr) != QMK_OK)
        return QMK_E_NOTSUPPORTED;
    IUACSPParams* params = UACSPParamsOf(*provider);
    return params != nullptr && params->GetDefaultSBox(0, sbox) ? QMK_OK : QMK_E_PROVIDER;
}

// Fetches the provider of the standard MAC: 11 when there is none, 9 when it lacks the password
// capability. No S-box is involved, as this form uses SHA-1.
uint32_t IntlMacProvider(IIntlCSP** provider) {
    *provider = frame::IntlProvider();
    if (*provider == nullptr) return QMK_E_ABSENT;
    const uint64_t code = QMK_INTLCSP_CAP_PASSWORD;
    return (*provider)->QueryCapability(&code, nullptr, nullptr) == QMK_OK ? QMK_OK
                                                                           : QMK_E_NOTSUPPORTED;
}

// A new MacData of `digestOid` with `mac`, `salt` and 10000 iterations.
uint32_t MakeMacData(const char* digestOid, const uint8_t* mac, uint32_t macLength,
                     const uint8_t* salt, uint32_t saltLength,
                     Ref<structures::PKCS12MacData>* out) {
    // Each step runs only if the one before succeeded. On failure `*out` may hold a half-filled
    // object, so callers have to test the code before they use it.
    uint32_t rc = structures::MakeObject(out);
    if (rc == QMK_OK) rc = (*out)->SetMacSalt(salt, saltLength);
    if (rc == QMK_OK) rc = (*out)->SetIterations(static_cast<int32_t>(kIterations));
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithm(digestOid, true, &algorithm);
    if (rc == QMK_OK) rc = (*out)->SetMac(mac, macLength, algorithm.Get());
    return rc;
}

// The national MAC key of `password` and `salt` under the guard.
uint32_t DeriveNationalKey(UACSPCtxGuard& guard, const ByteBuffer& password, uint32_t passwordLength,
                           uint8_t* salt, uint32_t saltLength, int32_t generate, uint32_t iterations,
                           const uint8_t* sbox, MacKey* key) {
    // With `generate` set to 1 the salt is an output, and the caller must store what the buffer
    // holds after the call; with 0 the salt is used as given. Any failure in the provider is
    // folded into 10.
    return guard.Call(UACSPOps::kDerivePKCS12Key, password.data, passwordLength, salt, saltLength,
                      generate, iterations, sbox, kZeroIV, key->bytes) == QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// The stored MacData's fields.
struct StoredMac {
    std::vector<uint8_t> mac;
    std::vector<uint8_t> salt;
    int32_t iterations = 0;
};

// Copies the MAC, salt and iteration count out of `macData`, asking for each length first and then
// for the bytes. The digest algorithm is not looked at here: the caller has already chosen it and
// passes the matching size in `macBytes`.
uint32_t ReadStoredMac(IPKCS12MacData* macData, uint32_t macBytes, StoredMac* out) {
    uint32_t length = 0;
    uint32_t rc = macData->GetMac(nullptr, &length, nullptr);
    // The verify calls take the stored MAC as a bare pointer without a length, so the size is
    // settled here. A 16-byte MAC under SHA-1, for example, is refused with 259 instead of being
    // read as 20 bytes.
    if (rc == QMK_OK && length != macBytes) rc = QMK_E_ENCODING;
    if (rc == QMK_OK) {
        out->mac.resize(length);
        rc = macData->GetMac(out->mac.data(), &length, nullptr);
    }
    uint32_t saltLength = 0;
    if (rc == QMK_OK) rc = macData->GetMacSalt(nullptr, &saltLength);
    if (rc == QMK_OK) {
        out->salt.resize(saltLength);
        rc = macData->GetMacSalt(out->salt.data(), &saltLength);
    }
    if (rc == QMK_OK) rc = macData->GetIterations(&out->iterations);
    // The count is checked before any caller can derive a key with it; a stored 0 or 20,000,000
    // ends in 259.
    return rc != QMK_OK ? rc : CheckIterations(out->iterations);
}

}  // namespace

// A constructor has no code to return, so a failure to set the content type is thrown.
UAPFX::UAPFX() {
    structures::ThrowOnFailure(SetAuthSafeContentType(kOidCmsData));
}

uint32_t UAPFX::CountSafes(const char* type, int32_t* count) {
    char authSafe[kIdentifierTextSize] = {};
    int32_t size = kIdentifierTextSize;
    uint32_t rc = GetAuthSafeContentType(authSafe, &size);
    // Only an id-data authSafe carries the AuthenticatedSafe as plain octets whose ContentInfos
    // can be counted. Another type, such as signed data, answers 259 rather than a count of zero.
    if (rc == QMK_OK && std::strcmp(authSafe, kOidCmsData) != 0) rc = QMK_E_ENCODING;
    return rc != QMK_OK ? rc : CountContentInfos(type, count);
}

// `content` must offer IASN1Type, since the ContentInfo takes its value through that interface.
// The ContentInfo is complete before it is appended, so a failure while building it leaves the
// file as it was.
uint32_t UAPFX::AddSafe(const char* type, IQmkInterface* content) {
    Ref<IASN1Type> value;
    uint32_t rc = value.Query(content, QMK_IID_IASN1Type);
    Ref<structures::CMSContentInfo> info;
    if (rc == QMK_OK) rc = structures::MakeObject(&info);
    if (rc == QMK_OK) rc = info->SetContentType(type);
    if (rc == QMK_OK) rc = info->SetContentFromType(value.Get());
    return rc != QMK_OK ? rc : AddContentInfo(static_cast<ICMSContentInfo*>(info.Get()));
}

uint32_t UAPFX::GetDataSafeCount(int32_t* count) {
    return CountSafes(kOidCmsData, count);
}

// Unwraps one clear safe: the ContentInfo's content is read as simple data, whose octets are the
// DER of a SafeContents. `index` counts the id-data entries only, not every ContentInfo. `*out` is
// null on every failure and otherwise owned by the caller.
uint32_t UAPFX::GetDataSafe(int32_t index, IUASafeContents** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<ICMSContentInfo> info;
    uint32_t rc = GetContentInfoByType(kOidCmsData, index, info.Out());
    Ref<IUASimpleData> data;
    if (rc == QMK_OK)
        rc = info->GetContentAs(asn1::FactoryOf<UASimpleData>(), 0, QMK_IID_IUASimpleData,
                                data.Out());
    FreedBuffer der;
    if (rc == QMK_OK) rc = data->GetData(&der.buffer);
    Ref<IUASafeContents> safe;
    if (rc == QMK_OK)
        rc = safe.Create(asn1::FactoryOf<UASafeContents>(), QMK_IID_IUASafeContents);
    if (rc == QMK_OK) rc = safe->Decode(&der.buffer);
    if (rc == QMK_OK) *out = safe.Detach();
    return rc;
}

// The safe is encoded here and now, so changing `safeContents` afterwards does not alter what was
// added.
uint32_t UAPFX::AddDataSafe(IQmkInterface* safeContents) {
    Ref<IUASafeContents> safe;
    if (safeContents == nullptr || safe.Query(safeContents, QMK_IID_IUASafeContents) != QMK_OK)
        return QMK_E_INVALIDARG;
    FreedBuffer der;
    uint32_t rc = safe->Encode(&der.buffer);
    Ref<UASimpleData> data;
    if (rc == QMK_OK) rc = structures::MakeObject(&data);
    if (rc == QMK_OK) rc = data->SetData(&der.buffer);
    return rc != QMK_OK ? rc : AddSafe(kOidCmsData, static_cast<IUASimpleData*>(data.Get()));
}

uint32_t UAPFX::RemoveDataSafe(int32_t index) {
    return RemoveContentInfoByType(kOidCmsData, index);
}

uint32_t UAPFX::RemoveAllDataSafes() {
    return RemoveContentInfosByType(kOidCmsData);
}

uint32_t UAPFX::GetEncryptedSafeCount(int32_t* count) {
    return CountSafes(kOidCmsEncryptedData, count);
}

// Opens one safe under `password`, with `index` counting the encrypted entries only. The scheme
// and its parameters come from the stored object, so the caller does not say whether the safe is
// national or standard.
uint32_t UAPFX::GetEncryptedSafe(int32_t index, const char* password, IUASafeContents** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (password == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSContentInfo> info;
    uint32_t rc = GetContentInfoByType(kOidCmsEncryptedData, index, info.Out());
    Ref<IUAEncryptedData> encrypted;
    if (rc == QMK_OK)
        rc = info->GetContentAs(asn1::FactoryOf<UAEncryptedData>(), 0, QMK_IID_IUAEncryptedData,
                                encrypted.Out());
    if (rc != QMK_OK) return rc;
    char inner[kIdentifierTextSize] = {};
    int32_t size = kIdentifierTextSize;
    int32_t present = 0;
    FreedBuffer cipher;
    // The inner type must be id-data and the ciphertext must be there, as encryptedContent is
    // optional in CMS. Any of these failing is reported as 259, before the password is used.
    if (encrypted->GetContentType(inner, &size) != QMK_OK ||
        std::strcmp(inner, kOidCmsData) != 0 ||
        encrypted->HasEncryptedContent(&present) != QMK_OK || present == 0 ||
        encrypted->GetEncryptedContent(&cipher.buffer) != QMK_OK)
        return QMK_E_ENCODING;
    // Holds the decrypted safe, keys and certificates included; its owner frees and wipes it even
    // when the decoding below fails.
    FreedBuffer plain;
    rc = encrypted->DecryptWithPassword(password, &cipher.buffer, &plain.buffer);
    Ref<IUASafeContents> safe;
    if (rc == QMK_OK)
        rc = safe.Create(asn1::FactoryOf<UASafeContents>(), QMK_IID_IUASafeContents);
    // Errors from the decryption and from this decoding both reach the caller, and `*out` is set
    // only when both succeed.
    if (rc == QMK_OK) rc = safe->Decode(&plain.buffer);
    if (rc == QMK_OK) *out = safe.Detach();
    return rc;
}

// Encrypts a safe and appends it: `national` nonzero selects PBES2 with the national provider's
// default S-box, zero the PKCS #12 Triple-DES scheme. The ContentInfo is added last, so a failed
// encryption adds nothing.
uint32_t UAPFX::AddEncryptedSafe(int32_t national, const char* password,
                                 IQmkInterface* safeContents) {
    Ref<IUASafeContents> safe;
    if (password == nullptr || safeContents == nullptr ||
        safe.Query(safeContents, QMK_IID_IUASafeContents) != QMK_OK)
        return QMK_E_INVALIDARG;
    FreedBuffer der;
    uint32_t rc = safe->Encode(&der.buffer);
    if (rc != QMK_OK) return rc;
    Ref<UAEncryptedData> encrypted;
    if (structures::MakeObject(&encrypted) != QMK_OK) return QMK_E_PROVIDER;
    if (national != 0) {
        IUACSPParams* params = UACSPParamsOf(frame::NationalProvider());
        uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
        if (params == nullptr || !params->GetDefaultSBox(0, sbox)) return QMK_E_PROVIDER;
        // This call works in place: `der` goes in as plaintext and is then stored as the encrypted
        // content. The Triple-DES branch needs a second buffer because its ciphertext comes back
        // separately.
        rc = encrypted->EncryptPBES2(sbox, password, &der.buffer);
        if (rc == QMK_OK) rc = encrypted->SetEncryptedContent(&der.buffer);
    } else {
        FreedBuffer cipher;
        rc = encrypted->EncryptPKCS12TripleDES(password, &der.buffer, &cipher.buffer);
        if (rc == QMK_OK) rc = encrypted->SetEncryptedContent(&cipher.buffer);
    }
    // Names what the ciphertext holds; GetEncryptedSafe refuses a safe whose inner type is not
    // id-data.
    if (rc == QMK_OK) rc = encrypted->SetContentType(kOidCmsData);
    return rc != QMK_OK
               ? rc
               : AddSafe(kOidCmsEncryptedData, static_cast<IUAEncryptedData*>(encrypted.Get()));
}

uint32_t UAPFX::RemoveEncryptedSafe(int32_t index) {
    return RemoveContentInfoByType(kOidCmsEncryptedData, index);
}

uint32_t UAPFX::RemoveAllEncryptedSafes() {
    return RemoveContentInfosByType(kOidCmsEncryptedData);
}

// Computes a MAC over the current AuthenticatedSafe and stores it with its salt and count;
// `national` nonzero selects HMAC-GOST 34.311, zero HMAC-SHA-1. The MacData is set in the last
// step, so an earlier failure leaves any previous MAC in place.
uint32_t UAPFX::SetMac(int32_t national, const char* password) {
    if (password == nullptr) return QMK_E_INVALIDARG;
    FreedBuffer data;
    uint32_t rc = EncodeAuthenticatedSafe(&data.buffer);
    FreedBuffer bmp;
    if (rc == QMK_OK) rc = frame::AnsiToBMPBuffer(password, &bmp.buffer, true);
    if (rc != QMK_OK) return rc;
    Ref<structures::PKCS12MacData> macData;
    if (national != 0) {
        IUACSP* provider = nullptr;
        uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
        rc = NationalMacProvider(&provider, sbox);
        if (rc != QMK_OK) return rc;
        UACSPCtxGuard guard(provider, nullptr, true, true);
        // Zeros only until the derivation below, which is told to generate the salt and writes it
        // here. MakeMacData must therefore come after it.
        uint8_t salt[kNationalMacBytes] = {};
        uint8_t mac[kNationalMacBytes] = {};
        {
            // The inner block ends the key's life, and so wipes it, before the MacData is built.
            MacKey key;
            if (!guard.Active() ||
                DeriveNationalKey(guard, bmp.buffer, bmp.buffer.length, salt, kNationalMacBytes,
                                  1, kIterations, sbox, &key) != QMK_OK ||
                provider->ComputeHMAC(data.buffer.data, data.buffer.length, sbox, kZeroIV,
                                      key.bytes, mac) != QMK_OK)
                return QMK_E_PROVIDER;
        }
        rc = MakeMacData(kOidGost34311, mac, kNationalMacBytes, salt, kNationalMacBytes,
                         &macData);
    } else {
        IIntlCSP* provider = nullptr;
        rc = IntlMacProvider(&provider);
        if (rc != QMK_OK) return rc;
        uint8_t salt[kStandardMacBytes] = {};
        uint8_t mac[kStandardMacBytes] = {};
        // The provider derives the key and computes the MAC in one call, so no key appears here.
        // The 1 asks for a new salt, which comes back in `salt`.
        if (provider->ComputePKCS12Mac(data.buffer.data, data.buffer.length, bmp.buffer.data,
                                       bmp.buffer.length, salt, kStandardMacBytes, 1, kIterations,
                                       mac) != QMK_OK)
            return QMK_E_PROVIDER;
        rc = MakeMacData(kOidSha1, mac, kStandardMacBytes, salt, kStandardMacBytes, &macData);
    }
    return rc != QMK_OK ? rc
                        : SetMacData(static_cast<IPKCS12MacData*>(macData.Get()));
}

// Checks the stored MAC against `password`. The stored digest algorithm picks the form, so the
// caller does not name it. The answer is 11 when there is no MAC, 259 for an unknown digest or
// malformed fields, and 10 when the check fails.
uint32_t UAPFX::VerifyMac(const char* password) {
    if (password == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    // Calls the base class by name because this class's own HasMacData answers as HasMac, which
    // hides a MAC with an unknown digest. Through that one, such a file would give 11 here instead
    // of 259.
    uint32_t rc = PKCS12PFX::HasMacData(&present);
    if (rc == QMK_OK && present == 0) rc = QMK_E_ABSENT;
    Ref<IPKCS12MacData> macData;
    if (rc == QMK_OK) rc = GetMacData(macData.Out());
    Ref<IX509Algorithm> algorithm;
    uint32_t length = 0;
    if (rc == QMK_OK) rc = macData->GetMac(nullptr, &length, algorithm.Out());
    char oid[kIdentifierTextSize] = {};
    if (rc == QMK_OK) rc = ReadAlgorithmOID(algorithm.Get(), oid);
    if (rc != QMK_OK) return rc;
    const bool national = std::strcmp(oid, kOidGost34311) == 0;
    if (!national && std::strcmp(oid, kOidSha1) != 0) return QMK_E_ENCODING;
    FreedBuffer data;
    rc = EncodeAuthenticatedSafe(&data.buffer);
    FreedBuffer bmp;
    if (rc == QMK_OK) rc = frame::AnsiToBMPBuffer(password, &bmp.buffer, true);
    if (rc != QMK_OK) return rc;
    StoredMac stored;
    if (!national) {
        IIntlCSP* provider = nullptr;
        rc = IntlMacProvider(&provider);
        if (rc == QMK_OK) rc = ReadStoredMac(macData.Get(), kStandardMacBytes, &stored);
        if (rc != QMK_OK) return rc;
        return provider->VerifyPKCS12Mac(data.buffer.data, data.buffer.length, bmp.buffer.data,
                                         bmp.buffer.length, stored.salt.data(),
                                         static_cast<uint32_t>(stored.salt.size()),
                                         static_cast<uint32_t>(stored.iterations),
                                         stored.mac.data()) == QMK_OK
                   ? QMK_OK
                   : QMK_E_PROVIDER;
    }
    // Takes the provider steps one by one instead of calling NationalMacProvider: the stored
    // fields are read between the capability check and the S-box, so a malformed MacData answers
    // 259 before a refused S-box can answer 10.
    IUACSP* provider = frame::NationalProvider();
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
    rc = provider == nullptr ? QMK_E_ABSENT : QMK_OK;
    if (rc == QMK_OK) {
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        point.L = QMK_UACSP_CAP_PASSWORD;
        if (provider->QueryCapability(&curve, &point, nullptr, nullptr) != QMK_OK)
            rc = QMK_E_NOTSUPPORTED;
    }
    if (rc == QMK_OK) rc = ReadStoredMac(macData.Get(), kNationalMacBytes, &stored);
    if (rc != QMK_OK) return rc;
    IUACSPParams* params = UACSPParamsOf(provider);
    if (params == nullptr || !params->GetDefaultSBox(0, sbox)) return QMK_E_PROVIDER;
    UACSPCtxGuard guard(provider, nullptr, true, true);
    const uint32_t saltLength = static_cast<uint32_t>(stored.salt.size());
    // One attempt with the password and salt cut to at most `cut` bytes.
    auto attempt = [&](uint32_t cut) {
        MacKey key;
        // With a cut of 32, a 42-byte BMPString password is used as its first 32 bytes while an
        // 8-byte salt stays whole. A cut of UINT32_MAX shortens neither.
        const uint32_t passwordLength = bmp.buffer.length < cut ? bmp.buffer.length : cut;
        const uint32_t usedSalt = saltLength < cut ? saltLength : cut;
        // The 0 keeps the stored salt as it is; generating a new one would derive a different key.
        if (DeriveNationalKey(guard, bmp.buffer, passwordLength, stored.salt.data(), usedSalt, 0,
                              static_cast<uint32_t>(stored.iterations), sbox, &key) != QMK_OK)
            return QMK_E_PROVIDER;
        return provider->VerifyHMAC(data.buffer.data, data.buffer.length, sbox, kZeroIV,
                                    key.bytes, stored.mac.data()) == QMK_OK
                   ? QMK_OK
                   : QMK_E_PROVIDER;
    };
    // An attempt reports a provider error and a mismatch alike as 10, so either one leads on to
    // the shortened form.
    if (attempt(UINT32_MAX) == QMK_OK) return QMK_OK;
    // Older software cut the password and the salt to 32 bytes each.
    if (bmp.buffer.length <= kNationalMacBytes && saltLength <= kNationalMacBytes)
        return QMK_E_PROVIDER;
    // Reached only when the password or the salt is longer than 32 bytes; otherwise the cut would
    // change nothing and this would repeat the first attempt at the full cost of the iterations.
    return attempt(kNationalMacBytes);
}

// Reports a MAC only when VerifyMac knows its digest, so 1 means the file has a MAC that can be
// tried, not that it is valid. When the algorithm cannot be read, the error is returned and
// `*present` should not be used.
uint32_t UAPFX::HasMac(int32_t* present) {
    uint32_t rc = PKCS12PFX::HasMacData(present);
    if (rc != QMK_OK || present == nullptr || *present == 0) return rc;
    Ref<IPKCS12MacData> macData;
    rc = GetMacData(macData.Out());
    Ref<IX509Algorithm> algorithm;
    uint32_t length = 0;
    if (rc == QMK_OK) rc = macData->GetMac(nullptr, &length, algorithm.Out());
    char oid[kIdentifierTextSize] = {};
    if (rc == QMK_OK) rc = ReadAlgorithmOID(algorithm.Get(), oid);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidGost34311) != 0 && std::strcmp(oid, kOidSha1) != 0) *present = 0;
    return QMK_OK;
}

}  // namespace qmk::national
