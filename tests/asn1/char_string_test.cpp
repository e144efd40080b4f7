// Character string values: each class's character rule, content encoding
// and decoding (T.61 accents and composition among them), text kept whole,
// the object model slots, and byte agreement with OpenSSL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "asn1/string.h"
#include "asn1/t61_string.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using namespace qmk::test;

// Checks the character string classes from both ends: text set through the interface is encoded,
// DER is decoded and read back as text, and the results are compared with fixed bytes and with
// OpenSSL's output. An enumerator picks a row in kClasses, StringObject creates an object from
// that row's factory and owns its references, and the small helpers read or set its text. The
// tests go from the character rules through encoding and decoding to the T.61 accent table and the
// object model. Objects are not shared between tests, and a refused input is expected to leave the
// previous value in place.
enum Class { kBMP, kIA5, kPrintable, kUTF8, kNumeric, kT61, kClassCount };

// What differs per class: a name for failure traces, the factory that both creates objects and
// identifies the class, and the number GetKind must report.
struct ClassInfo {
    const char* name;
    QmkCreateFunction factory;
    int32_t kind;
};

// Indexed by Class, so the rows must follow the order of the enumerators. A swap still compiles
// and runs the cases against the wrong class. The size is fixed by kClassCount, so an enumerator
// added without a row leaves a zeroed one with a null name and factory.
const ClassInfo kClasses[kClassCount] = {
    {"BMPString", FactoryOf<ASN1BMPString>(), QMK_STRING_KIND_BMP},
    {"IA5String", FactoryOf<ASN1IA5String>(), QMK_STRING_KIND_IA5},
    {"PrintableString", FactoryOf<ASN1PrintableString>(), QMK_STRING_KIND_PRINTABLE},
    {"UTF8String", FactoryOf<ASN1UTF8String>(), QMK_STRING_KIND_UTF8},
    {"NumericString", FactoryOf<ASN1NumericString>(), QMK_STRING_KIND_NUMERIC},
    {"T61String", FactoryOf<ASN1T61String>(), QMK_STRING_KIND_T61},
};

// A string object as a host holds it: its IASN1String and IASN1Type
// interfaces, one reference each.
class StringObject {
public:
    // Takes two references to one object, one from creation and one from QueryInterface. The
    // checks are EXPECT and not ASSERT because a GoogleTest ASSERT returns from the function,
    // which a constructor doesn't allow.
    explicit StringObject(Class c) {
        void* out = nullptr;
        EXPECT_EQ(CreateFromFactory(kClasses[c].factory, QMK_IID_IASN1String, &out), QMK_OK);
        str = static_cast<IASN1String*>(out);
        void* typeOut = nullptr;
        EXPECT_EQ(str->QueryInterface(QMK_IID_IASN1Type, &typeOut), QMK_OK);
        type = static_cast<IASN1Type*>(typeOut);
    }
    // Gives back both references. Callers may use str and type freely but must not release them,
    // or this would release once too often.
    ~StringObject() {
        type->Release();
        str->Release();
    }
    // A copy would hold the same two pointers without references of its own, and both destructors
    // would release them.
    StringObject(const StringObject&) = delete;
    StringObject& operator=(const StringObject&) = delete;

    // Tells "no value" from "empty text", which Text cannot do since it returns an empty string
    // for both. The cast goes past the interface to the implementation class, which works because
    // the objects come from this library's own factories.
    bool HasValue() const { return static_cast<ASN1String*>(str)->HasValue(); }

    IASN1String* str = nullptr;
    IASN1Type* type = nullptr;
};

// The value through GetValue's two passes, checking the count and the NUL.
std::u16string Text(IASN1String* s) {
    // The reported count includes the terminating NUL, so it is at least 1 even without a value,
    // and "12" reports 3.
    int32_t count = 0;
    EXPECT_EQ(s->GetValue(nullptr, &count), QMK_OK);
    EXPECT_GE(count, 1);
    // One unit more than reported, all filled with U+EEEE. The last one lies outside the reported
    // range and must still hold the filler after the second pass. That pass is told no capacity:
    // again starts at 0, so the caller has to size the buffer from the first.
    std::vector<char16_t> buf(static_cast<size_t>(count) + 1, u'\uEEEE');
    int32_t again = 0;
    EXPECT_EQ(s->GetValue(buf.data(), &again), QMK_OK);
    EXPECT_EQ(again, count);
    EXPECT_EQ(buf[count - 1], u'\0') << "no terminating NUL";
    EXPECT_EQ(buf[count], u'\uEEEE') << "wrote past the reported count";
    // Built from the count and not from the first NUL, so that NULs inside the text survive.
    return std::u16string(buf.data(), static_cast<size_t>(count) - 1);
}

