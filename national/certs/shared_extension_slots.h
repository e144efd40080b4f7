// The extension slots that the certificate and the extension request
// interfaces share, written once: the searches and removals by registry
// code and by OID, and the typed extension triples (Get, Set, Remove of one
// extension type, each naming its type code). `Derived` gives
//
//   uint32_t GetExtension(int32_t index, IUAExtension** out);
//   uint32_t FindExtensionByOID(const char* oid, int32_t* index);
//   uint32_t RemoveExtension(int32_t index);
//   uint32_t GetTyped(int32_t code, IQmkInterface** out);   // its table's Get rule
//   uint32_t SetTyped(int32_t code, IQmkInterface* value);  // its table's Set rule
//
// (a friend of the slots where they are private). The slots add no slot of
// their own, so the interface table stays the interface's. The triples only
// one interface has, and the DSTU public key's Get and Set, stay in the
// class.
#ifndef QMK_NATIONAL_CERTS_SHARED_EXTENSION_SLOTS_H
#define QMK_NATIONAL_CERTS_SHARED_EXTENSION_SLOTS_H

#include <cstdint>

#include "national/certs/extension_registry.h"
#include "qmk/national_ext_registry.h"
#include "qmk/types.h"

namespace qmk::national {

// The slots use static dispatch: each one reaches the concrete class through Self(), so Derived's
// own GetExtension, RemoveExtension, GetTyped and SetTyped are bound by name when the template is
// instantiated. Interface is the base, which lets the bodies here override its virtual slots
// directly.
template <class Derived, class Interface>
class SharedExtensionSlots : public Interface {
public:
    // The first extension of the code's registry OID (2 for a code without
    // a registry row), or of `oid`; 11 when none.
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override {
        // The test has to precede the clearing of *out. After the clearing, a failed search leaves
        // the caller with null and not with a stale pointer.
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        int32_t index = 0;
        uint32_t rc = Self().FindExtensionByCode(code, &index);
        // The search yields a position and GetExtension turns it into the object. A search error
        // is returned unchanged.
        return rc != QMK_OK ? rc : Self().GetExtension(index, out);
    }
    // The same two steps as GetExtensionByCode, but without the registry, so an OID that has no
    // registry row is searched for as well. The text goes to FindExtensionByOID as given.
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        int32_t index = 0;
        uint32_t rc = Self().FindExtensionByOID(oid, &index);
        return rc != QMK_OK ? rc : Self().GetExtension(index, out);
    }
    // Translates the code into its registry OID and leaves the matching to Derived's
    // FindExtensionByOID, so a search by code and one by OID agree on which extension is found.
    // GetExtensionByCode and RemoveExtensionByCode both depend on this translation.
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override {
        const TypeRow* row = ExtensionRegistry().RowByCode(code);
        // Without a row there is no OID to look for, and row->oid below would read through null.
        if (row == nullptr) return QMK_E_INVALIDARG;
        return Self().FindExtensionByOID(row->oid, index);
    }
    // Removes a single extension, the one the search finds; a duplicate with the same OID would
    // stay in the list. An absent extension is reported with the search's error, not as success.
    uint32_t RemoveExtensionByCode(int32_t code) override {
        int32_t index = 0;
        uint32_t rc = Self().FindExtensionByCode(code, &index);
        // The index starts as 0, which is a valid position, so rc must be tested first or a failed
        // search could remove the first extension.
        return rc != QMK_OK ? rc : Self().RemoveExtension(index);
    }
    // Follows the removal by code, minus the registry step, and therefore also serves OIDs that
    // have no type code.
    uint32_t RemoveExtensionByOID(const char* oid) override {
        int32_t index = 0;
        uint32_t rc = Self().FindExtensionByOID(oid, &index);
        return rc != QMK_OK ? rc : Self().RemoveExtension(index);
    }

