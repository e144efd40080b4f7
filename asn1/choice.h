// ASN1Choice: one value selected among declared alternatives, each a type
// identity (creation function, tag word).
//
// Decoding tries the alternatives in the order they were added: each is
// created, given its tag word and decoded from the input; the first that
// decodes becomes the selection. Inside a decode from the decode's copy, a
// CHOICE that selects nothing yet checks an alternative of a primitive class
// with a content rule over the bytes and keeps them: the selected value is
// made from them when something first reaches it, and until then the bytes
// are written back. Encoding writes the selected value with its
// own tag word; a CHOICE carries no identifier of its own, so its tag word
// is 0 or explicit (an explicit one wraps the selected value).
//
// The selected value is shared (one reference kept); a value whose count
// forwards to the object holding this CHOICE must not be selected (see
// asn1/collection.h).
#ifndef QMK_ASN1_CHOICE_H
#define QMK_ASN1_CHOICE_H

#include <span>
#include <vector>

#include "asn1/collection.h"
#include "asn1/value.h"
#include "qmk/asn1_constructed.h"

namespace qmk::asn1 {

// One alternative as a class declares it: its type identity and tag word.
struct ChoiceAlternative {
    QmkCreateFunction create;
    int32_t tagWord = 0;
};

class ASN1Choice : public Value<ASN1Choice, ProtoType, IASN1Choice>, public ResettableValue {
public:
    ASN1Choice() = default;
    // An independent copy: the alternatives and a clone of the selected
    // value. QmkException with the clone's code, or 3.
    ASN1Choice(const ASN1Choice& other);
    ~ASN1Choice() override;

    // 1 and 260 give IASN1Choice, 275 IASN1TypeEx; others 7.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetSelection(QmkCreateFunction* create, int32_t* tagWord) override;
    uint32_t AddAlternative(QmkCreateFunction create, int32_t tagWord) override {
        return AppendAlternative(create, tagWord);
    }
    // AddAlternative without the virtual call: most CHOICEs have a handful
    // of alternatives, which live in the object.
    uint32_t AppendAlternative(QmkCreateFunction create, int32_t tagWord) {
        if (inlineCount_ == kInlineAlternatives) return AddFurtherAlternative(create, tagWord);
        PlaceAlternative(create, tagWord);
        this->Touch();
        return QMK_OK;
    }
    // AppendAlternative of a constructor's CHOICE (ProtoType::TouchUnlessNew).
    uint32_t AppendNewAlternative(QmkCreateFunction create, int32_t tagWord) {
        if (inlineCount_ == kInlineAlternatives) return AddFurtherAlternative(create, tagWord);
        PlaceAlternative(create, tagWord);
        this->TouchUnlessNew();
        return QMK_OK;
    }
    // AppendNewAlternative of each of `list` in order, in one step: a
    // constructor's constant list that fits the inline room is stored with
    // its count known where it is inlined.
    [[gnu::always_inline]] uint32_t AppendNewAlternatives(std::span<const ChoiceAlternative> list) {
        if (list.size() > kInlineAlternatives - inlineCount_) return AppendAlternativesOneByOne(list);
        Alternative* at = inline_ + inlineCount_;
        for (size_t i = 0; i < list.size(); ++i) at[i] = NewAlternative(list[i].create, list[i].tagWord);
        inlineCount_ += list.size();
        if (!list.empty()) this->TouchUnlessNew();
        return QMK_OK;
    }
    uint32_t ClearAlternatives() override;
    uint32_t GetValue(int32_t iid, void** out) override;
    uint32_t SetValue(IASN1Type* value) override;

    // 0 or an explicit tag word; any other gives 2 and keeps the tag word.
    uint32_t SetTag(int32_t tagWord) override;

    // 257 when nothing is selected.
    uint32_t EncodeTLV(uint8_t* out, uint32_t* length) override;
    // 257 without alternatives; 259 when none decodes (the selection stays);
    // a creation failure is returned at once.
    uint32_t DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    // Decode inside a decode under way, for a value whose class is exactly
    // ASN1Choice: DecodeBody's steps over this class's DecodeTLV, called
    // directly (a SEQUENCE's member loop).
    uint32_t DecodeAsMember(const uint8_t* data, uint32_t length, uint32_t* consumed);
    // Checks over the bytes: the alternatives in order as DecodeTLV tries
    // them, none made when its class checks over bytes.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed) override {
        return CheckBody(data, length, consumed);
    }
    const CheckNode* DescribeCheck(CheckPlanBuilder& builder) override;
    // Drops the selection; the alternatives stay.
    uint32_t ResetValue() override;
    void EmptyValue() override { ResetValue(); }
    // A decode puts a new value in place of the selection: keeping the
    // selected one is its undo.
    void SaveState(UndoLog& log) override;
    void RestoreState(UndoLog& log, uint32_t record) override;
    bool UndoEmpties() const override { return selected_ == nullptr && !kept_.Holds(); }

