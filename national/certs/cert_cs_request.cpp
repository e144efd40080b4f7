/*
 * Builds, signs and verifies a request about a certificate. The constructor links the member
 * objects into a tree, with the request and its nested SEQUENCEs on one side and the algorithm and
 * signature beside it, and the accessors work on those members directly. Sign and Verify wrap the
 * object in a Fields adapter, through which SignEngine fetches the encoded request and reads or
 * stores the algorithm and signature. Only the request part is signed, so its setters belong
 * before Sign: a later change alters the bytes the signature was made over.
 */
#include "national/certs/cert_cs_request.h"

#include "national/certs/crl_values.h"
#include "national/certs/sign_engine.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// These counts match the Member calls in the constructor: 3 on the object itself, 5 on request_,
// and 2 each on certificate_, ref0_ and ref1_. A field added there changes its parent's count too.
constexpr int32_t kOuterMembers = 3;
constexpr int32_t kRequestMembers = 5;
constexpr int32_t kPairMembers = 2;
constexpr int32_t kRef0Tag = 0x180;  // [0] EXPLICIT
constexpr int32_t kRef1Tag = 0x181;  // [1] EXPLICIT

using structures::Presence;
namespace accessors = structures::accessors;

}  // namespace

// What the sign engine reads and writes: the request SEQUENCE is the
// to-be-signed part, the signature is stored raw in named-bit order.
class UACertCSRequest::Fields final : public SignedFields {
public:
    explicit Fields(UACertCSRequest& form) : form_(form) {}

    // Encodes request_ alone, so the algorithm identifier stored beside it is not covered by the
    // signature.
    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        return form_.request_.Encode(buf, length);
    }
    uint32_t GetSignatureAlgorithmOID(char* buf, int32_t* size) override {
        Ref<IX509Algorithm> algorithm;
        uint32_t rc =
            accessors::GetHeld(*form_.signatureAlgorithm_, QMK_IID_IX509Algorithm, algorithm.Out());
        return rc != QMK_OK ? rc : algorithm->GetAlgorithmOID(buf, size);
    }
    uint32_t StoreSignatureAlgorithm(IQmkInterface* algorithm) override {
        return accessors::SetHeld(*form_.signatureAlgorithm_, algorithm);
    }
    // The last argument is ignored and the bits pass through as they are, so this method and
    // StoreSignature do the same as the two Bits methods below.
    uint32_t ReadSignature(uint8_t* buf, int32_t* bits, int32_t) override {
        return accessors::GetBits(form_.signature_, buf, bits);
    }
    uint32_t StoreSignature(const uint8_t* buf, int32_t bits, int32_t) override {
        return accessors::SetBits(form_.signature_, buf, bits);
    }
    uint32_t ReadSignatureBits(uint8_t* buf, int32_t* bits) override {
        return accessors::GetBits(form_.signature_, buf, bits);
    }
    uint32_t StoreSignatureBits(const uint8_t* buf, int32_t bits) override {
        return accessors::SetBits(form_.signature_, buf, bits);
    }

private:
    // Borrowed, not owned: a Fields object is a local of Sign or Verify and ends before the form
    // does.
    UACertCSRequest& form_;
};

UACertCSRequest::UACertCSRequest()
    : BufferedBeside(kOuterMembers),
      request_(kRequestMembers),
      certificate_(kPairMembers),
      ref0_(kPairMembers),
      ref1_(kPairMembers),
      signatureAlgorithm_(asn1::FactoryOf<structures::X509Algorithm>()) {
    // Within each parent the calls follow the field order of the SEQUENCE shown in the header;
    // keep to it when adding a field.
    Member(*this, request_);
    Member(request_, certificate_);
    Member(certificate_, issuer_);
    Member(certificate_, serial_);
    Member(request_, first_);
    Member(request_, second_);
    // The two parts of the reference exist as objects even while it is absent; the presence mark
    // on ref0_ decides whether it counts as part of the request. The same goes for ref1_.
    Member(request_, ref0_, {.tag = kRef0Tag, .presence = Presence::kOptionalAbsent});
    Member(ref0_, ref0Name_);
    Member(ref0_, ref0Value_);
    Member(request_, ref1_, {.tag = kRef1Tag, .presence = Presence::kOptionalAbsent});
    Member(ref1_, ref1Name_);
    Member(ref1_, ref1Serial_);
    Member(*this, signatureAlgorithm_, {.presence = Presence::kOptionalAbsent});
    Member(*this, signature_, {.presence = Presence::kOptionalAbsent});
}

