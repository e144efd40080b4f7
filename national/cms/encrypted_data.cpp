/*
 * Encrypts and decrypts data under a password, with the national PBES2 scheme or one of two PKCS
 * #12 schemes. Encryption records the salt, iteration count and other parameters in the stored
 * content encryption algorithm, and decryption reads them back to derive the same key, so that
 * algorithm must be in place first. Streamed PBES2 runs as init, updates, final and shares state_
 * and direction_; the one-call methods keep their cipher state local. The resulting bytes go back
 * to the caller in its own or a new buffer and are not put into the structure here.
 */
#include "national/cms/encrypted_data.h"

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/csp_access.h"
#include "frame/root.h"
#include "frame/wipe.h"
#include "national/params/algorithm_id.h"
#include "national/params/ctx_guard.h"
#include "national/params/pbe_params.h"
#include "qmk/csp_records.h"
#include "qmk/national_params.h"
#include "structures/oids.h"
#include "structures/pattern/structure.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/pkcs/pfx.h"

namespace qmk::national {

namespace {

constexpr uint32_t kSaltBytes = 32;       // PBES2 salt the library writes
constexpr uint32_t kPKCS12SaltBytes = 8;  // PKCS #12 salt the library writes
constexpr uint32_t kBlockBytes = 8;       // Triple-DES and RC2 block
constexpr uint32_t kRC2KeyBytes = 5;      // 40 bits
// Used for new encryptions and written into their parameters. Decryption takes the count from the
// stored parameters, so another value here leaves existing data readable, provided it stays within
// the range CheckIterations accepts.
constexpr uint32_t kIterations = 10000;
constexpr uint32_t kDefaultSBox = 0;
// Both OpenEncrypt and OpenDecrypt hand this to the key derivation; the two must pass the same
// bytes or the keys differ.
constexpr uint8_t kZeroIV[QMK_GOST_HASH_BYTES] = {};

// A library buffer freed (and wiped) when it goes, unless handed on.
class HeldBuffer {
public:
    HeldBuffer() = default;
    ~HeldBuffer() { frame::FreeBuffer(&buffer_); }
    // A copy would free the same memory a second time.
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    ByteBuffer* Out() { return &buffer_; }
    const ByteBuffer& Get() const { return buffer_; }
    // Ownership passes to the caller. The member is emptied so that the destructor no longer frees
    // the bytes just handed out.
    ByteBuffer Detach() {
        const ByteBuffer held = buffer_;
        buffer_ = ByteBuffer{0, nullptr};
        return held;
    }

private:
    ByteBuffer buffer_{0, nullptr};
};

// A derived key, wiped when it goes.
struct DerivedKey {
    uint8_t bytes[QMK_GOST_KEY_BYTES] = {};
    ~DerivedKey() { SecureWipe(bytes, sizeof bytes); }
};

bool ValidBuffer(const ByteBuffer* buffer) {
    // An empty buffer may have a null pointer: length 0 with null passes, length 5 with null does
    // not.
    return buffer != nullptr && (buffer->data != nullptr || buffer->length == 0);
}

// Iteration counts read from a file: 259 outside 1..10,000,000, so that a
// crafted file cannot hold the processor.
uint32_t CheckIterations(int32_t iterations) {
    // The lower bound also makes the later casts to uint32_t harmless: a negative count such as -1
    // would otherwise become 4294967295 rounds.
    return iterations >= 1 && iterations <= structures::kMaxIterationCount ? QMK_OK
                                                                           : QMK_E_ENCODING;
}

// The national provider when it offers the password capability: 11
// without one, 9 when it refuses.
uint32_t NationalPasswordProvider(IUACSP** out) {
    *out = frame::NationalProvider();
    if (*out == nullptr) return QMK_E_ABSENT;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // The query has no argument of its own for the capability, so its code travels in the L field
    // of an otherwise empty point record.
    point.L = QMK_UACSP_CAP_PASSWORD;
    return (*out)->QueryCapability(&curve, &point, nullptr, nullptr) == QMK_OK
               ? QMK_OK
               : QMK_E_NOTSUPPORTED;
}

// The same for the international provider's PKCS #12 schemes.
uint32_t IntlPasswordProvider(IIntlCSP** out) {
    *out = frame::IntlProvider();
    if (*out == nullptr) return QMK_E_ABSENT;
    const uint64_t code = QMK_INTLCSP_CAP_PASSWORD;
    return (*out)->QueryCapability(&code, nullptr, nullptr) == QMK_OK ? QMK_OK
                                                                      : QMK_E_NOTSUPPORTED;
}

// The provider's default S-box, which every PBES2 key derivation uses.
uint32_t DefaultSBox(IUACSP* provider, uint8_t* sbox) {
    IUACSPParams* params = UACSPParamsOf(provider);
    // GetDefaultSBox reports success as a non-zero value, unlike the calls here that return
    // QMK_OK, so its result is tested as a boolean.
    return params != nullptr && params->GetDefaultSBox(kDefaultSBox, sbox) ? QMK_OK
                                                                           : QMK_E_PROVIDER;
}

const char* PKCS12Oid(UAEncryptedData::PKCS12Cipher cipher) {
    // The same mapping names the scheme on encryption and checks it on decryption, so the two
    // cannot drift apart.
    return cipher == UAEncryptedData::PKCS12Cipher::kTripleDES ? kOidPbeSha1TripleDes
                                                               : kOidPbeSha1Rc2_40;
}

// A new buffer holding a copy of `data` with room for `capacity` bytes.
uint32_t CopyInto(const ByteBuffer& data, uint32_t capacity, HeldBuffer* out) {
    // The capacity may exceed the data: 10 bytes with capacity 16 give a 16-byte allocation whose
    // length is then set to 10. The capacity must not be below data.length, since the copy does
    // not check it.
    if (frame::AllocBuffer(out->Out(), capacity) != QMK_OK) return QMK_E_OUTOFMEMORY;
    // Empty data may have a null pointer, which memcpy does not accept even for zero bytes.
    if (data.length != 0) std::memcpy(out->Out()->data, data.data, data.length);
    out->Out()->length = data.length;
    return QMK_OK;
}

}  // namespace

UAEncryptedData::~UAEncryptedData() {
    CloseStream();
}

uint32_t UAEncryptedData::GetEncryptedContent(ByteBuffer* out) {
    // The lambda adapts the base's pointer-and-length read to the helper, which makes the buffer
    // the caller receives.
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return CMSEncryptedData::GetEncryptedContent(buf, length);
    });
}