uint32_t Set(IASN1String* s, const std::u16string& text) {
    // SetValue gets a bare pointer and no length, so the text ends at its first NUL. For text with
    // a NUL inside use SetWhole.
    return s->SetValue(text.c_str());
}

// Sets a value that may hold NULs, through the library-side setter.
uint32_t SetWhole(StringObject& o, const std::u16string& text) {
    // Passes the length explicitly. The cast leaves the interface for the implementation class, as
    // in HasValue.
    return static_cast<ASN1String*>(o.str)->SetChars(text.data(), text.size());
}

// Pairs texts with the result of SetValue. Several rows use a character whose low byte would be
// acceptable, such as U+0141 with 0x41 'A' or U+0131 with 0x31 '1', to prove that the whole 16-bit
// unit is tested. The T.61 rows allow at most one accent per letter: e with U+0301 passes, while
// U+00E9 with another mark fails because it already carries one.
TEST(CharacterStrings, SetValueFollowsEachClassRule) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        Class cls;
        std::u16string text;
        uint32_t code;
    } cases[] = {
        {"printable: underscore", kPrintable, u"A_B", QMK_E_INVALIDARG},
        {"printable: whole set", kPrintable, u"Az09 '()+,-./:=?", QMK_OK},
        {"printable: asterisk", kPrintable, u"a*b", QMK_E_INVALIDARG},
        {"printable: at sign", kPrintable, u"a@b", QMK_E_INVALIDARG},
        {"printable: whole unit, not its low byte", kPrintable, u"\u0141", QMK_E_INVALIDARG},
        {"IA5: 0x80 included", kIA5, u"\u0080", QMK_OK},
        {"IA5: 0x81 refused", kIA5, u"\u0081", QMK_E_INVALIDARG},
        {"IA5: L with stroke (low byte 'A')", kIA5, u"\u0141", QMK_E_INVALIDARG},
        {"IA5: ASCII", kIA5, u"user@example.com", QMK_OK},
        {"numeric: digits and space", kNumeric, u"0123 456", QMK_OK},
        {"numeric: letter", kNumeric, u"12a", QMK_E_INVALIDARG},
        {"numeric: dotless i (low byte '1')", kNumeric, u"\u0131", QMK_E_INVALIDARG},
        {"BMP: any unit", kBMP, u"\u0410\xD83D\uFFFF", QMK_OK},
        {"UTF-8: pair", kUTF8, u"\u0410\U0001F600", QMK_OK},
        {"UTF-8: unpaired surrogate", kUTF8, u"a\xD83D", QMK_E_INVALIDARG},
        {"UTF-8: lone low surrogate", kUTF8, u"\xDE00", QMK_E_INVALIDARG},
        {"T.61: Cyrillic", kT61, u"\u0410", QMK_E_INVALIDARG},
        {"T.61: backslash", kT61, u"\\", QMK_E_INVALIDARG},
        {"T.61: hash and dollar", kT61, u"#$", QMK_OK},
        {"T.61: letter and combining acute", kT61, u"e\u0301", QMK_OK},
        {"T.61: ohm and combining acute", kT61, u"\u2126\u0301", QMK_OK},
        {"T.61: mark after a precomposed letter", kT61, u"\u00E9\u0301", QMK_E_INVALIDARG},
        {"T.61: mark after a spacing accent", kT61, u"\u00B4\u0301", QMK_E_INVALIDARG},
        {"T.61: two marks", kT61, u"a\u0301\u0302", QMK_E_INVALIDARG},
        {"T.61: mark first", kT61, u"\u0301a", QMK_E_INVALIDARG},
        {"T.61: mark without a prefix", kT61, u"q\u0309", QMK_E_INVALIDARG},
        {"T.61: Latin Extended Additional composed", kT61, u"\u1E02", QMK_OK},
        {"T.61: Latin Extended Additional not composed", kT61, u"\u1E00", QMK_E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringObject o(c.cls);
        // The digit 0 is allowed in all six classes, so it can serve as the earlier value that a
        // refused text must not disturb.
        ASSERT_EQ(Set(o.str, u"0"), QMK_OK);
        EXPECT_EQ(Set(o.str, c.text), c.code);
        // Accepted text must come back unit for unit. The letter e followed by U+0301 stays two
        // units and is not merged into U+00E9 when it is set.
        EXPECT_EQ(Text(o.str), c.code == QMK_OK ? c.text : u"0") << "refused text changed value";
    }
}

