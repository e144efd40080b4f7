#include "national/certs/certificate.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/certs/pem.h"
#include "national/certs/sign_engine.h"
#include "national/params/algorithm_id.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_parameters.h"
#include "national/params/rsa_keys.h"

namespace qmk::national {

namespace {

// Key kinds by algorithm OID.
struct KindRow {
    const char* oid;
    int32_t kind;
};

constexpr KindRow kKeyKinds[] = {
    {kDSTUSignPolynomial, QMK_KIND_DSTU4145}, {kDSTUSignPolynomialLong, QMK_KIND_DSTU4145},
    {kDSTUSignNormal, QMK_KIND_DSTU4145},     {kOidRsaEncryption, QMK_KIND_RSA},
    {kOidSha224WithRsa, QMK_KIND_RSA},        {kOidSha256WithRsa, QMK_KIND_RSA},
    {kOidSha512WithRsa, QMK_KIND_RSA},        {kOidEcPublicKey, QMK_KIND_ECDSA},
};

template <size_t N>
int32_t KindOf(const char* oid, const KindRow (&rows)[N]) {
    for (const KindRow& row : rows) {
        if (std::strcmp(row.oid, oid) == 0) return row.kind;
    }
    return QMK_KIND_OTHER;
}

bool IsLongDSTUKeyOID(const char* oid) {
    return std::strcmp(oid, kDSTUSignPolynomialLong) == 0 ||
           std::strcmp(oid, kDSTUSignNormalLong) == 0;
}

void Reverse(uint8_t* bytes, uint32_t count) {
    std::reverse(bytes, bytes + count);
}

// The certificate's fields as the sign engine reads and writes them.
using CertificateFields = X509SignedFields<structures::X509Certificate,
                                           &structures::X509Certificate::EncodeTBSCertificate>;

// Decodes DER into the certificate's ASN.1 view.
class CertificateDer final : public DerDecoder {
public:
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
    uint32_t Append(IUAExtension* extension) override { return cert_.AddExtension(extension); }
    uint32_t RemoveByCode(int32_t code) override { return cert_.RemoveExtensionByCode(code); }
    bool KeyCountsAsDSTU() override {
        int32_t kind = QMK_KIND_OTHER;
        return cert_.GetPublicKeyAlgorithmKind(&kind) != QMK_OK || kind == QMK_KIND_DSTU4145;
    }

private:
    UACertificate& cert_;
};

}  // namespace

UACertificate::UACertificate() {
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

UACertificate::~UACertificate() = default;

uint32_t UACertificate::Release() {
    return ReleaseObject(Refs(), this);
}

uint32_t UACertificate::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUACertificate:
        case QMK_IID_IUACertificateEx:
        case QMK_IID_IUASignedType:
        case QMK_IID_IUAType:
        case QMK_IID_IUACertificateEC:
            return GiveInterface<IUACertificateEC>(this, out);
        case QMK_IID_IX509Certificate:
            return GiveInterface<IX509Certificate>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UACertificate::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UACertificate>(out);
}

uint32_t UACertificate::Encode(ByteBuffer* out) {
    return SignEngine::Encode(*Value(), out);
}

uint32_t UACertificate::Decode(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    CertificateDer der(*Value());
    return DecodeWithTextForms(in->data, in->length, kCertificatePemLabel,
                               kCertificatePemAlternateLabel, der);
}

uint32_t UACertificate::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    CertificateFields fields(*this);
    return SignEngine::Sign(fields, kCertificateSignProfile, privateKey, useKey, params);
}

uint32_t UACertificate::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    CertificateFields fields(*this);
    return SignEngine::Verify(fields, kCertificateSignProfile, publicKey, params);
}

uint32_t UACertificate::GetSerialNumber(uint8_t* serial) {
    return structures::accessors::GetFixedUnsigned(
        [this](uint8_t* buf, uint32_t* length, uint32_t size) {
            return X509Certificate::GetSerialNumber(buf, length, size);
        },
        serial, QMK_SERIAL_BYTES);
}