    // A typed Get adds only its fixed code. Derived's table decides what an absent extension
    // yields, so the certificate and the request may answer differently through this same body.
    uint32_t GetAuthorityInfoAccessExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_AUTHORITY_INFO_ACCESS, out);
    }
    // The value is passed on as given, null included; Derived's SetTyped applies the rule of its
    // row for this code.
    uint32_t SetAuthorityInfoAccessExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_AUTHORITY_INFO_ACCESS, value);
    }
    // Removal needs no rule from Derived's table, so it skips GetTyped and SetTyped: the code
    // becomes an OID, the OID an index, and the index goes to RemoveExtension.
    uint32_t RemoveAuthorityInfoAccessExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_AUTHORITY_INFO_ACCESS);
    }
    // The three methods of a triple must name the same code. If one differed, a Set would write
    // one extension type and the matching Remove would delete another.
    uint32_t GetBasicConstraintsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_BASIC_CONSTRAINTS, out);
    }
    uint32_t SetBasicConstraintsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_BASIC_CONSTRAINTS, value);
    }
    uint32_t RemoveBasicConstraintsExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_BASIC_CONSTRAINTS);
    }
    uint32_t GetCertPoliciesExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_CERT_POLICIES, out);
    }
    uint32_t SetCertPoliciesExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_CERT_POLICIES, value);
    }
    uint32_t RemoveCertPoliciesExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_CERT_POLICIES);
    }
    uint32_t GetCRLDistrPointsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_CRL_DISTR_POINTS, out);
    }
    uint32_t SetCRLDistrPointsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_CRL_DISTR_POINTS, value);
    }
    uint32_t RemoveCRLDistrPointsExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_CRL_DISTR_POINTS);
    }
    // Freshest CRL uses the same ASN.1 syntax as the CRL distribution points, so a value of one
    // could pass for the other; the type code is what keeps the two apart.
    uint32_t GetFreshestCRLExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_FRESHEST_CRL, out);
    }
    uint32_t SetFreshestCRLExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_FRESHEST_CRL, value);
    }
    uint32_t RemoveFreshestCRLExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_FRESHEST_CRL);
    }
    uint32_t GetPublicKeyIDExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_PUBLIC_KEY_ID, out);
    }
    uint32_t SetPublicKeyIDExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_PUBLIC_KEY_ID, value);
    }
    uint32_t RemovePublicKeyIDExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_PUBLIC_KEY_ID);
    }
    uint32_t GetExtKeyUsageExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_EXT_KEY_USAGE, out);
    }
    uint32_t SetExtKeyUsageExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_EXT_KEY_USAGE, value);
    }
    uint32_t RemoveExtKeyUsageExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_EXT_KEY_USAGE);
    }
    uint32_t GetSubjDirAttrsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJ_DIR_ATTRS, out);
    }
    uint32_t SetSubjDirAttrsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJ_DIR_ATTRS, value);
    }
    uint32_t RemoveSubjDirAttrsExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_SUBJ_DIR_ATTRS);
    }
    uint32_t GetSubjectInfoAccessExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_INFO_ACCESS, out);
    }
    uint32_t SetSubjectInfoAccessExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_INFO_ACCESS, value);
    }
    uint32_t RemoveSubjectInfoAccessExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_SUBJECT_INFO_ACCESS);
    }
    uint32_t GetKeyUsageExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_KEY_USAGE, out);
    }
    uint32_t SetKeyUsageExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_KEY_USAGE, value);
    }
    uint32_t RemoveKeyUsageExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_KEY_USAGE);
    }
    uint32_t GetKeyUsagePeriodExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_KEY_USAGE_PERIOD, out);
    }
    uint32_t SetKeyUsagePeriodExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_KEY_USAGE_PERIOD, value);
    }
    uint32_t RemoveKeyUsagePeriodExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_KEY_USAGE_PERIOD);
    }
    uint32_t GetQCStatementsExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_QC_STATEMENTS, out);
    }
    uint32_t SetQCStatementsExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_QC_STATEMENTS, value);
    }
    uint32_t RemoveQCStatementsExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_QC_STATEMENTS);
    }
    uint32_t GetSubjectAltNameExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_ALT_NAME, out);
    }
    uint32_t SetSubjectAltNameExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_ALT_NAME, value);
    }
    uint32_t RemoveSubjectAltNameExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_SUBJECT_ALT_NAME);
    }
    uint32_t GetSubjectKeyIDExt(IQmkInterface** out) override {
        return Self().GetTyped(QMK_EXT_SUBJECT_KEY_ID, out);
    }
    uint32_t SetSubjectKeyIDExt(IQmkInterface* value) override {
        return Self().SetTyped(QMK_EXT_SUBJECT_KEY_ID, value);
    }
    uint32_t RemoveSubjectKeyIDExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_SUBJECT_KEY_ID);
    }
    // Removal depends on nothing but the code, so it can be shared even though this type's Get and
    // Set are not.
    uint32_t RemoveDSTUPublicKeyExt() override {
        return Self().RemoveExtensionByCode(QMK_EXT_DSTU_PUBLIC_KEY);
    }

protected:
    // Protected, so the template serves only as a base. An object that was not a Derived would
    // make the cast in Self() undefined.
    SharedExtensionSlots() = default;
    // Being protected, it keeps outside code from destroying an object through a pointer to this
    // base.
    ~SharedExtensionSlots() = default;

private:
    // An unchecked downcast, valid only when Derived inherits from SharedExtensionSlots with
    // itself as the first argument. It must not be used while this base is being constructed or
    // destroyed, because the Derived part does not exist then.
    Derived& Self() noexcept { return *static_cast<Derived*>(this); }
};

}  // namespace qmk::national

#endif