    // The selected value without a new reference (null when none); a
    // selection kept as decoded bytes is made first.
    IASN1Type* Selected() const noexcept {
        const_cast<ASN1Choice*>(this)->MakePending();
        return selected_;
    }
    // Decoded bytes of the selection whose value is not made yet.
    bool HoldsPending() const noexcept { return kept_.Holds(); }
    // Makes the selected value of decoded bytes not made yet; 0, or the code.
    uint32_t MakePending() noexcept { return kept_.Holds() ? MakePendingSelection() : QMK_OK; }

protected:
    bool MembersCurrent(uint64_t since) override;
    uint32_t CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

private:
    struct Alternative {
        QmkCreateFunction create;
        int32_t tagWord;
        // The identifier octet its values start with, learnt from the first
        // one made (-1: any; kUnknownIdentifier: none made yet).
        int16_t identifier;
        // A primitive class's universal tag and content rule, learnt at its
        // first decode (rule kNotLearnt until then, kNoRule for any other
        // class), so that later decodes check its bytes without a lookup.
        uint8_t universal;
        int8_t rule;
        uint32_t (*check)(const uint8_t* content, uint32_t length);
    };
    static constexpr int16_t kUnknownIdentifier = -2;
    static constexpr int8_t kNotLearnt = 0;
    static constexpr int8_t kHasRule = 1;
    static constexpr int8_t kNoRule = -1;

    // An alternative past the inline ones.
    uint32_t AddFurtherAlternative(QmkCreateFunction create, int32_t tagWord);
    // AppendNewAlternatives of a list past the inline room.
    uint32_t AppendAlternativesOneByOne(std::span<const ChoiceAlternative> list);
    static constexpr Alternative NewAlternative(QmkCreateFunction create, int32_t tagWord) noexcept {
        return Alternative{create, tagWord, kUnknownIdentifier, 0, kNotLearnt, nullptr};
    }
    // Selects `value` (its reference taken over); a selection kept as bytes
    // goes.
    void Select(IASN1Type* value) noexcept;
    // Selects what a decode made or decoded as `alternative`.
    void SelectDecoded(IASN1Type* value, size_t alternative) noexcept;
    // Inside a decode from the copy `copy`, with nothing selected: when
    // `alternative` is of a primitive class checked over the bytes alone,
    // checks the element at `data` as a new value of it would decode and
    // keeps the bytes as the selection. False when it is of another class
    // (it is then made and decoded); else `*rc` is the check's code and, when
    // it is 0, `*consumed` the element's size.
    bool SelectPending(Alternative& alternative, size_t index, RawBytes* copy,
                       const uint8_t* data, uint32_t length, uint32_t* consumed, uint32_t* rc);
    // MakePending with bytes to make the selection of (inline: most calls
    // find none).
    uint32_t MakePendingSelection() noexcept;
    // Drops a selection kept as bytes (inline: most calls find none).
    void DropPending() noexcept {
        if (!kept_.Holds()) return;
        kept_.Drop();
        pendingAlternative_ = kNoAlternative;
    }
    void DropSpares() noexcept;
    // The undo record of a selection a decode replaced and could not keep
    // as a spare.
    struct ReplacedSelection {
        IASN1Type* value;
        size_t alternative;
    };

    // Inside a decode: records `old`, selected as `alternative`, so that a
    // rollback selects it again.
    void KeepForRollback(IASN1Type* old, size_t alternative) noexcept;

    // The first kInlineAlternatives alternatives live in the object.
    static constexpr size_t kInlineAlternatives = 6;
    size_t AlternativeCount() const noexcept { return inlineCount_ + more_.size(); }
    Alternative& AlternativeAt(size_t i) noexcept {
        return i < kInlineAlternatives ? inline_[i] : more_[i - kInlineAlternatives];
    }
    // Appends an inline alternative (room left).
    void PlaceAlternative(QmkCreateFunction create, int32_t tagWord) noexcept {
        inline_[inlineCount_++] = NewAlternative(create, tagWord);
    }
    Alternative inline_[kInlineAlternatives];
    size_t inlineCount_ = 0;
    std::vector<Alternative> more_;
    IASN1Type* selected_ = nullptr;
    // The alternative the decode selected selected_ as, or kNoAlternative
    // (set through SetValue, or nothing selected).
    static constexpr size_t kNoAlternative = ~size_t{0};
    size_t selectedAlternative_ = kNoAlternative;
    // Values of the first alternatives selected before and replaced by a
    // decode, one per alternative, for the next decode of that alternative.
    IASN1Type* spares_[kInlineAlternatives] = {};
    // Set once a spare was kept: the destructor of a CHOICE that never kept
    // one walks no spares.
    bool sparesHeld_ = false;
    // The selection as decoded bytes in a copy of the input (held by a
    // reference), of the alternative pendingAlternative_, while selected_ is
    // null.
    KeptSpan kept_;
    size_t pendingAlternative_ = kNoAlternative;
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