uint32_t UACertificate::SetSerialNumber(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return X509Certificate::SetSerialNumber(serial, QMK_SERIAL_BYTES);
}

uint32_t UACertificate::ReadKeyAlgorithmOID(char* buf, int32_t size) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetPublicKeyAlgorithm(algorithm.Out());
    return rc != QMK_OK ? rc : ReadFittingOID(*algorithm.Get(), buf, size);
}

uint32_t UACertificate::GetPublicKeyAlgorithmKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = ReadKeyAlgorithmOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    *kind = KindOf(oid, kKeyKinds);
    return QMK_OK;
}

uint32_t UACertificate::GetSignatureAlgorithmKind(int32_t* kind) {
    CertificateFields fields(*this);
    return SignEngine::SignatureKindOf(fields, kind);
}

uint32_t UACertificate::GetDSTUPublicKey(uint8_t* key, int32_t* bits, IUADSTU4145Params** params) {
    if (key == nullptr || bits == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    *params = nullptr;
    std::memset(key, 0, QMK_DSTU_FIELD_BYTES);
    int32_t size = 0;
    uint32_t rc = GetPublicKey(nullptr, &size, 1);
    if (rc != QMK_OK) return rc;
    if (size < 0 || static_cast<uint32_t>(size) > QMK_DSTU_MAX_FIELD_BITS) return QMK_E_ENCODING;
    rc = GetPublicKey(key, &size, 1);
    if (rc != QMK_OK) return rc;
    *bits = size;

    char oid[kIdentifierTextSize];
    rc = ReadKeyAlgorithmOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (!SignEngine::IsAccepted(oid, AcceptedIdentifiers::kAll)) return QMK_E_ENCODING;
    Ref<IX509Algorithm> algorithm;
    rc = GetPublicKeyAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    int32_t present = 0;
    rc = algorithm->HasParameters(&present);
    if (rc != QMK_OK) return rc;
    if (present == 0) return QMK_E_ENCODING;
    Ref<IUADSTU4145Params> decoded;
    rc = algorithm->GetParametersAs(asn1::FactoryOf<UADSTU4145Params>(), 0,
                                    QMK_IID_IUADSTU4145Params, decoded.Out());
    if (rc != QMK_OK) return rc;

    if (IsLongDSTUKeyOID(oid)) {
        // The long identifiers carry the key big-endian.
        Reverse(key, (static_cast<uint32_t>(size) + 7) / 8);
        rc = RepairCurve(decoded.Get());
        if (rc != QMK_OK) return rc;
    }
    *params = decoded.Detach();
    return QMK_OK;
}

uint32_t UACertificate::RepairCurve(IUADSTU4145Params* params) {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    uint32_t rc = params->GetCurve(&curve, &point, sbox);
    if (rc != QMK_OK) return rc;
    IUACSP* provider = frame::NationalProvider();
    if (provider == nullptr) return QMK_E_ABSENT;
    if (provider->CheckParams(&curve, &point) == QMK_OK) return QMK_OK;
    // Curves written with these identifiers may carry b and the base point
    // big-endian too; a degree outside the records leaves them as decoded.
    if (curve.m < 1 || static_cast<uint32_t>(curve.m) > QMK_DSTU_MAX_FIELD_BITS) return QMK_OK;
    const uint32_t fieldBytes = (static_cast<uint32_t>(curve.m) + 7) / 8;
    Reverse(curve.b, fieldBytes);
    Reverse(point.bp, fieldBytes);
    if (provider->CheckParams(&curve, &point) != QMK_OK) return QMK_OK;
    return params->SetCurve(&curve, &point, sbox);
}

uint32_t UACertificate::SetDSTUPublicKey(const uint8_t* key, int32_t bits,
                                         IUADSTU4145Params* params) {
    if (key == nullptr || params == nullptr) return QMK_E_INVALIDARG;
    if (bits < 1 || static_cast<uint32_t>(bits) > QMK_DSTU_MAX_FIELD_BITS) return QMK_E_INVALIDARG;
    uint32_t rc = SetPublicKey(key, bits, 1);
    if (rc != QMK_OK) return rc;

    Ref<IX509Algorithm> algorithm;
    rc = MakeDSTUAlgorithm(params, algorithm.Out());
    if (rc == QMK_OK) rc = algorithm->SetParameters(params);
    return rc != QMK_OK ? rc : SetPublicKeyAlgorithm(algorithm.Get());
}

uint32_t UACertificate::GetRSAPublicKey(uint8_t* key1200, RSACallRecord* record) {
    if (key1200 == nullptr || record == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = ReadKeyAlgorithmOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidRsaEncryption) != 0) return QMK_E_ENCODING;
    Ref<IX509Algorithm> signature;
    rc = GetSignatureAlgorithm(signature.Out());
    if (rc == QMK_OK) rc = ReadFittingOID(*signature.Get(), oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    const uint32_t hashBits = SignEngine::RSAKeyHashBits(oid);
    if (hashBits == 0) return QMK_E_ENCODING;

    int32_t bits = 0;
    rc = GetPublicKeyBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || bits % 8 != 0) return QMK_E_ENCODING;
    ByteBuffer der{0, nullptr};
    if (frame::AllocBuffer(&der, static_cast<uint32_t>(bits) / 8) != QMK_OK)
        return QMK_E_OUTOFMEMORY;
    rc = GetPublicKeyBits(der.data, &bits);
    Ref<UARSAPubKey> key;
    if (rc == QMK_OK) rc = MakeObject(&key);
    uint32_t used = 0;
    if (rc == QMK_OK) rc = key->Value()->Decode(der.data, der.length, &used);
    if (rc == QMK_OK && used != der.length) rc = QMK_E_ENCODING;
    frame::FreeBuffer(&der);
    int32_t keyBits = 0;
    if (rc == QMK_OK) rc = key->GetKey(key1200, &keyBits);
    if (rc != QMK_OK) return rc;
    record->keyBits = keyBits;
    record->hashBits = static_cast<int32_t>(hashBits);
    return QMK_OK;
}

