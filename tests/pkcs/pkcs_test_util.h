// Helpers of the PKCS structure tests: keys and files written once per run
// by openssl, what `openssl asn1parse` shows of them, and small readers of
// the structures' fields.
#ifndef QMK_TESTS_PKCS_UTIL_H
#define QMK_TESTS_PKCS_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "qmk/ids.h"
#include "qmk/pkcs.h"
#include "support/test_support.h"

// Make, TypeOf, DerOf and DecodeAll of the structure tests.
#include "../structures/x509_test_util.h"

namespace qmk::test {

// One line of `openssl asn1parse`: offset, depth, type and value text (the
// hex of a [HEX DUMP], the hex of an INTEGER, the name of an OBJECT).
struct ParsedLine {
    size_t offset = 0;
    int depth = 0;
    std::string type;
    std::string value;
};

inline std::vector<ParsedLine> Asn1Parse(const std::string& file, const std::string& options = "") {
    std::string text;
    EXPECT_EQ(RunCommand("openssl asn1parse -inform DER " + options + " -in " + file, &text), 0);
    static const std::regex line(
        R"(^\s*(\d+):d=(\d+)\s+hl=\s*\d+\s+l=\s*\d+\s+(?:prim|cons):\s*([^:]*?)\s*(?::(.*))?$)");
    std::vector<ParsedLine> lines;
    std::istringstream in(text);
    for (std::string row; std::getline(in, row);) {
        std::smatch m;
        if (!std::regex_match(row, m, line)) continue;
        ParsedLine parsed{std::stoul(m[1].str()), std::stoi(m[2].str()), m[3].str(), m[4].str()};
        const std::string dump = "[HEX DUMP]";
        if (parsed.type.size() > dump.size() &&
            parsed.type.compare(parsed.type.size() - dump.size(), dump.size(), dump) == 0) {
            parsed.type.resize(parsed.type.size() - dump.size());
            while (!parsed.type.empty() && parsed.type.back() == ' ') parsed.type.pop_back();
        } else if (parsed.type == "OCTET STRING") {
            // Printable octets are shown as text: their hex, as a dump shows it.
            static const char kDigits[] = "0123456789ABCDEF";
            std::string hex;
            for (unsigned char ch : parsed.value) {
                hex += kDigits[ch >> 4];
                hex += kDigits[ch & 0x0F];
            }
            parsed.value = hex;
        }
        lines.push_back(parsed);
    }
    return lines;
}

// The values of the lines of `type`, in file order.
inline std::vector<std::string> ValuesOf(const std::vector<ParsedLine>& lines,
                                         const std::string& type) {
    std::vector<std::string> values;
    for (const ParsedLine& l : lines)
        if (l.type == type) values.push_back(l.value);
    return values;
}

// Dotted text of the object names asn1parse prints in these files.
inline std::string OidOfName(const std::string& name) {
    static const std::map<std::string, std::string> names = {
        {"rsaEncryption", "1.2.840.113549.1.1.1"},
        {"id-ecPublicKey", "1.2.840.10045.2.1"},
        {"prime256v1", "1.2.840.10045.3.1.7"},
        {"ED25519", "1.3.101.112"},
        {"PBES2", "1.2.840.113549.1.5.13"},
        {"PBKDF2", "1.2.840.113549.1.5.12"},
        {"hmacWithSHA256", "1.2.840.113549.2.9"},
        {"des-ede3-cbc", "1.2.840.113549.3.7"},
        {"aes-256-cbc", "2.16.840.1.101.3.4.1.42"},
        {"pkcs7-data", "1.2.840.113549.1.7.1"},
        {"pkcs7-encryptedData", "1.2.840.113549.1.7.6"},
        {"pkcs8ShroudedKeyBag", "1.2.840.113549.1.12.10.1.2"},
        {"certBag", "1.2.840.113549.1.12.10.1.3"},
        {"pbeWithSHA1And3-KeyTripleDES-CBC", "1.2.840.113549.1.12.1.3"},
        {"friendlyName", "1.2.840.113549.1.9.20"},
        {"localKeyID", "1.2.840.113549.1.9.21"},
        {"sha1", "1.3.14.3.2.26"},
        {"sha256", "2.16.840.1.101.3.4.2.1"},
    };
    auto it = names.find(name);
    EXPECT_NE(it, names.end()) << "no identifier known for " << name;
    return it == names.end() ? std::string() : it->second;
}

// An INTEGER's hex as asn1parse prints it, as an int.
inline int32_t IntOfHex(const std::string& hex) {
    return static_cast<int32_t>(std::stol(hex, nullptr, 16));
}

inline std::string OidOf(IX509Algorithm* algorithm) {
    char text[200] = {};
    int32_t size = sizeof text;
    EXPECT_EQ(algorithm->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

// Bytes of a two-pass getter `get(buf, len)`.
template <class Get>
std::vector<uint8_t> BytesFrom(Get get) {
    uint32_t length = 0;
    EXPECT_EQ(get(static_cast<uint8_t*>(nullptr), &length), QMK_OK);
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ(get(bytes.data(), &length), QMK_OK);
    bytes.resize(length);
    return bytes;
}

// Keys and files written once per run with openssl, in one folder.
class OpensslFiles {
public:
    static const OpensslFiles& Get() {
        static OpensslFiles files;
        return files;
    }

    bool ok = false;
    std::string dir;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::vector<uint8_t> Read(const std::string& name) const {
        auto bytes = ReadFile(Path(name));
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes.value_or(std::vector<uint8_t>{});
    }

private:
    OpensslFiles() {
        dir = TempDir("pkcs-openssl-files");
        const char* commands[] = {
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out rsa.pem",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem",
            "openssl genpkey -algorithm ED25519 -out ed.pem",
            "openssl pkcs8 -topk8 -nocrypt -in rsa.pem -outform DER -out rsa.p8",
            "openssl pkcs8 -topk8 -nocrypt -in ec.pem -outform DER -out ec.p8",
            "openssl pkcs8 -topk8 -nocrypt -in ed.pem -outform DER -out ed.p8",
            "openssl pkcs8 -topk8 -v2 des3 -v2prf hmacWithSHA1 -passout pass:secret -in rsa.pem "
            "-outform DER -out rsa_des3.p8",
            "openssl pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret -in ec.pem -outform DER "
            "-out ec_aes.p8",
            "openssl req -x509 -new -key ec.pem -subj /CN=pkcs -days 30 -out ec.crt",
            "openssl pkcs12 -export -in ec.crt -inkey ec.pem -passout pass:secret -name mykey "
            "-out aes.p12",
            "openssl pkcs12 -export -in ec.crt -inkey ec.pem -passout pass:secret -keypbe "
            "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out des3.p12",
            "openssl pkcs12 -export -in ec.crt -inkey ec.pem -passout pass:secret -nomac -out "
            "nomac.p12",
        };
        ok = true;
        for (const char* command : commands) {
            if (RunCommand("cd " + dir + " && " + command + " 2>/dev/null") != 0) {
                ADD_FAILURE() << "openssl failed: " << command;
                ok = false;
                return;
            }
        }
    }
};

}  // namespace qmk::test

#endif
