// ASN1TypePtr: a reference-counted holder through which a structure keeps a
// member whose concrete class is decided late. It implements IASN1Type by
// forwarding to the held value, creating it from the stored type identity
// on first use.
#ifndef QMK_ASN1_TYPE_PTR_H
#define QMK_ASN1_TYPE_PTR_H

#include "asn1/raw_bytes.h"
#include "frame/object.h"
#include "qmk/asn1_type.h"

namespace qmk::structures {
class HolderMember;
}

namespace qmk::asn1 {

class ASN1TypePtr final : public IASN1Type {
public:
    ASN1TypePtr() = default;
    ASN1TypePtr(QmkCreateFunction create, int32_t tagWord) : create_(create), tagWord_(tagWord) {}
    ASN1TypePtr(const ASN1TypePtr&) = delete;
    ASN1TypePtr& operator=(const ASN1TypePtr&) = delete;

    // New holder with one reference, or null without memory.
    static ASN1TypePtr* Make(QmkCreateFunction create = nullptr, int32_t tagWord = 0);

    // Stores the type identity used for later creation; creates nothing.
    void SetType(QmkCreateFunction create, int32_t tagWord);
    // Replaces the held value by a new one of the given identity; on any
    // failure holds nothing and returns the code.
    uint32_t CreateValue(QmkCreateFunction create, int32_t tagWord);
    // The held value with a new reference; 257 and null when nothing is held.
    uint32_t GetValue(IASN1Type** out);
    // Holds `value` with a new reference (null empties the holder).
    uint32_t SetValue(IASN1Type* value);
    int32_t IsEmpty() const { return value_ == nullptr && !kept_.Holds() ? 1 : 0; }
    // Decoded bytes whose value is not made yet.
    bool HoldsPending() const noexcept { return kept_.Holds(); }
    // Makes the value of decoded bytes not made yet; 0, or the code.
    uint32_t MakePending() noexcept { return kept_.Holds() ? MakePendingValue() : QMK_OK; }

    // The held value without a new reference (null when empty).
    IASN1Type* Peek() const { return value_; }
    QmkCreateFunction StoredFactory() const { return create_; }
    // Epoch of the last change of what is held (see asn1/raw_bytes.h).
    uint64_t Stamp() const noexcept { return stamp_; }
    int32_t StoredTag() const { return tagWord_; }

    // Makes the holder part of `owner`, the object it is embedded in by
    // value (structures::HolderMember): its counts go there, and that
    // object destroys it as a member.
    void SetOwner(IQmkInterface* owner) noexcept { refs_.SetOwner(owner); }
    IQmkInterface* Owner() const noexcept { return refs_.Owner(); }

    // IQmkInterface: the holder's own count, or its owner's.
    uint32_t AddRef() override;
    uint32_t Release() override;
    // Slots 2-9 act on the held value (created first when only typed).
    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetFactory(QmkCreateFunction* out) override;
    uint32_t Clone(int32_t iid, void** out) override;
    uint32_t Encode(uint8_t* out, uint32_t* length) override;
    uint32_t Decode(const uint8_t* data, uint32_t length, uint32_t* consumed) override;
    // The check of a holder inside a checking value (asn1/check.h): the
    // code and size Decode would give; its bytes are checked as a value of
    // the stored identity would decode them.
    uint32_t CheckElement(const uint8_t* data, uint32_t length, uint32_t* consumed);
    uint32_t GetTag(int32_t* tagWord) override;
    uint32_t SetTag(int32_t tagWord) override;
    uint32_t ResetTag() override;

private:
    // Destroyed only through Release, or with the object it is embedded in.
    // Inline: a structure destroys its holders with itself.
    ~ASN1TypePtr() {
        kept_.ReleasePart();
        if (value_ != nullptr) value_->Release();
    }
    template <class T>
    friend uint32_t qmk::ReleaseObject(RefCount& refs, T* object) noexcept;
    friend class qmk::structures::HolderMember;
    // Creates the value from the stored identity when none is held.
    uint32_t Ensure();
    // MakePending with bytes to make the value of (inline: most calls find
    // none).
    uint32_t MakePendingValue() noexcept;

    RefCount refs_;
    LiveCount live_;
    QmkCreateFunction create_ = nullptr;
    int32_t tagWord_ = 0;
    IASN1Type* value_ = nullptr;
    uint64_t stamp_ = 0;
    // Decoded bytes in a copy of the input (held by a reference) from
    // which the value is made when first reached.
    KeptSpan kept_;
};

}  // namespace qmk::asn1

#endif
