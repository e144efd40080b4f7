// The shape of every structure class: its own interface first, one ASN.1
// runtime value behind it (SEQUENCE, SEQUENCE OF, SET OF or CHOICE), one
// reference count, and members embedded by value.
//
//   class X509ATV final : public Structure<X509ATV, ASN1Sequence, IX509ATV, kAtvTraits> {
//       ASN1ObjectIdentifier type_;   // members, in DER order
//       ...
//   };
//
// The constructor states each member once, in DER order, with its facts:
//
//   Member(*this, type_);
//   Member(*this, value_, {.alternatives = kValueAlternatives});
//   Member(tbs_, extensions_, {.tag = kExtensionsTag, .presence = Presence::kOptionalAbsent,
//                              .elements = asn1::FactoryOf<X509Extension>()});
//
// Structure answers QueryInterface from the traits (ids 1, 275 and the class
// id; unknown ids 7 or 2; the runtime base's own ids are not answered),
// GetFactory with the class's creation function, Clone with 9 unless the
// class overrides it, and runs the class's encode and decode hooks around
// the base's Encode and Decode (Encode64 and Decode64 run none).
#ifndef QMK_STRUCTURES_PATTERN_STRUCTURE_H
#define QMK_STRUCTURES_PATTERN_STRUCTURE_H

#include <span>
#include <type_traits>

#include "asn1/choice.h"
#include "asn1/collection.h"
#include "asn1/collection_of.h"
#include "asn1/sequence.h"
#include "asn1/type_ptr.h"
#include "asn1/value.h"
#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/ids.h"

namespace qmk::structures {

using asn1::ASN1Collection;
using asn1::ASN1CollectionOf;
using asn1::ASN1TypePtr;
using asn1::ProtoType;

// A member held through an ASN1TypePtr that lives inside the containing
// object: once it is a member (EmbedMember) its counts go to that object,
// which destroys it with its other members. It creates its value from the
// stored type identity on first use.
class HolderMember {
public:
    explicit HolderMember(QmkCreateFunction create, int32_t tagWord = 0) noexcept
        : holder_(create, tagWord) {}
    HolderMember(const HolderMember&) = delete;
    HolderMember& operator=(const HolderMember&) = delete;

