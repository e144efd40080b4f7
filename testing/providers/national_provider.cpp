/*
 * Runs GOST 34.311 hashing, GOST 28147 ciphers, DSTU 4145 signatures and key agreement behind a
 * provider interface, logging each call. Most public methods are thin: they name a slot and pass
 * their arguments to a shared ...Slot helper, which records the inputs and runs a Do... worker
 * through the log's Call object, so that a test can inject a failure. Streams live in states_
 * under numeric handles and need the order init, update, then final or close. Methods that take a
 * null private key find a stored one through KeyFor. Decryptions that check a MAC write the
 * caller's buffer after the check succeeds.
 */
#include "providers/national_provider.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "providers/dstu4145.h"
#include "providers/gost.h"

namespace qmk::testing {
namespace {

using Call = CallLog::Call;
namespace slot = uacsp_slot;
namespace result = uacsp_result;

// Slot numbers are counted separately for each interface, so a call is identified by the pair of
// interface and number. In the slot list of the international provider, for example, 16 and 17
// occur in both interfaces.
constexpr ProviderInterface kMain = ProviderInterface::kMain;
constexpr ProviderInterface kSecond = ProviderInterface::kSecond;
// The limit is 1073741824, which still fits in a signed int, so the cast in DoRandom cannot change
// the value.
constexpr uint32_t kMaxLength = 1u << 30;  // refuse absurd lengths before touching memory

// The default S-box of the national standard, rows K1-K8.
constexpr uint8_t kDefaultRows[8][16] = {
    {0xA, 0x9, 0xD, 0x6, 0xE, 0xB, 0x4, 0x5, 0xF, 0x1, 0x3, 0xC, 0x7, 0x0, 0x8, 0x2},
    {0x8, 0x0, 0xC, 0x4, 0x9, 0x6, 0x7, 0xB, 0x2, 0x3, 0x1, 0xF, 0x5, 0xE, 0xA, 0xD},
    {0xF, 0x6, 0x5, 0x8, 0xE, 0xB, 0xA, 0x4, 0xC, 0x0, 0x3, 0x7, 0x2, 0x9, 0x1, 0xD},
    {0x3, 0x8, 0xD, 0x9, 0x6, 0xB, 0xF, 0x0, 0x2, 0x5, 0xC, 0xA, 0x4, 0xE, 0x1, 0x7},
    {0xF, 0x8, 0xE, 0x9, 0x7, 0x2, 0x0, 0xD, 0xC, 0x6, 0x1, 0x5, 0xB, 0x4, 0x3, 0xA},
    {0x2, 0x8, 0x9, 0x7, 0x5, 0xF, 0x0, 0xB, 0xC, 0x1, 0xD, 0xE, 0xA, 0x3, 0x6, 0x4},
    {0x3, 0x8, 0xB, 0x5, 0x6, 0x4, 0xE, 0xA, 0x2, 0xC, 0x1, 0x7, 0x9, 0xF, 0xD, 0x0},
    {0x1, 0x2, 0x3, 0xE, 0x6, 0xD, 0xB, 0x8, 0xF, 0xA, 0xC, 0x5, 0x7, 0x9, 0x0, 0x4},
};

// The nonce is one byte shorter than a cipher block. EncryptKDP and DecryptKDP copy it into a
// zeroed block buffer, so the last IV byte is 0 on both sides. Both must keep this rule or the
// decryption will not match.
constexpr size_t kKdpNonceBytes = 7;
// The UKM is used twice in the wrapping scheme: as hash input for the key-encryption key and
// directly as the CFB start value. It therefore has to stay as long as a GOST 28147 block, which
// is 8 bytes.
constexpr size_t kUkmBytes = 8;
// Length of the GOST MAC that is stored beside protected data. The decrypting methods compute it
// into a local buffer of exactly this size, so GostMac must not write more.
constexpr size_t kMacBytes = 4;

// Recording comes before the workers check their arguments, so null pointers do reach Buffer. The
// Call is returned so that the caller can chain its further arguments in the order it wants them
// logged.
Call& RecordCurve(Call& call, const DSTUCurveRecord* curve, const DSTUPointRecord* point) {
    return call.Buffer(curve, sizeof(DSTUCurveRecord)).Buffer(point, sizeof(DSTUPointRecord));
}

// The WithContext methods call this first, which makes the context the leading argument in their
// log entries. The bytes are logged whole, the same way KeyFor compares them.
Call& RecordContext(Call& call, const CSPContext* ctx) {
    return call.Buffer(ctx, sizeof(CSPContext));
}

// Folds two cases into one null result: a missing record and parameters that DstuCurve::Load does
// not accept. Callers test the pointer once and answer kBadArgument, or false in AgreedSecret, for
// both.
std::unique_ptr<DstuCurve> LoadCurve(const DSTUCurveRecord* curve, const DSTUPointRecord* point) {
    if (curve == nullptr || point == nullptr) return nullptr;
    return DstuCurve::Load(*curve, *point);
}

// Deleter for private scalars. BN_clear_free overwrites the number before it releases the memory,
// which a plain BN_free does not promise.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};

}  // namespace

// One open stream. The kind tells which pointer is set, and the other two stay null, so code must
// check the kind before it uses a pointer. Both CFB directions share cfb, with the direction fixed
// at construction. Gamma has a single kind because the same keystream operation encrypts and
// decrypts.
struct NationalProvider::State {
    enum class Kind { kHash, kGamma, kCfbEncrypt, kCfbDecrypt } kind;
    std::unique_ptr<Gost34311> hash;
    std::unique_ptr<GostGamma> gamma;
    std::unique_ptr<GostCfb> cfb;
};

// These two codes are offered from the start. A code that is absent from the map counts as not
// offered, so nothing has to be entered for the rest.
NationalProvider::NationalProvider() {
    capabilities_[QMK_UACSP_CAP_PASSWORD] = true;
    capabilities_[QMK_UACSP_CAP_KEY_CONTEXT] = true;
}

// The three key stores hold raw private and symmetric keys, so their bytes are overwritten before
// the containers release them. Open streams need no step here, because the map of unique pointers
// frees them.
NationalProvider::~NationalProvider() {
    if (ownKey_) Wipe(ownKey_->data(), ownKey_->size());
    for (auto& entry : contextKeys_) Wipe(entry.second.data(), entry.second.size());
    for (auto& entry : providerKeys_) Wipe(entry.second.data(), entry.second.size());
}

// The table is converted from its rows on the first call and kept in a function static, whose
// initialisation C++ makes thread-safe. The returned pointer stays valid until the program ends,
// and callers must not free it.
const uint8_t* NationalProvider::DefaultSBox() {
    static const auto sbox = [] {
        std::array<uint8_t, kGostSBoxBytes> s{};
        SBoxFromRows(kDefaultRows, s.data());
        return s;
    }();
    return sbox.data();
}

// Copies the full field-sized buffer, so the caller may discard its own afterwards. KeyFor falls
// back to this key when a call brings no key and its context has no binding.
void NationalProvider::SetOwnKey(const uint8_t privateKey[QMK_DSTU_FIELD_BYTES]) {
    Key76 key;
    std::memcpy(key.data(), privateKey, key.size());
    ownKey_ = key;
}

void NationalProvider::ClearOwnKey() {
    // Resetting the optional ends the value's lifetime without clearing its storage, so the wipe
    // has to come first.
    if (ownKey_) Wipe(ownKey_->data(), ownKey_->size());
    ownKey_.reset();
}

// Binds a key to the exact bytes of a context record; both are copied. Bindings are appended and
// KeyFor searches from the front, so the earliest binding for the same bytes is the one used.
void NationalProvider::BindContextKey(const CSPContext& ctx,
                                      const uint8_t privateKey[QMK_DSTU_FIELD_BYTES]) {
    Key76 key;
    std::memcpy(key.data(), privateKey, key.size());
    contextKeys_.emplace_back(ctx, key);
}

// Stores a symmetric key that EncryptKDP and DecryptKDP can use by number instead of by pointer.
// The number comes from the same counter as the stream handles, so a key and a stream do not share
// one.
uint64_t NationalProvider::AddProviderKey(const uint8_t key[QMK_GOST_KEY_BYTES]) {
    uint64_t handle = nextHandle_++;
    // Indexing the map creates the entry, and the copy then fills it.
    std::memcpy(providerKeys_[handle].data(), key, QMK_GOST_KEY_BYTES);
    return handle;
}

// A code switched off stays in the map as false, which QueryCapability treats the same as a
// missing code.
void NationalProvider::SetCapability(uint32_t code, bool offered) {
    capabilities_[code] = offered;
}

// Chooses the private key in a fixed order: the key given in the call, then the one bound to the
// context, then the own key. A context without a binding falls through to the own key. Null means
// that none exists, which the callers must handle. The result may point into this object's
// storage, so use it before changing the stored keys.
const uint8_t* NationalProvider::KeyFor(const CSPContext* ctx, const uint8_t* given) const {
    if (given != nullptr) return given;
    if (ctx != nullptr) {
        for (const auto& entry : contextKeys_)
            if (std::memcmp(&entry.first, ctx, sizeof(CSPContext)) == 0) return entry.second.data();
    }
    return ownKey_ ? ownKey_->data() : nullptr;
}

// Takes ownership of the stream and gives it a new number. The counter only moves forward, so the
// number of a closed stream is not handed out again and a stale copy of it finds nothing.
uint64_t NationalProvider::AddState(std::unique_ptr<State> state) {
    uint64_t handle = nextHandle_++;
    states_[handle] = std::move(state);
    return handle;
}

// Gives null both for a null handle pointer and for an unknown number. It does not look at the
// kind, so a hash handle passed to a cipher method is found here and has to be turned away by the
// caller.
NationalProvider::State* NationalProvider::FindState(const uint64_t* handle) {
    if (handle == nullptr) return nullptr;
    auto it = states_.find(*handle);
    return it == states_.end() ? nullptr : it->second.get();
}

// Closes a cipher stream of either mode and either direction, because the kind is compared with
// kHash alone. Hash streams are refused, as they end through HashFinal. On success the caller's
// handle becomes 0; on refusal it is left as it was.
uint32_t NationalProvider::CloseState(uint64_t* handle) {
    if (handle == nullptr) return result::kBadArgument;
    auto it = states_.find(*handle);
    if (it == states_.end() || it->second->kind == State::Kind::kHash) return result::kBadArgument;
    states_.erase(it);
    *handle = 0;
    return 0;
}

uint32_t NationalProvider::AddRef() {
    return ++refs_;
}
// The count stops at 1 and the object never deletes itself, so its lifetime belongs to whoever
// created it. From a count of 2, two calls both return 1.
uint32_t NationalProvider::Release() {
    return refs_ > 1 ? --refs_ : 1;
}

// Answers interface number 1 and takes a reference for the caller. For another number the output
// is set to null, so the caller does not keep an old pointer. The cast to IUACSP before the
// conversion to void is needed because a base class subobject can have a different address from
// the whole object.
uint32_t NationalProvider::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == 1) {
        *out = static_cast<IUACSP*>(this);
        AddRef();
        return 0;
    }
    *out = nullptr;
    return QMK_E_NOINTERFACE;
}

