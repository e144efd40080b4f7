// UACertRequest: the national-profile PKCS #10 certification request
// (class 0x1309), a PKCS10CertRequest with one interface table of 106 slots
// (IUACertRequestEC, which extends IUACertRequestSignable, IUACertRequestEx,
// IUACertRequest, IUASignedType and IUAType).
//
//   CertificationRequest ::= SEQUENCE {
//       certificationRequestInfo SEQUENCE {
//           version INTEGER (0), subject Name,
//           subjectPKInfo SEQUENCE { algorithm, subjectPublicKey BIT STRING },
//           attributes [0] IMPLICIT SET OF Attribute },  -- UAAttribute elements
//       signatureAlgorithm  AlgorithmIdentifier,       -- DSTU 4145: parameters absent
//       signature           BIT STRING }               -- DSTU 4145: an OCTET STRING inside
//
// The requested extensions are the single value of the extensionRequest
// attribute (1.2.840.113549.1.9.14), an Extensions SEQUENCE OF Extension:
// the request never holds them as an object; each typed extension slot
// decodes the value into a new UAExtensionRequest and writes a changed list
// back. Decode reads DER, then PEM ("CERTIFICATE REQUEST", "NEW CERTIFICATE
// REQUEST"), then bare Base64. The IPKCS10CertRequest view (769) reaches the
// same fields.
//
// DKE state: the S-box of the last Verify that succeeded only with the
// built-in S-box, else the national provider's default S-box; creating a
// request needs the national provider (11 without one, 10 when it gives no
// default S-box).
#ifndef QMK_NATIONAL_CERTS_CERT_REQUEST_H
#define QMK_NATIONAL_CERTS_CERT_REQUEST_H

#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/cert_request.h"
#include "qmk/national_ext_registry.h"
#include "structures/pattern/beside.h"
#include "structures/x509/cert_request.h"

