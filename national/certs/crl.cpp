#include "national/certs/crl.h"

#include <cstring>

#include "asn1/null.h"
#include "frame/buffers.h"
#include "frame/root.h"
#include "national/certs/extension.h"
#include "national/certs/sign_engine.h"
#include "national/params/ec_signature.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

constexpr int32_t kOIDTextBytes = 64;
constexpr uint32_t kMaxHashBytes = 64;
// RSA signatures and moduli fill at most the 600-byte number field.
constexpr int32_t kMaxRSABits = 8 * static_cast<int32_t>(QMK_RSA_NUMBER_BYTES);

struct HashRow {
    const char* oid;
    uint32_t hashBits;
    int32_t kind;
};

// Signature algorithms by OID: hash size and kind. The first four RSA and
// the five ECDSA rows are what SignRSA and SignECDSA write.
constexpr HashRow kRSARows[] = {
    {"1.2.840.113549.1.1.5", 160, QMK_KIND_RSA},
    {"1.2.840.113549.1.1.14", 224, QMK_KIND_RSA},
    {"1.2.840.113549.1.1.11", 256, QMK_KIND_RSA},
    {"1.2.840.113549.1.1.13", 512, QMK_KIND_RSA},
};
constexpr HashRow kECDSARows[] = {
    {"1.2.840.10045.4.1", 160, QMK_KIND_ECDSA},   {"1.2.840.10045.4.3.1", 224, QMK_KIND_ECDSA},
    {"1.2.840.10045.4.3.2", 256, QMK_KIND_ECDSA}, {"1.2.840.10045.4.3.3", 384, QMK_KIND_ECDSA},
    {"1.2.840.10045.4.3.4", 512, QMK_KIND_ECDSA},
};

template <size_t N>
const HashRow* RowByOID(const HashRow (&rows)[N], const char* oid) {
    for (const HashRow& row : rows) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

template <size_t N>
const HashRow* RowByBits(const HashRow (&rows)[N], uint32_t bits) {
    for (const HashRow& row : rows) {
        if (row.hashBits == bits) return &row;
    }
    return nullptr;
}

// The CRL's fields as the DSTU 4145 sign engine reads and writes them.
using CrlFields = X509SignedFields<structures::X509CertificateList,
                                   &structures::X509CertificateList::EncodeTBSCertList>;

}  // namespace

UACRL::UACRL() {
    SetRevokedFactory(asn1::FactoryOf<UARevoked>());
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UACRL::Release() {
    return ReleaseObject(Refs(), this);
}

uint32_t UACRL::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUACRL:
        case QMK_IID_IUACRLEx:
        case QMK_IID_IUACRLEC:
            return GiveInterface<IUACRLEC>(this, out);
        case QMK_IID_IX509CertificateList:
            return GiveInterface<IX509CertificateList>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UACRL::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UACRL>(out);
}

uint32_t UACRL::Encode(ByteBuffer* out) {
    return SignEngine::Encode(*Value(), out);
}

uint32_t UACRL::Decode(const ByteBuffer* in) {
    return SignEngine::Decode(*Value(), in);
}

uint32_t UACRL::Sign(const uint8_t* privateKey, int32_t useKey, IUADSTU4145Params* params) {
    CrlFields fields(*this);
    return SignEngine::Sign(fields, kPlainSignProfile, privateKey, useKey, params);
}

uint32_t UACRL::Verify(const uint8_t* publicKey, int32_t, IUADSTU4145Params* params) {
    CrlFields fields(*this);
    return SignEngine::Verify(fields, kPlainSignProfile, publicKey, params);
}

