// ASN1Collection: the ordered member list under SEQUENCE and SET.
//
// Each entry holds a member value, whether it is optional and whether it is
// present; absent members are left out of the encoding, and decoding marks
// each member present or absent.
//
// Ownership of members. A member added through the interface (AddMember,
// InsertMember) is shared: the collection takes one reference on it and
// releases it when the entry goes. A structure class that embeds a member by
// value and makes its count forward to itself (RefCount::SetOwner) must add
// it with AddEmbeddedMember instead: the collection then takes no reference
// and never releases it, because a reference taken through the member would
// land on the containing object itself and keep it alive forever. The same
// holds for any value whose count forwards to the object that holds this
// collection. A member handed out (GetMember) carries a reference through its
// own AddRef, so an embedded one keeps its container alive while it is held.
//
// A collection must not contain itself, directly or through its members.
#ifndef QMK_ASN1_COLLECTION_H
#define QMK_ASN1_COLLECTION_H

#include <cstdint>

#include "asn1/value.h"
#include "qmk/asn1_constructed.h"

namespace qmk::asn1 {

class ASN1TypePtr;

// What a collection entry knows of its member, and so how a SEQUENCE's
// decode reaches it: a value of another kind or a ProtoType through its
// Decode, or, for a member whose class is exactly ASN1Sequence or ASN1Choice
// (stated where the member is added, by its static type), through that
// class's decode steps called directly from the member loop.
enum class MemberDecode : uint8_t { kOther, kVirtual, kSequence, kChoice };

// True when `member` (a value or a holder) did not change since `since`
// and its decoded bytes are still current.
bool MemberCurrent(IASN1Type* member, uint64_t since) noexcept;
// The same for an absent member: only a list holding elements (itself, in a
// holder or as a CHOICE's selection) counts, since a presence hook may
// bring it into the encoding.
bool AbsentMemberCurrent(IASN1Type* member, uint64_t since) noexcept;
// Writes `member` as its measure in the encoding under way found it
// (`*length` is what is left of the buffer and receives what was written).
uint32_t WriteMember(IASN1Type* member, uint8_t* out, uint32_t* length);

// Encodes `count` values back to back as content: `memberAt(i)` gives the
// i-th one, or null to leave it out. A null `out` measures into *length
// (260 past 32 bits); else *length is that measure and must be written to
// the byte (260 otherwise), with the members as that measure left them.
// A value's own code is passed on.
template <class MemberAt>
uint32_t EncodeMembers(int32_t count, MemberAt memberAt, uint8_t* out, uint32_t* length) {
    if (out == nullptr) {
        uint32_t total = 0;
        for (int32_t i = 0; i < count; ++i) {
            IASN1Type* member = memberAt(i);
            if (member == nullptr) continue;
            uint32_t n = 0;
            uint32_t rc = member->Encode(nullptr, &n);
            if (rc != QMK_OK) return rc;
            if (AddOverflows(total, n)) return QMK_E_SIZE;
            total += n;
        }
        *length = total;
        return QMK_OK;
    }
    // Each value writes into what is left of the measured size and reports
    // what it wrote, so none is measured a second time here.
    const uint32_t size = *length;
    uint32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        IASN1Type* member = memberAt(i);
        if (member == nullptr) continue;
        uint32_t n = size - used;
        uint32_t rc = WriteMember(member, out + used, &n);
        if (rc != QMK_OK) return rc;
        used += n;
    }
    return used == size ? QMK_OK : QMK_E_SIZE;
}

// Values that can drop what they hold and return to their declared empty
// state, keeping their declaration (tag word, members, element type,
// alternatives, bounds). A collection applies this to the optional members
// that a decode finds absent, so no earlier value stays reachable.
class ResettableValue {
public:
    // 0, or the code of a member that could not be reset.
    virtual uint32_t ResetValue() = 0;

protected:
    ~ResettableValue() = default;
};

// The ResettableValue behind an IASN1Type, or null.
ResettableValue* AsResettable(IASN1Type* value) noexcept;

// Puts `member` back into its declared empty state after a decode found it
// absent: a holder is emptied, a ResettableValue is reset, and a shared
// member of another class is replaced in `*slot` by a new value of the same
// type identity (released old one). An embedded member of another class is
// left as it is: its containing class owns its state. 0, or the creation
// code when the replacement cannot be made. `owner` is the value whose
// member `*slot` is.
uint32_t ResetMemberValue(ProtoType* owner, IASN1Type** slot, bool embedded);
// The same when the caller knows the member's ProtoType (`proto`, null for
// a holder or a value of another implementation).
uint32_t ResetMemberValue(ProtoType* owner, IASN1Type** slot, bool embedded, ProtoType* proto);