uint32_t UAEncryptedData::SetEncryptedContent(const ByteBuffer* in) {
    if (!ValidBuffer(in)) return QMK_E_INVALIDARG;
    return CMSEncryptedData::SetEncryptedContent(in->data, in->length);
}

uint32_t UAEncryptedData::AppendEncryptedContent(const ByteBuffer* in) {
    if (!ValidBuffer(in)) return QMK_E_INVALIDARG;
    return CMSEncryptedData::AppendEncryptedContent(in->data, in->length);
}

uint32_t UAEncryptedData::StoredAlgorithmOID(char* oid) {
    Ref<IX509Algorithm> algorithm;
    const uint32_t rc = GetContentEncryptionAlgorithm(algorithm.Out());
    // The caller's array needs kIdentifierTextSize characters, as no size is passed along.
    return rc != QMK_OK ? rc : ReadAlgorithmOID(algorithm.Get(), oid);
}

// ---- PBES2 ----

uint32_t UAEncryptedData::OpenEncrypt(const uint8_t* sbox, const uint8_t* password,
                                      uint32_t length, uint64_t* state) {
    IUACSP* provider = nullptr;
    uint32_t rc = NationalPasswordProvider(&provider);
    if (rc != QMK_OK) return rc;
    uint8_t defaultSBox[QMK_GOST_SBOX_BYTES] = {};
    // Two S-boxes are in play: the provider's default one for deriving the key and the caller's
    // for the cipher. The parameters record the caller's alone, so decryption depends on the
    // provider still having the same default.
    if (DefaultSBox(provider, defaultSBox) != QMK_OK) return QMK_E_PROVIDER;
    UACSPCtxGuard guard(provider, nullptr, true, true);
    if (!guard.Active()) return QMK_E_PROVIDER;
    // Salt and IV go in empty and are recorded after the calls, so the provider has to fill them.
    // The 1 passed with them stands where OpenDecrypt passes 0 along with the stored salt.
    uint8_t salt[kSaltBytes] = {};
    uint8_t iv[QMK_GOST_IV_BYTES] = {};
    {
        // The inner block wipes the key as soon as the cipher state is set up; the parameter work
        // below does not need it.
        DerivedKey key;
        if (guard.Call(UACSPOps::kDerivePBKDF2Key, password, length, salt, kSaltBytes, 1,
                       kIterations, defaultSBox, kZeroIV, key.bytes) != QMK_OK ||
            guard.Call(UACSPOps::kInitEncrypt2, sbox, key.bytes, iv, 0, 1, state) != QMK_OK)
            return QMK_E_PROVIDER;
    }
    Ref<UAPBES2Params> params;
    rc = structures::MakeObject(&params);
    // These must be exactly the values used above, because decryption has no other source for
    // them. The algorithm is replaced last, once its parts have been built.
    if (rc == QMK_OK)
        rc = params->SetGOSTParams(salt, kSaltBytes, static_cast<int32_t>(kIterations), iv, sbox);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(kOidPbes2, params->Value(), &algorithm);
    if (rc == QMK_OK) rc = SetContentEncryptionAlgorithm(algorithm.Get());
    if (rc != QMK_OK) {
        // The cipher is already open at this point. The callers treat a failure as nothing opened
        // and would not close it, so it has to be closed here.
        provider->CloseEncrypt2(state);
        *state = 0;
    }
    return rc;
}