// --- random -----------------------------------------------------------------

uint32_t NationalProvider::DoRandom(uint8_t* out, uint32_t length) {
    // An empty request succeeds before the pointer is looked at, so null with length 0 is
    // accepted. Callers such as DoDerive rely on this for an empty salt.
    if (length == 0) return 0;
    if (out == nullptr || length > kMaxLength) return result::kBadArgument;
    // RAND_bytes reports success with exactly 1; 0 and negative values are failures, so a test for
    // non-zero would be wrong.
    return RAND_bytes(out, static_cast<int>(length)) == 1 ? 0 : result::kInternal;
}

// Shows the usual shape of a public method: open a Call for the slot, record the inputs, then give
// the work to Answer as a lambda. The output buffer is not recorded, since its contents have no
// meaning yet.
uint32_t NationalProvider::GenerateRandom(uint8_t* out, uint32_t length) {
    Call call(log_, kMain, slot::kGenerateRandom);
    call.Scalar(length);
    return call.Answer([&] { return DoRandom(out, length); });
}

// The context is recorded but has no influence on the random bytes.
uint32_t NationalProvider::GenerateRandomWithContext(const CSPContext* ctx, uint8_t* out,
                                                     uint32_t length) {
    Call call(log_, kMain, slot::kGenerateRandomWithContext);
    RecordContext(call, ctx).Scalar(length);
    return call.Answer([&] { return DoRandom(out, length); });
}

// --- hashing ------------------------------------------------------------------

uint32_t NationalProvider::Hash(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                                const uint8_t* iv, uint8_t* hash) {
    Call call(log_, kMain, slot::kHash);
    // Arguments are recorded before they are checked, so a rejected call still leaves its inputs
    // in the log.
    call.Scalar(length)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes);
    // An injected failure is answered before the arguments are checked and before an output is
    // written. A test therefore gets the code it asked for even with bad arguments, and its
    // buffers stay unchanged.
    if (call.Failing()) return call.Finish(call.Injected());
    // Null data is acceptable for an empty message, while the S-box, the starting value and the
    // output are needed even then.
    if ((data == nullptr && length != 0) || sbox == nullptr || iv == nullptr || hash == nullptr)
        return call.Finish(result::kBadArgument);
    Gost34311Hash(sbox, iv, data, length, hash);
    return call.Finish(0);
}

// Opens a hash stream with its own S-box and starting value. The caller's handle is written on
// success alone, so a refused call leaves an older value in place.
uint32_t NationalProvider::HashInit(const uint8_t* sbox, const uint8_t* iv, uint64_t* state) {
    Call call(log_, kMain, slot::kHashInit);
    call.Buffer(sbox, kGostSBoxBytes).Buffer(iv, kGostHashBytes);
    if (call.Failing()) return call.Finish(call.Injected());
    if (sbox == nullptr || iv == nullptr || state == nullptr)
        return call.Finish(result::kBadArgument);
    auto s = std::make_unique<State>();
    s->kind = State::Kind::kHash;
    s->hash = std::make_unique<Gost34311>(sbox, iv);
    *state = AddState(std::move(s));
    return call.Finish(0);
}

// Feeds one piece of the message, so repeated calls hash the pieces in order as one message. An
// empty piece is allowed. A cipher handle is rejected by its kind, because its hash pointer is
// null.
uint32_t NationalProvider::HashUpdate(const uint8_t* data, uint32_t length, uint64_t* state) {
    Call call(log_, kMain, slot::kHashUpdate);
    // The handle is read for the log before it is checked, hence the guard. A null pointer is
    // recorded as 0.
    call.Scalar(length).Scalar(state != nullptr ? *state : 0).Buffer(data, length);
    if (call.Failing()) return call.Finish(call.Injected());
    State* s = FindState(state);
    if (s == nullptr || s->kind != State::Kind::kHash || (data == nullptr && length != 0))
        return call.Finish(result::kBadArgument);
    s->hash->Update(data, length);
    return call.Finish(0);
}

// Finishes the hash and ends the stream. A null output is an error but still closes a valid
// stream, so the caller cannot try again with the same handle. An injected failure returns earlier
// and leaves the stream open.
uint32_t NationalProvider::HashFinal(uint8_t* hash, uint64_t* state) {
    Call call(log_, kMain, slot::kHashFinal);
    call.Scalar(state != nullptr ? *state : 0);
    if (call.Failing()) return call.Finish(call.Injected());
    State* s = FindState(state);
    if (s == nullptr || s->kind != State::Kind::kHash) return call.Finish(result::kBadArgument);
    uint32_t r = 0;
    if (hash != nullptr)
        s->hash->Final(hash);
    else
        r = result::kBadArgument;
    // The entry is removed by the number in the caller's variable, so this has to happen before
    // that variable is set to 0.
    states_.erase(*state);
    *state = 0;
    return call.Finish(r);
}

// Computes the keyed hash in one call, with no stream involved. The key length is not a parameter:
// exactly QMK_GOST_KEY_BYTES are read from the key pointer.
uint32_t NationalProvider::ComputeHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                                       const uint8_t* iv, const uint8_t* key, uint8_t* mac) {
    Call call(log_, kMain, slot::kComputeHMAC);
    call.Scalar(length)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES);
    if (call.Failing()) return call.Finish(call.Injected());
    if ((data == nullptr && length != 0) || sbox == nullptr || iv == nullptr || key == nullptr ||
        mac == nullptr)
        return call.Finish(result::kBadArgument);
    GostHmac(sbox, iv, key, QMK_GOST_KEY_BYTES, data, length, mac);
    return call.Finish(0);
}

// Recomputes the MAC from the data and compares it with the given one. A wrong MAC gives
// kMismatch, while missing arguments give kBadArgument, so a test can tell the two apart.
uint32_t NationalProvider::VerifyHMAC(const uint8_t* data, uint32_t length, const uint8_t* sbox,
                                      const uint8_t* iv, const uint8_t* key, const uint8_t* mac) {
    Call call(log_, kMain, slot::kVerifyHMAC);
    call.Scalar(length)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES)
        .Buffer(mac, kGostHashBytes);
    if (call.Failing()) return call.Finish(call.Injected());
    if ((data == nullptr && length != 0) || sbox == nullptr || iv == nullptr || key == nullptr ||
        mac == nullptr)
        return call.Finish(result::kBadArgument);
    uint8_t expected[kGostHashBytes];
    GostHmac(sbox, iv, key, QMK_GOST_KEY_BYTES, data, length, expected);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, which memcmp does not
    // promise.
    bool same = CRYPTO_memcmp(expected, mac, sizeof expected) == 0;
    // The expected value is the correct MAC for this data, so it is not left on the stack after a
    // failed comparison.
    Wipe(expected, sizeof expected);
    return call.Finish(same ? 0 : result::kMismatch);
}

// --- password-based derivation --------------------------------------------------