    ASN1TypePtr& operator*() const noexcept { return holder_; }
    ASN1TypePtr* operator->() const noexcept { return &holder_; }

private:
    mutable ASN1TypePtr holder_;
};

// Throws QmkException(rc) unless `rc` is 0: the constructors' check.
inline void ThrowOnFailure(uint32_t rc) {
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

// Whether a member may be left out of the encoding, and whether a new object
// starts without it.
enum class Presence { kRequired, kOptional, kOptionalAbsent };

// One alternative of a CHOICE member: its type identity and tag word.
using Alternative = asn1::ChoiceAlternative;

// A member's facts besides its type and its place (the order of the Member
// calls is the DER order; every member is embedded, a HolderMember too).
struct MemberFacts {
    int32_t tag = 0;  // tag word put on it; 0 keeps its own
    Presence presence = Presence::kRequired;
    QmkCreateFunction elements = nullptr;            // a list's element type (tag word 0)
    std::span<const Alternative> alternatives = {};  // a CHOICE's alternatives, in order
};

// What QueryInterface answers and whether the class level counts.
struct StructureTraits {
    int32_t iid;                               // the class interface id
    uint32_t unknownCode = QMK_E_NOINTERFACE;  // answer to an id not listed
    bool primaryIsType = false;                // id 1 gives IASN1Type, not the class interface
    bool counted = true;                       // the class level adds one live object
    // The class decodes exactly as its runtime base (no AfterDecode, no
    // decode of its own): a checking value of it checks over the bytes.
    bool checkedAsBase = false;
};

// Member's steps for any collection value whose counts go to `owner`: the
// structure classes' Member, and national classes that are a collection
// value beside their own interface. Only a constructor takes them, on a
// collection and a member it is making (neither holds decoded bytes, so
// nothing is stamped). An embedded member forwards its counts to `owner`, a
// HolderMember's too. QmkException with the code of the first step that
// fails.
// `present` 0 adds the member absent.
inline void EmbedMember(IQmkInterface* owner, ASN1Collection& parent, ProtoType& member,
                        bool optional, bool present = true,
                        asn1::MemberDecode decode = asn1::MemberDecode::kVirtual) {
    member.Refs().SetOwner(owner);
    ThrowOnFailure(parent.AddNewMember(&member, optional ? 1 : 0, present ? 1 : 0, decode));
}
// How a container's decode reaches a member of static type M (see
// asn1::MemberDecode): directly for the plain SEQUENCE and CHOICE classes.
template <class M>
constexpr asn1::MemberDecode MemberDecodeOf() {
    if constexpr (std::is_same_v<M, asn1::ASN1Sequence>) return asn1::MemberDecode::kSequence;
    if constexpr (std::is_same_v<M, asn1::ASN1Choice>) return asn1::MemberDecode::kChoice;
    return asn1::MemberDecode::kVirtual;
}
inline void EmbedMember(IQmkInterface* owner, ASN1Collection& parent, HolderMember& holder,
                        bool optional, bool present = true) {
    holder->SetOwner(owner);
    ThrowOnFailure(parent.AddEmbeddedMember(&*holder, optional ? 1 : 0, present ? 1 : 0));
}
template <class M>
[[gnu::always_inline]] inline void AddMember(IQmkInterface* owner, ASN1Collection& parent,
                                             M& member, const MemberFacts& facts = {}) {
    const bool optional = facts.presence != Presence::kRequired;
    const bool present = facts.presence != Presence::kOptionalAbsent;
    if constexpr (std::is_same_v<M, HolderMember>) {
        if (facts.tag != 0) member->SetType(member->StoredFactory(), facts.tag);
        EmbedMember(owner, parent, member, optional, present);
    } else {
        EmbedMember(owner, parent, member, optional, present, MemberDecodeOf<M>());
        // The member is new: what is set on it here needs no stamp
        // (ProtoType::TouchUnlessNew). A class with a SetTag of its own
        // keeps it.
        if (facts.tag != 0) {
            if constexpr (std::is_same_v<decltype(&M::SetTag), uint32_t (ProtoType::*)(int32_t)>) {
                ThrowOnFailure(member.SetNewTag(facts.tag));
            } else {
                ThrowOnFailure(static_cast<ProtoType&>(member).SetTag(facts.tag));
            }
        }
    }
    if constexpr (std::is_base_of_v<ASN1CollectionOf, M>) {
        if (facts.elements != nullptr) member.SetNewElementType(facts.elements, 0);
    }
    if constexpr (std::is_base_of_v<asn1::ASN1Choice, M>) {
        ThrowOnFailure(member.AppendNewAlternatives(facts.alternatives));
    }
}

// A class level that adds nothing to the live-object total.
struct NoLiveCount {};

template <class Derived, class RuntimeBase, class ClassInterface, StructureTraits kTraits>
class Structure : public ClassInterface, public RuntimeBase {
public:
    using Self = Structure;
    static constexpr int32_t kIid = kTraits.iid;

    Structure(const Structure&) = delete;
    Structure& operator=(const Structure&) = delete;

    uint32_t AddRef() override { return this->Refs().Add(); }
    uint32_t Release() override { return ReleaseObject(this->Refs(), this); }
    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        if (iid == QMK_IID_IQmkInterface) {
            return kTraits.primaryIsType ? GiveInterface<IASN1TypeEx>(Value(), out)
                                         : GiveInterface<ClassInterface>(this, out);
        }
        if (iid == QMK_IID_IASN1Type) return GiveInterface<IASN1TypeEx>(Value(), out);
        if (iid == kTraits.iid) return GiveInterface<ClassInterface>(this, out);
        return RefuseInterface(out, kTraits.unknownCode);
    }
    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<Derived>(out);
    }
    // Structure classes are not cloned unless their class says otherwise.
    uint32_t Clone(int32_t, void** out) override {
        return RefuseInterface(out, QMK_E_NOTSUPPORTED);
    }
    uint32_t Encode(uint8_t* out, uint32_t* length) override {
        uint32_t rc = BeforeEncode();
        return rc != QMK_OK ? rc : RuntimeBase::Encode(out, length);
    }
    // The encode hook alone, which Encode runs before the base's encoding.
    uint32_t RunEncodeHook() { return BeforeEncode(); }
    // The class's check runs inside the decode: when it refuses, the object
    // is put back as it was before the call.
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return this->RunDecode(data, length, [this, consumed](const uint8_t* from, uint32_t size) {
            return DecodeChecked(from, size, consumed);
        });
    }

    // A checking value (asn1/check.h) of a class that decodes as its base
    // checks as the base does; any other decodes, class check included.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        if constexpr (kTraits.checkedAsBase) {
            return RuntimeBase::CheckElement(data, length, consumed);
        } else {
            return Decode(data, length, consumed);
        }
    }
    const asn1::CheckNode* DescribeCheck(asn1::CheckPlanBuilder& builder) override {
        if constexpr (kTraits.checkedAsBase) {
            return RuntimeBase::DescribeCheck(builder);
        } else {
            return nullptr;
        }
    }
    // The object as an ASN.1 value (what lists and holders store).
    IASN1TypeEx* Value() noexcept { return static_cast<ProtoType*>(this); }

