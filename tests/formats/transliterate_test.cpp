// Transliteration between code-page-1251 Ukrainian and Latin text: every
// letter, the forms capital letters give at the start of a word, the
// apostrophe and case, both tables.
#include "frame/transliterate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/text.h"
#include "qmk/types.h"

namespace qmk::frame {
namespace {

// UTF-16 text as code-page-1251 bytes.
std::string Cp1251(std::u16string_view text) {
    // Code page 1251 has one byte for a character, and every character in these tables is a single
    // UTF-16 unit, so the unit count is also the byte count.
    std::string out(text.size(), '\0');
    qmk::text::Utf16ToCp1251(text.data(), text.size(), out.data());
    return out;
}

// The output of `table` for `text`, NUL included, after the size query.
std::string Through(int32_t table, const std::string& text) {
    // A null output makes the first call a size query. It reports the room needed with the NUL
    // counted, so even an empty text gives 1.
    int32_t length = 0;
    EXPECT_EQ(Transliterate(table, text.c_str(), nullptr, &length), QMK_OK);
    // The extra byte is a guard. For a reported length of 7 the buffer has 8 bytes: index 6 must
    // hold the NUL and index 7 must still be 0xEE.
    std::vector<uint8_t> out(static_cast<size_t>(length) + 1, 0xEE);
    int32_t written = length;
    EXPECT_EQ(Transliterate(table, text.c_str(), out.data(), &written), QMK_OK);
    EXPECT_EQ(written, length);
    EXPECT_EQ(out[static_cast<size_t>(length) - 1], 0) << "ends with its NUL";
    EXPECT_EQ(out[static_cast<size_t>(length)], 0xEE) << "nothing past the reported length";
    // Cuts the NUL off so that the result compares equal to a plain literal.
    return std::string(out.begin(), out.begin() + length - 1);
}

// One pair of texts, used in both directions: the first test feeds `ukrainian` and expects
// `latin`, the second does the reverse. `shows` is printed when the row fails.
struct Row {
    const char* shows;
    std::u16string_view ukrainian;
    const char* latin;
};

TEST(Transliterate, UkrainianToLatin) {
    // The form with a capital Y follows the case of the letter, not its place: Ї inside КИЇВ still
    // gives Yi, hence KYYiV. Small і, ї and й all become i, so Latin text can't always be turned
    // back into the same Ukrainian.
    const Row rows[] = {
        {"every capital letter", u"АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯ",
         "ABVHGDEYeZhZYIYiYKLMNOPRSTUFKhTsChShScYuYa"},
        {"every small letter", u"абвгґдеєжзиіїйклмнопрстуфхцчшщьюя",
         "abvhgdeiezhzyiiiklmnoprstufkhtschshsciuia"},
        {"З before г is a pair", u"Згода", "Zghoda"},
        {"з before г is a pair", u"розгляд", "rozghliad"},
        {"З before a capital Г is not", u"ЗГОДА", "ZHODA"},
        {"щ", u"щука", "scuka"},
        {"Ї at the start of a word", u"Їжак", "Yizhak"},
        {"ї inside a word", u"Київ", "Kyiv"},
        {"Є at the start, є inside", u"Євгенія моє", "Yevheniia moie"},
        {"Ю and Я at the start", u"Юрій Яна", "Yurii Yana"},
        {"Й at the start, й inside", u"Йосип Гайовий", "Yosyp Haiovyi"},
        {"the soft sign vanishes", u"Хмельницький", "Khmelnytskyi"},
        {"capital words", u"ЩУКА КИЇВ", "ScUKA KYYiV"},
        {"the ASCII apostrophe stays", u"м'ята", "m'iata"},
        {"the typographic apostrophe vanishes", u"п’ять", "piat"},
        {"Russian-only letters vanish", u"съёмка ы э", "smka  "},
        {"digits and punctuation stay", u"Одеса, 65000!", "Odesa, 65000!"},
        {"Latin text stays", u"Kyiv", "Kyiv"},
        {"an empty text", u"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Through(kTableUkrainianToLatin, Cp1251(row.ukrainian)), row.latin) << row.shows;
    }
}

TEST(Transliterate, LatinToUkrainian) {
    // Longer groups win over single letters: Zgh is read as Зг, while ZGHODA has no small g and
    // falls apart into З, Ґ, Г. There is no group of four, so Shch becomes Шч, and щ comes from
    // sc.
    const Row rows[] = {
        {"Zgh gives Зг", u"Згода", "Zghoda"},
        {"zg without h gives зґ", u"зґода", "zgoda"},
        {"a capital G is no pair", u"ЗҐГОДА", "ZGHODA"},
        {"sh then ch", u"Шчука", "Shchuka"},
        {"Yi and zh", u"Їжак", "Yizhak"},
        {"Ye, Yu, Ya at the start", u"Єва Юра Яна", "Yeva Yura Yana"},
        {"ie, iu, ia inside", u"моє люди Юлія", "moie liudy Yuliia"},
        {"kh and ts", u"Харків Цюрупинск", "Kharkiv Tsiurupynsk"},
        {"sc gives щ", u"щука", "scuka"},
        {"single letters", u"АБДЕФҐГІКЛМНОПРСТУВИЗ абдефґгіклмнопрстувиз",
         "ABDEFGHIKLMNOPRSTUVYZ abdefghiklmnoprstuvyz"},
        {"C J Q W X stay", u"CJQWX cjqwx", "CJQWX cjqwx"},
        {"the apostrophe and digits stay", u"м'ята 12", "m'iata 12"},
        {"an empty text", u"", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Through(kTableLatinToUkrainian, row.latin), Cp1251(row.ukrainian)) << row.shows;
    }
    // Cyrillic letters of table 1 stay; bytes from 0x80 that are no letter of
    // table 1 give nothing.
    EXPECT_EQ(Through(kTableLatinToUkrainian, Cp1251(u"Київ Ґава")), Cp1251(u"Київ Ґава"));
    // The soft sign, ё and the typographic apostrophe vanish but the space between the words
    // stays, which is why the expected text ends with one.
    EXPECT_EQ(Through(kTableLatinToUkrainian, Cp1251(u"Тернопіль ё’")), Cp1251(u"Тернопіл "));
}

TEST(Transliterate, ReportsTheLengthWithItsNul) {
    int32_t length = 0;
    ASSERT_EQ(Transliterate(kTableUkrainianToLatin, Cp1251(u"Згода").c_str(), nullptr, &length),
              QMK_OK);
    // Зг gives three letters, so Zghoda has six, and the NUL makes seven.
    EXPECT_EQ(length, 7);
    for (int32_t table : {kTableUkrainianToLatin, kTableLatinToUkrainian}) {
        // Two bytes for a result of one: the second shows that nothing follows the NUL.
        uint8_t out[2] = {0xEE, 0xEE};
        int32_t n = 2;
        ASSERT_EQ(Transliterate(table, "", out, &n), QMK_OK);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0xEE);
    }
}

// The output has no capacity argument of its own: the length given in
// `outLength` is taken as the room `out` has.
TEST(Transliterate, ATooSmallOutputIsNotWritten) {
    uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xEE);
    // Six bytes would hold the letters of Zghoda but not its NUL, so the room is short by exactly
    // one.
    int32_t n = 6;
    EXPECT_EQ(Transliterate(kTableUkrainianToLatin, Cp1251(u"Згода").c_str(), out, &n), QMK_E_SIZE);
    // The refusal still reports the length needed, so a caller can allocate and try again.
    EXPECT_EQ(n, 7);
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
}

TEST(Transliterate, RefusesOtherTablesAndNullArguments) {
    int32_t n = 0;
    uint8_t out[4];
    // The table number is checked in a size query too, not just when there is output to write.
    for (int32_t table : {0, 3, -1}) {
        EXPECT_EQ(Transliterate(table, "a", nullptr, &n), QMK_E_INVALIDARG) << table;
    }
    // A null output is allowed, as the size query above shows, but a null text or a null length is
    // refused.
    EXPECT_EQ(Transliterate(1, nullptr, out, &n), QMK_E_INVALIDARG);
    EXPECT_EQ(Transliterate(1, "a", out, nullptr), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::frame