uint32_t UACertificate::SetRSAPublicKey(const uint8_t* key1200) {
    if (key1200 == nullptr) return QMK_E_INVALIDARG;
    Ref<UARSAPubKey> key;
    uint32_t rc = MakeObject(&key);
    if (rc == QMK_OK) rc = key->SetKey(key1200);
    ByteBuffer der{0, nullptr};
    if (rc == QMK_OK) rc = SignEngine::Encode(*key->Value(), &der);
    if (rc != QMK_OK) return rc;
    rc = StoreKeyBytes(der.data, der.length);
    frame::FreeBuffer(&der);
    return rc != QMK_OK ? rc
                        : StoreKeyAlgorithm(kOidRsaEncryption, /*nullParameters=*/true, nullptr);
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
    if (key152 == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    std::memset(key152, 0, QMK_EC_POINT_BYTES);
    int32_t bits = 0;
    uint32_t rc = GetPublicKeyBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || static_cast<uint32_t>(bits) > 8 * QMK_EC_POINT_BYTES) return QMK_E_ENCODING;
    rc = GetPublicKeyBits(key152 + QMK_EC_POINT_BYTES - static_cast<uint32_t>(bits) / 8, &bits);
    if (rc != QMK_OK) return rc;

    char oid[kIdentifierTextSize];
    rc = ReadKeyAlgorithmOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(oid, kOidEcPublicKey) != 0) return QMK_E_ENCODING;
    Ref<IX509Algorithm> algorithm;
    rc = GetPublicKeyAlgorithm(algorithm.Out());
    int32_t present = 0;
    if (rc == QMK_OK) rc = algorithm->HasParameters(&present);
    if (rc != QMK_OK) return rc;
    if (present == 0) return QMK_E_ENCODING;
    Ref<IUAECParametersEx> parameters;
    rc = algorithm->GetParametersAs(asn1::FactoryOf<UAECParametersEx>(), 0,
                                    QMK_IID_IUAECParametersEx, parameters.Out());
    return rc != QMK_OK ? rc : parameters->GetParams(curve);
}

