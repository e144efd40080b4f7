#include "national/certs/extension_registry.h"

#include <cstring>

#include "frame/object.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "national/params/public_key.h"
#include "qmk/national_ext.h"
#include "qmk/national_keys.h"

namespace qmk::national {

// ---- TypeRegistry ----------------------------------------------------------

const TypeRow* TypeRegistry::RowByCode(int32_t code) const noexcept {
    for (const TypeRow& row : rows_) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

const TypeRow* TypeRegistry::RowByOID(const char* oid) const noexcept {
    if (oid == nullptr) return nullptr;
    for (const TypeRow& row : rows_) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

uint32_t TypeRegistry::CodeByOID(const char* oid, int32_t* code) const {
    if (code == nullptr) return QMK_E_INVALIDARG;
    const TypeRow* row = RowByOID(oid);
    if (row == nullptr) return QMK_E_INVALIDARG;
    *code = row->code;
    return QMK_OK;
}

uint32_t TypeRegistry::OIDByCode(int32_t code, char* buf, int32_t* size) const {
    if (size == nullptr) return QMK_E_INVALIDARG;
    const TypeRow* row = RowByCode(code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    const auto needed = static_cast<int32_t>(std::strlen(row->oid) + 1);
    if (buf != nullptr) {
        if (*size < needed) return QMK_E_SIZE;
        std::memcpy(buf, row->oid, static_cast<size_t>(needed));
    }
    *size = needed;
    return QMK_OK;
}

uint32_t TypeRegistry::CreateValueByCode(int32_t code, IASN1Type** value, int32_t* iid) const {
    if (value == nullptr || iid == nullptr) return QMK_E_INVALIDARG;
    *value = nullptr;
    const TypeRow* row = RowByCode(code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    // A value class that is not built yet fails as a creation would.
    if (row->create == nullptr) return QMK_E_CREATEFAILED;
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(row->create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    *value = static_cast<IASN1Type*>(made);
    *iid = row->valueIid;
    return QMK_OK;
}

void TypeRegistry::Enter(int32_t code, QmkCreateFunction create) noexcept {
    for (TypeRow& row : rows_) {
        if (row.code == code) row.create = create;
    }
}

// ---- The extension-type table ----------------------------------------------

namespace {

// Value interfaces whose classes are not built yet; their headers will
// carry these ids.
constexpr int32_t kIidECDHParams = 0x1013;       // 4115
constexpr int32_t kIidKeyUsagePeriod = 0x101B;   // 4123
constexpr int32_t kIidQCStatements = 0x1024;     // 4132
constexpr int32_t kIidSubjDirAttrsEx = 0x102C;   // 4140
constexpr int32_t kIidOCSPStatusTime = 0x1033;   // 4147
constexpr int32_t kIidOCSPNonce = 0x1056;        // 4182
constexpr int32_t kIidOCSPAcceptResps = 0x1057;  // 4183
constexpr int32_t kIidOCSPCRLID = 0x1058;        // 4184

TypeRow g_extensionRows[kExtensionTypeCount] = {
    {"2.5.29.35", QMK_EXT_AUTHORITY_KEY_ID, nullptr, QMK_IID_IUAPublicKeyID},
    {"2.5.29.19", QMK_EXT_BASIC_CONSTRAINTS, nullptr, QMK_IID_IUABasicConstraints},
    {"2.5.29.32", QMK_EXT_CERT_POLICIES, nullptr, QMK_IID_IUACertPolicies},
    {"2.5.29.31", QMK_EXT_CRL_DISTR_POINTS, nullptr, QMK_IID_IUACRLDistrPoints},
    {"2.5.29.46", QMK_EXT_FRESHEST_CRL, nullptr, QMK_IID_IUACRLDistrPoints},
    {"2.5.29.20", QMK_EXT_CRL_NUMBER, nullptr, QMK_IID_IUACRLNumber},
    {"2.5.29.27", QMK_EXT_DELTA_CRL_INDICATOR, nullptr, QMK_IID_IUACRLNumber},
    {"2.5.29.21", QMK_EXT_CRL_REASON, nullptr, QMK_IID_IUACRLReasons},
    {"1.3.6.1.4.1.19398.1.1.3.1", QMK_EXT_ECDH_PARAMS, nullptr, kIidECDHParams},
    {"1.3.6.1.4.1.19398.1.1.3.2", QMK_EXT_DSTU_PUBLIC_KEY, nullptr, QMK_IID_IUAPublicKey},
    {"1.3.6.1.4.1.19398.1.1.3.3", QMK_EXT_PUBLIC_KEY_ID, nullptr, QMK_IID_IUAPublicKeyID},
    {"2.5.29.37", QMK_EXT_EXT_KEY_USAGE, nullptr, QMK_IID_IUAExtKeyUsage},
    {"2.5.29.24", QMK_EXT_INVALIDITY_DATE, nullptr, QMK_IID_IUAInvalidityDate},
    {"2.5.29.18", QMK_EXT_ISSUER_ALT_NAME, nullptr, QMK_IID_IUAAltName},
    {"2.5.29.15", QMK_EXT_KEY_USAGE, nullptr, QMK_IID_IUAKeyUsage},
    {"2.5.29.16", QMK_EXT_KEY_USAGE_PERIOD, nullptr, kIidKeyUsagePeriod},
    {"1.3.6.1.5.5.7.1.3", QMK_EXT_QC_STATEMENTS, nullptr, kIidQCStatements},
    {"2.5.29.17", QMK_EXT_SUBJECT_ALT_NAME, nullptr, QMK_IID_IUAAltName},
    {"2.5.29.9", QMK_EXT_SUBJ_DIR_ATTRS, nullptr, kIidSubjDirAttrsEx},
    {"2.5.29.14", QMK_EXT_SUBJECT_KEY_ID, nullptr, QMK_IID_IUAPublicKeyID},
    {"1.3.6.1.4.1.19398.1.1.3.6", QMK_EXT_OCSP_STATUS_TIME, nullptr, kIidOCSPStatusTime},
    {"1.3.6.1.5.5.7.1.1", QMK_EXT_AUTHORITY_INFO_ACCESS, nullptr, QMK_IID_IUAInfoAccess},
    {"1.3.6.1.5.5.7.1.11", QMK_EXT_SUBJECT_INFO_ACCESS, nullptr, QMK_IID_IUAInfoAccess},
    {"1.3.6.1.5.5.7.48.1.2", QMK_EXT_OCSP_NONCE, nullptr, kIidOCSPNonce},
    {"1.3.6.1.5.5.7.48.1.4", QMK_EXT_OCSP_ACCEPT_RESPONSES, nullptr, kIidOCSPAcceptResps},
    {"1.3.6.1.5.5.7.48.1.3", QMK_EXT_OCSP_CRL_ID, nullptr, kIidOCSPCRLID},
};

constinit TypeRegistry g_extensionRegistry{g_extensionRows};

// Stores the creation function of every row. A value class that is not
// built yet keeps a null creation function; to enter it, include its header
// here and replace its nullptr.
void FillExtensionRegistry() {
    TypeRegistry& r = g_extensionRegistry;
    r.Enter(QMK_EXT_AUTHORITY_KEY_ID, asn1::FactoryOf<UAAuthorityKeyID>());
    r.Enter(QMK_EXT_BASIC_CONSTRAINTS, asn1::FactoryOf<UABasicConstraints>());
    r.Enter(QMK_EXT_CERT_POLICIES, asn1::FactoryOf<UACertPolicies>());
    r.Enter(QMK_EXT_CRL_DISTR_POINTS, asn1::FactoryOf<UACRLDistrPoints>());
    r.Enter(QMK_EXT_FRESHEST_CRL, asn1::FactoryOf<UACRLDistrPoints>());
    r.Enter(QMK_EXT_CRL_NUMBER, asn1::FactoryOf<UACRLNumber>());
    r.Enter(QMK_EXT_DELTA_CRL_INDICATOR, asn1::FactoryOf<UACRLNumber>());
    r.Enter(QMK_EXT_CRL_REASON, asn1::FactoryOf<UACRLReasons>());
    r.Enter(QMK_EXT_ECDH_PARAMS, nullptr);
    r.Enter(QMK_EXT_DSTU_PUBLIC_KEY, asn1::FactoryOf<UAPublicKey>());
    r.Enter(QMK_EXT_PUBLIC_KEY_ID, asn1::FactoryOf<UAPublicKeyID>());
    r.Enter(QMK_EXT_EXT_KEY_USAGE, asn1::FactoryOf<UAExtKeyUsage>());
    r.Enter(QMK_EXT_INVALIDITY_DATE, asn1::FactoryOf<UAInvalidityDate>());
    r.Enter(QMK_EXT_ISSUER_ALT_NAME, asn1::FactoryOf<UAAltName>());
    r.Enter(QMK_EXT_KEY_USAGE, asn1::FactoryOf<UAKeyUsage>());
    r.Enter(QMK_EXT_KEY_USAGE_PERIOD, nullptr);
    r.Enter(QMK_EXT_QC_STATEMENTS, nullptr);
    r.Enter(QMK_EXT_SUBJECT_ALT_NAME, asn1::FactoryOf<UAAltName>());
    r.Enter(QMK_EXT_SUBJ_DIR_ATTRS, nullptr);
    r.Enter(QMK_EXT_SUBJECT_KEY_ID, asn1::FactoryOf<UAPublicKeyID>());
    r.Enter(QMK_EXT_OCSP_STATUS_TIME, nullptr);
    r.Enter(QMK_EXT_AUTHORITY_INFO_ACCESS, asn1::FactoryOf<UAInfoAccess>());
    r.Enter(QMK_EXT_SUBJECT_INFO_ACCESS, asn1::FactoryOf<UAInfoAccess>());
    r.Enter(QMK_EXT_OCSP_NONCE, nullptr);
    r.Enter(QMK_EXT_OCSP_ACCEPT_RESPONSES, nullptr);
    r.Enter(QMK_EXT_OCSP_CRL_ID, nullptr);
}

// Fills the table when the module loads, before any export can be called.
struct ExtensionRegistryLoader {
    ExtensionRegistryLoader() { FillExtensionRegistry(); }
} g_extensionLoader;

}  // namespace

const TypeRegistry& ExtensionRegistry() {
    return g_extensionRegistry;
}

bool IsKnownExtensionOID(const char* oid) {
    return g_extensionRegistry.IsKnownOID(oid);
}

uint32_t GetExtensionCodeByOID(const char* oid, int32_t* code) {
    return g_extensionRegistry.CodeByOID(oid, code);
}

uint32_t GetExtensionOIDByCode(int32_t code, char* buf, int32_t* size) {
    return g_extensionRegistry.OIDByCode(code, buf, size);
}

uint32_t CreateExtensionValueByCode(int32_t code, IASN1Type** value, int32_t* iid) {
    return g_extensionRegistry.CreateValueByCode(code, value, iid);
}

uint32_t CreateExtensionByCode(int32_t code, IUAExtension** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    const TypeRow* row = g_extensionRegistry.RowByCode(code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = extension.Create(asn1::FactoryOf<UAExtension>(), QMK_IID_IUAExtension);
    if (rc == QMK_OK) rc = static_cast<UAExtension*>(extension.Get())->SetExtnID(row->oid);
    if (rc != QMK_OK) return rc;
    *out = extension.Detach();
    return QMK_OK;
}

}  // namespace qmk::national
