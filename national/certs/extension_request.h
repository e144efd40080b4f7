// UAExtensionRequest: the extension list that a certification request
// carries as its extensionRequest attribute value (class 0x1330).
//
//   Extensions ::= SEQUENCE OF Extension     -- elements are UAExtension
//
// Searches by code or OID see only the extensions of registered types; the
// others stay in the list, encode and decode as they are, and are reached
// by index. The typed triples mark basic constraints, extended key usage
// and key usage critical.
#ifndef QMK_NATIONAL_CERTS_EXTENSION_REQUEST_H
#define QMK_NATIONAL_CERTS_EXTENSION_REQUEST_H

#include "asn1/sequence_of.h"
#include "national/certs/extension.h"
#include "qmk/national_ext_registry.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kExtensionRequestTraits{
    QMK_IID_IUAExtensionRequestEx, QMK_E_NOINTERFACE, false, false};

class UAExtensionRequest final
    : public structures::Structure<UAExtensionRequest, asn1::ASN1SequenceOf, IUAExtensionRequestEx,
                                   kExtensionRequestTraits> {
public:
    UAExtensionRequest();

    // 1, 4177 and 4178 the request interface; 275 IASN1Type; else null and 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // GetCount serves IASN1SequenceOf too: both count the elements.
    uint32_t GetCount(int32_t* count) override;
    uint32_t GetExtension(int32_t index, IUAExtension** out) override;
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override;
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override;
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override;
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override;
    uint32_t AddExtension(int32_t code, int32_t critical, IQmkInterface* value) override;
    uint32_t InsertExtension(int32_t index, int32_t code, int32_t critical,
                             IQmkInterface* value) override;
    uint32_t RemoveExtension(int32_t index) override { return Remove(index); }
    uint32_t RemoveExtensionByCode(int32_t code) override;
    uint32_t RemoveExtensionByOID(const char* oid) override;
    uint32_t RemoveAllExtensions() override { return Clear(); }

    uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) override {
        return Get(QMK_EXT_AUTHORITY_INFO_ACCESS, out);
    }
    uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) override {
        return Set(QMK_EXT_AUTHORITY_INFO_ACCESS, value);
    }
    uint32_t RemoveAuthorityInfoAccessExt() override {
        return RemoveExtensionByCode(QMK_EXT_AUTHORITY_INFO_ACCESS);
    }
    uint32_t GetBasicConstraintsExt(IQmkInterface** out) override {
        return Get(QMK_EXT_BASIC_CONSTRAINTS, out);
    }
    uint32_t SetBasicConstraintsExt(IQmkInterface* value) override {
        return Set(QMK_EXT_BASIC_CONSTRAINTS, value);
    }
    uint32_t RemoveBasicConstraintsExt() override {
        return RemoveExtensionByCode(QMK_EXT_BASIC_CONSTRAINTS);
    }
    uint32_t GetCertPoliciesExt(IQmkInterface** out) override {
        return Get(QMK_EXT_CERT_POLICIES, out);
    }
    uint32_t SetCertPoliciesExt(IQmkInterface* value) override {
        return Set(QMK_EXT_CERT_POLICIES, value);
    }
    uint32_t RemoveCertPoliciesExt() override {
        return RemoveExtensionByCode(QMK_EXT_CERT_POLICIES);
    }
    uint32_t GetCRLDistrPointsExt(IQmkInterface** out) override {
        return Get(QMK_EXT_CRL_DISTR_POINTS, out);
    }
    uint32_t SetCRLDistrPointsExt(IQmkInterface* value) override {
        return Set(QMK_EXT_CRL_DISTR_POINTS, value);
    }
    uint32_t RemoveCRLDistrPointsExt() override {
        return RemoveExtensionByCode(QMK_EXT_CRL_DISTR_POINTS);
    }
    uint32_t GetFreshestCRLExt(IQmkInterface** out) override {
        return Get(QMK_EXT_FRESHEST_CRL, out);
    }
    uint32_t SetFreshestCRLExt(IQmkInterface* value) override {
        return Set(QMK_EXT_FRESHEST_CRL, value);
    }
    uint32_t RemoveFreshestCRLExt() override { return RemoveExtensionByCode(QMK_EXT_FRESHEST_CRL); }
    uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) override;
    uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) override;
    uint32_t RemoveDSTUPublicKeyExt() override {
        return RemoveExtensionByCode(QMK_EXT_DSTU_PUBLIC_KEY);
    }
    uint32_t GetPublicKeyIDExt(IQmkInterface** out) override {
        return Get(QMK_EXT_PUBLIC_KEY_ID, out);
    }
    uint32_t SetPublicKeyIDExt(IQmkInterface* value) override {
        return Set(QMK_EXT_PUBLIC_KEY_ID, value);
    }
    uint32_t RemovePublicKeyIDExt() override {
        return RemoveExtensionByCode(QMK_EXT_PUBLIC_KEY_ID);
    }
    uint32_t GetExtKeyUsageExt(IQmkInterface** out) override {
        return Get(QMK_EXT_EXT_KEY_USAGE, out);
    }
    uint32_t SetExtKeyUsageExt(IQmkInterface* value) override {
        return Set(QMK_EXT_EXT_KEY_USAGE, value);
    }
    uint32_t RemoveExtKeyUsageExt() override {
        return RemoveExtensionByCode(QMK_EXT_EXT_KEY_USAGE);
    }
    uint32_t GetInvalidityDateExt(IQmkInterface** out) override {
        return Get(QMK_EXT_INVALIDITY_DATE, out);
    }
    uint32_t SetInvalidityDateExt(IQmkInterface* value) override {
        return Set(QMK_EXT_INVALIDITY_DATE, value);
    }
    uint32_t RemoveInvalidityDateExt() override {
        return RemoveExtensionByCode(QMK_EXT_INVALIDITY_DATE);
    }
    uint32_t GetKeyUsageExt(IQmkInterface** out) override { return Get(QMK_EXT_KEY_USAGE, out); }
    uint32_t SetKeyUsageExt(IQmkInterface* value) override { return Set(QMK_EXT_KEY_USAGE, value); }
    uint32_t RemoveKeyUsageExt() override { return RemoveExtensionByCode(QMK_EXT_KEY_USAGE); }
    uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) override {
        return Get(QMK_EXT_KEY_USAGE_PERIOD, out);
    }
    uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) override {
        return Set(QMK_EXT_KEY_USAGE_PERIOD, value);
    }
    uint32_t RemoveKeyUsagePeriodExt() override {
        return RemoveExtensionByCode(QMK_EXT_KEY_USAGE_PERIOD);
    }
    uint32_t GetQCStatementsExt(IQmkInterface** out) override {
        return Get(QMK_EXT_QC_STATEMENTS, out);
    }
    uint32_t SetQCStatementsExt(IQmkInterface* value) override {
        return Set(QMK_EXT_QC_STATEMENTS, value);
    }
    uint32_t RemoveQCStatementsExt() override {
        return RemoveExtensionByCode(QMK_EXT_QC_STATEMENTS);
    }
    uint32_t GetSubjectAltNameExt(IQmkInterface** out) override {
        return Get(QMK_EXT_SUBJECT_ALT_NAME, out);
    }
    uint32_t SetSubjectAltNameExt(IQmkInterface* value) override {
        return Set(QMK_EXT_SUBJECT_ALT_NAME, value);
    }
    uint32_t RemoveSubjectAltNameExt() override {
        return RemoveExtensionByCode(QMK_EXT_SUBJECT_ALT_NAME);
    }
    uint32_t GetSubjDirAttrsExt(IQmkInterface** out) override {
        return Get(QMK_EXT_SUBJ_DIR_ATTRS, out);
    }
    uint32_t SetSubjDirAttrsExt(IQmkInterface* value) override {
        return Set(QMK_EXT_SUBJ_DIR_ATTRS, value);
    }
    uint32_t RemoveSubjDirAttrsExt() override {
        return RemoveExtensionByCode(QMK_EXT_SUBJ_DIR_ATTRS);
    }
    uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) override {
        return Get(QMK_EXT_SUBJECT_INFO_ACCESS, out);
    }
    uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) override {
        return Set(QMK_EXT_SUBJECT_INFO_ACCESS, value);
    }
    uint32_t RemoveSubjectInfoAccessExt() override {
        return RemoveExtensionByCode(QMK_EXT_SUBJECT_INFO_ACCESS);
    }
    uint32_t GetSubjectKeyIDExt(IQmkInterface** out) override {
        return Get(QMK_EXT_SUBJECT_KEY_ID, out);
    }
    uint32_t SetSubjectKeyIDExt(IQmkInterface* value) override {
        return Set(QMK_EXT_SUBJECT_KEY_ID, value);
    }
    uint32_t RemoveSubjectKeyIDExt() override {
        return RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID);
    }

private:
    uint32_t Get(int32_t code, IQmkInterface** out);
    uint32_t Set(int32_t code, IQmkInterface* value);
    // A new extension of `code` inserted at `index`; nothing changes on failure.
    uint32_t InsertNew(int32_t index, int32_t code, int32_t critical, IQmkInterface* value);
};

}  // namespace qmk::national

#endif
