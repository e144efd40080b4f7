#include "asn1/collection_of.h"

#include <climits>
#include <new>

#include "asn1/undo.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

constexpr int32_t kFirstCapacity = 4;

}  // namespace

ASN1CollectionOf::ASN1CollectionOf() {
    elements_ = new (std::nothrow) IASN1Type*[kFirstCapacity];
    if (elements_ == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
    capacity_ = kFirstCapacity;
}

ASN1CollectionOf::ASN1CollectionOf(const ASN1CollectionOf& other)
    : TaggedType(other),
      ResettableValue(other),
      create_(other.create_),
      tagWord_(other.tagWord_),
      min_(other.min_),
      max_(other.max_) {
    const int32_t capacity = other.capacity_ > 0 ? other.capacity_ : kFirstCapacity;
    IASN1Type** copy = new (std::nothrow) IASN1Type*[static_cast<size_t>(capacity)];
    if (copy == nullptr) throw QmkException(QMK_E_OUTOFMEMORY);
    for (int32_t i = 0; i < other.count_; ++i) {
        void* clone = nullptr;
        uint32_t rc = other.elements_[i]->Clone(QMK_IID_IASN1Type, &clone);
        if (rc != QMK_OK) {
            for (int32_t j = 0; j < i; ++j) copy[j]->Release();
            delete[] copy;
            throw QmkException(static_cast<int32_t>(rc));
        }
        copy[i] = static_cast<IASN1Type*>(clone);
    }
    elements_ = copy;
    count_ = other.count_;
    capacity_ = capacity;
}

ASN1CollectionOf::~ASN1CollectionOf() {
    ReleaseElements();
    delete[] elements_;
}

void ASN1CollectionOf::ReleaseElements() noexcept {
    for (int32_t i = 0; i < count_; ++i) elements_[i]->Release();
    count_ = 0;
}

bool ASN1CollectionOf::HasElementType(IASN1Type* element) const {
    QmkCreateFunction create = nullptr;
    int32_t tagWord = 0;
    if (element->GetFactory(&create) != QMK_OK || element->GetTag(&tagWord) != QMK_OK) return false;
    return create != nullptr && create == create_ && tagWord == tagWord_;
}

IASN1Type* ASN1CollectionOf::ElementAt(int32_t index) const noexcept {
    if (index < 0 || index >= count_) return nullptr;
    return elements_[index];
}

uint32_t ASN1CollectionOf::GetElementAs(int32_t index, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (index < 0 || index >= count_) return RefuseInterface(out, QMK_E_INVALIDARG);
    return elements_[index]->QueryInterface(iid, out);
}

uint32_t ASN1CollectionOf::ReserveElements(int32_t needed) {
    if (needed <= capacity_) return QMK_OK;
    int32_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
    while (capacity < needed) {
        if (capacity > INT32_MAX / 2) return QMK_E_OUTOFMEMORY;
        capacity *= 2;
    }
    IASN1Type** grown = new (std::nothrow) IASN1Type*[static_cast<size_t>(capacity)];
    if (grown == nullptr) return QMK_E_OUTOFMEMORY;
    for (int32_t i = 0; i < count_; ++i) grown[i] = elements_[i];
    delete[] elements_;
    elements_ = grown;
    capacity_ = capacity;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::AppendCreated(IASN1Type* element) {
    if (count_ == INT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = ReserveElements(count_ + 1);
    if (rc != QMK_OK) return rc;
    elements_[count_++] = element;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::Insert(IASN1Type* element, int32_t index) {
    this->Touch();
    if (element == nullptr || !HasElementType(element)) return QMK_E_INVALIDARG;
    if (index < 0 || index > count_) return QMK_E_INVALIDARG;
    if (count_ == INT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = ReserveElements(count_ + 1);
    if (rc != QMK_OK) return rc;
    for (int32_t i = count_; i > index; --i) elements_[i] = elements_[i - 1];
    element->AddRef();
    elements_[index] = element;
    ++count_;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::Remove(int32_t index) {
    this->Touch();
    if (index < 0 || index >= count_) return QMK_E_INVALIDARG;
    elements_[index]->Release();
    for (int32_t i = index; i + 1 < count_; ++i) elements_[i] = elements_[i + 1];
    --count_;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::Clear() {
    this->Touch();
    ReleaseElements();
    delete[] elements_;
    capacity_ = 0;
    elements_ = new (std::nothrow) IASN1Type*[kFirstCapacity];
    if (elements_ == nullptr) return QMK_E_OUTOFMEMORY;
    capacity_ = kFirstCapacity;
    return QMK_OK;
}

uint32_t ASN1CollectionOf::ResetValue() {
    return Clear();
}

uint32_t ASN1CollectionOf::EncodeContent(uint8_t* out, uint32_t* length) {
    if ((min_ != -1 && count_ < min_) || (max_ != -1 && count_ > max_)) return QMK_E_SIZE;
    return EncodeMembers(
        count_, [this](int32_t i) { return elements_[i]; }, out, length);
}

uint32_t ASN1CollectionOf::DecodeContent(const uint8_t* content, uint32_t length) {
    uint32_t rc = Clear();
    if (rc != QMK_OK) return rc;
    uint32_t used = 0;
    while (used < length) {
        if (max_ != -1 && count_ >= max_) return QMK_E_SIZE;
        // Without an element type there is nothing to create the element.
        if (create_ == nullptr) return QMK_E_NOVALUE;
        void* made = nullptr;
        rc = CreateFromFactory(create_, QMK_IID_IASN1Type, &made);
        if (rc != QMK_OK) return rc;
        auto* element = static_cast<IASN1Type*>(made);
        rc = element->SetTag(tagWord_);
        if (rc == QMK_OK && !HasElementType(element)) rc = QMK_E_ENCODING;
        uint32_t n = 0;
        if (rc == QMK_OK) {
            // A new element: nothing below it needs an undo record.
            UndoCover cover(true);
            rc = element->Decode(content + used, length - used, &n);
        }
        if (rc == QMK_OK) rc = AppendCreated(element);
        if (rc != QMK_OK) {
            element->Release();
            return rc;
        }
        used += n;
    }
    if (min_ != -1 && count_ < min_) return QMK_E_SIZE;
    return QMK_OK;
}

bool ASN1CollectionOf::MembersCurrent(uint64_t since) {
    for (int32_t i = 0; i < count_; ++i) {
        if (!MemberCurrent(elements_[i], since)) return false;
    }
    return true;
}

void ASN1CollectionOf::SaveState(UndoLog& log) {
    // A decode replaces the elements and leaves the earlier ones as they
    // are: keeping them is enough.
    for (int32_t i = 0; i < count_; ++i) log.Hold(elements_[i]);
    log.SaveItems(this, elements_, static_cast<uint32_t>(count_));
}

void ASN1CollectionOf::RestoreState(UndoLog& log, uint32_t record) {
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    IASN1Type* const* saved = log.Items<IASN1Type*>(record);
    const auto n = static_cast<int32_t>(log.ItemCount(record, sizeof(IASN1Type*)));
    ReleaseElements();
    if (ReserveElements(n) != QMK_OK) return;
    for (int32_t i = 0; i < n; ++i) {
        saved[i]->AddRef();
        elements_[i] = saved[i];
    }
    count_ = n;
    Touch();
}

}  // namespace qmk::asn1
