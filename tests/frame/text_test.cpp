// The code-page-1251 table against iconv's, both ways.
#include "frame/text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace qmk::text {
namespace {

TEST(Cp1251, AgreesWithIconvOnEveryByte) {
    std::string dir = test::TempDir("cp1251");
    std::vector<uint8_t> all;
    for (int b = 1; b < 256; ++b) {
        // Zero is left out by starting at 1, so 254 bytes remain and iconv should answer with 508.
        if (b != 0x98) all.push_back(static_cast<uint8_t>(b));  // 0x98 is unassigned
    }
    ASSERT_TRUE(test::WriteFile(dir + "/in.txt", all));
    std::string out;
    if (test::RunCommand("iconv -f CP1251 -t UTF-16BE " + dir + "/in.txt 2>/dev/null", &out) != 0)
        GTEST_SKIP() << "iconv with CP1251 is not available";
    ASSERT_EQ(out.size(), all.size() * 2);
    for (size_t i = 0; i < all.size(); ++i) {
        // The casts to uint8_t keep a signed char from spreading its sign bit into the result: the
        // output bytes 0x04 0x10 must give 0x0410.
        char16_t expected = static_cast<char16_t>(static_cast<uint8_t>(out[2 * i]) << 8 |
                                                  static_cast<uint8_t>(out[2 * i + 1]));
        EXPECT_EQ(Cp1251ToUnit(all[i]), expected) << "byte " << int(all[i]);
        EXPECT_EQ(UnitToCp1251(expected), all[i]) << "unit " << int(expected);
    }
}

TEST(Cp1251, CharactersWithoutAFormBecomeQuestionMarks) {
    // Conversion goes unit by unit: 0x0410 gives 0xC0, 0x044F gives 0xFF, 0x20AC gives 0x88, and
    // the last three units, a lone surrogate among them, give one question mark apiece.
    const char16_t text[] = {u'A', 0x0410, 0x044F, 0x20AC, 0x4E2D, 0xD83D, 0x00E9, 0};
    char out[8] = {};
    Utf16ToCp1251(text, 8, out);
    EXPECT_EQ(std::string(out, 7), std::string("A\xC0\xFF\x88???", 7));
    EXPECT_EQ(WideLength(text), 7u);
}

}  // namespace
}  // namespace qmk::text
