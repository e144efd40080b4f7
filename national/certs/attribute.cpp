/*
 * Gives typed access to the values of an attribute. The general path turns the type identifier
 * into a registry row, the row's code into an empty value object, and decodes the stored value
 * into that object. The OID, integer and octet string shortcuts skip the registry: their getters
 * decode value 0 into a fixed class, and their setters build a complete value and pass it to
 * ReplaceValues, which leaves it as the sole value.
 */
#include "national/certs/attribute.h"

#include "asn1/any.h"
#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/sign_engine.h"
#include "structures/pattern/structure.h"

namespace qmk::national {

// The registry asks for the type text through the callback. A null row with QMK_OK means the type
// is not registered, so callers test the code first and the pointer second.
const TypeRow* UAAttribute::Row(uint32_t* rc) {
    return AttributeRegistry().RowOfText(
        [this](char* buf, int32_t* size) { return GetType(buf, size); }, rc);
}

// An unregistered type is an answer here, 0 with QMK_OK, while GetCode turns the same case into
// QMK_E_INVALIDARG.
uint32_t UAAttribute::IsKnownType(int32_t* known) {
    if (known == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    *known = row != nullptr ? 1 : 0;
    return QMK_OK;
}

uint32_t UAAttribute::GetCode(int32_t* code) {
    if (code == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = QMK_OK;
    const TypeRow* row = Row(&rc);
    if (rc != QMK_OK) return rc;
    if (row == nullptr) return QMK_E_INVALIDARG;
    *code = row->code;
    return QMK_OK;
}

// The class to decode into comes from the registry, so an unregistered type fails at GetCode
// before any value is read. Each step runs only if the one before succeeded, and *out stays null
// until the last.
uint32_t UAAttribute::GetValueAt(int32_t index, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t code = 0;
    uint32_t rc = GetCode(&code);
    Ref<IASN1Type> value;
    int32_t iid = 0;
    if (rc == QMK_OK) rc = AttributeRegistry().CreateValueByCode(code, value.Out(), &iid);
    if (rc == QMK_OK) rc = DecodeValueInto(index, value.Get());
    Ref<IQmkInterface> typed;
    if (rc == QMK_OK) rc = typed.Query(value.Get(), iid);
    // Detach passes the reference on to the caller, who has to release it.
    if (rc == QMK_OK) *out = typed.Detach();
    return rc;
}

// Decoding into ASN1Any needs no registry row, so this also serves types that GetValueAt refuses.
uint32_t UAAttribute::GetValueEncoded(int32_t index, ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    Ref<IASN1Type> value;
    uint32_t rc = GetValueAs(index, asn1::FactoryOf<asn1::ASN1Any>(), 0, QMK_IID_IASN1Type,
                             value.Out());
    return rc != QMK_OK ? rc : structures::EncodeToBuffer(*value.Get(), out);
}

// Tells about the values held now, not about what the type permits; an attribute without values
// gives 0.
uint32_t UAAttribute::IsSingleValued(int32_t* single) {
    if (single == nullptr) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = GetValueCount(&count);
    if (rc != QMK_OK) return rc;
    *single = count == 1 ? 1 : 0;
    return QMK_OK;
}

uint32_t ReplaceValues(IUAAttribute& attribute, IQmkInterface* value) {
    int32_t before = 0;
    uint32_t rc = attribute.GetValueCount(&before);
    // The new value goes last, then the old ones are dropped from the front.
    if (rc == QMK_OK) rc = attribute.AddValue(value);
    // The count was taken before the add, so the new value survives: with old values a, b and new
    // n the list goes from a b n to b n to n.
    for (int32_t i = 0; rc == QMK_OK && i < before; ++i) rc = attribute.RemoveValueAt(0);
    return rc;
}

// The caller's T alone decides the class; the attribute's type identifier is not compared with it.
template <class T>
uint32_t UAAttribute::FirstValueAs(Ref<T>* out) {
    uint32_t rc = structures::MakeObject(out);
    if (rc == QMK_OK) rc = DecodeValueInto(0, static_cast<IASN1TypeEx*>(out->Get()));
    return rc;
}

uint32_t UAAttribute::GetOIDValue(char* buf, int32_t* size) {
    Ref<asn1::ASN1ObjectIdentifier> value;
    uint32_t rc = FirstValueAs(&value);
    return rc != QMK_OK ? rc : value->GetValue(buf, size);
}

// The value is built before the attribute is touched, so a refused identifier leaves the old
// values in place. The other two setters keep the same order.
uint32_t UAAttribute::SetOIDValue(const char* oid) {
    Ref<asn1::ASN1ObjectIdentifier> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetValue(oid);
    return rc != QMK_OK ? rc : ReplaceValues(*this, static_cast<IASN1TypeEx*>(value.Get()));
}

uint32_t UAAttribute::GetIntegerValue(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1Integer> value;
    uint32_t rc = FirstValueAs(&value);
    return rc != QMK_OK ? rc : value->GetInt(out);
}

uint32_t UAAttribute::SetIntegerValue(int32_t number) {
    Ref<asn1::ASN1Integer> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetInt(number);
    return rc != QMK_OK ? rc : ReplaceValues(*this, static_cast<IASN1TypeEx*>(value.Get()));
}

uint32_t UAAttribute::GetOctetStringValue(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    Ref<asn1::ASN1OctetString> value;
    uint32_t rc = FirstValueAs(&value);
    uint32_t length = 0;
    // A null buffer asks for the length only, which then sizes the allocation.
    if (rc == QMK_OK) rc = value->GetValue(nullptr, &length);
    if (rc == QMK_OK) rc = frame::AllocBuffer(out, length);
    if (rc != QMK_OK) {
        *out = ByteBuffer{0, nullptr};
        return rc;
    }
    rc = value->GetValue(out->data, &length);
    // From here on the buffer is allocated, so a failing copy has to free it; on success the
    // caller owns it.
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

uint32_t UAAttribute::SetOctetStringValue(const ByteBuffer* in) {
    // Null data is accepted with length 0, which lets an empty octet string be stored.
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    Ref<asn1::ASN1OctetString> value;
    uint32_t rc = structures::MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetValue(in->data, in->length);
    return rc != QMK_OK ? rc : ReplaceValues(*this, static_cast<IASN1TypeEx*>(value.Get()));
}

// Appends to the values already held instead of replacing them, and takes the bytes as an encoded
// value, not as content to wrap.
uint32_t UAAttribute::AddValueEncoded(const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    return AddEncodedValue(in->data, in->length);
}

}  // namespace qmk::national
