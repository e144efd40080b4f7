// qmk-envelope as a host runs it: the demo, and OpenSSL both ways for an
// RSA recipient made by openssl (its messages opened from DER and PEM,
// ours opened by `openssl cms -decrypt`), with contents that end inside, at
// and across the program's pieces; a key the message was not made for and
// bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using Bytes = std::vector<uint8_t>;

std::string Program() {
    return std::string(QMK_BINARY_DIR) + "/examples/qmk-envelope";
}

struct Outcome {
    int status;
    std::string output;
};

// Arguments go to the shell unquoted, so one string carries several of them, split at spaces, and
// an empty string runs the program with none. Error output is folded into the same text, so a test
// can look for a refusal as well as for a result.
Outcome RunProgram(const std::string& arguments) {
    Outcome run;
    run.status = RunCommand(Program() + " " + arguments + " 2>&1", &run.output);
    return run;
}

// The parentheses make the redirection cover the whole chain, not just its last command. A failed
// cd or a failed step of an && chain gives false, and the commands' own text is dropped.
bool Shell(const std::string& dir, const std::string& command) {
    return RunCommand("cd " + dir + " && (" + command + ") >/dev/null 2>&1") == 0;
}

class EnvelopeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so a build without the examples
        // reports a skip and not a failure.
        if (!ReadFile(Program())) GTEST_SKIP() << Program() << " is not built";
    }
};

TEST_F(EnvelopeProgram, DemoOpensForEachRecipientAndNotForTheOther) {
    const Outcome demo = RunProgram("--demo");
    EXPECT_EQ(demo.status, 0) << demo.output;
    // Each line is looked for anywhere in the output, so their order is not checked. EXPECT lets
    // the loop go on and name each missing line.
    for (const char* line : {"cipher: GOST 28147, content key by DSTU 4145 key agreement",
                             "cipher: AES-256-CBC, content key by RSA key transport",
                             "opened for: O=Demo;CN=qmk-envelope DSTU 4145;C=UA",
                             "opened for: O=Demo;CN=qmk-envelope RSA;C=UA",
                             "not for this key: O=Demo;CN=qmk-envelope RSA;C=UA",
                             "demo: both recipients opened their messages"})
        EXPECT_NE(demo.output.find(line), std::string::npos) << line << "\n" << demo.output;
    size_t matches = 0;
    // The step past the start of each match is needed: without it find would return the same place
    // forever.
    for (size_t at = 0;
         (at = demo.output.find("opened content matches the original", at)) != std::string::npos;
         ++at)
        ++matches;
    EXPECT_EQ(matches, 2u) << demo.output;
}