uint32_t NationalProvider::DoDerive(bool pkcs12, const uint8_t* password, uint32_t passwordLength,
                                    uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                    uint32_t iterations, const uint8_t* sbox, const uint8_t* iv,
                                    uint8_t* key) {
    // An empty password or salt may come with a null pointer. Zero iterations are refused, as are
    // lengths above kMaxLength.
    if ((password == nullptr && passwordLength != 0) || (salt == nullptr && saltLength != 0) ||
        sbox == nullptr || iv == nullptr || key == nullptr || iterations == 0 ||
        passwordLength > kMaxLength || saltLength > kMaxLength)
        return result::kBadArgument;
    // A generated salt goes into the caller's own buffer before the derivation reads it. The
    // caller thus gets back the salt that belongs to the key and can store it. With a salt length
    // of 0 nothing is generated and the derivation uses an empty salt.
    if (generateSalt != 0 && DoRandom(salt, saltLength) != 0) return result::kInternal;
    if (pkcs12)
        GostPkcs12Kdf(sbox, iv, password, passwordLength, salt, saltLength, 3, iterations, key,
                      QMK_GOST_KEY_BYTES);
    else
        GostPbkdf2(sbox, iv, password, passwordLength, salt, saltLength, iterations, key,
                   QMK_GOST_KEY_BYTES);
    return 0;
}

// Common body of the four derivation methods, which differ in slot number, context logging and the
// choice between PBKDF2 and PKCS #12. withContext is separate from ctx so that a WithContext call
// with a null context is still logged as having that argument. The context does not affect the
// derived key.
uint32_t NationalProvider::DeriveSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                      bool pkcs12, const uint8_t* password, uint32_t passwordLength,
                                      uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                      uint32_t iterations, const uint8_t* sbox, const uint8_t* iv,
                                      uint8_t* key) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    // When the salt is to be generated, the buffer is only an output, so null is recorded in place
    // of its old contents. The flag is cast to 32 bits first: -1 is recorded as 4294967295 and is
    // not sign-extended to 64 bits.
    call.Scalar(passwordLength)
        .Scalar(saltLength)
        .Scalar(static_cast<uint32_t>(generateSalt))
        .Scalar(iterations)
        .Buffer(password, passwordLength)
        .Buffer(generateSalt != 0 ? nullptr : salt, saltLength)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes);
    return call.Answer([&] {
        return DoDerive(pkcs12, password, passwordLength, salt, saltLength, generateSalt,
                        iterations, sbox, iv, key);
    });
}

uint32_t NationalProvider::DerivePBKDF2Key(const uint8_t* password, uint32_t passwordLength,
                                           uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                           uint32_t iterations, const uint8_t* sbox,
                                           const uint8_t* iv, uint8_t* key) {
    return DeriveSlot(slot::kDerivePBKDF2Key, false, nullptr, false, password, passwordLength, salt,
                      saltLength, generateSalt, iterations, sbox, iv, key);
}

uint32_t NationalProvider::DerivePKCS12Key(const uint8_t* password, uint32_t passwordLength,
                                           uint8_t* salt, uint32_t saltLength, int32_t generateSalt,
                                           uint32_t iterations, const uint8_t* sbox,
                                           const uint8_t* iv, uint8_t* key) {
    return DeriveSlot(slot::kDerivePKCS12Key, false, nullptr, true, password, passwordLength, salt,
                      saltLength, generateSalt, iterations, sbox, iv, key);
}

uint32_t NationalProvider::DerivePBKDF2KeyWithContext(const CSPContext* ctx,
                                                      const uint8_t* password,
                                                      uint32_t passwordLength, uint8_t* salt,
                                                      uint32_t saltLength, int32_t generateSalt,
                                                      uint32_t iterations, const uint8_t* sbox,
                                                      const uint8_t* iv, uint8_t* key) {
    return DeriveSlot(slot::kDerivePBKDF2KeyWithContext, true, ctx, false, password, passwordLength,
                      salt, saltLength, generateSalt, iterations, sbox, iv, key);
}

uint32_t NationalProvider::DerivePKCS12KeyWithContext(const CSPContext* ctx,
                                                      const uint8_t* password,
                                                      uint32_t passwordLength, uint8_t* salt,
                                                      uint32_t saltLength, int32_t generateSalt,
                                                      uint32_t iterations, const uint8_t* sbox,
                                                      const uint8_t* iv, uint8_t* key) {
    return DeriveSlot(slot::kDerivePKCS12KeyWithContext, true, ctx, true, password, passwordLength,
                      salt, saltLength, generateSalt, iterations, sbox, iv, key);
}

// --- GOST 28147 content ciphers -------------------------------------------------

uint32_t NationalProvider::DoOpenCipher(bool secondMode, bool decrypt, const uint8_t* sbox,
                                        uint8_t* key, bool generateKey, uint8_t* iv,
                                        bool generateIV, uint64_t* cipher) {
    // Key and IV must be present even when they are to be generated, because the generated bytes
    // are returned through these buffers.
    if (sbox == nullptr || key == nullptr || iv == nullptr || cipher == nullptr)
        return result::kBadArgument;
    // The key is drawn first, then the IV. If the second step fails, the key buffer has already
    // been overwritten, but no stream exists and the handle is unchanged.
    if (generateKey && DoRandom(key, QMK_GOST_KEY_BYTES) != 0) return result::kInternal;
    if (generateIV && DoRandom(iv, QMK_GOST_IV_BYTES) != 0) return result::kInternal;
    auto s = std::make_unique<State>();
    // The second mode is CFB, which needs its direction at construction. The first is gamma, where
    // the decrypt argument plays no part and both directions get the same kind of stream.
    if (secondMode) {
        s->kind = decrypt ? State::Kind::kCfbDecrypt : State::Kind::kCfbEncrypt;
        s->cfb = std::make_unique<GostCfb>(sbox, key, iv, decrypt);
    } else {
        s->kind = State::Kind::kGamma;
        s->gamma = std::make_unique<GostGamma>(sbox, key, iv);
    }
    *cipher = AddState(std::move(s));
    return 0;
}

// Transforms the data in place and advances the stream, so a long message can be passed in several
// calls. The handle must belong to the requested mode; otherwise the data stays untouched.
uint32_t NationalProvider::DoUpdate(bool secondMode, bool decrypt, uint8_t* data, uint32_t length,
                                    uint64_t* cipher) {
    State* s = FindState(cipher);
    if (s == nullptr || (data == nullptr && length != 0)) return result::kBadArgument;
    // The direction is not checked for gamma, so a stream opened for encryption can also be passed
    // to DecryptUpdate. It carries on from its current position in the keystream.
    if (!secondMode && s->kind == State::Kind::kGamma) {
        s->gamma->Process(data, length);
        return 0;
    }
    // CFB feeds the ciphertext back, and that is the output when encrypting but the input when
    // decrypting. The direction therefore has to match: an encrypting handle given to
    // DecryptUpdate2 ends in kBadArgument.
    State::Kind wanted = decrypt ? State::Kind::kCfbDecrypt : State::Kind::kCfbEncrypt;
    if (secondMode && s->kind == wanted) {
        s->cfb->Process(data, length);
        return 0;
    }
    // Reached by hash handles, by a handle of the other mode and by a CFB handle of the other
    // direction.
    return result::kBadArgument;
}

// Runs CFB over one whole message with a cipher object local to the call, so there is no handle to
// close. Separate calls do not continue each other.
uint32_t NationalProvider::DoOneCall2(bool decrypt, uint8_t* data, uint32_t length,
                                      const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                      bool generateIV) {
    if ((data == nullptr && length != 0) || sbox == nullptr || key == nullptr || iv == nullptr)
        return result::kBadArgument;
    // A generated IV is written to the caller's buffer, which is how the receiver can get it. This
    // happens for an empty message too.
    if (generateIV && DoRandom(iv, QMK_GOST_IV_BYTES) != 0) return result::kInternal;
    GostCfb cfb(sbox, key, iv, decrypt);
    cfb.Process(data, length);
    return 0;
}

// Lets a null handle pointer be logged as 0. The argument is evaluated twice, so pass a plain
// variable and no expression with side effects.
#define QMK_CIPHER_HANDLE(cipher) ((cipher) != nullptr ? *(cipher) : 0)

// Common body of the four methods that start encryption under a fresh content key. The key is an
// output here, so its buffer is not recorded. secondMode selects CFB for the names with a 2 and
// gamma for the others.
uint32_t NationalProvider::GenerateKeySlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                           bool secondMode, const uint8_t* sbox, uint8_t* key,
                                           uint8_t* iv, int32_t generateIV, uint64_t* cipher) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    // The IV is recorded if the caller supplied it. When one is generated the old buffer contents
    // mean nothing, so null is recorded.
    call.Scalar(static_cast<uint32_t>(generateIV))
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(generateIV != 0 ? nullptr : iv, QMK_GOST_IV_BYTES);
    return call.Answer([&] {
        return DoOpenCipher(secondMode, false, sbox, key, true, iv, generateIV != 0, cipher);
    });
}

uint32_t NationalProvider::GenerateKeyAndInitEncrypt(const uint8_t* sbox, uint8_t* key, uint8_t* iv,
                                                     int32_t generateIV, uint64_t* cipher) {
    return GenerateKeySlot(slot::kGenerateKeyAndInitEncrypt, false, nullptr, false, sbox, key, iv,
                           generateIV, cipher);
}

uint32_t NationalProvider::GenerateKeyAndInitEncryptWithContext(const CSPContext* ctx,
                                                                const uint8_t* sbox, uint8_t* key,
                                                                uint8_t* iv, int32_t generateIV,
                                                                uint64_t* cipher) {
    return GenerateKeySlot(slot::kGenerateKeyAndInitEncryptWithContext, true, ctx, false, sbox, key,
                           iv, generateIV, cipher);
}

