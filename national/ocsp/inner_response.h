// The response-data slots of IUAOCSPInnerResp, written once for the basic
// response and the signed status record, and UAOCSPInnerResp: a signed
// status record of the national profile (a status, optionally the
// certificate concerned and its revocation, extensions), with a signature
// algorithm and signature. The record signs nothing itself.
//
//   StatusRecord ::= SEQUENCE {
//       tbs  SEQUENCE {
//           status       ENUMERATED,
//           certificate  Certificate OPTIONAL,
//           revocation   [0] EXPLICIT SEQUENCE { revocationTime GeneralizedTime,
//                                                reason CRLReason } OPTIONAL,
//           extensions   [1] EXPLICIT Extensions OPTIONAL },
//       signatureAlgorithm  AlgorithmIdentifier,
//       signature           BIT STRING }
#ifndef QMK_NATIONAL_OCSP_INNER_RESPONSE_H
#define QMK_NATIONAL_OCSP_INNER_RESPONSE_H

#include "asn1/bit_string.h"
#include "asn1/enumerated.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "asn1/time.h"
#include "national/certs/crl_values.h"
#include "national/certs/extension_slots.h"
#include "national/ocsp/request_entry.h"
#include "qmk/ocsp.h"
#include "structures/pattern/accessors.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// The algorithm identifier text of a held X509Algorithm into
// oid[QMK_OCSP_OID_BYTES] (260 for a longer one), and a new algorithm of
// `oid` without parameters held in its place.
uint32_t GetHeldAlgorithmText(asn1::ASN1TypePtr& holder, char* oid);
uint32_t SetHeldAlgorithmText(asn1::ASN1TypePtr& holder, const char* oid);

// Slots 3-19 of IUAOCSPInnerResp over `Derived`'s ExtensionList(),
// ToBeSigned(), SignatureAlgorithm() and SignatureValue(). The extensions
// are written iff they hold an element.
template <class Derived, class Interface>
class InnerRespSlots : public RegistryExtensionSlots<Derived, Interface, kOcspEntrySearch> {
    using Slots = RegistryExtensionSlots<Derived, Interface, kOcspEntrySearch>;

public:
    uint32_t GetExtensionCount(int32_t* count) override {
        if (count == nullptr) return QMK_E_INVALIDARG;
        *count = Self().ExtensionList().ElementCount();
        return QMK_OK;
    }
    uint32_t AddExtension(IQmkInterface* extension) override {
        return this->InsertExtensionAt(extension, Self().ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return this->InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override {
        return Self().ExtensionList().Remove(index);
    }
    uint32_t RemoveAllExtensions() override { return Self().ExtensionList().Clear(); }
    uint32_t EncodeToBeSigned(uint8_t* buf, uint32_t* length) override {
        uint32_t rc = MarkExtensions();
        return rc != QMK_OK ? rc : Self().ToBeSigned().Encode(buf, length);
    }
    // oid[QMK_OCSP_OID_BYTES]; 260 for a longer identifier.
    uint32_t GetSignatureAlgorithm(char* oid) override {
        return GetHeldAlgorithmText(Self().SignatureAlgorithm(), oid);
    }
    // A new algorithm of `oid` without parameters.
    uint32_t SetSignatureAlgorithm(const char* oid) override {
        return SetHeldAlgorithmText(Self().SignatureAlgorithm(), oid);
    }
    uint32_t GetSignatureBits(uint8_t* buf, int32_t* bits) override {
        return structures::accessors::GetBits(Self().SignatureValue(), buf, bits);
    }
    uint32_t SetSignatureBits(const uint8_t* buf, int32_t bits) override {
        return structures::accessors::SetBits(Self().SignatureValue(), buf, bits);
    }

protected:
    InnerRespSlots() = default;
    ~InnerRespSlots() = default;

    // The encode hook of both classes: extensions present iff non-empty.
    uint32_t MarkExtensions() {
        return structures::MarkPresentIfAny(Self().ToBeSigned(), Self().ExtensionList());
    }

private:
    Derived& Self() noexcept { return *static_cast<Derived*>(this); }
};

inline constexpr structures::StructureTraits kInnerRespTraits{QMK_IID_IUAOCSPInnerResp};

class UAOCSPInnerResp final
    : public structures::Structure<UAOCSPInnerResp, asn1::ASN1Sequence,
                                   InnerRespSlots<UAOCSPInnerResp, IUAOCSPStatusRecord>,
                                   kInnerRespTraits> {
    friend InnerRespSlots<UAOCSPInnerResp, IUAOCSPStatusRecord>;
    friend RegistryExtensionSlots<UAOCSPInnerResp, IUAOCSPStatusRecord, kOcspEntrySearch>;

public:
    UAOCSPInnerResp();

    uint32_t GetStatus(int32_t* status) override { return status_.GetValue(status); }
    uint32_t SetStatus(int32_t status) override { return status_.SetValue(status); }
    uint32_t HasCertificate(int32_t* present) override {
        return structures::accessors::Has(tbs_, *certificate_, present);
    }
    // A default certificate is made on first access.
    uint32_t GetCertificate(IUACertificateEx** out) override {
        return structures::accessors::GetHeld(*certificate_, QMK_IID_IUACertificateEx,
                                              reinterpret_cast<void**>(out));
    }
    uint32_t SetCertificate(IQmkInterface* certificate) override;
    uint32_t RemoveCertificate() override {
        return structures::accessors::Remove(tbs_, *certificate_);
    }
    uint32_t HasRevocationInfo(int32_t* present) override {
        return structures::accessors::Has(tbs_, revocation_, present);
    }
    uint32_t GetRevocationInfo(SYSTEMTIME* time, int32_t* reason) override;
    uint32_t SetRevocationInfo(const SYSTEMTIME* time, int32_t reason) override;
    uint32_t RemoveRevocationInfo() override {
        return structures::accessors::Remove(tbs_, revocation_);
    }
    uint32_t GetStatusExtension(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_STATUS_RECORD, out);
    }
    uint32_t SetStatusExtension(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_STATUS_RECORD, value);
    }
    uint32_t RemoveStatusExtension() override {
        return RemoveExtensionByCode(QMK_EXT_STATUS_RECORD);
    }

protected:
    uint32_t BeforeEncode() override { return MarkExtensions(); }

private:
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_STATUS_RECORD, CriticalRule::kKeep, AbsentValue::kAbsent},
    };

    asn1::ASN1SequenceOf& ExtensionList() noexcept { return extensions_; }
    asn1::ASN1Sequence& ToBeSigned() noexcept { return tbs_; }
    asn1::ASN1TypePtr& SignatureAlgorithm() noexcept { return *signatureAlgorithm_; }
    asn1::ASN1BitStringX& SignatureValue() noexcept { return signature_; }

    asn1::ASN1Sequence tbs_;
    asn1::ASN1Enumerated status_;
    structures::HolderMember certificate_;
    asn1::ASN1Sequence revocation_;
    asn1::ASN1GeneralizedTime revocationTime_;
    UACRLReasons reason_;
    asn1::ASN1SequenceOf extensions_;
    structures::HolderMember signatureAlgorithm_;
    asn1::ASN1BitStringX signature_;
};

}  // namespace qmk::national

#endif
