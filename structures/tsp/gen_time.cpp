/*
 * Converts between a SYSTEMTIME and the text of a GeneralizedTime. Decoding checks the octets
 * first, parses into locals, and stores the time and the fraction digits together at the end.
 * Encoding writes the fields and the held digits, not wMilliseconds, so a decoded fraction goes
 * back out at full length. Setting a time drops those digits.
 */
#include "structures/tsp/gen_time.h"

#include <new>

#include "asn1/system_time.h"
#include "asn1/time.h"
#include "qmk/ids.h"

namespace qmk::structures {

namespace {

constexpr uint32_t kWholeSeconds = 14;  // YYYYMMDDHHMMSS
constexpr uint8_t kZulu = 'Z';
constexpr uint8_t kPoint = '.';
constexpr uint16_t kMaxTwoDigits = 99;
constexpr uint16_t kMaxFourDigits = 9999;
constexpr int kMillisecondDigits = 3;

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Does no checking: the octets must already have passed CheckOctets. Four digits give at most
// 9999, which fits the return type.
uint16_t GetDigits(const uint8_t* in, int digits) {
    unsigned value = 0;
    for (int i = 0; i < digits; ++i) value = value * 10 + (in[i] - '0');
    return static_cast<uint16_t>(value);
}

// Fills the field from its last digit back, so short values get leading zeros: 7 in two digits
// gives 07. Digits beyond the width would be lost, which is why EncodeContent calls Fits first.
uint8_t* PutDigits(uint8_t* out, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

// Tests widths only: month 13 passes, month 100 does not.
bool Fits(const SYSTEMTIME& t) {
    return t.wYear <= kMaxFourDigits && t.wMonth <= kMaxTwoDigits && t.wDay <= kMaxTwoDigits &&
           t.wHour <= kMaxTwoDigits && t.wMinute <= kMaxTwoDigits && t.wSecond <= kMaxTwoDigits;
}

}  // namespace

TSPGenTime::TSPGenTime() : time_(asn1::CurrentSystemTime()) {
    time_.wMilliseconds = 0;
}

uint32_t TSPGenTime::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Time:
            return Give<IASN1Time>(out);
        case QMK_IID_IASN1Type:
            return GiveInterface<IASN1TypeEx>(this, out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t TSPGenTime::GetKind(int32_t* kind) {
    return asn1::Report(kind, asn1::kTimeKindGeneralized);
}

uint32_t TSPGenTime::GetTime(SYSTEMTIME* out) {
    return asn1::Report(out, time_);
}

uint32_t TSPGenTime::SetTime(const SYSTEMTIME* time) {
    if (time == nullptr || !Fits(*time)) return QMK_E_INVALIDARG;
    Touch();
    time_ = *time;
    // The old digits would otherwise be encoded after the new time.
    fraction_.clear();
    return QMK_OK;
}

uint32_t TSPGenTime::EncodeContent(uint8_t* out, uint32_t* length) {
    if (!Fits(time_)) return QMK_E_INVALIDARG;
    // With the digits 25 the length is 14 + 1 + 2 + 1 = 18; with none it is 15, as the point goes
    // too.
    const uint32_t digits = static_cast<uint32_t>(fraction_.size());
    *length = kWholeSeconds + (digits != 0 ? 1 + digits : 0) + 1;
    if (out == nullptr) return QMK_OK;
    uint8_t* p = PutDigits(out, time_.wYear, 4);
    p = PutDigits(p, time_.wMonth, 2);
    p = PutDigits(p, time_.wDay, 2);
    p = PutDigits(p, time_.wHour, 2);
    p = PutDigits(p, time_.wMinute, 2);
    p = PutDigits(p, time_.wSecond, 2);
    if (digits != 0) {
        *p++ = kPoint;
        for (char c : fraction_) *p++ = static_cast<uint8_t>(c);
    }
    *p = kZulu;
    return QMK_OK;
}

uint32_t TSPGenTime::CheckOctets(const uint8_t* content, uint32_t length) {
    // The length test comes first, so empty content never reaches the look at its last octet.
    if (length < kWholeSeconds + 1 || content[length - 1] != kZulu) return QMK_E_ENCODING;
    for (uint32_t i = 0; i < kWholeSeconds; ++i)
        if (!IsDigit(content[i])) return QMK_E_ENCODING;
    if (length == kWholeSeconds + 1) return QMK_OK;
    // A point and at least one digit before the Z.
    if (content[kWholeSeconds] != kPoint || length < kWholeSeconds + 3) return QMK_E_ENCODING;
    for (uint32_t i = kWholeSeconds + 1; i + 1 < length; ++i)
        if (!IsDigit(content[i])) return QMK_E_ENCODING;
    return QMK_OK;
}

uint32_t TSPGenTime::DecodeContent(const uint8_t* content, uint32_t length) {
    uint32_t rc = CheckOctets(content, length);
    if (rc != QMK_OK) return rc;
    // Copied to a local, so running out of memory leaves the held value unchanged.
    std::string fraction;
    if (length > kWholeSeconds + 1) {
        try {
            // Skips the point and leaves out the Z: 18 octets give 18 - 14 - 2 = 2 digits.
            fraction.assign(reinterpret_cast<const char*>(content) + kWholeSeconds + 1,
                            length - kWholeSeconds - 2);
        } catch (const std::bad_alloc&) {
            return QMK_E_OUTOFMEMORY;
        }
    }
    SYSTEMTIME t = time_;
    t.wYear = GetDigits(content, 4);
    t.wMonth = GetDigits(content + 4, 2);
    t.wDay = GetDigits(content + 6, 2);
    t.wHour = GetDigits(content + 8, 2);
    t.wMinute = GetDigits(content + 10, 2);
    t.wSecond = GetDigits(content + 12, 2);
    unsigned millis = 0;
    // Missing digits count as zero and digits past the third are cut, not rounded: 5 gives 500,
    // 1239 gives 123.
    for (int i = 0; i < kMillisecondDigits; ++i) {
        millis *= 10;
        if (static_cast<size_t>(i) < fraction.size())
            millis += static_cast<unsigned>(fraction[i] - '0');
    }
    t.wMilliseconds = static_cast<uint16_t>(millis);
    // Stored only now, when no later step can fail, so time and fraction stay in step.
    time_ = t;
    fraction_.swap(fraction);
    return QMK_OK;
}

}  // namespace qmk::structures
