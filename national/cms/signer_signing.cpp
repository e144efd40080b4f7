// The digest and signature slots of UASignerInfo: the content digest at
// once or in pieces on either provider, the hash of the signed attributes
// under the SET OF tag, and DSTU 4145 signing and verification through the
// sign engine. RSA and ECDSA are in signer_intl.cpp.
#include <cstring>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "national/cms/signer_info.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// The signer info's DSTU 4145 signature: short identifiers only, the
// parameters checked by the provider first (a refusal is a failure), the
// raw octets of 2 x ceil(L/8) bytes (a wrapped value is read too).
constexpr SignProfile kSignerInfoProfile{AcceptedIdentifiers::kShort, true, false,
                                         SignatureForm::kRawBitString};

// The DER tag of a SET OF. CMS stores the signed attributes under an implicit context tag but
// signs them under this one. Both tags take one byte, so exchanging them leaves the length and the
// content as they are.
constexpr uint8_t kSetOfTag = 0x31;
// Room for SHA-512, the longest digest in the table below: 512 / 8 = 64 bytes.
constexpr uint32_t kMaxDigestBytes = 64;

// The SHA digest identifiers, by size.
struct DigestRow {
    // The hash size in bits. In the table of SignatureHashBits a 0 means that the algorithm names
    // no size itself.
    int32_t bits;
    const char* oid;
};
// The sizes BeginHash, HashData, SetDigest and HashSignedAttributes accept. A new row must fit
// kMaxDigestBytes, and signatures with that hash need rows in SignatureHashBits as well.
constexpr DigestRow kShaDigests[] = {
    {160, kOidSha1}, {224, kOidSha224}, {256, kOidSha256}, {384, kOidSha384}, {512, kOidSha512},
};

// Null means an unsupported size. Callers refuse on it before they divide by 8, so the byte counts
// that follow lie between 20 and 64.
const DigestRow* ShaByBits(int32_t bits) {
    for (const DigestRow& row : kShaDigests) {
        if (row.bits == bits) return &row;
    }
    return nullptr;
}

// Compares the whole dotted text, so an empty text, as AlgorithmOID gives for an overlong
// identifier, finds no row.
const DigestRow* ShaByOID(const char* oid) {
    for (const DigestRow& row : kShaDigests) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

// The hash size a signature algorithm names (0: rsaEncryption, whose size
// is the digest algorithm's), or -1 for another one.
int32_t SignatureHashBits(const char* oid) {
    // SHA-384 appears with ECDSA alone, so an RSA identifier for it ends in -1. The 0 of
    // rsaEncryption is a valid answer and must not be taken for a failure.
    static constexpr DigestRow kRows[] = {
        {0, kOidRsaEncryption},     {160, kOidSha1WithRsa},     {160, kOidEcdsaWithSha1},
        {224, kOidSha224WithRsa},   {224, kOidEcdsaWithSha224}, {256, kOidSha256WithRsa},
        {256, kOidEcdsaWithSha256}, {384, kOidEcdsaWithSha384}, {512, kOidSha512WithRsa},
        {512, kOidEcdsaWithSha512},
    };
    for (const DigestRow& row : kRows) {
        if (std::strcmp(row.oid, oid) == 0) return row.bits;
    }
    return -1;
}

// Empty content may come with a null pointer, but a null pointer with a length other than 0 is
// refused before it can reach a provider.
bool ValidBuffer(const ByteBuffer* data) {
    return data != nullptr && (data->data != nullptr || data->length == 0);
}

// The OID of a held algorithm into oid[kIdentifierTextSize] (the empty text
// when it is longer than any known one).
template <class Get>
uint32_t AlgorithmOID(Get get, char* oid) {
    // `get` fills the slot with either the digest or the signature algorithm, so both share one
    // reader. If it fails, the algorithm is not touched.
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = get(algorithm.Out());
    return rc != QMK_OK ? rc : ReadFittingOID(*algorithm.Get(), oid, kIdentifierTextSize);
}

}  // namespace

