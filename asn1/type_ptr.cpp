/*
 * The holder moves between three states: empty, encoded bytes kept but not yet made into a value,
 * and a made value. Calls meant for the value pass through Ensure, which reaches the last state
 * from kept bytes first and otherwise from the stored factory and tag word. Decode can stop at
 * kept bytes, and Encode can answer straight from them. Kept bytes and a made value never coexist,
 * because MakePendingValue overwrites the value pointer without releasing an earlier one.
 */
#include "asn1/type_ptr.h"

#include <cstring>
#include <new>

#include "asn1/check.h"
#include "asn1/collection_of.h"
#include "asn1/undo.h"

namespace qmk::asn1 {

ASN1TypePtr* ASN1TypePtr::Make(QmkCreateFunction create, int32_t tagWord) {
    ASN1TypePtr* holder = new (std::nothrow) ASN1TypePtr(create, tagWord);
    FlushLiveCounts();
    return holder;
}

uint32_t ASN1TypePtr::MakePendingValue() noexcept {
    // Taking the span moves its reference here, to be released below on success and failure alike.
    // After a failure the holder has neither bytes nor value.
    const KeptSpan kept = kept_.Take();
    // Made from the bytes checked when the holder was decoded, keeping them
    // as its decoded bytes; this is no change of the holder, and none of it
    // joins a decode under way.
    IASN1Type* value = nullptr;
    const uint32_t rc =
        NewValueFromKept(create_, tagWord_, kept.owner, kept.bytes, kept.length, &value);
    if (rc == QMK_OK) value_ = value;
    kept.owner->Release();
    return rc;
}

// A value already held stays as it is; the new identity matters only when an empty holder next
// creates or checks one.
void ASN1TypePtr::SetType(QmkCreateFunction create, int32_t tagWord) {
    // What was decoded is made with the type it was checked with.
    MakePending();
    create_ = create;
    tagWord_ = tagWord;
    stamp_ = ChangeEpoch();
}

uint32_t ASN1TypePtr::CreateValue(QmkCreateFunction create, int32_t tagWord) {
    // Emptied before anything can fail, so every error return leaves no old value behind. The
    // stored identity is not touched by the arguments.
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
    // The reference from creation passes to the holder, so there is no AddRef.
    value_ = value;
    stamp_ = ChangeEpoch();
    return QMK_OK;
}

uint32_t ASN1TypePtr::GetValue(IASN1Type** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    // Only kept bytes are made into a value here; a holder with just a type answers QMK_E_NOVALUE.
    MakePending();
    *out = value_;
    if (value_ == nullptr) return QMK_E_NOVALUE;
    value_->AddRef();
    return QMK_OK;
}

uint32_t ASN1TypePtr::SetValue(IASN1Type* value) {
    kept_.Drop();
    // Referenced before the old value is released, so setting the value already held cannot
    // destroy it.
    if (value != nullptr) value->AddRef();
    IASN1Type* old = value_;
    value_ = value;
    stamp_ = ChangeEpoch();
    if (old != nullptr) old->Release();
    return QMK_OK;
}

uint32_t ASN1TypePtr::Ensure() {
    if (value_ != nullptr) return QMK_OK;
    // Kept bytes go first, since CreateValue would drop them and yield a value without the decoded
    // content.
    if (kept_.Holds()) {
        uint32_t rc = MakePending();
        if (rc != QMK_OK || value_ != nullptr) return rc;
    }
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
    if (value_ == nullptr && kept_.Holds()) {
        // Decoded and not reached since: its bytes.
        if (length == nullptr) return QMK_E_INVALIDARG;
        if (out != nullptr) {
            // With 12 bytes kept, a length of 8 becomes 12 with QMK_E_SIZE and nothing is copied;
            // a null buffer gets 12 and QMK_OK.
            if (*length < kept_.length) {
                *length = kept_.length;
                return QMK_E_SIZE;
            }
            std::memcpy(out, kept_.bytes, kept_.length);
        }
        *length = kept_.length;
        return QMK_OK;
    }
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->Encode(out, length);
}

uint32_t ASN1TypePtr::CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Only an empty holder with a type is checked without being changed; otherwise this is a real
    // Decode.
    if (value_ == nullptr && !kept_.Holds() && create_ != nullptr)
        return CheckAs(create_, tagWord_, /*sameIdentity=*/false, data, length, consumed);
    return Decode(data, length, consumed);
}

uint32_t ASN1TypePtr::Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    // Must precede any change: while recording, it makes kept bytes into a value that a rollback
    // can set again.
    UndoLog::NoteHolder(this);
    // An empty holder decoding from the decode's copy checks the bytes
    // through a lent value and makes its own when it is first reached.
    RawBytes* copy = CurrentRawBytes();
    if (value_ == nullptr && create_ != nullptr && copy != nullptr) {
        uint32_t n = 0;
        uint32_t rc = CheckAs(create_, tagWord_, /*sameIdentity=*/false, data, length, &n);
        if (rc != QMK_OK) return rc;
        // Only bytes inside the copy can be kept. If 12 of 40 bytes are consumed, just those 12
        // are kept.
        if (copy->Contains(data, n)) {
            kept_.Drop();
            kept_.Keep(copy, data, n);
            if (consumed != nullptr) *consumed = n;
            return QMK_OK;
        }
    }
    // Read before Ensure, which fills value_.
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

// The tag goes to the value alone; tagWord_ keeps its old setting for later creations.
uint32_t ASN1TypePtr::SetTag(int32_t tagWord) {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->SetTag(tagWord);
}

uint32_t ASN1TypePtr::ResetTag() {
    uint32_t rc = Ensure();
    return rc != QMK_OK ? rc : value_->ResetTag();
}

}  // namespace qmk::asn1
