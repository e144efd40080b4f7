// The root's ten-field name record: parse and format, the examples of its
// text form, and fields bounded by the record's own sizes.
#include "frame/name_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qmk/formats.h"

namespace qmk::frame {
namespace {

using std::u16string;

// Each row gives the text and the three fields it should leave; a field the text does not name is
// expected to be empty.
TEST(NameFieldsParse, TextFormExamples) {
    struct Row {
        const char* shows;
        const char16_t* text;
        u16string cn, o, c;
    };
    // A segment without an equals sign is added to the field of the last known key, with its
    // separator: "CN=a;b;c" puts "a", then ";b", then ";c" into CN. An unknown key clears that
    // target, so a following bare segment has nowhere to go. In "CN=a;;O=b" the empty segment adds
    // just its separator, giving "a;".
    const Row rows[] = {
        {"three keys", u"CN=Test;O=Org;C=UA", u"Test", u"Org", u"UA"},
        {"bare segments join the last field", u"CN=a;b;c", u"a;b;c", u"", u""},
        {"an unknown key forgets the last field", u"X=1;b", u"", u"", u""},
        {"a value is cut to its field", u"C=UKR", u"", u"", u"UK"},
        {"an equals sign stays in the value", u"CN=a=b", u"a=b", u"", u""},
        {"a repeated key overwrites", u"CN=x;CN=y", u"y", u"", u""},
        {"keys are case-sensitive", u"cn=x;o=y", u"", u"", u""},
        {"a bare segment after an unknown key is dropped", u"CN=a;Q=1;b;O=c", u"a", u"c", u""},
        {"a leading bare segment is dropped", u"b;CN=a", u"a", u"", u""},
        {"an empty segment inside adds a separator", u"CN=a;;O=b", u"a;", u"b", u""},
        {"the end of the text after a separator ends it", u"CN=a;", u"a", u"", u""},
        {"an empty text", u"", u"", u"", u""},
    };
    for (const Row& row : rows) {
        NameFields fields;
        // With old bytes in place, an empty result proves that the parser cleared the field
        // itself.
        std::memset(&fields, 0x55, sizeof fields);  // every field starts dirty
        ASSERT_EQ(ParseNameFields(row.text, &fields), QMK_OK) << row.shows;
        EXPECT_EQ(u16string(fields.CN), row.cn) << row.shows;
        EXPECT_EQ(u16string(fields.O), row.o) << row.shows;
        EXPECT_EQ(u16string(fields.C), row.c) << row.shows;
        // No row names these two, so they show that fields without a key are emptied too.
        EXPECT_EQ(fields.Serial[0], 0) << row.shows;
        EXPECT_EQ(fields.ST[0], 0) << row.shows;
    }
}

// The ten values all differ, so a value stored in the wrong field cannot pass unnoticed.
TEST(NameFieldsParse, EveryKeyReachesItsField) {
    NameFields f{};
    ASSERT_EQ(
        ParseNameFields(u"Serial=1;C=UA;ST=s;L=l;O=o;OU=ou;CN=cn;SN=sn;GivenName=g;Title=t", &f),
        QMK_OK);
    EXPECT_EQ(u16string(f.Serial), u"1");
    EXPECT_EQ(u16string(f.C), u"UA");
    EXPECT_EQ(u16string(f.ST), u"s");
    EXPECT_EQ(u16string(f.L), u"l");
    EXPECT_EQ(u16string(f.O), u"o");
    EXPECT_EQ(u16string(f.OU), u"ou");
    EXPECT_EQ(u16string(f.CN), u"cn");
    EXPECT_EQ(u16string(f.SN), u"sn");
    EXPECT_EQ(u16string(f.GivenName), u"g");
    EXPECT_EQ(u16string(f.Title), u"t");
}

// Over-long values and appended segments stop at the field's size; the
// neighbouring field of the record is never touched.
TEST(NameFieldsParse, LongTextsAreCutToTheirField) {
    struct Row {
        const char* shows;
        u16string text;
        u16string sn;
    };
    // SN holds 40 units and a NUL, so this is its longest value.
    const u16string x40(40, u'x');
    // In the appended row the first segment takes 30 units and the separator one, which leaves 9
    // for the letters y: 30 + 1 + 9 is 40. The full field takes nothing more, not even a
    // separator.
    const Row rows[] = {
        {"a value of 300 units", u"SN=" + u16string(300, u'x'), x40},
        {"a value that fills the field exactly", u"SN=" + x40, x40},
        {"appended segments", u"SN=" + u16string(30, u'x') + u";" + u16string(30, u'y'),
         u16string(30, u'x') + u";" + u16string(9, u'y')},
        {"an append to a full field", u"SN=" + x40 + u";more", x40},
    };
    for (const Row& row : rows) {
        NameFields f{};
        // The added key shows that a cut value is skipped to its end and parsing goes on with the
        // next key.
        ASSERT_EQ(ParseNameFields((row.text + u";GivenName=g").c_str(), &f), QMK_OK) << row.shows;
        EXPECT_EQ(u16string(f.SN), row.sn) << row.shows;
        // The NUL sits in the field's last unit even when the value was cut.
        EXPECT_EQ(f.SN[40], 0) << row.shows;
        EXPECT_EQ(u16string(f.GivenName), u"g") << row.shows;
    }
}

TEST(NameFieldsFormat, WritesFieldsInIdentifierOrder) {
    NameFields f{};
    ASSERT_EQ(ParseNameFields(u"CN=Test;O=Org;C=UA", &f), QMK_OK);
    qmk_wchar_t out[kNameFieldsTextUnits];
    int32_t count = -1;
    ASSERT_EQ(FormatNameFields(&f, out, &count), QMK_OK);
    EXPECT_EQ(u16string(out), u"O=Org;CN=Test;C=UA");
    // The count includes the NUL: 18 units of text and one more.
    EXPECT_EQ(count, 19);

    // The same record is parsed into again with the keys in another order. The output order comes
    // from the formatter, not from the text that was read.
    ASSERT_EQ(
        ParseNameFields(u"ST=s;L=l;C=c;Serial=1;GivenName=g;SN=sn;CN=cn;Title=t;OU=ou;O=o", &f),
        QMK_OK);
    ASSERT_EQ(FormatNameFields(&f, out, &count), QMK_OK);
    EXPECT_EQ(u16string(out), u"O=o;OU=ou;Title=t;CN=cn;SN=sn;GivenName=g;Serial=1;C=c;L=l;ST=s");
}

TEST(NameFieldsFormat, AnEmptyRecordGivesAnEmptyText) {
    const NameFields f{};
    // The buffer starts without a NUL, so the check below shows that one is written.
    qmk_wchar_t out[4] = {u'z', u'z', u'z', u'z'};
    int32_t count = -1;
    ASSERT_EQ(FormatNameFields(&f, out, &count), QMK_OK);
    EXPECT_EQ(out[0], 0);
    // An empty text counts as 0 although its NUL is written, unlike other texts, whose count
    // includes it.
    EXPECT_EQ(count, 0);
}

// Every field full: the longest text, 700 units and its NUL, and the parse
// of it gives the record back.
TEST(NameFieldsFormat, TheLongestTextFitsAndParsesBack) {
    NameFields f{};
    // The field is taken by reference to keep its array type; as a pointer, sizeof would give the
    // wrong size. The last unit is left alone and keeps the zero from the initialisation.
    const auto fill = [](auto& field, char16_t c) {
        const size_t n = sizeof field / sizeof field[0] - 1;
        for (size_t i = 0; i < n; ++i) field[i] = c;
    };
    fill(f.Serial, u'1'), fill(f.C, u'2'), fill(f.ST, u'3'), fill(f.L, u'4'), fill(f.O, u'5');
    fill(f.OU, u'6'), fill(f.CN, u'7'), fill(f.SN, u'8'), fill(f.GivenName, u'9');
    fill(f.Title, u'0');
    // One unit more than the formatter may use, filled with a mark below, shows a write past the
    // limit.
    qmk_wchar_t out[kNameFieldsTextUnits + 1];
    out[kNameFieldsTextUnits] = u'#';
    int32_t count = 0;
    ASSERT_EQ(FormatNameFields(&f, out, &count), QMK_OK);
    EXPECT_EQ(count, 701);
    EXPECT_EQ(u16string(out).size(), 700u);
    EXPECT_EQ(out[kNameFieldsTextUnits], u'#');
    NameFields back{};
    ASSERT_EQ(ParseNameFields(out, &back), QMK_OK);
    // Compares the whole record, so the units behind each value must match too, not just the
    // texts.
    EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0);
}

// A field without its NUL is read up to its size only: the format never
// runs on into the next field.
TEST(NameFieldsFormat, AFieldWithoutItsNulIsReadUpToItsSize) {
    NameFields f{};
    // C has room for two letters and a NUL. The X overwrites that NUL, so the field has no end
    // mark; the formatter takes two letters and leaves the X out.
    f.C[0] = u'U', f.C[1] = u'A', f.C[2] = u'X';
    f.ST[0] = u's';
    qmk_wchar_t out[kNameFieldsTextUnits];
    int32_t count = 0;
    ASSERT_EQ(FormatNameFields(&f, out, &count), QMK_OK);
    EXPECT_EQ(u16string(out), u"C=UA;ST=s");
}

TEST(NameFields, NullArgumentsAreRefused) {
    // In each call one argument is null and the others are valid, so the refusal can be traced to
    // that argument.
    NameFields f{};
    qmk_wchar_t out[kNameFieldsTextUnits];
    int32_t count = 0;
    EXPECT_EQ(ParseNameFields(nullptr, &f), QMK_E_INVALIDARG);
    EXPECT_EQ(ParseNameFields(u"CN=a", nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(FormatNameFields(nullptr, out, &count), QMK_E_INVALIDARG);
    EXPECT_EQ(FormatNameFields(&f, nullptr, &count), QMK_E_INVALIDARG);
    EXPECT_EQ(FormatNameFields(&f, out, nullptr), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::frame
