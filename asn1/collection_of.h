// ASN1CollectionOf: the element list under SEQUENCE OF and SET OF.
//
// Every element has the declared type identity (creation function and tag
// word): adding checks it, decoding creates each element from it. Optional
// bounds on the element count (-1 for none) are checked when encoding and
// decoding. Elements are shared: the list keeps one reference on each (the
// ownership rule of asn1/collection.h applies).
#ifndef QMK_ASN1_COLLECTION_OF_H
#define QMK_ASN1_COLLECTION_OF_H

#include <cstdint>
#include <optional>

#include "asn1/collection.h"
#include "asn1/undo.h"
#include "asn1/value.h"
#include "qmk/asn1_constructed.h"

namespace qmk::asn1 {

class ASN1CollectionOf : public TaggedType, public ResettableValue {
public:
    ASN1CollectionOf& operator=(const ASN1CollectionOf&) = delete;

    bool IsConstructed() const override { return true; }
    // 260 when the count is outside the bounds; else the elements in order.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // Replaces the elements by those of the content, each created from the
    // element type: 257 without an element type, 260 past the bounds, 259
    // when a created element is not of the element type, else the element's
    // decoding code (the elements before it stay).
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // Drops every element; type and bounds stay.
    uint32_t ResetValue() override;
    // A refusal before the content (its header, an explicit wrapper) keeps
    // the elements made before for the rollback, as the content does when
    // it drops them.
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    void EmptyValue() override { Clear(); }
    void SaveState(UndoLog& log) override;
    void RestoreState(UndoLog& log, uint32_t record) override;
    bool UndoEmpties() const override { return count_ == 0 && pending_ == 0; }
    // Checks over the bytes: each element as the element type decodes it.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return CheckBody(data, length, consumed);
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override;

    // Element list operations behind the interface slots.
    QmkCreateFunction ElementFactory() const noexcept { return create_; }
    int32_t ElementTag() const noexcept { return tagWord_; }
    void SetElementTypeOf(QmkCreateFunction create, int32_t tagWord) noexcept;
    // SetElementTypeOf of a list a constructor is making: it holds no
    // elements and no decoded bytes (ProtoType::TouchUnlessNew), so the type
    // is stored and nothing is stamped or made.
    void SetNewElementType(QmkCreateFunction create, int32_t tagWord) noexcept {
        create_ = create;
        tagWord_ = tagWord;
    }
    int32_t ElementCount() const noexcept { return pending_ != 0 ? pending_ : count_; }
    // The element at `index` without a new reference; null outside the range.
    // Making the elements of decoded bytes is not a change: this is const.
    IASN1Type* ElementAt(int32_t index) const noexcept;
    uint32_t GetElementAs(int32_t index, int32_t iid, void** out);
    uint32_t Insert(IASN1Type* element, int32_t index);
    uint32_t Remove(int32_t index);
    uint32_t Clear();
    // Fills a new list (no elements, none pending) as its decode from
    // `copy` inside a checked whole does (KeptBytesDecode): the elements of
    // content[length], bytes in `copy` that the check of the whole accepted
    // as this list, are counted by their headers within the count bounds
    // (258, 260) and made when first reached. 2 for a list that is not new.
    // The list's own element is the caller's to keep (KeepCheckedBytes).
    uint32_t FillCounted(RawBytes* copy, const uint8_t* content, uint32_t length) noexcept;
    int32_t MinCount() const noexcept { return min_; }
    int32_t MaxCount() const noexcept { return max_; }
    void SetMinCountOf(int32_t count) noexcept {
        Touch();
        min_ = count;
    }
    void SetMaxCountOf(int32_t count) noexcept {
        Touch();
        max_ = count;
    }

protected:
    ASN1CollectionOf() = default;
    // An independent copy: same element type, tag word, bounds and capacity,
    // every element cloned. QmkException with the code of an element that
    // cannot be copied, or 3.
    ASN1CollectionOf(const ASN1CollectionOf& other);
    ~ASN1CollectionOf() override;

