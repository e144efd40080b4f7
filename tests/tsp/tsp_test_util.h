// A time-stamping authority run by `openssl ts` for the tests: an RSA or EC
// signer with a self-signed time-stamping certificate, its configuration
// (accuracy, fractional genTime, TSA name, three policies), and the
// requests, responses and texts openssl makes from it.
#ifndef QMK_TESTS_TSP_TEST_UTIL_H
#define QMK_TESTS_TSP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qmk::test {

// The policies the authority answers: the default and two others.
inline constexpr char kTsaDefaultPolicy[] = "1.2.3.99.1";
inline constexpr char kTsaOtherPolicy[] = "1.2.3.99.2";

class OpensslTsa {
public:
    // Makes the key, the certificate and the configuration under `dir`;
    // false (and a test failure) when openssl fails.
    bool Make(const std::string& dir, bool rsa) {
        dir_ = dir;
        const std::string key =
            rsa ? "-newkey rsa:2048" : "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1";
        const std::string made =
            "cd " + dir + " && openssl req -x509 -nodes " + key +
            " -keyout tsa.key -out tsa.pem -days 30 -subj '/O=Test TSA/CN=openssl tsa' "
            "-addext 'extendedKeyUsage=critical,timeStamping' 2>/dev/null && "
            "openssl x509 -in tsa.pem -outform DER -out tsa.der && echo 01 > serial";
        if (RunCommand(made) != 0) {
            ADD_FAILURE() << "openssl could not make the TSA key";
            return false;
        }
        std::ofstream config(dir + "/tsa.cnf");
        config << "[ tsa ]\ndefault_tsa = tsa_config\n"
               << "[ tsa_config ]\nserial = " << dir << "/serial\n"
               << "signer_cert = " << dir << "/tsa.pem\ncerts = " << dir << "/tsa.pem\n"
               << "signer_key = " << dir << "/tsa.key\nsigner_digest = sha256\n"
               << "default_policy = " << kTsaDefaultPolicy << "\n"
               << "other_policies = " << kTsaOtherPolicy << ", 1.2.3.99.3\n"
               << "digests = sha1, sha256, sha512\n"
               << "accuracy = secs:1, millisecs:500, microsecs:100\n"
               << "clock_precision_digits = 3\nordering = no\ntsa_name = yes\n"
               << "ess_cert_id_chain = no\ness_cert_id_alg = sha256\ncrypto_device = builtin\n";
        return static_cast<bool>(config);
    }

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // `openssl ts -query` over `data` with `options`, written to `name`.
    std::vector<uint8_t> Query(const std::string& name, const std::string& options,
                               const std::string& data = "data to stamp\n") {
        std::ofstream(Path("data.txt"), std::ios::binary) << data;
        return Run(
            "openssl ts -query -data " + Path("data.txt") + " " + options + " -out " + Path(name),
            name);
    }
    // `openssl ts -reply` to the query file `query`: the response, or the
    // token alone with `tokenOnly`, written to `name`.
    std::vector<uint8_t> Reply(const std::string& query, const std::string& name,
                               bool tokenOnly = false) {
        return Run("openssl ts -reply -config " + Path("tsa.cnf") + " -queryfile " + Path(query) +
                       (tokenOnly ? " -token_out" : "") + " -out " + Path(name),
                   name);
    }
    // What `openssl ts -query|-reply -in name -text` prints (`-token_in`
    // for a token).
    std::string Text(const std::string& kind, const std::string& name, bool token = false) const {
        std::string out;
        EXPECT_EQ(RunCommand("openssl ts -" + kind + " -in " + Path(name) +
                                 (token ? " -token_in" : "") + " -text 2>&1",
                             &out),
                  0)
            << out;
        return out;
    }

private:
    std::vector<uint8_t> Run(const std::string& command, const std::string& name) {
        std::string log;
        if (RunCommand(command + " 2>&1", &log) != 0) {
            ADD_FAILURE() << command << ": " << log;
            return {};
        }
        auto bytes = ReadFile(Path(name));
        if (!bytes) ADD_FAILURE() << "no file " << name;
        return bytes.value_or(std::vector<uint8_t>{});
    }

    std::string dir_;
};

// An RSA and an EC authority under one folder, made once for a test suite:
//
//   static void SetUpTestSuite() { tsas_ = OpensslTsaPair::Make("name"); }
//   static void TearDownTestSuite() { delete tsas_; }
//
// Make gives null (and a test failure) when openssl cannot make them.
struct OpensslTsaPair {
    OpensslTsa rsa;
    OpensslTsa ec;

    static OpensslTsaPair* Make(const std::string& name) {
        const std::string dir = TempDir(name);
        RunCommand("mkdir -p " + dir + "/rsa " + dir + "/ec");
        auto* pair = new OpensslTsaPair;
        if (pair->rsa.Make(dir + "/rsa", true) && pair->ec.Make(dir + "/ec", false)) return pair;
        delete pair;
        return nullptr;
    }
};

// The value after "label: " on the line that starts with it in openssl's
// text; empty when there is none.
inline std::string TextField(const std::string& text, const std::string& label) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(label + ":", 0) == 0) {
            std::string value = line.substr(label.size() + 1);
            const size_t first = value.find_first_not_of(' ');
            return first == std::string::npos ? std::string() : value.substr(first);
        }
    }
    return {};
}

// The hex dump that follows the "label:" line ("Message data:").
inline std::string TextDump(const std::string& text, const std::string& label) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    size_t from = 0;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (line.rfind(label + ":", 0) == 0) from = lines.size();
    }
    return from == 0 ? std::string() : OpensslDumpHex(lines, from);
}

}  // namespace qmk::test

#endif
