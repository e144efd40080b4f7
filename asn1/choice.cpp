#include "asn1/choice.h"

#include "asn1/decode_body.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "asn1/check.h"
#include "asn1/collection_of.h"
#include "asn1/undo.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

ASN1Choice::ASN1Choice(const ASN1Choice& other)
    : Value(other), ResettableValue(other), live_(other.live_) {
    try {
        std::copy(other.inline_, other.inline_ + other.inlineCount_, inline_);
        inlineCount_ = other.inlineCount_;
        more_ = other.more_;
    } catch (const std::bad_alloc&) {
        throw QmkException(QMK_E_OUTOFMEMORY);
    }
    // A selection not made yet is copied as the bytes it will come from.
    if (other.kept_.Holds()) {
        kept_.Keep(other.kept_.owner, other.kept_.bytes, other.kept_.length);
        pendingAlternative_ = other.pendingAlternative_;
    }
    if (other.selected_ != nullptr) {
        void* clone = nullptr;
        uint32_t rc = other.selected_->Clone(QMK_IID_IASN1Type, &clone);
        if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
        selected_ = static_cast<IASN1Type*>(clone);
    }
}

ASN1Choice::~ASN1Choice() {
    // What Select(nullptr) and DropSpares release, without clearing the
    // fields that die with the value.
    kept_.ReleasePart();
    if (selected_ != nullptr) selected_->Release();
    // Spares are kept only for alternatives there are.
    if (!sparesHeld_) return;
    for (size_t i = 0; i < inlineCount_; ++i) {
        if (spares_[i] != nullptr) spares_[i]->Release();
    }
}

uint32_t ASN1Choice::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Choice:
            return Give<IASN1Choice>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

void ASN1Choice::SelectDecoded(IASN1Type* value, size_t alternative) noexcept {
    DropPending();
    // The value selected before waits for its alternative to come again.
    IASN1Type* old = selected_;
    const size_t oldAlternative = selectedAlternative_;
    selected_ = value;
    selectedAlternative_ = alternative;
    if (old == nullptr) return;
    if (oldAlternative < kInlineAlternatives && spares_[oldAlternative] == nullptr) {
        spares_[oldAlternative] = old;
        sparesHeld_ = true;
        return;
    }
    // No spare slot: the log keeps it.
    KeepForRollback(old, oldAlternative);
    old->Release();
}

void ASN1Choice::KeepForRollback(IASN1Type* old, size_t alternative) noexcept {
    // Inside a decode the log keeps it with its alternative, so that a
    // rollback selects it again before decoding the earlier bytes (a host
    // may hold it).
    if (UndoLog* log = UndoLog::Active()) {
        const ReplacedSelection replaced{old, alternative};
        log->SaveItems(this, &replaced, 1);
        log->Hold(old);
    }
}

uint32_t ASN1Choice::MakePendingSelection() noexcept {
    const KeptSpan kept = kept_.Take();
    const size_t alternative = pendingAlternative_;
    pendingAlternative_ = kNoAlternative;
    // Made from the bytes checked when the CHOICE was decoded, keeping them
    // as its decoded bytes: no change of the CHOICE.
    const Alternative& a = AlternativeAt(alternative);
    IASN1Type* value = nullptr;
    const uint32_t rc =
        NewValueFromKept(a.create, a.tagWord, kept.owner, kept.bytes, kept.length, &value);
    if (rc == QMK_OK) {
        selected_ = value;
        selectedAlternative_ = alternative;
    }
    kept.owner->Release();
    return rc;
}

bool ASN1Choice::SelectPending(Alternative& alternative, size_t index, RawBytes* copy,
                               const uint8_t* data, uint32_t length, uint32_t* consumed,
                               uint32_t* rc) {
    if (alternative.rule == kNotLearnt) {
        // Learnt once: the check of a primitive class is its content rule.
        int32_t identifier = 0;
        ContentRule rule = nullptr;
        if (KnownContentRule(alternative.create, alternative.tagWord, &identifier,
                             &alternative.universal, &rule)) {
            alternative.identifier = static_cast<int16_t>(identifier);
            alternative.check = rule;
            alternative.rule = kHasRule;
        } else {
            alternative.rule = kNoRule;
        }
    }
    if (alternative.rule != kHasRule) return false;
    if (length > 0 && data[0] != alternative.identifier) {
        *rc = QMK_E_ENCODING;
        return true;
    }
    uint32_t n = 0;
    *rc = CheckPrimitive(alternative.tagWord, alternative.universal, alternative.check, data,
                         length, &n);
    if (*rc != QMK_OK) return true;
    // Bytes outside the copy are not kept: the value is made of them.
    if (!copy->Contains(data, n)) return false;
    DropPending();
    kept_.Keep(copy, data, n);
    pendingAlternative_ = index;
    *consumed = n;
    return true;
}

void ASN1Choice::DropSpares() noexcept {
    for (IASN1Type*& spare : spares_) {
        if (spare != nullptr) spare->Release();
        spare = nullptr;
    }
}

