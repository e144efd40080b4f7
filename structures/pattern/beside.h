// The object slots of a class whose own interface stands in front of a
// runtime or standard base, as the national classes over ASN1Sequence,
// CMSSignedData or PKCS12PFX do:
//
//   inline constexpr structures::BesideTraits kUAPFXTraits{.ids = {QMK_IID_IUAPFX},
//                                                          .baseIid = QMK_IID_IPKCS12PFX};
//   class UAPFX final : public structures::BufferedBeside<UAPFX, IUAPFX, structures::PKCS12PFX,
//                                                         kUAPFXTraits> {
//       ...  the interface's own slots
//   };
//
// Beside writes the slots these classes share once: AddRef and Release on
// the base's one count, QueryInterface from the traits, GetFactory with the
// class's creation function, Clone answering 9, and the class level's live
// count. `Front` stands first, so the object's address is its class
// interface; it is that interface or a slot class deriving from it alone
// (RegistryExtensionSlots), whose address is the interface's.
//
// BufferedBeside adds the byte-buffer Encode and Decode of a class interface
// that has them (IUAType's slots 3 and 4) and keeps the base's Encode and
// Decode reachable beside them.
#ifndef QMK_STRUCTURES_PATTERN_BESIDE_H
#define QMK_STRUCTURES_PATTERN_BESIDE_H

#include <cstdint>
#include <type_traits>

#include "asn1/proto_type.h"
#include "asn1/value.h"
#include "frame/buffers.h"
#include "frame/object.h"
#include "qmk/ids.h"
#include "qmk/types.h"
#include "structures/pattern/structure.h"

namespace qmk::structures {

// The DER of `value` in a new library buffer (given back with FreeBuffer);
// on failure {0, null} and the code.
inline uint32_t EncodeToBuffer(IASN1Type& value, ByteBuffer* out) {
    return frame::ReadToNewBuffer(
        out, [&value](uint8_t* buf, uint32_t* length) { return value.Encode(buf, length); });
}

// EncodeToBuffer for a value whose Encode is `hook()` followed by
// ProtoType's (a measure, then the write of what it measured): the hook and
// the measure run once, for the buffer's size and its bytes both.
template <class Hook>
uint32_t EncodeMeasuredToBuffer(asn1::ProtoType& value, ByteBuffer* out, Hook hook) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = ByteBuffer{0, nullptr};
    uint32_t rc = hook();
    uint32_t total = 0;
    if (rc == QMK_OK) rc = value.Measure(&total);
    if (rc != QMK_OK) return rc;
    if (frame::AllocBuffer(out, total) != QMK_OK) {
        *out = ByteBuffer{0, nullptr};
        return QMK_E_OUTOFMEMORY;
    }
    rc = value.WriteMeasured(out->data);
    if (rc != QMK_OK) frame::FreeBuffer(out);
    return rc;
}

// Decodes the buffer's bytes into `value`; what follows the first complete
// encoding is ignored. 2 for a null buffer or null data with a length.
inline uint32_t DecodeFromBuffer(IASN1Type& value, const ByteBuffer* in) {
    if (in == nullptr || (in->data == nullptr && in->length != 0)) return QMK_E_INVALIDARG;
    uint32_t consumed = 0;
    return value.Decode(in->data, in->length, &consumed);
}

// What QueryInterface answers and whether the class level counts.
struct BesideTraits {
    // The class interface's ids besides 1, which answers with it too; 0
    // ends the list.
    int32_t ids[6] = {};
    // The id answered with the standard base's class interface; 0 when the
    // base's interface is not handed out.
    int32_t baseIid = 0;
    // 276 answers as 275 does, with the object's ASN.1 view.
    bool typeExIid = false;
    // The class level adds one live object.
    bool counted = true;
};

namespace detail {
// The class interface of a structure class (only its type is used).
template <class D, class R, class I, StructureTraits kTraits>
I* ClassInterfaceOf(Structure<D, R, I, kTraits>*);

// The class that declares the Encode a pointer to member names.
template <class C>
C* EncodeClassOf(uint32_t (C::*)(uint8_t*, uint32_t*));
template <class C>
using EncodeClass = std::remove_pointer_t<decltype(EncodeClassOf(&C::Encode))>;

// How the Encode of `C` is made: ProtoType's (kPlain), Structure's over a
// runtime base whose Encode is ProtoType's (kHooked), or otherwise (kOther).
enum class EncodeShape { kPlain, kHooked, kOther };
template <class E>
struct EncodeShapeOf {
    static constexpr EncodeShape value =
        std::is_same_v<E, asn1::ProtoType> ? EncodeShape::kPlain : EncodeShape::kOther;
};
template <class D, class R, class I, StructureTraits kTraits>
struct EncodeShapeOf<Structure<D, R, I, kTraits>> {
    static constexpr EncodeShape value = std::is_same_v<EncodeClass<R>, asn1::ProtoType>
                                             ? EncodeShape::kHooked
                                             : EncodeShape::kOther;
};
}  // namespace detail

