// UTCTime and GeneralizedTime values: the fixed text forms, the UTCTime year
// window, the default current time, agreement with OpenSSL's DER, interface
// answers, identity, cloning and host-style slot calls.
#include "asn1/time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "asn1/system_time.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// The returned pair views one object through two pointers: `type` for tag, encode and decode,
// `iface` for SetTime and GetTime. The tests hold a single reference and give it back with
// type->Release(); iface is not released on its own, and neither pointer may be used after that.
template <class T>
test::Made<IASN1Time> MakeTime() {
    return test::Make<T, IASN1Time>();
}

// Hex of a text.
std::string TextHex(const std::string& text) {
    // The length comes from size(), not from a terminator, so a text with a 0x00 octet inside is
    // turned into hex whole.
    return ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// DER of a time: its identifier, a short length and the text.
std::string TimeDer(uint8_t identifier, const std::string& text) {
    // One length octet holds the text size as it stands, which is DER's short form and good up to
    // 127. A 13-character UTCTime gives 17 0D, a 15-character GeneralizedTime 18 0F. A longer text
    // would need another length form.
    const uint8_t header[] = {identifier, static_cast<uint8_t>(text.size())};
    return ToHex(header, 2) + TextHex(text);
}

// Builds a time with no range check, so the tables can hold month 13 or hour 100. The day of week
// and the milliseconds stay 0; a test that watches those two must set them itself.
SYSTEMTIME Time(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = mo;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = s;
    return t;
}

// The encoded text carries neither day of week nor milliseconds, so they are left out here and
// compared apart where they matter. The order from year down to second matters too: tuples compare
// from the left, so <= between two results means earlier or equal in time.
auto Fields(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns one. After a failed read the test is marked failed but runs on with
// whatever t then holds.
SYSTEMTIME GetTime(IASN1Time* v) {
    SYSTEMTIME t{};
    EXPECT_EQ(v->GetTime(&t), QMK_OK);
    return t;
}

// Two digits below 50 mean 20xx and the others 19xx: 49 reads as 2049 and 50 as 1950. The cases
// sit on both sides of that edge and of the turn of the century, and each value must encode back
// to the text it came from.
TEST(UTCTime, YearWindowBothWays) {
    test::LiveObjectGuard live;
    const struct {
        const char* text;
        uint16_t year;
    } cases[] = {
        {"491231235959Z", 2049},
        {"500101000000Z", 1950},
        {"991231235959Z", 1999},
        {"000101000000Z", 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = MakeTime<ASN1UTCTime>();
        ASSERT_EQ(DecodeAllHex(v.type, TimeDer(0x17, c.text)), QMK_OK);
        const SYSTEMTIME t = GetTime(v.iface);
        EXPECT_EQ(t.wYear, c.year);
        EXPECT_EQ(EncodeHex(v.type), TimeDer(0x17, c.text));
        v.type->Release();
    }
    // The other direction starts from a full year: 2049 has to come out as 49, with 0D for the 13
    // characters.
    auto v = MakeTime<ASN1UTCTime>();
    const SYSTEMTIME last = Time(2049, 12, 31, 23, 59, 59);
    ASSERT_EQ(v.iface->SetTime(&last), QMK_OK);
    EXPECT_EQ(EncodeHex(v.type), "170D" + TextHex("491231235959Z"));
    v.type->Release();
}

// For UTCTime the check is made by SetTime: the year must lie in 1950 to 2049 and each other field
// must be below 100. It is a test of width, not of the calendar, so month 13 is written as "13"
// while month 100 is refused.
TEST(UTCTime, RefusesWhatTwoDigitsCannotCarry) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        SYSTEMTIME time;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"1950 first year", Time(1950, 1, 1, 0, 0, 0), QMK_OK, "500101000000Z"},
        {"2049 last year", Time(2049, 12, 31, 23, 59, 59), QMK_OK, "491231235959Z"},
        {"1949 before the window", Time(1949, 12, 31, 23, 59, 59), QMK_E_INVALIDARG, nullptr},
        {"2050 after the window", Time(2050, 1, 1, 0, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"year 0", Time(0, 1, 1, 0, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"month 13 fits two digits", Time(2024, 13, 1, 0, 0, 0), QMK_OK, "241301000000Z"},
        {"second 99 fits two digits", Time(2024, 1, 1, 0, 0, 99), QMK_OK, "240101000099Z"},
        {"month 100", Time(2024, 100, 1, 0, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"day 100", Time(2024, 1, 100, 0, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"hour 100", Time(2024, 1, 1, 100, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"minute 100", Time(2024, 1, 1, 0, 100, 0), QMK_E_INVALIDARG, nullptr},
        {"second 100", Time(2024, 1, 1, 0, 0, 100), QMK_E_INVALIDARG, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeTime<ASN1UTCTime>();
        // A known time goes in first, different from each case's, so that a refused SetTime can be
        // seen to leave the old value whole rather than half written.
        const SYSTEMTIME before = Time(2001, 2, 3, 4, 5, 6);
        ASSERT_EQ(v.iface->SetTime(&before), QMK_OK);
        EXPECT_EQ(v.iface->SetTime(&c.time), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(EncodeHex(v.type), TimeDer(0x17, c.text));
        } else {
            // Reads back through GetTime because c.text is null for the refused cases; building a
            // DER string from it would not be valid.
            EXPECT_EQ(Fields(GetTime(v.iface)), Fields(before)) << "value unchanged";
        }
        v.type->Release();
    }
    // A null pointer is refused with the same code as a field out of range.
    auto v = MakeTime<ASN1UTCTime>();
    EXPECT_EQ(v.iface->SetTime(nullptr), QMK_E_INVALIDARG);
    v.type->Release();
}

// Unlike UTCTime, this type takes any fields in SetTime and reports a bad one when it is encoded.
// Year 999 is padded to "0999", whereas 10000 would need a fifth digit and turns the encoding into
// QMK_E_INVALIDARG.
TEST(GeneralizedTime, FourDigitYears) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        SYSTEMTIME time;
        uint32_t code;
        const char* text;
    } cases[] = {
        {"leap day", Time(2024, 2, 29, 12, 0, 0), QMK_OK, "20240229120000Z"},
        {"2050 after UTCTime", Time(2050, 1, 1, 0, 0, 0), QMK_OK, "20500101000000Z"},
        {"1949 before UTCTime", Time(1949, 12, 31, 23, 59, 59), QMK_OK, "19491231235959Z"},
        {"year 999 zero-padded", Time(999, 1, 2, 3, 4, 5), QMK_OK, "09990102030405Z"},
        {"year 9999", Time(9999, 12, 31, 23, 59, 59), QMK_OK, "99991231235959Z"},
        {"month 13 without complaint", Time(2024, 13, 1, 0, 0, 0), QMK_OK, "20241301000000Z"},
        {"year 10000 has five digits", Time(10000, 1, 1, 0, 0, 0), QMK_E_INVALIDARG, nullptr},
        {"hour 100", Time(2024, 1, 1, 100, 0, 0), QMK_E_INVALIDARG, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = MakeTime<ASN1GeneralizedTime>();
        ASSERT_EQ(v.iface->SetTime(&c.time), QMK_OK) << "SetTime copies without a check";
        uint32_t code = 0;
        const std::string der = EncodeHex(v.type, &code);
        EXPECT_EQ(code, c.code);
        // A refused encoding has no text to compare and nothing to decode. This early way out
        // needs its own Release, or the object would outlive its round of the loop.
        if (c.code != QMK_OK) {
            v.type->Release();
            continue;
        }
        EXPECT_EQ(der, TimeDer(0x18, c.text));
        // The round trip uses a second object, so the fields compared can have come only from the
        // DER and not from the earlier SetTime.
        auto back = MakeTime<ASN1GeneralizedTime>();
        ASSERT_EQ(DecodeAllHex(back.type, der), QMK_OK);
        EXPECT_EQ(Fields(GetTime(back.iface)), Fields(c.time));
        back.type->Release();
        v.type->Release();
    }
}

// Just one form is taken for each type: 12 digits and 'Z' for UTCTime, 14 digits and 'Z' for
// GeneralizedTime. Some cases have the right length and fail on one octet, such as the final '0'
// in place of 'Z'. 0x37 is 0x17 with the constructed bit 0x20 set. The truncated case declares 15
// octets but brings 4, so it fails on its length with QMK_E_HEADER before its form matters.
TEST(Time, DecodeRefusesOtherForms) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        bool utc;
        std::string der;
        uint32_t code;
    } cases[] = {
        {"UTCTime without seconds", true, TimeDer(0x17, "4912312359Z"), QMK_E_ENCODING},
        {"UTCTime with offset", true, TimeDer(0x17, "491231235959+0100"), QMK_E_ENCODING},
        {"UTCTime lower-case z", true, TimeDer(0x17, "491231235959z"), QMK_E_ENCODING},
        {"UTCTime without Z", true, TimeDer(0x17, "4912312359590"), QMK_E_ENCODING},
        {"UTCTime non-digit", true, TimeDer(0x17, "49123123595AZ"), QMK_E_ENCODING},
        {"UTCTime space", true, TimeDer(0x17, " 91231235959Z"), QMK_E_ENCODING},
        {"UTCTime four-digit year", true, TimeDer(0x17, "20491231235959Z"), QMK_E_ENCODING},
        {"UTCTime empty", true, "1700", QMK_E_ENCODING},
        {"UTCTime as GeneralizedTime tag", true, TimeDer(0x18, "491231235959Z"), QMK_E_ENCODING},
        {"UTCTime constructed", true, "370D" + TextHex("491231235959Z"), QMK_E_ENCODING},
        {"GeneralizedTime fraction", false, TimeDer(0x18, "20240229120000.5Z"), QMK_E_ENCODING},
        {"GeneralizedTime without seconds", false, TimeDer(0x18, "202402291200Z"), QMK_E_ENCODING},
        {"GeneralizedTime local time", false, TimeDer(0x18, "20240229120000"), QMK_E_ENCODING},
        {"GeneralizedTime offset", false, TimeDer(0x18, "20240229120000+0000"), QMK_E_ENCODING},
        {"GeneralizedTime two-digit year", false, TimeDer(0x18, "240229120000Z"), QMK_E_ENCODING},
        {"GeneralizedTime truncated", false, "180F" + TextHex("2024"), QMK_E_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = c.utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
        // New objects start with the current time, so a fixed time is set to give the check after
        // the failed decode something definite to compare with.
        const SYSTEMTIME before = Time(2001, 2, 3, 4, 5, 6);
        ASSERT_EQ(v.iface->SetTime(&before), QMK_OK);
        EXPECT_EQ(DecodeAllHex(v.type, c.der), c.code);
        EXPECT_EQ(Fields(GetTime(v.iface)), Fields(before)) << "time unchanged";
        v.type->Release();
    }
}

// Each octet before the 'Z' is read as a digit: an octet next to the digits
// (by value or by its nibbles) at any place is refused, by the decode and by
// the content rule a check of kept bytes uses.
TEST(Time, RefusesAnOctetOtherThanADigitAtEveryPlace) {
    test::LiveObjectGuard live;
    // '/' (0x2F) and ':' (0x3A) lie just outside '0' to '9', and '?' (0x3F) shares their high
    // nibble. 0x00 and 0x0A have another high nibble; 0xB5 and 0xB9 are '5' and '9' with the top
    // bit set. A test that looks at one nibble or drops the top bit would let some of these
    // through.
    const uint8_t others[] = {'/', ':', '?', ' ', 'A', 0x00, 0x0A, 0xB5, 0x39 | 0x80, 0xFF};
    for (const bool utc : {true, false}) {
        const std::string text = utc ? "491231235959Z" : "20491231235959Z";
        const uint8_t identifier = utc ? 0x17 : 0x18;
        // Both functions have the same signature, so one pointer serves both types. The rule takes
        // the content octets alone, without identifier and length, while the decode below gets the
        // whole element.
        const auto rule = utc ? &ASN1UTCTime::CheckOctets : &ASN1GeneralizedTime::CheckOctets;
        // Stops before the final 'Z', so 12 places are tried for UTCTime and 14 for
        // GeneralizedTime. Writing at + 1 < size() avoids subtracting from an unsigned size.
        for (size_t at = 0; at + 1 < text.size(); ++at) {
            for (const uint8_t other : others) {
                SCOPED_TRACE(testing::Message() << (utc ? "UTCTime" : "GeneralizedTime") << ", octet "
                                                << static_cast<int>(other) << " at " << at);
                std::string changed = text;
                changed[at] = static_cast<char>(other);
                auto v = utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
                EXPECT_EQ(DecodeAllHex(v.type, TimeDer(identifier, changed)), QMK_E_ENCODING);
                EXPECT_EQ(rule(reinterpret_cast<const uint8_t*>(changed.data()),
                               static_cast<uint32_t>(changed.size())),
                          QMK_E_ENCODING);
                v.type->Release();
            }
            // Every digit at that place is taken.
            for (char digit = '0'; digit <= '9'; ++digit) {
                // Some of these texts are no real dates: '9' at place 2 of the UTCTime text gives
                // month 92. They must pass all the same, since the rule looks at digits and not at
                // ranges.
                std::string changed = text;
                changed[at] = digit;
                EXPECT_EQ(rule(reinterpret_cast<const uint8_t*>(changed.data()),
                               static_cast<uint32_t>(changed.size())),
                          QMK_OK)
                    << changed;
            }
        }
    }
}

// The fields a text of the fixed form writes, read digit by digit.
SYSTEMTIME FieldsOfText(const std::string& text, bool utc) {
    // std::stoi reads base 10 by default, so "09" is 9 and not a bad octal number.
    const auto number = [&](size_t at, size_t digits) {
        return static_cast<uint16_t>(std::stoi(text.substr(at, digits)));
    };
    // The year's width is also the offset of the month, which lets one set of offsets serve both
    // forms. For UTCTime the month is at 2 and the seconds at 10; for GeneralizedTime they are at
    // 4 and 12.
    const size_t y = utc ? 2 : 4;
    uint16_t year = number(0, y);
    if (utc) year = static_cast<uint16_t>(year + (year < 50 ? 2000 : 1900));
    return Time(year, number(y, 2), number(y + 2, 2), number(y + 4, 2), number(y + 6, 2),
                number(y + 8, 2));
}

// Every digit at every place is read into its field, by the decode and, for
// UTCTime, by the read of content a check already passed (a revocation
// list's entry), which leaves the value exactly as the decode does: the
// fields of the text, the day of week and milliseconds as they were.
TEST(Time, EveryDigitAtEveryPlaceIsReadIntoItsField) {
    test::LiveObjectGuard live;
    // The bases with running digits show up swapped or shifted fields: "120345678901Z" is year
    // 2012, month 3, day 45, hour 67, minute 89, second 1. The others cover both ends of the
    // digits and of the year window.
    const struct {
        bool utc;
        const char* text;
    } bases[] = {
        {true, "491231235959Z"}, {true, "500101000000Z"}, {true, "120345678901Z"},
        {true, "999999999999Z"}, {false, "20491231235959Z"}, {false, "00000101000000Z"},
        {false, "12345678901234Z"}, {false, "99999999999999Z"},
    };
    // Day of week 6 and 789 milliseconds are markers. Being nonzero, they would show a decode that
    // clears the whole structure or works out the day of week anew.
    SYSTEMTIME set = Time(2001, 2, 3, 4, 5, 6);
    set.wDayOfWeek = 6;
    set.wMilliseconds = 789;
    for (const auto& base : bases) {
        const std::string text = base.text;
        for (size_t at = 0; at + 1 < text.size(); ++at) {
            for (char digit = '0'; digit <= '9'; ++digit) {
                std::string changed = text;
                changed[at] = digit;
                SCOPED_TRACE(changed);
                const SYSTEMTIME expected = FieldsOfText(changed, base.utc);
                auto v = base.utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
                ASSERT_EQ(v.iface->SetTime(&set), QMK_OK);
                ASSERT_EQ(DecodeAllHex(v.type, TimeDer(base.utc ? 0x17 : 0x18, changed)), QMK_OK);
                const SYSTEMTIME decoded = GetTime(v.iface);
                EXPECT_EQ(Fields(decoded), Fields(expected));
                EXPECT_EQ(decoded.wDayOfWeek, 6);
                EXPECT_EQ(decoded.wMilliseconds, 789);
                v.type->Release();
                if (!base.utc) continue;
                // A local object, not one from MakeTime, so it ends with its scope and takes no
                // Release. It is given the same markers before the read.
                ASN1UTCTime checked;
                ASSERT_EQ(checked.SetTime(&set), QMK_OK);
                // This call takes no length and hands back no code that is tested here, so the
                // content must already have passed the check. The decode of the same text a few
                // lines above has shown that it does.
                checked.DecodeCheckedContent(reinterpret_cast<const uint8_t*>(changed.data()));
                SYSTEMTIME read{};
                ASSERT_EQ(checked.GetTime(&read), QMK_OK);
                EXPECT_EQ(Fields(read), Fields(expected));
                EXPECT_EQ(read.wDayOfWeek, 6);
                EXPECT_EQ(read.wMilliseconds, 789);
            }
        }
    }
}

// "20241399250000Z" splits into 2024, 13, 99, 25, 00, 00, which are stored as read. A caller that
// needs a real date has to check the ranges itself after decoding.
TEST(Time, DecodeKeepsUnencodedFields) {
    test::LiveObjectGuard live;
    auto v = MakeTime<ASN1GeneralizedTime>();
    SYSTEMTIME before = Time(2001, 2, 3, 4, 5, 6);
    before.wDayOfWeek = 6;
    before.wMilliseconds = 789;
    ASSERT_EQ(v.iface->SetTime(&before), QMK_OK);
    ASSERT_EQ(DecodeAllHex(v.type, TimeDer(0x18, "20241399250000Z")), QMK_OK);
    const SYSTEMTIME t = GetTime(v.iface);
    EXPECT_EQ(Fields(t), Fields(Time(2024, 13, 99, 25, 0, 0))) << "no range checks";
    EXPECT_EQ(t.wDayOfWeek, 6);
    EXPECT_EQ(t.wMilliseconds, 789);
    v.type->Release();
}

// The clock is read before and after the object is made, so its time must lie between the two
// readings. New objects hold whole seconds, with milliseconds 0, which is why the comparison goes
// through Fields: with milliseconds included, the lower bound could fail within one second.
TEST(Time, NewObjectHoldsCurrentUtcTime) {
    test::LiveObjectGuard live;
    for (bool utc : {true, false}) {
        SCOPED_TRACE(utc ? "UTCTime" : "GeneralizedTime");
        const SYSTEMTIME before = CurrentSystemTime();
        auto v = utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
        const SYSTEMTIME after = CurrentSystemTime();
        const SYSTEMTIME t = GetTime(v.iface);
        EXPECT_EQ(t.wMilliseconds, 0);
        EXPECT_LE(Fields(before), Fields(t));
        EXPECT_LE(Fields(t), Fields(after));
        // If midnight passes between the two readings the days differ, and the object may rightly
        // hold either one.
        EXPECT_TRUE(t.wDayOfWeek == before.wDayOfWeek || t.wDayOfWeek == after.wDayOfWeek);
        v.type->Release();
    }
}

TEST(Time, CurrentTimeAgreesWithTheSystemClock) {
    std::string date;
    const SYSTEMTIME before = CurrentSystemTime();
    if (test::RunCommand("date -u +%Y-%m-%d-%w", &date) != 0) GTEST_SKIP() << "no date command";
    const SYSTEMTIME after = CurrentSystemTime();
    // The date command ran between the two readings. If both give the same day, the command saw
    // that day too; otherwise its output could belong to either side of midnight and the
    // comparison would prove nothing.
    if (std::make_tuple(before.wYear, before.wMonth, before.wDay) !=
        std::make_tuple(after.wYear, after.wMonth, after.wDay))
        GTEST_SKIP() << "the date changed while checking";
    // The dashes in the format consume those in the output, so "2024-02-29-4" gives 29 and 4
    // rather than negative numbers. The last number counts days from Sunday as 0, as wDayOfWeek
    // does.
    int y = 0, m = 0, d = 0, w = 0;
    ASSERT_EQ(std::sscanf(date.c_str(), "%d-%d-%d-%d", &y, &m, &d, &w), 4) << date;
    EXPECT_EQ(before.wYear, y);
    EXPECT_EQ(before.wMonth, m);
    EXPECT_EQ(before.wDay, d);
    EXPECT_EQ(before.wDayOfWeek, w);
    EXPECT_LT(before.wMilliseconds, 1000);
    // Both ends of the UTCTime window belong to it.
    EXPECT_TRUE(IsUtcTimeYear(1950) && IsUtcTimeYear(2049));
    EXPECT_FALSE(IsUtcTimeYear(1949) || IsUtcTimeYear(2050));
}

// Values made in one second share its conversion: a read in a later second
// must give that second's fields, not the ones converted before.
TEST(Time, CurrentTimeFollowsTheClockIntoTheNextSecond) {
    // The second is noted first, then a discarded read makes a conversion for that second or a
    // later one. This gives the read further down an older result that it must not hand out again.
    timespec start{};
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &start), 0);
    (void)CurrentSystemTime();
    timespec before{}, after{};
    SYSTEMTIME read{};
    // A read proves something only when the clock shows the same second before and after it. If
    // the second changed in between, start moves on and the loop waits for another one, up to
    // three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Spins on the clock instead of sleeping, so that the read comes early in the new second
        // and has most of it left. The wait is normally under a second.
        do {
            ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &before), 0);
        } while (before.tv_sec == start.tv_sec);
        read = CurrentSystemTime();
        ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &after), 0);
        if (before.tv_sec == after.tv_sec) break;
        start = after;
    }
    ASSERT_EQ(before.tv_sec, after.tv_sec) << "the clock kept changing second";
    tm fields{};
    ASSERT_NE(gmtime_r(&before.tv_sec, &fields), nullptr);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 stand for February 2024.
    EXPECT_EQ(Fields(read), Fields(Time(static_cast<uint16_t>(fields.tm_year + 1900),
                                        static_cast<uint16_t>(fields.tm_mon + 1),
                                        static_cast<uint16_t>(fields.tm_mday),
                                        static_cast<uint16_t>(fields.tm_hour),
                                        static_cast<uint16_t>(fields.tm_min),
                                        static_cast<uint16_t>(fields.tm_sec))));
    EXPECT_EQ(read.wDayOfWeek, fields.tm_wday);
}

