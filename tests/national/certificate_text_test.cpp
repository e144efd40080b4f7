// A certificate's text forms: Decode tries DER, PEM ("CERTIFICATE", then
// "X509 CERTIFICATE") and bare Base64 and reports the Base64 attempt's code
// when all fail; GetPEM and GetBase64 write what OpenSSL reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "national/certs/certificate.h"
#include "structures/x509/certificate.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

constexpr char kSample[] = "samples/SELF_SIGNED1.cer";

template <class T>
T* New() {
    // The pointer goes through IASN1TypeEx before the downcast to T, so any address offset between
    // that base and T is applied. The caller owns the object and must call Release on it.
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Copies exactly `length` bytes, so the string stays valid once the buffer is freed and leaves out
// the zero byte that follows the text.
std::string Text(const ByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data), b.length);
}

uint32_t DecodeText(const std::string& text) {
    // A fresh certificate for each text, so no result depends on an earlier decode. The buffer
    // only borrows the string's bytes.
    auto* cert = New<UACertificate>();
    ByteBuffer in{static_cast<uint32_t>(text.size()),
                  reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()))};
    uint32_t rc = cert->Decode(&in);
    cert->Release();
    return rc;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, because a replacement may contain the pattern:
    // a "\n" at 27 becomes "\r\n" at 27 and 28, and the next search starts at 29. Resuming at 27
    // would find the same break for ever. `from` must not be empty, as an empty pattern matches at
    // every position.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(CertificateText, DecodeOrderAndCodes) {
    QMK_REQUIRE_SHARED(kSample);
    test::LiveObjectGuard live;
    std::vector<uint8_t> der = *test::ReadFile(test::SharedPath(kSample));
    auto* cert = New<UACertificate>();
    ByteBuffer in{static_cast<uint32_t>(der.size()), der.data()};
    ASSERT_EQ(cert->Decode(&in), QMK_OK);
    ByteBuffer pemBuffer{0, nullptr}, base64Buffer{0, nullptr};
    ASSERT_EQ(cert->GetPEM(&pemBuffer), QMK_OK);
    ASSERT_EQ(cert->GetBase64(&base64Buffer), QMK_OK);
    // Copied before the buffers are freed, since the rows below are built from these strings.
    const std::string pem = Text(pemBuffer), base64 = Text(base64Buffer);
    frame::FreeBuffer(&pemBuffer);
    frame::FreeBuffer(&base64Buffer);
    cert->Release();

    const std::string header = "-----BEGIN CERTIFICATE-----\n";
    const std::string footer = "-----END CERTIFICATE-----\n";
    const std::string oneLine = header + base64 + "\n" + footer;
    // The DER decoder's code for the three bytes "ABC".
    auto* plain = New<structures::X509Certificate>();
    uint32_t consumed = 0;
    const uint8_t abc[] = {'A', 'B', 'C'};
    // "QUJD" is the Base64 of these three bytes, so the last row expects whatever code the
    // structure's own decoder gives instead of a fixed one.
    const uint32_t abcCode = plain->Decode(abc, sizeof abc, &consumed);
    plain->Release();
    ASSERT_NE(abcCode, QMK_OK);

    // Rejected armour expects the Base64 attempt's code for the whole text, dashes included. So
    // "QUJD" between header and footer gives QMK_E_ENCODING, while bare "QUJD" gets as far as the
    // DER decoder and gives its code. "AB=C" and "A===" have a valid length of 4 but misplaced
    // padding; "QUJDR" has 5 characters.
    const struct {
        const char* name;
        std::string text;
        uint32_t code;
    } rows[] = {
        {"PEM as written", pem, QMK_OK},
        {"CRLF line ends", Replace(pem, "\n", "\r\n"), QMK_OK},
        {"body in one line", oneLine, QMK_OK},
        {"no line break after the header", "-----BEGIN CERTIFICATE-----" + base64 + "\n" + footer,
         QMK_OK},
        {"empty lines around", "\n\r\n" + pem + "\r\n\n", QMK_OK},
        {"X509 CERTIFICATE", Replace(pem, " CERTIFICATE-----", " X509 CERTIFICATE-----"), QMK_OK},
        {"bare Base64", base64, QMK_OK},
        {"CERTIFICATE REQUEST", Replace(pem, " CERTIFICATE-----", " CERTIFICATE REQUEST-----"),
         QMK_E_ENCODING},
        {"label in lower case", Replace(pem, "CERTIFICATE", "certificate"), QMK_E_ENCODING},
        {"a blank before the header", " " + pem, QMK_E_ENCODING},
        {"a character outside the alphabet in the body",
         header + "*" + base64.substr(1) + "\n" + footer, QMK_E_ENCODING},
        {"armour around bad DER", header + "QUJD\n" + footer, QMK_E_ENCODING},
        {"empty input", "", QMK_E_HEADER},
        {"AB=C", "AB=C", QMK_E_ENCODING},
        {"A===", "A===", QMK_E_ENCODING},
        {"length not a multiple of 4", "QUJDR", QMK_E_HEADER},
        {"Base64 of bad DER", "QUJD", abcCode},
    };
    for (const auto& row : rows) {
        // Names the row in a failure message; EXPECT_EQ lets the remaining rows run.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeText(row.text), row.code);
    }
}