// A new object and one set to null behave alike: GetValue succeeds, reports 1 and writes just the
// NUL. The count pointer is required even when a buffer is given.
TEST(CharacterStrings, NullTextAndEmptyValue) {
    test::LiveObjectGuard live;
    for (int c = 0; c < kClassCount; ++c) {
        SCOPED_TRACE(kClasses[c].name);
        StringObject o(static_cast<Class>(c));
        int32_t count = 0;
        qmk_wchar_t buf[2] = {u'x', u'y'};
        EXPECT_EQ(o.str->GetValue(buf, &count), QMK_OK);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(buf[0], u'\0');
        EXPECT_EQ(o.str->GetValue(buf, nullptr), QMK_E_INVALIDARG);
        ASSERT_EQ(Set(o.str, u"1"), QMK_OK);
        // Null is a valid argument that removes the value, whereas a null count in GetValue is an
        // error. The 1 set just before makes the removal visible.
        EXPECT_EQ(o.str->SetValue(nullptr), QMK_OK);
        EXPECT_FALSE(o.HasValue());
        EXPECT_EQ(Text(o.str), u"");
    }
}

// Each text is encoded under a tag and then decoded into a second object. T.61 writes the accent
// byte in front of its letter, while the text has the mark behind it, so q with U+0301 becomes C2
// 71. A precomposed U+00E9 is taken apart into the same form, C2 65, and the decoder joins it
// again. For q there is no joined character, so two units come back.
TEST(CharacterStrings, EncodesContent) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        Class cls;
        std::u16string text;
        int32_t tag;
        const char* der;
    } cases[] = {
        {"UTF-8 Cyrillic", kUTF8, u"\u0410", 0, "0C02D090"},
        {"UTF-8 pair as one 4-byte sequence", kUTF8, u"\U0001F600", 0, "0C04F09F9880"},
        {"UTF-8 explicit [0]", kUTF8, u"\u0410", 0x180, "A0040C02D090"},
        {"BMP high byte first", kBMP, u"A\u0410", 0, "1E0400410410"},
        {"BMP pair as two units", kBMP, u"\U0001F600", 0, "1E04D83DDE00"},
        {"IA5 0x80", kIA5, u"\u0080", 0, "160180"},
        {"IA5 implicit [1]", kIA5, u"x", 0x81, "810178"},
        {"printable", kPrintable, u"Ab 1", 0,
         "1304416220"
         "31"},
        {"numeric", kNumeric, u"0 9", 0, "1203302039"},
        {"T.61 precomposed", kT61, u"\u00E9", 0, "1402C265"},
        {"T.61 combining mark after its letter", kT61, u"q\u0301", 0, "1402C271"},
        {"T.61 spacing accent", kT61, u"\u00B4", 0, "1402C220"},
        {"T.61 mapped bytes", kT61, u"#$\u2126\u00C6", 0, "1404A6A4E0E1"},
        {"T.61 acute on AE composed", kT61, u"\u01FC", 0, "1402C2E1"},
        {"T.61 acute on O-stroke not composed", kT61, u"\u00D8\u0301", 0, "1402C2E9"},
        {"T.61 ring on w", kT61, u"\u1E98", 0, "1402CA77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringObject o(c.cls);
        ASSERT_EQ(Set(o.str, c.text), QMK_OK);
        ASSERT_EQ(o.type->SetTag(c.tag), QMK_OK);
        EXPECT_EQ(EncodeHex(o.type), c.der);
        StringObject back(c.cls);
        // The second object needs the same tag word before it decodes. For instance 0x81 writes 81
        // in place of the type's 16, so nothing in the bytes themselves says IA5String any more.
        ASSERT_EQ(back.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(DecodeAllHex(back.type, c.der), QMK_OK);
        EXPECT_EQ(Text(back.str), c.text);
    }
    for (int c = 0; c < kClassCount; ++c) {
        SCOPED_TRACE(kClasses[c].name);
        StringObject o(static_cast<Class>(c));
        std::string der = EncodeHex(o.type);
        // Skips the two hex digits of the tag, which differ per class. What is left must be a
        // length of zero and nothing after it.
        EXPECT_EQ(der.substr(2), "00") << "no value encodes empty content";
    }
}

// Malformed UTF-8 is refused and not repaired: overlong C0 80, surrogates written as 3-byte
// sequences, and F4 90 80 80, which would be U+110000. In T.61 an accent byte at the end stands
// for its spacing form, so C3 alone reads as "^". CC has no such form and is refused there, yet CC
// 20 is accepted as a space with U+0332.
TEST(CharacterStrings, DecodesContent) {
    test::LiveObjectGuard live;
    const struct {
        const char* name;
        Class cls;
        const char* der;
        uint32_t code;
        std::u16string text;
        const char* reencoded;  // null: the input bytes
    } cases[] = {
        {"printable: asterisk", kPrintable, "1303412A42", QMK_E_ENCODING, u"", nullptr},
        {"IA5: 0x81", kIA5, "160181", QMK_E_ENCODING, u"", nullptr},
        {"IA5: 0x80", kIA5, "160180", QMK_OK, u"\u0080", nullptr},
        {"numeric: letter", kNumeric, "120141", QMK_E_ENCODING, u"", nullptr},
        {"BMP: odd length", kBMP, "1E03004100", QMK_E_ENCODING, u"", nullptr},
        {"BMP: two characters", kBMP, "1E0400410410", QMK_OK, u"A\u0410", nullptr},
        {"UTF-8: cut short", kUTF8, "0C01D0", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: continuation first", kUTF8, "0C0180", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: bad continuation", kUTF8, "0C02D041", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: overlong", kUTF8, "0C02C080", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: encoded surrogate", kUTF8, "0C03EDA080", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: pair as two 3-byte sequences", kUTF8, "0C06EDA0BDEDB880", QMK_E_ENCODING, u"",
         nullptr},
        {"UTF-8: above U+10FFFF", kUTF8, "0C04F4908080", QMK_E_ENCODING, u"", nullptr},
        {"UTF-8: 4-byte sequence as a pair", kUTF8, "0C04F09F9880", QMK_OK, u"\U0001F600", nullptr},
        {"UTF-8: empty", kUTF8, "0C00", QMK_OK, u"", nullptr},
        {"UTF-8: constructed form", kUTF8, "2C00", QMK_E_ENCODING, u"00000", nullptr},
        {"T.61: acute e composed", kT61, "1402C265", QMK_OK, u"\u00E9", nullptr},
        {"T.61: acute before space", kT61, "1402C220", QMK_OK, u"\u00B4", nullptr},
        {"T.61: circumflex at the end", kT61, "1401C3", QMK_OK, u"^", nullptr},
        {"T.61: acute q not composed", kT61, "1402C271", QMK_OK, u"q\u0301", nullptr},
        {"T.61: acute on ohm not composed", kT61, "1402C2E0", QMK_OK, u"\u2126\u0301", nullptr},
        {"T.61: macron on ae composed", kT61, "1402C5F1", QMK_OK, u"\u01E3", nullptr},
        {"T.61: low line before space", kT61, "1402CC20", QMK_OK, u" \u0332", nullptr},
        {"T.61: low line at the end", kT61, "1401CC", QMK_E_ENCODING, u"", nullptr},
        {"T.61: accent on a byte not allowed", kT61, "1402C25C", QMK_E_ENCODING, u"", nullptr},
        {"T.61: accent on an accent", kT61, "1403C2C365", QMK_E_ENCODING, u"", nullptr},
        {"T.61: byte 0x23 not allowed", kT61, "140123", QMK_E_ENCODING, u"", nullptr},
        {"T.61: byte 0xFF not allowed", kT61, "1401FF", QMK_E_ENCODING, u"", nullptr},
        {"T.61: mapped bytes", kT61, "1403A4A6E8", QMK_OK, u"$#\u0141", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringObject o(c.cls);
        // Five zeros are valid in all the classes and match none of the decoded texts, so a
        // leftover old value is easy to tell from a new one.
        ASSERT_EQ(Set(o.str, u"00000"), QMK_OK);
        EXPECT_EQ(DecodeAllHex(o.type, c.der), c.code);
        if (c.code == QMK_OK) {
            EXPECT_EQ(Text(o.str), c.text);
        } else {
            EXPECT_EQ(Text(o.str), u"00000") << "a failed decode leaves the old value";
        }
        if (c.code == QMK_OK) {
            // For rows without a separate expectation the output must equal the input. That
            // includes a lone accent: C3 reads as "^" and is still written as C3.
            EXPECT_EQ(EncodeHex(o.type), c.reencoded ? c.reencoded : c.der);
        }
    }
}

// Covers four of the six classes, because NUL is in neither the PrintableString nor the
// NumericString character set.
TEST(CharacterStrings, KeepEmbeddedNuls) {
    test::LiveObjectGuard live;
    // The explicit length 3 is needed, since building from the literal alone would stop at the NUL
    // and leave just "A".
    const std::u16string text(u"A\0B", 3);
    const struct {
        Class cls;
        const char* der;
    } cases[] = {{kBMP, "1E06004100000042"},
                 {kIA5, "1603410042"},
                 {kUTF8, "0C03410042"},
                 {kT61, "1403410042"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kClasses[c.cls].name);
        StringObject o(c.cls);
        ASSERT_EQ(DecodeAllHex(o.type, c.der), QMK_OK);
        int32_t count = 0;
        EXPECT_EQ(o.str->GetValue(nullptr, &count), QMK_OK);
        // Three characters and the terminating NUL. A count that stopped at the embedded NUL would
        // be 2.
        EXPECT_EQ(count, 4) << "every decoded character is counted";
        EXPECT_EQ(Text(o.str), text);
        EXPECT_EQ(EncodeHex(o.type), c.der);
        StringObject set(c.cls);
        // Set would hand over a bare pointer and lose everything after A, so the value goes in
        // with its length.
        ASSERT_EQ(SetWhole(set, text), QMK_OK);
        EXPECT_EQ(EncodeHex(set.type), c.der);
    }
}

// Single T.61 bytes: the allowed ones decode to one character that encodes
// back to the same byte; an accent prefix alone is its spacing form.
TEST(CharacterStrings, T61SingleBytes) {
    test::LiveObjectGuard live;
    // The bytes without a character; 0xCC is a prefix without a spacing form.
    const std::vector<uint8_t> refused = {
        0x23, 0x24, 0x5C, 0x5E, 0x60, 0x7B, 0x7D, 0x7E, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE,
        0xAF, 0xB9, 0xBA, 0xC0, 0xC9, 0xCC, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
        0xD7, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE5, 0xFF};
    // Counts the bytes that decode, for the total at the end. The one object is used for all 256
    // bytes, and what it holds from the previous round doesn't matter, because the text is read
    // after a successful decode only.
    int allowed = 0;
    StringObject o(kT61);
    for (unsigned b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const bool isRefused =
            std::find(refused.begin(), refused.end(), static_cast<uint8_t>(b)) != refused.end();
        // A complete T61String: tag 14, length 1 and the byte itself. Decode is called directly on
        // this buffer for all 256 values.
        const uint8_t der[3] = {0x14, 0x01, static_cast<uint8_t>(b)};
        uint32_t used = 0;
        const uint32_t rc = o.type->Decode(der, 3, &used);
        if (isRefused) {
            EXPECT_EQ(rc, QMK_E_ENCODING);
            continue;
        }
        ASSERT_EQ(rc, QMK_OK);
        ++allowed;
        // One character whatever the byte, including an accent prefix standing alone, which has no
        // letter to combine with.
        EXPECT_EQ(Text(o.str).size(), 1u);
        const bool isAccent = b >= 0xC1 && b <= 0xCF;
        const std::string byte = ToHex(der + 2, 1);
        // A lone accent reads as the spacing accent and is written back as
        // it came.
        EXPECT_EQ(EncodeHex(o.type), "1401" + byte);
        (void)isAccent;
    }
    // With 37 bytes listed as refused, 219 must be allowed. The loop counts distinct bytes, so an
    // entry listed twice would raise refused.size() without lowering allowed, and this check would
    // fail.
    EXPECT_EQ(allowed, 256 - static_cast<int>(refused.size()));
}

// Every (accent, base) pair: how many compose per accent, and every pair
// that decodes encodes back to the same two bytes.
TEST(CharacterStrings, T61CompositionTable) {
    test::LiveObjectGuard live;
    const struct {
        uint8_t accent;
        int composed;
    } expected[] = {{0xC1, 16}, {0xC2, 36}, {0xC3, 26}, {0xC4, 16}, {0xC5, 16},
                    {0xC6, 12}, {0xC7, 39}, {0xC8, 19}, {0xCA, 6},  {0xCB, 22},
                    {0xCC, 0},  {0xCD, 4},  {0xCE, 10}, {0xCF, 33}};
    StringObject o(kT61);
    int total = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.accent);
        int composed = 0;
        for (unsigned base = 0; base < 256; ++base) {
            // An accent before a space normally yields a single character as well, for instance C2
            // 20 gives U+00B4, and would be counted as a composed letter.
            if (base == 0x20) continue;  // the spacing form
            const uint8_t der[4] = {0x14, 0x02, e.accent, static_cast<uint8_t>(base)};
            uint32_t used = 0;
            // Some bytes can't carry an accent, such as other accent prefixes and bytes without a
            // character. Those pairs are passed over, and the count below notices if a composing
            // pair disappears this way.
            if (o.type->Decode(der, 4, &used) != QMK_OK) continue;
            const std::u16string text = Text(o.str);
            // One unit means the pair was joined into a precomposed character. Two units mean the
            // letter followed by its combining mark, which is valid but not counted.
            if (text.size() == 1) ++composed;
            EXPECT_EQ(EncodeHex(o.type), ToHex(der, 4)) << "base " << base;
        }
        EXPECT_EQ(composed, e.composed);
        total += composed;
    }
    // The sum of the fourteen rows: 110 for C1 to C5, 98 for C6 to CB and 47 for CC to CF.
    EXPECT_EQ(total, 255);

    const struct {
        const char* content;
        char16_t ch;
    } spots[] = {{"C141", u'\u00C0'}, {"C265", u'\u00E9'}, {"C2E1", u'\u01FC'}, {"C36A", u'\u0135'},
                 {"C44E", u'\u00D1'}, {"C5E1", u'\u01E2'}, {"C667", u'\u011F'}, {"C749", u'\u0130'},
                 {"C879", u'\u00FF'}, {"CA41", u'\u00C5'}, {"CB63", u'\u00E7'}, {"CD6F", u'\u0151'},
                 {"CE65", u'\u0119'}, {"CF7A", u'\u017E'}, {"C874", u'\u1E97'}};
    for (const auto& s : spots) {
        SCOPED_TRACE(s.content);
        // Puts the T61String tag 14 and the length 2 in front of the accent and the base byte.
        ASSERT_EQ(DecodeAllHex(o.type, std::string("1402") + s.content), QMK_OK);
        EXPECT_EQ(Text(o.str), std::u16string(1, s.ch));
    }
}