uint32_t UACRL::FindRevoked(const uint8_t* serial, int32_t* index) {
    if (serial == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    return FindRevokedSerial(
        serial, QMK_SERIAL_BYTES, QMK_IID_IUARevoked,
        [](void* object, uint8_t* key) {
            return static_cast<IUARevoked*>(object)->GetSerialNumber(key);
        },
        index);
}

uint32_t UACRL::GetRevokedBySerial(const uint8_t* serial, IUARevoked** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    uint32_t rc = FindRevoked(serial, &index);
    return rc != QMK_OK ? rc : GetRevoked(index, out);
}

uint32_t UACRL::AddRevoked(IQmkInterface* entry) {
    if (entry == nullptr) return QMK_E_INVALIDARG;
    void* view = nullptr;
    uint32_t rc = entry->QueryInterface(QMK_IID_IX509Revoked, &view);
    if (rc != QMK_OK) return rc;
    auto* revoked = static_cast<IX509Revoked*>(view);
    rc = X509CertificateList::AddRevoked(revoked);
    revoked->Release();
    return rc;
}

uint32_t UACRL::ReadSignatureOID(char* buf, int32_t size) {
    IX509Algorithm* algorithm = nullptr;
    uint32_t rc = GetSignatureAlgorithm(&algorithm);
    if (rc != QMK_OK) return rc;
    rc = ReadFittingOID(*algorithm, buf, size);
    algorithm->Release();
    return rc;
}

uint32_t UACRL::GetSignatureAlgorithmKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    char oid[kOIDTextBytes];
    uint32_t rc = ReadSignatureOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    if (SignEngine::IsAccepted(oid, AcceptedIdentifiers::kAll)) {
        *kind = QMK_KIND_DSTU4145;
    } else if (const HashRow* row = RowByOID(kRSARows, oid)) {
        *kind = row->kind;
    } else if (const HashRow* ec = RowByOID(kECDSARows, oid)) {
        *kind = ec->kind;
    } else {
        *kind = QMK_KIND_OTHER;
    }
    return QMK_OK;
}

uint32_t UACRL::StoreAlgorithm(const char* oid, bool null) {
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(asn1::FactoryOf<structures::X509Algorithm>(),
                                    QMK_IID_IX509Algorithm, &made);
    if (rc != QMK_OK) return rc;
    auto* algorithm = static_cast<IX509Algorithm*>(made);
    rc = algorithm->SetAlgorithmOID(oid);
    if (rc == QMK_OK && null) {
        void* value = nullptr;
        rc = CreateFromFactory(asn1::FactoryOf<asn1::ASN1Null>(), QMK_IID_IASN1Type, &value);
        if (rc == QMK_OK) {
            rc = algorithm->SetParameters(static_cast<IASN1Type*>(value));
            static_cast<IASN1Type*>(value)->Release();
        }
    }
    if (rc == QMK_OK) rc = SetSignatureAlgorithm(algorithm);
    algorithm->Release();
    return rc;
}

uint32_t UACRL::HashTBS(IIntlCSP* provider, uint32_t hashBits, uint8_t* hash) {
    uint32_t size = 0;
    uint32_t rc = EncodeTBSCertList(nullptr, &size);
    if (rc != QMK_OK) return rc;
    ByteBuffer tbs{0, nullptr};
    if (frame::AllocBuffer(&tbs, size) != QMK_OK) return QMK_E_OUTOFMEMORY;
    rc = EncodeTBSCertList(tbs.data, &size);
    if (rc == QMK_OK && provider->Hash(tbs.data, size, hashBits, hash) != QMK_OK)
        rc = QMK_E_PROVIDER;
    frame::FreeBuffer(&tbs);
    return rc;
}

