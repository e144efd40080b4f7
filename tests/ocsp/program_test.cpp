// qmk-ocsp: the demo, and requests it writes that `openssl ocsp -index`
// answers, checked back with the status, the nonce and the responder.
#include <gtest/gtest.h>

#include <string>

#include "ocsp/ocsp_test_util.h"
#include "support/test_support.h"

namespace qmk {
namespace {

// The qmk-ocsp example is run as a child process and judged by its exit status and by pieces of
// its printed text. The demo test needs no other tool. The table test makes a CA once, then for
// each row lets the program write a request, lets openssl answer it, and lets the program check
// the answer. The rows share one directory, so each overwrites the request and response of the row
// before.
const std::string kProgram = std::string(QMK_BINARY_DIR) + "/examples/qmk-ocsp";

// The program's exit status and what it printed.
int RunProgram(const std::string& arguments, std::string* output) {
    // Callers reuse one string for several runs; emptying it keeps text of an earlier run from
    // satisfying a later search.
    output->clear();
    return test::RunCommand(kProgram + " " + arguments + " 2>&1", output);
}

TEST(OcspProgram, DemoChecksItsOwnAnswer) {
    std::string output;
    EXPECT_EQ(RunProgram("--demo", &output), 0) << output;
    for (const char* line : {"hash:     GOST 34.311", "signature: valid", "nonce: matches",
                             "(matches the request)", "times: current", "status: good"}) {
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    // Without arguments the exit status is 2, which keeps wrong usage apart from the 1 that a
    // failed check gives.
    EXPECT_EQ(RunProgram("", &output), 2);
    EXPECT_NE(output.find("usage:"), std::string::npos);
}

class OcspProgramOpenssl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::MakeOcspPki("ocsp_program", test::PkiKey::kRsa, &pki_));
    }
    // openssl's answer to `request`, signed by the CA from the index.
    bool Answer(const std::string& request, const std::string& response) {
        // The CA certificate is both issuer and signer here, and -ndays 1 makes openssl write a
        // nextUpdate.
        return test::Run("openssl ocsp -index " + pki_.File("index.txt") + " -rsigner " +
                         pki_.File("ca.crt") + " -rkey " + pki_.File("ca.key") + " -CA " +
                         pki_.File("ca.crt") + " -reqin " + pki_.File(request) + " -ndays 1" +
                         " -respout " + pki_.File(response));
    }
    test::OcspPki pki_;
};

struct ProgramRow {
    const char* name;
    const char* leaf;
    const char* responder;  // the certificate the check trusts as responder
    bool otherNonce;        // the response answers another request
    int exit;
    const char* lines[2];
};

// Exit 0 needs everything to hold: `other_nonce` has a good status and still exits 1.
// `other_responder` passes the leaf's certificate, so both the signature and the responder id
// fail.
const ProgramRow kRows[] = {
    {"good", "good", "ca", false, 0, {"status: good", "signature: valid"}},
    {"revoked", "revoked", "ca", false, 1, {"status: revoked", "reason: 1"}},
    {"unknown", "unknown", "ca", false, 1, {"status: unknown", "nonce: matches"}},
    {"other_responder", "good", "good", false, 1, {"signature: invalid", "(does not match)"}},
    {"other_nonce", "good", "ca", true, 1, {"nonce: differs", "status: good"}},
};

TEST_F(OcspProgramOpenssl, RequestsAnsweredByOpensslAreChecked) {
    for (const ProgramRow& row : kRows) {
        SCOPED_TRACE(row.name);
        std::string output;
        const std::string leaf = pki_.File(std::string(row.leaf) + ".crt");
        ASSERT_EQ(
            RunProgram("request " + leaf + " " + pki_.File("ca.crt") + " " + pki_.File("req.der"),
                       &output),
            0)
            << output;
        EXPECT_NE(output.find("hash:     SHA-1"), std::string::npos) << output;
        std::string answered = "req.der";
        // The second request is for the same certificate but has its own nonce. Its answer is
        // checked against req.der, so the status is still found while the nonce differs.
        if (row.otherNonce) {
            ASSERT_EQ(RunProgram("request " + leaf + " " + pki_.File("ca.crt") + " " +
                                     pki_.File("other.der"),
                                 &output),
                      0);
            answered = "other.der";
        }
        ASSERT_TRUE(Answer(answered, "resp.der"));
        // The arguments are the response, the request it should answer, and the responder's
        // certificate.
        EXPECT_EQ(RunProgram("check " + pki_.File("resp.der") + " " + pki_.File("req.der") + " " +
                                 pki_.File(std::string(row.responder) + ".crt"),
                             &output),
                  row.exit)
            << output;
        for (const char* line : row.lines) {
            EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
        }
    }
}

}  // namespace
}  // namespace qmk
