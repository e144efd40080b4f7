// qmk-verify-cms as a host runs it: the national sample messages (attached,
// detached with and without its content, as PEM), tampered copies, a wrong
// certificate given with --cert, and the demo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace qmk::test {
namespace {

// Sample paths are relative to the shared directory; SharedPath makes them full before each use.
constexpr char kAttached[] = "samples/message.p7";
constexpr char kDetached[] = "samples/message_detached.p7";
constexpr char kContent[] = "samples/message_detached.content";
constexpr char kOtherCertificate[] = "samples/SELF_SIGNED_ENC1.cer";
// The first byte of the content "123" in the attached sample, and a byte of
// the signature (the file's last).
constexpr size_t kContentByte = 59;

// SetUp tests this same path for existence, so a build without the examples skips the tests
// instead of failing them.
std::string Program() {
    return std::string(QMK_BINARY_DIR) + "/examples/qmk-verify-cms";
}

// The exit status and the joined stdout and stderr of one run, kept together so that a failed
// status check can print what the program said.
struct Outcome {
    int status;
    std::string output;
};

// The arguments go to the shell as they are, separated by spaces and without quoting, so paths
// with spaces would be split. Joining stderr lets the tests search error messages in the same
// string as results.
Outcome RunProgram(const std::string& arguments) {
    Outcome run;
    run.status = RunCommand(Program() + " " + arguments + " 2>&1", &run.output);
    return run;
}

// Writes a changed message or content to a temporary file and gives its path. A failed write is
// recorded but does not stop the test, so the run that follows may fail as well.
std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = TempDir("verify-cms") + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
}

// Wraps DER bytes in base64 between CMS marker lines. Three bytes become 24 bits and then four
// letters: "123" is 31 32 33, the six-bit groups 12, 19, 8, 51, and so "MTIz".
std::string Pem(const std::vector<uint8_t>& der) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    for (size_t i = 0; i < der.size(); i += 3) {
        // Bytes missing from the last group stay zero in v. A lone 31 gives the groups 12 and 16,
        // then two padding signs: "MQ==".
        uint32_t v = uint32_t{der[i]} << 16;
        if (i + 1 < der.size()) v |= uint32_t{der[i + 1]} << 8;
        if (i + 2 < der.size()) v |= der[i + 2];
        // v has at most 24 bits, so this shift leaves 0 to 63 and needs no mask; the lower groups
        // do. In those, the shift binds tighter than the mask.
        body += kAlphabet[v >> 18];
        body += kAlphabet[v >> 12 & 63];
        body += i + 1 < der.size() ? kAlphabet[v >> 6 & 63] : '=';
        body += i + 2 < der.size() ? kAlphabet[v & 63] : '=';
    }
    std::string out = "-----BEGIN CMS-----\n";
    // Lines are 64 letters long. substr stops at the end of the body, so the last line may be
    // shorter, and an empty body gives no line.
    for (size_t at = 0; at < body.size(); at += 64) out += body.substr(at, 64) + "\n";
    return out + "-----END CMS-----\n";
}

class VerifyCmsProgram : public ::testing::Test {
protected:
    // Skips when the program or a sample is absent. The tests dereference ReadFile of these
    // samples without another check, so they depend on this one. The other certificate is not
    // required here; the test that uses it looks for it itself.
    void SetUp() override {
        if (!ReadFile(Program())) GTEST_SKIP() << Program() << " is not built";
        for (const char* file : {kAttached, kDetached, kContent}) {
            if (!ReadFile(SharedPath(file)))
                GTEST_SKIP() << "shared file " << file << " not found under " << SharedDir();
        }
    }
};

TEST_F(VerifyCmsProgram, SamplesVerifyAndPrintTheirSigner) {
    Outcome attached = RunProgram(SharedPath(kAttached));
    EXPECT_EQ(attached.status, 0) << attached.output;
    EXPECT_NE(attached.output.find("signer 1 signature: valid"), std::string::npos)
        << attached.output;
    // The values openssl cms -cmsout -print shows for the signer.
    EXPECT_NE(attached.output.find("serial:  5F14F000"), std::string::npos) << attached.output;
    EXPECT_NE(attached.output.find("O=Very Much CA"), std::string::npos) << attached.output;
    EXPECT_NE(attached.output.find("content type: 1.2.840.113549.1.7.1"), std::string::npos)
        << attached.output;
    EXPECT_NE(attached.output.find("signing time: 2018-10-22 19:25:05 UTC"), std::string::npos)
        << attached.output;

    Outcome detached = RunProgram(SharedPath(kDetached) + " " + SharedPath(kContent));
    EXPECT_EQ(detached.status, 0) << detached.output;
    EXPECT_NE(detached.output.find("signature: valid"), std::string::npos) << detached.output;

    const std::vector<uint8_t> der = *ReadFile(SharedPath(kAttached));
    const std::string pem = Pem(der);
    // The same message as text must be accepted without an option that names its form.
    Outcome text = RunProgram(Written("message.pem", std::vector<uint8_t>(pem.begin(), pem.end())));
    EXPECT_EQ(text.status, 0) << text.output;
}