class ASN1Collection : public TaggedType, public ResettableValue {
public:
    ASN1Collection& operator=(const ASN1Collection&) = delete;

    bool IsConstructed() const override { return true; }
    // The encodings of the present members in member order.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // The same with each member that answers 276 through its Encode64:
    // length32 sums the bytes written, length64 the declared lengths.
    uint32_t EncodeContent64(uint8_t* out, uint32_t* length32, uint64_t* length64) override;
    // This value or a member is external or marked to stop a stream.
    bool StreamMarked() const noexcept override;
    // Resets every member and marks the optional ones absent.
    uint32_t ResetValue() override;
    void EmptyValue() override { ResetValue(); }
    void SaveState(UndoLog& log) override;
    void RestoreState(UndoLog& log, uint32_t record) override;
    bool UndoEmpties() const override { return false; }

    // Appends a member that lives inside the object holding this collection
    // (see the ownership rule above): no reference is taken or released.
    // `present` 0 adds it absent. Constructors add every member of the
    // object they make this way (so a new collection is left unstamped:
    // ProtoType::TouchUnlessNew), and the common case (room left) is
    // inline.
    uint32_t AddEmbeddedMember(IASN1Type* member, int32_t optional, int32_t present = 1) {
        if (count_ == capacity_ || member == nullptr || member == static_cast<IASN1Type*>(this))
            return AppendEntry(member, optional, present, true);
        entries_[count_++] = Entry{member, optional, present, true, MemberDecode::kOther};
        TouchUnlessNew();
        return QMK_OK;
    }
    // The same for a runtime value (a structure's member): its entry knows
    // the value, so a decode's steps on it need no lookup of its kind.
    // `decode` says how the decode reaches it; kSequence and kChoice only
    // for a member whose class is exactly the one it names.
    uint32_t AddEmbeddedMember(ProtoType* member, int32_t optional, int32_t present = 1,
                               MemberDecode decode = MemberDecode::kVirtual) {
        if (count_ == capacity_ || member == nullptr || member == this) {
            uint32_t rc = AppendEntry(member, optional, present, true, true);
            if (rc == QMK_OK) entries_[count_ - 1].decode = decode;
            return rc;
        }
        entries_[count_++] = Entry{member, optional, present, true, decode};
        TouchUnlessNew();
        return QMK_OK;
    }

    // AddEmbeddedMember of a constructor that adds `member` to the value it
    // is making (structures::AddMember): a new collection holds no decoded
    // bytes, so the entry is written and nothing is stamped or asked.
    uint32_t AddNewMember(ProtoType* member, int32_t optional, int32_t present,
                          MemberDecode decode) {
        if (count_ == capacity_) [[unlikely]]
            return AddEmbeddedMember(member, optional, present, decode);
        entries_[count_++] = Entry{member, optional, present, true, decode};
        return QMK_OK;
    }

    // Member list operations behind the interface slots.
    int32_t MemberCount() const noexcept { return count_; }
    // The member at `index` without a new reference; null outside the range.
    IASN1Type* MemberAt(int32_t index) const noexcept;
    uint32_t GetMemberAs(int32_t index, int32_t iid, void** out);
    uint32_t InsertShared(IASN1Type* member, int32_t optional, int32_t index);
    uint32_t Remove(int32_t index);
    uint32_t RemoveAll();
    uint32_t GetOptional(int32_t index, int32_t* optional) const;
    uint32_t SetOptional(int32_t index, int32_t optional);
    uint32_t GetPresent(int32_t index, int32_t* present) const;
    uint32_t SetPresent(int32_t index, int32_t present);
    // The member loop's mark of a member it decoded, for a class that fills
    // a collection it is decoding without that loop (no change stamp: the
    // collection keeps its decoded bytes next). `index` must be valid.
    void MarkDecodedPresent(int32_t index) noexcept { entries_[index].present = 1; }

protected:
    struct Entry {
        IASN1Type* member;
        int32_t optional;
        int32_t present;
        bool embedded;  // no reference held (see above)
        // Anything but kOther: `member` is the address of a ProtoType.
        MemberDecode decode;
        ProtoType* Proto() const noexcept {
            return decode != MemberDecode::kOther ? static_cast<ProtoType*>(member)
                                                  : AsProto(member);
        }
    };