// The signer info as the sign engine sees it: the signed attributes under
// the SET OF tag are what is signed; the signature octets are stored raw.
class SignerInfoFields final : public SignedFields {
public:
    // `given`: the digest verified directly (no signed attributes), or null.
    explicit SignerInfoFields(UASignerInfo& signer, const uint8_t* given = nullptr)
        : signer_(signer), given_(given) {}

    // Called twice: with a null buffer for the length, then with a buffer for the bytes.
    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        uint32_t rc = signer_.EncodeSignedAttributes(buf, length);
        // The tag is exchanged in the caller's copy only, so the signer info's own encoding keeps
        // its tag. The length test keeps the write out of an empty buffer.
        if (rc == QMK_OK && buf != nullptr && *length > 0) buf[0] = kSetOfTag;
        return rc;
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        Ref<IX509Algorithm> algorithm;
        uint32_t rc = signer_.GetSignatureAlgorithm(algorithm.Out());
        return rc != QMK_OK ? rc : algorithm->GetAlgorithmOID(buf, size);
    }
    // The identifier, then the signed attributes in DER SET order, so that
    // the hashed and the encoded order agree.
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        uint32_t rc = signer_.SetSignatureAlgorithm(algorithm);
        return rc != QMK_OK ? rc : signer_.SortSignedAttributes();
    }
    // Must run before ReadSignature, which derives the length of a raw signature from this value.
    void UseSignatureBits(uint32_t L) override { L_ = L; }
    // The stored octets, or the content of the OCTET STRING they form when
    // they are longer than a raw signature of the provider's L.
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t) override {
        uint32_t stored = 0;
        uint32_t rc = signer_.GetSignature(nullptr, &stored);
        if (rc != QMK_OK) return rc;
        uint32_t half = 0;
        if (!SignEngine::HalfBytes(L_, &half)) return QMK_E_PROVIDER;
        // With L = 257 each half takes 33 bytes, so a raw signature has 66. The same value as an
        // OCTET STRING has two more for tag and length, 68 > 66, and so is read as wrapped.
        const bool wrapped = stored > 2 * half;
        uint32_t length = 0;
        // The qualified name calls the base class's reader even where UASignerInfo has its own.
        // The length is asked anew because the content is shorter than the stored octets.
        rc = wrapped ? signer_.CMSSignerInfo::GetSignatureValue(nullptr, &length)
                     : signer_.GetSignature(nullptr, &length);
        if (rc != QMK_OK) return rc;
        *bits = static_cast<int32_t>(8 * length);
        // A null buffer asks for the size alone, and `bits` already holds it: 66 bytes give 528.
        if (buf == nullptr) return QMK_OK;
        return wrapped ? signer_.CMSSignerInfo::GetSignatureValue(buf, &length)
                       : signer_.GetSignature(buf, &length);
    }
    // L = 0 gives no signature at all: a provider failure.
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t) override {
        if (bits <= 0) return QMK_E_PROVIDER;
        // The size comes in bits and is stored in whole bytes, 528 / 8 = 66.
        return signer_.SetSignature(buf, static_cast<uint32_t>(bits) / 8);
    }
    // This adapter handles the signature as octets through ReadSignature and StoreSignature, so
    // the other pair refuses.
    uint32_t ReadSignatureBits(uint8_t*, int32_t*) override { return QMK_E_NOTSUPPORTED; }
    uint32_t StoreSignatureBits(const uint8_t*, int32_t) override { return QMK_E_NOTSUPPORTED; }
    // True means `hash` was filled with the digest given to the constructor; false leaves the
    // attribute encoding as what is to be hashed. `hash` must hold QMK_GOST_HASH_BYTES.
    bool GivenDigest(uint8_t* hash) override {
        if (given_ == nullptr) return false;
        std::memcpy(hash, given_, QMK_GOST_HASH_BYTES);
        return true;
    }

