/*
 * Stores the content octets of an INTEGER and converts between them and what callers ask for:
 * signed or unsigned bytes, an int32, or encoded content. Setters trim their input and decoding
 * checks it before Store copies the bytes to the inline or heap buffer. Store also clears the sign
 * flag, so code that needs it set does so afterwards. GetInt and EncodeContent read the flag to
 * keep a magnitude positive after its 0x00 was dropped.
 */
#include "asn1/integer.h"

#include <cstring>
#include <new>

#include "asn1/integer_bytes.h"
#include "asn1/undo.h"
#include "frame/wipe.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

template <class Derived, IntegerForm kForm>
IntegerValue<Derived, kForm>::IntegerValue(const IntegerValue& other)
    : Value<Derived, TaggedType, IASN1Integer>(other) {
    // An empty source skips Store and leaves the copy without a buffer. A constructor has no
    // return code, so Store's failure becomes an exception.
    if (other.length_ != 0 && Store(other.data_, other.length_) != QMK_OK)
        throw QmkException(static_cast<int32_t>(QMK_E_OUTOFMEMORY));
    signByteDropped_ = other.signByteDropped_;
}

template <class Derived, IntegerForm kForm>
IntegerValue<Derived, kForm>::~IntegerValue() {
    // Most values live in the inline buffer: it is wiped without a call.
    if (data_ == small_) {
        SecureWipeFixed<kSmallBytes>(small_);
        return;
    }
    Free();
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Integer:
            return this->template Give<IASN1Integer>(out);
        case QMK_IID_IASN1Type:
            return this->template Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_INVALIDARG);
    }
}

