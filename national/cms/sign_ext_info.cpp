/*
 * Builds the record's member tree, signs and verifies it through SignEngine, and reads, replaces
 * or removes its optional signer. The engine reaches the record through a Fields adapter, made on
 * the stack for each Sign or Verify call, which hands over the encoded toBeSigned, the algorithm
 * and the signature. When the parameters have no DKE, Verify has the adapter hash toBeSigned
 * beforehand, and GivenDigest then offers that digest to the engine. The signer methods change
 * members inside toBeSigned, so they change the bytes a signature covers.
 */
#include "national/cms/sign_ext_info.h"

#include <cstring>
#include <memory>
#include <new>

#include "frame/root.h"
#include "national/certs/crl_values.h"
#include "national/certs/sign_engine.h"
#include "national/cms/cades_hash.h"
#include "national/params/sbox.h"
#include "structures/oids.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;
using structures::Presence;

// Counts the direct members of the outer SEQUENCE, tbs_, signatureAlgorithm_ and signature_, and
// so matches the three Member(*this, ...) calls in the constructor.
constexpr int32_t kRecordMembers = 3;
constexpr int32_t kSignerTag = 0x180;  // [0] EXPLICIT

}  // namespace

// The record's fields as the signing engine reads and writes them. A
// digest computed beforehand (with the built-in S-box) replaces the hash
// of toBeSigned.
class UASignExtInfo::Fields final : public SignedFields {
public:
    // Keeps a reference and no copy, so the record must outlive the adapter; Sign and Verify hold
    // it as a local.
    explicit Fields(UASignExtInfo& record) : record_(record) {}

    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        return record_.tbs_.Encode(buf, length);
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        Ref<IX509Algorithm> algorithm;
        uint32_t rc = accessors::GetHeld(*record_.signatureAlgorithm_, QMK_IID_IX509Algorithm,
                                         algorithm.Out());
        return rc != QMK_OK ? rc : algorithm->GetAlgorithmOID(buf, size);
    }
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*record_.signatureAlgorithm_, algorithm);
    }
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t wrapped) override {
        return accessors::GetWrapped(record_.signature_, buf, bits, wrapped);
    }
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t wrapped) override {
        return accessors::SetWrapped(record_.signature_, buf, bits, wrapped);
    }
    uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(record_.signature_, buf, bits);
    }
    uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(record_.signature_, buf, bits);
    }
    // Answers false until HashWith has succeeded. The buffer must have room for
    // QMK_GOST_HASH_BYTES.
    bool GivenDigest(uint8_t* hash) override {
        if (!given_) return false;
        std::memcpy(hash, digest_, sizeof digest_);
        return true;
    }

    // Hashes toBeSigned with `sbox` as the digest Verify then uses.
    uint32_t HashWith(IUACSP* provider, const uint8_t* sbox) {
        uint32_t length = 0;
        uint32_t rc = EncodeToBeSigned(nullptr, &length);
        if (rc != QMK_OK) return rc;
        // An encoded length of 0 still allocates one byte, and nothrow turns a failed allocation
        // into a code instead of an exception.
        std::unique_ptr<uint8_t[]> der(new (std::nothrow) uint8_t[length == 0 ? 1 : length]);
        if (der == nullptr) return QMK_E_OUTOFMEMORY;
        rc = EncodeToBeSigned(der.get(), &length);
        if (rc != QMK_OK) return rc;
        if (provider->Hash(der.get(), length, sbox, frame::StartVector(), digest_) != QMK_OK)
            return QMK_E_PROVIDER;
        // Set only after the provider has filled digest_, so the result of a failed hash is not
        // offered through GivenDigest.
        given_ = true;
        return QMK_OK;
    }

private:
    UASignExtInfo& record_;
    bool given_ = false;
    uint8_t digest_[QMK_GOST_HASH_BYTES] = {};
};

UASignExtInfo::UASignExtInfo()
    : BufferedBeside(kRecordMembers),
      signatureAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // The calls follow the order of the ASN.1 layout, and the first argument is the parent: time_
    // and signer_ go under tbs_, the name and the two integers under signer_.
    Member(*this, tbs_);
    Member(tbs_, time_);
    // Starts absent, so a new record has no signer until SetSigner marks it present.
    Member(tbs_, signer_, {.tag = kSignerTag, .presence = Presence::kOptionalAbsent});
    Member(signer_, issuer_);
    Member(signer_, first_);
    Member(signer_, second_);
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
}