namespace qmk::national {

// PEM labels of a request: written, and also read.
inline constexpr char kCertRequestPemLabel[] = "CERTIFICATE REQUEST";
inline constexpr char kCertRequestPemAlternateLabel[] = "NEW CERTIFICATE REQUEST";

inline constexpr structures::BesideTraits kUACertRequestTraits{
    .ids = {QMK_IID_IUACertRequest, QMK_IID_IUACertRequestEx, QMK_IID_IUACertRequestSignable,
            QMK_IID_IUACertRequestEC},
    .baseIid = QMK_IID_IPKCS10CertRequest};

class UACertRequest final
    : public structures::BufferedBeside<UACertRequest, IUACertRequestEC,
                                        structures::PKCS10CertRequest, kUACertRequestTraits> {
public:
    UACertRequest();
    ~UACertRequest() override;

    // The IPKCS10CertRequest slots that share these names.
    using PKCS10CertRequest::GetAttribute;
    using PKCS10CertRequest::GetAttributeByOID;
    using PKCS10CertRequest::GetSubjectName;

    // What the byte-buffer Decode reads: DER, then PEM under either label,
    // then bare Base64.
    uint32_t DecodeBuffer(const ByteBuffer* in);

    // IUASignedType. The DSTU 4145 signature; when the provider signs with
    // its own key, its key pair is checked against the request's key first
    // (see cert_request.cpp).
    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    // Subject and keys. Slots of the same form as the IPKCS10CertRequest
    // view's serve both.
    uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* length) override {
        return PKCS10CertRequest::GetSubjectText(buf, length);
    }
    uint32_t NoOperation8() override { return QMK_OK; }
    uint32_t GetSubjectName(IQmkInterface** out) override {
        return PKCS10CertRequest::GetSubjectName(reinterpret_cast<void**>(out));
    }
    uint32_t SetSubjectText(const qmk_wchar_t* text) override {
        return PKCS10CertRequest::SetSubjectText(text);
    }
    uint32_t NoOperation11() override { return QMK_OK; }
    uint32_t SetSubjectName(IQmkInterface* name) override {
        return PKCS10CertRequest::SetSubjectName(name);
    }
    uint32_t GetPublicKeyAlgorithmKind(int32_t* kind) override;
    uint32_t GetSignatureAlgorithmKind(int32_t* kind) override;
    uint32_t GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) override;
    uint32_t GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) override;
    uint32_t GetPublicKeyInfo(IQmkInterface** out) override {
        return GetSubjectPublicKeyInfo(reinterpret_cast<void**>(out));
    }
    uint32_t SetRSAPublicKey(const uint8_t* key1200) override;
    uint32_t SetDSTUPublicKey(const uint8_t* key, int32_t bits, IUADSTU4145Params* params) override;
    uint32_t SetPublicKeyInfo(IQmkInterface* info) override {
        return SetSubjectPublicKeyInfo(info);
    }

    // Attributes, typed through the attribute-type registry.
    uint32_t GetKeyIDAttribute(IQmkInterface** out) override;
    uint32_t SetKeyIDAttribute(IQmkInterface* value) override;
    uint32_t RemoveKeyIDAttribute() override;
    uint32_t GetAttributeCount(int32_t* count) override {
        return PKCS10CertRequest::GetAttributeCount(count);
    }
    uint32_t GetAttribute(int32_t index, IUAAttribute** out) override;
    uint32_t GetAttributeByCode(int32_t code, int32_t occurrence, IUAAttribute** out) override;
    uint32_t GetAttributeByOID(const char* oid, int32_t occurrence, IUAAttribute** out) override;
    uint32_t CountAttributesByCode(int32_t code, int32_t* count) override;
    uint32_t CountAttributesByOID(const char* oid, int32_t* count) override {
        return CountAttributes(oid, count);
    }
    uint32_t FindAttributeByCode(int32_t code, int32_t occurrence, int32_t* index) override;
    uint32_t FindAttributeByOID(const char* oid, int32_t occurrence, int32_t* index) override {
        return FindAttribute(oid, occurrence, index);
    }
    // 7 for an object without IX509Attribute, 2 for one of another class.
    uint32_t AddAttribute(IQmkInterface* attribute) override;
    uint32_t RemoveAttribute(int32_t index) override {
        return PKCS10CertRequest::RemoveAttribute(index);
    }
    uint32_t RemoveAllAttributes() override { return PKCS10CertRequest::RemoveAllAttributes(); }

    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                     const RSACallRecord* record) override;
    uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                       const RSACallRecord* record) override;

    // Typed extensions: each forwards to the slot of the same kind of the
    // extensionRequest attribute's list.
    uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetAuthorityInfoAccessExt, out);
    }
    uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetAuthorityInfoAccessExt, value);
    }
    uint32_t RemoveAuthorityInfoAccessExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveAuthorityInfoAccessExt);
    }
    uint32_t GetBasicConstraintsExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetBasicConstraintsExt, out);
    }
    uint32_t SetBasicConstraintsExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetBasicConstraintsExt, value);
    }
    uint32_t RemoveBasicConstraintsExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveBasicConstraintsExt);
    }
    uint32_t GetCertPoliciesExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetCertPoliciesExt, out);
    }
    uint32_t SetCertPoliciesExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetCertPoliciesExt, value);
    }
    uint32_t RemoveCertPoliciesExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveCertPoliciesExt);
    }
    uint32_t GetAttr1102(IQmkInterface** out) override;
    uint32_t SetAttr1102(IQmkInterface* value) override;
    uint32_t RemoveAttr1102() override;
    uint32_t GetCRLDistrPointsExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetCRLDistrPointsExt, out);
    }
    uint32_t SetCRLDistrPointsExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetCRLDistrPointsExt, value);
    }
    uint32_t RemoveCRLDistrPointsExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveCRLDistrPointsExt);
    }
    uint32_t GetFreshestCRLExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetFreshestCRLExt, out);
    }
    uint32_t SetFreshestCRLExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetFreshestCRLExt, value);
    }
    uint32_t RemoveFreshestCRLExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveFreshestCRLExt);
    }
    uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) override {
        return OnList<false>(&IUAExtensionRequestEx::GetDSTUPublicKeyExt, key, bits);
    }
    uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) override {
        return ListChange(&IUAExtensionRequestEx::SetDSTUPublicKeyExt, key, bits);
    }
    uint32_t RemoveDSTUPublicKeyExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveDSTUPublicKeyExt);
    }
    uint32_t GetPublicKeyIDExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetPublicKeyIDExt, out);
    }
    uint32_t SetPublicKeyIDExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetPublicKeyIDExt, value);
    }
    uint32_t RemovePublicKeyIDExt() override {
        return ListChange(&IUAExtensionRequestEx::RemovePublicKeyIDExt);
    }
    uint32_t GetExtKeyUsageExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetExtKeyUsageExt, out);
    }
    uint32_t SetExtKeyUsageExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetExtKeyUsageExt, value);
    }
    uint32_t RemoveExtKeyUsageExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveExtKeyUsageExt);
    }
    uint32_t GetInvalidityDateExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetInvalidityDateExt, out);
    }
    uint32_t SetInvalidityDateExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetInvalidityDateExt, value);
    }
    uint32_t RemoveInvalidityDateExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveInvalidityDateExt);
    }
    uint32_t GetKeyUsageExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetKeyUsageExt, out);
    }
    uint32_t SetKeyUsageExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetKeyUsageExt, value);
    }
    uint32_t RemoveKeyUsageExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveKeyUsageExt);
    }
    uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetKeyUsagePeriodExt, out);
    }
    uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetKeyUsagePeriodExt, value);
    }
    uint32_t RemoveKeyUsagePeriodExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveKeyUsagePeriodExt);
    }
    uint32_t GetQCStatementsExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetQCStatementsExt, out);
    }
    uint32_t SetQCStatementsExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetQCStatementsExt, value);
    }
    uint32_t RemoveQCStatementsExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveQCStatementsExt);
    }
    uint32_t GetAttr1101(IQmkInterface** out) override;
    uint32_t SetAttr1101(IQmkInterface* value) override;
    uint32_t RemoveAttr1101() override;
    uint32_t GetSubjectAltNameExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetSubjectAltNameExt, out);
    }
    uint32_t SetSubjectAltNameExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetSubjectAltNameExt, value);
    }
    uint32_t RemoveSubjectAltNameExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveSubjectAltNameExt);
    }
    uint32_t GetSubjDirAttrsExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetSubjDirAttrsExt, out);
    }
    uint32_t SetSubjDirAttrsExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetSubjDirAttrsExt, value);
    }
    uint32_t RemoveSubjDirAttrsExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveSubjDirAttrsExt);
    }
    uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetSubjectInfoAccessExt, out);
    }
    uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetSubjectInfoAccessExt, value);
    }
    uint32_t RemoveSubjectInfoAccessExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveSubjectInfoAccessExt);
    }
    uint32_t GetSubjectKeyIDExt(IQmkInterface** out) override {
        return ListGet(&IUAExtensionRequestEx::GetSubjectKeyIDExt, out);
    }
    uint32_t SetSubjectKeyIDExt(IQmkInterface* value) override {
        return ListChange(&IUAExtensionRequestEx::SetSubjectKeyIDExt, value);
    }
    uint32_t RemoveSubjectKeyIDExt() override {
        return ListChange(&IUAExtensionRequestEx::RemoveSubjectKeyIDExt);
    }
    uint32_t GetExtensionRequestAttribute(IQmkInterface** out) override;
    uint32_t SetExtensionRequestAttribute(IQmkInterface* list) override;
    uint32_t RemoveExtensionRequestAttribute() override;
    uint32_t GetExtensionRequest(IQmkInterface** out) override;

    // IUACertRequestEx
    uint32_t GetDKE(int32_t* verifiedWithBuiltInSBox, uint8_t* sbox) override;
    uint32_t GetBase64(ByteBuffer* out) override;
    uint32_t GetPEM(ByteBuffer* out) override;
    uint32_t GetIssuerAndSerialAttribute(IQmkInterface** out) override;
    uint32_t HasExtensionRequest(int32_t* has) override;

    // IUACertRequestSignable
    uint32_t HashToBeSigned(const char* signatureOID, const uint8_t* sbox, uint8_t* hash) override;
    uint32_t SetSignatureValue(int32_t byteLength, const uint8_t* signature) override;

    // IUACertRequestEC
    uint32_t GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) override;
    uint32_t SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) override;
    uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                       const ECDSACallRecord* record) override;
    uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                         const ECDSACallRecord* record) override;

