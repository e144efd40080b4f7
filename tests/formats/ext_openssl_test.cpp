// The private-key usage period, qualified statements and subject directory
// attributes in certificates openssl makes: raw DER values that openssl
// asn1parse writes, put into a certificate by openssl x509 -extfile, read
// back as typed objects (through the certificate's typed getters too) and
// re-encoded byte for byte; and a certificate carrying the library's own
// values, which openssl x509 -text prints with the same bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "national/certs/certificate.h"
#include "national/certs/key_usage_period.h"
#include "national/certs/qc_statements.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/ext_test_support.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"

namespace qmk::test::ext {
namespace {

using namespace qmk::national;

// The three values as openssl asn1parse -genconf builds them.
constexpr const char* kValuesConfig = R"(asn1=SEQUENCE:qcs
[qcs]
s1=SEQUENCE:national
s2=SEQUENCE:compliance
s3=SEQUENCE:limit
s4=SEQUENCE:sscd
s5=SEQUENCE:type
s6=SEQUENCE:semantics
[national]
id=OID:1.2.804.2.1.1.1.2.1
[compliance]
id=OID:0.4.0.1862.1.1
[limit]
id=OID:0.4.0.1862.1.2
info=SEQUENCE:money
[money]
currency=PRINTABLESTRING:UAH
amount=INTEGER:1000
exponent=INTEGER:2
[sscd]
id=OID:0.4.0.1862.1.4
[type]
id=OID:0.4.0.1862.1.6
info=SEQUENCE:qctype
[qctype]
t=OID:0.4.0.1862.1.6.1
[semantics]
id=OID:1.3.6.1.5.5.7.11.2
info=SEQUENCE:semanticsinfo
[semanticsinfo]
s=OID:0.4.0.194121.1.1
)";
// Each attribute is a SEQUENCE of an identifier and a SET with one string. The strings mix
// NumericString and PrintableString so that the getters are tried on both, and "Kyiv" is in Latin
// so that reading it back shows the change to Cyrillic.
constexpr const char* kDirAttrsConfig = R"(asn1=SEQUENCE:attrs
[attrs]
a1=SEQUENCE:drfo
a2=SEQUENCE:edrpou
a3=SEQUENCE:latin
a4=SEQUENCE:unzr
[drfo]
t=OID:1.2.804.2.1.1.1.11.1.4.1.1
v=SET:drfov
[drfov]
s=NUMERICSTRING:12345678
[edrpou]
t=OID:1.2.804.2.1.1.1.11.1.4.2.1
v=SET:edrpouv
[edrpouv]
s=PRINTABLESTRING:Kyiv
[latin]
t=OID:1.2.804.2.1.1.1.11.1.4.5.1
v=SET:latinv
[latinv]
s=PRINTABLESTRING:Test Name
[unzr]
t=OID:1.2.804.2.1.1.1.11.1.4.11.1
v=SET:unzrv
[unzrv]
s=PRINTABLESTRING:19900101-12345
)";
// EXPLICIT wraps each time in a context tag of its own and keeps the GeneralizedTime tag inside.
constexpr const char* kPeriodConfig = R"(asn1=SEQUENCE:period
[period]
notBefore=EXPLICIT:0,GENTIME:20240101000000Z
notAfter=EXPLICIT:1,GENTIME:20260101123456Z
)";

// Runs a command that must succeed and returns what it printed. A failure is recorded with the
// command and its output but does not stop the caller, so callers test the files they need.
std::string Shell(const std::string& command) {
    std::string out;
    EXPECT_EQ(RunCommand(command, &out), 0) << command << "\n" << out;
    return out;
}

