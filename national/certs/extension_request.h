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
#include "national/certs/extension_slots.h"
#include "qmk/national_ext_registry.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

inline constexpr structures::StructureTraits kExtensionRequestTraits{
    QMK_IID_IUAExtensionRequestEx, QMK_E_NOINTERFACE, false, false};

class UAExtensionRequest final
    : public structures::Structure<
          UAExtensionRequest, asn1::ASN1SequenceOf,
          SharedExtensionSlots<UAExtensionRequest, IUAExtensionRequestEx,
                               ExtensionSearch::kRegisteredSkipUnregistered>,
          kExtensionRequestTraits> {
    using Slots = SharedExtensionSlots<UAExtensionRequest, IUAExtensionRequestEx,
                                       ExtensionSearch::kRegisteredSkipUnregistered>;
    friend Slots;
    friend RegistryExtensionSlots<UAExtensionRequest, IUAExtensionRequestEx,
                                  ExtensionSearch::kRegisteredSkipUnregistered>;

public:
    UAExtensionRequest();

    // 1, 4177 and 4178 the request interface; 275 IASN1Type; else null and 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    // The gets by index, the searches and the removals by code and OID are
    // the extension slots': a search finds registered types only and passes
    // over the others. GetCount serves IASN1SequenceOf too: both count the
    // elements.
    uint32_t GetCount(int32_t* count) override;
    uint32_t AddExtension(int32_t code, int32_t critical, IQmkInterface* value) override;
    uint32_t InsertExtension(int32_t index, int32_t code, int32_t critical,
                             IQmkInterface* value) override;
    uint32_t RemoveExtension(int32_t index) override { return Remove(index); }
    uint32_t RemoveAllExtensions() override { return Clear(); }

    // Typed extensions of the request only (the shared triples are
    // SharedExtensionSlots'); rules and defaults in extension_request.cpp.
    uint32_t GetDSTUPublicKeyExt(uint8_t* key, int32_t* bits) override;
    uint32_t SetDSTUPublicKeyExt(const uint8_t* key, int32_t bits) override;
    uint32_t GetInvalidityDateExt(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_INVALIDITY_DATE, out);
    }
    uint32_t SetInvalidityDateExt(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_INVALIDITY_DATE, value);
    }
    uint32_t RemoveInvalidityDateExt() override {
        return RemoveExtensionByCode(QMK_EXT_INVALIDITY_DATE);
    }

private:
    // The typed triples of a request: rule of their Set, value of their Get
    // when absent.
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_AUTHORITY_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_BASIC_CONSTRAINTS, CriticalRule::kAlways, AbsentValue::kAbsent},
        {QMK_EXT_CERT_POLICIES, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_CRL_DISTR_POINTS, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_FRESHEST_CRL, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_DSTU_PUBLIC_KEY, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_PUBLIC_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_EXT_KEY_USAGE, CriticalRule::kAlways, AbsentValue::kAbsent},
        {QMK_EXT_INVALIDITY_DATE, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_KEY_USAGE, CriticalRule::kAlways, AbsentValue::kKeyUsage0x60},
        {QMK_EXT_KEY_USAGE_PERIOD, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_QC_STATEMENTS, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_SUBJECT_ALT_NAME, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_SUBJ_DIR_ATTRS, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_SUBJECT_INFO_ACCESS, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_SUBJECT_KEY_ID, CriticalRule::kKeep, AbsentValue::kAbsent},
    };

    // The list the extension slots work on: the request itself.
    asn1::ASN1SequenceOf& ExtensionList() noexcept { return *this; }
    // A new extension of `code` inserted at `index`; nothing changes on failure.
    uint32_t InsertNew(int32_t index, int32_t code, int32_t critical, IQmkInterface* value);
};

}  // namespace qmk::national

#endif
