/*
 * Turns calls on COM-like interface pointers into operations on the ASN.1 members of a structure.
 * Incoming objects pass through WithType, which asks them for the ASN.1 interface before a member
 * sees them; failures return at once with the code of the step that failed. Optional members are
 * reached by their position in the parent, and bit strings go through helpers that convert between
 * unsigned counts and the int32 counts of the interfaces.
 */
#include "structures/pattern/accessors.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "asn1/integer_bytes.h"
#include "asn1/time.h"
#include "frame/ref.h"
#include "qmk/ids.h"
#include "structures/pattern/structure.h"

namespace qmk::structures::accessors {

uint32_t SetPositive(asn1::ASN1Integer& member, const uint8_t* bytes, uint32_t length) {
    if (bytes == nullptr && length != 0) return QMK_E_INVALIDARG;
    // Example: 00 00 8F 01 skips two bytes and leaves 8F 01; its top bit is set, so 00 8F 01 is
    // stored. 00 7F is stored as 7F.
    uint32_t skip = 0;
    while (skip < length && bytes[skip] == 0x00) ++skip;
    const uint8_t* magnitude = bytes + skip;
    const uint32_t size = length - skip;
    // Empty and all-zero input both become the number 0, stored as one zero byte. This must
    // precede the top-bit test, which reads magnitude[0].
    if (size == 0) {
        const uint8_t zero = 0x00;
        return member.SetValue(&zero, 1);
    }
    if (!asn1::TopBitSet(magnitude[0])) return member.SetValue(magnitude, size);
    // The sign byte goes in front; SetValue keeps it, as it is not redundant.
    std::unique_ptr<uint8_t[]> positive(new (std::nothrow) uint8_t[size + 1]);
    if (!positive) return QMK_E_OUTOFMEMORY;
    positive[0] = 0x00;
    std::memcpy(positive.get() + 1, magnitude, size);
    return member.SetValue(positive.get(), size + 1);
}

namespace {

constexpr uint16_t kFirstUtcYear = 1950;
constexpr uint16_t kLastUtcYear = 2049;

// Runs `use` on `object` as an ASN.1 value.
template <class Use>
uint32_t WithType(IQmkInterface* object, Use use) {
    // The Ref stays in scope until `use` returns, so `use` gets a borrowed pointer.
    Ref<IASN1Type> type;
    if (uint32_t rc = type.Query(object, QMK_IID_IASN1Type); rc != QMK_OK) return rc;
    return use(type.Get());
}

// Bits as the interfaces count them: 260 beyond what an int32 holds.
uint32_t ToBits(uint32_t bytes, int32_t* bits) {
    // Checked before multiplying: 268435455 bytes give 2147483640 bits, and one byte more would
    // pass INT32_MAX.
    if (bytes > static_cast<uint32_t>(INT32_MAX) / 8) return QMK_E_SIZE;
    *bits = static_cast<int32_t>(bytes * 8);
    return QMK_OK;
}

// Runs `read` (uint32_t* bitCount) and hands the count out as an int32.
template <class Read>
uint32_t ReadBitCount(int32_t* bits, Read read) {
    if (bits == nullptr) return QMK_E_INVALIDARG;
    // The count starts at 0 and the caller's incoming *bits is not read, so it does not act as a
    // buffer capacity. *bits is written only on success.
    uint32_t n = 0;
    uint32_t rc = read(&n);
    if (rc != QMK_OK) return rc;
    if (n > static_cast<uint32_t>(INT32_MAX)) return QMK_E_SIZE;
    *bits = static_cast<int32_t>(n);
    return QMK_OK;
}

// Rounds up to whole bytes: 0 bits give 0, 8 give 1 and 9 give 2. The cast to unsigned comes
// before the addition, so counts near INT32_MAX do not overflow.
uint32_t ToBytes(int32_t bits, uint32_t* bytes) {
    if (bits < 0) return QMK_E_INVALIDARG;
    *bytes = (static_cast<uint32_t>(bits) + 7) / 8;
    return QMK_OK;
}

}  // namespace

uint32_t Has(const ASN1Collection& parent, const IASN1Type& member, int32_t* present) {
    return parent.GetPresent(MemberIndex(parent, member), present);
}

uint32_t Remove(ASN1Collection& parent, const IASN1Type& member) {
    return SetPresentIf(parent, member, false);
}

uint32_t SetPresentIf(ASN1Collection& parent, const IASN1Type& member, bool present) {
    return parent.SetPresent(MemberIndex(parent, member), present ? 1 : 0);
}

uint32_t GetHeld(ASN1TypePtr& holder, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return holder.QueryInterface(iid, out);
}

uint32_t SetHeld(ASN1TypePtr& holder, IQmkInterface* object) {
    return WithType(object, [&](IASN1Type* type) { return holder.SetValue(type); });
}

uint32_t GetEmbedded(IASN1Type& member, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return member.QueryInterface(QMK_IID_IQmkInterface, out);
}

uint32_t CopyThroughDer(IQmkInterface* source, IASN1Type& member) {
    return WithType(source, [&](IASN1Type* type) {
        // The first Encode, with a null buffer, only asks for the size; the second fills the
        // buffer and may update the size that Decode then receives.
        uint32_t size = 0;
        uint32_t rc = type->Encode(nullptr, &size);
        if (rc != QMK_OK) return rc;
        std::unique_ptr<uint8_t[]> der(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
        if (der == nullptr) return QMK_E_OUTOFMEMORY;
        rc = type->Encode(der.get(), &size);
        if (rc != QMK_OK) return rc;
        // The source is fully encoded before `member` is touched, so a failed query, allocation or
        // Encode leaves the member as it was.
        uint32_t used = 0;
        return member.Decode(der.get(), size, &used);
    });
}

uint32_t CopyThroughDerAnyTag(IQmkInterface* source, IASN1Type& member) {
    int32_t own = 0;
    uint32_t rc = member.GetTag(&own);
    if (rc != QMK_OK) return rc;
    // The source's tag is read before the member's is changed, so a null or unsuitable source
    // returns with the member's tag untouched.
    int32_t given = own;
    rc = WithType(source, [&](IASN1Type* type) { return type->GetTag(&given); });
    if (rc != QMK_OK) return rc;
    if (given != own) {
        rc = member.SetTag(given);
        if (rc != QMK_OK) return rc;
    }
    rc = CopyThroughDer(source, member);
    // The member's own tag is put back even when the copy failed, else it would later be encoded
    // under the source's tag. A copy error takes precedence over an error from restoring.
    uint32_t back = given != own ? member.SetTag(own) : QMK_OK;
    return rc != QMK_OK ? rc : back;
}

uint32_t GetTime(ASN1Choice& choice, SYSTEMTIME* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Time> time;
    if (uint32_t rc = choice.GetValue(QMK_IID_IASN1Time, time.Out()); rc != QMK_OK) return rc;
    return time->GetTime(out);
}

uint32_t SetTime(ASN1Choice& choice, const SYSTEMTIME* time) {
    if (time == nullptr) return QMK_E_INVALIDARG;
    // UTCTime has a two-digit year, so the form depends on the range: 1950 and 2049 take UTCTime,
    // 1949 and 2050 take GeneralizedTime.
    const bool utc = time->wYear >= kFirstUtcYear && time->wYear <= kLastUtcYear;
    Ref<IASN1Time> value;
    uint32_t rc = value.Create(
        utc ? asn1::FactoryOf<asn1::ASN1UTCTime>() : asn1::FactoryOf<asn1::ASN1GeneralizedTime>(),
        QMK_IID_IASN1Time);
    if (rc != QMK_OK) return rc;
    // The new object is filled before it is handed to the choice, so a time it rejects leaves the
    // previous choice in place.
    if (rc = value->SetTime(time); rc != QMK_OK) return rc;
    return SetHeldChoice(choice, value.Get());
}

uint32_t SetHeldChoice(ASN1Choice& choice, IQmkInterface* value) {
    return WithType(value, [&](IASN1Type* type) { return choice.SetValue(type); });
}

// Here `object` is the target and `member` supplies the bytes, the reverse of SetFrom.
uint32_t DecodeInto(ASN1Any& member, IQmkInterface* object) {
    return WithType(object, [&](IASN1Type* type) { return member.DecodeInto(type); });
}

uint32_t DecodeInto(asn1::ASN1OctetString& member, IQmkInterface* object) {
    return WithType(object, [&](IASN1Type* type) { return member.DecodeInto(type); });
}

uint32_t SetFrom(ASN1Any& member, IQmkInterface* object) {
    return WithType(object, [&](IASN1Type* type) { return member.SetFrom(type); });
}

uint32_t SetFrom(asn1::ASN1OctetString& member, IQmkInterface* object) {
    return WithType(object, [&](IASN1Type* type) { return member.SetFrom(type); });
}

// This type has separate calls for the two units: its GetBits and SetBits take bit counts, while
// its GetValue and SetValue, used by the wrapped pair below, take byte counts.
uint32_t GetBits(ASN1BitStringX& member, uint8_t* buf, int32_t* bits) {
    return ReadBitCount(bits, [&](uint32_t* n) { return member.GetBits(buf, n); });
}

uint32_t SetBits(ASN1BitStringX& member, const uint8_t* buf, int32_t bits) {
    if (bits < 0) return QMK_E_INVALIDARG;
    return member.SetBits(buf, static_cast<uint32_t>(bits));
}

uint32_t GetWrapped(ASN1BitStringX& member, uint8_t* buf, int32_t* bits, int32_t unwrap) {
    if (bits == nullptr) return QMK_E_INVALIDARG;
    uint32_t bytes = 0;
    uint32_t rc = member.GetValue(buf, &bytes, unwrap);
    return rc != QMK_OK ? rc : ToBits(bytes, bits);
}

// The bit count is converted first, so 12 bits pass 2 bytes of `buf` to the member, and a negative
// count is refused before the member is called.
uint32_t SetWrapped(ASN1BitStringX& member, const uint8_t* buf, int32_t bits, int32_t wrap) {
    uint32_t bytes = 0;
    uint32_t rc = ToBytes(bits, &bytes);
    return rc != QMK_OK ? rc : member.SetValue(buf, bytes, wrap);
}

// For this type GetValue and SetValue themselves count bits, so no byte conversion takes place and
// a length such as 9 reaches the member unrounded.
uint32_t GetBits(ASN1BitString& member, uint8_t* buf, int32_t* bits) {
    return ReadBitCount(bits, [&](uint32_t* n) { return member.GetValue(buf, n); });
}

uint32_t SetBits(ASN1BitString& member, const uint8_t* buf, int32_t bits) {
    if (bits < 0) return QMK_E_INVALIDARG;
    return member.SetValue(buf, static_cast<uint32_t>(bits));
}

}  // namespace qmk::structures::accessors
