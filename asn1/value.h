// The shape every concrete ASN.1 value class takes:
//
//   class ASN1Null final : public Value<ASN1Null, TaggedType, IASN1Null> { ... };
//
// Value puts the class's own interfaces first (the object's address is its
// primary interface), then the value base, and implements on them the slots
// that depend on the concrete class: AddRef and Release on the one count,
// GetFactory (the class's creation function) and Clone (copy constructor).
// The class itself writes QueryInterface with Give<...>() and RefuseInterface.
#ifndef QMK_ASN1_VALUE_H
#define QMK_ASN1_VALUE_H

#include <new>
#include <type_traits>

#include "asn1/check.h"
#include "asn1/decode_body.h"
#include "asn1/proto_type.h"
#include "asn1/undo.h"
#include "frame/object.h"

namespace qmk::asn1 {

// The value's IASN1Type interface (reached through its value base).
inline IASN1TypeEx* TypeOf(ProtoType* value) {
    return value;
}

// The creation function of `T`: a new object with one reference as its
// IASN1Type interface, or null when it cannot be allocated. Its address is
// the class's type identity. What its constructor sets takes no epoch
// (ChangeEpoch).
template <class T>
IQmkInterface* CreateInstance() {
    NewValueScope constructing;
    T* object = new (std::nothrow) T();
    if (object == nullptr) return nullptr;
    return static_cast<IASN1TypeEx*>(object);
}

// GetFactory of a class: stores its creation function; 2 for a null `out`.
template <class T>
uint32_t ReportFactory(QmkCreateFunction* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = &CreateInstance<T>;
    return QMK_OK;
}

class ASN1Collection;
class ASN1CollectionOf;

// True for a final class whose element is read as TaggedType reads it (no
// DecodeTLV of its own, a base that decodes as ProtoType does), so that its
// decode may read the header and call its DecodeContent directly
// (OneFrameDecode, which also asks for ProtoType's DecodeBody).
template <class Derived, class Base>
constexpr bool DecodesInOneFrame() {
    using DecodeSlot = uint32_t (ProtoType::*)(const uint8_t*, uint32_t, uint32_t*);
    using TlvSlot = uint32_t (TaggedType::*)(const uint8_t*, uint32_t, uint32_t*);
    if constexpr (!std::is_final_v<Derived> || !std::is_base_of_v<TaggedType, Base>) {
        return false;
    } else {
        return std::is_same_v<decltype(&Base::Decode), DecodeSlot> &&
               std::is_same_v<decltype(&Derived::DecodeTLV), TlvSlot>;
    }
}

// The base of a primitive value class (TaggedType and the string and time
// bases) with the decode of DecodesInOneFrame: DecodeBody's steps over the
// class's header read and DecodeContent, called directly in one frame, with
// the same codes and effects as DecodeBody over TaggedType::DecodeTLV. A
// class it does not fit decodes as the base.
template <class Derived, class Base>
class OneFrameDecode : public Base {
public:
    using Base::Base;

    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        using BodySlot = uint32_t (ProtoType::*)(const uint8_t*, uint32_t, uint32_t*);
        if constexpr (DecodesInOneFrame<Derived, Base>() &&
                      std::is_same_v<decltype(&Derived::DecodeBody), BodySlot>) {
            return this->RunDecode(
                data, length, [this, consumed](const uint8_t* from, uint32_t size) {
                    return this->DecodeBodyWith(
                        from, size, consumed, [this](const uint8_t* d, uint32_t l, uint32_t* u) {
                            Derived* self = static_cast<Derived*>(this);
                            return ReadElement(self->ElementNumber(), self->ElementClass(),
                                               self->IsConstructed(), d, l, u,
                                               [self](const uint8_t* c, uint32_t n) {
                                                   return self->DecodeContent(c, n);
                                               });
                        });
                });
        } else {
            return Base::Decode(data, length, consumed);
        }
    }

protected:
    OneFrameDecode() = default;
    OneFrameDecode(const OneFrameDecode&) = default;
};

// Value's base: OneFrameDecode over a primitive base, else the base itself
// (constructed values keep their own decode with no step between).
template <class Derived, class Base>
using ValueBase = std::conditional_t<std::is_base_of_v<TaggedType, Base> &&
                                         !std::is_base_of_v<ASN1Collection, Base> &&
                                         !std::is_base_of_v<ASN1CollectionOf, Base>,
                                     OneFrameDecode<Derived, Base>, Base>;