// Checks the object rules that the classes share: interface identity, calls by slot number, type
// identity through the factory, and independent clones. The live object count is read at several
// points, so adding or releasing an object midway changes the numbers expected further down.
TEST(CharacterStrings, ObjectModelPerClass) {
    test::LiveObjectGuard live;
    // Collects the factory of each class already visited, so that a later class can be compared
    // with all the earlier ones.
    QmkCreateFunction factories[kClassCount] = {};
    for (int c = 0; c < kClassCount; ++c) {
        SCOPED_TRACE(kClasses[c].name);
        const Class cls = static_cast<Class>(c);
        StringObject o(cls);
        // The StringObject holds two interface pointers, yet one object is counted, since both
        // belong to the same instance.
        EXPECT_EQ(live.Delta(), 1) << "one counted level";

        // Own ids give IASN1String at the object's address; 275 the type.
        for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IASN1String}) {
            test::ExpectSameInterface(o.str, iid);
        }
        test::ExpectSameInterface(o.type, QMK_IID_IASN1Type);
        EXPECT_NE(static_cast<void*>(o.type), static_cast<void*>(o.str));
        test::ExpectNoInterfaces(o.str, {QMK_IID_IASN1TypeEx, QMK_IID_IASN1OctetString,
                                         QMK_IID_IASN1Time, int32_t{0x9999}});

        // Host-style slots: IASN1String 3 GetKind, 5 SetValue, 4 GetValue;
        // IASN1Type 3 GetFactory, 5 Encode, 6 Decode, 7 GetTag.
        int32_t kind = 0;
        EXPECT_EQ(test::CallSlot<uint32_t>(o.str, 3, &kind), QMK_OK);
        EXPECT_EQ(kind, kClasses[c].kind);
        const char16_t* text = u"12";
        EXPECT_EQ(test::CallSlot<uint32_t>(o.str, 5, text), QMK_OK);
        int32_t count = 0;
        // The argument types are given explicitly because a bare nullptr would be passed as
        // nullptr_t and not as a buffer pointer. The outer parentheses protect the template commas
        // from the macro.
        EXPECT_EQ((test::CallSlot<uint32_t, qmk_wchar_t*, int32_t*>(o.str, 4, nullptr, &count)),
                  QMK_OK);
        EXPECT_EQ(count, 3);
        QmkCreateFunction f = nullptr;
        EXPECT_EQ(test::CallSlot<uint32_t>(o.type, 3, &f), QMK_OK);
        EXPECT_EQ(f, kClasses[c].factory);
        uint32_t n = 0;
        EXPECT_EQ((test::CallSlot<uint32_t, uint8_t*, uint32_t*>(o.type, 5, nullptr, &n)), QMK_OK);
        // Two hex digits make one byte. For IA5String "12" the DER is 16 02 31 32, so the size
        // pass must report 4.
        EXPECT_EQ(n, EncodeHex(o.type).size() / 2);
        // Tag 0 with length 0 belongs to none of these classes, so the decode must fail. The text
        // "12" has to survive it, because the clone below is expected to carry it.
        const uint8_t empty[2] = {0, 0};
        EXPECT_EQ((test::CallSlot<uint32_t, const uint8_t*, uint32_t, uint32_t*>(o.type, 6, empty,
                                                                                 2, &n)),
                  QMK_E_ENCODING);
        // Begins at -1 so that the expected 0, meaning no tag was set, can't come from a variable
        // that was left untouched.
        int32_t tag = -1;
        EXPECT_EQ(test::CallSlot<uint32_t>(o.type, 7, &tag), QMK_OK);
        EXPECT_EQ(tag, 0);

        // Same factory for every object of the class, another for each class.
        StringObject other(cls);
        QmkCreateFunction g = nullptr;
        EXPECT_EQ(other.type->GetFactory(&g), QMK_OK);
        EXPECT_EQ(g, f);
        // Compares with the classes before this one. Over the whole loop that covers each pair of
        // classes once.
        for (int k = 0; k < c; ++k) EXPECT_NE(factories[k], f);
        factories[c] = f;

        // Clone: tag word and value copied, then independent both ways.
        ASSERT_EQ(o.type->SetTag(0x85), QMK_OK);
        void* copy = nullptr;
        ASSERT_EQ(o.type->Clone(QMK_IID_IASN1String, &copy), QMK_OK);
        EXPECT_EQ(live.Delta(), 3);
        auto* cs = static_cast<IASN1String*>(copy);
        EXPECT_EQ(Text(cs), u"12");
        // Changes the original first and then the copy, reading the other one each time. A shared
        // text buffer would fail one of the two checks.
        ASSERT_EQ(Set(o.str, u"34"), QMK_OK);
        EXPECT_EQ(Text(cs), u"12");
        ASSERT_EQ(Set(cs, u"5"), QMK_OK);
        EXPECT_EQ(Text(o.str), u"34");
        void* ct = nullptr;
        ASSERT_EQ(cs->QueryInterface(QMK_IID_IASN1Type, &ct), QMK_OK);
        EXPECT_EQ(static_cast<IASN1Type*>(ct)->GetTag(&tag), QMK_OK);
        EXPECT_EQ(tag, 0x85);
        // Drops the reference from QueryInterface and leaves the one from Clone, hence 1. The
        // release after it brings the count to 0 and ends the copy.
        EXPECT_EQ(static_cast<IASN1Type*>(ct)->Release(), 1u);
        EXPECT_EQ(cs->Release(), 0u);

        test::ExpectCloneRefused(o.type, QMK_IID_IASN1Integer);
        // Non-null at first, so that the check for null proves the failing creation cleared it.
        // The live count stays at 2, which shows that the refused request left no object behind.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateFromFactory(kClasses[c].factory, QMK_IID_IASN1Null, &none),
                  QMK_E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(live.Delta(), 2);
    }
}

