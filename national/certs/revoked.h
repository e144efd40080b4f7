// UARevoked: one national CRL entry (class 0x1322), an X509Revoked with one
// interface table of 27 slots (IUARevokedEx over IUARevoked).
//
//   SEQUENCE { userCertificate INTEGER, revocationDate UTCTime,
//              crlEntryExtensions SEQUENCE OF Extension OPTIONAL }
//
// Serials cross the interface as 20 unsigned big-endian bytes. Extensions
// are UAExtension objects addressed by index, OID or registry type code;
// the reason code (0x1206) and the invalidity date (0x120B) are typed.
//
// The extension-list slots are RegistryExtensionSlots' (extension_slots.h);
// the typed ones follow the entry's table of rows.
#ifndef QMK_NATIONAL_CERTS_REVOKED_H
#define QMK_NATIONAL_CERTS_REVOKED_H

#include "asn1/sequence_of.h"
#include "frame/object.h"
#include "national/certs/extension_slots.h"
#include "qmk/national_crl.h"
#include "structures/pattern/beside.h"
#include "structures/x509/revoked.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUARevokedTraits{
    .ids = {QMK_IID_IUARevoked, QMK_IID_IUARevokedEx}, .baseIid = QMK_IID_IX509Revoked};

class UARevoked final
    : public structures::Beside<UARevoked, RegistryExtensionSlots<UARevoked, IUARevokedEx>,
                                structures::X509Revoked, kUARevokedTraits> {
    using Slots = RegistryExtensionSlots<UARevoked, IUARevokedEx>;
    friend Slots;

public:
    UARevoked();

    using Slots::GetExtension;
    using Slots::GetExtensionByOID;
    using X509Revoked::GetExtension;
    using X509Revoked::GetExtensionByOID;
    using X509Revoked::GetSerialNumber;
    using X509Revoked::SetSerialNumber;

    // IUARevoked
    uint32_t GetSerialNumber(uint8_t* serial) override;
    uint32_t SetSerialNumber(const uint8_t* serial) override;
    uint32_t GetRevocationDate(SYSTEMTIME* out) override {
        return X509Revoked::GetRevocationDate(out);
    }
    uint32_t SetRevocationDate(const SYSTEMTIME* in) override {
        return X509Revoked::SetRevocationDate(in);
    }
    uint32_t GetExtensionCount(int32_t* count) override {
        return X509Revoked::GetExtensionCount(count);
    }
    // Also the IX509Revoked slots of these names.
    uint32_t AddExtension(IQmkInterface* extension) override {
        return InsertExtensionAt(extension, ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return InsertExtensionAt(extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return X509Revoked::RemoveExtension(index); }
    uint32_t RemoveAllExtensions() override { return X509Revoked::RemoveAllExtensions(); }

    // IUARevokedEx
    uint32_t HasReasonCode(int32_t* present) override {
        return HasTyped(QMK_EXT_CRL_REASON, present);
    }
    uint32_t GetReasonCode(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_CRL_REASON, out);
    }
    uint32_t SetReasonCode(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_CRL_REASON, value);
    }
    uint32_t RemoveReasonCode() override { return RemoveExtensionByCode(QMK_EXT_CRL_REASON); }
    uint32_t HasInvalidityDate(int32_t* present) override {
        return HasTyped(QMK_EXT_INVALIDITY_DATE, present);
    }
    uint32_t GetInvalidityDate(IQmkInterface** out) override {
        return GetTyped(QMK_EXT_INVALIDITY_DATE, out);
    }
    uint32_t SetInvalidityDate(IQmkInterface* value) override {
        return SetTyped(QMK_EXT_INVALIDITY_DATE, value);
    }
    uint32_t RemoveInvalidityDate() override {
        return RemoveExtensionByCode(QMK_EXT_INVALIDITY_DATE);
    }

private:
    // The entry's typed extensions: the rules of the Sets, the defaults of
    // the Gets.
    static constexpr TypedExtension kTypedExtensions[] = {
        {QMK_EXT_CRL_REASON, CriticalRule::kKeep, AbsentValue::kAbsent},
        {QMK_EXT_INVALIDITY_DATE, CriticalRule::kKeep, AbsentValue::kAbsent},
    };
};

}  // namespace qmk::national

#endif
