// Base64 and PEM text forms and the DER, PEM, Base64 decode order.
#include "national/certs/pem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

// Copies exactly `length` bytes, so the NUL that follows the text is left out and the string stays
// usable after the buffer is freed.
std::string Text(const ByteBuffer& b) {
    return std::string(reinterpret_cast<char*>(b.data), b.length);
}

// An empty text or a length that is not a multiple of 4 gives QMK_E_HEADER; a right length with a
// character outside the alphabet or misplaced padding gives QMK_E_ENCODING. The one-, two- and
// three-byte results cover both padding forms and none.
TEST(Base64, DecodeTable) {
    const struct {
        const char* text;
        uint32_t code;
        const char* hex;
    } cases[] = {
        {"QUJD", QMK_OK, "414243"},       {"QUI=", QMK_OK, "4142"},
        {"QQ==", QMK_OK, "41"},           {"AB=C", QMK_E_ENCODING, ""},
        {"A===", QMK_E_ENCODING, ""},     {"", QMK_E_HEADER, ""},
        {"QUJ", QMK_E_HEADER, ""},        {"QU*D", QMK_E_ENCODING, ""},
        {"QUJDQQ==", QMK_OK, "41424341"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t check = Base64Check(c.text);
        ByteBuffer out{0, nullptr};
        // Decoding runs only when the check passes, so the expected code may come from either
        // step; the table fixes the result of the pair, not which of the two reports it.
        uint32_t rc = check == QMK_OK ? Base64Decode(c.text, &out) : check;
        EXPECT_EQ(rc, c.code);
        if (rc == QMK_OK) {
            EXPECT_EQ(test::ToHex(out.data, out.length), c.hex);
        }
        frame::FreeBuffer(&out);
    }
}

TEST(Base64, EncodeAgreesWithOpenssl) {
    std::string dir = test::TempDir("base64");
    // 0 to 3 cover every remainder modulo 3, and so every padding; 59, 60 and 61 surround the 60
    // bytes that fill one 80-character PEM line, and 300 gives 400 characters.
    for (uint32_t n : {0u, 1u, 2u, 3u, 59u, 60u, 61u, 300u}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> data(n);
        // 37 is odd, so the values do not repeat within 256 bytes; the first wrap is at i = 7,
        // where 270 is stored as 14.
        for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
        ByteBuffer out{0, nullptr};
        ASSERT_EQ(Base64Encode(data.data(), n, &out), QMK_OK);
        ASSERT_TRUE(test::WriteFile(dir + "/in", data));
        std::string expected;
        // -A makes openssl print the Base64 without line breaks, the form Base64Encode is expected
        // to give.
        if (test::RunCommand("openssl base64 -A -in " + dir + "/in", &expected) != 0)
            GTEST_SKIP() << "openssl is not available";
        EXPECT_EQ(Text(out), expected);
        // The terminator is not counted in `length`. This also holds for n = 0, where the encoder
        // must still deliver a buffer with one readable zero byte.
        EXPECT_EQ(out.data[out.length], 0) << "text is NUL-terminated";
        frame::FreeBuffer(&out);
    }
}

TEST(Pem, LinesOfEightyCharacters) {
    const struct {
        // 60 bytes make 20 groups, or 80 characters; 61 make 21 groups, or 84 characters, so 4 go
        // to a second line. 120 bytes fill two lines exactly and must not add an empty third.
        uint32_t bytes;
        std::vector<size_t> lines;
    } cases[] = {{60, {80}}, {61, {80, 4}}, {120, {80, 80}}, {1, {4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::vector<uint8_t> data(c.bytes, 0xAB);
        ByteBuffer out{0, nullptr};
        ASSERT_EQ(PEMEncode("CERTIFICATE", data.data(), c.bytes, kPemLineLength, &out), QMK_OK);
        std::string text = Text(out);
        std::string expected = "-----BEGIN CERTIFICATE-----\n";
        // The expected body comes from Base64Encode itself, so this test judges only the armour
        // and the line breaks; the comparison with openssl above judges the characters.
        ByteBuffer b64{0, nullptr};
        ASSERT_EQ(Base64Encode(data.data(), c.bytes, &b64), QMK_OK);
        std::string body = Text(b64);
        size_t at = 0;
        for (size_t len : c.lines) {
            expected += body.substr(at, len) + "\n";
            at += len;
        }
        expected += "-----END CERTIFICATE-----\n";
        EXPECT_EQ(text, expected);
        frame::FreeBuffer(&b64);
        frame::FreeBuffer(&out);
    }
    // Zero bytes are refused here, although Base64Encode accepts them and returns an empty text.
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(PEMEncode("CERTIFICATE", nullptr, 0, kPemLineLength, &out), QMK_E_INVALIDARG);
}

// Accepts exactly the bytes 30 03 02 01 05 and counts its calls.
class ExpectDer final : public DerDecoder {
public:
    uint32_t DecodeDer(const uint8_t* data, uint32_t length) override {
        ++calls;
        // Comparing a whole copy makes the length count too: a missing or an extra trailing byte
        // is unequal, so a success proves that the text layer passed on exactly the five bytes.
        last.assign(data, data + length);
        return last == std::vector<uint8_t>{0x30, 0x03, 0x02, 0x01, 0x05} ? QMK_OK : QMK_E_ENCODING;
    }
    int calls = 0;
    std::vector<uint8_t> last;
};

TEST(TextForms, DecodeOrderAndCodes) {
    // MAMCAQU= is the Base64 of 30 03 02 01 05; MAMCAQY= of 30 03 02 01 06.
    const struct {
        const char* name;
        std::string input;
        // Where the DER decoder is reached with wrong bytes, QMK_E_ENCODING is also what ExpectDer
        // returns, so that code alone does not tell a text error from a DER error.
        uint32_t code;
    } cases[] = {
        {"DER", std::string("\x30\x03\x02\x01\x05", 5), QMK_OK},
        {"PEM with LF", "-----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n",
         QMK_OK},
        {"PEM with CRLF and empty lines",
         "\r\n\r\n-----BEGIN CERTIFICATE-----\r\nMAMC\r\nAQU=\r\n-----END CERTIFICATE-----\r\n\r\n",
         QMK_OK},
        {"PEM without line breaks", "-----BEGIN CERTIFICATE-----MAMCAQU=-----END CERTIFICATE-----",
         QMK_OK},
        {"PEM under the second label",
         "-----BEGIN X509 CERTIFICATE-----\nMAMCAQU=\n-----END X509 CERTIFICATE-----\n", QMK_OK},
        {"PEM under another class's label",
         "-----BEGIN CERTIFICATE REQUEST-----\nMAMCAQU=\n-----END CERTIFICATE REQUEST-----\n",
         QMK_E_ENCODING},
        {"PEM with blanks around",
         " -----BEGIN CERTIFICATE-----\nMAMCAQU=\n-----END CERTIFICATE-----\n", QMK_E_ENCODING},
        {"PEM with a character outside the alphabet",
         "-----BEGIN CERTIFICATE-----\nMA*CAQU=\n-----END CERTIFICATE-----\n", QMK_E_ENCODING},
        {"PEM with bad DER ends in the Base64 attempt",
         "-----BEGIN CERTIFICATE-----\nMAMCAQY=\n-----END CERTIFICATE-----\n", QMK_E_ENCODING},
        {"bare Base64", "MAMCAQU=", QMK_OK},
        {"bare Base64 with bad DER gives the DER code", "MAMCAQY=", QMK_E_ENCODING},
        {"empty", "", QMK_E_HEADER},
        {"length not a multiple of 4", "MAMCAQU", QMK_E_HEADER},
        {"misplaced padding", "AB=C", QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh decoder for each case keeps the recorded bytes and the call count from carrying
        // over.
        ExpectDer der;
        EXPECT_EQ(DecodeWithTextForms(reinterpret_cast<const uint8_t*>(c.input.data()),
                                      static_cast<uint32_t>(c.input.size()), "CERTIFICATE",
                                      "X509 CERTIFICATE", der),
                  c.code);
    }
}

// 1000 bytes give 1336 Base64 characters: 16 full lines of 80 and one of 56, ending in "==", so
// the decoder has to join lines and handle padding together.
TEST(TextForms, PemRoundTrip) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ByteBuffer pem{0, nullptr};
    ASSERT_EQ(PEMEncode("CERTIFICATE REQUEST", data.data(), 1000, kPemLineLength, &pem), QMK_OK);
    ByteBuffer back{0, nullptr};
    // PEMDecode gets no length, so it depends on the NUL that the encoder puts after the text.
    ASSERT_EQ(PEMDecode("CERTIFICATE REQUEST", reinterpret_cast<char*>(pem.data), &back), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(back.data, back.data + back.length), data);
    ByteBuffer none{0, nullptr};
    // "CERTIFICATE" is a prefix of the label in the text, so this fails if labels are compared
    // only up to the shorter one.
    EXPECT_EQ(PEMDecode("CERTIFICATE", reinterpret_cast<char*>(pem.data), &none), QMK_E_ENCODING);
    frame::FreeBuffer(&back);
    frame::FreeBuffer(&pem);
}

}  // namespace
}  // namespace qmk::national