protected:
    using RuntimeBase::RuntimeBase;
    Structure() = default;

    // Presence hook: runs before every Encode (e.g. marks list members
    // present iff they hold an element). A failure stops the encoding.
    virtual uint32_t BeforeEncode() { return QMK_OK; }
    // Check after a successful Decode (a version value, a nested decoding);
    // its code becomes the result, the decoded members stay.
    virtual uint32_t AfterDecode() { return QMK_OK; }
    // What Decode runs inside the outermost decode's frame: the base's
    // decode, then the class's check.
    uint32_t DecodeChecked(const uint8_t* from, uint32_t size, uint32_t* consumed) {
        uint32_t rc = RuntimeBase::Decode(from, size, consumed);
        return rc != QMK_OK ? rc : AfterDecode();
    }

    // Adds `member` as the next member of `parent` (this object or a nested
    // collection member) with its facts: the tag, the presence, a list's
    // element type, a CHOICE's alternatives. The member (a HolderMember
    // too) forwards its counts to this object. QmkException with the code
    // of the first step that fails.
    template <class M>
    [[gnu::always_inline]] void Member(ASN1Collection& parent, M& member,
                                       const MemberFacts& facts = {}) {
        AddMember(static_cast<ClassInterface*>(this), parent, member, facts);
    }

    // Makes a member that lives inside this object forward its counts here,
    // without adding it anywhere (a CHOICE alternative holder, a list).
    void Own(ProtoType& member) { member.Refs().SetOwner(static_cast<ClassInterface*>(this)); }

    // A plain copy of the runtime base (class `Plain`, e.g. ASN1Sequence):
    // a new, independent object of that runtime class, not of this class.
    template <class Plain>
    uint32_t ClonePlain(int32_t iid, void** out) {
        const Plain& self = *this;
        return CloneWith(
            [&self]() -> IQmkInterface* { return static_cast<IASN1TypeEx*>(new Plain(self)); }, iid,
            out);
    }

private:
    [[no_unique_address]] std::conditional_t<kTraits.counted, LiveCount, NoLiveCount> live_;
};

// Factory setters: a derived class puts its own class in place of a
// standard one. Each sets the type identity that later creations use.
//   list: the element type; with `clear`, the elements held are released.
void SetListFactory(ASN1CollectionOf& list, QmkCreateFunction create, int32_t tagWord = 0,
                    bool clear = false);
//   holder: the stored identity; with `clear`, the held object is released.
void SetHolderFactory(ASN1TypePtr& holder, QmkCreateFunction create, int32_t tagWord = 0,
                      bool clear = false);

// The presence hook of a list member: present iff it holds an element.
// A list decoded and not changed since keeps its decoded presence.
uint32_t MarkPresentIfAny(ASN1Collection& parent, ASN1CollectionOf& list);
// The index of `member` in `parent`, or -1.
int32_t MemberIndex(const ASN1Collection& parent, const IASN1Type& member);

// A new object of class `T` made by its creation function, held in `out`;
// the creation code (`out` empty on failure).
template <class T>
uint32_t MakeObject(Ref<T>* out) {
    Ref<IASN1Type> made;
    uint32_t rc = made.Create(asn1::FactoryOf<T>(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) out->Reset(dynamic_cast<T*>(made.Detach()));
    return rc;
}

// `element` as the class `T`, or null when it is of another class. No
// reference is taken.
template <class T>
T* ElementAs(IASN1Type* element) {
    return dynamic_cast<T*>(element);
}

}  // namespace qmk::structures

#endif
