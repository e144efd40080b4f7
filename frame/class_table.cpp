#include "frame/class_table.h"

#include "frame/object.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/extension_request.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "national/params/dstu4145_params.h"
#include "national/params/private_key.h"
#include "national/params/public_key.h"
#include "national/params/signature.h"
#include "qmk/ids.h"

namespace qmk::frame {

namespace {

// Row order is the search order; no id occurs twice. 0x133A-0x133F are not
// assigned. UAPublicKeyID (0x1320, 0x1327) and UATimeStamp (0x1328, 0x1333)
// have two rows each.
ClassRow g_rows[kClassCount] = {
    {QMK_CLSID_UAAltName, nullptr},
    {QMK_CLSID_UAAttribute, nullptr},
    {QMK_CLSID_UAAuthorityKeyID, nullptr},
    {QMK_CLSID_UABasicConstraints, nullptr},
    {QMK_CLSID_UACertCSRequest, nullptr},
    {QMK_CLSID_UACertificate, nullptr},
    {QMK_CLSID_UACertPolicies, nullptr},
    {QMK_CLSID_UACertReqType, nullptr},
    {QMK_CLSID_UACertRequest, nullptr},
    {QMK_CLSID_UACMPMessage, nullptr},
    {QMK_CLSID_UACRL, nullptr},
    {QMK_CLSID_UACRLDistrPoints, nullptr},
    {QMK_CLSID_UACRLNumber, nullptr},
    {QMK_CLSID_UACRLReasons, nullptr},
    {QMK_CLSID_UAContentInfo, nullptr},
    {QMK_CLSID_UADSTU4145Params, nullptr},
    {QMK_CLSID_UAECDHParams, nullptr},
    {QMK_CLSID_UAEncPrivKeyInfo, nullptr},
    {QMK_CLSID_UAEnvelopedData, nullptr},
    {QMK_CLSID_UAExtension, nullptr},
    {QMK_CLSID_UAExtKeyUsage, nullptr},
    {QMK_CLSID_UAInvalidityDate, nullptr},
    {QMK_CLSID_UAIssuerAndSerial, nullptr},
    {QMK_CLSID_UAKeyUsage, nullptr},
    {QMK_CLSID_UAKeyUsagePeriod, nullptr},
    {QMK_CLSID_UAOCSPRequest, nullptr},
    {QMK_CLSID_UAOCSPResponse, nullptr},
    {QMK_CLSID_UAPrivateKey, nullptr},
    {QMK_CLSID_UAPrivateKeyInfo, nullptr},
    {QMK_CLSID_UAPRNGParams, nullptr},
    {QMK_CLSID_UAPublicKey, nullptr},
    {QMK_CLSID_UAPublicKeyID, nullptr},
    {QMK_CLSID_UAQCStatements, nullptr},
    {QMK_CLSID_UARevoked, nullptr},
    {QMK_CLSID_UASignExtInfo, nullptr},
    {QMK_CLSID_UASignedData, nullptr},
    {QMK_CLSID_UASimpleData, nullptr},
    {QMK_CLSID_UASubjDirAttrs, nullptr},
    {QMK_CLSID_UAPublicKeyID2, nullptr},
    {QMK_CLSID_UATimeStamp, nullptr},
    {QMK_CLSID_UATSPRequest, nullptr},
    {QMK_CLSID_UATSPResponse, nullptr},
    {QMK_CLSID_UASignature, nullptr},
    {QMK_CLSID_UAPublicKeyX, nullptr},
    {QMK_CLSID_UAOCSPStatusTime, nullptr},
    {QMK_CLSID_UADVCSRequest, nullptr},
    {QMK_CLSID_UADVCSResponse, nullptr},
    {QMK_CLSID_UAExtensionRequest, nullptr},
    {QMK_CLSID_UAInfoAccess, nullptr},
    {QMK_CLSID_UAOCSPRequestEntry, nullptr},
    {QMK_CLSID_UATimeStamp2, nullptr},
    {QMK_CLSID_UAOCSPNonce, nullptr},
    {QMK_CLSID_UAOCSPCRLID, nullptr},
    {QMK_CLSID_UASignerInfo, nullptr},
    {QMK_CLSID_UASigningCertV2, nullptr},
    {QMK_CLSID_UAKeyAgreeRecipInfo, nullptr},
    {QMK_CLSID_UACRLOCSPRefs, nullptr},
    {QMK_CLSID_UATypeEncodable, nullptr},
    {QMK_CLSID_UASharedInfo, nullptr},
    {QMK_CLSID_UAEncryptedData, nullptr},
    {QMK_CLSID_UASafeContents, nullptr},
    {QMK_CLSID_UAPFX, nullptr},
    {QMK_CLSID_UAGOST28147SBox, nullptr},
    {QMK_CLSID_UAGOST34311ParamsEx, nullptr},
    {QMK_CLSID_UAOCSPBasicResp, nullptr},
    {QMK_CLSID_UACompleteRevocationRefs, nullptr},
    {QMK_CLSID_UARevocationValues, nullptr},
    {QMK_CLSID_UACompleteCertRefs, nullptr},
    {QMK_CLSID_UACertValues, nullptr},
    {QMK_CLSID_UAGenericData, nullptr},
};

// Stores `create` in the row of `classId`.
void Enter(int32_t classId, QmkCreateFunction create) {
    for (ClassRow& row : g_rows) {
        if (row.classId == classId) {
            row.create = create;
            return;
        }
    }
}

// Stores the creation function of every row. A class that is not built yet
// keeps a null creation function: CreateObject answers 2 for its ids and does
// not write `out`. To enter a class, declare its creation function in the
// class's header, include it here and replace its nullptr.
void FillClassTable() {
    Enter(QMK_CLSID_UAAltName, asn1::FactoryOf<national::UAAltName>());
    Enter(QMK_CLSID_UAAttribute, nullptr);
    Enter(QMK_CLSID_UAAuthorityKeyID, asn1::FactoryOf<national::UAAuthorityKeyID>());
    Enter(QMK_CLSID_UABasicConstraints, asn1::FactoryOf<national::UABasicConstraints>());
    Enter(QMK_CLSID_UACertCSRequest, nullptr);
    Enter(QMK_CLSID_UACertificate, asn1::FactoryOf<national::UACertificate>());
    Enter(QMK_CLSID_UACertPolicies, asn1::FactoryOf<national::UACertPolicies>());
    Enter(QMK_CLSID_UACertReqType, nullptr);
    Enter(QMK_CLSID_UACertRequest, nullptr);
    Enter(QMK_CLSID_UACMPMessage, nullptr);
    Enter(QMK_CLSID_UACRL, asn1::FactoryOf<national::UACRL>());
    Enter(QMK_CLSID_UACRLDistrPoints, asn1::FactoryOf<national::UACRLDistrPoints>());
    Enter(QMK_CLSID_UACRLNumber, asn1::FactoryOf<national::UACRLNumber>());
    Enter(QMK_CLSID_UACRLReasons, asn1::FactoryOf<national::UACRLReasons>());
    Enter(QMK_CLSID_UAContentInfo, nullptr);
    Enter(QMK_CLSID_UADSTU4145Params, asn1::FactoryOf<national::UADSTU4145Params>());
    Enter(QMK_CLSID_UAECDHParams, nullptr);
    Enter(QMK_CLSID_UAEncPrivKeyInfo, nullptr);
    Enter(QMK_CLSID_UAEnvelopedData, nullptr);
    Enter(QMK_CLSID_UAExtension, asn1::FactoryOf<national::UAExtension>());
    Enter(QMK_CLSID_UAExtKeyUsage, asn1::FactoryOf<national::UAExtKeyUsage>());
    Enter(QMK_CLSID_UAInvalidityDate, asn1::FactoryOf<national::UAInvalidityDate>());
    Enter(QMK_CLSID_UAIssuerAndSerial, nullptr);
    Enter(QMK_CLSID_UAKeyUsage, asn1::FactoryOf<national::UAKeyUsage>());
    Enter(QMK_CLSID_UAKeyUsagePeriod, nullptr);
    Enter(QMK_CLSID_UAOCSPRequest, nullptr);
    Enter(QMK_CLSID_UAOCSPResponse, nullptr);
    Enter(QMK_CLSID_UAPrivateKey, asn1::FactoryOf<national::UAPrivateKey>());
    Enter(QMK_CLSID_UAPrivateKeyInfo, nullptr);
    Enter(QMK_CLSID_UAPRNGParams, nullptr);
    Enter(QMK_CLSID_UAPublicKey, asn1::FactoryOf<national::UAPublicKey>());
    Enter(QMK_CLSID_UAPublicKeyID, asn1::FactoryOf<national::UAPublicKeyID>());
    Enter(QMK_CLSID_UAQCStatements, nullptr);
    Enter(QMK_CLSID_UARevoked, asn1::FactoryOf<national::UARevoked>());
    Enter(QMK_CLSID_UASignExtInfo, nullptr);
    Enter(QMK_CLSID_UASignedData, nullptr);
    Enter(QMK_CLSID_UASimpleData, nullptr);
    Enter(QMK_CLSID_UASubjDirAttrs, nullptr);
    Enter(QMK_CLSID_UAPublicKeyID2, asn1::FactoryOf<national::UAPublicKeyID>());
    Enter(QMK_CLSID_UATimeStamp, nullptr);
    Enter(QMK_CLSID_UATSPRequest, nullptr);
    Enter(QMK_CLSID_UATSPResponse, nullptr);
    Enter(QMK_CLSID_UASignature, asn1::FactoryOf<national::UASignature>());
    Enter(QMK_CLSID_UAPublicKeyX, asn1::FactoryOf<national::UAPublicKeyX>());
    Enter(QMK_CLSID_UAOCSPStatusTime, nullptr);
    Enter(QMK_CLSID_UADVCSRequest, nullptr);
    Enter(QMK_CLSID_UADVCSResponse, nullptr);
    Enter(QMK_CLSID_UAExtensionRequest, asn1::FactoryOf<national::UAExtensionRequest>());
    Enter(QMK_CLSID_UAInfoAccess, asn1::FactoryOf<national::UAInfoAccess>());
    Enter(QMK_CLSID_UAOCSPRequestEntry, nullptr);
    Enter(QMK_CLSID_UATimeStamp2, nullptr);
    Enter(QMK_CLSID_UAOCSPNonce, nullptr);
    Enter(QMK_CLSID_UAOCSPCRLID, nullptr);
    Enter(QMK_CLSID_UASignerInfo, nullptr);
    Enter(QMK_CLSID_UASigningCertV2, nullptr);
    Enter(QMK_CLSID_UAKeyAgreeRecipInfo, nullptr);
    Enter(QMK_CLSID_UACRLOCSPRefs, nullptr);
    Enter(QMK_CLSID_UATypeEncodable, nullptr);
    Enter(QMK_CLSID_UASharedInfo, nullptr);
    Enter(QMK_CLSID_UAEncryptedData, nullptr);
    Enter(QMK_CLSID_UASafeContents, nullptr);
    Enter(QMK_CLSID_UAPFX, nullptr);
    Enter(QMK_CLSID_UAGOST28147SBox, nullptr);
    Enter(QMK_CLSID_UAGOST34311ParamsEx, nullptr);
    Enter(QMK_CLSID_UAOCSPBasicResp, nullptr);
    Enter(QMK_CLSID_UACompleteRevocationRefs, nullptr);
    Enter(QMK_CLSID_UARevocationValues, nullptr);
    Enter(QMK_CLSID_UACompleteCertRefs, nullptr);
    Enter(QMK_CLSID_UACertValues, nullptr);
    Enter(QMK_CLSID_UAGenericData, nullptr);
}

// Fills the table when the module loads, before any export can be called.
struct ClassTableLoader {
    ClassTableLoader() { FillClassTable(); }
} g_loader;

}  // namespace

std::span<const ClassRow, kClassCount> ClassTable() {
    return g_rows;
}

uint32_t CreateFromTable(std::span<const ClassRow> rows, int32_t classId, int32_t iid, void** out) {
    for (const ClassRow& row : rows) {
        if (row.classId != classId) continue;
        if (row.create == nullptr) return QMK_E_INVALIDARG;
        return CreateFromFactory(row.create, iid, out);
    }
    return QMK_E_INVALIDARG;
}

uint32_t CreateObject(int32_t classId, int32_t iid, void** out) {
    return CreateFromTable(ClassTable(), classId, iid, out);
}

}  // namespace qmk::frame
