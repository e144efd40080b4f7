/*
 * Gives extensions a typed face. UAExtension looks up its OID in the registry, which says which
 * value class to create and which interface to return. The free functions below work on an
 * ExtensionOwner: they find an extension by code, consult the owner's table for its critical rule
 * and its default, and read or store the value through UAExtension's interface. Values are stored
 * as DER bytes, so an object returned by a Get is a fresh decoding, and edits to it take effect
 * only after a Set.
 */
#include "national/certs/extension.h"

#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/extension_registry.h"
#include "qmk/national_ext.h"
#include "qmk/national_keys.h"
#include "structures/pattern/list_accessors.h"

namespace qmk::national {

// ---- UAExtension -----------------------------------------------------------

const TypeRow* UAExtension::Row(uint32_t* rc) {
    // Two outcomes must be kept apart: a failing rc means the OID could not be read, while a null
    // row with QMK_OK means the registry does not know it. Callers therefore test rc first.
    return ExtensionRegistry().RowOfText(
        [this](char* buf, int32_t* size) { return GetExtnID(buf, size); }, rc);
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

// Creates an empty value of the registered class, decodes the extension's bytes into it and asks
// for the row's interface. *out is written only on full success, and Detach passes the reference
// to the caller, who must release it.
uint32_t UAExtension::GetValue(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    if (row == nullptr) return QMK_E_SPECIAL;
    Ref<IASN1Type> value;
    int32_t iid = 0;
    rc = ExtensionRegistry().CreateValueByCode(row->code, value.Out(), &iid);
    if (rc == QMK_OK) rc = DecodeValueInto(value.Get());
    Ref<IQmkInterface> typed;
    if (rc == QMK_OK) rc = typed.Query(value.Get(), iid);
    if (rc == QMK_OK) *out = typed.Detach();
    return rc;
}

uint32_t UAExtension::GetValueBytes(ByteBuffer* out) {
    return frame::ReadToNewBuffer(out, [this](uint8_t* buf, uint32_t* length) {
        return X509Extension::GetValue(buf, length);
    });
}

uint32_t UAExtension::SetValueBytes(const ByteBuffer* in) {
    // Null data is accepted together with length 0, which stores an empty value.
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
    Ref<IUABasicConstraints> constraints;
    if (constraints.Query(value, QMK_IID_IUABasicConstraints) != QMK_OK) return false;
    int32_t ca = 0;
    return constraints->GetCA(&ca) == QMK_OK && ca != 0;
}

// A false result means "leave the flag alone", not "clear it": StoreEncoded only ever sets it.
// Under kDSTUKeyOrCA the value is examined only if the key does not already decide.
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

// The value of the registry row of `code` as its interface `T`, made new.
template <class T>
uint32_t NewTypedValue(int32_t code, Ref<T>* out) {
    Ref<IASN1Type> value;
    int32_t iid = 0;
    uint32_t rc = ExtensionRegistry().CreateValueByCode(code, value.Out(), &iid);
    return rc != QMK_OK ? rc : out->Query(value.Get(), iid);
}

uint32_t DefaultKeyUsage(IQmkInterface** out) {
    Ref<IUAKeyUsage> usage;
    uint32_t rc = NewTypedValue(QMK_EXT_KEY_USAGE, &usage);
    if (rc == QMK_OK) rc = usage->SetKeyUsage(kDefaultKeyUsage);
    if (rc != QMK_OK) return rc;
    *out = usage.Detach();
    return QMK_OK;
}

// Puts `der` into the extension of `code`, made and appended when there is
// none. A new extension enters the list only once it holds the value.
uint32_t StoreEncoded(ExtensionOwner& owner, int32_t code, asn1::WipedBytes& der, bool critical) {
    Ref<IUAExtension> extension;
    bool made = false;
    uint32_t rc = owner.FindByCode(code, extension.Out());
    // Only absence leads to a new extension; any other failure falls through to the check below
    // and is returned.
    if (rc == QMK_E_ABSENT) {
        rc = CreateExtensionByCode(code, extension.Out());
        made = true;
    }
    if (rc != QMK_OK) return rc;
    // Borrows the bytes of der, which has to outlive the SetValueBytes call.
    const ByteBuffer bytes{der.Size(), der.Data()};
    rc = extension->SetValueBytes(&bytes);
    if (rc == QMK_OK && critical) rc = extension->SetCritical(1);
    if (rc == QMK_OK && made) rc = owner.Append(extension.Get());
    return rc;
}

}  // namespace

uint32_t GetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    const TypedExtension* row = RowOf(table, code);
    if (row == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = owner.FindByCode(code, extension.Out());
    if (rc == QMK_E_ABSENT) {
        switch (row->absent) {
            case AbsentValue::kAbsent:
                return rc;
            case AbsentValue::kKeyUsage0x60:
                // The default is made for the caller and not added to the owner, so a later
                // presence test still finds nothing.
                return DefaultKeyUsage(out);
            case AbsentValue::kSubjectKeyID:
                // Answers with the subject key identifier instead. The table needs a row for that
                // code, and the row must not use kSubjectKeyID itself, or the call would recurse
                // without end.
                return GetTypedExtension(owner, table, QMK_EXT_SUBJECT_KEY_ID, out);
        }
    }
    return rc != QMK_OK ? rc : extension->GetValue(reinterpret_cast<void**>(out));
}

uint32_t SetTypedExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                           int32_t code, IQmkInterface* value) {
    const TypedExtension* row = RowOf(table, code);
    if (row == nullptr || value == nullptr) return QMK_E_INVALIDARG;
    // The rule is evaluated on the caller's object, before it is reduced to bytes, because HasCA
    // needs its interface.
    const bool critical = MarksCritical(owner, row->critical, value);
    Ref<IASN1Type> type;
    uint32_t rc = type.Query(value, QMK_IID_IASN1Type);
    if (rc != QMK_OK) return rc;
    asn1::WipedBytes der;
    // Encoding comes before any change to the owner, so a value that cannot be encoded leaves its
    // extensions as they were.
    rc = asn1::EncodeToBytes(type.Get(), &der);
    if (rc != QMK_OK) return rc;
    return StoreEncoded(owner, code, der, critical);
}

