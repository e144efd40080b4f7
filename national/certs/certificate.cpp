/*
 * Connects one certificate object to the shared helpers for signing, keys and extensions. Most
 * methods wrap the certificate in a short-lived adapter (its signed fields, its subject key or its
 * extension list) and pass that to a helper, which reads or changes the certificate through it.
 * Because the adapters refer to the object instead of copying it, a change made by one call is
 * what the next call reads. The rules for typed extensions sit in one constant table, used by both
 * the gets and the sets. Setting fields does not sign, so signing belongs after the last change to
 * the signed part.
 */
#include "national/certs/certificate.h"

#include <utility>

#include "frame/buffers.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/certs/pem.h"
#include "national/certs/sign_engine.h"
#include "national/certs/subject_key.h"

namespace qmk::national {

namespace {

using CertificateKey = SubjectKeyOf<structures::X509Certificate>;

// The certificate's fields as the sign engine reads and writes them.
using CertificateFields = X509SignedFields<structures::X509Certificate,
                                           &structures::X509Certificate::EncodeTBSCertificate>;

// Decodes DER into the certificate's ASN.1 view.
class CertificateDer final : public DerDecoder {
public:
    // Keeps a reference, so the value must outlive the decoder; DecodeBuffer meets this by using
    // both within a single call.
    explicit CertificateDer(IASN1Type& value) : value_(value) {}
    uint32_t DecodeDer(const uint8_t* data, uint32_t length) override {
        uint32_t consumed = 0;
        return value_.Decode(data, length, &consumed);
    }

private:
    IASN1Type& value_;
};

// The typed extensions of a certificate: when their Set marks them
// critical, and what their Get gives when they are absent.
constexpr TypedExtension kCertificateExtensions[] = {
    {QMK_EXT_AUTHORITY_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_AUTHORITY_KEY_ID, CriticalRule::kKeep, AbsentValue::kSubjectKeyID},
    {QMK_EXT_BASIC_CONSTRAINTS, CriticalRule::kDSTUKeyOrCA, AbsentValue::kAbsent},
    {QMK_EXT_CERT_POLICIES, CriticalRule::kDSTUKey, AbsentValue::kAbsent},
    {QMK_EXT_CRL_DISTR_POINTS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_FRESHEST_CRL, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_DSTU_PUBLIC_KEY, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_PUBLIC_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_EXT_KEY_USAGE, CriticalRule::kDSTUKey, AbsentValue::kAbsent},
    {QMK_EXT_ISSUER_ALT_NAME, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJ_DIR_ATTRS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_KEY_USAGE, CriticalRule::kAlways, AbsentValue::kKeyUsage0x60},
    {QMK_EXT_KEY_USAGE_PERIOD, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_QC_STATEMENTS, CriticalRule::kDSTUKey, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_ALT_NAME, CriticalRule::kKeep, AbsentValue::kAbsent},
    {QMK_EXT_SUBJECT_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
};

// The certificate's extension list as the typed slots see it. The key
// counts as DSTU 4145 when its kind says so or cannot be read.
class CertificateList final : public ExtensionOwner {
public:
    explicit CertificateList(UACertificate& certificate) : cert_(certificate) {}

    uint32_t FindByCode(int32_t code, IUAExtension** out) override {
        return cert_.GetExtensionByCode(code, out);
    }
    // Goes through the checked public method, so an extension built by the typed slots passes the
    // same interface test as one supplied by the host, and lands at the end of the list.
    uint32_t Append(IUAExtension* extension) override { return cert_.AddExtension(extension); }
    uint32_t RemoveByCode(int32_t code) override { return cert_.RemoveExtensionByCode(code); }
    bool KeyCountsAsDSTU() override {
        int32_t kind = QMK_KIND_OTHER;
        // The failure test comes first, so kind is compared only after a successful read. The
        // answer is worked out afresh on each call from the key held at that moment, so replacing
        // the key can change it.
        return cert_.GetPublicKeyAlgorithmKind(&kind) != QMK_OK || kind == QMK_KIND_DSTU4145;
    }

private:
    UACertificate& cert_;
};

}  // namespace

// The base receives the factory for UAExtension, so the elements of the extension list are of the
// national class and not the plain X.509 one.
UACertificate::UACertificate() : BufferedBeside(asn1::FactoryOf<UAExtension>()) {}

UACertificate::~UACertificate() = default;

uint32_t UACertificate::DecodeBuffer(const ByteBuffer* in) {
    // A null data pointer is refused only together with a nonzero length: {null, 5} stops here,
    // while {null, 0} goes on to the decoder as empty input and gets its result from there.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    CertificateDer der(*Value());
    return DecodeWithTextForms(in->data, in->length, kCertificatePemLabel,
                               kCertificatePemAlternateLabel, der);
}

uint32_t UACertificate::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    CertificateFields fields(*this);
    return SignEngine::Sign(fields, kCertificateSignProfile, privateKey, useKey, params);
}

// The unnamed second argument is ignored; it only keeps the slot's signature.
uint32_t UACertificate::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    CertificateFields fields(*this);
    return SignEngine::Verify(fields, kCertificateSignProfile, publicKey, params);
}

