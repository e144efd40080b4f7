// UAKeyUsagePeriod: both times under explicit tags, the encoding of a set
// value, and the forms it refuses.
#include "national/certs/key_usage_period.h"

#include <gtest/gtest.h>

#include "national/ext_test_support.h"
#include "qmk/national_ext.h"
#include "support/asn1_test_util.h"

namespace qmk::national {
namespace {

using test::ext::Bytes;
using test::ext::DecodeAll;
using test::ext::Der;
using test::ext::New;

// Fields without a parameter, the day of the week and the milliseconds, stay zero.
SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                uint16_t second = 0) {
    SYSTEMTIME t{};
    t.wYear = year, t.wMonth = month, t.wDay = day;
    t.wHour = hour, t.wMinute = minute, t.wSecond = second;
    return t;
}

// Compares down to the second. The day of the week and the milliseconds are left out because the
// encoded time does not carry them, so a decoded value need not match there.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// 30 26, A0 11 18 0F "20240101000000Z", A1 11 18 0F "20260101123456Z".
constexpr char kPeriodHex[] =
    "3026"
    "A011180F32303234303130313030303030305A"
    "A111180F32303236303130313132333435365A";

TEST(KeyUsagePeriod, SetTimesEncodeUnderExplicitTags) {
    test::LiveObjectGuard live;
    auto* period = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    const SYSTEMTIME from = Time(2024, 1, 1), to = Time(2026, 1, 1, 12, 34, 56);
    // Set takes both times in one call; there is no state with a single time in the encodings this
    // test file accepts.
    ASSERT_EQ(period->Set(&from, &to), QMK_OK);
    EXPECT_EQ(test::ToHex(Der(period)), kPeriodHex);

    // A second object does the decoding, so the times it returns can come from the bytes alone and
    // not from the earlier Set.
    auto* read = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    ASSERT_EQ(DecodeAll(read, test::FromHex(kPeriodHex)), QMK_OK);
    SYSTEMTIME a{}, b{};
    ASSERT_EQ(read->Get(&a, &b), QMK_OK);
    EXPECT_TRUE(SameTime(a, from));
    EXPECT_TRUE(SameTime(b, to));
    EXPECT_EQ(test::ToHex(Der(read)), kPeriodHex);
    read->Release();
    period->Release();
}

TEST(KeyUsagePeriod, ANewValueHoldsTheCurrentTimeInBoth) {
    test::LiveObjectGuard live;
    auto* period = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    SYSTEMTIME a{}, b{};
    ASSERT_EQ(period->Get(&a, &b), QMK_OK);
    EXPECT_GE(a.wYear, 2024);
    // Equal to the second, so a new value is a period of no length until Set or a decode replaces
    // it.
    EXPECT_TRUE(SameTime(a, b));
    const Bytes der = Der(period);
    // Each time takes 2 bytes of explicit tag and length, 2 of inner tag and length and 15
    // characters: 19. Two of them and the outer 2 bytes make 40, or 0x28.
    ASSERT_EQ(der.size(), 0x28u);
    // The first six bytes are fixed; the digits of the date follow and change with the clock.
    EXPECT_EQ(test::ToHex(Bytes(der.begin(), der.begin() + 6)), "3026A011180F");
    period->Release();
}

TEST(KeyUsagePeriod, RefusesImplicitTagsAndASingleTime) {
    test::LiveObjectGuard live;
    // Every row is well-formed DER with correct lengths, so the refusal comes from the form. In
    // the last row the inner tag is 17 (UTCTime) and not 18.
    const struct {
        const char* shows;
        const char* hex;
    } rows[] = {
        {"implicit tags, as RFC 5280 writes them",
         "3022800F32303234303130313030303030305A810F32303236303130313132333435365A"},
        {"notBefore only", "3013A011180F32303234303130313030303030305A"},
        {"notAfter only", "3013A111180F32303236303130313132333435365A"},
        {"UTCTime inside the tags",
         "3022A00F170D3234303130313030303030305AA10F170D3236303130313132333435365A"},
    };
    for (const auto& row : rows) {
        // A new object for each row, so that one refused decode cannot influence the next.
        auto* period = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
        EXPECT_EQ(DecodeAll(period, test::FromHex(row.hex)), QMK_E_ENCODING) << row.shows;
        period->Release();
    }
}

// A refused call changes neither time, and its code is reported.
TEST(KeyUsagePeriod, NullArgumentsAreRefusedAndChangeNothing) {
    test::LiveObjectGuard live;
    auto* period = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    ASSERT_EQ(DecodeAll(period, test::FromHex(kPeriodHex)), QMK_OK);
    // A valid time that differs from both decoded ones: had a refused Set stored it, the encoding
    // compared at the end would change.
    const SYSTEMTIME t = Time(2030, 5, 5);
    SYSTEMTIME a{};
    EXPECT_EQ(period->Set(&t, nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(period->Set(nullptr, &t), QMK_E_INVALIDARG);
    // Get needs both outputs as well; asking for one time alone is refused.
    EXPECT_EQ(period->Get(&a, nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(test::ToHex(Der(period)), kPeriodHex);
    period->Release();
}

TEST(KeyUsagePeriod, AnswersItsInterfaces) {
    test::LiveObjectGuard live;
    auto* period = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    test::ExpectSameInterface(period, QMK_IID_IQmkInterface);
    test::ExpectSameInterface(period, QMK_IID_IUAKeyUsagePeriod);
    // Another class's interface and an unrelated number are both answered with the no-interface
    // code.
    test::ExpectNoInterfaces(period, {QMK_IID_IUAQCStatements, 0x20}, QMK_E_NOINTERFACE);
    period->Release();
}

}  // namespace
}  // namespace qmk::national
