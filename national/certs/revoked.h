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
// RegistryExtensions holds the list operations that the entry and the CRL
// share over their extension lists; RegistryExtensionSlots the interface
// slots over them.
#ifndef QMK_NATIONAL_CERTS_REVOKED_H
#define QMK_NATIONAL_CERTS_REVOKED_H

#include "asn1/sequence_of.h"
#include "frame/object.h"
#include "qmk/national_crl.h"
#include "structures/x509/revoked.h"

namespace qmk::national {

// Extension list operations through the extension-type registry. Elements
// are handed out as IUAExtension (4118), shared.
class RegistryExtensions {
public:
    using List = asn1::ASN1SequenceOf;

    static uint32_t Get(List& list, int32_t index, IUAExtension** out);
    // The first element whose extnID text is `oid`; 11 when none.
    static uint32_t FindByOID(List& list, const char* oid, int32_t* index);
    // The code's registry OID (2 without a row), then FindByOID.
    static uint32_t FindByCode(List& list, int32_t code, int32_t* index);
    static uint32_t GetByOID(List& list, const char* oid, IUAExtension** out);
    static uint32_t GetByCode(List& list, int32_t code, IUAExtension** out);
    // `extension` asked for 520 (7 without it), then inserted shared.
    static uint32_t Insert(List& list, IQmkInterface* extension, int32_t index);
    static uint32_t RemoveByOID(List& list, const char* oid);
    static uint32_t RemoveByCode(List& list, int32_t code);

    // Typed access to the extension of `code`.
    // 0 and present = 1, or 11 and present = 0; other search codes as they are.
    static uint32_t Has(List& list, int32_t code, int32_t* present);
    // A new value object decoded from extnValue; 11 when absent.
    static uint32_t GetValue(List& list, int32_t code, IQmkInterface** out);
    // extnValue becomes the DER of `value`, in the extension of `code` or
    // in a new one appended; `critical` marks it critical. Any failure
    // leaves the list as it was.
    static uint32_t SetValue(List& list, int32_t code, bool critical, IQmkInterface* value);
};

// The extension-list slots of the national CRL and its entries that go
// through RegistryExtensions, written once over `Derived`'s ExtensionList().
// They add no slot of their own. The slots of the same form as the
// IX509 view's (count, add, insert, remove by index, remove all) stay in
// the class, so that one body serves both views.
template <class Derived, class Interface>
class RegistryExtensionSlots : public Interface {
public:
    uint32_t GetExtension(int32_t index, IUAExtension** out) override {
        return RegistryExtensions::Get(List(), index, out);
    }
    uint32_t GetExtensionByCode(int32_t code, IUAExtension** out) override {
        return RegistryExtensions::GetByCode(List(), code, out);
    }
    uint32_t GetExtensionByOID(const char* oid, IUAExtension** out) override {
        return RegistryExtensions::GetByOID(List(), oid, out);
    }
    uint32_t FindExtensionByCode(int32_t code, int32_t* index) override {
        return RegistryExtensions::FindByCode(List(), code, index);
    }
    uint32_t FindExtensionByOID(const char* oid, int32_t* index) override {
        return RegistryExtensions::FindByOID(List(), oid, index);
    }
    uint32_t RemoveExtensionByCode(int32_t code) override {
        return RegistryExtensions::RemoveByCode(List(), code);
    }
    uint32_t RemoveExtensionByOID(const char* oid) override {
        return RegistryExtensions::RemoveByOID(List(), oid);
    }

protected:
    RegistryExtensionSlots() = default;
    ~RegistryExtensionSlots() = default;

private:
    RegistryExtensions::List& List() noexcept {
        return static_cast<Derived*>(this)->ExtensionList();
    }
};

class UARevoked final : public RegistryExtensionSlots<UARevoked, IUARevokedEx>,
                        public structures::X509Revoked {
    using Slots = RegistryExtensionSlots<UARevoked, IUARevokedEx>;
    friend Slots;

public:
    UARevoked();

    // 1, 4133, 4134 the entry interface; 524 the IX509Revoked view; 275
    // IASN1Type; else null and 7.
    uint32_t AddRef() override { return Refs().Add(); }
    uint32_t Release() override;
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;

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
        return RegistryExtensions::Insert(ExtensionList(), extension,
                                          ExtensionList().ElementCount());
    }
    uint32_t InsertExtension(IQmkInterface* extension, int32_t index) override {
        return RegistryExtensions::Insert(ExtensionList(), extension, index);
    }
    uint32_t RemoveExtension(int32_t index) override { return X509Revoked::RemoveExtension(index); }
    uint32_t RemoveAllExtensions() override { return X509Revoked::RemoveAllExtensions(); }

    // IUARevokedEx
    uint32_t HasReasonCode(int32_t* present) override {
        return RegistryExtensions::Has(ExtensionList(), QMK_EXT_CRL_REASON, present);
    }
    uint32_t GetReasonCode(IQmkInterface** out) override {
        return RegistryExtensions::GetValue(ExtensionList(), QMK_EXT_CRL_REASON, out);
    }
    uint32_t SetReasonCode(IQmkInterface* value) override {
        return RegistryExtensions::SetValue(ExtensionList(), QMK_EXT_CRL_REASON, false, value);
    }
    uint32_t RemoveReasonCode() override {
        return RegistryExtensions::RemoveByCode(ExtensionList(), QMK_EXT_CRL_REASON);
    }
    uint32_t HasInvalidityDate(int32_t* present) override {
        return RegistryExtensions::Has(ExtensionList(), QMK_EXT_INVALIDITY_DATE, present);
    }
    uint32_t GetInvalidityDate(IQmkInterface** out) override {
        return RegistryExtensions::GetValue(ExtensionList(), QMK_EXT_INVALIDITY_DATE, out);
    }
    uint32_t SetInvalidityDate(IQmkInterface* value) override {
        return RegistryExtensions::SetValue(ExtensionList(), QMK_EXT_INVALIDITY_DATE, false, value);
    }
    uint32_t RemoveInvalidityDate() override {
        return RegistryExtensions::RemoveByCode(ExtensionList(), QMK_EXT_INVALIDITY_DATE);
    }

private:
    LiveCount live_;
};

}  // namespace qmk::national

#endif