    // The element array (made first when the list holds decoded bytes only).
    IASN1Type** Elements() noexcept;
    bool MembersCurrent(uint64_t since) override;
    uint32_t CheckContent(const uint8_t* content, uint32_t length) override {
        int32_t count = 0;
        return CheckElements(content, length, &count);
    }

private:
    // True when `element` has the element type identity.
    bool HasElementType(IASN1Type* element) const;
    // Appends `element`, taking over one reference the caller holds.
    uint32_t AppendCreated(IASN1Type* element);
    uint32_t ReserveElements(int32_t needed);
    void ReleaseElements() noexcept;
    // A new element of the element type (with its tag word).
    uint32_t NewElement(IASN1Type** out);
    // Decoding from a copy that outlives the decode: every element is
    // checked, none is made yet.
    uint32_t DecodePending(const uint8_t* content, uint32_t length, RawBytes* copy);
    // Keeps `count` elements of content[length] in `copy` to be made later.
    void KeepPending(RawBytes* copy, const uint8_t* content, uint32_t length,
                     int32_t count) noexcept {
        if (count == 0) return;
        pending_ = count;
        kept_.Keep(copy, content, length);
    }
    // Checks the elements of the content as decoding them would; `*count`
    // receives their number.
    uint32_t CheckElements(const uint8_t* content, uint32_t length, int32_t* count);
    // Makes the elements of the decoded bytes not made yet.
    // Inline: most calls find nothing to make.
    uint32_t MakePending() noexcept { return pending_ == 0 ? QMK_OK : MakePendingElements(); }
    uint32_t MakePendingElements() noexcept;
    void DropPending() noexcept;
    void ClearInline() noexcept;

    QmkCreateFunction create_ = nullptr;
    int32_t tagWord_ = 0;
    IASN1Type** elements_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t min_ = -1;
    int32_t max_ = -1;
    // Decoded elements not made yet: their count and their bytes, in a copy
    // of the input held by a reference.
    int32_t pending_ = 0;
    KeptSpan kept_;
    // A decode's log may keep the elements this list had made: a rollback
    // that decodes it again asks for them.
    bool elementsKept_ = false;
};

// While one lives on this thread, lists and holders lend their checking
// values from one set, released when the last one ends (the outermost
// decode holds one).
class CheckerScope {
public:
    CheckerScope() noexcept;
    ~CheckerScope();
    CheckerScope(const CheckerScope&) = delete;
    CheckerScope& operator=(const CheckerScope&) = delete;
};

// While one lives on this thread, values decode from bytes that `owner`
// (a container's copy) holds and that were checked when the container was
// decoded: they keep spans of it as their decoded bytes, join no decode
// under way and record nothing for undo (they are new: a failure releases
// them).
//
// With `whole[wholeLength]`: those bytes were accepted by the check of a new
// value of an identity for which ListsCheckedWithWhole holds (asn1/check.h),
// and such a value decodes them now. A list of it whose content lies
// within them then counts its elements by their headers, within its count
// bounds, instead of checking them again: the check of the whole checked
// them as that list. A scope opened inside without them ends that.
namespace detail {
// The whole of the innermost KeptBytesDecode on this thread (none: null).
struct KeptWhole {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};
inline constinit thread_local KeptWhole t_keptWhole;
}  // namespace detail

class KeptBytesDecode {
public:
    explicit KeptBytesDecode(RawBytes* owner, const uint8_t* whole = nullptr,
                             uint32_t wholeLength = 0) noexcept
        : bytes_(owner), outer_(detail::t_keptWhole) {
        detail::t_keptWhole = detail::KeptWhole{whole, whole != nullptr ? wholeLength : 0};
        // Below a whole nothing is checked by decoding, so no checking value
        // is lent (one made all the same would be its check's alone).
        if (whole == nullptr) checkers_.emplace();
    }
    ~KeptBytesDecode() { detail::t_keptWhole = outer_; }
    KeptBytesDecode(const KeptBytesDecode&) = delete;
    KeptBytesDecode& operator=(const KeptBytesDecode&) = delete;