uint32_t UACRL::SignRSA(const uint8_t* privateKey, int32_t useKey, const RSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    const HashRow* row = RowByBits(kRSARows, static_cast<uint32_t>(rec->hashBits));
    if (row == nullptr) return QMK_E_INVALIDARG;
    // The signature is cut from the 600-byte output by keyBits.
    if (rec->keyBits < 1 || rec->keyBits > kMaxRSABits) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    uint32_t rc = StoreAlgorithm(row->oid, true);
    if (rc != QMK_OK) return rc;
    uint8_t hash[kMaxHashBytes];
    rc = HashTBS(provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
    if (provider->SignRSA(hash, rec, useKey != 0 ? privateKey : nullptr, sig) != QMK_OK)
        return QMK_E_PROVIDER;
    const uint32_t bytes = (static_cast<uint32_t>(rec->keyBits) + 7) / 8;
    return SetSignature(sig + QMK_RSA_NUMBER_BYTES - bytes, rec->keyBits, 0);
}

uint32_t UACRL::VerifyRSA(const uint8_t* publicKey, int32_t, const RSACallRecord* rec) {
    if (rec == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    char oid[kOIDTextBytes];
    uint32_t rc = ReadSignatureOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    const HashRow* row = RowByOID(kRSARows, oid);
    if (row == nullptr) return QMK_E_ENCODING;
    if (rec->keyBits < 1 || rec->keyBits > kMaxRSABits) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    // The bound is tested before any byte is copied.
    uint8_t sig[QMK_RSA_NUMBER_BYTES] = {};
    int32_t bits = 0;
    rc = GetSignatureBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    if (bits < 0 || bits > kMaxRSABits) return QMK_E_ENCODING;
    const uint32_t bytes = static_cast<uint32_t>(bits) / 8;
    rc = GetSignatureBits(sig + QMK_RSA_NUMBER_BYTES - bytes, &bits);
    if (rc != QMK_OK) return rc;

    uint8_t hash[kMaxHashBytes];
    rc = HashTBS(provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    const RSACallRecord call{rec->keyBits, static_cast<int32_t>(row->hashBits)};
    return provider->VerifyRSA(hash, &call, publicKey, sig) == QMK_OK ? QMK_OK : QMK_E_PROVIDER;
}

uint32_t UACRL::SignECDSA(const uint8_t* privateKey, int32_t useKey, const ECDSACallRecord* rec) {
    if (rec == nullptr) return QMK_E_INVALIDARG;
    const HashRow* row = RowByBits(kECDSARows, rec->hashBits);
    if (row == nullptr) return QMK_E_INVALIDARG;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    uint32_t rc = StoreAlgorithm(row->oid, false);
    if (rc != QMK_OK) return rc;
    uint8_t hash[kMaxHashBytes];
    rc = HashTBS(provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    uint8_t rs[QMK_EC_POINT_BYTES] = {};
    if (provider->SignECDSA(row->hashBits, hash, rec, useKey != 0 ? privateKey : nullptr, rs) !=
        QMK_OK)
        return QMK_E_PROVIDER;

    void* made = nullptr;
    rc = CreateFromFactory(asn1::FactoryOf<UAECSignature>(), QMK_IID_IUAECSignature, &made);
    if (rc != QMK_OK) return rc;
    auto* signature = static_cast<IUAECSignature*>(made);
    rc = signature->SetValue(rs);
    ByteBuffer der{0, nullptr};
    if (rc == QMK_OK) {
        void* type = nullptr;
        rc = signature->QueryInterface(QMK_IID_IASN1Type, &type);
        if (rc == QMK_OK) {
            rc = SignEngine::Encode(*static_cast<IASN1Type*>(type), &der);
            static_cast<IASN1Type*>(type)->Release();
        }
    }
    signature->Release();
    if (rc != QMK_OK) return rc;
    if (der.length > static_cast<uint32_t>(INT32_MAX / 8)) rc = QMK_E_SIZE;
    if (rc == QMK_OK) rc = SetSignatureBits(der.data, static_cast<int32_t>(8 * der.length));
    frame::FreeBuffer(&der);
    return rc;
}

uint32_t UACRL::VerifyECDSA(const uint8_t* publicKey, int32_t, const ECDSACallRecord* rec) {
    if (rec == nullptr || publicKey == nullptr) return QMK_E_INVALIDARG;
    char oid[kOIDTextBytes];
    uint32_t rc = ReadSignatureOID(oid, sizeof oid);
    if (rc != QMK_OK) return rc;
    const HashRow* row = RowByOID(kECDSARows, oid);
    if (row == nullptr) return QMK_E_ENCODING;
    IIntlCSP* provider = frame::IntlProvider();
    if (provider == nullptr) return QMK_E_ABSENT;

    int32_t bits = 0;
    rc = GetSignatureBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    ByteBuffer der{0, nullptr};
    if (bits < 0 || frame::AllocBuffer(&der, static_cast<uint32_t>(bits) / 8) != QMK_OK)
        return QMK_E_OUTOFMEMORY;
    rc = GetSignatureBits(der.data, &bits);
    void* made = nullptr;
    if (rc == QMK_OK)
        rc = CreateFromFactory(asn1::FactoryOf<UAECSignature>(), QMK_IID_IASN1Type, &made);
    uint8_t rs[QMK_EC_POINT_BYTES] = {};
    if (rc == QMK_OK) {
        auto* type = static_cast<IASN1Type*>(made);
        uint32_t used = 0;
        rc = type->Decode(der.data, der.length, &used);
        if (rc == QMK_OK && used != der.length) rc = QMK_E_ENCODING;
        void* value = nullptr;
        if (rc == QMK_OK) rc = type->QueryInterface(QMK_IID_IUAECSignature, &value);
        if (rc == QMK_OK) {
            rc = static_cast<IUAECSignature*>(value)->GetValue(rs);
            static_cast<IUAECSignature*>(value)->Release();
        }
        type->Release();
    }
    frame::FreeBuffer(&der);
    if (rc != QMK_OK) return rc;

    uint8_t hash[kMaxHashBytes];
    rc = HashTBS(provider, row->hashBits, hash);
    if (rc != QMK_OK) return rc;
    return provider->VerifyECDSA(row->hashBits, hash, rec, publicKey, rs) == QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

}  // namespace qmk::national