uint32_t NationalProvider::GenerateKeyAndInitEncrypt2(const uint8_t* sbox, uint8_t* key,
                                                      uint8_t* iv, int32_t generateIV,
                                                      uint64_t* cipher) {
    return GenerateKeySlot(slot::kGenerateKeyAndInitEncrypt2, false, nullptr, true, sbox, key, iv,
                           generateIV, cipher);
}

uint32_t NationalProvider::GenerateKeyAndInitEncrypt2WithContext(const CSPContext* ctx,
                                                                 const uint8_t* sbox, uint8_t* key,
                                                                 uint8_t* iv, int32_t generateIV,
                                                                 uint64_t* cipher) {
    return GenerateKeySlot(slot::kGenerateKeyAndInitEncrypt2WithContext, true, ctx, true, sbox, key,
                           iv, generateIV, cipher);
}

// Common body of the four methods that open a decrypting stream from a given key and IV. All three
// inputs are recorded, since none of them is generated here.
uint32_t NationalProvider::InitDecryptSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                           bool secondMode, const uint8_t* sbox, const uint8_t* key,
                                           const uint8_t* iv, uint64_t* cipher) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Buffer(sbox, kGostSBoxBytes).Buffer(key, QMK_GOST_KEY_BYTES).Buffer(iv, QMK_GOST_IV_BYTES);
    return call.Answer([&] {
        // DoOpenCipher takes writable pointers because it can generate a key and an IV. Both
        // generate flags are false here, so it does not write through them. The const_cast is
        // valid only while they stay false.
        return DoOpenCipher(secondMode, true, sbox, const_cast<uint8_t*>(key), false,
                            const_cast<uint8_t*>(iv), false, cipher);
    });
}

uint32_t NationalProvider::InitDecrypt(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                                       uint64_t* cipher) {
    return InitDecryptSlot(slot::kInitDecrypt, false, nullptr, false, sbox, key, iv, cipher);
}

uint32_t NationalProvider::InitDecryptWithContext(const CSPContext* ctx, const uint8_t* sbox,
                                                  const uint8_t* key, const uint8_t* iv,
                                                  uint64_t* cipher) {
    return InitDecryptSlot(slot::kInitDecryptWithContext, true, ctx, false, sbox, key, iv, cipher);
}

uint32_t NationalProvider::InitDecrypt2(const uint8_t* sbox, const uint8_t* key, const uint8_t* iv,
                                        uint64_t* cipher) {
    return InitDecryptSlot(slot::kInitDecrypt2, false, nullptr, true, sbox, key, iv, cipher);
}

// Opens a CFB encryption stream under the caller's key, where GenerateKeySlot would create a new
// one. The reserved value is logged and otherwise ignored.
uint32_t NationalProvider::InitEncrypt2Slot(int slotNumber, bool withContext, const CSPContext* ctx,
                                            const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                            int32_t reserved, int32_t generateIV,
                                            uint64_t* cipher) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Scalar(static_cast<uint32_t>(reserved))
        .Scalar(static_cast<uint32_t>(generateIV))
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES)
        .Buffer(generateIV != 0 ? nullptr : iv, QMK_GOST_IV_BYTES);
    return call.Answer([&] {
        // The key flag is false, so the const key is only read. The IV may be written, and its
        // parameter is not const for that reason.
        return DoOpenCipher(true, false, sbox, const_cast<uint8_t*>(key), false, iv,
                            generateIV != 0, cipher);
    });
}

uint32_t NationalProvider::InitEncrypt2(const uint8_t* sbox, const uint8_t* key, uint8_t* iv,
                                        int32_t reserved, int32_t generateIV, uint64_t* cipher) {
    return InitEncrypt2Slot(slot::kInitEncrypt2, false, nullptr, sbox, key, iv, reserved,
                            generateIV, cipher);
}

uint32_t NationalProvider::InitEncrypt2WithContext(const CSPContext* ctx, const uint8_t* sbox,
                                                   const uint8_t* key, uint8_t* iv,
                                                   int32_t reserved, int32_t generateIV,
                                                   uint64_t* cipher) {
    return InitEncrypt2Slot(slot::kInitEncrypt2WithContext, true, ctx, sbox, key, iv, reserved,
                            generateIV, cipher);
}

// Common body of the streaming update methods. The data is recorded before it is transformed in
// place, so the log holds plaintext for encryption and ciphertext for decryption.
uint32_t NationalProvider::UpdateSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                      bool secondMode, bool decrypt, uint8_t* data, uint32_t length,
                                      uint64_t* cipher) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Scalar(length).Scalar(QMK_CIPHER_HANDLE(cipher)).Buffer(data, length);
    return call.Answer([&] { return DoUpdate(secondMode, decrypt, data, length, cipher); });
}

// Common body of the cipher close methods. Mode and direction are not passed on, so the slot
// number affects the log and failure injection but not which stream may be closed.
uint32_t NationalProvider::CloseSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                     uint64_t* cipher) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Scalar(QMK_CIPHER_HANDLE(cipher));
    return call.Answer([&] { return CloseState(cipher); });
}

uint32_t NationalProvider::EncryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kEncryptUpdate, false, nullptr, false, false, data, length, cipher);
}

uint32_t NationalProvider::EncryptUpdateWithContext(const CSPContext* ctx, uint8_t* data,
                                                    uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kEncryptUpdateWithContext, true, ctx, false, false, data, length,
                      cipher);
}

// Passes decrypt as true for symmetry with the second mode; DoUpdate does not use it for gamma
// streams.
uint32_t NationalProvider::DecryptUpdate(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kDecryptUpdate, false, nullptr, false, true, data, length, cipher);
}

uint32_t NationalProvider::DecryptUpdateWithContext(const CSPContext* ctx, uint8_t* data,
                                                    uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kDecryptUpdateWithContext, true, ctx, false, true, data, length,
                      cipher);
}

uint32_t NationalProvider::EncryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kEncryptUpdate2, false, nullptr, true, false, data, length, cipher);
}

uint32_t NationalProvider::DecryptUpdate2(uint8_t* data, uint32_t length, uint64_t* cipher) {
    return UpdateSlot(slot::kDecryptUpdate2, false, nullptr, true, true, data, length, cipher);
}

uint32_t NationalProvider::CloseEncrypt(uint64_t* cipher) {
    return CloseSlot(slot::kCloseEncrypt, false, nullptr, cipher);
}

uint32_t NationalProvider::CloseEncryptWithContext(const CSPContext* ctx, uint64_t* cipher) {
    return CloseSlot(slot::kCloseEncryptWithContext, true, ctx, cipher);
}

uint32_t NationalProvider::CloseDecrypt(uint64_t* cipher) {
    return CloseSlot(slot::kCloseDecrypt, false, nullptr, cipher);
}

uint32_t NationalProvider::CloseDecryptWithContext(const CSPContext* ctx, uint64_t* cipher) {
    return CloseSlot(slot::kCloseDecryptWithContext, true, ctx, cipher);
}

uint32_t NationalProvider::CloseEncrypt2(uint64_t* cipher) {
    return CloseSlot(slot::kCloseEncrypt2, false, nullptr, cipher);
}

uint32_t NationalProvider::CloseDecrypt2(uint64_t* cipher) {
    return CloseSlot(slot::kCloseDecrypt2, false, nullptr, cipher);
}

#undef QMK_CIPHER_HANDLE

uint32_t NationalProvider::Decrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                    const uint8_t* key, const uint8_t* iv) {
    Call call(log_, kMain, slot::kDecrypt2);
    call.Scalar(length)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES)
        .Buffer(iv, QMK_GOST_IV_BYTES);
    // The IV flag is false, so DoOneCall2 only reads through the pointer whose const is cast away.
    return call.Answer(
        [&] { return DoOneCall2(true, data, length, sbox, key, const_cast<uint8_t*>(iv), false); });
}

// Common body of the one-call CFB encryptions. The plaintext and the key are recorded before the
// data is overwritten with ciphertext. The reserved value is recorded and not used.
uint32_t NationalProvider::Encrypt2Slot(int slotNumber, bool withContext, const CSPContext* ctx,
                                        uint8_t* data, uint32_t length, const uint8_t* sbox,
                                        const uint8_t* key, uint8_t* iv, int32_t reserved,
                                        int32_t generateIV) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Scalar(length)
        .Scalar(static_cast<uint32_t>(reserved))
        .Scalar(static_cast<uint32_t>(generateIV))
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES)
        .Buffer(generateIV != 0 ? nullptr : iv, QMK_GOST_IV_BYTES);
    return call.Answer(
        [&] { return DoOneCall2(false, data, length, sbox, key, iv, generateIV != 0); });
}

uint32_t NationalProvider::Encrypt2(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                    const uint8_t* key, uint8_t* iv, int32_t reserved,
                                    int32_t generateIV) {
    return Encrypt2Slot(slot::kEncrypt2, false, nullptr, data, length, sbox, key, iv, reserved,
                        generateIV);
}

uint32_t NationalProvider::Encrypt2WithContext(const CSPContext* ctx, uint8_t* data,
                                               uint32_t length, const uint8_t* sbox,
                                               const uint8_t* key, uint8_t* iv, int32_t reserved,
                                               int32_t generateIV) {
    return Encrypt2Slot(slot::kEncrypt2WithContext, true, ctx, data, length, sbox, key, iv,
                        reserved, generateIV);
}

