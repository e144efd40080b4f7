// qmk-request as a host runs it: the demo, a request openssl wrote, a
// tampered copy of it, and an input that is no request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace {

std::string Program() {
    return std::string(QMK_BINARY_DIR) + "/examples/qmk-request";
}

TEST(RequestProgram, DemoChecksItsRequestAndTheCertificateIssuedFromIt) {
    if (!qmk::test::ReadFile(Program())) GTEST_SKIP() << Program() << " is not built";
    std::string output;
    EXPECT_EQ(qmk::test::RunCommand(Program() + " --demo", &output), 0) << output;
    for (const char* shown : {"key kind: DSTU 4145", "requested extensions: 2",
                              "2.5.29.15 (critical)", "signature: valid", "certificate: valid"}) {
        EXPECT_NE(output.find(shown), std::string::npos) << shown << "\n" << output;
    }
}

TEST(RequestProgram, OpensslRequestValidTamperedInvalidGarbageAnError) {
    if (!qmk::test::ReadFile(Program())) GTEST_SKIP() << Program() << " is not built";
    if (!qmk::test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
    const std::string dir = qmk::test::TempDir("request-program");
    std::string output;
    // Error output is joined in so that a failure shows openssl's own message. The request carries
    // an extension and a P-256 key, which the program must report as ECDSA.
    ASSERT_EQ(qmk::test::RunCommand("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                    "-nodes -keyout " + dir + "/key.pem -subj \"/O=QMK Test/CN=EC host\" "
                                    "-addext keyUsage=digitalSignature -outform DER -out " +
                                    dir + "/req.der 2>&1", &output),
              0)
        << output;
    // Emptied before each run, so that text found afterwards cannot come from an earlier command.
    output.clear();
    EXPECT_EQ(qmk::test::RunCommand(Program() + " check " + dir + "/req.der", &output), 0) << output;
    EXPECT_NE(output.find("key kind: ECDSA"), std::string::npos) << output;
    EXPECT_NE(output.find("signature: valid"), std::string::npos) << output;

    std::vector<uint8_t> der = *qmk::test::ReadFile(dir + "/req.der");
    const std::string cn = "EC host";
    // Finds the common name inside the encoded subject. Flipping the lowest bit of its first byte
    // turns E (0x45) into D (0x44): lengths and tags stay as they were, so the request still
    // parses and only the signature over it stops matching.
    auto at = std::search(der.begin(), der.end(), cn.begin(), cn.end());
    // The search must have found the name before the byte is changed, since the end iterator must
    // not be dereferenced.
    ASSERT_NE(at, der.end());
    *at ^= 0x01;
    ASSERT_TRUE(qmk::test::WriteFile(dir + "/tampered.der", der));
    output.clear();
    // A request that can be read but fails its signature gives 1, apart from the 2 for input that
    // is no request.
    EXPECT_EQ(qmk::test::RunCommand(Program() + " check " + dir + "/tampered.der", &output), 1)
        << output;
    EXPECT_NE(output.find("signature: invalid"), std::string::npos) << output;

    // The first byte, n, is not the SEQUENCE tag that opens a DER request, so no signature is
    // reached.
    ASSERT_TRUE(qmk::test::WriteFile(dir + "/garbage.txt", {'n', 'o', '!'}));
    output.clear();
    EXPECT_EQ(qmk::test::RunCommand(Program() + " check " + dir + "/garbage.txt 2>&1", &output), 2)
        << output;
}

}  // namespace