    // True when content[length] lies within the innermost scope's whole.
    static bool WithinWhole(const uint8_t* content, uint32_t length) noexcept {
        const detail::KeptWhole whole = detail::t_keptWhole;
        return whole.bytes != nullptr && content >= whole.bytes &&
               static_cast<size_t>(content - whole.bytes) <= whole.length &&
               length <= whole.length - static_cast<uint32_t>(content - whole.bytes);
    }

private:
    RawBytesScope bytes_;
    DecodeDepth depth_;
    UndoCover cover_{true};
    std::optional<CheckerScope> checkers_;
    detail::KeptWhole outer_;
};

// A value of the type identity (create, tagWord) that checks decoded bytes:
// lent by the running decode, or made for this check alone. With
// `sameIdentity`, a made value must report that identity (else 259).
class CheckingValue {
public:
    CheckingValue(QmkCreateFunction create, int32_t tagWord, bool sameIdentity) noexcept
        : create_(create), tagWord_(tagWord), sameIdentity_(sameIdentity) {}
    ~CheckingValue();
    CheckingValue(const CheckingValue&) = delete;
    CheckingValue& operator=(const CheckingValue&) = delete;
    // Lends or makes the value; 257 without a creation function, else the
    // creation code (`*tagRefused`, when given, is set when it is the code
    // of the tag word, which the made value refused).
    uint32_t Take(bool* tagRefused = nullptr);
    IASN1Type* Get() const noexcept;

private:
    static constexpr size_t kNone = ~size_t{0};
    QmkCreateFunction create_;
    int32_t tagWord_;
    bool sameIdentity_;
    size_t slot_ = kNone;
    IASN1Type* own_ = nullptr;
};

// True when `value` reports the type identity (create, tagWord).
bool HasIdentity(IASN1Type* value, QmkCreateFunction create, int32_t tagWord);

// A new value of the identity with its tag word; with `sameIdentity` it must
// report that identity (else 259). `*tagRefused`, when given, is set when
// the code is SetTag's.
uint32_t NewValueOf(QmkCreateFunction create, int32_t tagWord, bool sameIdentity, IASN1Type** out,
                    bool* tagRefused = nullptr);

// A new value of the identity (create, tagWord) decoded from `bytes`, which
// `owner` holds and which were checked when its container was decoded: the
// value keeps them as its decoded bytes (KeptBytesDecode), and its
// construction is no change of the container. 0 and `*out`, or the code.
uint32_t NewValueFromKept(QmkCreateFunction create, int32_t tagWord, RawBytes* owner,
                          const uint8_t* bytes, uint32_t length, IASN1Type** out);

// Implements the IASN1CollectionOf slots and the bound slots of
// IASN1SequenceOf (the size-limit table) on the element list.
template <class Derived, class... Interfaces>
class CollectionOfValue : public Value<Derived, ASN1CollectionOf, Interfaces...> {
public:
    uint32_t GetElementType(QmkCreateFunction* create, int32_t* tagWord) override {
        if (create == nullptr || tagWord == nullptr) return QMK_E_INVALIDARG;
        *create = this->ElementFactory();
        *tagWord = this->ElementTag();
        return QMK_OK;
    }
    uint32_t SetElementType(QmkCreateFunction create, int32_t tagWord) override {
        this->SetElementTypeOf(create, tagWord);
        return QMK_OK;
    }
    uint32_t GetCount(int32_t* count) override {
        if (count == nullptr) return QMK_E_INVALIDARG;
        *count = this->ElementCount();
        return QMK_OK;
    }
    uint32_t GetElement(int32_t index, int32_t iid, void** out) override {
        return this->GetElementAs(index, iid, out);
    }
    uint32_t AddElement(IASN1Type* element) override {
        return this->Insert(element, this->ElementCount());
    }
    uint32_t InsertElement(IASN1Type* element, int32_t index) override {
        return this->Insert(element, index);
    }
    uint32_t RemoveElement(int32_t index) override { return this->Remove(index); }
    uint32_t RemoveAll() override { return this->Clear(); }

    uint32_t GetMinCount(int32_t* out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = this->MinCount();
        return QMK_OK;
    }
    uint32_t SetMinCount(int32_t count) override {
        this->SetMinCountOf(count);
        return QMK_OK;
    }
    uint32_t ClearMinCount() override {
        this->SetMinCountOf(-1);
        return QMK_OK;
    }
    uint32_t GetMaxCount(int32_t* out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = this->MaxCount();
        return QMK_OK;
    }
    uint32_t SetMaxCount(int32_t count) override {
        this->SetMaxCountOf(count);
        return QMK_OK;
    }
    uint32_t ClearMaxCount() override {
        this->SetMaxCountOf(-1);
        return QMK_OK;
    }

protected:
    CollectionOfValue() = default;
    CollectionOfValue(const CollectionOfValue&) = default;
};

}  // namespace qmk::asn1

#endif