private:
    // Both the signer and the given digest are borrowed, so an adapter must not outlive them. The
    // methods here create it as a local object for one operation.
    UASignerInfo& signer_;
    const uint8_t* given_;
    uint32_t L_ = 0;
};

// An unfinished hashing still holds state in its provider, which would stay open if the object
// merely went away.
UASignerInfo::~UASignerInfo() {
    CloseNationalHash();
    CloseIntlHash();
}

// Ends a hashing whose result is not wanted: finishing it into a scratch buffer is what releases
// the provider's state. A handle of 0 means that none is open, so repeated calls do nothing.
void UASignerInfo::CloseNationalHash() {
    if (nationalHash_ == 0) return;
    uint8_t scratch[QMK_GOST_HASH_BYTES];
    if (IUACSP* provider = frame::NationalProvider(); provider != nullptr)
        provider->HashFinal(scratch, &nationalHash_);
    // The handle is cleared even when no provider is there to finish it, so the object no longer
    // counts as hashing.
    nationalHash_ = 0;
}

// The counterpart for the SHA hashing. The scratch buffer has the largest size because the
// provider writes a digest as long as the one begun.
void UASignerInfo::CloseIntlHash() {
    if (intlHash_ == 0) return;
    uint8_t scratch[kMaxDigestBytes];
    if (IIntlCSP* provider = frame::IntlProvider(); provider != nullptr)
        provider->HashFinal(scratch, &intlHash_);
    intlHash_ = 0;
}

// The answer is a status, not a boolean: QMK_OK while either hashing is open, all bits set when
// none is.
uint32_t UASignerInfo::IsHashing() {
    return nationalHash_ != 0 || intlHash_ != 0 ? QMK_OK : 0xFFFFFFFFu;
}

// ---- Hash of the signed attributes ----------------------------------------------

