// qmk-verify-cms on `openssl cms -sign` messages of RSA and EC signers: the
// key kind of the signer's certificate chooses the check; the output and
// exit status are those of the DSTU 4145 road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

// Runs one openssl command with stderr joined to stdout, so its complaint appears in the failure
// text. A non-zero exit is a non-fatal failure: the caller goes on, and later steps then fail on
// the file that was not made.
std::string Openssl(const std::string& args) {
    std::string output;
    EXPECT_EQ(RunCommand("openssl " + args + " 2>&1", &output), 0) << args << "\n" << output;
    return output;
}

TEST(VerifyCmsProgramIntl, RSAAndECSigners) {
    const std::string program = std::string(QMK_BINARY_DIR) + "/examples/qmk-verify-cms";
    if (!ReadFile(program)) GTEST_SKIP() << program << " is not built";
    if (!HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    const std::string d = TempDir("verify-cms-intl");
    const std::string text = "a document signed by openssl\n";
    ASSERT_TRUE(WriteFile(d + "/data.txt", std::vector<uint8_t>(text.begin(), text.end())));
    for (const char* key : {"rsa", "ec"}) {
        // The curve option travels inside this string because it is pasted straight after -newkey,
        // where "ec" must come first.
        const std::string keygen =
            std::string(key) == "rsa" ? "rsa:2048" : "ec -pkeyopt ec_paramgen_curve:P-384";
        Openssl("req -x509 -newkey " + keygen + " -nodes -keyout " + d + "/" + key +
                ".key -subj /CN=" + key + " -days 30 -out " + d + "/" + key + ".pem");
        // The part both signing commands share. Without -binary openssl would turn the line feed
        // into CR LF before hashing, and the detached messages would not match data.txt.
        const std::string sign = "cms -sign -binary -in " + d + "/data.txt -signer " + d + "/" +
                                 key + ".pem -inkey " + d + "/" + key + ".key -outform DER";
        // -nodetach puts the content into the message, and the signature covers the signed
        // attributes.
        Openssl(sign + " -md sha256 -nodetach -out " + d + "/" + key + "_attached.der");
        // With -noattr the signature covers the content itself, and the content stays outside, so
        // the check must be given data.txt.
        Openssl(sign + " -md sha512 -noattr -out " + d + "/" + key + "_detached.der");
    }
    // One letter differs and the length is equal, so the content's bytes alone can make the check
    // fail.
    const std::string changed = "a document signed by openssk\n";
    ASSERT_TRUE(
        WriteFile(d + "/changed.txt", std::vector<uint8_t>(changed.begin(), changed.end())));

    // Status 0 means a valid signature, 1 a check that ran and failed, 2 a check that could not be
    // carried out, as with an RSA signature and an EC key.
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* says;
    } rows[] = {
        {"RSA, attached, signed attributes", d + "/rsa_attached.der", 0,
         "signer 1 signature: valid"},
        {"RSA, detached, no signed attributes", d + "/rsa_detached.der " + d + "/data.txt", 0,
         "signer 1 signature: valid"},
        {"EC, attached", d + "/ec_attached.der", 0, "signer 1 signature: valid"},
        {"EC, detached", d + "/ec_detached.der " + d + "/data.txt", 0, "signer 1 signature: valid"},
        {"EC, detached, another content", d + "/ec_detached.der " + d + "/changed.txt", 1,
         "signer 1 signature: invalid"},
        {"RSA, detached, another content", d + "/rsa_detached.der " + d + "/changed.txt", 1,
         "signer 1 signature: invalid"},
        {"RSA signer checked with the EC certificate",
         d + "/rsa_attached.der --cert " + d + "/ec.pem", 2, "verifying the signature: result 259"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string output;
        EXPECT_EQ(RunCommand(program + " " + row.args + " 2>&1", &output), row.status) << output;
        EXPECT_NE(output.find(row.says), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace qmk::test
