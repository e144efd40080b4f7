// RegistryExtensionSlots: the one set of extension-list slots of the
// national classes, and SharedExtensionSlots: the typed triples that the
// certificate and the extension request share (Get, Set, Remove of one
// extension type, each naming its type code). The triples only one
// interface has, and the DSTU public key's Get and Set, stay in the class.
#ifndef QMK_NATIONAL_CERTS_EXTENSION_SLOTS_H
#define QMK_NATIONAL_CERTS_EXTENSION_SLOTS_H

#include <cstdint>

#include "national/certs/extension.h"
#include "national/certs/extension_list.h"
#include "qmk/national_ext_registry.h"
#include "qmk/types.h"

namespace qmk::national {

// The extension-list slots of every national class with an extension list
// (the certificate, the CRL and its entries, the extension request), written
// once over `Derived`'s ExtensionList() with the search its interface states:
// by index, registry type code and OID. They add no slot of their own, so
// the interface table stays the interface's. The slots of the same form as
// an IX509 view's (count, add, insert, remove by index, remove all) stay in
// the class, so that one body serves both views. Typed slots call HasTyped,
// GetTyped and SetTyped, which follow the rows of Derived::kTypedExtensions
// (a class whose rules look at more than the list writes its own GetTyped
// and SetTyped).
template <class Derived, class Interface, ExtensionSearch kSearch = ExtensionSearch::kByText>
class RegistryExtensionSlots : public Interface {
public:
    uint32_t GetExtension(int32_t index, IUAExtension** out) override {
        return ExtensionList::Get(List(), index, out);
    }
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override {
        return ExtensionList::GetByCode(List(), kSearch, code, out);
    }
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override {
        return ExtensionList::GetByOID(List(), kSearch, oid, out);
    }
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override {
        return ExtensionList::FindByCode(List(), kSearch, code, index);
    }
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override {
        return ExtensionList::FindByOID(List(), kSearch, oid, index);
    }
    uint32_t RemoveExtensionByCode(int32_t code) override {
        return ExtensionList::RemoveByCode(List(), kSearch, code);
    }
    uint32_t RemoveExtensionByOID(const char* oid) override {
        return ExtensionList::RemoveByOID(List(), kSearch, oid);
    }

protected:
    RegistryExtensionSlots() = default;
    ~RegistryExtensionSlots() = default;

    uint32_t InsertExtensionAt(IQmkInterface* extension, int32_t index) {
        return ExtensionList::Insert(List(), extension, index);
    }
    uint32_t HasTyped(int32_t code, int32_t* present) {
        ListOwner owner(List(), kSearch);
        return HasTypedExtension(owner, code, present);
    }
    uint32_t GetTyped(int32_t code, IQmkInterface** out) {
        ListOwner owner(List(), kSearch);
        return GetTypedExtension(owner, Derived::kTypedExtensions, code, out);
    }
    uint32_t SetTyped(int32_t code, IQmkInterface* value) {
        ListOwner owner(List(), kSearch);
        return SetTypedExtension(owner, Derived::kTypedExtensions, code, value);
    }

private:
    ExtensionList::List& List() noexcept { return static_cast<Derived*>(this)->ExtensionList(); }
};

template <class Derived, class Interface, ExtensionSearch kSearch>
class SharedExtensionSlots : public RegistryExtensionSlots<Derived, Interface, kSearch> {
public:
    uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_AUTHORITY_INFO_ACCESS, out);
    }
    uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_AUTHORITY_INFO_ACCESS, value);
    }
    uint32_t RemoveAuthorityInfoAccessExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_AUTHORITY_INFO_ACCESS);
    }
    uint32_t GetBasicConstraintsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_BASIC_CONSTRAINTS, out);
    }
    uint32_t SetBasicConstraintsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_BASIC_CONSTRAINTS, value);
    }
    uint32_t RemoveBasicConstraintsExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_BASIC_CONSTRAINTS);
    }
    uint32_t GetCertPoliciesExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_CERT_POLICIES, out);
    }
    uint32_t SetCertPoliciesExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_CERT_POLICIES, value);
    }
    uint32_t RemoveCertPoliciesExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_CERT_POLICIES);
    }
    uint32_t GetCRLDistrPointsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_CRL_DISTR_POINTS, out);
    }
    uint32_t SetCRLDistrPointsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_CRL_DISTR_POINTS, value);
    }
    uint32_t RemoveCRLDistrPointsExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_CRL_DISTR_POINTS);
    }
    uint32_t GetFreshestCRLExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_FRESHEST_CRL, out);
    }
    uint32_t SetFreshestCRLExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_FRESHEST_CRL, value);
    }
    uint32_t RemoveFreshestCRLExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_FRESHEST_CRL);
    }
    uint32_t GetPublicKeyIDExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_PUBLIC_KEY_ID, out);
    }
    uint32_t SetPublicKeyIDExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_PUBLIC_KEY_ID, value);
    }
    uint32_t RemovePublicKeyIDExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_PUBLIC_KEY_ID);
    }
    uint32_t GetExtKeyUsageExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_EXT_KEY_USAGE, out);
    }
    uint32_t SetExtKeyUsageExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_EXT_KEY_USAGE, value);
    }
    uint32_t RemoveExtKeyUsageExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_EXT_KEY_USAGE);
    }
    uint32_t GetSubjDirAttrsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJ_DIR_ATTRS, out);
    }
    uint32_t SetSubjDirAttrsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJ_DIR_ATTRS, value);
    }
    uint32_t RemoveSubjDirAttrsExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_SUBJ_DIR_ATTRS);
    }
    uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_INFO_ACCESS, out);
    }
    uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_INFO_ACCESS, value);
    }
    uint32_t RemoveSubjectInfoAccessExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_SUBJECT_INFO_ACCESS);
    }
    uint32_t GetKeyUsageExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_KEY_USAGE, out);
    }
    uint32_t SetKeyUsageExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_KEY_USAGE, value);
    }
    uint32_t RemoveKeyUsageExt() override { return this->RemoveExtensionByCode(QMK_EXT_KEY_USAGE); }
    uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_KEY_USAGE_PERIOD, out);
    }
    uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_KEY_USAGE_PERIOD, value);
    }
    uint32_t RemoveKeyUsagePeriodExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_KEY_USAGE_PERIOD);
    }
    uint32_t GetQCStatementsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_QC_STATEMENTS, out);
    }
    uint32_t SetQCStatementsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_QC_STATEMENTS, value);
    }
    uint32_t RemoveQCStatementsExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_QC_STATEMENTS);
    }
    uint32_t GetSubjectAltNameExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_ALT_NAME, out);
    }
    uint32_t SetSubjectAltNameExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_ALT_NAME, value);
    }
    uint32_t RemoveSubjectAltNameExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_SUBJECT_ALT_NAME);
    }
    uint32_t GetSubjectKeyIDExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_KEY_ID, out);
    }
    uint32_t SetSubjectKeyIDExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_KEY_ID, value);
    }
    uint32_t RemoveSubjectKeyIDExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID);
    }
    uint32_t RemoveDSTUPublicKeyExt() override {
        return this->RemoveExtensionByCode(QMK_EXT_DSTU_PUBLIC_KEY);
    }

protected:
    SharedExtensionSlots() = default;
    ~SharedExtensionSlots() = default;

private:
    Derived& Self() noexcept { return *static_cast<Derived*>(this); }
};

}  // namespace qmk::national

#endif
