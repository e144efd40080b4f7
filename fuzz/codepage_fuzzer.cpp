// Code page 1251 and UTF-16 (frame/text.*) and the root's conversions built
// on them, on arbitrary bytes taken as code-page-1251 text and as UTF-16LE
// units. Checks:
// - every byte maps to one unit and back to itself;
// - a unit maps to a byte that maps back to it, or to '?';
// - AnsiToWide and WideToAnsi write within their 2,048-unit buffers and
//   agree with the table; the BMPString and UTF-8 buffers hold the same
//   characters with the documented lengths and terminators;
// - Transliterate (once it answers) reports the size it then writes.
// Seeds: corpus/codepage/.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/text.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"

namespace qmk::fuzz {
namespace {

constexpr qmk_wchar_t kGuard = 0x7E7E;

void CheckTable(const uint8_t* data, size_t size) {
    std::vector<qmk_wchar_t> units(size);
    text::Cp1251ToUtf16(reinterpret_cast<const char*>(data), size, units.data());
    std::vector<char> back(size);
    text::Utf16ToCp1251(units.data(), size, back.data());
    if (size != 0 && std::memcmp(back.data(), data, size) != 0)
        Fail("a code-page-1251 byte does not map back to itself", 0);
    for (size_t i = 0; i < size; ++i)
        if (units[i] != text::Cp1251ToUnit(data[i])) Fail("the two table readers disagree", data[i]);

    std::vector<qmk_wchar_t> wide(size / 2);
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<qmk_wchar_t>(data[2 * i] | data[2 * i + 1] << 8);
    std::vector<char> bytes(wide.size());
    text::Utf16ToCp1251(wide.data(), wide.size(), bytes.data());
    for (size_t i = 0; i < wide.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b != text::UnitToCp1251(wide[i])) Fail("the two table readers disagree", wide[i]);
        if (text::Cp1251ToUnit(b) != wide[i] && b != '?')
            Fail("a unit maps to a byte of another unit", wide[i]);
    }
}

// The UTF-16 units of UTF-8 `bytes` (characters of the BMP only).
std::u16string FromUtf8(const uint8_t* bytes, size_t length) {
    std::u16string out;
    for (size_t at = 0; at < length;) {
        const uint8_t b = bytes[at];
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            at += 1;
        } else if ((b & 0xE0) == 0xC0 && at + 1 < length) {
            out += static_cast<char16_t>((b & 0x1F) << 6 | (bytes[at + 1] & 0x3F));
            at += 2;
        } else if ((b & 0xF0) == 0xE0 && at + 2 < length) {
            out += static_cast<char16_t>((b & 0x0F) << 12 | (bytes[at + 1] & 0x3F) << 6 |
                                         (bytes[at + 2] & 0x3F));
            at += 3;
        } else {
            Fail("the UTF-8 buffer is not UTF-8 of the BMP", b);
        }
    }
    return out;
}

void CheckRoot(const std::string& text) {
    const Host& host = Host::Get();
    IQmkFormats* root = host.Root();
    const size_t length = text.size();
    std::u16string units(length, 0);
    text::Cp1251ToUtf16(text.data(), length, units.data());

    std::vector<qmk_wchar_t> wide(frame::kTextBufferUnits + 8, kGuard);
    if (root->AnsiToWide(text.c_str(), wide.data()) != QMK_OK) Fail("AnsiToWide failed", 0);
    if (wide[frame::kTextBufferUnits] != kGuard) Fail("AnsiToWide writes past 2,048 units", 0);
    const bool fits = length < frame::kTextBufferUnits;
    if (fits ? std::u16string_view(wide.data()) != units : wide[0] != 0)
        Fail("AnsiToWide gives other units than the table", 0);
    std::vector<char> ansi(frame::kTextBufferUnits + 8, '~');
    if (root->WideToAnsi(wide.data(), ansi.data()) != QMK_OK) Fail("WideToAnsi failed", 0);
    if (ansi[frame::kTextBufferUnits] != '~') Fail("WideToAnsi writes past 2,048 bytes", 0);
    if (fits && std::string(ansi.data()) != text) Fail("WideToAnsi does not give the text back", 0);

    for (bool withNul : {true, false}) {
        ByteBuffer out{0, nullptr};
        const uint32_t rc = withNul ? root->AnsiToBMPBuffer(text.c_str(), &out)
                                    : root->AnsiToBMPBufferNoNul(text.c_str(), &out);
        if (length == 0 && !withNul) {
            if (rc != QMK_E_INVALIDARG) Fail("an empty text gives a BMPString buffer", rc);
            continue;
        }
        if (rc != QMK_OK) Fail("AnsiToBMPBuffer failed", rc);
        std::vector<uint8_t> expected;
        for (char16_t unit : units) {
            expected.push_back(static_cast<uint8_t>(unit >> 8));
            expected.push_back(static_cast<uint8_t>(unit));
        }
        if (withNul) expected.insert(expected.end(), {0, 0});
        if (host.Take(&out) != expected) Fail("the BMPString buffer holds other characters", 0);
    }
    for (bool withNul : {false, true}) {
        ByteBuffer out{0, nullptr};
        const uint32_t rc = withNul ? root->AnsiToUTF8BufferNul(text.c_str(), &out)
                                    : root->AnsiToUTF8Buffer(text.c_str(), &out);
        if (length == 0 && !withNul) {
            if (rc != QMK_E_INVALIDARG) Fail("an empty text gives a UTF-8 buffer", rc);
            continue;
        }
        if (rc != QMK_OK) Fail("AnsiToUTF8Buffer failed", rc);
        std::vector<uint8_t> bytes = host.Take(&out);
        if (withNul) {
            if (bytes.empty() || bytes.back() != 0) Fail("the UTF-8 buffer lacks its NUL", 0);
            bytes.pop_back();
        }
        if (FromUtf8(bytes.data(), bytes.size()) != units)
            Fail("the UTF-8 buffer holds other characters", 0);
    }

    for (int32_t table : {0, 1, 2, 3}) {
        int32_t size = 0;
        if (root->Transliterate(table, text.c_str(), nullptr, &size) != QMK_OK) continue;
        if (size < 0 || size > 4 * static_cast<int32_t>(length) + 1)
            Fail("Transliterate measures an impossible size", static_cast<uint32_t>(size));
        std::vector<uint8_t> out(static_cast<size_t>(size) + 8, '~');
        // A given output's length is its capacity: one short gives 260 and
        // writes nothing.
        if (size > 0) {
            int32_t small = size - 1;
            if (root->Transliterate(table, text.c_str(), out.data(), &small) != QMK_E_SIZE ||
                out[0] != '~')
                Fail("Transliterate writes into a buffer too small", 0);
        }
        int32_t written = size;
        const uint32_t rc = root->Transliterate(table, text.c_str(), out.data(), &written);
        if (rc != QMK_OK || written != size) Fail("Transliterate writes another size", rc);
        if (out[static_cast<size_t>(size)] != '~') Fail("Transliterate writes past its size", 0);
    }
}

}  // namespace
}  // namespace qmk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::fuzz;
    if (size > 1u << 16) return 0;
    CheckTable(data, size);
    // The text up to its first NUL, as the root's NUL-terminated calls see it.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CheckRoot(text);
    Host::Get().CheckNothingLive();
    return 0;
}
