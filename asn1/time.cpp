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

// The number written by `digits` decimal digits at `in` (already checked).
uint16_t GetDigits(const uint8_t* in, int digits) {
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + (in[i] - '0');
    return static_cast<uint16_t>(value);
}

}  // namespace

ASN1Time::ASN1Time() : time_(CurrentSystemTime()) {
    time_.wMilliseconds = 0;
}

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
    uint32_t rc = CheckForm(content, length, IsUtc());
    if (rc != QMK_OK) return rc;
    const int yearDigits = IsUtc() ? 2 : 4;
    uint16_t year = GetDigits(content, yearDigits);
    if (IsUtc()) year = static_cast<uint16_t>(year + (year < kUtcTimePivot ? 2000 : 1900));
    const uint8_t* p = content + yearDigits;
    time_.wYear = year;
    time_.wMonth = GetDigits(p, 2);
    time_.wDay = GetDigits(p + 2, 2);
    time_.wHour = GetDigits(p + 4, 2);
    time_.wMinute = GetDigits(p + 6, 2);
    time_.wSecond = GetDigits(p + 8, 2);
    return QMK_OK;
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
