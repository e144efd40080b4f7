// ASN1Choice: one value selected among declared alternatives, each a type
// identity (creation function, tag word).
//
// Decoding tries the alternatives in the order they were added: each is
// created, given its tag word and decoded from the input; the first that
// decodes becomes the selection. Encoding writes the selected value with its
// own tag word; a CHOICE carries no identifier of its own, so its tag word
// is 0 or explicit (an explicit one wraps the selected value).
//
// The selected value is shared (one reference kept); a value whose count
// forwards to the object holding this CHOICE must not be selected (see
// asn1/collection.h).
#ifndef QMK_ASN1_CHOICE_H
#define QMK_ASN1_CHOICE_H

#include <vector>

#include "asn1/collection.h"
#include "asn1/value.h"
#include "qmk/asn1_constructed.h"

namespace qmk::asn1 {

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
        inline_[inlineCount_++] = Alternative{create, tagWord, kUnknownIdentifier};
        this->Touch();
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

    // The selected value without a new reference (null when none).
    IASN1Type* Selected() const noexcept { return selected_; }

protected:
    bool MembersCurrent(uint64_t since) override;
    uint32_t CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) override;

private:
    struct Alternative {
        QmkCreateFunction create;
        int32_t tagWord;
        // The identifier octet its values start with, learnt from the first
        // one made (-1: any; kUnknownIdentifier: none made yet).
        int32_t identifier;
    };
    static constexpr int32_t kUnknownIdentifier = -2;

    // An alternative past the inline ones.
    uint32_t AddFurtherAlternative(QmkCreateFunction create, int32_t tagWord);
    void Select(IASN1Type* value) noexcept;
    // Selects what a decode made or decoded as `alternative`.
    void SelectDecoded(IASN1Type* value, size_t alternative) noexcept;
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
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