uint32_t UAEncryptedData::OpenDecrypt(const uint8_t* password, uint32_t length,
                                      uint64_t* state) {
    IUACSP* provider = nullptr;
    uint32_t rc = NationalPasswordProvider(&provider);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = GetContentEncryptionAlgorithm(algorithm.Out());
    Ref<IUAPBES2Params> params;
    // The stored parameters are parsed as the national PBES2 structure; parameters of another form
    // end the chain with the reader's code.
    if (rc == QMK_OK)
        rc = algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                        QMK_IID_IUAPBES2Params, params.Out());
    // The salt length comes from the parameters and need not be the 32 bytes written by
    // OpenEncrypt, so the array has the largest permitted size.
    uint8_t salt[QMK_PBE_SALT_MAX_BYTES] = {};
    int32_t saltLength = 0, iterations = 0;
    uint8_t iv[QMK_GOST_IV_BYTES] = {};
    uint8_t cipherSBox[QMK_GOST_SBOX_BYTES] = {};
    if (rc == QMK_OK) rc = params->GetGOSTParams(salt, &saltLength, &iterations, iv, cipherSBox);
    // The count has to be checked before the derivation below, whose running time grows with it.
    if (rc == QMK_OK) rc = CheckIterations(iterations);
    if (rc != QMK_OK) return rc;
    uint8_t defaultSBox[QMK_GOST_SBOX_BYTES] = {};
    if (DefaultSBox(provider, defaultSBox) != QMK_OK) return QMK_E_PROVIDER;
    UACSPCtxGuard guard(provider, nullptr, true, true);
    DerivedKey key;
    // Derivation gives a key for any password, so success here does not show that the password was
    // right.
    if (guard.Call(UACSPOps::kDerivePBKDF2Key, password, length, salt,
                   static_cast<uint32_t>(saltLength), 0, static_cast<uint32_t>(iterations),
                   defaultSBox, kZeroIV, key.bytes) != QMK_OK ||
        provider->InitDecrypt2(cipherSBox, key.bytes, iv, state) != QMK_OK)
        return QMK_E_PROVIDER;
    return QMK_OK;
}