template <class Derived, class Front, class Base, BesideTraits kTraits>
class Beside : public Front, public Base {
public:
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    uint32_t AddRef() override { return this->Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(this->Refs(), static_cast<Derived*>(this)); }
    // 1 and the traits' ids the class interface, the base id the base's
    // class interface, 275 (and 276 where the traits say) the ASN.1 view;
    // else null and 7. A class that answers more ids answers them first and
    // passes the rest here.
    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        if (iid == QMK_IID_IQmkInterface || IsClassId(iid)) return GiveInterface<Front>(this, out);
        if constexpr (kTraits.baseIid != 0) {
            static_assert(kTraits.baseIid == Base::kIid, "the base answers its own id");
            using BaseInterface = std::remove_pointer_t<decltype(detail::ClassInterfaceOf(
                static_cast<Base*>(nullptr)))>;
            if (iid == kTraits.baseIid) return GiveInterface<BaseInterface>(this, out);
        }
        if (iid == QMK_IID_IASN1Type || (kTraits.typeExIid && iid == QMK_IID_IASN1TypeEx))
            return GiveInterface<IASN1TypeEx>(Value(), out);
        return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<Derived>(out);
    }
    // These classes are not cloned.
    uint32_t Clone(int32_t, void** out) override {
        return RefuseInterface(out, QMK_E_NOTSUPPORTED);
    }

    // The object as an ASN.1 value (what lists and holders store).
    IASN1TypeEx* Value() noexcept { return static_cast<asn1::ProtoType*>(this); }

protected:
    using Base::Base;
    Beside() = default;

    // Structure's Member for a class beside a runtime collection: adds
    // `member` as the next member of `parent` (this object or a nested
    // collection member) with its facts; an embedded member forwards its
    // counts to this object. QmkException with the code of the first step
    // that fails.
    template <class M>
    void Member(asn1::ASN1Collection& parent, M& member, const MemberFacts& facts = {}) {
        AddMember(static_cast<Front*>(this), parent, member, facts);
    }

private:
    static constexpr bool IsClassId(int32_t iid) {
        for (int32_t id : kTraits.ids) {
            if (id != 0 && id == iid) return true;
        }
        return false;
    }

    [[no_unique_address]] std::conditional_t<kTraits.counted, LiveCount, NoLiveCount> live_;
};

// Beside with the class interface's byte-buffer Encode and Decode. Decode
// runs the class's DecodeBuffer: the one here reads the bytes as DER; a class
// that reads other forms too (PEM, Base64) states its own, public.
template <class Derived, class Front, class Base, BesideTraits kTraits>
class BufferedBeside : public Beside<Derived, Front, Base, kTraits> {
public:
    using Base::Decode;
    using Base::Encode;

    // The encoding is measured once, for the buffer and its bytes, where
    // the class's Encode is known to be a hook and ProtoType's.
    uint32_t Encode(ByteBuffer* out) override {
        using Encoding = detail::EncodeClass<Derived>;
        constexpr detail::EncodeShape shape = detail::EncodeShapeOf<Encoding>::value;
        Derived& self = *static_cast<Derived*>(this);
        if constexpr (shape == detail::EncodeShape::kPlain) {
            return EncodeMeasuredToBuffer(self, out, [] { return uint32_t{QMK_OK}; });
        } else if constexpr (shape == detail::EncodeShape::kHooked) {
            return EncodeMeasuredToBuffer(self, out,
                                          [&self] { return self.Encoding::RunEncodeHook(); });
        } else {
            return EncodeToBuffer(*this->Value(), out);
        }
    }
    uint32_t Decode(const ByteBuffer* in) override {
        return static_cast<Derived*>(this)->DecodeBuffer(in);
    }
    uint32_t DecodeBuffer(const ByteBuffer* in) { return DecodeFromBuffer(*this->Value(), in); }

protected:
    using Beside<Derived, Front, Base, kTraits>::Beside;
};

}  // namespace qmk::structures

#endif
