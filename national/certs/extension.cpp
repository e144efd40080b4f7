#include "national/certs/extension.h"

#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "national/certs/extension_registry.h"
#include "qmk/national_ext.h"
#include "qmk/national_keys.h"
#include "structures/pattern/list_accessors.h"

namespace qmk::national {

// ---- UAExtension -----------------------------------------------------------

uint32_t UAExtension::Release() {
    return ReleaseObject(Refs(), this);
}

uint32_t UAExtension::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUAExtension:
            return GiveInterface<IUAExtension>(this, out);
        case QMK_IID_IX509Extension:
            return GiveInterface<IX509Extension>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UAExtension::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UAExtension>(out);
}

const TypeRow* UAExtension::Row(uint32_t* rc) {
    char oid[structures::kIdentifierBufferSize];
    int32_t size = sizeof oid;
    *rc = GetExtnID(oid, &size);
    if (*rc == QMK_E_SIZE) {
        // Longer than any identifier of the table: not registered.
        *rc = QMK_OK;
        return nullptr;
    }
    if (*rc != QMK_OK) return nullptr;
    return ExtensionRegistry().RowByOID(oid);
}

uint32_t UAExtension::IsKnown(int32_t* known) {
    if (known == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    *known = row != nullptr ? 1 : 0;
    return QMK_OK;
}

uint32_t UAExtension::GetCode(int32_t* code) {
    if (code == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    if (row == nullptr) return QMK_E_CONTEXTMASK;
    *code = row->code;
    return QMK_OK;
}

uint32_t UAExtension::GetValue(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    if (row == nullptr) return QMK_E_SPECIAL;
    IASN1Type* value = nullptr;
    int32_t iid = 0;
    rc = CreateExtensionValueByCode(row->code, &value, &iid);
    if (rc != QMK_OK) return rc;
    rc = DecodeValueInto(value);
    void* typed = nullptr;
    if (rc == QMK_OK) rc = value->QueryInterface(iid, &typed);
    value->Release();
    if (rc == QMK_OK) *out = typed;
    return rc;
}

uint32_t UAExtension::GetValueBytes(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    uint32_t length = 0;
    uint32_t rc = X509Extension::GetValue(nullptr, &length);
    if (rc != QMK_OK) return rc;
    rc = frame::AllocBuffer(out, length);
    if (rc != QMK_OK) {
        *out = ByteBuffer{0, nullptr};
        return rc;
    }
    rc = X509Extension::GetValue(out->data, &length);
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

uint32_t UAExtension::SetValueBytes(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return X509Extension::SetValue(in->data, in->length);
}

// ---- Typed extension slots -------------------------------------------------

namespace {

const TypedExtension* RowOf(std::span<const TypedExtension> table, int32_t code) {
    for (const TypedExtension& row : table) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// A basic constraints value with cA TRUE; anything unreadable counts FALSE.
bool HasCA(IQmkInterface* value) {
    void* constraints = nullptr;
    if (value->QueryInterface(QMK_IID_IUABasicConstraints, &constraints) != QMK_OK) return false;
    int32_t ca = 0;
    uint32_t rc = static_cast<IUABasicConstraints*>(constraints)->GetCA(&ca);
    static_cast<IUABasicConstraints*>(constraints)->Release();
    return rc == QMK_OK && ca != 0;
}

bool MarksCritical(ExtensionOwner& owner, CriticalRule rule, IQmkInterface* value) {
    switch (rule) {
        case CriticalRule::kKeep:
            return false;
        case CriticalRule::kAlways:
            return true;
        case CriticalRule::kDSTUKey:
            return owner.KeyCountsAsDSTU();
        case CriticalRule::kDSTUKeyOrCA:
            return owner.KeyCountsAsDSTU() || HasCA(value);
    }
    return false;
}

// The value of the registry row of `code` as its interface, made new.
uint32_t NewTypedValue(int32_t code, void** out) {
    IASN1Type* value = nullptr;
    int32_t iid = 0;
    uint32_t rc = CreateExtensionValueByCode(code, &value, &iid);
    if (rc != QMK_OK) return rc;
    rc = value->QueryInterface(iid, out);
    value->Release();
    return rc;
}

uint32_t DefaultKeyUsage(IQmkInterface** out) {
    void* made = nullptr;
    uint32_t rc = NewTypedValue(QMK_EXT_KEY_USAGE, &made);
    if (rc != QMK_OK) return rc;
    auto* usage = static_cast<IUAKeyUsage*>(made);
    rc = usage->SetKeyUsage(kDefaultKeyUsage);
    if (rc != QMK_OK) {
        usage->Release();
        return rc;
    }
    *out = usage;
    return QMK_OK;
}

// Puts `der` into the extension of `code`, made and appended when there is
// none. A new extension enters the list only once it holds the value.
uint32_t StoreEncoded(ExtensionOwner& owner, int32_t code, asn1::WipedBytes& der, bool critical) {
    IUAExtension* extension = nullptr;
    bool made = false;
    uint32_t rc = owner.FindByCode(code, &extension);
    if (rc == QMK_E_ABSENT) {
        rc = CreateExtensionByCode(code, &extension);
        made = true;
    }
    if (rc != QMK_OK) return rc;
    const ByteBuffer bytes{der.Size(), der.Data()};
    rc = extension->SetValueBytes(&bytes);
    if (rc == QMK_OK && critical) rc = extension->SetCritical(1);
    if (rc == QMK_OK && made) rc = owner.Append(extension);
    extension->Release();
    return rc;
}

}  // namespace

uint32_t GetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    const TypedExtension* row = RowOf(table, code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    IUAExtension* extension = nullptr;
    uint32_t rc = owner.FindByCode(code, &extension);
    if (rc == QMK_E_ABSENT) {
        switch (row->absent) {
            case AbsentValue::kAbsent:
                return rc;
            case AbsentValue::kKeyUsage0x60:
                return DefaultKeyUsage(out);
            case AbsentValue::kSubjectKeyID:
                return GetTypedExtension(owner, table, QMK_EXT_SUBJECT_KEY_ID, out);
        }
    }
    if (rc != QMK_OK) return rc;
    rc = extension->GetValue(reinterpret_cast<void**>(out));
    extension->Release();
    return rc;
}

uint32_t SetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface* value) {
    const TypedExtension* row = RowOf(table, code);
    if (row == nullptr || value == nullptr) return QMK_E_INVALIDARG;
    const bool critical = MarksCritical(owner, row->critical, value);
    void* type = nullptr;
    uint32_t rc = value->QueryInterface(QMK_IID_IASN1Type, &type);
    if (rc != QMK_OK) return rc;
    asn1::WipedBytes der;
    rc = asn1::EncodeToBytes(static_cast<IASN1Type*>(type), &der);
    static_cast<IASN1Type*>(type)->Release();
    if (rc != QMK_OK) return rc;
    return StoreEncoded(owner, code, der, critical);
}

uint32_t RemoveTypedExtension(ExtensionOwner& owner, int32_t code) {
    return owner.RemoveByCode(code);
}

uint32_t GetKeyExtension(ExtensionOwner& owner, uint8_t* key, int32_t* bits) {
    if (key == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    IUAExtension* extension = nullptr;
    uint32_t rc = owner.FindByCode(QMK_EXT_DSTU_PUBLIC_KEY, &extension);
    if (rc != QMK_OK) return rc;
    void* value = nullptr;
    rc = extension->GetValue(&value);
    extension->Release();
    if (rc != QMK_OK) return rc;
    rc = static_cast<IUAPublicKey*>(value)->GetKey(key, bits);
    static_cast<IUAPublicKey*>(value)->Release();
    return rc;
}

uint32_t SetKeyExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                         const uint8_t* key, int32_t bits) {
    void* made = nullptr;
    uint32_t rc = NewTypedValue(QMK_EXT_DSTU_PUBLIC_KEY, &made);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IUAPublicKey*>(made);
    rc = value->SetKey(key, bits);
    if (rc == QMK_OK) rc = SetTypedExtension(owner, table, QMK_EXT_DSTU_PUBLIC_KEY, value);
    value->Release();
    return rc;
}

}  // namespace qmk::national
