// UACertificate: the national-profile X.509 version 3 certificate (class
// 0x1306), an X509Certificate with one interface table of 113 slots
// (IUACertificateEC, which extends IUACertificateEx, IUACertificate,
// IUASignedType and IUAType).
//
//   Certificate ::= SEQUENCE {
//       tbsCertificate      TBSCertificate,      -- version 3 only
//       signatureAlgorithm  AlgorithmIdentifier, -- DSTU 4145: parameters absent
//       signatureValue      BIT STRING }         -- DSTU 4145: an OCTET STRING inside
//
//   DSTU 4145 subjectPublicKeyInfo:
//       algorithm         { 1.2.804.2.1.1.1.1.3.1.1 or .2 (or their .1.1 forms),
//                           DSTU4145Params }
//       subjectPublicKey  BIT STRING holding OCTET STRING (key, little-endian)
//   RSA:  algorithm { rsaEncryption, NULL }, subjectPublicKey = RSAPublicKey
//         signature BIT STRING = the keyBits-long signature
//   EC:   algorithm { id-ecPublicKey, EcpkParameters }, subjectPublicKey =
//         the encoded point; signature BIT STRING = ECDSA-Sig-Value
//
// Decode reads DER, then PEM ("CERTIFICATE", "X509 CERTIFICATE"), then
// bare Base64. The IX509Certificate view (517) reaches the same fields.
// Three holders keep linked certificates for the host; nothing in the
// library reads them.
#ifndef QMK_NATIONAL_CERTS_CERTIFICATE_H
#define QMK_NATIONAL_CERTS_CERTIFICATE_H

#include "frame/object.h"
#include "frame/ref.h"
#include "national/certs/extension_slots.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext_registry.h"
#include "structures/pattern/beside.h"
#include "structures/x509/certificate.h"

namespace qmk::national {

// PEM labels of a certificate: written, and also read.
inline constexpr char kCertificatePemLabel[] = "CERTIFICATE";
inline constexpr char kCertificatePemAlternateLabel[] = "X509 CERTIFICATE";

inline constexpr structures::BesideTraits kUACertificateTraits{
    .ids = {QMK_IID_IUACertificate, QMK_IID_IUACertificateEx, QMK_IID_IUASignedType,
            QMK_IID_IUAType, QMK_IID_IUACertificateEC},
    .baseIid = QMK_IID_IX509Certificate};

class UACertificate final
    : public structures::BufferedBeside<
          UACertificate,
          SharedExtensionSlots<UACertificate, IUACertificateEC, ExtensionSearch::kByText>,
          structures::X509Certificate, kUACertificateTraits> {
    using Slots = SharedExtensionSlots<UACertificate, IUACertificateEC, ExtensionSearch::kByText>;
    friend Slots;
    friend RegistryExtensionSlots<UACertificate, IUACertificateEC, ExtensionSearch::kByText>;

public:
    UACertificate();
    ~UACertificate() override;

    // The IX509Certificate slots that share these names.
    using Slots::GetExtension;
    using Slots::GetExtensionByOID;
    using X509Certificate::GetExtension;
    using X509Certificate::GetExtensionByOID;
    using X509Certificate::GetExtensions;
    using X509Certificate::GetIssuerName;
    using X509Certificate::GetSerialNumber;
    using X509Certificate::GetSubjectName;
    using X509Certificate::SetSerialNumber;

    // What the byte-buffer Decode reads: DER, then PEM under either label,
    // then bare Base64.
    uint32_t DecodeBuffer(const ByteBuffer* in);

    // IUASignedType
    uint32_t Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) override;
    uint32_t Verify(const uint8_t* publicKey, int32_t reserved, IUADSTU4145Params* params) override;

