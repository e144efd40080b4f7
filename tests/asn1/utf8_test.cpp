// The UTF-8 codec: both directions on every sequence length, surrogate
// pairs as 4-byte sequences, and the malformed forms that must be refused.
#include "asn1/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using test::FromHex;
using test::ToHex;

// Runs the two passes a caller makes: Utf8Size measures, then WriteUtf8, which is given no
// capacity, writes into a buffer one byte longer than that. The extra byte holds 0xEE, so a write
// past the measured size shows as a changed guard. With empty text the buffer still has that one
// byte to point at.
std::string Utf8Hex(const std::u16string& text) {
    size_t size = 0;
    EXPECT_TRUE(Utf8Size(text.data(), text.size(), &size));
    std::vector<uint8_t> out(size + 1, 0xEE);
    EXPECT_EQ(WriteUtf8(text.data(), text.size(), out.data()), size);
    EXPECT_EQ(out[size], 0xEE) << "wrote past the measured size";
    out.resize(size);
    return ToHex(out);
}

TEST(Utf8, ConvertsBothWays) {
    const struct {
        const char* name;
        std::u16string text;
        const char* utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"NUL is a character", std::u16string(1, u'\0'), "00"},
        {"ASCII", u"Az~", "417A7E"},
        {"largest one-byte", u"\u007F", "7F"},
        {"smallest two-byte", u"\u0080", "C280"},
        {"Cyrillic", u"\u0410\u0457", "D090D197"},
        {"largest two-byte", u"\u07FF", "DFBF"},
        {"smallest three-byte", u"\u0800", "E0A080"},
        {"before the surrogates", u"\uD7FF", "ED9FBF"},
        {"after the surrogates", u"\uE000", "EE8080"},
        {"largest BMP", u"\uFFFF", "EFBFBF"},
        {"smallest pair", u"\U00010000", "F0908080"},
        {"emoji between letters", u"a\U0001F600b", "61F09F988062"},
        {"largest code point", u"\U0010FFFF", "F48FBFBF"},
        {"ASCII words around a letter", u"abcdefghi\u0410jklmnopqrstuvwxyz",
         "616263646566676869D0906A6B6C6D6E6F707172737475767778797A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts and the hex describe the same characters from two sides, so each row checks
        // the writer here and the reader below. U+0410, for example, splits into 10000 and 010000,
        // which gives D0 90.
        EXPECT_EQ(Utf8Hex(c.text), c.utf8);
        auto bytes = FromHex(c.utf8);
        // ReadUtf8 is told no capacity, so the caller must offer one unit for each input byte.
        // That is enough: one to three bytes give one unit, and four bytes such as F0908080 give
        // two.
        std::vector<char16_t> out(bytes.size() + 1, u'\uEEEE');
        // The starting 99 makes the empty row meaningful, since the count must be set to 0 there
        // and not just left alone.
        size_t count = 99;
        EXPECT_TRUE(IsUtf8(bytes.data(), bytes.size()));
        ASSERT_TRUE(ReadUtf8(bytes.data(), bytes.size(), out.data(), &count));
        // This has to stop the test on failure, because the next line reads that many units from
        // the buffer.
        ASSERT_EQ(count, c.text.size());
        EXPECT_EQ(std::u16string(out.data(), count), c.text);
        // The guard stands at the input size and not at the count, so the reader may use the units
        // in between as it likes.
        EXPECT_EQ(out[bytes.size()], u'\uEEEE') << "wrote past the input size";
    }
}