// --- key protection ----------------------------------------------------------------

uint32_t NationalProvider::EncryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                      const uint8_t* iv, uint8_t* value4, uint8_t* kdpData,
                                      uint32_t* kdpDataLength, uint64_t providerKey,
                                      const uint8_t* key) {
    Call call(log_, kMain, slot::kEncryptKDP);
    call.Scalar(length)
        .Scalar(providerKey)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes)
        .Buffer(key, QMK_GOST_KEY_BYTES);
    if (call.Failing()) return call.Finish(call.Injected());
    // A key given by pointer takes priority, and the handle is then not looked up. Without one, an
    // unknown handle leaves the material null, which the check below turns into kBadArgument.
    const uint8_t* material = key;
    if (material == nullptr) {
        auto it = providerKeys_.find(providerKey);
        if (it != providerKeys_.end()) material = it->second.data();
    }
    if ((data == nullptr && length != 0) || sbox == nullptr || iv == nullptr || value4 == nullptr ||
        kdpData == nullptr || kdpDataLength == nullptr || material == nullptr)
        return call.Finish(result::kBadArgument);
    // Only the first 7 bytes are filled with random data. The zero initialisation fixes the rest
    // of the block, which DecryptKDP sets up in the same way.
    uint8_t nonce[kGostBlockBytes] = {};
    if (DoRandom(nonce, kKdpNonceBytes) != 0) return call.Finish(result::kInternal);
    // The key-encryption key is the hash of the key material followed by the nonce: 32 + 7 = 39
    // bytes. A new nonce thus gives a new key for each call, even with the same material.
    uint8_t input[QMK_GOST_KEY_BYTES + kKdpNonceBytes], kek[QMK_GOST_KEY_BYTES];
    std::memcpy(input, material, QMK_GOST_KEY_BYTES);
    std::memcpy(input + QMK_GOST_KEY_BYTES, nonce, kKdpNonceBytes);
    Gost34311Hash(sbox, iv, input, sizeof input, kek);
    // The MAC covers the plaintext, so it must be computed before the next step encrypts the same
    // buffer in place. DecryptKDP checks it in the reverse order, after decrypting.
    GostMac(sbox, kek, data, length, value4);
    GostCfb cfb(sbox, kek, nonce, false);
    cfb.Process(data, length);
    // The nonce is public and travels with the ciphertext. 7 bytes are written whatever length is
    // reported: the value set through ReportKdpDataLength changes the number the caller sees, not
    // the data.
    std::memcpy(kdpData, nonce, kKdpNonceBytes);
    *kdpDataLength = reportedKdpDataLength_.value_or(kKdpNonceBytes);
    Wipe(input, sizeof input);
    Wipe(kek, sizeof kek);
    return call.Finish(0);
}

uint32_t NationalProvider::DecryptKDP(uint8_t* data, uint32_t length, const uint8_t* sbox,
                                      const uint8_t* iv, const uint8_t* value4,
                                      const uint8_t* kdpData, uint32_t kdpDataLength,
                                      uint64_t providerKey, const uint8_t* key) {
    Call call(log_, kMain, slot::kDecryptKDP);
    // The nonce is logged for at most 7 bytes, because the claimed length has not been checked
    // yet. With kdpDataLength 100, for instance, 7 bytes are read and the log still shows the
    // number 100.
    call.Scalar(length)
        .Scalar(kdpDataLength)
        .Scalar(providerKey)
        .Buffer(data, length)
        .Buffer(sbox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes)
        .Buffer(value4, kMacBytes)
        .Buffer(kdpData, std::min<uint32_t>(kdpDataLength, kKdpNonceBytes))
        .Buffer(key, QMK_GOST_KEY_BYTES);
    if (call.Failing()) return call.Finish(call.Injected());
    const uint8_t* material = key;
    if (material == nullptr) {
        auto it = providerKeys_.find(providerKey);
        if (it != providerKeys_.end()) material = it->second.data();
    }
    // The nonce length must be exactly 7. If EncryptKDP was told to report a different length and
    // the caller passes that on, the call ends here.
    if ((data == nullptr && length != 0) || sbox == nullptr || iv == nullptr || value4 == nullptr ||
        kdpData == nullptr || kdpDataLength != kKdpNonceBytes || material == nullptr)
        return call.Finish(result::kBadArgument);
    uint8_t nonce[kGostBlockBytes] = {};
    std::memcpy(nonce, kdpData, kKdpNonceBytes);
    uint8_t input[QMK_GOST_KEY_BYTES + kKdpNonceBytes], kek[QMK_GOST_KEY_BYTES];
    std::memcpy(input, material, QMK_GOST_KEY_BYTES);
    std::memcpy(input + QMK_GOST_KEY_BYTES, nonce, kKdpNonceBytes);
    Gost34311Hash(sbox, iv, input, sizeof input, kek);
    // The work is done on a copy, so that the caller's buffer still holds the ciphertext if the
    // MAC does not match.
    std::vector<uint8_t> plain(data, data + length);
    GostCfb cfb(sbox, kek, nonce, true);
    cfb.Process(plain.data(), plain.size());
    uint8_t mac[kMacBytes];
    GostMac(sbox, kek, plain.data(), plain.size(), mac);
    bool same = CRYPTO_memcmp(mac, value4, kMacBytes) == 0;
    // The plaintext is released to the caller once the MAC agrees. The length test keeps a null
    // data pointer, allowed for empty input, away from memcpy.
    if (same && length != 0) std::memcpy(data, plain.data(), length);
    // The copy holds decrypted data even after a mismatch, so it is wiped on both outcomes along
    // with the key buffers.
    Wipe(plain.data(), plain.size());
    Wipe(input, sizeof input);
    Wipe(kek, sizeof kek);
    return call.Finish(same ? 0 : result::kMismatch);
}

// --- DSTU 4145 ---------------------------------------------------------------------

uint32_t NationalProvider::DoSign(const CSPContext* ctx, const uint8_t* hash,
                                  const DSTUCurveRecord* curve, DSTUPointRecord* point,
                                  const uint8_t* privateKey, uint8_t* signature) {
    if (hash == nullptr || signature == nullptr) return result::kBadArgument;
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    // The lookup happens even if the curve did not load; the next line checks both results
    // together.
    const uint8_t* key = KeyFor(ctx, privateKey);
    if (!c || key == nullptr) return result::kBadArgument;
    // The bit length of the curve's order is returned through the caller's point record. It is
    // written before the private key is read, so it is set even when that key turns out to be
    // unusable.
    point->L = static_cast<uint32_t>(c->OrderBits());
    // ReadPrivateKey can refuse the bytes, which gives a null number. The owner clears the scalar
    // on each way out of the method.
    std::unique_ptr<BIGNUM, BnFree> d(c->ReadPrivateKey(key));
    if (!d) return result::kBadArgument;
    return static_cast<uint32_t>(c->Sign(hash, kGostHashBytes, d.get(), signature));
}

// Needs no private key and therefore no context. The point record is const here, so unlike DoSign
// it does not report the order's length. The code from the curve's own check is passed on
// unchanged.
uint32_t NationalProvider::DoVerify(const uint8_t* hash, const DSTUCurveRecord* curve,
                                    const DSTUPointRecord* point, const uint8_t* publicKey,
                                    const uint8_t* signature) {
    if (hash == nullptr || publicKey == nullptr || signature == nullptr)
        return result::kBadArgument;
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    if (!c) return result::kBadArgument;
    return static_cast<uint32_t>(c->Verify(hash, kGostHashBytes, publicKey, signature));
}

// The log gets the private key as passed in, so a call that relies on a stored key shows null. The
// point record is logged before DoSign writes the order's length into it.
uint32_t NationalProvider::SignSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                    const uint8_t* hash, const DSTUCurveRecord* curve,
                                    DSTUPointRecord* point, const uint8_t* privateKey,
                                    uint8_t* signature) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Buffer(hash, kGostHashBytes);
    RecordCurve(call, curve, point).Buffer(privateKey, QMK_DSTU_FIELD_BYTES);
    return call.Answer([&] { return DoSign(ctx, hash, curve, point, privateKey, signature); });
}

uint32_t NationalProvider::Sign(const uint8_t* hash, const DSTUCurveRecord* curve,
                                DSTUPointRecord* point, const uint8_t* privateKey,
                                uint8_t* signature) {
    return SignSlot(slot::kSign, false, nullptr, hash, curve, point, privateKey, signature);
}

uint32_t NationalProvider::SignWithContext(const CSPContext* ctx, const uint8_t* hash,
                                           const DSTUCurveRecord* curve, DSTUPointRecord* point,
                                           const uint8_t* privateKey, uint8_t* signature) {
    return SignSlot(slot::kSignWithContext, true, ctx, hash, curve, point, privateKey, signature);
}