    // IUACertificate: fields
    uint32_t GetSerialNumber(uint8_t* serial) override;
    uint32_t SetSerialNumber(const uint8_t* serial) override;
    uint32_t GetIssuerText(qmk_wchar_t* buf, uint32_t* length) override {
        return X509Certificate::GetIssuerText(buf, length);
    }
    uint32_t Unsupported10() override { return QMK_E_NOTSUPPORTED; }
    uint32_t GetIssuerName(IQmkInterface** out) override {
        return X509Certificate::GetIssuerName(reinterpret_cast<void**>(out));
    }
    uint32_t SetIssuerText(const qmk_wchar_t* text) override {
        return X509Certificate::SetIssuerText(text);
    }
    uint32_t Unsupported13() override { return QMK_E_NOTSUPPORTED; }
    uint32_t SetIssuerName(IQmkInterface* name) override {
        return X509Certificate::SetIssuerName(name);
    }
    uint32_t GetValidity(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) override {
        return X509Certificate::GetValidity(notBefore, notAfter);
    }
    uint32_t SetValidity(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) override {
        return X509Certificate::SetValidity(notBefore, notAfter);
    }
    uint32_t GetSubjectText(qmk_wchar_t* buf, uint32_t* length) override {
        return X509Certificate::GetSubjectText(buf, length);
    }
    uint32_t Unsupported18() override { return QMK_E_NOTSUPPORTED; }
    uint32_t GetSubjectName(IQmkInterface** out) override {
        return X509Certificate::GetSubjectName(reinterpret_cast<void**>(out));
    }
    uint32_t SetSubjectText(const qmk_wchar_t* text) override {
        return X509Certificate::SetSubjectText(text);
    }
    uint32_t Unsupported21() override { return QMK_E_NOTSUPPORTED; }
    uint32_t SetSubjectName(IQmkInterface* name) override {
        return X509Certificate::SetSubjectName(name);
    }
    uint32_t GetPublicKeyAlgorithmKind(int32_t* kind) override;
    uint32_t GetSignatureAlgorithmKind(int32_t* kind) override;
    uint32_t GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) override;
    uint32_t GetPublicKeyInfo(IQmkInterface** out) override {
        return GetSubjectPublicKeyInfo(reinterpret_cast<void**>(out));
    }
    uint32_t SetDSTUPublicKey(const uint8_t* key, int32_t bits, IUADSTU4145Params* params) override;
    uint32_t SetPublicKeyInfo(IQmkInterface* info) override {
        return SetSubjectPublicKeyInfo(info);
    }

    // RSA keys and signatures through the international provider. The key
    // record's hash size is that of the signature algorithm (rsaEncryption
    // counts as SHA-1; other identifiers give 259).
    uint32_t GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) override;
    uint32_t SetRSAPublicKey(const uint8_t* key1200) override;
    uint32_t SignRSA(const uint8_t* privateKey, int32_t useKey,
                     const RSACallRecord* record) override;
    uint32_t VerifyRSA(const uint8_t* publicKey, int32_t reserved,
                       const RSACallRecord* record) override;

    // The extension list (elements are UAExtension objects), by index,
    // type code and OID. A search by OID compares the extnID texts, so it
    // also finds extensions of unregistered types. The gets by index, the
    // searches and the removals by code and OID are the extension slots'.
    uint32_t GetExtensionCount(int32_t* count) override {
        return X509Certificate::GetExtensionCount(count);
    }
    // 7 for an object without IX509Extension, 2 for one of another class.
    uint32_t AddExtension(IQmkInterface* extension) override;
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override;
    uint32_t RemoveExtension(int32_t index) override {
        return X509Certificate::RemoveExtension(index);
    }
    uint32_t RemoveAllExtensions() override { return X509Certificate::RemoveAllExtensions(); }
    uint32_t GetExtensions(IQmkInterface** out) override {
        return X509Certificate::GetExtensions(reinterpret_cast<void**>(out));
    }
    uint32_t SetExtensions(IQmkInterface* list) override {
        return X509Certificate::SetExtensions(list);
    }

    // Typed extensions of the certificate only (the shared triples are
    // SharedExtensionSlots'): each triple names its type code; the rules of
    // the Sets and the defaults of the Gets stand in one table
    // (certificate.cpp).
    uint32_t GetAuthorityKeyIDExt(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_AUTHORITY_KEY_ID, out);
    }
    uint32_t SetAuthorityKeyIDExt(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_AUTHORITY_KEY_ID, value);
    }
    uint32_t RemoveAuthorityKeyIDExt() override {
        return RemoveExtensionByCode(QMK_EXT_AUTHORITY_KEY_ID);
    }
    uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) override;
    uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) override;
    uint32_t GetIssuerAltNameExt(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_ISSUER_ALT_NAME, out);
    }
    uint32_t SetIssuerAltNameExt(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_ISSUER_ALT_NAME, value);
    }
    uint32_t RemoveIssuerAltNameExt() override {
        return RemoveExtensionByCode(QMK_EXT_ISSUER_ALT_NAME);
    }

    // IUACertificateEx: linked certificates and text forms.
    uint32_t SetLinkedCert1(IQmkInterface* certificate) override {
        return SetLinked(0, certificate);
    }
    uint32_t ClearLinkedCert1() override { return ClearLinked(0); }
    IUACertificateEx* GetLinkedCert1() override { return linked_[0].Get(); }
    uint32_t SetLinkedCert2(IQmkInterface* certificate) override {
        return SetLinked(1, certificate);
    }
    uint32_t ClearLinkedCert2() override { return ClearLinked(1); }
    IUACertificateEx* GetLinkedCert2() override { return linked_[1].Get(); }
    uint32_t GetBase64(ByteBuffer* out) override;
    uint32_t GetPEM(ByteBuffer* out) override;

    // IUACertificateEC: elliptic-curve keys and ECDSA through the
    // international provider. A curve the provider names (every parameter
    // but the seed equal) is stored by its identifier, else explicitly.
    uint32_t GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) override;
    uint32_t SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) override;
    uint32_t SignECDSA(const uint8_t* privateKey, int32_t useKey,
                       const ECDSACallRecord* record) override;
    uint32_t VerifyECDSA(const uint8_t* publicKey, int32_t reserved,
                         const ECDSACallRecord* record) override;
    uint32_t SetLinkedCert3(IQmkInterface* certificate) override {
        return SetLinked(2, certificate);
    }
    uint32_t ClearLinkedCert3() override { return ClearLinked(2); }
    IUACertificateEx* GetLinkedCert3() override { return linked_[2].Get(); }

private:
    static constexpr int kLinkedCount = 3;

    // Takes the new certificate's IUACertificateEx before the old one is
    // released, so setting the held object again keeps it alive. A refused
    // object (7) or a null one (2) leaves the holder empty.
    uint32_t SetLinked(int slot, IQmkInterface* certificate);
    uint32_t ClearLinked(int slot);
    uint32_t GetTyped(int32_t code, IQmkInterface** out);
    uint32_t SetTyped(int32_t code, IQmkInterface* value);

    Ref<IUACertificateEx> linked_[kLinkedCount];
};

}  // namespace qmk::national

#endif
