#include "national/certs/revoked.h"

#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "qmk/x509.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

using Standard = structures::X509Revoked::Extensions;

uint32_t Refuse(void* out, uint32_t rc) {
    if (out != nullptr) *static_cast<void**>(out) = nullptr;
    return rc;
}

}  // namespace

uint32_t RegistryExtensions::Get(List& list, int32_t index, IUAExtension** out) {
    return list.GetElementAs(index, QMK_IID_IUAExtension, reinterpret_cast<void**>(out));
}

uint32_t RegistryExtensions::FindByOID(List& list, const char* oid, int32_t* index) {
    return Standard::Find(list, oid, index);
}

uint32_t RegistryExtensions::FindByCode(List& list, int32_t code, int32_t* index) {
    char oid[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = GetExtensionOIDByCode(code, oid, &size);
    return rc != QMK_OK ? rc : FindByOID(list, oid, index);
}

uint32_t RegistryExtensions::GetByOID(List& list, const char* oid, IUAExtension** out) {
    int32_t index = 0;
    uint32_t rc = FindByOID(list, oid, &index);
    return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
}

uint32_t RegistryExtensions::GetByCode(List& list, int32_t code, IUAExtension** out) {
    int32_t index = 0;
    uint32_t rc = FindByCode(list, code, &index);
    return rc != QMK_OK ? Refuse(out, rc) : Get(list, index, out);
}

uint32_t RegistryExtensions::Insert(List& list, IQmkInterface* extension, int32_t index) {
    if (extension == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Extension> view;
    uint32_t rc = view.Query(extension, QMK_IID_IX509Extension);
    return rc != QMK_OK ? rc : Standard::Insert(list, view.Get(), index);
}

uint32_t RegistryExtensions::RemoveByOID(List& list, const char* oid) {
    int32_t index = 0;
    uint32_t rc = FindByOID(list, oid, &index);
    return rc != QMK_OK ? rc : list.Remove(index);
}

uint32_t RegistryExtensions::RemoveByCode(List& list, int32_t code) {
    int32_t index = 0;
    uint32_t rc = FindByCode(list, code, &index);
    return rc != QMK_OK ? rc : list.Remove(index);
}

uint32_t RegistryExtensions::Has(List& list, int32_t code, int32_t* present) {
    if (present == nullptr) return QMK_E_INVALIDARG;
    int32_t index = 0;
    uint32_t rc = FindByCode(list, code, &index);
    *present = rc == QMK_E_ABSENT ? 0 : 1;
    return rc;
}

uint32_t RegistryExtensions::GetValue(List& list, int32_t code, IQmkInterface** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = GetByCode(list, code, extension.Out());
    if (rc != QMK_OK) return Refuse(out, rc);
    return extension->GetValue(reinterpret_cast<void**>(out));
}

uint32_t RegistryExtensions::SetValue(List& list, int32_t code, bool critical,
                                      IQmkInterface* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    Ref<IUAExtension> extension;
    uint32_t rc = GetByCode(list, code, extension.Out());
    if (rc == QMK_OK) {
        // The value first: a refused value leaves the extension as it was.
        rc = extension->SetValue(value);
        return rc == QMK_OK && critical ? extension->SetCritical(1) : rc;
    }
    if (rc != QMK_E_ABSENT) return rc;
    // A new extension joins the list only once it holds the value.
    rc = CreateExtensionByCode(code, extension.Out());
    if (rc == QMK_OK && critical) rc = extension->SetCritical(1);
    if (rc == QMK_OK) rc = extension->SetValue(value);
    return rc != QMK_OK ? rc : Insert(list, extension.Get(), list.ElementCount());
}

UARevoked::UARevoked() {
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
}

uint32_t UARevoked::Release() {
    return ReleaseObject(Refs(), this);
}

uint32_t UARevoked::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUARevoked:
        case QMK_IID_IUARevokedEx:
            return GiveInterface<IUARevokedEx>(this, out);
        case QMK_IID_IX509Revoked:
            return GiveInterface<IX509Revoked>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(Value(), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UARevoked::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UARevoked>(out);
}

uint32_t UARevoked::GetSerialNumber(uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = X509Revoked::GetSerialNumber(nullptr, &length, QMK_SERIAL_BYTES);
    if (rc != QMK_OK) return rc;
    if (length > QMK_SERIAL_BYTES) return QMK_E_INVALIDARG;
    return X509Revoked::GetSerialNumber(serial, &length, QMK_SERIAL_BYTES);
}

uint32_t UARevoked::SetSerialNumber(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return X509Revoked::SetSerialNumber(serial, QMK_SERIAL_BYTES);
}

}  // namespace qmk::national
