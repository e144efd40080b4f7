#include "asn1/time.h"

#include "asn1/system_time.h"
#include "asn1/word_load.h"
#include "qmk/ids.h"

namespace qmk::asn1 {
namespace {

constexpr uint32_t kUtcTimeLength = 13;          // YYMMDDHHMMSSZ
constexpr uint32_t kGeneralizedTimeLength = 15;  // YYYYMMDDHHMMSSZ
constexpr uint8_t kZulu = 'Z';
constexpr uint16_t kMaxTwoDigits = 99;
constexpr uint16_t kMaxFourDigits = 9999;
// Two-digit UTCTime years below this are 20YY, the others 19YY.
constexpr uint16_t kUtcTimePivot = 50;

// Whether the eight octets of `word` are all decimal digits: each has the
// high nibble 3, and adding 6 to its low nibble carries out of none.
bool AllDigits(uint64_t word) {
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t kDigitHighNibbles = 0x3030303030303030ull;
    constexpr uint64_t kSixes = 0x0606060606060606ull;
    return (word & kHighNibbles) == kDigitHighNibbles &&
           (((word & ~kHighNibbles) + kSixes) & kHighNibbles) == 0;
}

// Writes `value` as `digits` decimal digits at `out`; returns the end.
uint8_t* PutDigits(uint8_t* out, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// The two-digit numbers that the eight digits in `word` (octet k its bits
// 8k..8k+7, already checked) write, in its octets 0, 2, 4 and 6: ten times
// each even octet's digit plus the next one's, which never carries.
uint64_t DigitPairs(uint64_t word) {
    constexpr uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full;
    const uint64_t digits = word & kLowNibbles;
    return digits * 10 + (digits >> 8);
}

// The pair at octet `k` (0, 2, 4 or 6) of DigitPairs.
uint16_t PairAt(uint64_t pairs, int k) {
    return static_cast<uint16_t>((pairs >> (8 * k)) & 0xFF);
}

}  // namespace

ASN1Time::ASN1Time() : time_(CurrentSecond()) {}

uint32_t ASN1Time::GetKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    *kind = IsUtc() ? kTimeKindUtc : kTimeKindGeneralized;
    return QMK_OK;
}

uint32_t ASN1Time::GetTime(SYSTEMTIME* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = time_;
    return QMK_OK;
}

uint32_t ASN1Time::SetTime(const SYSTEMTIME* time) {
    this->Touch();
    if (time == nullptr) return QMK_E_INVALIDARG;
    if (IsUtc() && !Fits(*time)) return QMK_E_INVALIDARG;
    time_ = *time;
    return QMK_OK;
}

bool ASN1Time::Fits(const SYSTEMTIME& t) const {
    if (IsUtc() ? !IsUtcTimeYear(t.wYear) : t.wYear > kMaxFourDigits) return false;
    return t.wMonth <= kMaxTwoDigits && t.wDay <= kMaxTwoDigits && t.wHour <= kMaxTwoDigits &&
           t.wMinute <= kMaxTwoDigits && t.wSecond <= kMaxTwoDigits;
}

uint32_t ASN1Time::EncodeContent(uint8_t* out, uint32_t* length) {
    if (!Fits(time_)) return QMK_E_INVALIDARG;
    const uint32_t n = IsUtc() ? kUtcTimeLength : kGeneralizedTimeLength;
    if (out != nullptr) {
        uint8_t* p =
            IsUtc() ? PutDigits(out, time_.wYear % 100, 2) : PutDigits(out, time_.wYear, 4);
        p = PutDigits(p, time_.wMonth, 2);
        p = PutDigits(p, time_.wDay, 2);
        p = PutDigits(p, time_.wHour, 2);
        p = PutDigits(p, time_.wMinute, 2);
        p = PutDigits(p, time_.wSecond, 2);
        *p = kZulu;
    }
    *length = n;
    return QMK_OK;
}

uint32_t ASN1Time::CheckForm(const uint8_t* content, uint32_t length, bool utc) {
    const uint32_t n = utc ? kUtcTimeLength : kGeneralizedTimeLength;
    if (length != n || content[n - 1] != kZulu) return QMK_E_ENCODING;
    // The digits before the 'Z' (12 or 14) in two words that overlap.
    if (!AllDigits(LoadWord(content)) || !AllDigits(LoadWord(content + n - 9)))
        return QMK_E_ENCODING;
    return QMK_OK;
}

uint32_t ASN1Time::DecodeContent(const uint8_t* content, uint32_t length) {
    const bool utc = IsUtc();
    uint32_t rc = CheckForm(content, length, utc);
    if (rc != QMK_OK) return rc;
    ReadFields(content, utc);
    return QMK_OK;
}

void ASN1Time::ReadFields(const uint8_t* content, bool utc) noexcept {
    // Two words of digits that overlap: the first from the year on, the
    // second ending with the seconds.
    const uint32_t yearDigits = utc ? 2 : 4;
    const uint64_t front = DigitPairs(LoadWord(content));
    const uint64_t back = DigitPairs(LoadWord(content + yearDigits + 2));
    uint16_t year = PairAt(front, 0);
    if (utc) {
        year = static_cast<uint16_t>(year + (year < kUtcTimePivot ? 2000 : 1900));
        time_.wMonth = PairAt(front, 2);
    } else {
        year = static_cast<uint16_t>(year * 100 + PairAt(front, 2));
        time_.wMonth = PairAt(front, 4);
    }
    time_.wYear = year;
    time_.wDay = PairAt(back, 0);
    time_.wHour = PairAt(back, 2);
    time_.wMinute = PairAt(back, 4);
    time_.wSecond = PairAt(back, 6);
}

namespace {

template <class Time>
uint32_t TimeQueryInterface(Time* self, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Time:
            return GiveInterface<IASN1Time>(self, out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(self, out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

}  // namespace

uint32_t ASN1UTCTime::QueryInterface(int32_t iid, void** out) {
    return TimeQueryInterface(this, iid, out);
}

uint32_t ASN1GeneralizedTime::QueryInterface(int32_t iid, void** out) {
    return TimeQueryInterface(this, iid, out);
}

}  // namespace qmk::asn1
