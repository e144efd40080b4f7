// The current time and small date rules shared by the time values and the
// structures that choose between UTCTime and GeneralizedTime.
#ifndef QMK_ASN1_SYSTEM_TIME_H
#define QMK_ASN1_SYSTEM_TIME_H

#include <cstdint>

#include "qmk/types.h"

namespace qmk::asn1 {

// The current UTC time from the real-time clock, with its day of week
// (0 = Sunday) and milliseconds. All fields are zero if the clock cannot be
// read.
SYSTEMTIME CurrentSystemTime() noexcept;
// CurrentSystemTime with milliseconds 0.
SYSTEMTIME CurrentSecond() noexcept;

// The years a UTCTime can carry with its two year digits.
constexpr uint16_t kFirstUtcTimeYear = 1950;
constexpr uint16_t kLastUtcTimeYear = 2049;

// True for the years 1950-2049, written as UTCTime; others need
// GeneralizedTime.
constexpr bool IsUtcTimeYear(uint16_t year) {
    return year >= kFirstUtcTimeYear && year <= kLastUtcTimeYear;
}

}  // namespace qmk::asn1

#endif