// Goes back to the state of a new value, without a buffer and with capacity 0, even when the bytes
// were inline.
template <class Derived, IntegerForm kForm>
void IntegerValue<Derived, kForm>::Free() noexcept {
    SecureWipe(data_, capacity_);
    if (data_ != small_) delete[] data_;
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// Uses the current buffer when it is large enough, else the inline one up to 24 bytes, else the
// heap. A heap buffer is kept for shorter values, so 3 bytes stored after 100 stay there. Zero
// length fits even a capacity of 0 and allocates nothing.
template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::Store(const uint8_t* bytes, uint32_t length) {
    signByteDropped_ = false;
    if (length <= capacity_) {
        // Reuse the buffer; bytes of the old value beyond the new one are wiped.
        if (length != 0) std::memmove(data_, bytes, length);
        // Runs after the move, since `bytes` may point into this tail. Going from 10 bytes to 4
        // wipes offsets 4 to 9.
        if (length_ > length) SecureWipe(data_ + length, length_ - length);
        length_ = length;
        return QMK_OK;
    }
    // Serial numbers, versions and other short values live in the object.
    if (length <= kSmallBytes) {
        // A value that holds no bytes yet (new or emptied) has nothing to
        // free and nothing `bytes` could overlap: they go straight in.
        if (data_ == nullptr) {
            std::memcpy(small_, bytes, length);
            data_ = small_;
            length_ = length;
            capacity_ = kSmallBytes;
            return QMK_OK;
        }
        uint8_t copy[kSmallBytes];
        std::memcpy(copy, bytes, length);
        Free();
        std::memcpy(small_, copy, length);
        SecureWipe(copy, length);
        data_ = small_;
        length_ = length;
        capacity_ = kSmallBytes;
        return QMK_OK;
    }
    uint8_t* fresh = new (std::nothrow) uint8_t[length];
    if (fresh == nullptr) {
        Free();
        return QMK_E_OUTOFMEMORY;
    }
    // Copied before Free, because `bytes` may point into the old buffer, which Free wipes.
    std::memcpy(fresh, bytes, length);
    Free();
    data_ = fresh;
    length_ = length;
    capacity_ = length;
    return QMK_OK;
}

// Right-aligns `length` bytes in `bufSize` bytes at `buf`, `fill` in front.
static uint32_t CopyRightAligned(const uint8_t* bytes, uint32_t length, uint8_t fill, uint8_t* buf,
                                 uint32_t bufSize) {
    if (bufSize < length) return QMK_E_INVALIDARG;
    const uint32_t front = bufSize - length;
    std::memset(buf, fill, front);
    if (length != 0) std::memcpy(buf + front, bytes, length);
    return QMK_OK;
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::GetValue(uint8_t* buf, uint32_t* length, uint32_t bufSize) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    *length = length_;
    if (buf == nullptr) return QMK_OK;
    // FF 7F is -129; in a 4-byte buffer it becomes FF FF FF 7F, the same number. A magnitude is
    // padded with 0x00 whatever its top bit.
    const bool negative =
        kForm == IntegerForm::kTwosComplement && length_ != 0 && TopBitSet(data_[0]);
    return CopyRightAligned(data_, length_, negative ? 0xFF : 0x00, buf, bufSize);
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::SetValue(const uint8_t* bytes, uint32_t length) {
    this->Touch();
    if (bytes == nullptr && length != 0) return QMK_E_INVALIDARG;
    // FF FF 80 is cut to 80, still -128, while 00 80 keeps its 0x00, without which 128 would read
    // as -128.
    const uint32_t skip = length == 0 ? 0 : RedundantSignBytes(bytes, length);
    return Store(bytes + skip, length - skip);
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::GetInt(int32_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    if (length_ > kInt32Bytes) return QMK_E_INVALIDARG;
    // Decoded 00 FF is stored as FF with the flag set and must give 255; the sign extension below
    // would give -1.
    if (signByteDropped_) {
        // A positive magnitude: four bytes with the top bit set do not fit.
        if (length_ == kInt32Bytes) return QMK_E_INVALIDARG;
        uint32_t u = 0;
        for (uint32_t i = 0; i < length_; ++i) u = (u << 8) | data_[i];
        *out = static_cast<int32_t>(u);
        return QMK_OK;
    }
    *out = SignExtendedInt32(data_, length_);
    return QMK_OK;
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::SetInt(int32_t value) {
    this->Touch();
    uint8_t bytes[kInt32Bytes];
    const uint32_t n = ShortestInt32(value, bytes);
    return Store(bytes, n);
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::GetUnsigned(uint8_t* buf, uint32_t* length,
                                                   uint32_t bufSize) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    // Skips only a 0x00 that stands before a set top bit: 00 80 gives the one byte 80, and a lone
    // 00 stays.
    const uint32_t skip = (length_ >= 2 && data_[0] == 0x00 && TopBitSet(data_[1])) ? 1 : 0;
    *length = length_ - skip;
    if (buf == nullptr) return QMK_OK;
    return CopyRightAligned(data_ + skip, length_ - skip, 0x00, buf, bufSize);
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::SetUnsigned(const uint8_t* bytes, uint32_t length) {
    this->Touch();
    if (bytes == nullptr && length != 0) return QMK_E_INVALIDARG;
    // 00 00 80 becomes 00 80, as the last 0x00 keeps the number positive. 00 00 becomes 00, since
    // one byte is left.
    uint32_t skip = 0;
    while (length - skip > 1 && bytes[skip] == 0x00 && !TopBitSet(bytes[skip + 1])) ++skip;
    return Store(bytes + skip, length - skip);
}

template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::EncodeContent(uint8_t* out, uint32_t* length) {
    const uint32_t sign = signByteDropped_ ? 1 : 0;
    if (AddOverflows(sign, length_)) return QMK_E_SIZE;
    if (out != nullptr) {
        if (sign != 0) out[0] = 0x00;
        if (length_ != 0) std::memcpy(out + sign, data_, length_);
    }
    *length = sign + length_;
    return QMK_OK;
}

// The octets are checked before Store, so refused content leaves the old value in place.
// ASN1IntegerX turns 00 C1 into C1 with the flag set, and EncodeContent makes 00 C1 of it again.
template <class Derived, IntegerForm kForm>
uint32_t IntegerValue<Derived, kForm>::DecodeContent(const uint8_t* content, uint32_t length) {
    uint32_t skip = 0;
    uint32_t rc = SignBytes(content, length, &skip);
    if (rc != QMK_OK) return rc;
    rc = Store(content + skip, length - skip);
    if (rc != QMK_OK) return rc;
    signByteDropped_ = skip != 0;
    return QMK_OK;
}

template <class Derived, IntegerForm kForm>
void IntegerValue<Derived, kForm>::SaveState(UndoLog& log) {
    // Decoded and unchanged: its bytes in the copy; empty: emptied.
    if (length_ == 0 || this->RawCurrent() || length_ == UINT32_MAX) {
        // A length of UINT32_MAX also goes this way, because `length_ + 1` below would wrap to 0.
        ProtoType::SaveState(log);
        return;
    }
    // A small value (a version) and its sign flag fit in the record itself.
    if (uint8_t* small = log.ReserveSmallItems(this, length_ + 1)) {
        small[0] = signByteDropped_ ? 1 : 0;
        std::memcpy(small + 1, data_, length_);
        return;
    }
    // Same layout as in the small record, flag in byte 0 and value from byte 1, so RestoreState
    // reads both alike.
    uint8_t* saved = log.Reserve(length_ + 1);
    if (saved == nullptr) {
        ProtoType::SaveState(log);
        return;
    }
    saved[0] = signByteDropped_ ? 1 : 0;
    std::memcpy(saved + 1, data_, length_);
    log.SaveReservedItems(this, length_ + 1);
}

template <class Derived, IntegerForm kForm>
void IntegerValue<Derived, kForm>::RestoreState(UndoLog& log, uint32_t record) {
    if (!log.IsItems(record)) {
        ProtoType::RestoreState(log, record);
        return;
    }
    const uint8_t* saved = log.Items<uint8_t>(record);
    // Store clears the flag, so the saved one is put back after it. If Store fails, the value is
    // empty and the flag stays clear.
    if (Store(saved + 1, log.Length(record) - 1) == QMK_OK) signByteDropped_ = saved[0] != 0;
    this->Touch();
}

// The header declares these two instantiations extern, so the members defined above must be
// instantiated here for users of either class to link.
template class IntegerValue<ASN1Integer, IntegerForm::kTwosComplement>;
template class IntegerValue<ASN1IntegerX, IntegerForm::kMagnitude>;

}  // namespace qmk::asn1