    ASN1Collection() noexcept = default;
    // Pre-sizes the array; QmkException (3) without memory. Inline: a
    // constructor's constant capacity picks the room at compile time.
    explicit ASN1Collection(int32_t capacity) {
        if (capacity <= 0) return;
        entries_ = AllocateEntries(capacity);
        if (entries_ == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
        capacity_ = capacity <= kInlineEntries ? kInlineEntries : capacity;
    }
    // An independent copy: every member is cloned (holders keep their stored
    // type identity), flags and tag word copied. QmkException with the code
    // of a member that cannot be copied, or 3.
    ASN1Collection(const ASN1Collection& other);
    // Inline: a structure's collections hold no shared member and most of
    // them keep their entries in the object.
    ~ASN1Collection() override {
        if (holdsShared_) ReleaseEntries();
        if (entries_ != inline_)
            GiveBlock(entries_, static_cast<size_t>(capacity_) * sizeof(Entry));
    }

    bool MembersCurrent(uint64_t since) override;
    Entry* Entries() noexcept { return entries_; }
    // After a successful decode: the absent optional members are reset.
    uint32_t ResetAbsentMembers();

private:
    // Member arrays of up to kInlineEntries live in the object itself: room
    // for a certificate's to-be-signed part, so that making and releasing
    // one takes no block for its entries.
    static constexpr int32_t kInlineEntries = 10;
    Entry* AllocateEntries(int32_t capacity) noexcept {
        if (capacity <= kInlineEntries) return inline_;
        // Entries are plain data: a block holds them without construction.
        static_assert(std::is_trivially_copyable_v<Entry> && std::is_trivially_destructible_v<Entry>);
        return static_cast<Entry*>(TakeBlock(static_cast<size_t>(capacity) * sizeof(Entry)));
    }
    // `capacity` is what AllocateEntries was asked for.
    void FreeEntries(Entry* entries, int32_t capacity) noexcept;
    uint32_t InsertEntry(IASN1Type* member, int32_t optional, int32_t index, bool embedded,
                         bool proto = false);
    // InsertEntry at the end, then the presence.
    uint32_t AppendEntry(IASN1Type* member, int32_t optional, int32_t present, bool embedded,
                         bool proto = false);
    uint32_t GrowEntries();
    void ReleaseEntries() noexcept;
    // SaveState's record of the entries themselves (see there).
    void SaveEntries(UndoLog& log);

    Entry* entries_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    // Set once an entry holds a reference (a shared member), so that the
    // destructor of a structure's collection, whose members are all
    // embedded, walks no entries.
    bool holdsShared_ = false;
    Entry inline_[kInlineEntries];
};

// Implements the IASN1Collection slots of `Interface` on the member list.
template <class Derived, class Interface>
class CollectionValue : public Value<Derived, ASN1Collection, Interface> {
public:
    uint32_t GetCount(int32_t* count) override {
        if (count == nullptr) return QMK_E_INVALIDARG;
        *count = this->MemberCount();
        return QMK_OK;
    }
    uint32_t GetMember(int32_t index, int32_t iid, void** out) override {
        return this->GetMemberAs(index, iid, out);
    }
    uint32_t AddMember(IASN1Type* member, QMK_BOOL optional) override {
        return this->InsertShared(member, optional, this->MemberCount());
    }
    uint32_t InsertMember(IASN1Type* member, QMK_BOOL optional, int32_t index) override {
        return this->InsertShared(member, optional, index);
    }
    uint32_t RemoveMember(int32_t index) override { return this->Remove(index); }
    uint32_t RemoveAllMembers() override { return this->RemoveAll(); }
    uint32_t GetMemberOptional(int32_t index, QMK_BOOL* optional) override {
        return this->GetOptional(index, optional);
    }
    uint32_t SetMemberOptional(int32_t index, QMK_BOOL optional) override {
        return this->SetOptional(index, optional);
    }
    uint32_t GetMemberPresent(int32_t index, QMK_BOOL* present) override {
        return this->GetPresent(index, present);
    }
    uint32_t SetMemberPresent(int32_t index, QMK_BOOL present) override {
        return this->SetPresent(index, present);
    }

protected:
    using Base = Value<Derived, ASN1Collection, Interface>;
    CollectionValue() = default;
    explicit CollectionValue(int32_t capacity) : Base(capacity) {}
    CollectionValue(const CollectionValue&) = default;
};

}  // namespace qmk::asn1

#endif