template <class Derived, class Base, class... Interfaces>
class Value : public Interfaces..., public ValueBase<Derived, Base> {
public:
    using ValueLayer = ValueBase<Derived, Base>;
    using ValueLayer::ValueLayer;

    uint32_t AddRef() override { return this->Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(this->Refs(), this); }
    uint32_t GetFactory(QmkCreateFunction* out) override { return ReportFactory<Derived>(out); }
    // A primitive class that states its content rule as a static
    // `CheckOctets(content, length)` (the code its DecodeContent gives) is
    // checked over the bytes alone.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        if constexpr (requires { &Derived::CheckOctets; }) {
            return CheckPrimitive(this->TagWord(), static_cast<Derived*>(this)->GetUniversalTag(),
                                  &Derived::CheckOctets, data, length, consumed);
        } else {
            return Base::CheckElement(data, length, consumed);
        }
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override {
        if constexpr (requires { &Derived::CheckOctets; }) {
            CheckNode* node = builder.Add(CheckNode::Kind::kRule);
            node->tagWord = this->TagWord();
            node->number = static_cast<Derived*>(this)->GetUniversalTag();
            node->rule = &Derived::CheckOctets;
            return node;
        } else {
            return Base::DescribeCheck(builder);
        }
    }
    uint32_t Clone(int32_t iid, void** out) override {
        const Derived& self = static_cast<const Derived&>(*this);
        return CloneWith(
            [&self]() -> IQmkInterface* { return static_cast<IASN1TypeEx*>(new Derived(self)); },
            iid, out);
    }

protected:
    Value() = default;
    Value(const Value&) = default;

    // Hands this object out as `Interface` with a new reference.
    template <class Interface>
    uint32_t Give(void** out) {
        return GiveInterface<Interface>(static_cast<Derived*>(this), out);
    }
};

// The slot that hands out one held field: `value` into *out, 0; 2 for a
// null `out`.
template <class T>
uint32_t Report(T* out, std::type_identity_t<T> value) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = value;
    return QMK_OK;
}

// The external-content slots (SetExternalLength, GetExternalLength,
// IsExternal) of the values that offer them, on the external state of
// their value base.
template <class Base>
class ExternalContent : public Base {
public:
    using Base::Base;

    uint32_t SetExternalLength(uint64_t length) override {
        this->Touch();
        this->SetExternal(1, length);
        return QMK_OK;
    }
    uint32_t GetExternalLength(uint64_t* length) override {
        return Report(length, this->ExternalLength());
    }
    uint32_t IsExternal(int32_t* flag) override { return Report(flag, this->External()); }

protected:
    ExternalContent() = default;
    ExternalContent(const ExternalContent&) = default;
};

// A primitive value of universal tag `Tag` that holds one int32 behind the
// GetValue and SetValue slots of `Interface` (any value is taken).
template <class Derived, class Interface, uint8_t Tag>
class Int32Value : public Value<Derived, TaggedType, Interface> {
public:
    uint32_t GetValue(int32_t* out) override { return Report(out, value_); }
    uint32_t SetValue(int32_t value) override {
        this->Touch();
        value_ = value;
        return QMK_OK;
    }

    uint8_t GetUniversalTag() const override { return Tag; }
    bool IsConstructed() const override { return false; }

    // The value is kept as set (a BOOLEAN of -3 stays -3), not through its
    // encoding, which would change it.
    void SaveState(UndoLog& log) override;
    void RestoreState(UndoLog& log, uint32_t record) override;

protected:
    int32_t value_ = 0;
};

template <class Derived, class Interface, uint8_t Tag>
void Int32Value<Derived, Interface, Tag>::SaveState(UndoLog& log) {
    // Decoded and unchanged: its bytes, so that it writes them again.
    if (this->RawCurrent()) {
        ProtoType::SaveState(log);
        return;
    }
    log.SaveItems(this, &value_, 1);
}

template <class Derived, class Interface, uint8_t Tag>
void Int32Value<Derived, Interface, Tag>::RestoreState(UndoLog& log, uint32_t record) {
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    value_ = *log.template Items<int32_t>(record);
    this->Touch();
}

// The creation function of `T` as a value.
template <class T>
constexpr QmkCreateFunction FactoryOf() {
    return &CreateInstance<T>;
}

}  // namespace qmk::asn1

#endif
