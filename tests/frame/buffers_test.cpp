// Byte buffers and the code-page-1251 conversions into buffers and text.
#include "frame/buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "frame/object.h"
#include "support/test_support.h"

namespace qmk::frame {
namespace {

std::string Hex(const ByteBuffer& b) {
    return test::ToHex(b.data, b.length);
}

TEST(Buffers, AllocAndFree) {
    ByteBuffer b{7, nullptr};
    ASSERT_EQ(AllocBuffer(&b, 0), QMK_OK);
    EXPECT_NE(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(FreeBuffer(&b), QMK_OK);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    EXPECT_EQ(FreeBuffer(&b), QMK_OK) << "a second free is harmless";
    ByteBuffer empty{0, nullptr};
    EXPECT_EQ(FreeBuffer(&empty), QMK_OK);

    ASSERT_EQ(AllocBuffer(&b, 64), QMK_OK);
    EXPECT_EQ(b.length, 64u);
    b.length = 1;  // a host that shortened the record still frees the whole block
    EXPECT_EQ(FreeBuffer(&b), QMK_OK);
}

// A buffer's block may be handed out again (the thread keeps released
// blocks): whoever gets it next finds none of the bytes written before.
TEST(Buffers, FreedBytesAreWipedBeforeTheBlockIsReused) {
    const struct {
        uint32_t size;
        bool kept;  // small enough for the thread to keep its block
    } cases[] = {{1, true}, {15, true}, {16, true}, {525, true}, {4000, true}, {20000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ByteBuffer first{0, nullptr};
        ASSERT_EQ(AllocBuffer(&first, c.size), QMK_OK);
        std::fill(first.data, first.data + c.size, uint8_t{0xA5});
        const uint8_t* const block = first.data;
        first.length = 1;  // the wipe covers the allocation, whatever the record says
        ASSERT_EQ(FreeBuffer(&first), QMK_OK);

        ByteBuffer again{0, nullptr};
        ASSERT_EQ(AllocBuffer(&again, c.size), QMK_OK);
        ASSERT_EQ(again.length, c.size);
        if (kKeepsReleasedBlocks && c.kept) {
            EXPECT_EQ(again.data, block) << "the released block is the next one of its size";
        }
        if (again.data == block) {
            EXPECT_EQ(std::count(again.data, again.data + c.size, uint8_t{0xA5}), 0);
        }
        // The reused block is a whole buffer of its own: all of it is writable.
        std::fill(again.data, again.data + c.size, uint8_t{0x3C});
        EXPECT_EQ(FreeBuffer(&again), QMK_OK);
    }
}

TEST(Buffers, ConversionsIntoBuffers) {
    const struct {
        const char* name;
        const char* text;
        bool utf8;
        bool nul;
        uint32_t code;
        const char* hex;
    } cases[] = {
        {"A as BMP with NUL", "A", false, true, QMK_OK, "00410000"},
        {"A as BMP", "A", false, false, QMK_OK, "0041"},
        {"Cyrillic A as BMP", "\xC0", false, false, QMK_OK, "0410"},
        {"Cyrillic A as BMP with NUL", "\xC0", false, true, QMK_OK, "04100000"},
        {"Cyrillic A as UTF-8", "\xC0", true, false, QMK_OK, "D090"},
        {"Cyrillic A as UTF-8 with NUL", "\xC0", true, true, QMK_OK, "D09000"},
        {"euro sign as UTF-8", "\x88", true, false, QMK_OK, "E282AC"},
        {"empty BMP with NUL", "", false, true, QMK_OK, "0000"},
        {"empty BMP", "", false, false, QMK_E_INVALIDARG, ""},
        {"empty UTF-8", "", true, false, QMK_E_INVALIDARG, ""},
        {"empty UTF-8 with NUL", "", true, true, QMK_OK, "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuffer b{0, nullptr};
        uint32_t rc =
            c.utf8 ? AnsiToUTF8Buffer(c.text, &b, c.nul) : AnsiToBMPBuffer(c.text, &b, c.nul);
        EXPECT_EQ(rc, c.code);
        if (rc == QMK_OK) {
            EXPECT_EQ(Hex(b), c.hex);
        }
        FreeBuffer(&b);
    }
}

TEST(Buffers, TextConversionsStayInTheirBuffers) {
    std::vector<qmk_wchar_t> wide(kTextBufferUnits + 8, 0x7777);
    EXPECT_EQ(AnsiToWide("\xCA\xE8\xBF\xE2", wide.data()), QMK_OK);
    EXPECT_EQ(std::u16string(wide.data()), u"\u041A\u0438\u0457\u0432");

    std::string tooLong(kTextBufferUnits, 'x');  // with its NUL one more than fits
    std::fill(wide.begin(), wide.end(), 0x7777);
    EXPECT_EQ(AnsiToWide(tooLong.c_str(), wide.data()), QMK_OK);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], 0x7777) << "nothing written beyond the empty text";

    std::vector<char> narrow(kTextBufferUnits + 8, 'z');
    EXPECT_EQ(WideToAnsi(u"\u041A\u0438\u20AC\u4E2D", narrow.data()), QMK_OK);
    EXPECT_EQ(std::string(narrow.data()), "\xCA\xE8\x88?");
    std::u16string wideLong(kTextBufferUnits - 1, u'y');  // exactly fits with its NUL
    EXPECT_EQ(WideToAnsi(wideLong.c_str(), narrow.data()), QMK_OK);
    EXPECT_EQ(std::string(narrow.data()).size(), kTextBufferUnits - 1);
}

}  // namespace
}  // namespace qmk::frame