uint32_t UASignExtInfo::Sign(const uint8_t* privateKey, int32_t useKey,
                             IUADSTU4145Params* params) {
    Fields fields(*this);
    // HashWith is not called on this path, so GivenDigest answers false and the digest comes from
    // toBeSigned with the S-box of the parameters.
    return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
}

uint32_t UASignExtInfo::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    if (params == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    Fields fields(*this);
    int32_t hasDke = 1;
    uint32_t rc = params->HasDKE(&hasDke);
    if (rc != QMK_OK) return rc;
    if (hasDke == 0) {
        // The engine's own steps come first, so that their codes keep their
        // order: identifier, curve, signature bound, then the hash.
        char oid[kIdentifierTextSize];
        int32_t size = kIdentifierTextSize;
        rc = fields.GetSignatureAlgorithmOID(oid, &size);
        if (rc != QMK_OK) return rc;
        if (!SignEngine::IsAccepted(oid, AcceptedIdentifiers::kShort)) return QMK_E_ENCODING;
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        uint8_t sbox[QMK_GOST_SBOX_BYTES];
        // Called for its code: curve, point and sbox are not used afterwards, since the hash below
        // takes BuiltInSBox().
        rc = params->GetCurve(&curve, &point, sbox);
        if (rc != QMK_OK) return rc;
        int32_t bits = 0;
        // The null buffer asks only for the size, which comes back in bits; that is why the bound
        // below is 8 times QMK_DSTU_SIGNATURE_BYTES.
        rc = fields.ReadSignature(nullptr, &bits, 1);
        if (rc != QMK_OK) return rc;
        if (bits < 0 || static_cast<uint32_t>(bits) > 8 * QMK_DSTU_SIGNATURE_BYTES)
            return QMK_E_ENCODING;
        IUACSP* provider = frame::NationalProvider();
        if (provider == nullptr) return QMK_E_ABSENT;
        rc = fields.HashWith(provider, BuiltInSBox());
        if (rc != QMK_OK) return rc;
    }
    // Both paths end here; the adapter carries a ready digest only if the block above ran.
    return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
}

uint32_t UASignExtInfo::HasSigner(int32_t* present) {
    return accessors::Has(tbs_, signer_, present);
}

uint32_t UASignExtInfo::GetSigner(qmk_wchar_t* issuer, uint32_t* issuerSize, uint8_t* first,
                                  uint8_t* second) {
    // The issuer size is required even when the caller wants only the integers, while first and
    // second may each be null to skip that integer.
    if (issuerSize == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = accessors::GetIfPresent(tbs_, signer_, [&] {
        return cades::GetNameWithin(issuer_, issuer, issuerSize);
    });
    // An integer that does not fit its 20 bytes is reported, not left unread.
    if (rc == QMK_OK && first != nullptr) rc = GetNumberBytes(first_, first);
    if (rc == QMK_OK && second != nullptr) rc = GetNumberBytes(second_, second);
    return rc;
}

uint32_t UASignExtInfo::SetSigner(const qmk_wchar_t* issuer, const uint8_t* first,
                                  const uint8_t* second) {
    if (issuer == nullptr || first == nullptr || second == nullptr) return QMK_E_INVALIDARG;
    // The name is built aside: a text it refuses changes nothing.
    Ref<structures::X509Name> name;
    uint32_t rc = structures::MakeObject(&name);
    if (rc == QMK_OK) rc = name->SetText(issuer);
    if (rc == QMK_OK) rc = issuer_.Assign(name->Value());
    if (rc == QMK_OK) rc = SetNumberBytes(first_, first);
    if (rc == QMK_OK) rc = SetNumberBytes(second_, second);
    // Presence is set last, so an absent signer becomes present only with its name and both
    // integers stored.
    return rc != QMK_OK ? rc : accessors::SetPresentIf(tbs_, signer_, true);
}

uint32_t UASignExtInfo::RemoveSigner() {
    return accessors::Remove(tbs_, signer_);
}

}  // namespace qmk::national