TEST_F(VerifyCmsProgram, TamperedCopiesAreInvalid) {
    const std::vector<uint8_t> der = *ReadFile(SharedPath(kAttached));
    std::vector<uint8_t> content = der;
    // Flipping the lowest bit turns "1" (31) into "0" (30). No length changes, so the message
    // still parses and the failure comes from the check.
    content[kContentByte] ^= 0x01;
    std::vector<uint8_t> signature = der;
    // The signature's value ends the file, so this changes the signature and leaves the content as
    // it was.
    signature.back() ^= 0x01;
    for (const auto& [name, bytes] :
         {std::pair{"content.p7", content}, std::pair{"signature.p7", signature}}) {
        Outcome run = RunProgram(Written(name, bytes));
        // Status 1, not 2: a tampered message is a finished check with a negative answer, not an
        // error.
        EXPECT_EQ(run.status, 1) << name << "\n" << run.output;
        EXPECT_NE(run.output.find("signature: invalid"), std::string::npos) << run.output;
    }
    std::vector<uint8_t> otherContent = *ReadFile(SharedPath(kContent));
    // For a detached message the content is a separate file, so here the message stays intact and
    // its content grows by one byte.
    otherContent.push_back('!');
    Outcome wrong = RunProgram(SharedPath(kDetached) + " " + Written("content.bin", otherContent));
    EXPECT_EQ(wrong.status, 1) << wrong.output;
}

TEST_F(VerifyCmsProgram, ErrorsGiveTwoWithTheResultCode) {
    // A detached message without its content.
    Outcome noContent = RunProgram(SharedPath(kDetached));
    // Without the content there is nothing to hash, so the program reports an error and not an
    // invalid signature.
    EXPECT_EQ(noContent.status, 2) << noContent.output;
    EXPECT_NE(noContent.output.find("detached"), std::string::npos) << noContent.output;
    // Not a signed message: a certificate.
    if (ReadFile(SharedPath(kOtherCertificate))) {
        Outcome notMessage = RunProgram(SharedPath(kOtherCertificate));
        EXPECT_EQ(notMessage.status, 2) << notMessage.output;
        EXPECT_NE(notMessage.output.find("result"), std::string::npos) << notMessage.output;
        // Another key given with --cert does not verify the signer.
        Outcome otherKey = RunProgram(SharedPath(kAttached) + " --cert " +
                                  SharedPath(kOtherCertificate));
        // The check runs with the given key and fails, so the answer is 1. Status 2 is for input
        // that cannot be checked.
        EXPECT_EQ(otherKey.status, 1) << otherKey.output;
    }
    // A message cut short.
    std::vector<uint8_t> cut = *ReadFile(SharedPath(kAttached));
    // Half of the file remains while the outer length still announces the whole, so decoding must
    // fail before a signature is looked at.
    cut.resize(cut.size() / 2);
    Outcome shortMessage = RunProgram(Written("cut.p7", cut));
    EXPECT_EQ(shortMessage.status, 2) << shortMessage.output;
    // A run without arguments ends with the same status as the other errors.
    Outcome usage = RunProgram("");
    EXPECT_EQ(usage.status, 2);
}

TEST_F(VerifyCmsProgram, DemoSignsAndVerifies) {
    // The demo takes no message file, yet the fixture still skips this test when the samples are
    // absent.
    Outcome demo = RunProgram("--demo");
    EXPECT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find("signer 1 signature: valid"), std::string::npos) << demo.output;
    EXPECT_NE(demo.output.find("content type: 1.2.840.113549.1.7.1"), std::string::npos)
        << demo.output;
}

}  // namespace
}  // namespace qmk::test