uint32_t RemoveTypedExtension(ExtensionOwner& owner, int32_t code) {
    return owner.RemoveByCode(code);
}

// A missing extension sets *present to 0 and also returns QMK_E_ABSENT, so callers should expect
// that code as a normal answer.
uint32_t HasTypedExtension(ExtensionOwner& owner, int32_t code, int32_t* present) {
    if (present == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = owner.FindByCode(code, extension.Out());
    *present = rc == QMK_E_ABSENT ? 0 : 1;
    return rc;
}

// Takes no table: the key has neither a default nor a critical rule to consult when it is read.
uint32_t GetKeyExtension(ExtensionOwner& owner, uint8_t* key, int32_t* bits) {
    if (key == nullptr || bits == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = owner.FindByCode(QMK_EXT_DSTU_PUBLIC_KEY, extension.Out());
    if (rc != QMK_OK) return rc;
    Ref<IUAPublicKey> value;
    rc = extension->GetValue(value.Out());
    return rc != QMK_OK ? rc : value->GetKey(key, bits);
}

// Wraps the raw key in a new typed value and stores it like any other, so the table must hold a
// row for QMK_EXT_DSTU_PUBLIC_KEY; without it the result is QMK_E_INVALIDARG.
uint32_t SetKeyExtension(ExtensionOwner& owner, std::span<const TypedExtension> table,
                         const uint8_t* key, int32_t bits) {
    Ref<IUAPublicKey> value;
    uint32_t rc = NewTypedValue(QMK_EXT_DSTU_PUBLIC_KEY, &value);
    if (rc == QMK_OK) rc = value->SetKey(key, bits);
    return rc != QMK_OK ? rc
                        : SetTypedExtension(owner, table, QMK_EXT_DSTU_PUBLIC_KEY, value.Get());
}

}  // namespace qmk::national
