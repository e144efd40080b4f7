/*
 * Implements three reference-counted objects that give out their interfaces through
 * QueryInterface. The first holds one object and passes byte-level encoding and decoding to its
 * ASN.1 view, which it asks for anew on each call. The second keeps at most one object, in the
 * slot numbered by its kind. Its setters all go through Hold, which empties the other slots, so
 * the getters look only at the slot named by kind_. The third leaves its value to the object
 * identifier base class.
 */
#include "national/certs/holders.h"

#include <new>

#include "structures/pattern/beside.h"

namespace qmk::national {

// ---- UATypeEncodable

IQmkInterface* UATypeEncodable::Create() {
    auto* made = new (std::nothrow) UATypeEncodable();
    FlushLiveCounts();
    return static_cast<IUATypeEncodable*>(made);
}

uint32_t UATypeEncodable::Release() {
    bool destroy = false;
    // The count is kept in a local because DeletingDestructor(1) frees this object, and no member
    // may be read after that.
    const uint32_t left = refs_.Drop(&destroy);
    if (destroy) DeletingDestructor(1);
    return left;
}

uint32_t UATypeEncodable::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (iid == QMK_IID_IQmkInterface || iid == QMK_IID_IUATypeEncodable)
        return GiveInterface<IUATypeEncodable>(this, out);
    return RefuseInterface(out, QMK_E_NOINTERFACE);
}

uint32_t UATypeEncodable::HeldValue(Ref<IASN1Type>* out) {
    if (!held_) return QMK_E_NOVALUE;
    return out->Query(held_.Get(), QMK_IID_IASN1Type);
}

// The buffer is emptied before the held object is looked up, so a caller that gets QMK_E_NOVALUE
// finds size zero and a null pointer, not old contents.
uint32_t UATypeEncodable::Encode(ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    Ref<IASN1Type> value;
    uint32_t rc = HeldValue(&value);
    return rc != QMK_OK ? rc : structures::EncodeToBuffer(*value.Get(), out);
}

// The held object is looked up first, so with nothing held even a null `in` gives QMK_E_NOVALUE.
uint32_t UATypeEncodable::Decode(const ByteBuffer* in) {
    Ref<IASN1Type> value;
    uint32_t rc = HeldValue(&value);
    return rc != QMK_OK ? rc : structures::DecodeFromBuffer(*value.Get(), in);
}

void UATypeEncodable::SetObject(IQmkInterface* object) {
    // The new reference is taken before the old one goes, so holding the
    // object already held keeps it alive whatever the caller holds.
    held_ = Ref<IQmkInterface>::Share(object);
}

// The held object is released whatever the flags are; bit 0 decides whether this object is freed
// too. With flags 0 or 2 it lives on empty, and Encode then answers QMK_E_NOVALUE.
void UATypeEncodable::DeletingDestructor(uint32_t flags) {
    held_.Reset();
    if ((flags & 1u) != 0) {
        delete this;
        FlushLiveCounts();
    }
}

// ---- UACMPMessage

IQmkInterface* UACMPMessage::Create() {
    auto* made = new (std::nothrow) UACMPMessage();
    FlushLiveCounts();
    return static_cast<IASN1Type*>(made);
}

UACMPMessage::~UACMPMessage() {
    // The slots are raw pointers that own a reference, so they are released by hand.
    for (int32_t kind = kKinds - 1; kind >= 0; --kind) {
        if (objects_[kind] != nullptr) objects_[kind]->Release();
    }
}

uint32_t UACMPMessage::Release() {
    return ReleaseObject(refs_, this);
}

uint32_t UACMPMessage::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUACMPMessage:
            return GiveInterface<IUACMPMessage>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1Type>(this, out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UACMPMessage::GetFactory(QmkCreateFunction* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = &UACMPMessage::Create;
    return QMK_OK;
}

uint32_t UACMPMessage::Clone(int32_t, void** out) {
    return RefuseInterface(out, QMK_E_NOTSUPPORTED);
}
uint32_t UACMPMessage::Encode(uint8_t*, uint32_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UACMPMessage::Decode(const uint8_t*, uint32_t, uint32_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UACMPMessage::GetTag(int32_t*) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UACMPMessage::SetTag(int32_t) {
    return QMK_E_NOTSUPPORTED;
}
uint32_t UACMPMessage::ResetTag() {
    return QMK_E_NOTSUPPORTED;
}

// kind_ starts at 0, which is also a real kind, so the slot must be tested to tell an empty
// message from one of kind 0.
uint32_t UACMPMessage::GetKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    if (objects_[kind_] == nullptr) return QMK_E_NOVALUE;
    *kind = kind_;
    return QMK_OK;
}

uint32_t UACMPMessage::GetObject(void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    IQmkInterface* held = objects_[kind_];
    if (held == nullptr) return RefuseInterface(out, QMK_E_NOVALUE);
    // The caller gets a reference of its own and must release it.
    held->AddRef();
    *out = held;
    return QMK_OK;
}

// `kind` indexes the array unchecked, so callers must pass 0 to kKinds - 1. A null object empties
// the message but still records the kind.
uint32_t UACMPMessage::Hold(int32_t kind, IQmkInterface* object) {
    if (object != nullptr) object->AddRef();
    // Old references are released only once the new state is complete, since a Release may run
    // code that calls back into this message. Going from A under kind 0 to B under kind 2,
    // objects_ is {null, null, B} and kind_ is 2 before A is released.
    IQmkInterface* old[kKinds];
    for (int32_t i = 0; i < kKinds; ++i) {
        old[i] = objects_[i];
        objects_[i] = nullptr;
    }
    objects_[kind] = object;
    kind_ = kind;
    for (IQmkInterface* held : old) {
        if (held != nullptr) held->Release();
    }
    return QMK_OK;
}

// ---- UACertReqType

uint32_t UACertReqType::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IUACertReqType:
            return GiveInterface<IUACertReqType>(this, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(static_cast<ASN1ObjectIdentifier*>(this), out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t UACertReqType::GetFactory(QmkCreateFunction* out) {
    return asn1::ReportFactory<UACertReqType>(out);
}

uint32_t UACertReqType::Clone(int32_t, void** out) {
    return RefuseInterface(out, QMK_E_NOTSUPPORTED);
}

}  // namespace qmk::national