// Here the context is only recorded; the result depends on the hash, curve, public key and
// signature.
uint32_t NationalProvider::VerifySlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                      const uint8_t* hash, const DSTUCurveRecord* curve,
                                      const DSTUPointRecord* point, const uint8_t* publicKey,
                                      const uint8_t* signature) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    call.Buffer(hash, kGostHashBytes);
    RecordCurve(call, curve, point)
        .Buffer(publicKey, QMK_DSTU_FIELD_BYTES)
        .Buffer(signature, QMK_DSTU_SIGNATURE_BYTES);
    return call.Answer([&] { return DoVerify(hash, curve, point, publicKey, signature); });
}

uint32_t NationalProvider::Verify(const uint8_t* hash, const DSTUCurveRecord* curve,
                                  const DSTUPointRecord* point, const uint8_t* publicKey,
                                  const uint8_t* signature) {
    return VerifySlot(slot::kVerify, false, nullptr, hash, curve, point, publicKey, signature);
}

uint32_t NationalProvider::VerifyWithContext(const CSPContext* ctx, const uint8_t* hash,
                                             const DSTUCurveRecord* curve,
                                             const DSTUPointRecord* point, const uint8_t* publicKey,
                                             const uint8_t* signature) {
    return VerifySlot(slot::kVerifyWithContext, true, ctx, hash, curve, point, publicKey,
                      signature);
}

// Accepts the parameters if the curve can be loaded, then returns the bit length of its order in
// L, as DoSign does. On failure the record is left unchanged.
uint32_t NationalProvider::CheckParams(const DSTUCurveRecord* curve, DSTUPointRecord* point) {
    Call call(log_, kMain, slot::kCheckParams);
    RecordCurve(call, curve, point);
    if (call.Failing()) return call.Finish(call.Injected());
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    if (!c) return call.Finish(result::kBadArgument);
    point->L = static_cast<uint32_t>(c->OrderBits());
    return call.Finish(0);
}

// Makes the same check as CheckParams but takes a const point, so the caller learns whether the
// curve loads and nothing more.
uint32_t NationalProvider::CheckAgreementParams(const DSTUCurveRecord* curve,
                                                const DSTUPointRecord* point) {
    Call call(log_, kMain, slot::kCheckAgreementParams);
    RecordCurve(call, curve, point);
    return call.Answer([&] { return LoadCurve(curve, point) ? 0 : result::kBadArgument; });
}

// The capability code is passed in the L field of the point record, the field in which CheckParams
// and DoSign return a length. The curve is recorded but not needed, so it may be null.
uint32_t NationalProvider::QueryCapability(const DSTUCurveRecord* curve,
                                           const DSTUPointRecord* point, void* reserved1,
                                           void* reserved2) {
    Call call(log_, kMain, slot::kQueryCapability);
    RecordCurve(call, curve, point)
        .Scalar(reinterpret_cast<uintptr_t>(reserved1))
        .Scalar(reinterpret_cast<uintptr_t>(reserved2));
    if (call.Failing()) return call.Finish(call.Injected());
    if (point == nullptr) return call.Finish(result::kBadArgument);
    // A lookup with find leaves the map unchanged, whereas indexing would add an entry for each
    // unknown code asked about. Unknown codes and codes set to false both answer kNotOffered.
    auto it = capabilities_.find(point->L);
    bool offered = it != capabilities_.end() && it->second;
    return call.Finish(offered ? 0 : result::kNotOffered);
}

uint32_t NationalProvider::DoGenerateKeyPair(const DSTUCurveRecord* curve,
                                             const DSTUPointRecord* point, uint8_t* privateKey,
                                             uint8_t* publicKey) {
    if (privateKey == nullptr || publicKey == nullptr) return result::kBadArgument;
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    if (!c) return result::kBadArgument;
    // The parameters have been accepted by this point, so a failure is reported as internal and
    // not as a bad argument.
    return c->GenerateKeyPair(privateKey, publicKey) ? 0 : result::kInternal;
}

uint32_t NationalProvider::GenerateKeyPair(const DSTUCurveRecord* curve,
                                           const DSTUPointRecord* point, uint8_t* privateKey,
                                           uint8_t* publicKey) {
    Call call(log_, kMain, slot::kGenerateKeyPair);
    RecordCurve(call, curve, point);
    return call.Answer([&] { return DoGenerateKeyPair(curve, point, privateKey, publicKey); });
}

// The new private key is returned to the caller but not bound to the context. Later calls with a
// null key find it only after BindContextKey or SetOwnKey.
uint32_t NationalProvider::GenerateKeyPairWithContext(const CSPContext* ctx,
                                                      const DSTUCurveRecord* curve,
                                                      const DSTUPointRecord* point,
                                                      uint8_t* privateKey, uint8_t* publicKey) {
    Call call(log_, kMain, slot::kGenerateKeyPairWithContext);
    RecordContext(call, ctx);
    RecordCurve(call, curve, point);
    return call.Answer([&] { return DoGenerateKeyPair(curve, point, privateKey, publicKey); });
}

// Derives the public key from the private one and compares it with the given key. A null private
// key is resolved through KeyFor, so a stored key can be checked against a certificate's public
// key.
uint32_t NationalProvider::DoCheckKeyPair(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                          const DSTUPointRecord* point, const uint8_t* privateKey,
                                          const uint8_t* publicKey, bool reversed) {
    if (publicKey == nullptr) return result::kBadArgument;
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    const uint8_t* key = KeyFor(ctx, privateKey);
    if (!c || key == nullptr) return result::kBadArgument;
    std::unique_ptr<BIGNUM, BnFree> d(c->ReadPrivateKey(key));
    uint8_t computed[QMK_DSTU_FIELD_BYTES];
    // An unusable private key is a bad argument, not a mismatch. The order of the two tests
    // matters, because PublicKeyOf needs a valid scalar.
    if (!d || !c->PublicKeyOf(d.get(), computed)) return result::kBadArgument;
    uint8_t given[QMK_DSTU_FIELD_BYTES] = {};
    const size_t bytes = c->FieldBytes();
    std::memcpy(given, publicKey, QMK_DSTU_FIELD_BYTES);
    // Only the bytes that the field uses are turned round; the rest of the buffer keeps its place.
    // If FieldBytes is 21, bytes 0 to 20 are reversed, so byte 0 goes to position 20, and bytes
    // from 21 on stay put.
    if (reversed) std::reverse(given, given + bytes);
    // The comparison covers the whole buffer, so the bytes beyond the field must agree as well.
    return std::memcmp(given, computed, sizeof computed) == 0 ? 0 : result::kMismatch;
}

// Common body of the four key pair checks. The public key is recorded as the caller passed it,
// before a reversal, which is done on a copy.
uint32_t NationalProvider::CheckKeyPairSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                            const DSTUCurveRecord* curve,
                                            const DSTUPointRecord* point, const uint8_t* privateKey,
                                            const uint8_t* publicKey, bool reversed) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    RecordCurve(call, curve, point)
        .Buffer(privateKey, QMK_DSTU_FIELD_BYTES)
        .Buffer(publicKey, QMK_DSTU_FIELD_BYTES);
    return call.Answer(
        [&] { return DoCheckKeyPair(ctx, curve, point, privateKey, publicKey, reversed); });
}

uint32_t NationalProvider::CheckKeyPair(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                        const uint8_t* privateKey, const uint8_t* publicKey) {
    return CheckKeyPairSlot(slot::kCheckKeyPair, false, nullptr, curve, point, privateKey,
                            publicKey, false);
}

// Differs from CheckKeyPair in expecting the field bytes of the public key in the opposite order.
uint32_t NationalProvider::CheckKeyPairAlt(const DSTUCurveRecord* curve,
                                           const DSTUPointRecord* point, const uint8_t* privateKey,
                                           const uint8_t* publicKey) {
    return CheckKeyPairSlot(slot::kCheckKeyPairAlt, false, nullptr, curve, point, privateKey,
                            publicKey, true);
}

uint32_t NationalProvider::CheckKeyPairWithContext(const CSPContext* ctx,
                                                   const DSTUCurveRecord* curve,
                                                   const DSTUPointRecord* point,
                                                   const uint8_t* privateKey,
                                                   const uint8_t* publicKey) {
    return CheckKeyPairSlot(slot::kCheckKeyPairWithContext, true, ctx, curve, point, privateKey,
                            publicKey, false);
}

uint32_t NationalProvider::CheckKeyPairAltWithContext(const CSPContext* ctx,
                                                      const DSTUCurveRecord* curve,
                                                      const DSTUPointRecord* point,
                                                      const uint8_t* privateKey,
                                                      const uint8_t* publicKey) {
    return CheckKeyPairSlot(slot::kCheckKeyPairAltWithContext, true, ctx, curve, point, privateKey,
                            publicKey, true);
}

// --- key agreement -----------------------------------------------------------------

bool NationalProvider::AgreedSecret(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                    const DSTUPointRecord* point, const uint8_t* privateKey,
                                    const uint8_t* publicKey, bool withCofactor,
                                    std::vector<uint8_t>* z) {
    // Failures are reported as plain false, and the callers turn that into kBadArgument. A missing
    // key, an unusable curve and a refused public key therefore look the same from outside.
    if (publicKey == nullptr) return false;
    std::unique_ptr<DstuCurve> c = LoadCurve(curve, point);
    const uint8_t* key = KeyFor(ctx, privateKey);
    if (!c || key == nullptr) return false;
    std::unique_ptr<BIGNUM, BnFree> d(c->ReadPrivateKey(key));
    // The scalar is tested first, so SharedSecret is not called with a null number. withCofactor
    // decides whether the curve's cofactor enters the multiplication, and both parties must use
    // the same choice.
    return d && c->SharedSecret(d.get(), publicKey, withCofactor, z);
}