uint32_t UAEncryptedData::CloseStream() {
    if (direction_ == Direction::kNone) return QMK_OK;
    IUACSP* provider = frame::NationalProvider();
    // A provider that is gone by now counts as a failed close. This code does not reach the
    // caller: whatever went wrong is returned as QMK_E_PROVIDER.
    uint32_t rc = QMK_E_ABSENT;
    if (provider != nullptr)
        rc = direction_ == Direction::kEncrypt ? provider->CloseEncrypt2(&state_)
                                               : provider->CloseDecrypt2(&state_);
    // State and direction are reset even when the close failed, so the same state is never closed
    // twice and the object can start a new stream.
    state_ = 0;
    direction_ = Direction::kNone;
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UAEncryptedData::InitEncryptPBES2(const uint8_t* sbox, const uint8_t* password,
                                           uint32_t length) {
    // An empty password may come as a null pointer with length 0.
    if (sbox == nullptr || (password == nullptr && length != 0)) return QMK_E_INVALIDARG;
    // A stream left open would keep its provider state for ever.
    CloseStream();
    // If opening fails, direction_ stays kNone after the close above, and EncryptUpdate and
    // EncryptFinal refuse to run. The earlier stream is gone in that case too.
    const uint32_t rc = OpenEncrypt(sbox, password, length, &state_);
    if (rc == QMK_OK) direction_ = Direction::kEncrypt;
    return rc;
}

uint32_t UAEncryptedData::InitDecryptPBES2(const uint8_t* password, uint32_t length) {
    if (password == nullptr && length != 0) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize] = {};
    uint32_t rc = StoredAlgorithmOID(oid);
    // The scheme is checked before CloseStream, so a structure with another algorithm leaves a
    // stream that is still open untouched.
    if (rc == QMK_OK && std::strcmp(oid, kOidPbes2) != 0) rc = QMK_E_ENCODING;
    if (rc != QMK_OK) return rc;
    CloseStream();
    rc = OpenDecrypt(password, length, &state_);
    if (rc == QMK_OK) direction_ = Direction::kDecrypt;
    return rc;
}

uint32_t UAEncryptedData::EncryptUpdate(ByteBuffer* data) {
    // The direction check keeps a state opened for decryption, or none at all, from reaching the
    // encrypting call.
    if (!ValidBuffer(data) || direction_ != Direction::kEncrypt) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // The bytes are replaced in place and the length stays the same. state_ carries over from one
    // call to the next, so the pieces must come in their order. A failure leaves the stream open
    // until a final, a new init or the destructor closes it.
    return provider->EncryptUpdate2(data->data, data->length, &state_) == QMK_OK ? QMK_OK
                                                                                  : QMK_E_PROVIDER;
}

uint32_t UAEncryptedData::DecryptUpdate(ByteBuffer* data) {
    if (!ValidBuffer(data) || direction_ != Direction::kDecrypt) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    // Works in place like EncryptUpdate. The pieces need not be cut as they were on encryption as
    // far as this class is concerned, but they must follow in the same order.
    return provider->DecryptUpdate2(data->data, data->length, &state_) == QMK_OK ? QMK_OK
                                                                                  : QMK_E_PROVIDER;
}

uint32_t UAEncryptedData::EncryptFinal() {
    // CloseStream reports success when nothing is open, so the direction is tested first; a second
    // final call therefore gives QMK_E_INVALIDARG. No further output comes from this step.
    return direction_ == Direction::kEncrypt ? CloseStream() : QMK_E_INVALIDARG;
}

uint32_t UAEncryptedData::DecryptFinal() {
    return direction_ == Direction::kDecrypt ? CloseStream() : QMK_E_INVALIDARG;
}

