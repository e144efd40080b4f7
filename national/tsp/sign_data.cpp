/*
 * Signs and verifies bytes supplied by the caller, keeping only the signer, the algorithm and the
 * signature in the record. A short-lived adapter presents those members and the caller's bytes to
 * SignEngine, which does the cryptographic work for both directions. The record does not hold the
 * signed data, so Verify must be given the same bytes as Sign. SetSigner is independent of
 * signing, and the engine is not shown the issuer or serial.
 */
#include "national/tsp/sign_data.h"

#include <cstring>

#include "national/certs/sign_engine.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;

constexpr int32_t kMembers = 4;

// The record's fields as the sign engine sees them; the signed bytes are
// the caller's.
class SignDataFields final : public SignedFields {
public:
    // Nothing is copied: the data and both members are borrowed and must outlive the adapter,
    // which holds because Sign and Verify each build it on the stack for one engine call.
    SignDataFields(const uint8_t* data, uint32_t length, structures::HolderMember& algorithm,
                   asn1::ASN1BitStringX& signature)
        : data_(data), length_(length), algorithm_(algorithm), signature_(signature) {}

    // On entry *length is the capacity of `buf`, on return the number of bytes. A null `buf` asks
    // for the size only, and a short one fails with *length unchanged.
    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        if (buf != nullptr) {
            if (*length < length_) return QMK_E_SIZE;
            // Empty data may come with a null pointer, which memcpy must not receive even for zero
            // bytes.
            if (length_ != 0) std::memcpy(buf, data_, length_);
        }
        *length = length_;
        return QMK_OK;
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        Ref<IX509Algorithm> algorithm;
        uint32_t rc = accessors::GetHeld(*algorithm_, QMK_IID_IX509Algorithm, algorithm.Out());
        return rc != QMK_OK ? rc : algorithm->GetAlgorithmOID(buf, size);
    }
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        // Writes through to the record's own member, so an algorithm stored by the engine is in
        // the record without a copy back.
        return accessors::SetHeld(*algorithm_, algorithm);
    }
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t wrapped) override {
        return accessors::GetWrapped(signature_, buf, bits, wrapped);
    }
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t wrapped) override {
        return accessors::SetWrapped(signature_, buf, bits, wrapped);
    }
    uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(signature_, buf, bits);
    }
    uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(signature_, buf, bits);
    }

private:
    const uint8_t* data_;
    uint32_t length_;
    structures::HolderMember& algorithm_;
    asn1::ASN1BitStringX& signature_;
};

}  // namespace

// kMembers has to match the number of Member calls below, so adding a field means changing both.
TSPSignDataFields::TSPSignDataFields()
    : Structure(kMembers), signatureAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    Member(*this, issuer_);
    Member(*this, serialNumber_);
    Member(*this, signatureAlgorithm_);
    Member(*this, signature_);
}

uint32_t UATSPSignData::Sign(const uint8_t* data, uint32_t length, const uint8_t* privateKey,
                             int32_t useKey, IUADSTU4145Params* params) {
    // Null data is accepted only with length 0, which stands for an empty message.
    if (data == nullptr && length != 0) return QMK_E_INVALIDARG;
    SignDataFields fields(data, length, signatureAlgorithm_, signature_);
    return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
}

uint32_t UATSPSignData::Verify(const uint8_t* data, uint32_t length, const uint8_t* publicKey,
                               int32_t, IUADSTU4145Params* params) {
    if (data == nullptr && length != 0) return QMK_E_INVALIDARG;
    // Uses the same profile as Sign, so both treat the signature alike. The unnamed int32_t
    // argument has no effect on the result.
    SignDataFields fields(data, length, signatureAlgorithm_, signature_);
    return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
}

uint32_t UATSPSignData::GetSigner(qmk_wchar_t* issuer, uint32_t* size, uint8_t* serial) {
    uint32_t rc = structures::GetIssuerTextBounded(issuer_, issuer, size);
    // A null `serial` asks for the issuer alone. An issuer failure returns first and leaves
    // `serial` unwritten.
    if (rc != QMK_OK || serial == nullptr) return rc;
    // The lambda binds the INTEGER's unsigned reader, as the serial is handed out as a magnitude
    // in a fixed QMK_TSP_SERIAL_BYTES array.
    return accessors::GetFixedUnsigned(
        [this](uint8_t* buf, uint32_t* length, uint32_t bufSize) {
            return serialNumber_.GetUnsigned(buf, length, bufSize);
        },
        serial, QMK_TSP_SERIAL_BYTES);
}

uint32_t UATSPSignData::SetSigner(const qmk_wchar_t* issuer, const uint8_t* serial) {
    // Both parts are required here, unlike in GetSigner, since issuer and serial identify a
    // certificate only together.
    if (issuer == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = issuer_.SetText(issuer);
    return rc != QMK_OK ? rc : accessors::SetPositive(serialNumber_, serial, QMK_TSP_SERIAL_BYTES);
}

}  // namespace qmk::national