uint32_t UACertCSRequest::Sign(const uint8_t* privateKey, int32_t useKey,
                               IUADSTU4145Params* params) {
    // Both are marked first: they stay present when a later step fails.
    uint32_t rc = accessors::SetPresentIf(*this, *signatureAlgorithm_, true);
    if (rc == QMK_OK) rc = accessors::SetPresentIf(*this, signature_, true);
    if (rc != QMK_OK) return rc;
    Fields fields(*this);
    return SignEngine::Sign(fields, kRawSignProfile, privateKey, useKey, params);
}

// The second argument, reserved in the interface, is ignored.
uint32_t UACertCSRequest::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    Fields fields(*this);
    return SignEngine::Verify(fields, kRawSignProfile, publicKey, params);
}

// The name is read first, so when that fails the serial buffer is not written.
uint32_t UACertCSRequest::GetCertificateRef(qmk_wchar_t* nameText, uint32_t* length,
                                            uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = structures::GetIssuerTextBounded(issuer_, nameText, length);
    return rc != QMK_OK ? rc : GetNumberBytes(serial_, serial);
}

uint32_t UACertCSRequest::SetCertificateRef(const qmk_wchar_t* nameText, const uint8_t* serial) {
    if (nameText == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = issuer_.SetText(nameText);
    return rc != QMK_OK ? rc : SetNumberBytes(serial_, serial);
}

// The whole read runs under the presence check of ref0_, so an absent reference leaves the name
// and value buffers untouched.
uint32_t UACertCSRequest::GetOptionalRef0(qmk_wchar_t* nameText, uint32_t* length,
                                          uint8_t* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    return accessors::GetIfPresent(request_, ref0_, [&]() -> uint32_t {
        uint32_t rc = structures::GetIssuerTextBounded(ref0Name_, nameText, length);
        if (rc != QMK_OK) return rc;
        uint32_t size = 0;
        if (rc = ref0Value_.GetValue(nullptr, &size); rc != QMK_OK) return rc;
        // The value buffer comes without a length, so the size is checked before anything is
        // copied. A shorter value passes, and its real size is not reported to the caller.
        if (size > QMK_FORM_VALUE_BYTES) return QMK_E_ENCODING;
        return ref0Value_.GetValue(value, &size);
    });
}

// Exactly QMK_FORM_VALUE_BYTES bytes are read from value, so the caller must supply that many.
uint32_t UACertCSRequest::SetOptionalRef0(const qmk_wchar_t* nameText, const uint8_t* value) {
    if (nameText == nullptr || value == nullptr) return QMK_E_INVALIDARG;
    // The contents alone would not bring the reference into the request; it has to be marked
    // present as well.
    uint32_t rc = accessors::SetPresentIf(request_, ref0_, true);
    if (rc == QMK_OK) rc = ref0Name_.SetText(nameText);
    return rc != QMK_OK ? rc : ref0Value_.SetValue(value, QMK_FORM_VALUE_BYTES);
}

uint32_t UACertCSRequest::RemoveOptionalRef0() {
    return accessors::Remove(request_, ref0_);
}

// Works like the first reference, except that the second part is an INTEGER and so goes through
// the same byte conversion as the certificate's serial number.
uint32_t UACertCSRequest::GetOptionalRef1(qmk_wchar_t* nameText, uint32_t* length,
                                          uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return accessors::GetIfPresent(request_, ref1_, [&]() -> uint32_t {
        uint32_t rc = structures::GetIssuerTextBounded(ref1Name_, nameText, length);
        return rc != QMK_OK ? rc : GetNumberBytes(ref1Serial_, serial);
    });
}

uint32_t UACertCSRequest::SetOptionalRef1(const qmk_wchar_t* nameText, const uint8_t* serial) {
    if (nameText == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = accessors::SetPresentIf(request_, ref1_, true);
    if (rc == QMK_OK) rc = ref1Name_.SetText(nameText);
    return rc != QMK_OK ? rc : SetNumberBytes(ref1Serial_, serial);
}

// Affects only this reference; the first one and the certificate's own name and number stay.
uint32_t UACertCSRequest::RemoveOptionalRef1() {
    return accessors::Remove(request_, ref1_);
}

}  // namespace qmk::national