// An object that was given no text can be cloned too. The copy encodes as the UTF8String tag 0C
// with length 0, just as the original would.
TEST(CharacterStrings, CloneWithoutValue) {
    test::LiveObjectGuard live;
    StringObject o(kUTF8);
    void* copy = nullptr;
    ASSERT_EQ(o.type->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
    auto* t = static_cast<IASN1Type*>(copy);
    EXPECT_EQ(EncodeHex(t), "0C00");
    t->Release();
}

bool HaveOpenSsl() {
    // Runs a harmless command with its output discarded and looks at the exit status. Anything but
    // 0 makes the comparison test skip instead of fail.
    return test::RunCommand("openssl version >/dev/null 2>&1") == 0;
}

// Bytes written by `openssl asn1parse -genstr`: decoded, the value checked,
// re-encoded, and encoded afresh from the value.
TEST(CharacterStrings, AgreeWithOpenSsl) {
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl command not found";
    test::LiveObjectGuard live;
    const std::string dir = test::TempDir("char_string_openssl");
    // 200 characters take the content past 127 bytes, so the length must use the long form 81 C8.
    const std::u16string long200(200, u'a');
    const struct {
        std::string genstr;
        Class cls;
        int32_t tag;
        std::u16string text;
    } cases[] = {
        {"FORMAT:UTF8,UTF8String:Київ", kUTF8, 0, u"Київ"},
        {"FORMAT:UTF8,UTF8String:a\U0001F600b", kUTF8, 0, u"a\U0001F600b"},
        {"FORMAT:UTF8,UTF8String:", kUTF8, 0, u""},
        {"FORMAT:UTF8,BMPSTRING:Київ", kBMP, 0, u"Київ"},
        {"FORMAT:UTF8,BMPSTRING:€", kBMP, 0, u"€"},
        {"IA5STRING:user@example.com", kIA5, 0, u"user@example.com"},
        {"IA5STRING:" + std::string(200, 'a'), kIA5, 0, long200},
        {"PRINTABLESTRING:Test Org (UA)", kPrintable, 0, u"Test Org (UA)"},
        {"NUMERICSTRING:0123 456", kNumeric, 0, u"0123 456"},
        {"T61STRING:Kyiv 2024", kT61, 0, u"Kyiv 2024"},
        {"EXPLICIT:0,FORMAT:UTF8,UTF8String:abc", kUTF8, 0x180, u"abc"},
        {"EXPLICIT:2A,FORMAT:UTF8,UTF8String:x", kUTF8, 0x142, u"x"},
        {"IMPLICIT:1,IA5STRING:x", kIA5, 0x81, u"x"},
        {"IMPLICIT:3,FORMAT:UTF8,BMPSTRING:Ї", kBMP, 0x83, u"Ї"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.genstr);
        // Numbered names give each case its own file, because the generator strings contain
        // colons, spaces and other characters that don't suit a file name.
        const std::string file = dir + "/s" + std::to_string(index++) + ".der";
        std::string output;
        // The single quotes protect the spaces and parentheses in a string like "Test Org (UA)"
        // from the shell, so a case must not contain a single quote itself. Error output is merged
        // into the captured text and shown if the command fails.
        ASSERT_EQ(test::RunCommand("openssl asn1parse -genstr '" + c.genstr + "' -out '" + file +
                                       "' -noout 2>&1",
                                   &output),
                  0)
            << output;
        auto bytes = test::ReadFile(file);
        ASSERT_TRUE(bytes.has_value());
        const std::string der = ToHex(*bytes);

        StringObject o(c.cls);
        ASSERT_EQ(o.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(DecodeAllHex(o.type, der), QMK_OK);
        EXPECT_EQ(Text(o.str), c.text);
        // Reproducing what was just decoded could hide a mistake made the same way in both
        // directions, so a second object below is filled from the text alone and must arrive at
        // the same bytes.
        EXPECT_EQ(EncodeHex(o.type), der);

        StringObject fresh(c.cls);
        ASSERT_EQ(fresh.type->SetTag(c.tag), QMK_OK);
        ASSERT_EQ(Set(fresh.str, c.text), QMK_OK);
        EXPECT_EQ(EncodeHex(fresh.type), der);
    }
}

}  // namespace
}  // namespace qmk::asn1