// Overlong rows carry a value that fits a shorter form: E09FBF holds 0x7FF, which DFBF already
// encodes. F4908080 works out to 0x110000, one past the last code point. The reader and the
// checker must agree on refusing each row.
TEST(Utf8, RefusesMalformedInput) {
    const struct {
        const char* name;
        const char* utf8;
    } cases[] = {
        {"lone continuation byte", "80"},
        {"continuation after ASCII", "41BF"},
        {"two-byte cut short", "D0"},
        {"three-byte cut short", "E0A0"},
        {"four-byte cut short", "F09F98"},
        {"second byte not a continuation", "D041"},
        {"third byte not a continuation", "E0A041"},
        {"fourth byte not a continuation", "F09F98C0"},
        {"overlong NUL", "C080"},
        {"overlong two-byte", "C1BF"},
        {"overlong three-byte", "E09FBF"},
        {"overlong four-byte", "F08FBFBF"},
        {"encoded high surrogate", "EDA080"},
        {"encoded low surrogate", "EDBFBF"},
        {"surrogate pair as two 3-byte sequences", "EDA0BDEDB880"},
        {"above U+10FFFF", "F4908080"},
        {"lead F5", "F5808080"},
        {"lead FF", "FF"},
        // A check passes ASCII a word of eight bytes at a time.
        {"lead FF inside a word", "41424344FF464748494A4B4C"},
        {"continuation ending a word", "4142434445464748804142434445464748"},
        {"continuation ending the second word",
         "41424344454647484142434445464780"
         "41424344"},
        {"cut short after two words", "4142434445464748414243444546474841D0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = FromHex(c.utf8);
        std::vector<char16_t> out(bytes.size());
        size_t count = 0;
        EXPECT_FALSE(ReadUtf8(bytes.data(), bytes.size(), out.data(), &count));
        EXPECT_FALSE(IsUtf8(bytes.data(), bytes.size()));
    }
}

// A check passes ASCII text in words of eight bytes, the last overlapping
// the one before it: a sequence at any place of ASCII text of any length
// must be read as it is alone. Each input is allocated to its exact size,
// so the sanitizer build sees any read past it.
TEST(Utf8, ReadsASequenceAtEveryPlaceOfAsciiText) {
    const struct {
        const char* name;
        const char* utf8;
        std::u16string text;  // empty: refused
    } sequences[] = {
        {"two-byte", "C3A9", u"\u00E9"},
        {"three-byte", "E0A080", u"\u0800"},
        {"four-byte", "F09F9880", u"\U0001F600"},
        {"lead FF", "FF", u""},
        {"stray continuation", "80", u""},
        {"overlong", "C0AF", u""},
        {"encoded surrogate", "EDA080", u""},
        {"above U+10FFFF", "F4908080", u""},
        {"cut short", "E0A0", u""},
    };
    for (const auto& q : sequences) {
        const auto sequence = FromHex(q.utf8);
        // Twenty bytes make two whole words and four bytes more, so the sequence gets to lie
        // inside a word, across a border and in the tail.
        for (size_t size = sequence.size(); size <= 20; ++size) {
            for (size_t at = 0; at + sequence.size() <= size; ++at) {
                SCOPED_TRACE(std::string(q.name) + " at " + std::to_string(at) + " of " +
                             std::to_string(size));
                std::vector<uint8_t> bytes(size);
                std::u16string expected;
                for (size_t i = 0; i < at; ++i) {
                    // The letters depend on their place, lower case before the sequence and upper
                    // case after it, so a word copied twice or shifted changes the text. The
                    // highest offset is 19, which gives 'T', so they remain ASCII.
                    bytes[i] = static_cast<uint8_t>('a' + i);
                    expected += static_cast<char16_t>('a' + i);
                }
                std::copy(sequence.begin(), sequence.end(), bytes.begin() + at);
                expected += q.text;
                for (size_t i = at + sequence.size(); i < size; ++i) {
                    bytes[i] = static_cast<uint8_t>('A' + i);
                    expected += static_cast<char16_t>('A' + i);
                }
                std::vector<char16_t> out(size);
                size_t count = 0;
                const bool valid = !q.text.empty();
                EXPECT_EQ(IsUtf8(bytes.data(), bytes.size()), valid);
                ASSERT_EQ(ReadUtf8(bytes.data(), bytes.size(), out.data(), &count), valid);
                if (valid) {
                    EXPECT_EQ(std::u16string(out.data(), count), expected);
                }
            }
        }
    }
}

TEST(Utf8, RefusesUnpairedSurrogates) {
    const struct {
        const char* name;
        std::u16string text;
    } cases[] = {
        {"high at the end", u"a\xD83D"},      {"high before a letter", u"\xD83Dz"},
        {"two highs", u"\xD83D\xD83D"},       {"low alone", u"\xDE00"},
        {"low before high", u"\xDE00\xD83D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t size = 77;
        EXPECT_FALSE(Utf8Size(c.text.data(), c.text.size(), &size));
    }
}

}  // namespace
}  // namespace qmk::asn1