private:
    friend class RequestFields;

    // The extensionRequest list as IUAExtensionRequestEx; an empty list,
    // not stored, when the attribute is absent.
    uint32_t RequestedList(Ref<IUAExtensionRequestEx>* list);
    // `op` on the requested list; with kWriteBack the list is stored (the
    // attribute made when absent) when `op` succeeds. A read, or a change
    // that fails, leaves the request as it was, so a signed request still
    // verifies after its extensions are read.
    template <bool kWriteBack, class... Params, class... Args>
    uint32_t OnList(uint32_t (IUAExtensionRequestEx::*op)(Params...), Args... args) {
        Ref<IUAExtensionRequestEx> list;
        uint32_t rc = RequestedList(&list);
        if (rc != QMK_OK) return rc;
        rc = (list.Get()->*op)(args...);
        if (!kWriteBack || rc != QMK_OK) return rc;
        return SetExtensionRequestAttribute(list.Get());
    }
    uint32_t ListGet(uint32_t (IUAExtensionRequestEx::*op)(IQmkInterface**), IQmkInterface** out) {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        return OnList<false>(op, out);
    }
    template <class... Params, class... Args>
    uint32_t ListChange(uint32_t (IUAExtensionRequestEx::*op)(Params...), Args... args) {
        return OnList<true>(op, args...);
    }

    int32_t verifiedWithBuiltInSBox_ = 0;
    uint8_t sbox_[QMK_GOST_SBOX_BYTES] = {};
};

}  // namespace qmk::national

#endif
