// The typical request of a host, through the three exports and the
// interfaces only: register the providers, read a national certificate and
// its issuer in every input form, take the issuer's DSTU 4145 key and
// verify; then the example program on a sample and on a tampered copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "support/test_support.h"

namespace {

// The offsets below fit only this exact file; if the sample is replaced, each of them has to be
// found again.
constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
// Offsets in the sample: a character of the subject's O value, a byte of
// the signature value, a byte of the public key, the last byte of the outer
// signature algorithm identifier.
constexpr size_t kTbsByte = 145;
constexpr size_t kSignatureByte = 466;
constexpr size_t kKeyByte = 305;
// Changing the last byte gives another identifier of the same length, so the surrounding DER
// lengths stay right and the certificate still decodes.
constexpr size_t kSignatureOidLastByte = 455;

// A separate encoder keeps the input forms independent of the library's own Base64 code. Each
// group of up to three bytes is packed into the top of a 24-bit value and cut into four 6-bit
// indexes; for the single byte 41 the value is 0x410000, the indexes are 16 and 16, and the text
// is "QQ==".
std::string Base64(const std::vector<uint8_t>& data) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < data.size(); i += 3) {
        uint32_t v = uint32_t{data[i]} << 16;
        if (i + 1 < data.size()) v |= uint32_t{data[i + 1]} << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        // No mask is needed for the first index, since the value is below 2^24 and the shift
        // leaves at most 6 bits.
        out += kAlphabet[v >> 18];
        out += kAlphabet[v >> 12 & 63];
        out += i + 1 < data.size() ? kAlphabet[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// PEM armour with body lines of `width` characters (0: one line) ended by `eol`.
std::string Pem(const std::vector<uint8_t>& der, const std::string& label, size_t width,
                const std::string& eol) {
    std::string body = Base64(der);
    std::string out = "-----BEGIN " + label + "-----" + eol;
    // Width 0 turns into a step of the whole body, which gives one pass. An empty body never
    // enters the loop, so the step cannot be 0 inside it, and substr shortens the last line by
    // itself.
    for (size_t at = 0; at < body.size(); at += width == 0 ? body.size() : width)
        out += body.substr(at, width == 0 ? body.size() : width) + eol;
    return out + "-----END " + label + "-----" + eol;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Every test gets its own initialised library with both providers registered, and TearDown fails
// it if the count of live objects differs from the count taken at the start.
class Road : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QmkInitialize(), QMK_OK);
        void* out = nullptr;
        ASSERT_EQ(QmkGetInterface(&out), QMK_OK);
        root_ = static_cast<IQmkFormats*>(out);
        ASSERT_EQ(root_->SetUACSP(national_.Csp()), QMK_OK);
        ASSERT_EQ(root_->SetIntlCSP(intl_.Csp()), QMK_OK);
        // The baseline is taken after the root is obtained and the providers are set, so whatever
        // these add to the count is not reported as a leak.
        ASSERT_EQ(root_->GetObjectCount(&start_), QMK_OK);
    }
    void TearDown() override {
        int32_t live = 0;
        EXPECT_EQ(root_->GetObjectCount(&live), QMK_OK);
        // The count has to be read while root_ is still held, and after the test body has released
        // its own objects.
        EXPECT_EQ(live, start_) << "every object is released";
        // The providers are members of the fixture and are destroyed after TearDown, so the root
        // lets go of them first; then the root is released, and the library is finalised last.
        root_->SetUACSP(nullptr);
        root_->SetIntlCSP(nullptr);
        root_->Release();
        QmkFinalize();
    }

    // A new certificate decoded from `input` (its Decode code in *rc).
    IUACertificate* Decoded(const std::vector<uint8_t>& input, uint32_t* rc) {
        // The caller owns the returned certificate and must release it even when *rc is an error,
        // or the object count in TearDown will not match.
        void* out = nullptr;
        EXPECT_EQ(root_->CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &out),
                  QMK_OK);
        auto* cert = static_cast<IUACertificate*>(out);
        // The buffer only borrows the vector's memory, so it must not go to FreeBuffer; the cast
        // is there because ByteBuffer has no const pointer.
        ByteBuffer in{static_cast<uint32_t>(input.size()), const_cast<uint8_t*>(input.data())};
        *rc = cert->Decode(&in);
        return cert;
    }

    // Verifies `subject` against `issuer` as a host does.
    uint32_t VerifyPair(const std::vector<uint8_t>& subject, const std::vector<uint8_t>& issuer) {
        // Both decodes are expected to succeed, even for changed input. The result is therefore
        // the code of the key extraction if that fails, and otherwise the code of Verify.
        uint32_t rc = 0;
        IUACertificate* s = Decoded(subject, &rc);
        EXPECT_EQ(rc, QMK_OK);
        IUACertificate* i = Decoded(issuer, &rc);
        EXPECT_EQ(rc, QMK_OK);
        uint8_t key[QMK_DSTU_FIELD_BYTES];
        int32_t bits = 0;
        IUADSTU4145Params* params = nullptr;
        rc = i->GetDSTUPublicKey(key, &bits, &params);
        if (rc == QMK_OK) {
            rc = s->Verify(key, 0, params);
            // The parameters come with a reference for the caller, held until Verify has used them
            // and given back only when the extraction succeeded.
            params->Release();
        }
        i->Release();
        s->Release();
        return rc;
    }

    qmk::testing::NationalProvider national_;
    qmk::testing::IntlProvider intl_;
    IQmkFormats* root_ = nullptr;
    int32_t start_ = 0;
};