TEST(CertificateText, WrittenFormsAsOpensslReadsThem) {
    QMK_REQUIRE_SHARED(kSample);
    test::LiveObjectGuard live;
    std::vector<uint8_t> der = *test::ReadFile(test::SharedPath(kSample));
    auto* cert = New<UACertificate>();
    ByteBuffer in{static_cast<uint32_t>(der.size()), der.data()};
    ASSERT_EQ(cert->Decode(&in), QMK_OK);
    ByteBuffer pemBuffer{0, nullptr}, base64Buffer{0, nullptr};
    ASSERT_EQ(cert->GetPEM(&pemBuffer), QMK_OK);
    ASSERT_EQ(cert->GetBase64(&base64Buffer), QMK_OK);
    const std::string pem = Text(pemBuffer), base64 = Text(base64Buffer);
    // The zero byte lies just past `length` and is not counted in it. It has to be read before
    // FreeBuffer.
    EXPECT_EQ(pemBuffer.data[pemBuffer.length], 0);
    EXPECT_EQ(base64Buffer.data[base64Buffer.length], 0);
    frame::FreeBuffer(&pemBuffer);
    frame::FreeBuffer(&base64Buffer);
    cert->Release();

    // 525 bytes: 700 characters, eight lines of 80 and one of 60.
    EXPECT_EQ(base64.size(), 700u);
    EXPECT_EQ(base64.find('\n'), std::string::npos);
    std::vector<size_t> lines;
    // Each entry is a line's length without its "\n"; a "\r" would be counted and show up as 28
    // for the header. Text after the last break would not be listed, so the end of the PEM is
    // checked separately.
    for (size_t at = 0, end; (end = pem.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(end - at);
    const std::vector<size_t> expected = {27, 80, 80, 80, 80, 80, 80, 80, 80, 60, 25};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pem.substr(pem.size() - 26), "-----END CERTIFICATE-----\n");

    const std::string dir = test::TempDir("certificate-text");
    ASSERT_TRUE(test::WriteFile(dir + "/c.der", der));
    ASSERT_TRUE(test::WriteFile(dir + "/c.pem", std::vector<uint8_t>(pem.begin(), pem.end())));
    std::string openssl;
    // -A makes openssl write a single line, the form GetBase64 gives. The checks above need no
    // openssl and have already run when the test is skipped here.
    if (test::RunCommand("openssl base64 -A -in " + dir + "/c.der", &openssl) != 0)
        GTEST_SKIP() << "openssl is not available";
    EXPECT_EQ(base64, openssl);
    std::string fromPem;
    // A shell pipe returns the status of its last command, here od, so a PEM that openssl refuses
    // shows up in the comparison of the two dumps. -v keeps od from folding repeated rows into
    // "*".
    EXPECT_EQ(test::RunCommand("openssl x509 -in " + dir + "/c.pem -outform DER | od -An -v -tx1",
                               &fromPem),
              0);
    std::string fromDer;
    test::RunCommand("od -An -v -tx1 " + dir + "/c.der", &fromDer);
    EXPECT_EQ(fromPem, fromDer);
}

}  // namespace
}  // namespace qmk::national
