// ASN1Integer and ASN1IntegerX: the INTEGER value (universal tag 2).
//
// ASN1Integer keeps the two's-complement bytes exactly as encoded or set.
// ASN1IntegerX keeps an unsigned magnitude (RSA public numbers): decoding
// drops the 0x00 that stands before a set top bit, and encoding writes it
// back, so what decodes re-encodes byte for byte. One implementation serves
// both; the stored bytes are wiped before their memory is freed, as they can
// carry private numbers.
#ifndef QMK_ASN1_INTEGER_H
#define QMK_ASN1_INTEGER_H

#include "asn1/integer_bytes.h"
#include "asn1/value.h"
#include "qmk/asn1_scalars.h"

namespace qmk::asn1 {

enum class IntegerForm { kTwosComplement, kMagnitude };

template <class Derived, IntegerForm kForm>
class IntegerValue : public Value<Derived, TaggedType, IASN1Integer> {
public:
    IntegerValue() = default;
    // Copies the tag word and the bytes; QmkException (3) without memory.
    IntegerValue(const IntegerValue& other);
    ~IntegerValue() override;

    // Unknown ids give 2.
    uint32_t QueryInterface(int32_t iid, void** out) override;

    uint32_t GetValue(uint8_t* buf, uint32_t* length, uint32_t bufSize) override;
    uint32_t SetValue(const uint8_t* bytes, uint32_t length) override;
    uint32_t GetInt(int32_t* out) override;
    uint32_t SetInt(int32_t value) override;
    uint32_t GetUnsigned(uint8_t* buf, uint32_t* length, uint32_t bufSize) override;
    uint32_t SetUnsigned(const uint8_t* bytes, uint32_t length) override;

    uint8_t GetUniversalTag() const override { return kTagInteger; }
    bool IsConstructed() const override { return false; }
    // The stored bytes (an empty value gives empty content); ASN1IntegerX
    // puts back the 0x00 that decoding removed.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // At least one octet, else 259. ASN1IntegerX also refuses a 0x00 before
    // a clear top bit (259) and drops a 0x00 before a set one.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length) {
        uint32_t skip = 0;
        return SignBytes(content, length, &skip);
    }

    // No bytes yet (a fresh value, whose encoding 02 00 would not decode).
    bool HoldsNoValue() const final { return length_ == 0; }
    // The same, asked once by the undo log of a value without decoded bytes.
    bool UndoEmpties() const final { return length_ == 0; }
    // Built through setters (a certificate's version): its bytes and sign
    // flag, not its encoding, in the log's store that is wiped.
    void SaveState(UndoLog& log) override;
    void RestoreState(UndoLog& log, uint32_t record) override;
    void EmptyValue() override {
        Free();
        signByteDropped_ = false;
    }

    // SetInt of a constant 0..127 on a constructor's value (a version): the
    // one content octet SetInt stores, without its general path
    // (ProtoType::TouchUnlessNew); a value that holds bytes takes SetInt.
    uint32_t SetNewSmall(uint8_t value) noexcept {
        if (data_ != nullptr || value > 0x7F) return IntegerValue::SetInt(value);
        this->TouchUnlessNew();
        small_[0] = value;
        data_ = small_;
        length_ = 1;
        capacity_ = kSmallBytes;
        signByteDropped_ = false;
        return QMK_OK;
    }

    // The stored bytes, for the classes built on integers.
    const uint8_t* Bytes() const noexcept { return data_; }
    uint32_t Length() const noexcept { return length_; }

private:
    // Replaces the stored bytes by a copy of `bytes`; 3 without memory, and
    // the value is then empty.
    uint32_t Store(const uint8_t* bytes, uint32_t length);
    // DecodeContent's rule; `*skip` receives the sign bytes it drops.
    static uint32_t SignBytes(const uint8_t* content, uint32_t length, uint32_t* skip) {
        if (length == 0) return QMK_E_ENCODING;
        *skip = 0;
        if constexpr (kForm == IntegerForm::kMagnitude) {
            if (length >= 2 && content[0] == 0x00) {
                if (!TopBitSet(content[1])) return QMK_E_ENCODING;
                *skip = 1;
            }
        }
        return QMK_OK;
    }
    // Wipes and frees the buffer.
    void Free() noexcept;

    static constexpr uint32_t kSmallBytes = 24;

    uint8_t* data_ = nullptr;  // small_ or a heap buffer
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint8_t small_[kSmallBytes];
    // ASN1IntegerX: decoding removed a 0x00 sign byte before the stored
    // bytes (the value is positive); cleared by every setter.
    bool signByteDropped_ = false;
    LiveCount live_;
};

class ASN1Integer final : public IntegerValue<ASN1Integer, IntegerForm::kTwosComplement> {};
class ASN1IntegerX final : public IntegerValue<ASN1IntegerX, IntegerForm::kMagnitude> {};

extern template class IntegerValue<ASN1Integer, IntegerForm::kTwosComplement>;
extern template class IntegerValue<ASN1IntegerX, IntegerForm::kMagnitude>;

}  // namespace qmk::asn1

#endif