TEST(Time, AgreesWithOpenSsl) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("time_openssl");
    // genstr is OpenSSL's own notation and tag the matching tag word here. IMPLICIT:4C replaces
    // the identifier, so 0x17 becomes 0x84. EXPLICIT:1 keeps it and puts a wrapper with identifier
    // A1 around it, which the tag word asks for with 0x100 on top of 0x81.
    const struct {
        const char* genstr;
        bool utc;
        int32_t tag;
        SYSTEMTIME time;
    } cases[] = {
        {"UTCTIME:491231235959Z", true, 0, Time(2049, 12, 31, 23, 59, 59)},
        {"UTCTIME:500101000000Z", true, 0, Time(1950, 1, 1, 0, 0, 0)},
        {"IMPLICIT:4C,UTCTIME:991231235959Z", true, 0x84, Time(1999, 12, 31, 23, 59, 59)},
        {"EXPLICIT:1,UTCTIME:491231235959Z", true, 0x181, Time(2049, 12, 31, 23, 59, 59)},
        {"GENTIME:20240229120000Z", false, 0, Time(2024, 2, 29, 12, 0, 0)},
        {"GENTIME:99991231235959Z", false, 0, Time(9999, 12, 31, 23, 59, 59)},
        {"GENTIME:00010101000000Z", false, 0, Time(1, 1, 1, 0, 0, 0)},
        {"EXPLICIT:1,GENTIME:20500101000000Z", false, 0x181, Time(2050, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        const std::string der = OpenSslDer(dir, c.genstr);
        ASSERT_FALSE(der.empty());
        auto v = c.utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
        // The tag word must be set before the decode, because the identifier octets expected in
        // the input depend on it.
        ASSERT_EQ(v.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(DecodeAllHex(v.type, der), QMK_OK);
        EXPECT_EQ(Fields(GetTime(v.iface)), Fields(c.time));
        EXPECT_EQ(EncodeHex(v.type), der);
        // The second object has decoded nothing, so its DER is built from the fields and the tag
        // alone and must still match OpenSSL's octet for octet.
        auto fresh = c.utc ? MakeTime<ASN1UTCTime>() : MakeTime<ASN1GeneralizedTime>();
        ASSERT_EQ(fresh.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(fresh.iface->SetTime(&c.time), QMK_OK);
        EXPECT_EQ(EncodeHex(fresh.type), der);
        fresh.type->Release();
        v.type->Release();
    }
}

// Goes through the factory and numbered slots as a host would, keeping count of references by
// hand. `own` comes from the factory and `type` from a query, and each needs its own Release at
// the end.
TEST(TimeObjects, InterfacesIdentityAndClone) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        QmkCreateFunction create;
        int32_t kind;
        QmkCreateFunction other;
    } cases[] = {
        {"ASN1UTCTime", FactoryOf<ASN1UTCTime>(), 2, FactoryOf<ASN1GeneralizedTime>()},
        {"ASN1GeneralizedTime", FactoryOf<ASN1GeneralizedTime>(), 1, FactoryOf<ASN1UTCTime>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* own = nullptr;
        ASSERT_EQ(CreateFromFactory(c.create, QMK_IID_IASN1Time, &own), QMK_OK);
        EXPECT_EQ(live.Delta(), 1);
        test::ExpectSameInterface(own, QMK_IID_IQmkInterface);
        void* type = nullptr;
        ASSERT_EQ(test::CallSlot<uint32_t>(own, 2, int32_t{QMK_IID_IASN1Type}, &type), QMK_OK);
        // The two interfaces of one object have different addresses, so one pointer must not be
        // cast to the other; the way across is a query.
        EXPECT_NE(type, own);
        test::ExpectNoInterfaces(own, {QMK_IID_IASN1TypeEx, QMK_IID_IASN1String,
                                       QMK_IID_IASN1OctetString, int32_t{0x7777}});
        test::ExpectFactory(type, c.create);
        EXPECT_NE(c.create, c.other);

        // Host-style calls: GetKind (3), SetTime (5), GetTime (4).
        int32_t kind = 0;
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument in two.
        EXPECT_EQ((test::CallSlot<uint32_t, int32_t*>(own, 3, &kind)), QMK_OK);
        EXPECT_EQ(kind, c.kind);
        const SYSTEMTIME set = Time(2030, 6, 15, 8, 30, 0);
        EXPECT_EQ((test::CallSlot<uint32_t, const SYSTEMTIME*>(own, 5, &set)), QMK_OK);
        SYSTEMTIME got{};
        EXPECT_EQ((test::CallSlot<uint32_t, SYSTEMTIME*>(own, 4, &got)), QMK_OK);
        EXPECT_EQ(Fields(got), Fields(set));

        auto* t = static_cast<IASN1Type*>(type);
        // The tag is set before cloning so that the copy can be seen to carry it: 0x85 must be the
        // first octet of the copy's encoding.
        ASSERT_EQ(t->SetTag(0x85), QMK_OK);
        void* copy = nullptr;
        ASSERT_EQ(t->Clone(QMK_IID_IASN1Time, &copy), QMK_OK);
        EXPECT_EQ(live.Delta(), 2);
        auto* copyTime = static_cast<IASN1Time*>(copy);
        EXPECT_EQ(Fields(GetTime(copyTime)), Fields(set));
        // Changing the copy and then reading the original shows that the two share no time value.
        const SYSTEMTIME changed = Time(2031, 1, 1, 0, 0, 0);
        ASSERT_EQ(copyTime->SetTime(&changed), QMK_OK);
        EXPECT_EQ(Fields(GetTime(static_cast<IASN1Time*>(own))), Fields(set));
        // Encoding needs IASN1Type, so the copy is queried for it. That adds a reference beside
        // the one from Clone, and both must be released before the copy goes away.
        void* copyType = nullptr;
        ASSERT_EQ(copyTime->QueryInterface(QMK_IID_IASN1Type, &copyType), QMK_OK);
        const std::string copyDer = EncodeHex(static_cast<IASN1Type*>(copyType));
        EXPECT_EQ(copyDer.substr(0, 2), "85") << "the copy keeps the tag word";
        static_cast<IQmkInterface*>(copyType)->Release();
        copyTime->Release();
        test::ExpectCloneRefused(t, QMK_IID_IASN1Integer);
        // The copy is gone and the refused clone has left no object behind, so the original is the
        // one still counted.
        EXPECT_EQ(live.Delta(), 1);
        t->Release();
        // A return of 0 shows that this was the last reference, and so that the queries and
        // releases before it balanced.
        EXPECT_EQ(static_cast<IQmkInterface*>(own)->Release(), 0u);
    }
}

}  // namespace
}  // namespace qmk::asn1