// The key of the key-protection scheme: GOST 34.311 of Z (d * Q, no
// cofactor) and the UKM.
bool NationalProvider::KdpKey(const CSPContext* ctx, const DSTUCurveRecord* curve,
                              const DSTUPointRecord* point, const uint8_t* privateKey,
                              const uint8_t* publicKey, const uint8_t* ukm, const uint8_t* sbox,
                              const uint8_t* iv, uint8_t kek[QMK_GOST_KEY_BYTES]) {
    std::vector<uint8_t> z;
    // The starting value is checked here because the two KDP workers do not check it themselves.
    // They do check the S-box, which this method uses without a test.
    bool ok = iv != nullptr && AgreedSecret(ctx, curve, point, privateKey, publicKey, false, &z);
    if (ok) GostSecretHash(sbox, iv, z.data(), z.size(), ukm, kUkmBytes, kek);
    // The shared secret is wiped whether or not the agreement succeeded. If it failed early the
    // vector is empty and the length is 0.
    Wipe(z.data(), z.size());
    return ok;
}

uint32_t NationalProvider::DoWrapKDP(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                     const DSTUPointRecord* point, const uint8_t* privateKey,
                                     const uint8_t* publicKey, uint8_t* ukm8, const uint8_t* sbox,
                                     const uint8_t* iv, uint8_t* key, uint32_t keyLength,
                                     uint8_t* value4) {
    // Unlike the content ciphers, this scheme refuses an empty key. The curve, the public key and
    // the starting value are checked further down, in KdpKey.
    if (ukm8 == nullptr || sbox == nullptr || key == nullptr || value4 == nullptr ||
        keyLength == 0 || keyLength > kMaxLength)
        return result::kBadArgument;
    // The UKM is drawn into a local buffer and copied out at the end, so a failed call leaves the
    // caller's buffer unchanged.
    uint8_t ukm[kUkmBytes], kek[QMK_GOST_KEY_BYTES];
    if (DoRandom(ukm, kUkmBytes) != 0) return result::kInternal;
    if (!KdpKey(ctx, curve, point, privateKey, publicKey, ukm, sbox, iv, kek))
        return result::kBadArgument;
    // The MAC is taken over the plain key, so it has to precede the encryption, which replaces
    // that key in place. The same UKM that went into the key-encryption key also starts the CFB
    // cipher.
    GostMac(sbox, kek, key, keyLength, value4);
    GostCfb cfb(sbox, kek, ukm, false);
    cfb.Process(key, keyLength);
    std::memcpy(ukm8, ukm, kUkmBytes);
    Wipe(kek, sizeof kek);
    return 0;
}

// Reverses DoWrapKDP. The recipient uses its own private key with the sender's public key, which
// gives the same shared secret, and the UKM received with the wrapped key then gives the same
// key-encryption key.
uint32_t NationalProvider::DoUnwrapKDP(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                       const DSTUPointRecord* point, const uint8_t* privateKey,
                                       const uint8_t* publicKey, const uint8_t* ukm8,
                                       const uint8_t* sbox, const uint8_t* iv, uint8_t* key,
                                       uint32_t keyLength, const uint8_t* value4) {
    if (ukm8 == nullptr || sbox == nullptr || key == nullptr || value4 == nullptr ||
        keyLength == 0 || keyLength > kMaxLength)
        return result::kBadArgument;
    uint8_t kek[QMK_GOST_KEY_BYTES];
    if (!KdpKey(ctx, curve, point, privateKey, publicKey, ukm8, sbox, iv, kek))
        return result::kBadArgument;
    // Decrypting into a copy keeps the wrapped key intact for the caller if the MAC comparison
    // fails.
    std::vector<uint8_t> plain(key, key + keyLength);
    GostCfb cfb(sbox, kek, ukm8, true);
    cfb.Process(plain.data(), plain.size());
    uint8_t mac[kMacBytes];
    GostMac(sbox, kek, plain.data(), plain.size(), mac);
    bool same = CRYPTO_memcmp(mac, value4, kMacBytes) == 0;
    if (same) std::memcpy(key, plain.data(), keyLength);
    Wipe(plain.data(), plain.size());
    Wipe(kek, sizeof kek);
    return same ? 0 : result::kMismatch;
}

// Records the arguments shared by the four KDP wrapping methods. It uses their parameters by name
// (curve, point, keyLength, privateKey, publicKey, sbox, iv and key), so renaming one of them in a
// method breaks the expansion. The UKM and the MAC are macro arguments because they are outputs
// when wrapping and inputs when unwrapping.
#define QMK_RECORD_KDP(call, ukmIn, valueIn)      \
    RecordCurve((call), curve, point)             \
        .Scalar(keyLength)                        \
        .Buffer(privateKey, QMK_DSTU_FIELD_BYTES) \
        .Buffer(publicKey, QMK_DSTU_FIELD_BYTES)  \
        .Buffer((ukmIn), kUkmBytes)               \
        .Buffer(sbox, kGostSBoxBytes)             \
        .Buffer(iv, kGostHashBytes)               \
        .Buffer(key, keyLength)                   \
        .Buffer((valueIn), kMacBytes)

uint32_t NationalProvider::WrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                      const uint8_t* privateKey, const uint8_t* publicKey,
                                      uint8_t* ukm8, const uint8_t* sbox, const uint8_t* iv,
                                      uint8_t* key, uint32_t keyLength, uint8_t* value4) {
    Call call(log_, kMain, slot::kWrapKeyKDP);
    // Both values are produced by the call, so nulls are recorded for them. The key buffer is
    // recorded while it still holds the plain key.
    QMK_RECORD_KDP(call, nullptr, nullptr);
    return call.Answer([&] {
        // With a null context KeyFor skips the bindings, so a null private key means the own key.
        return DoWrapKDP(nullptr, curve, point, privateKey, publicKey, ukm8, sbox, iv, key,
                         keyLength, value4);
    });
}

uint32_t NationalProvider::WrapKeyKDPWithContext(
    const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
    const uint8_t* privateKey, const uint8_t* publicKey, uint8_t* ukm8, const uint8_t* sbox,
    const uint8_t* iv, uint8_t* key, uint32_t keyLength, uint8_t* value4) {
    Call call(log_, kMain, slot::kWrapKeyKDPWithContext);
    RecordContext(call, ctx);
    QMK_RECORD_KDP(call, nullptr, nullptr);
    return call.Answer([&] {
        return DoWrapKDP(ctx, curve, point, privateKey, publicKey, ukm8, sbox, iv, key, keyLength,
                         value4);
    });
}

uint32_t NationalProvider::UnwrapKeyKDP(const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                        const uint8_t* privateKey, const uint8_t* publicKey,
                                        const uint8_t* ukm8, const uint8_t* sbox, const uint8_t* iv,
                                        uint8_t* key, uint32_t keyLength, const uint8_t* value4) {
    Call call(log_, kMain, slot::kUnwrapKeyKDP);
    // When unwrapping, the UKM and the MAC come from the sender and are recorded like the other
    // inputs.
    QMK_RECORD_KDP(call, ukm8, value4);
    return call.Answer([&] {
        return DoUnwrapKDP(nullptr, curve, point, privateKey, publicKey, ukm8, sbox, iv, key,
                           keyLength, value4);
    });
}

uint32_t NationalProvider::UnwrapKeyKDPWithContext(
    const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
    const uint8_t* privateKey, const uint8_t* publicKey, const uint8_t* ukm8, const uint8_t* sbox,
    const uint8_t* iv, uint8_t* key, uint32_t keyLength, const uint8_t* value4) {
    Call call(log_, kMain, slot::kUnwrapKeyKDPWithContext);
    RecordContext(call, ctx);
    QMK_RECORD_KDP(call, ukm8, value4);
    return call.Answer([&] {
        return DoUnwrapKDP(ctx, curve, point, privateKey, publicKey, ukm8, sbox, iv, key, keyLength,
                           value4);
    });
}

#undef QMK_RECORD_KDP

// The key-encryption key of the standard scheme: Z of (cofactor * d) * Q
// when the standard flag is set, of d * Q when it is clear, hashed with the
// counter and the caller's SharedInfo.
bool NationalProvider::AgreementKek(const CSPContext* ctx, const DSTUCurveRecord* curve,
                                    const DSTUPointRecord* point, const uint8_t* privateKey,
                                    const uint8_t* publicKey, int32_t standard,
                                    const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                                    const uint8_t* hashSBox, const uint8_t* iv,
                                    uint8_t kek[QMK_GOST_KEY_BYTES]) {
    // DoAgreeKey leaves these two pointers to this check, so a null here ends there as
    // kBadArgument.
    if (hashSBox == nullptr || iv == nullptr) return false;
    std::vector<uint8_t> z;
    // Any non-zero flag selects the cofactor variant. Wrapping and unwrapping must be called with
    // the same choice, or they arrive at different keys wherever the cofactor changes the shared
    // point.
    bool ok = AgreedSecret(ctx, curve, point, privateKey, publicKey, standard != 0, &z);
    if (ok) GostAgreementKek(hashSBox, iv, z.data(), z.size(), sharedInfo, sharedInfoLength, kek);
    Wipe(z.data(), z.size());
    return ok;
}

