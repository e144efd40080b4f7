#include "asn1/type_ptr.h"

#include <new>

#include "asn1/undo.h"

namespace qmk::asn1 {

ASN1TypePtr* ASN1TypePtr::Make(QmkCreateFunction create, int32_t tagWord) {
    return new (std::nothrow) ASN1TypePtr(create, tagWord);
}

ASN1TypePtr::~ASN1TypePtr() {
    if (value_ != nullptr) value_->Release();
}

void ASN1TypePtr::SetType(QmkCreateFunction create, int32_t tagWord) {
    create_ = create;
    tagWord_ = tagWord;
    stamp_ = NextEpoch();
}

uint32_t ASN1TypePtr::CreateValue(QmkCreateFunction create, int32_t tagWord) {
    SetValue(nullptr);
    if (create == nullptr) return QMK_E_NOVALUE;
    void* created = nullptr;
    uint32_t rc = CreateFromFactory(create, 275, &created);
    if (rc != QMK_OK) return rc;
    auto* value = static_cast<IASN1Type*>(created);
    rc = value->SetTag(tagWord);
    if (rc != QMK_OK) {
        value->Release();
        return rc;
    }
    value_ = value;
    stamp_ = NextEpoch();
    return QMK_OK;
}

uint32_t ASN1TypePtr::GetValue(IASN1Type** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = value_;
    if (value_ == nullptr) return QMK_E_NOVALUE;
    value_->AddRef();
    return QMK_OK;
}

uint32_t ASN1TypePtr::SetValue(IASN1Type* value) {
    if (value != nullptr) value->AddRef();
    IASN1Type* old = value_;
    value_ = value;
    stamp_ = NextEpoch();
    if (old != nullptr) old->Release();
    return QMK_OK;
}

uint32_t ASN1TypePtr::Ensure() {
    if (value_ != nullptr) return QMK_OK;
    if (create_ == nullptr) return QMK_E_NOVALUE;
    return CreateValue(create_, tagWord_);
}

uint32_t ASN1TypePtr::AddRef() {
    return refs_.Add();
}

uint32_t ASN1TypePtr::Release() {
    return ReleaseObject(refs_, this);
}

uint32_t ASN1TypePtr::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = Ensure();
    if (rc != QMK_OK) return RefuseInterface(out, rc);
    return value_->QueryInterface(iid, out);
}

uint32_t ASN1TypePtr::GetFactory(QmkCreateFunction* out) {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->GetFactory(out);
}

uint32_t ASN1TypePtr::Clone(int32_t iid, void** out) {
    uint32_t rc = Ensure();
    if (rc != QMK_OK) return out != nullptr ? RefuseInterface(out, rc) : rc;
    return value_->Clone(iid, out);
}

uint32_t ASN1TypePtr::Encode(uint8_t* out, uint32_t* length) {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->Encode(out, length);
}

uint32_t ASN1TypePtr::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    UndoLog::NoteHolder(this);
    const bool created = value_ == nullptr;
    uint32_t rc = Ensure();
    if (rc != QMK_OK) return rc;
    // A value made for this decode needs no undo record below it.
    UndoCover cover(created);
    return value_->Decode(data, length, consumed);
}

uint32_t ASN1TypePtr::GetTag(int32_t* tagWord) {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->GetTag(tagWord);
}

uint32_t ASN1TypePtr::SetTag(int32_t tagWord) {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->SetTag(tagWord);
}

uint32_t ASN1TypePtr::ResetTag() {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->ResetTag();
}

}  // namespace qmk::asn1