uint32_t UASignerInfo::EncodeSignedForHash(ByteBuffer* out) {
    // Uses the same adapter as the sign engine, so SHA and DSTU signatures cover the same encoding
    // with the same tag.
    SignerInfoFields fields(*this);
    uint32_t length = 0;
    uint32_t rc = fields.EncodeToBeSigned(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (frame::AllocBuffer(out, length) != QMK_OK) return QMK_E_OUTOFMEMORY;
    rc = fields.EncodeToBeSigned(out->data, &length);
    // On success the buffer passes to the caller, who must free it; on failure it is freed here,
    // so the caller has nothing to release.
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

// The S-box must be the one of the signature's parameters, since another one gives another hash of
// the same bytes. The start vector is the one content hashing uses.
uint32_t UASignerInfo::HashSignedAttributesNational(const uint8_t* sbox, uint8_t* hash) {
    if (sbox == nullptr || hash == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    ByteBuffer der{0, nullptr};
    uint32_t rc = EncodeSignedForHash(&der);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(der.data, der.length, sbox, frame::StartVector(), hash);
    frame::FreeBuffer(&der);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// Serves both signing and verification, so the two cannot differ in how the attributes are
// encoded. `hash` must have room for bits / 8 bytes.
uint32_t UASignerInfo::HashSignedAttributes(int32_t bits, uint8_t* hash) {
    if (hash == nullptr || ShaByBits(bits) == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    ByteBuffer der{0, nullptr};
    uint32_t rc = EncodeSignedForHash(&der);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(der.data, der.length, static_cast<uint32_t>(bits), hash);
    frame::FreeBuffer(&der);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// ---- Content digests -------------------------------------------------------------

uint32_t UASignerInfo::HashContentNational(IUADSTU4145Params* params, const ByteBuffer* data,
                                           uint8_t* digest) {
    // Works out the digest without changing the signer info, so HashDataNational can store it and
    // HashAndVerifyNational can just compare it.
    if (params == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    // GetCurve fills all three records, but hashing needs the S-box alone.
    uint32_t rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    rc = provider->Hash(data->data, data->length, sbox, frame::StartVector(), digest);
    return rc == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

// Starts a hashing in pieces: HashUpdate then takes the content, HashFinal ends it, and
// VerifyWithStoredKey may follow.
uint32_t UASignerInfo::BeginHashNational(IUADSTU4145Params* params) {
    if (params == nullptr) return QMK_E_INVALIDARG;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    std::memset(nationalDigest_, 0, sizeof nationalDigest_);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    uint32_t rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    // An unfinished earlier hashing is ended only now, after the parameters were read, so refused
    // parameters leave it open. Without this step HashInit would overwrite its handle and the
    // provider's state would be lost.
    CloseNationalHash();
    if (provider->HashInit(sbox, frame::StartVector(), &nationalHash_) != QMK_OK) {
        // Whatever a failed start left in the handle is dropped, since any value but 0 would count
        // as an open hashing.
        nationalHash_ = 0;
        return QMK_E_PROVIDER;
    }
    std::memcpy(nationalSbox_, sbox, sizeof nationalSbox_);
    // Both flags are cleared because a new hashing makes either earlier digest out of date. Until
    // HashFinal succeeds, VerifyWithStoredKey answers QMK_E_SPECIAL.
    nationalReady_ = false;
    intlReady_ = false;
    return QMK_OK;
}

// The SHA form of BeginHashNational, which needs a size instead of parameters. An unsupported size
// is refused before any state changes.
uint32_t UASignerInfo::BeginHash(int32_t bits) {
    if (ShaByBits(bits) == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    std::memset(intlDigest_, 0, sizeof intlDigest_);
    CloseIntlHash();
    if (provider->HashInit(static_cast<uint32_t>(bits), &intlHash_) != QMK_OK) {
        intlHash_ = 0;
        return QMK_E_PROVIDER;
    }
    // The size is kept because HashFinal needs it to name the digest algorithm, and verification
    // with a stored key needs it for the call.
    hashBits_ = bits;
    nationalReady_ = false;
    intlReady_ = false;
    return QMK_OK;
}

uint32_t UASignerInfo::HashUpdate(const ByteBuffer* data) {
    if (!ValidBuffer(data)) return QMK_E_INVALIDARG;
    // A failed update abandons the hashing: the provider's state is closed.
    if (nationalHash_ != 0) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        if (provider->HashUpdate(data->data, data->length, &nationalHash_) == QMK_OK)
            return QMK_OK;
        CloseNationalHash();
        return QMK_E_PROVIDER;
    }
    if (intlHash_ != 0) {
        IIntlCSP* provider = frame::IntlProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        if (provider->HashUpdate(data->data, data->length, &intlHash_) == QMK_OK) return QMK_OK;
        CloseIntlHash();
        return QMK_E_PROVIDER;
    }
    // No hashing was begun, or an earlier failure closed it.
    return QMK_E_SPECIAL;
}

// With `setAttributes` other than 0, the digest algorithm and messageDigest are written too, as
// signing needs. With 0 the signer info stays as it was, as verification needs. In both cases the
// digest is kept for VerifyWithStoredKey.
uint32_t UASignerInfo::HashFinal(int32_t setAttributes) {
    if (nationalHash_ != 0) {
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        uint8_t digest[QMK_GOST_HASH_BYTES];
        const uint32_t result = provider->HashFinal(digest, &nationalHash_);
        // The handle is spent whatever the result, so it is cleared before the test; otherwise the
        // destructor would finish the same state a second time.
        nationalHash_ = 0;
        if (result != QMK_OK) return QMK_E_PROVIDER;
        if (setAttributes != 0) {
            // If the attributes cannot be set, the digest is not kept and the ready flag stays
            // off. The hashing is already over, so it has to be begun again.
            if (uint32_t rc = SetDigestNational(digest); rc != QMK_OK) return rc;
        }
        std::memcpy(nationalDigest_, digest, sizeof nationalDigest_);
        nationalReady_ = true;
        return QMK_OK;
    }
    if (intlHash_ != 0) {
        IIntlCSP* provider = frame::IntlProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        // Filled with zeros because the member is later copied as a whole, while a shorter digest
        // fills only the front: SHA-1 writes 20 bytes of the 64.
        uint8_t digest[kMaxDigestBytes] = {};
        const uint32_t result = provider->HashFinal(digest, &intlHash_);
        intlHash_ = 0;
        if (result != QMK_OK) return QMK_E_PROVIDER;
        if (setAttributes != 0) {
            if (uint32_t rc = SetDigest(hashBits_, digest); rc != QMK_OK) return rc;
        }
        std::memcpy(intlDigest_, digest, sizeof intlDigest_);
        intlReady_ = true;
        return QMK_OK;
    }
    return QMK_E_SPECIAL;
}

// The digest is complete before SetDigestNational runs, so a failed hashing changes nothing in the
// signer info.
uint32_t UASignerInfo::HashDataNational(IUADSTU4145Params* params, const ByteBuffer* data) {
    uint8_t digest[QMK_GOST_HASH_BYTES];
    uint32_t rc = HashContentNational(params, data, digest);
    return rc != QMK_OK ? rc : SetDigestNational(digest);
}

// Hashes in one call and independently of any hashing in pieces: neither the open handles nor the
// ready flags are touched.
uint32_t UASignerInfo::HashData(int32_t bits, const ByteBuffer* data) {
    if (ShaByBits(bits) == nullptr || !ValidBuffer(data)) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    uint8_t digest[kMaxDigestBytes];
    if (provider->Hash(data->data, data->length, static_cast<uint32_t>(bits), digest) != QMK_OK)
        return QMK_E_PROVIDER;
    return SetDigest(bits, digest);
}

// The digest algorithm and the messageDigest attribute; the attribute goes
// first so that a failure changes neither.
uint32_t UASignerInfo::SetDigestNational(const uint8_t* digest) {
    if (digest == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    // The algorithm object is made first because making it can fail, and at that point nothing has
    // been stored.
    uint32_t rc = MakeAlgorithm(kOidGost34311, false, &algorithm);
    if (rc == QMK_OK) rc = SetMessageDigest(digest, QMK_GOST_HASH_BYTES);
    return rc != QMK_OK ? rc : SetDigestAlgorithm(algorithm.Get());
}

// `digest` must hold bits / 8 bytes, for example 28 for 224. The size is trusted to describe the
// digest, as the pointer carries no length.
uint32_t UASignerInfo::SetDigest(int32_t bits, const uint8_t* digest) {
    const DigestRow* row = ShaByBits(bits);
    if (row == nullptr || digest == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(row->oid, false, &algorithm);
    if (rc == QMK_OK) rc = SetMessageDigest(digest, static_cast<uint32_t>(bits) / 8);
    return rc != QMK_OK ? rc : SetDigestAlgorithm(algorithm.Get());
}

// Only the hash size of the record matters here; the key size is not looked at. The same goes for
// the next two methods.
uint32_t UASignerInfo::BeginHashForRSAKey(const RSACallRecord* rec) {
    return rec == nullptr ? QMK_E_INVALIDARG : BeginHash(rec->hashBits);
}

uint32_t UASignerInfo::HashDataForRSAKey(const RSACallRecord* rec, const ByteBuffer* data) {
    return rec == nullptr ? QMK_E_INVALIDARG : HashData(rec->hashBits, data);
}

uint32_t UASignerInfo::SetDigestForRSAKey(const RSACallRecord* rec, const uint8_t* digest) {
    return rec == nullptr ? QMK_E_INVALIDARG : SetDigest(rec->hashBits, digest);
}

// Writes hashBits alone and leaves keyBits as the caller had it. A digest algorithm outside the
// SHA table, such as GOST 34.311, gives QMK_E_ENCODING.
uint32_t UASignerInfo::GetDigestBits(RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = AlgorithmOID([this](void** out) { return GetDigestAlgorithm(out); }, oid);
    if (rc != QMK_OK) return rc;
    const DigestRow* row = ShaByOID(oid);
    if (row == nullptr) return QMK_E_ENCODING;
    rec->hashBits = row->bits;
    return QMK_OK;
}

uint32_t UASignerInfo::GetSignatureDigestBits(RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = AlgorithmOID([this](void** out) { return GetSignatureAlgorithm(out); }, oid);
    if (rc != QMK_OK) return rc;
    const int32_t bits = SignatureHashBits(oid);
    if (bits < 0) return QMK_E_ENCODING;
    // rsaEncryption says nothing about the hash, so the digest algorithm decides: together with
    // SHA-256 the answer is 256.
    if (bits == 0) return GetDigestBits(rec);
    rec->hashBits = bits;
    return QMK_OK;
}

// ---- DSTU 4145 -------------------------------------------------------------------

uint32_t UASignerInfo::PrepareSignNational(IUADSTU4145Params* params, uint8_t* hash) {
    // Does the steps before a DSTU 4145 signature and hands out the hash to be signed. No
    // signature is made or stored here, and on success the new signature algorithm stays in place.
    if (params == nullptr || hash == nullptr) return QMK_E_INVALIDARG;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    uint32_t rc = params->GetCurve(&curve, &point, sbox);
    Ref<IX509Algorithm> algorithm;
    if (rc == QMK_OK) rc = MakeDSTUAlgorithm(params, algorithm.Out());
    if (rc != QMK_OK) return rc;
    // A failure leaves the signature algorithm that was there.
    Ref<IX509Algorithm> before;
    rc = GetSignatureAlgorithm(before.Out());
    SignerInfoFields fields(*this);
    // This also sorts the attributes, so it must precede the hashing below; the hash would
    // otherwise cover an order that is not the stored one.
    if (rc == QMK_OK) rc = fields.StoreSignatureAlgorithm(algorithm.Get());
    if (rc == QMK_OK) rc = HashSignedAttributesNational(sbox, hash);
    // `before` may be empty here, since reading it can be the very step that failed.
    if (rc != QMK_OK && before) SetSignatureAlgorithm(before.Get());
    return rc;
}

// Signs the attributes as they stand, so the digest must be set before. The engine reads and
// writes the signer info through the adapter.
uint32_t UASignerInfo::SignNational(const uint8_t* privateKey, int32_t useKey,
                                    IUADSTU4145Params* params) {
    if (params == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> before;
    uint32_t rc = GetSignatureAlgorithm(before.Out());
    if (rc != QMK_OK) return rc;
    SignerInfoFields fields(*this);
    rc = SignEngine::Sign(fields, kSignerInfoProfile, privateKey, useKey, params);
    // A failed signing leaves the signature algorithm that was there.
    if (rc != QMK_OK) SetSignatureAlgorithm(before.Get());
    return rc;
}

// HashDataNational also refuses null parameters, so they are tested before anything is hashed or
// stored.
uint32_t UASignerInfo::HashAndSignNational(const ByteBuffer* data, const uint8_t* privateKey,
                                           int32_t useKey, IUADSTU4145Params* params) {
    uint32_t rc = HashDataNational(params, data);
    return rc != QMK_OK ? rc : SignNational(privateKey, useKey, params);
}

uint32_t UASignerInfo::SetDigestAndSignNational(const uint8_t* digest, const uint8_t* privateKey,
                                                int32_t useKey, IUADSTU4145Params* params) {
    uint32_t rc = SetDigestNational(digest);
    return rc != QMK_OK ? rc : SignNational(privateKey, useKey, params);
}

// Accepts the content digest and checks it either as the signed value itself or through the
// messageDigest attribute. The unnamed number is not used.
uint32_t UASignerInfo::VerifyNational(const uint8_t* digest, const uint8_t* publicKey, int32_t,
                                      IUADSTU4145Params* params) {
    if (digest == nullptr || publicKey == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = AlgorithmOID([this](void** out) { return GetSignatureAlgorithm(out); }, oid);
    if (rc != QMK_OK) return rc;
    if (!SignEngine::IsAccepted(oid, AcceptedIdentifiers::kShort)) return QMK_E_ENCODING;
    int32_t count = 0;
    rc = GetSignedAttributeCount(&count);
    if (rc != QMK_OK) return rc;
    // Without signed attributes the signature covers the content digest directly, so the adapter
    // carries it and GivenDigest hands it over.
    if (count == 0) {
        SignerInfoFields fields(*this, digest);
        return SignEngine::Verify(fields, kSignerInfoProfile, publicKey, params);
    }
    // The content digest reaches the signature through messageDigest.
    uint32_t length = 0;
    rc = GetMessageDigest(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The stored length is tested first so that the second read cannot pass the end of `stored`.
    if (length != QMK_GOST_HASH_BYTES) return QMK_E_PROVIDER;
    uint8_t stored[QMK_GOST_HASH_BYTES];
    rc = GetMessageDigest(stored, &length);
    if (rc != QMK_OK) return rc;
    // Other content than was signed shows here, before the engine is called: a valid signature
    // over the attributes says nothing about content whose digest they do not hold.
    if (std::memcmp(stored, digest, sizeof stored) != 0) return QMK_E_PROVIDER;
    SignerInfoFields fields(*this);
    return SignEngine::Verify(fields, kSignerInfoProfile, publicKey, params);
}

// The S-box for the content hash comes from the caller's parameters, so they must be those the
// signer hashed with.
uint32_t UASignerInfo::HashAndVerifyNational(const ByteBuffer* data, const uint8_t* publicKey,
                                             int32_t value, IUADSTU4145Params* params) {
    uint8_t digest[QMK_GOST_HASH_BYTES];
    uint32_t rc = HashContentNational(params, data, digest);
    return rc != QMK_OK ? rc : VerifyNational(digest, publicKey, value, params);
}

// Drops the previous verifier first. Missing or unsuitable arguments still give QMK_OK but leave
// no usable key, which shows only later, when VerifyWithStoredKey answers QMK_E_SPECIAL.
uint32_t UASignerInfo::SetNationalVerifier(const uint8_t* publicKey, int32_t value,
                                           IQmkInterface* params) {
    dstuParams_.Reset();
    verifierKind_ = QMK_KIND_OTHER;
    if (params == nullptr || publicKey == nullptr) return QMK_OK;
    // An object without the DSTU 4145 parameter interface counts as having no parameters, so the
    // kind stays QMK_KIND_OTHER.
    if (dstuParams_.Query(params, QMK_IID_IUADSTU4145Params) != QMK_OK) return QMK_OK;
    std::memcpy(dstuKey_, publicKey, sizeof dstuKey_);
    dstuValue_ = value;
    verifierKind_ = QMK_KIND_DSTU4145;
    return QMK_OK;
}

// The last finished hashing chooses the path, and the stored key must be of the same family: a
// national digest with an RSA key gives QMK_E_SPECIAL, as does calling this before HashFinal.
uint32_t UASignerInfo::VerifyWithStoredKey() {
    if (nationalReady_) {
        if (verifierKind_ != QMK_KIND_DSTU4145) return QMK_E_SPECIAL;
        return VerifyNational(nationalDigest_, dstuKey_, dstuValue_, dstuParams_.Get());
    }
    return intlReady_ ? VerifyWithStoredIntlKey() : QMK_E_SPECIAL;
}

}  // namespace qmk::national