// Splits at line feeds and drops them. A last line without a line feed still counts, and an empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The hex dump openssl -certopt ext_dump prints under the line that names
// the extension.
std::string PrintedDump(const std::string& text, const std::string& name) {
    // The first line that contains the name is taken, and the dump is read from the line after it.
    // When no line matches, the returned sentence cannot equal a hex string, so the comparison
    // fails with a readable reason.
    const std::vector<std::string> lines = Lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(name) != std::string::npos) return OpensslDumpHex(lines, i + 1);
    }
    return "(openssl prints no " + name + ")";
}

// Each test gets its own directory with a P-256 key and a certificate request. Genconf makes
// extension values there, Certificate puts three of them into c.der, and Text prints that file, so
// Text must come after Certificate.
class OpensslValues : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before dir_ is set, so TearDown then finds an empty name and removes
        // nothing.
        if (RunCommand("openssl version >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "openssl is not installed";
        }
        dir_ = TempDir("formats_openssl");
        // Each command runs in a new shell, which forgets the directory of the one before, so this
        // prefix goes in front of every one that uses relative names.
        cd_ = "cd " + dir_ + " && ";
        Shell(cd_ +
              "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
              "k.pem -subj /CN=Test/C=UA -out r.pem 2>&1");
    }
    void TearDown() override {
        if (!dir_.empty()) RunCommand("rm -rf " + dir_);
    }
    // Compiles a configuration into DER and returns the bytes of the file. If openssl fails or
    // writes nothing, the result is empty, which the test checks before using it.
    Bytes Genconf(const std::string& name, const char* config) {
        EXPECT_TRUE(WriteFile(dir_ + "/" + name + ".cnf", Ascii(config)));
        Shell(cd_ + "openssl asn1parse -genconf " + name + ".cnf -out " + name +
              ".der -noout 2>&1");
        return ReadFile(dir_ + "/" + name + ".der").value_or(Bytes{});
    }
    // A certificate with the three values as raw DER extensions.
    Bytes Certificate(const Bytes& qc, const Bytes& dirAttrs, const Bytes& period) {
        // With the DER: form openssl takes the hex digits as the extension's value and does not
        // build or check it, so the certificate carries exactly the bytes given. Each extension is
        // on a line of its own, named by its dotted identifier.
        const std::string ext = "1.3.6.1.5.5.7.1.3=DER:" + ToHex(qc) +
                                "\n2.5.29.9=DER:" + ToHex(dirAttrs) +
                                "\n2.5.29.16=DER:" + ToHex(period) + "\n";
        EXPECT_TRUE(WriteFile(dir_ + "/ext.cnf", Ascii(ext)));
        // The request is signed with its own key, so the certificate is self-signed and needs no
        // authority.
        Shell(cd_ +
              "openssl x509 -req -in r.pem -key k.pem -days 30 -extfile ext.cnf -outform DER "
              "-out c.der 2>&1");
        return ReadFile(dir_ + "/c.der").value_or(Bytes{});
    }
    // ext_dump makes openssl print, as a hex dump, extensions it has no printed form for;
    // PrintedDump reads those dumps.
    std::string Text() {
        return Shell(cd_ + "openssl x509 -inform DER -in c.der -noout -text -certopt ext_dump");
    }

    LiveObjectGuard live_;
    std::string dir_;
    std::string cd_;
};