TEST_F(Road, EveryInputFormVerifiesAndEncodesBackToTheDer) {
    QMK_REQUIRE_SHARED(kSample);
    const std::vector<uint8_t> der = *qmk::test::ReadFile(qmk::test::SharedPath(kSample));
    const struct {
        const char* name;
        std::vector<uint8_t> input;
    } forms[] = {
        {"DER", der},
        {"PEM, LF, 64-character lines", Bytes(Pem(der, "CERTIFICATE", 64, "\n"))},
        {"PEM, CRLF, 80-character lines", Bytes(Pem(der, "CERTIFICATE", 80, "\r\n"))},
        {"PEM, body in one line", Bytes(Pem(der, "CERTIFICATE", 0, "\n"))},
        {"PEM under X509 CERTIFICATE", Bytes(Pem(der, "X509 CERTIFICATE", 64, "\n"))},
        {"bare Base64", Bytes(Base64(der))},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        // The sample is self-signed, so the same bytes serve as subject and issuer; they are still
        // decoded into two separate objects.
        EXPECT_EQ(VerifyPair(form.input, form.input), QMK_OK);
        uint32_t rc = 0;
        // VerifyPair has released its certificates, so the encoding check needs another one.
        IUACertificate* cert = Decoded(form.input, &rc);
        ASSERT_EQ(rc, QMK_OK);
        ByteBuffer out{0, nullptr};
        ASSERT_EQ(cert->Encode(&out), QMK_OK);
        // Encode must return the original DER whichever text form was read; the bytes are copied
        // into a vector and compared before the buffer is freed.
        EXPECT_EQ(std::vector<uint8_t>(out.data, out.data + out.length), der);
        root_->FreeBuffer(&out);
        cert->Release();
    }
}

TEST_F(Road, ChangedBytesDoNotVerify) {
    QMK_REQUIRE_SHARED(kSample);
    const std::vector<uint8_t> der = *qmk::test::ReadFile(qmk::test::SharedPath(kSample));
    const struct {
        const char* name;
        size_t offset;
        // Changing the issuer's copy leaves the subject and its signature intact, so that case
        // tests the key alone.
        bool inIssuer;  // the change is made to the issuer's copy (its key)
        uint32_t code;
    } cases[] = {
        {"a byte of the TBS", kTbsByte, false, QMK_E_PROVIDER},
        {"a byte of the signature", kSignatureByte, false, QMK_E_PROVIDER},
        {"a byte of the issuer's key", kKeyByte, true, QMK_E_PROVIDER},
        {"a foreign signature identifier", kSignatureOidLastByte, false, QMK_E_ENCODING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> changed = der;
        // Flipping one bit changes the value but not the size, so the offsets and DER lengths
        // still hold. Each case starts from a new copy of the sample, and the changes do not add
        // up.
        changed[c.offset] ^= 0x02;
        // The log belongs to the fixture and outlives a single case, so it is emptied first;
        // otherwise calls from earlier cases would break the check for an empty log.
        national_.Log().Clear();
        national_.Log().SetRecording(true);
        EXPECT_EQ(c.inIssuer ? VerifyPair(der, changed) : VerifyPair(changed, der), c.code);
        national_.Log().SetRecording(false);
        if (c.code == QMK_E_ENCODING) {
            // The code alone would not show when the refusal happened; the empty log shows that it
            // came before the national provider was asked for anything.
            EXPECT_TRUE(national_.Log().Calls().empty()) << "no provider call";
        }
    }
}

// The program runs as a process of its own, so this test needs neither the fixture nor an
// initialised library.
TEST(VerifyCertProgram, ValidSampleAndTamperedCopy) {
    QMK_REQUIRE_SHARED(kSample);
    const std::string program = std::string(QMK_BINARY_DIR) + "/examples/qmk-verify-cert";
    if (!qmk::test::ReadFile(program)) GTEST_SKIP() << program << " is not built";
    std::string output;
    EXPECT_EQ(qmk::test::RunCommand(program + " " + qmk::test::SharedPath(kSample), &output), 0);
    EXPECT_NE(output.find("signature: valid"), std::string::npos) << output;
    // Only the start of the serial is matched; more digits may follow.
    EXPECT_NE(output.find("serial:   5F14F000"), std::string::npos) << output;

    std::vector<uint8_t> tampered = *qmk::test::ReadFile(qmk::test::SharedPath(kSample));
    // One bit of the signature value is changed, so the file keeps its structure and the program
    // should reach the verification and report an invalid signature instead of a decoding error.
    tampered[kSignatureByte] ^= 0x01;
    const std::string path = qmk::test::TempDir("verify-cert") + "/tampered.cer";
    ASSERT_TRUE(qmk::test::WriteFile(path, tampered));
    // Emptied so that the search below cannot match text from the previous run.
    output.clear();
    // The untouched sample is given as a second argument here, and an invalid signature must show
    // in the exit code, 1, as well as in the text.
    EXPECT_EQ(
        qmk::test::RunCommand(program + " " + path + " " + qmk::test::SharedPath(kSample), &output),
        1);
    EXPECT_NE(output.find("signature: invalid"), std::string::npos) << output;

    output.clear();
    EXPECT_EQ(qmk::test::RunCommand(program + " --demo", &output), 0);
    // "signature: valid" is not contained in "signature: invalid", so this search cannot pass on a
    // failed verification.
    EXPECT_NE(output.find("signature: valid"), std::string::npos) << output;
}

}  // namespace