// The interface passes no length, so the caller's buffer must have room for QMK_SERIAL_BYTES
// bytes. The lambda lends the base class getter, which takes a buffer, a length and a size, to the
// shared fixed-width reader.
uint32_t UACertificate::GetSerialNumber(uint8_t* serial) {
    return structures::accessors::GetFixedUnsigned(
        [this](uint8_t* buf, uint32_t* length, uint32_t size) {
            return X509Certificate::GetSerialNumber(buf, length, size);
        },
        serial, QMK_SERIAL_BYTES);
}

uint32_t UACertificate::SetSerialNumber(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    // Reads exactly QMK_SERIAL_BYTES bytes from the pointer, so a shorter serial number must be
    // padded by the caller.
    return X509Certificate::SetSerialNumber(serial, QMK_SERIAL_BYTES);
}

uint32_t UACertificate::GetPublicKeyAlgorithmKind(int32_t* kind) {
    CertificateKey key(*this);
    return subject_key::Kind(key, kind);
}

uint32_t UACertificate::GetSignatureAlgorithmKind(int32_t* kind) {
    CertificateFields fields(*this);
    return SignEngine::SignatureKindOf(fields, kind);
}

uint32_t UACertificate::GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) {
    CertificateKey fields(*this);
    return subject_key::GetDSTU(fields, subject_key::DSTUBound::kKeyOctets, key, bits, params);
}

uint32_t UACertificate::SetDSTUPublicKey(const uint8_t* key, int32_t bits,
                                         IUADSTU4145Params* params) {
    CertificateKey fields(*this);
    return subject_key::SetDSTU(fields, key, bits, params);
}

uint32_t UACertificate::GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) {
    if (key1200 == nullptr || record == nullptr) return QMK_E_INVALIDARG;
    CertificateKey key(*this);
    // The key algorithm is checked before the signature algorithm is looked at, so a certificate
    // with another kind of key fails with this check's code.
    uint32_t rc = subject_key::RequireAlgorithm(key, kOidRsaEncryption);
    if (rc != QMK_OK) return rc;
    char oid[kIdentifierTextSize];
    Ref<IX509Algorithm> signature;
    rc = GetSignatureAlgorithm(signature.Out());
    // Runs only if the algorithm object was obtained, which is what makes the dereference valid;
    // the check below covers both steps.
    if (rc == QMK_OK) rc = ReadFittingOID(*signature.Get(), oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    const uint32_t hashBits = SignEngine::RSAKeyHashBits(oid);
    // Zero means that no hash size could be derived from the signature identifier. The test stands
    // before ReadRSA, so in that case key1200 is left untouched.
    if (hashBits == 0) return QMK_E_ENCODING;
    int32_t keyBits = 0;
    rc = subject_key::ReadRSA(key, key1200, &keyBits);
    if (rc != QMK_OK) return rc;
    // The record is filled only after every step has succeeded, so a failed call leaves it as it
    // was. For example, a signature identifier of rsaEncryption counts as SHA-1, whose digest is
    // 160 bits.
    record->keyBits = keyBits;
    record->hashBits = static_cast<int32_t>(hashBits);
    return QMK_OK;
}

uint32_t UACertificate::SetRSAPublicKey(const uint8_t* key1200) {
    CertificateKey key(*this);
    return subject_key::SetRSA(key, key1200);
}

uint32_t UACertificate::SignRSA(const uint8_t* privateKey, int32_t useKey,
                                const RSACallRecord* record) {
    CertificateFields fields(*this);
    return SignEngine::SignRSA(fields, privateKey, useKey, record);
}

uint32_t UACertificate::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* record) {
    CertificateFields fields(*this);
    return SignEngine::VerifyRSA(fields, publicKey, record);
}