TEST_F(OpensslValues, OpensslCertificateValuesReadTyped) {
    const Bytes qc = Genconf("qc", kValuesConfig);
    const Bytes dirAttrs = Genconf("sda", kDirAttrsConfig);
    const Bytes period = Genconf("period", kPeriodConfig);
    // An empty value would still produce an extension line, so failures of the generator are
    // stopped here.
    ASSERT_FALSE(qc.empty() || dirAttrs.empty() || period.empty());
    const Bytes cert = Certificate(qc, dirAttrs, period);
    ASSERT_FALSE(cert.empty());
    const std::vector<FoundExtension> all = ExtensionsOf(cert);
    // Comparing with a list of one value also shows that the extension occurs once, not just that
    // a matching one exists.
    ASSERT_EQ(ValuesOf(all, "1.3.6.1.5.5.7.1.3"), std::vector<Bytes>{qc});
    ASSERT_EQ(ValuesOf(all, "2.5.29.9"), std::vector<Bytes>{dirAttrs});
    ASSERT_EQ(ValuesOf(all, "2.5.29.16"), std::vector<Bytes>{period});

    // Through the certificate's typed getters, which the registry rows serve.
    auto* certificate = New<UACertificate, IUACertificate>(QMK_IID_IUACertificate);
    // The buffer type holds a non-const pointer, hence the cast; cert must stay alive during the
    // decode.
    ByteBuffer in{static_cast<uint32_t>(cert.size()), const_cast<uint8_t*>(cert.data())};
    ASSERT_EQ(certificate->Decode(&in), QMK_OK);

    IQmkInterface* value = nullptr;
    // The getter hands out the base interface, which is cast to the typed one. The caller owns
    // that reference and releases it before the same variable takes the next object.
    ASSERT_EQ(certificate->GetQCStatementsExt(&value), QMK_OK);
    auto* statements = static_cast<IUAQCStatements*>(value);
    EXPECT_EQ(ToHex(Der(statements)), ToHex(qc)) << "re-encodes byte for byte";
    int32_t count = 0, present = 0;
    ASSERT_EQ(statements->GetCount(&count), QMK_OK);
    // The six statements s1 to s6 of the configuration.
    EXPECT_EQ(count, 6);
    // The three calls share one signature, so one loop can go through them as member pointers.
    // These statements have no value, and presence is all there is to read.
    for (auto has : {&IUAQCStatements::HasQualified, &IUAQCStatements::HasCompliance,
                     &IUAQCStatements::HasSSCD}) {
        ASSERT_EQ((statements->*has)(&present), QMK_OK);
        EXPECT_EQ(present, 1);
    }
    // Three letters and the closing NUL.
    qmk_wchar_t currency[4] = {};
    int32_t amount = 0, exponent = 0;
    ASSERT_EQ(statements->GetLimitValue(currency, &amount, &exponent), QMK_OK);
    EXPECT_EQ(std::u16string(currency), u"UAH");
    // The limit is the amount times ten to the exponent: 1000 and 2 stand for 100000 UAH. The
    // getter returns the two numbers as they are encoded, not multiplied.
    EXPECT_EQ(amount, 1000);
    EXPECT_EQ(exponent, 2);
    char oid[QMK_EXT_TEXT_UNITS];
    ASSERT_EQ(statements->GetType(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.1862.1.6.1");
    // The same buffer is used again, so the comparison after each call must come before the next
    // call.
    ASSERT_EQ(statements->GetSemantics(oid), QMK_OK);
    EXPECT_STREQ(oid, "0.4.0.194121.1.1");
    statements->Release();

    ASSERT_EQ(certificate->GetSubjDirAttrsExt(&value), QMK_OK);
    auto* attrs = static_cast<IUASubjDirAttrs*>(value);
    EXPECT_EQ(ToHex(Der(attrs)), ToHex(dirAttrs)) << "re-encodes byte for byte";
    qmk_wchar_t text[40];
    ASSERT_EQ(attrs->GetDirAttr1(text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"12345678") << "a NumericString";
    ASSERT_EQ(attrs->GetDirAttr2(text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"Киів") << "the Latin form read back in Cyrillic";
    ASSERT_EQ(attrs->GetDirAttr5(text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"Test Name");
    // This attribute is read by its dotted identifier, through the general getter instead of a
    // numbered one.
    ASSERT_EQ(attrs->GetAttributeString("1.2.804.2.1.1.1.11.1.4.11.1", text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"19900101-12345");
    attrs->Release();

    ASSERT_EQ(certificate->GetKeyUsagePeriodExt(&value), QMK_OK);
    auto* usage = static_cast<IUAKeyUsagePeriod*>(value);
    EXPECT_EQ(ToHex(Der(usage)), ToHex(period));
    SYSTEMTIME from{}, to{};
    ASSERT_EQ(usage->Get(&from, &to), QMK_OK);
    EXPECT_EQ(from.wYear, 2024);
    EXPECT_EQ(to.wYear, 2026);
    // Hour, minute and second are folded into one number: 12 * 10000 + 34 * 100 + 56 is 123456.
    EXPECT_EQ(to.wHour * 10000 + to.wMinute * 100 + to.wSecond, 123456);
    usage->Release();
    certificate->Release();

    // openssl reads the explicit tags the period is written with.
    const std::string printed = Text();
    EXPECT_NE(
        printed.find("Not Before: Jan  1 00:00:00 2024 GMT, Not After: Jan  1 12:34:56 2026 GMT"),
        std::string::npos)
        << printed;
}

TEST_F(OpensslValues, TheLibrarysValuesArePrintedWithTheSameBytes) {
    // The other direction: values are built with the library's setters, encoded, and given to
    // openssl as raw bytes.
    auto* statements = New<UAQCStatements, IUAQCStatements>(QMK_IID_IUAQCStatements);
    ASSERT_EQ(statements->AddQualified(), QMK_OK);
    ASSERT_EQ(statements->AddCompliance(), QMK_OK);
    ASSERT_EQ(statements->SetLimitValue(u"EUR", 250, 3), QMK_OK);
    ASSERT_EQ(statements->SetType("0.4.0.1862.1.6.1"), QMK_OK);
    // The encoding is copied out before the object is released, so the bytes outlive it.
    const Bytes qc = Der(statements);
    statements->Release();

    auto* attrs = New<UASubjDirAttrs, IUASubjDirAttrs>(QMK_IID_IUASubjDirAttrs);
    // The text is set in Cyrillic and written in Latin; the last check of the test looks for the
    // Latin form in the encoded bytes.
    ASSERT_EQ(attrs->SetDirAttr1(u"Шевченко"), QMK_OK);
    ASSERT_EQ(attrs->SetDirAttr3(u"123456"), QMK_OK);
    const Bytes dirAttrs = Der(attrs);
    attrs->Release();

    auto* usage = New<UAKeyUsagePeriod, IUAKeyUsagePeriod>(QMK_IID_IUAKeyUsagePeriod);
    // Both times start as zeros, so the seconds of the first, which are not set below, print as
    // 00.
    SYSTEMTIME from{}, to{};
    from.wYear = 2025, from.wMonth = 3, from.wDay = 4, from.wHour = 5, from.wMinute = 6;
    to.wYear = 2027, to.wMonth = 12, to.wDay = 31, to.wHour = 23, to.wMinute = 59, to.wSecond = 59;
    ASSERT_EQ(usage->Set(&from, &to), QMK_OK);
    const Bytes period = Der(usage);
    usage->Release();

    // This call also writes c.der, the file the next line prints.
    ASSERT_FALSE(Certificate(qc, dirAttrs, period).empty());
    const std::string printed = Text();
    // qcStatements and the directory attributes are compared as hex dumps. The period is compared
    // as text further down, since openssl prints its two times in readable form.
    EXPECT_EQ(PrintedDump(printed, "qcStatements:"), ToHex(qc)) << printed;
    EXPECT_EQ(PrintedDump(printed, "X509v3 Subject Directory Attributes:"), ToHex(dirAttrs))
        << printed;
    EXPECT_NE(
        printed.find("Not Before: Mar  4 05:06:00 2025 GMT, Not After: Dec 31 23:59:59 2027 GMT"),
        std::string::npos)
        << printed;
    // The transliterated text is on the wire in Latin.
    EXPECT_NE(std::string(dirAttrs.begin(), dirAttrs.end()).find("Shevchenko"), std::string::npos);
}

}  // namespace
}  // namespace qmk::test::ext