uint32_t NationalProvider::DoAgreeKey(const CSPContext* ctx, bool unwrap,
                                      const DSTUCurveRecord* curve, const DSTUPointRecord* point,
                                      const uint8_t* privateKey, const uint8_t* publicKey,
                                      int32_t standard, const uint8_t* sharedInfo,
                                      uint32_t sharedInfoLength, const uint8_t* hashSBox,
                                      const uint8_t* iv, const uint8_t* cipherSBox,
                                      const uint8_t* in, uint8_t* out) {
    // Shared information is optional: null is allowed with length 0. The sizes of the in and out
    // buffers are fixed by the direction, so they cannot be checked here.
    if ((sharedInfo == nullptr && sharedInfoLength != 0) || sharedInfoLength > kMaxLength ||
        cipherSBox == nullptr || in == nullptr || out == nullptr)
        return result::kBadArgument;
    uint8_t kek[QMK_GOST_KEY_BYTES];
    if (!AgreementKek(ctx, curve, point, privateKey, publicKey, standard, sharedInfo,
                      sharedInfoLength, hashSBox, iv, kek))
        return result::kBadArgument;
    uint32_t r = 0;
    if (unwrap) {
        // A wrapped key that fails its integrity check gives kMismatch. Wrong private, public or
        // shared inputs can also show up here, because they lead to a different key-encryption
        // key.
        r = GostUnwrapKey(cipherSBox, kek, in, out) ? 0 : result::kMismatch;
    } else {
        // The first-stage IV is the wrapper's own choice; it travels in the
        // wrapped key.
        uint8_t wrapIV[kGostBlockBytes];
        // The key is wrapped only if the random IV could be drawn. Otherwise the error code stays
        // in r and the output is not written. Both paths still reach the wipe below.
        r = DoRandom(wrapIV, sizeof wrapIV);
        if (r == 0) GostWrapKey(cipherSBox, kek, in, wrapIV, out);
    }
    Wipe(kek, sizeof kek);
    return r;
}

// Common body of the four standard agreement methods. unwrap sets the direction of the work and
// also how many bytes of the input are logged: a wrapped key is QMK_GOST_WRAPPED_KEY_BYTES long, a
// content key QMK_GOST_KEY_BYTES.
uint32_t NationalProvider::AgreeSlot(int slotNumber, bool withContext, const CSPContext* ctx,
                                     bool unwrap, const DSTUCurveRecord* curve,
                                     const DSTUPointRecord* point, const uint8_t* privateKey,
                                     const uint8_t* publicKey, int32_t standard,
                                     const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                                     const uint8_t* hashSBox, const uint8_t* iv,
                                     const uint8_t* cipherSBox, const uint8_t* in, uint8_t* out) {
    Call call(log_, kMain, slotNumber);
    if (withContext) RecordContext(call, ctx);
    RecordCurve(call, curve, point)
        .Scalar(static_cast<uint32_t>(standard))
        .Scalar(sharedInfoLength)
        .Buffer(privateKey, QMK_DSTU_FIELD_BYTES)
        .Buffer(publicKey, QMK_DSTU_FIELD_BYTES)
        .Buffer(sharedInfo, sharedInfoLength)
        .Buffer(hashSBox, kGostSBoxBytes)
        .Buffer(iv, kGostHashBytes)
        .Buffer(cipherSBox, kGostSBoxBytes)
        .Buffer(in, unwrap ? QMK_GOST_WRAPPED_KEY_BYTES : QMK_GOST_KEY_BYTES);
    return call.Answer([&] {
        return DoAgreeKey(ctx, unwrap, curve, point, privateKey, publicKey, standard, sharedInfo,
                          sharedInfoLength, hashSBox, iv, cipherSBox, in, out);
    });
}

// Input and output are the plain content key and its wrapped form; AgreeAndUnwrapKey passes them
// the other way round. Unlike WrapKeyKDP, the key is not replaced in place.
uint32_t NationalProvider::AgreeAndWrapKey(const DSTUCurveRecord* curve,
                                           const DSTUPointRecord* point, const uint8_t* privateKey,
                                           const uint8_t* publicKey, int32_t standard,
                                           const uint8_t* sharedInfo, uint32_t sharedInfoLength,
                                           const uint8_t* hashSBox, const uint8_t* iv,
                                           const uint8_t* cipherSBox, const uint8_t* contentKey,
                                           uint8_t* wrapped) {
    return AgreeSlot(slot::kAgreeAndWrapKey, false, nullptr, false, curve, point, privateKey,
                     publicKey, standard, sharedInfo, sharedInfoLength, hashSBox, iv, cipherSBox,
                     contentKey, wrapped);
}

uint32_t NationalProvider::AgreeAndWrapKeyWithContext(
    const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
    const uint8_t* privateKey, const uint8_t* publicKey, int32_t standard,
    const uint8_t* sharedInfo, uint32_t sharedInfoLength, const uint8_t* hashSBox,
    const uint8_t* iv, const uint8_t* cipherSBox, const uint8_t* contentKey, uint8_t* wrapped) {
    return AgreeSlot(slot::kAgreeAndWrapKeyWithContext, true, ctx, false, curve, point, privateKey,
                     publicKey, standard, sharedInfo, sharedInfoLength, hashSBox, iv, cipherSBox,
                     contentKey, wrapped);
}

uint32_t NationalProvider::AgreeAndUnwrapKey(const DSTUCurveRecord* curve,
                                             const DSTUPointRecord* point,
                                             const uint8_t* privateKey, const uint8_t* publicKey,
                                             int32_t standard, const uint8_t* sharedInfo,
                                             uint32_t sharedInfoLength, const uint8_t* hashSBox,
                                             const uint8_t* iv, const uint8_t* cipherSBox,
                                             const uint8_t* wrapped, uint8_t* contentKey) {
    return AgreeSlot(slot::kAgreeAndUnwrapKey, false, nullptr, true, curve, point, privateKey,
                     publicKey, standard, sharedInfo, sharedInfoLength, hashSBox, iv, cipherSBox,
                     wrapped, contentKey);
}

uint32_t NationalProvider::AgreeAndUnwrapKeyWithContext(
    const CSPContext* ctx, const DSTUCurveRecord* curve, const DSTUPointRecord* point,
    const uint8_t* privateKey, const uint8_t* publicKey, int32_t standard,
    const uint8_t* sharedInfo, uint32_t sharedInfoLength, const uint8_t* hashSBox,
    const uint8_t* iv, const uint8_t* cipherSBox, const uint8_t* wrapped, uint8_t* contentKey) {
    return AgreeSlot(slot::kAgreeAndUnwrapKeyWithContext, true, ctx, true, curve, point, privateKey,
                     publicKey, standard, sharedInfo, sharedInfoLength, hashSBox, iv, cipherSBox,
                     wrapped, contentKey);
}

// --- IUACSPParams --------------------------------------------------------------------

QMK_BOOL NationalProvider::GetStandardCurve(int32_t isPolynomialBasis, uint32_t index,
                                            DSTUCurveRecord* curve, DSTUPointRecord* point) {
    Call call(log_, kSecond, slot::kGetStandardCurve);
    call.Scalar(static_cast<uint32_t>(isPolynomialBasis)).Scalar(index);
    // The injected value becomes the boolean answer itself. A test that wants this method to
    // report failure must inject 0, since a non-zero code reads as success.
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    // Only the polynomial basis is offered; a request for the other basis answers false without
    // touching the records.
    if (curve == nullptr || point == nullptr || isPolynomialBasis == 0) return call.Finish(0);
    return call.Finish(StandardDstuCurve(index, curve, point) ? 1 : 0);
}

// Changes the length that EncryptKDP reports, so a test can see how its caller copes with an
// unexpected value. An empty optional brings back the real length of 7.
void NationalProvider::ReportKdpDataLength(std::optional<uint32_t> length) {
    reportedKdpDataLength_ = length;
}

// Replaces the table that GetDefaultSBox hands out, and null restores the built-in one.
// DefaultSBox itself is not affected. The bytes are copied, so the caller's buffer need not stay
// alive.
void NationalProvider::SetAnsweredSBox(const uint8_t* sbox) {
    answeredSBox_.reset();
    if (sbox == nullptr) return;
    // The optional has to be filled before data() can be used as the target of the copy.
    answeredSBox_.emplace();
    std::memcpy(answeredSBox_->data(), sbox, kGostSBoxBytes);
}

QMK_BOOL NationalProvider::GetDefaultSBox(uint32_t index, uint8_t* sbox) {
    Call call(log_, kSecond, slot::kGetDefaultSBox);
    call.Scalar(index);
    if (call.Failing()) return static_cast<QMK_BOOL>(call.Finish(call.Injected()));
    // Indexes 0, 2 and 3 all answer with the same table. Index 1 and those above 3 answer false
    // and leave the buffer unchanged.
    if (sbox == nullptr || (index != 0 && index != 2 && index != 3)) return call.Finish(0);
    std::memcpy(sbox, answeredSBox_ ? answeredSBox_->data() : DefaultSBox(), kGostSBoxBytes);
    return call.Finish(1);
}

}  // namespace qmk::testing
