// qmk-tsp as a host runs it: the demo, and the road through openssl: a
// request the program writes is answered by `openssl ts -reply`, and the
// answer is checked against the request and the file, also against another
// file, another request and a refused answer.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_support.h"
#include "tsp/tsp_test_util.h"

namespace qmk::test {
namespace {

struct Outcome {
    int status;
    std::string output;
};

Outcome RunTsp(const std::string& arguments) {
    Outcome run;
    run.status = RunCommand(std::string(QMK_BINARY_DIR) + "/examples/qmk-tsp " + arguments +
                                " 2>&1",
                            &run.output);
    return run;
}

bool Has(const Outcome& run, const std::string& line) {
    return run.output.find(line) != std::string::npos;
}

TEST(TspProgramTest, DemoStampsAFileAndPassesEveryCheck) {
    const Outcome run = RunTsp("--demo");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"status: granted", "content: TSTInfo", "imprint: GOST 34.311",
                             "the file's, as asked", "nonce: matches", "signature: valid",
                             "result: every check passed"})
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
}

TEST(TspProgramTest, AnswersOfOpensslAreCheckedAgainstRequestAndFile) {
    OpensslTsa tsa;
    ASSERT_TRUE(tsa.Make(TempDir("tsp-program"), true));
    std::ofstream(tsa.Path("document.txt"), std::ios::binary) << "the stamped document\n";
    std::ofstream(tsa.Path("other.txt"), std::ios::binary) << "another document\n";

    Outcome run = RunTsp("query --sha256 " + tsa.Path("document.txt") + " " + tsa.Path("q.tsq"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "imprint:  SHA-256")) << run.output;
    // openssl reads the request as the program wrote it.
    const std::string text = tsa.Text("query", "q.tsq");
    EXPECT_EQ(TextField(text, "Hash Algorithm"), "sha256");
    EXPECT_EQ(TextField(text, "Certificate required"), "yes");
    tsa.Reply("q.tsq", "r.tsr");
    run = RunTsp("check " + tsa.Path("r.tsr") + " " + tsa.Path("q.tsq") + " " +
                 tsa.Path("document.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Has(run, "signature: valid")) << run.output;
    EXPECT_TRUE(Has(run, "nonce: matches")) << run.output;
    EXPECT_TRUE(Has(run, "tsa: O=Test TSA;CN=openssl tsa")) << run.output;
    // The TSA's certificate given from outside gives the same answer.
    run = RunTsp("check " + tsa.Path("r.tsr") + " " + tsa.Path("q.tsq") + " " +
                 tsa.Path("document.txt") + " --cert " + tsa.Path("tsa.pem"));
    EXPECT_EQ(run.status, 0) << run.output;

    // Another file: the imprint is not its hash.
    run = RunTsp("check " + tsa.Path("r.tsr") + " " + tsa.Path("q.tsq") + " " +
                 tsa.Path("other.txt"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "not the file's as asked")) << run.output;
    // Another request over the same file: its nonce does not come back.
    ASSERT_EQ(RunTsp("query --sha256 " + tsa.Path("document.txt") + " " + tsa.Path("q2.tsq"))
                  .status,
              0);
    run = RunTsp("check " + tsa.Path("r.tsr") + " " + tsa.Path("q2.tsq") + " " +
                 tsa.Path("document.txt"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "nonce: differs")) << run.output;

    // openssl's TSA has no GOST 34.311: it refuses, and the program says so.
    ASSERT_EQ(RunTsp("query " + tsa.Path("document.txt") + " " + tsa.Path("g.tsq")).status, 0);
    tsa.Reply("g.tsq", "g.tsr");
    run = RunTsp("check " + tsa.Path("g.tsr") + " " + tsa.Path("g.tsq") + " " +
                 tsa.Path("document.txt"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Has(run, "status: 2 (refused")) << run.output;
    EXPECT_TRUE(Has(run, "Message digest algorithm is not supported.")) << run.output;

    EXPECT_EQ(RunTsp("query").status, 2);
}

}  // namespace
}  // namespace qmk::test