// Replaces the caller's bytes with the ciphertext. It also replaces the stored algorithm, so
// ciphertext made earlier with this object needs the algorithm that was stored then.
uint32_t UAEncryptedData::EncryptPBES2(const uint8_t* sbox, const char* password,
                                       ByteBuffer* data) {
    if (sbox == nullptr || password == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    uint64_t state = 0;
    {
        // The inner block frees the converted password before the data is processed.
        HeldBuffer utf8;
        uint32_t rc = frame::AnsiToUTF8Buffer(password, utf8.Out(), false);
        if (rc == QMK_OK) rc = OpenEncrypt(sbox, utf8.Get().data, utf8.Get().length, &state);
        if (rc != QMK_OK) return rc;
    }
    // No null check is needed: OpenEncrypt has just succeeded with this provider.
    IUACSP* provider = frame::NationalProvider();
    const uint32_t update = provider->EncryptUpdate2(data->data, data->length, &state);
    // The close runs even after a failed update, since the local state would otherwise stay open
    // in the provider.
    const uint32_t close = provider->CloseEncrypt2(&state);
    return update == QMK_OK && close == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UAEncryptedData::DecryptPBES2(const char* password, const ByteBuffer* data,
                                       ByteBuffer* out) {
    // The arguments are not checked here; DecryptWithPassword has done that before it calls this
    // method.
    HeldBuffer utf8;
    uint32_t rc = frame::AnsiToUTF8Buffer(password, utf8.Out(), false);
    HeldBuffer copy;
    // Decryption works in place, so it runs on a copy and the caller's ciphertext stays as it was.
    // On failure the copy goes with its holder and out remains empty.
    if (rc == QMK_OK) rc = CopyInto(*data, data->length, &copy);
    uint64_t state = 0;
    if (rc == QMK_OK) rc = OpenDecrypt(utf8.Get().data, utf8.Get().length, &state);
    if (rc != QMK_OK) return rc;
    IUACSP* provider = frame::NationalProvider();
    const uint32_t update = provider->DecryptUpdate2(copy.Out()->data, data->length, &state);
    const uint32_t close = provider->CloseDecrypt2(&state);
    if (update != QMK_OK || close != QMK_OK) return QMK_E_PROVIDER;
    *out = copy.Detach();
    return QMK_OK;
}

uint32_t UAEncryptedData::DecryptWithPassword(const char* password, const ByteBuffer* data,
                                              ByteBuffer* out) {
    // out is emptied before the other checks, so after a failure the caller finds no stale pointer
    // in it. It must not be the same record as data, which would be emptied with it.
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    if (password == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize] = {};
    const uint32_t rc = StoredAlgorithmOID(oid);
    if (rc != QMK_OK) return rc;
    // The stored identifier picks the scheme, so the caller need not know which one was used. An
    // identifier outside these three gives QMK_E_ENCODING.
    if (std::strcmp(oid, kOidPbes2) == 0) return DecryptPBES2(password, data, out);
    if (std::strcmp(oid, kOidPbeSha1TripleDes) == 0)
        return DecryptPKCS12(PKCS12Cipher::kTripleDES, password, data, out);
    if (std::strcmp(oid, kOidPbeSha1Rc2_40) == 0)
        return DecryptPKCS12(PKCS12Cipher::kRC2_40, password, data, out);
    return QMK_E_ENCODING;
}

// ---- PKCS #12 ----

uint32_t UAEncryptedData::EncryptPKCS12(PKCS12Cipher cipher, const char* password,
                                        const ByteBuffer* data, ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    if (password == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    // Room for the padding: at most one block more.
    if (data->length > UINT32_MAX - kBlockBytes) return QMK_E_INVALIDARG;
    HeldBuffer bmp;
    // PKCS #12 derives its key from the password as a BMPString with the terminating zero
    // character, so "ab" becomes 00 61 00 62 00 00. The PBES2 methods use UTF-8 and pass false
    // here.
    uint32_t rc = frame::AnsiToBMPBuffer(password, bmp.Out(), true);
    IIntlCSP* provider = nullptr;
    if (rc == QMK_OK) rc = IntlPasswordProvider(&provider);
    // Rounds down to whole blocks and adds one: 10 bytes give 8 + 8 = 16, and 16 bytes give 16 + 8
    // = 24, because padding adds a full block when the data already fills its last one.
    const uint32_t capacity = (data->length & ~(kBlockBytes - 1)) + kBlockBytes;
    HeldBuffer buffer;
    if (rc == QMK_OK) rc = CopyInto(*data, capacity, &buffer);
    if (rc != QMK_OK) return rc;
    uint8_t salt[kPKCS12SaltBytes] = {};
    // Goes in as the plaintext length and comes back as the padded one, for example 10 and then
    // 16.
    uint32_t length = data->length;
    const ByteBuffer& pw = bmp.Get();
    rc = cipher == PKCS12Cipher::kTripleDES
             ? provider->EncryptPKCS12TDES(buffer.Out()->data, &length, capacity, pw.data,
                                           pw.length, salt, kPKCS12SaltBytes, 1, kIterations)
             : provider->EncryptPKCS12RC2(buffer.Out()->data, &length, capacity, kRC2KeyBytes,
                                          pw.data, pw.length, salt, kPKCS12SaltBytes, 1,
                                          kIterations);
    // The provider's length indexes our buffer: beyond its capacity it failed.
    if (rc != QMK_OK || length > capacity) return QMK_E_PROVIDER;
    // The algorithm is recorded only after the encryption succeeded, so a provider failure leaves
    // the earlier one in place. If recording fails, the ciphertext is dropped and out stays empty.
    Ref<structures::PKCS12PBEParams> params;
    rc = structures::MakeObject(&params);
    if (rc == QMK_OK) rc = params->SetSalt(salt, kPKCS12SaltBytes);
    if (rc == QMK_OK) rc = params->SetIterations(static_cast<int32_t>(kIterations));
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(PKCS12Oid(cipher), params->Value(), &algorithm);
    if (rc == QMK_OK) rc = SetContentEncryptionAlgorithm(algorithm.Get());
    if (rc != QMK_OK) return rc;
    buffer.Out()->length = length;
    *out = buffer.Detach();
    return QMK_OK;
}

uint32_t UAEncryptedData::DecryptPKCS12(PKCS12Cipher cipher, const char* password,
                                        const ByteBuffer* data, ByteBuffer* out) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetContentEncryptionAlgorithm(algorithm.Out());
    // The scheme-specific methods name a cipher without looking at the structure, so the stored
    // algorithm has to be compared with it before its parameters are read.
    if (rc == QMK_OK && !IsAlgorithm(algorithm.Get(), PKCS12Oid(cipher))) rc = QMK_E_ENCODING;
    HeldBuffer bmp;
    if (rc == QMK_OK) rc = frame::AnsiToBMPBuffer(password, bmp.Out(), true);
    IIntlCSP* provider = nullptr;
    if (rc == QMK_OK) rc = IntlPasswordProvider(&provider);
    Ref<IPKCS12PBEParams> params;
    if (rc == QMK_OK)
        rc = algorithm->GetParametersAs(asn1::FactoryOf<structures::PKCS12PBEParams>(), 0,
                                        QMK_IID_IPKCS12PBEParams, params.Out());
    int32_t iterations = 0;
    // A count that does not even fit an int is out of bounds as well.
    if (rc == QMK_OK && params->GetIterations(&iterations) != QMK_OK) rc = QMK_E_ENCODING;
    if (rc == QMK_OK) rc = CheckIterations(iterations);
    uint32_t saltLength = 0;
    // The first call asks for the length alone and the second fills the vector, as a salt read
    // from a structure need not have the 8 bytes written here.
    if (rc == QMK_OK) rc = params->GetSalt(nullptr, &saltLength);
    std::vector<uint8_t> salt;
    if (rc == QMK_OK) {
        salt.resize(saltLength);
        rc = params->GetSalt(salt.data(), &saltLength);
    }
    HeldBuffer copy;
    if (rc == QMK_OK) rc = CopyInto(*data, data->length, &copy);
    if (rc != QMK_OK) return rc;
    // Goes in as the ciphertext length and comes back without the padding, for example 16 and then
    // 10.
    uint32_t length = data->length;
    const ByteBuffer& pw = bmp.Get();
    rc = cipher == PKCS12Cipher::kTripleDES
             ? provider->DecryptPKCS12TDES(copy.Out()->data, &length, pw.data, pw.length,
                                           salt.data(), saltLength,
                                           static_cast<uint32_t>(iterations))
             : provider->DecryptPKCS12RC2(copy.Out()->data, &length, kRC2KeyBytes, pw.data,
                                          pw.length, salt.data(), saltLength,
                                          static_cast<uint32_t>(iterations));
    // The result must fit the copy, which was allocated with data->length bytes; a greater length
    // would reach past its end.
    if (rc != QMK_OK || length > data->length) return QMK_E_PROVIDER;
    copy.Out()->length = length;
    *out = copy.Detach();
    return QMK_OK;
}

uint32_t UAEncryptedData::EncryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                                 ByteBuffer* out) {
    // EncryptPKCS12 checks the arguments and empties out itself, so nothing is done here first.
    return EncryptPKCS12(PKCS12Cipher::kTripleDES, password, data, out);
}

uint32_t UAEncryptedData::EncryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                              ByteBuffer* out) {
    return EncryptPKCS12(PKCS12Cipher::kRC2_40, password, data, out);
}

uint32_t UAEncryptedData::DecryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                                 ByteBuffer* out) {
    // DecryptPKCS12 dereferences data and writes out without checks, so its callers have to do
    // them: DecryptWithPassword, this method and the RC2 one below.
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    if (password == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    return DecryptPKCS12(PKCS12Cipher::kTripleDES, password, data, out);
}

uint32_t UAEncryptedData::DecryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                              ByteBuffer* out) {
    // Keep these checks in step with DecryptPKCS12TripleDES; the order matters too, as out has to
    // be known non-null before it is emptied.
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    if (password == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    return DecryptPKCS12(PKCS12Cipher::kRC2_40, password, data, out);
}

}  // namespace qmk::national
