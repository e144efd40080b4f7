/*
 * Answers lookups over a constant table that ties each extension code to an OID, a creation
 * function and an interface id, and creates objects from its rows. The two row searches do the
 * matching; the other registry methods call them and add argument checks and outputs. A value
 * object is made by the row's own creation function, while a new extension is made by the
 * UAExtension factory and takes only its OID from the row. No call changes the registry, so calls
 * need no particular order.
 */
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
#include "national/certs/key_usage_period.h"
#include "national/certs/qc_statements.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/ocsp/values.h"
#include "national/params/ecdh_params.h"
#include "national/params/public_key.h"
#include "qmk/national_ext.h"
#include "qmk/national_keys.h"
#include "structures/oids.h"

namespace qmk::national {

// ---- TypeRegistry ----------------------------------------------------------

const TypeRow* TypeRegistry::RowByCode(int32_t code) const noexcept {
    for (const TypeRow& row : rows_) {
        // The pointer leads into the table itself, so the caller owns nothing and must not free
        // it.
        if (row.code == code) return &row;
    }
    return nullptr;
}

const TypeRow* TypeRegistry::RowByOID(const char* oid) const noexcept {
    // strcmp needs two real strings, so a null OID is answered here as no match; CodeByOID then
    // reports it as 2.
    if (oid == nullptr) return nullptr;
    for (const TypeRow& row : rows_) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

uint32_t TypeRegistry::CodeByOID(const char* oid, int32_t* code) const {
    if (code == nullptr) return QMK_E_INVALIDARG;
    const TypeRow* row = RowByOID(oid);
    // `*code` keeps its old value on this path, so callers must check the result before using it.
    if (row == nullptr) return QMK_E_INVALIDARG;
    *code = row->code;
    return QMK_OK;
}

// Serves a two-step call: with a null `buf` only the size is reported, and a second call with a
// buffer of that size gets the text.
uint32_t TypeRegistry::OIDByCode(int32_t code, char* buf, int32_t* size) const {
    if (size == nullptr) return QMK_E_INVALIDARG;
    const TypeRow* row = RowByCode(code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    const auto needed = static_cast<int32_t>(std::strlen(row->oid) + 1);
    if (buf != nullptr) {
        // A capacity of 9 for that text fails here with `*size` still 9, so the needed size has to
        // be asked for with a null `buf`. The comparison is signed, so a negative capacity is
        // refused too.
        if (*size < needed) return QMK_E_SIZE;
        std::memcpy(buf, row->oid, static_cast<size_t>(needed));
    }
    *size = needed;
    return QMK_OK;
}

// `*value` is cleared before the lookup and stays null on each later failure, while `*iid` is
// written only on success. Several codes share a class and interface id, as the subject and issuer
// alternative names do, so `*iid` alone does not tell which extension the value belongs to.
uint32_t TypeRegistry::CreateValueByCode(int32_t code, IASN1Type** value, int32_t* iid) const {
    if (value == nullptr || iid == nullptr) return QMK_E_INVALIDARG;
    *value = nullptr;
    const TypeRow* row = RowByCode(code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    // A value class that is not built yet fails as a creation would.
    if (row->create == nullptr) return QMK_E_CREATEFAILED;
    void* made = nullptr;
    // The object is asked for as IASN1Type because the `void*` is cast to exactly that type below;
    // the id and the cast must change together.
    uint32_t rc = CreateFromFactory(row->create, QMK_IID_IASN1Type, &made);
    if (rc != QMK_OK) return rc;
    *value = static_cast<IASN1Type*>(made);
    *iid = row->valueIid;
    return QMK_OK;
}

// ---- The extension-type table ----------------------------------------------

namespace {

// One row per extension type: identifier, code, the creation function of
// the value class (null while that class is not built) and the interface
// the value is handed out as.
constexpr TypeRow kExtensionRows[kExtensionTypeCount] = {
    {kOidAuthorityKeyId, QMK_EXT_AUTHORITY_KEY_ID, asn1::FactoryOf<UAAuthorityKeyID>(),
     QMK_IID_IUAPublicKeyID},
    {kOidBasicConstraints, QMK_EXT_BASIC_CONSTRAINTS, asn1::FactoryOf<UABasicConstraints>(),
     QMK_IID_IUABasicConstraints},
    {kOidCertPolicies, QMK_EXT_CERT_POLICIES, asn1::FactoryOf<UACertPolicies>(),
     QMK_IID_IUACertPolicies},
    {kOidCrlDistrPoints, QMK_EXT_CRL_DISTR_POINTS, asn1::FactoryOf<UACRLDistrPoints>(),
     QMK_IID_IUACRLDistrPoints},
    {kOidFreshestCrl, QMK_EXT_FRESHEST_CRL, asn1::FactoryOf<UACRLDistrPoints>(),
     QMK_IID_IUACRLDistrPoints},
    {kOidCrlNumber, QMK_EXT_CRL_NUMBER, asn1::FactoryOf<UACRLNumber>(), QMK_IID_IUACRLNumber},
    {kOidDeltaCrlIndicator, QMK_EXT_DELTA_CRL_INDICATOR, asn1::FactoryOf<UACRLNumber>(),
     QMK_IID_IUACRLNumber},
    {kOidCrlReason, QMK_EXT_CRL_REASON, asn1::FactoryOf<UACRLReasons>(), QMK_IID_IUACRLReasons},
    {kOidEcdhParams, QMK_EXT_ECDH_PARAMS, asn1::FactoryOf<UAECDHParams>(), QMK_IID_IUAECDHParams},
    {kOidDstuPublicKey, QMK_EXT_DSTU_PUBLIC_KEY, asn1::FactoryOf<UAPublicKey>(),
     QMK_IID_IUAPublicKey},
    {kOidPublicKeyId, QMK_EXT_PUBLIC_KEY_ID, asn1::FactoryOf<UAPublicKeyID>(),
     QMK_IID_IUAPublicKeyID},
    {kOidExtKeyUsage, QMK_EXT_EXT_KEY_USAGE, asn1::FactoryOf<UAExtKeyUsage>(),
     QMK_IID_IUAExtKeyUsage},
    {kOidInvalidityDate, QMK_EXT_INVALIDITY_DATE, asn1::FactoryOf<UAInvalidityDate>(),
     QMK_IID_IUAInvalidityDate},
    {kOidIssuerAltName, QMK_EXT_ISSUER_ALT_NAME, asn1::FactoryOf<UAAltName>(), QMK_IID_IUAAltName},
    {kOidKeyUsage, QMK_EXT_KEY_USAGE, asn1::FactoryOf<UAKeyUsage>(), QMK_IID_IUAKeyUsage},
    {kOidKeyUsagePeriod, QMK_EXT_KEY_USAGE_PERIOD, asn1::FactoryOf<UAKeyUsagePeriod>(),
     QMK_IID_IUAKeyUsagePeriod},
    {kOidQcStatements, QMK_EXT_QC_STATEMENTS, asn1::FactoryOf<UAQCStatements>(),
     QMK_IID_IUAQCStatements},
    {kOidSubjectAltName, QMK_EXT_SUBJECT_ALT_NAME, asn1::FactoryOf<UAAltName>(),
     QMK_IID_IUAAltName},
    {kOidSubjDirAttrs, QMK_EXT_SUBJ_DIR_ATTRS, asn1::FactoryOf<UASubjDirAttrs>(),
     QMK_IID_IUASubjDirAttrsEx},
    {kOidSubjectKeyId, QMK_EXT_SUBJECT_KEY_ID, asn1::FactoryOf<UAPublicKeyID>(),
     QMK_IID_IUAPublicKeyID},
    {kOidOcspStatusTime, QMK_EXT_OCSP_STATUS_TIME, asn1::FactoryOf<UAOCSPStatusTime>(),
     QMK_IID_IUAOCSPStatusTime},
    {kOidAuthorityInfoAccess, QMK_EXT_AUTHORITY_INFO_ACCESS, asn1::FactoryOf<UAInfoAccess>(),
     QMK_IID_IUAInfoAccess},
    {kOidSubjectInfoAccess, QMK_EXT_SUBJECT_INFO_ACCESS, asn1::FactoryOf<UAInfoAccess>(),
     QMK_IID_IUAInfoAccess},
    {kOidOcspNonce, QMK_EXT_OCSP_NONCE, asn1::FactoryOf<UAOCSPNonce>(), QMK_IID_IUAOCSPNonce},
    {kOidOcspAcceptResponses, QMK_EXT_OCSP_ACCEPT_RESPONSES, asn1::FactoryOf<UAOCSPAcceptResps>(),
     QMK_IID_IUAOCSPAcceptResps},
    {kOidOcspCrlId, QMK_EXT_OCSP_CRL_ID, asn1::FactoryOf<UAOCSPCRLID>(), QMK_IID_IUAOCSPCRLID},
};

// constinit makes the compiler reject a start-up initializer here, so static objects elsewhere can
// use the registry in any order. The array has a fixed size: surplus rows do not compile, but
// missing ones become zeroed rows whose null OID RowByOID would hand to strcmp, so
// kExtensionTypeCount must change with the rows.
constinit TypeRegistry g_extensionRegistry{kExtensionRows};

}  // namespace

const TypeRegistry& ExtensionRegistry() {
    return g_extensionRegistry;
}

uint32_t CreateExtensionByCode(int32_t code, IUAExtension** out) {
    // The template looks up the row, creates the object and names it, and fills `*out` only after
    // naming succeeds; on a naming failure its Ref still holds the new object and `*out` stays
    // null.
    return g_extensionRegistry.CreateNamedByCode<IUAExtension>(
        code, asn1::FactoryOf<UAExtension>(), QMK_IID_IUAExtension,
        [](IUAExtension* extension, const char* oid) {
            // The downcast holds because the factory passed above makes UAExtension objects;
            // another factory would need another cast.
            return static_cast<UAExtension*>(extension)->SetExtnID(oid);
        },
        out);
}

}  // namespace qmk::national