class EnvelopeWithOpenssl : public EnvelopeProgram {
protected:
    void SetUp() override {
        // GTEST_SKIP in the base returns only from the base's SetUp. Without the IsSkipped check
        // this one would carry on and make keys for a test that will not run.
        EnvelopeProgram::SetUp();
        if (IsSkipped()) return;
        if (!HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
        dir_ = TempDir("envelope-program");
        // Both certificates are self-signed under the same name, so issuer and subject are equal
        // and only serial and key tell them apart. The PEM keys serve openssl; the PKCS#8 DER
        // copies are what the program is given.
        ASSERT_TRUE(Shell(dir_,
                          "openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                          "-subj /CN=recipient -days 1 && "
                          "openssl pkcs8 -topk8 -nocrypt -in rsa.key -outform DER -out rsa.p8 && "
                          "openssl req -x509 -nodes -newkey rsa:2048 -keyout other.key "
                          "-out other.pem -subj /CN=recipient -days 1 && "
                          "openssl pkcs8 -topk8 -nocrypt -in other.key -outform DER -out other.p8"))
            << "openssl could not make the keys in " << dir_;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // i * 13 alone repeats every 256 bytes; i / 251 shifts the pattern so that a repeated or lost
    // piece shows. Byte 0 is 0, byte 256 is 0 + 1 = 1, and byte 65536, the first after a 64 KiB
    // piece, is 261 cut to 5.
    Bytes Content(size_t length) const {
        Bytes content(length);
        for (size_t i = 0; i < length; ++i) content[i] = static_cast<uint8_t>(i * 13 + i / 251);
        return content;
    }

    std::string dir_;
};

// Lengths inside one piece, of whole blocks, at the 64 KiB piece and
// across it.
constexpr size_t kLengths[] = {0, 1, 48, 65535, 65536, 70001};

TEST_F(EnvelopeWithOpenssl, OurMessagesOpenWithOpensslCms) {
    for (size_t length : kLengths) {
        SCOPED_TRACE(length);
        const Bytes content = Content(length);
        ASSERT_TRUE(WriteFile(Path("content.bin"), content));
        const Outcome sealed = RunProgram("encrypt " + Path("content.bin") + " " +
                                          Path("ours.der") + " " + Path("rsa.pem"));
        // The files keep their names from one length to the next. ASSERT ends the test when a step
        // fails, so a result left by the previous length is not compared.
        ASSERT_EQ(sealed.status, 0) << sealed.output;
        EXPECT_NE(sealed.output.find("recipient 1: CN=recipient"), std::string::npos)
            << sealed.output;
        ASSERT_TRUE(Shell(dir_,
                          "openssl cms -decrypt -binary -inform DER -in ours.der -inkey rsa.key "
                          "-recip rsa.pem -out opened.bin"));
        // For length 0 the file must exist and be empty: a missing file does not equal empty
        // content.
        EXPECT_EQ(ReadFile(Path("opened.bin")), content);
        // And the program itself opens it.
        const Outcome opened = RunProgram("decrypt " + Path("ours.der") + " " + Path("back.bin") +
                                          " " + Path("rsa.pem") + " " + Path("rsa.p8"));
        ASSERT_EQ(opened.status, 0) << opened.output;
        EXPECT_EQ(ReadFile(Path("back.bin")), content);
    }
}

TEST_F(EnvelopeWithOpenssl, OpensslMessagesOpenInTheProgram) {
    struct Row {
        const char* cipher;
        const char* form;
        const char* name;
    } rows[] = {{"-aes256", "DER", "AES-256-CBC"},
                {"-des3", "DER", "Triple-DES-CBC"},
                {"-aes128", "PEM", "AES-128-CBC"}};
    for (const Row& row : rows) {
        // 65536 ends exactly at the piece, and 70001 leaves 4465 bytes for a second one.
        for (size_t length : {size_t{1}, size_t{65536}, size_t{70001}}) {
            SCOPED_TRACE(std::string(row.cipher) + " " + std::to_string(length));
            const Bytes content = Content(length);
            ASSERT_TRUE(WriteFile(Path("content.bin"), content));
            // Without -binary openssl would turn line feeds into CR LF before encrypting, and the
            // content has them: byte 178 is 2314 cut to 10. The opened file would then differ from
            // what was written.
            ASSERT_TRUE(Shell(dir_, std::string("openssl cms -encrypt -binary ") + row.cipher +
                                        " -in content.bin -outform " + row.form +
                                        " -out theirs.msg rsa.pem"));
            // The command is the same for DER and PEM; the program has to tell the two forms apart
            // itself.
            const Outcome opened =
                RunProgram("decrypt " + Path("theirs.msg") + " " + Path("opened.bin") + " " +
                           Path("rsa.pem") + " " + Path("rsa.p8"));
            ASSERT_EQ(opened.status, 0) << opened.output;
            EXPECT_NE(opened.output.find(std::string("cipher: ") + row.name), std::string::npos)
                << opened.output;
            EXPECT_EQ(ReadFile(Path("opened.bin")), content);
        }
    }
}

// A certificate the message does not name, or the named one with another
// key: not for this key, and no content written.
TEST_F(EnvelopeWithOpenssl, AnotherKeyOpensNothing) {
    ASSERT_TRUE(WriteFile(Path("content.bin"), Content(100)));
    ASSERT_EQ(RunProgram("encrypt " + Path("content.bin") + " " + Path("ours.der") + " " +
                         Path("rsa.pem"))
                  .status,
              0);
    // The other certificate names another serial: no entry matches.
    Outcome opened = RunProgram("decrypt " + Path("ours.der") + " " + Path("none.bin") + " " +
                                Path("other.pem") + " " + Path("other.p8"));
    // Status 1 means the message did not open for this key; bad arguments give 2, as
    // BadArgumentsAreErrors checks.
    EXPECT_EQ(opened.status, 1) << opened.output;
    EXPECT_NE(opened.output.find("not for this key"), std::string::npos) << opened.output;
    // The right entry with the other key: the key transport refuses.
    opened = RunProgram("decrypt " + Path("ours.der") + " " + Path("none.bin") + " " +
                        Path("rsa.pem") + " " + Path("other.p8"));
    EXPECT_EQ(opened.status, 1) << opened.output;
    // Both attempts name the same output, so this one check covers them both.
    EXPECT_FALSE(ReadFile(Path("none.bin"))) << "no content written";
}

// On the base fixture, so it runs without openssl too. The first four have the wrong number of
// arguments; the last has the right number but an input that does not exist, and ends with 2 as
// well.
TEST_F(EnvelopeProgram, BadArgumentsAreErrors) {
    for (const char* arguments :
         {"", "encrypt only-two", "decrypt a b c", "--demo extra", "encrypt /nonexistent out x"}) {
        SCOPED_TRACE(arguments);
        const Outcome run = RunProgram(arguments);
        EXPECT_EQ(run.status, 2) << run.output;
    }
}

}  // namespace
}  // namespace qmk::test