uint32_t UACertificate::SetECPublicKey(const uint8_t* key152, const ECCurveRecord* curve) {
    if (key152 == nullptr || curve == nullptr) return QMK_E_INVALIDARG;
    const uint32_t length = SignificantBytes(key152, QMK_EC_POINT_BYTES);
    if (length == 0) return QMK_E_INVALIDARG;
    uint32_t rc = StoreKeyBytes(key152 + QMK_EC_POINT_BYTES - length, length);
    if (rc != QMK_OK) return rc;
    Ref<UAECParametersEx> parameters;
    rc = MakeObject(&parameters);
    if (rc == QMK_OK) rc = parameters->SetNamedOrSpecified(curve);
    return rc != QMK_OK ? rc : StoreKeyAlgorithm(kOidEcPublicKey, false, parameters->Value());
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

uint32_t UACertificate::StoreKeyBytes(const uint8_t* bytes, uint32_t length) {
    if (length > static_cast<uint32_t>(INT32_MAX / 8)) return QMK_E_SIZE;
    return SetPublicKeyBits(bytes, static_cast<int32_t>(8 * length));
}

uint32_t UACertificate::StoreKeyAlgorithm(const char* oid, bool nullParameters,
                                          IQmkInterface* parameters) {
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = parameters != nullptr ? MakeAlgorithmWith(oid, parameters, &algorithm)
                                        : MakeAlgorithm(oid, nullParameters, &algorithm);
    return rc != QMK_OK ? rc : SetPublicKeyAlgorithm(algorithm.Get());
}

uint32_t UACertificate::SetLinked(int slot, IQmkInterface* certificate) {
    Ref<IUACertificateEx> taken;
    uint32_t rc = taken.Query(certificate, QMK_IID_IUACertificateEx);
    linked_[slot] = std::move(taken);
    return rc;
}

uint32_t UACertificate::ClearLinked(int slot) {
    linked_[slot].Reset();
    return QMK_OK;
}

uint32_t UACertificate::AddExtension(IQmkInterface* extension) {
    int32_t count = 0;
    X509Certificate::GetExtensionCount(&count);
    return InsertExtension(extension, count);
}

uint32_t UACertificate::InsertExtension(IQmkInterface* extension, int32_t index) {
    if (extension == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Extension> view;
    uint32_t rc = view.Query(extension, QMK_IID_IX509Extension);
    return rc != QMK_OK ? rc : X509Certificate::InsertExtension(extension, index);
}

uint32_t UACertificate::GetTyped(int32_t code, IQmkInterface** out) {
    CertificateList list(*this);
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

uint32_t UACertificate::SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) {
    CertificateList list(*this);
    return SetKeyExtension(list, kCertificateExtensions, key, bits);
}

uint32_t UACertificate::GetBase64(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    ByteBuffer der{0, nullptr};
    uint32_t rc = Encode(&der);
    if (rc != QMK_OK) return rc;
    rc = Base64Encode(der.data, der.length, out);
    frame::FreeBuffer(&der);
    return rc;
}

uint32_t UACertificate::GetPEM(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    ByteBuffer der{0, nullptr};
    uint32_t rc = Encode(&der);
    if (rc != QMK_OK) return rc;
    rc = PEMEncode(kCertificatePemLabel, der.data, der.length, kPemLineLength, out);
    frame::FreeBuffer(&der);
    return rc;
}

}  // namespace qmk::national