uint32_t UACertificate::GetECPublicKey(uint8_t* key152, ECCurveRecord* curve) {
    CertificateKey key(*this);
    return subject_key::GetEC(key, key152, curve);
}

uint32_t UACertificate::SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) {
    CertificateKey key(*this);
    return subject_key::SetEC(key, key152, curve);
}

uint32_t UACertificate::SignECDSA(const uint8_t* privateKey, int32_t useKey,
                                  const ECDSACallRecord* record) {
    CertificateFields fields(*this);
    return SignEngine::SignECDSA(fields, privateKey, useKey, record);
}

uint32_t UACertificate::VerifyECDSA(const uint8_t* publicKey, int32_t,
                                    const ECDSACallRecord* record) {
    CertificateFields fields(*this);
    return SignEngine::VerifyECDSA(fields, publicKey, record);
}

uint32_t UACertificate::SetLinked(int slot, IQmkInterface* certificate) {
    Ref<IUACertificateEx> taken;
    uint32_t rc = taken.Query(certificate, QMK_IID_IUACertificateEx);
    // The move happens whatever rc is. If slot 1 holds A and the new object lacks the interface,
    // taken is empty, A is released and the caller gets the error code. The slot is not
    // range-checked; it must be 0 to 2, as the constants in the header's callers are.
    linked_[slot] = std::move(taken);
    return rc;
}

// Succeeds on an empty holder too, so it can be called repeatedly.
uint32_t UACertificate::ClearLinked(int slot) {
    linked_[slot].Reset();
    return QMK_OK;
}

uint32_t UACertificate::AddExtension(IQmkInterface* extension) {
    int32_t count = 0;
    X509Certificate::GetExtensionCount(&count);
    // Inserting at the index equal to the count appends: with three extensions at 0, 1 and 2, the
    // new one goes to 3.
    return InsertExtension(extension, count);
}

uint32_t UACertificate::InsertExtension(IQmkInterface* extension, int32_t index) {
    if (extension == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Extension> view;
    // The view serves only as a test and is released on return; the original pointer is what goes
    // to the base class, which also judges the index.
    uint32_t rc = view.Query(extension, QMK_IID_IX509Extension);
    return rc != QMK_OK ? rc : X509Certificate::InsertExtension(extension, index);
}

uint32_t UACertificate::GetTyped(int32_t code, IQmkInterface** out) {
    CertificateList list(*this);
    // The same table serves SetTyped: the get takes from it what to return when the extension is
    // absent, the set how to mark it critical. A new typed extension therefore needs its row
    // there.
    return GetTypedExtension(list, kCertificateExtensions, code, out);
}

uint32_t UACertificate::SetTyped(int32_t code, IQmkInterface* value) {
    CertificateList list(*this);
    return SetTypedExtension(list, kCertificateExtensions, code, value);
}

uint32_t UACertificate::GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) {
    CertificateList list(*this);
    return GetKeyExtension(list, key, bits);
}

// Works through the extension list alone, so the subject public key set by SetDSTUPublicKey stays
// unchanged.
uint32_t UACertificate::SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) {
    CertificateList list(*this);
    return SetKeyExtension(list, kCertificateExtensions, key, bits);
}

uint32_t UACertificate::GetBase64(ByteBuffer* out) {
    // A null label asks for the bare Base64 form, without the PEM header and footer lines that
    // GetPEM gets by passing its label.
    return EncodeAsText(*Value(), nullptr, out);
}

uint32_t UACertificate::GetPEM(ByteBuffer* out) {
    return EncodeAsText(*Value(), kCertificatePemLabel, out);
}

}  // namespace qmk::national
