// Helpers of the PKCS #12 file tests.
#ifndef QMK_TESTS_KEYSTORE_PFX_TEST_UTIL_H
#define QMK_TESTS_KEYSTORE_PFX_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "qmk/national_certs.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::national::pfx_test {

using Bytes = std::vector<uint8_t>;

inline ByteBuffer View(const Bytes& bytes) {
    return ByteBuffer{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
}

inline Bytes Take(ByteBuffer* buffer) {
    Bytes bytes(buffer->data, buffer->data + buffer->length);
    frame::FreeBuffer(buffer);
    return bytes;
}

inline Bytes DerOf(IUAType* object) {
    ByteBuffer out{};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    return Take(&out);
}

// Files openssl writes once for the tests of this folder: an EC key, its
// self-signed certificate (with a subject key identifier) and the
// PKCS #12 file of both under Triple-DES with the SHA-1 MAC, and with
// -legacy (an RC2-40 certificate safe).
struct OpensslPfxFiles {
    static const OpensslPfxFiles& Get() {
        static const OpensslPfxFiles files;
        return files;
    }
    bool ok = false;
    std::string dir;
    Bytes Read(const std::string& name) const {
        return test::ReadFile(dir + "/" + name).value_or(Bytes{});
    }

private:
    OpensslPfxFiles() {
        if (!test::HaveOpenSsl()) return;
        dir = test::TempDir("pfx-bag-openssl");
        const char* commands[] = {
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem",
            "openssl pkcs8 -topk8 -nocrypt -in ec.pem -outform DER -out ec.p8",
            "openssl req -x509 -new -key ec.pem -subj /CN=bags -days 30 -out ec.crt",
            "openssl x509 -in ec.crt -outform DER -out ec.der",
            "openssl pkcs12 -export -in ec.crt -inkey ec.pem -passout pass:secret -keypbe "
            "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out des3.p12",
            "openssl pkcs12 -export -legacy -in ec.crt -inkey ec.pem -passout pass:secret -out "
            "rc2.p12",
        };
        for (const char* command : commands)
            if (test::RunCommand("cd " + dir + " && " + command + " 2>/dev/null") != 0) return;
        ok = true;
    }
};

}  // namespace qmk::national::pfx_test

#endif