void ASN1Choice::Select(IASN1Type* value) noexcept {
    DropPending();
    IASN1Type* old = selected_;
    selected_ = value;
    selectedAlternative_ = kNoAlternative;
    if (old != nullptr) old->Release();
}

uint32_t ASN1Choice::GetSelection(QmkCreateFunction* create, int32_t* tagWord) {
    if (create == nullptr || tagWord == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return rc;
    if (selected_ == nullptr) return QMK_E_NOVALUE;
    rc = selected_->GetFactory(create);
    return rc != QMK_OK ? rc : selected_->GetTag(tagWord);
}

uint32_t ASN1Choice::AddFurtherAlternative(QmkCreateFunction create, int32_t tagWord) {
    this->Touch();
    try {
        more_.push_back(NewAlternative(create, tagWord));
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    return QMK_OK;
}

uint32_t ASN1Choice::AppendAlternativesOneByOne(std::span<const ChoiceAlternative> list) {
    for (const ChoiceAlternative& alternative : list) {
        uint32_t rc = AppendNewAlternative(alternative.create, alternative.tagWord);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

uint32_t ASN1Choice::ClearAlternatives() {
    // The selection stays: one kept as bytes is made while its alternative
    // is known.
    MakePending();
    this->Touch();
    selectedAlternative_ = kNoAlternative;
    DropSpares();
    inlineCount_ = 0;
    more_.clear();
    return QMK_OK;
}

uint32_t ASN1Choice::GetValue(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = MakePending();
    if (rc != QMK_OK) return RefuseInterface(out, rc);
    if (selected_ == nullptr) return RefuseInterface(out, QMK_E_NOVALUE);
    return selected_->QueryInterface(iid, out);
}

uint32_t ASN1Choice::SetValue(IASN1Type* value) {
    this->Touch();
    Select(nullptr);
    if (value == nullptr) return QMK_OK;
    // A CHOICE selecting itself would encode without end.
    if (value == static_cast<IASN1Type*>(this)) return QMK_E_INVALIDARG;
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    if (value->GetFactory(&create) != QMK_OK || value->GetTag(&tagWord) != QMK_OK)
        return QMK_E_INVALIDARG;
    for (size_t i = 0; i < AlternativeCount(); ++i) {
        const Alternative& a = AlternativeAt(i);
        if (a.create == create && a.tagWord == tagWord) {
            value->AddRef();
            Select(value);
            return QMK_OK;
        }
    }
    return QMK_E_INVALIDARG;
}

uint32_t ASN1Choice::SetTag(int32_t tagWord) {
    if (tagWord != 0 && !TagIsExplicit(tagWord)) return QMK_E_INVALIDARG;
    return ProtoType::SetTag(tagWord);
}

uint32_t ASN1Choice::EncodeTLV(uint8_t* out, uint32_t* length) {
    if (selected_ == nullptr && kept_.Holds()) {
        // Decoded and not reached since: its bytes.
        if (out == nullptr) {
            *length = kept_.length;
            return QMK_OK;
        }
        if (*length != kept_.length) return QMK_E_SIZE;
        std::memcpy(out, kept_.bytes, kept_.length);
        return QMK_OK;
    }
    if (selected_ == nullptr) return QMK_E_NOVALUE;
    if (out == nullptr) return selected_->Encode(nullptr, length);
    const uint32_t size = *length;
    uint32_t n = size;
    uint32_t rc = WriteMember(selected_, out, &n);
    if (rc != QMK_OK) return rc;
    return n == size ? QMK_OK : QMK_E_SIZE;
}

uint32_t ASN1Choice::DecodeAsMember(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    return DecodeBodyWith(data, length, consumed,
                          [this](const uint8_t* d, uint32_t l, uint32_t* u) {
                              return ASN1Choice::DecodeTLV(d, l, u);
                          });
}

uint32_t ASN1Choice::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (AlternativeCount() == 0) return QMK_E_NOVALUE;
    // With nothing selected, a decode from the decode's copy keeps the bytes
    // of an alternative checked over them instead of making its value.
    RawBytes* copy = selected_ == nullptr ? CurrentRawBytes() : nullptr;
    for (size_t i = 0; i < AlternativeCount(); ++i) {
        Alternative& a = AlternativeAt(i);
        // An alternative that cannot start with the input's first octet
        // would refuse it: it is not made.
        if (a.identifier >= 0 && length > 0 && data[0] != a.identifier) continue;
        // The value selected before is of this alternative: it decodes again
        // (a failure is undone with the decode, or the next one is tried).
        if (selected_ != nullptr && selectedAlternative_ == i) {
            uint32_t n = 0;
            if (selected_->Decode(data, length, &n) == QMK_OK) {
                *consumed = n;
                return QMK_OK;
            }
        }
        // A value this CHOICE selected before as this alternative, kept
        // when another one was selected, decodes again the same way.
        if (i < kInlineAlternatives && spares_[i] != nullptr) {
            uint32_t n = 0;
            if (spares_[i]->Decode(data, length, &n) == QMK_OK) {
                IASN1Type* spare = spares_[i];
                spares_[i] = nullptr;
                SelectDecoded(spare, i);
                *consumed = n;
                return QMK_OK;
            }
        }
        uint32_t checked = QMK_OK;
        if (copy != nullptr && SelectPending(a, i, copy, data, length, consumed, &checked)) {
            if (checked == QMK_OK) return QMK_OK;
            continue;
        }
        void* made = nullptr;
        uint32_t rc = CreateFromFactory(a.create, QMK_IID_IASN1Type, &made);
        if (rc != QMK_OK) return rc;
        auto* value = static_cast<IASN1Type*>(made);
        uint32_t n = 0;
        // A new value: nothing below it needs an undo record.
        UndoCover cover(true);
        const bool tagged = value->SetTag(a.tagWord) == QMK_OK;
        if (tagged && a.identifier == kUnknownIdentifier) {
            const ProtoType* proto = AsProto(value);
            a.identifier = static_cast<int16_t>(proto != nullptr ? proto->FirstIdentifier() : -1);
        }
        if (tagged && value->Decode(data, length, &n) == QMK_OK) {
            SelectDecoded(value, i);
            *consumed = n;
            return QMK_OK;
        }
        value->Release();
    }
    return QMK_E_ENCODING;
}

uint32_t ASN1Choice::CheckTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    if (AlternativeCount() == 0) return QMK_E_NOVALUE;
    for (size_t i = 0; i < AlternativeCount(); ++i) {
        Alternative& a = AlternativeAt(i);
        int32_t known = 0;
        if (a.identifier == kUnknownIdentifier && KnownFirstIdentifier(a.create, a.tagWord, &known))
            a.identifier = static_cast<int16_t>(known);
        if (a.identifier >= 0 && length > 0 && data[0] != a.identifier) continue;
        CheckMade made = CheckMade::kMade;
        uint32_t n = 0;
        const uint32_t rc = CheckAs(a.create, a.tagWord, /*sameIdentity=*/false, data, length, &n,
                                    &made);
        // As in DecodeTLV: a value that cannot be made stops the decode, one
        // that refuses its tag word or the bytes leaves them to the next.
        if (made == CheckMade::kNotMade) return rc;
        if (rc == QMK_OK) {
            *consumed = n;
            return QMK_OK;
        }
    }
    return QMK_E_ENCODING;
}

const CheckNode* ASN1Choice::DescribeCheck(CheckPlanBuilder& builder) {
    CheckNode* node = builder.Add(CheckNode::Kind::kChoice);
    node->tagWord = TagWord();
    for (size_t i = 0; i < AlternativeCount(); ++i) {
        const Alternative& a = AlternativeAt(i);
        int32_t identifier = a.identifier;
        int32_t known = 0;
        if (identifier == kUnknownIdentifier && KnownFirstIdentifier(a.create, a.tagWord, &known))
            identifier = known;
        node->alternatives.push_back(CheckNode::Choice{a.create, a.tagWord, identifier});
    }
    return node;
}

bool ASN1Choice::MembersCurrent(uint64_t since) {
    // Bytes not made into a value yet cannot have changed.
    if (selected_ == nullptr && kept_.Holds()) return true;
    return selected_ != nullptr && MemberCurrent(selected_, since);
}

void ASN1Choice::SaveState(UndoLog& log) {
    if (RawCurrent()) {
        ProtoType::SaveState(log);
        return;
    }
    MakePending();
    // Nothing selected: emptying it (EmptyValue) is its undo.
    if (selected_ == nullptr) {
        log.SaveEmpty(this);
        return;
    }
    log.Hold(selected_);
    log.SaveItems(this, &selected_, 1);
}

void ASN1Choice::RestoreState(UndoLog& log, uint32_t record) {
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    if (log.ItemCount(record, sizeof(ReplacedSelection)) == 1) {
        // A selection a decode replaced: selected again as its alternative.
        const ReplacedSelection& replaced = *log.Items<ReplacedSelection>(record);
        replaced.value->AddRef();
        Select(replaced.value);
        selectedAlternative_ = replaced.alternative;
        return;
    }
    IASN1Type* saved = *log.Items<IASN1Type*>(record);
    if (saved != nullptr) saved->AddRef();
    // The earlier selection may wait as a spare: it is selected again only.
    for (IASN1Type*& spare : spares_) {
        if (spare != nullptr && spare == saved) {
            spare->Release();
            spare = nullptr;
        }
    }
    Select(saved);
    Touch();
}

uint32_t ASN1Choice::ResetValue() {
    this->Touch();
    // Found absent inside a decode: a rollback selects it again, also where
    // it decodes the bytes of a container saved whole.
    if (selected_ != nullptr) KeepForRollback(selected_, selectedAlternative_);
    Select(nullptr);
    return QMK_OK;
}

}  // namespace qmk::asn1
