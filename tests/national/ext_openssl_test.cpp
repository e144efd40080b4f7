// Extension values of certificates and CRLs that openssl writes (and of the
// national sample certificates) decode as their typed objects, read back the
// values `openssl x509 -text` / `openssl crl -text` print, and re-encode byte
// for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ext_test_support.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "qmk/national_ext.h"

namespace qmk::test::ext {
namespace {

using namespace qmk::national;

// Two embedded openssl configurations drive command-line runs in a temporary directory, and the
// resulting DER is split into extension values picked out by OID. Typed turns one value into an
// object, and a lambda then reads it through its interface, rebuilds the wording openssl uses and
// searches for it in the tool's text dump. The fixture creates and removes the directory and skips
// its tests where openssl is missing, while the last test reads sample certificates and treats
// openssl as optional. Expected literals such as 12 extensions or key usage 0x165 follow from the
// configuration text, so the two must change together.
constexpr const char* kCertConfig = R"([ext]
basicConstraints=critical,CA:TRUE,pathlen:3
keyUsage=critical,digitalSignature,keyEncipherment,keyCertSign,cRLSign,decipherOnly
extendedKeyUsage=serverAuth,clientAuth,1.3.6.1.4.1.19398.1.1.8.1
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always,issuer:always
subjectAltName=@san
issuerAltName=email:ca@example.ua
authorityInfoAccess=OCSP;URI:http://ocsp.example.ua/,caIssuers;URI:http://ca.example.ua/ca.crt
subjectInfoAccess=1.3.6.1.5.5.7.48.5;URI:http://repo.example.ua/
crlDistributionPoints=dp1,dp2
freshestCRL=URI:http://delta.example.ua/d.crl
certificatePolicies=1.2.804.2.1.1.1.2.2,@pol
[leaf]
basicConstraints=CA:FALSE
keyUsage=digitalSignature
[san]
DNS.1=www.example.ua
email.1=user@example.ua
URI.1=https://example.ua/path
IP.1=10.1.2.3
dirName.1=dir
otherName.1=1.3.6.1.4.1.311.20.2.3;UTF8:upn@example.ua
[dir]
CN=Dir Name
C=UA
[dp1]
fullname=URI:http://crl.example.ua/a.crl,URI:http://crl2.example.ua/b.crl
reasons=keyCompromise,CACompromise
[dp2]
fullname=URI:http://crl3.example.ua/c.crl
CRLissuer=dirName:dir
[pol]
policyIdentifier=1.3.6.1.4.1.19398.1.1.2.2
CPS.1=http://cps.example.ua/cps
userNotice.1=@notice
[notice]
explicitText=UTF8:Notice text
organization=Org
noticeNumbers=1,2
)";

// Paths are relative, so `openssl ca` has to run from the directory that holds the database,
// serial and key files. The policy asks for a common name alone, which is why the requests can
// carry just /CN=U1 and /CN=U2. The crlext section gives the CRL an authority key identifier made
// of the key id, without issuer name and serial.
constexpr const char* kCaConfig = R"([ca]
default_ca=CA_default
[CA_default]
dir=.
database=./index.txt
new_certs_dir=.
serial=./serial
crlnumber=./crlnumber
certificate=./ca.pem
private_key=./ca.key
default_md=sha256
default_days=30
default_crl_days=7
policy=pol
crl_extensions=crlext
[pol]
commonName=supplied
[crlext]
authorityKeyIdentifier=keyid:always
)";

// Goes by the exit status alone; both output streams are discarded so that a missing tool leaves
// no noise in the test log.
bool HaveOpenssl() {
    return RunCommand("openssl version >/dev/null 2>&1") == 0;
}

// A failing command is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value. The caller therefore continues with whatever output was captured, and checks
// the produced file itself where it matters.
std::string Shell(const std::string& command) {
    std::string out;
    EXPECT_EQ(RunCommand(command, &out), 0) << command;
    return out;
}

// Formats bytes the way openssl prints key identifiers: upper-case pairs with a colon before all
// but the first, so {0x0A, 0xFF} gives "0A:FF". Zero length gives an empty string.
std::string ColonHex(const uint8_t* data, size_t length) {
    std::string out;
    // Room for the longest piece: a colon, two hex digits and the terminating zero.
    char byte[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : ":%02X", data[i]);
        out += byte;
    }
    return out;
}

// Keeps the low byte of each unit, which is lossless only for ASCII such as the URLs compared
// here. The text must end in a zero unit, since no length is passed.
std::string Narrow(const qmk_wchar_t* text) {
    std::string out;
    for (; *text != 0; ++text) out += static_cast<char>(*text);
    return out;
}

// Decodes `value` into a new object of T (as I), checks that it re-encodes
// byte for byte, and runs `check` on it.
template <class T, class I>
void Typed(const char* what, int32_t iid, const Bytes& value,
           const std::function<void(I*)>& check) {
    // Adds the extension's name to failures reported below, including those raised inside `check`,
    // which otherwise look alike across the many calls.
    SCOPED_TRACE(what);
    I* object = New<T, I>(iid);
    // ASSERT leaves this function only, not the calling test, so one extension that fails to
    // decode does not stop the checks of the next ones.
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(DecodeAll(object, value), QMK_OK);
    // Compared as hex so that a mismatch shows readable bytes. This also covers fields that no
    // getter reads in these tests, such as the user notice of a policy or the reasons of a
    // distribution point.
    EXPECT_EQ(ToHex(Der(object)), ToHex(value)) << "re-encodes byte for byte";
    // An ASSERT that fails inside the lambda returns from the lambda alone, so the Release below
    // still runs.
    check(object);
    object->Release();
}

// The single extnValue of `oid`.
Bytes One(const std::vector<FoundExtension>& all, const std::string& oid) {
    // Both a missing and a repeated extension count as failures. With none found, the result is an
    // empty value, which avoids indexing an empty vector and lets the caller go on to try decoding
    // it.
    std::vector<Bytes> values = ValuesOf(all, oid);
    EXPECT_EQ(values.size(), 1u) << oid;
    return values.empty() ? Bytes{} : values[0];
}

// A plain substring search: it proves that the wording occurs somewhere in the dump, not that it
// stands under the right extension heading.
void ExpectText(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "openssl does not print: " << part;
}

class OpensslExtensions : public ::testing::Test {
protected:
    // GTEST_SKIP returns from here before dir_ is set and keeps the test body from running.
    void SetUp() override {
        if (!HaveOpenssl()) GTEST_SKIP() << "openssl is not installed";
        dir_ = TempDir("ext_openssl");
    }
    // Runs after a skipped SetUp too; dir_ is then still empty, and the check keeps rm from being
    // run without a directory.
    void TearDown() override {
        if (!dir_.empty()) RunCommand("rm -rf " + dir_);
    }
    void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(WriteFile(dir_ + "/" + name, Ascii(text)));
    }
    // An unreadable file becomes an empty value, so callers that need the content assert that it
    // is not empty.
    Bytes Read(const std::string& name) { return ReadFile(dir_ + "/" + name).value_or(Bytes{}); }

    std::string dir_;
};

TEST_F(OpensslExtensions, CertificateExtensionsReadAsOpensslPrintsThem) {
    // Declared first, so it is destroyed after the other locals of the test, when the objects made
    // by Typed have been released.
    LiveObjectGuard guard;
    Write("ext.cnf", kCertConfig);
    const std::string cd = "cd " + dir_ + " && ";
    // The -subj option supplies the name and -nodes leaves the key unencrypted, so openssl has
    // nothing to prompt for. The ext section selects the full set of extensions.
    Shell(cd +
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout k.pem "
          "-subj /CN=Test/C=UA -days 30 -config ext.cnf -extensions ext -outform DER -out c.der "
          "2>&1");
    const Bytes cert = Read("c.der");
    ASSERT_FALSE(cert.empty());
    const std::string text = Shell(cd + "openssl x509 -inform DER -in c.der -noout -text");
    const std::vector<FoundExtension> all = ExtensionsOf(cert);
    // One for each line of the ext section. An extension added there needs this count raised, and
    // a check of its own below.
    ASSERT_EQ(all.size(), 12u);

    Typed<UABasicConstraints, IUABasicConstraints>(
        "basic constraints", QMK_IID_IUABasicConstraints, One(all, "2.5.29.19"),
        [&](IUABasicConstraints* bc) {
            int32_t ca = 0, path = 0;
            ASSERT_EQ(bc->GetCA(&ca), QMK_OK);
            ASSERT_EQ(bc->GetPathLen(&path), QMK_OK);
            // Builds "CA:TRUE, pathlen:3" from the decoded values, so a wrong flag or length is
            // not found in the dump.
            ExpectText(text, std::string(ca ? "CA:TRUE" : "CA:FALSE") +
                                 ", pathlen:" + std::to_string(path));
        });

    Typed<UAKeyUsage, IUAKeyUsage>(
        "key usage", QMK_IID_IUAKeyUsage, One(all, "2.5.29.15"), [&](IUAKeyUsage* ku) {
            int32_t value = 0;
            ASSERT_EQ(ku->GetKeyUsage(&value), QMK_OK);
            // Bit n stands for the n-th named usage: digitalSignature 0x1, keyEncipherment 0x4,
            // keyCertSign 0x20, cRLSign 0x40 and decipherOnly 0x100 add up to 0x165. The last one
            // needs a ninth bit, so it exercises the second byte of the BIT STRING.
            EXPECT_EQ(value, 0x165);
            // Indexed by bit number, so the order must follow the KeyUsage bits. Walking upwards
            // gives "Digital Signature, Key Encipherment, Certificate Sign, CRL Sign, Decipher
            // Only", the order in which openssl lists them.
            const char* names[] = {"Digital Signature", "Non Repudiation", "Key Encipherment",
                                   "Data Encipherment", "Key Agreement",   "Certificate Sign",
                                   "CRL Sign",          "Encipher Only",   "Decipher Only"};
            std::string printed;
            for (int bit = 0; bit < 9; ++bit) {
                if ((value >> bit) & 1)
                    printed += (printed.empty() ? "" : ", ") + std::string(names[bit]);
            }
            ExpectText(text, printed);
        });

    Typed<UAExtKeyUsage, IUAExtKeyUsage>(
        "extended key usage", QMK_IID_IUAExtKeyUsage, One(all, "2.5.29.37"),
        [&](IUAExtKeyUsage* eku) {
            const std::map<std::string, std::string> names = {
                {"1.3.6.1.5.5.7.3.1", "TLS Web Server Authentication"},
                {"1.3.6.1.5.5.7.3.2", "TLS Web Client Authentication"}};
            int32_t count = 0;
            ASSERT_EQ(eku->GetCount(&count), QMK_OK);
            EXPECT_EQ(count, 3);
            std::string printed;
            for (int32_t i = 0; i < count; ++i) {
                char oid[64];
                // Set again on each round because GetPurpose receives it by pointer and may change
                // it; the capacity offered must be that of the whole buffer.
                int32_t size = sizeof oid;
                ASSERT_EQ(eku->GetPurpose(i, oid, &size), QMK_OK);
                auto known = names.find(oid);
                // A purpose without a known name is printed as its dotted OID, which is what the
                // third configured purpose expects.
                printed += (i == 0 ? "" : ", ") + (known != names.end() ? known->second : oid);
            }
            ExpectText(text, printed);
        });

    // Filled by the next check and used by the one after it, so the subject key identifier must be
    // read first.
    Bytes subjectKeyId;
    Typed<UAPublicKeyID, IUAPublicKeyID>("subject key identifier", QMK_IID_IUAPublicKeyID,
                                         One(all, "2.5.29.14"), [&](IUAPublicKeyID* id) {
                                             uint8_t key[32];
                                             uint32_t length = 0;
                                             ASSERT_EQ(id->GetKeyIDBytes(key, &length), QMK_OK);
                                             // The configured "hash" method is SHA-1 over the
                                             // public key, hence 20 bytes.
                                             EXPECT_EQ(length, 20u);
                                             subjectKeyId.assign(key, key + length);
                                             ExpectText(text, ColonHex(key, length));
                                         });

    Typed<UAAuthorityKeyID, IUAPublicKeyID>(
        "authority key identifier with issuer and serial", QMK_IID_IUAPublicKeyID,
        One(all, "2.5.29.35"), [&](IUAPublicKeyID* id) {
            uint8_t key[32];
            uint32_t length = 0;
            ASSERT_EQ(id->GetKeyIDBytes(key, &length), QMK_OK);
            // The certificate is its own issuer, so both identifiers must name the same key.
            EXPECT_EQ(Bytes(key, key + length), subjectKeyId) << "self-signed";
            ExpectText(text, "keyid:" + ColonHex(key, length));
        });

    // Checks a list of alternative names against `printed`, entry by entry and in configuration
    // order. `withoutText` is the index of an entry that has no text form; -1 matches no index and
    // so means there is none.
    auto altNames = [&](const char* what, const std::string& oid,
                        const std::vector<std::string>& printed, int32_t withoutText) {
        Typed<UAAltName, IUAAltName>(
            what, QMK_IID_IUAAltName, One(all, oid), [&](IUAAltName* names) {
                int32_t count = 0;
                ASSERT_EQ(names->GetCount(&count), QMK_OK);
                ASSERT_EQ(static_cast<size_t>(count), printed.size());
                const std::map<int32_t, std::string> prefix = {
                    {QMK_GENERAL_NAME_RFC822, "email:"},
                    {QMK_GENERAL_NAME_DNS, "DNS:"},
                    {QMK_GENERAL_NAME_URI, "URI:"},
                    {QMK_GENERAL_NAME_UPN, "othername: UPN::"},
                    {QMK_GENERAL_NAME_DIRECTORY, "DirName:"}};
                for (int32_t i = 0; i < count; ++i) {
                    int32_t type = 0, length = 0;
                    // First of two calls: a null buffer asks for the length only. The string is
                    // then made one unit longer for the terminator and cut back to the length
                    // afterwards, so that the comparison sees no trailing zero.
                    uint32_t rc = names->GetName(i, &type, nullptr, &length);
                    if (i == withoutText) {
                        EXPECT_EQ(rc, QMK_E_ENCODING) << "iPAddress has no text form";
                        continue;
                    }
                    ASSERT_EQ(rc, QMK_OK) << i;
                    std::string name(static_cast<size_t>(length) + 1, '\0');
                    ASSERT_EQ(names->GetName(i, &type, name.data(), &length), QMK_OK);
                    name.resize(static_cast<size_t>(length));
                    // A type outside the prefix table makes at() throw, which fails the test
                    // rather than comparing with an empty prefix.
                    EXPECT_EQ(prefix.at(type) + name, printed[static_cast<size_t>(i)]);
                    // Directory names are left out because the object separates attributes with
                    // ";" while openssl uses "/". The openssl form is looked up separately after
                    // the call.
                    if (type != QMK_GENERAL_NAME_DIRECTORY)
                        ExpectText(text, printed[static_cast<size_t>(i)]);
                }
            });
    };
    // The empty fourth entry stands for IP.1: it keeps the counts equal and the later indexes
    // aligned, and index 3 is passed as the one without text.
    altNames("subject alternative name", "2.5.29.17",
             {"DNS:www.example.ua", "email:user@example.ua", "URI:https://example.ua/path", "",
              "DirName:CN=Dir Name;C=UA", "othername: UPN::upn@example.ua"},
             3);
    ExpectText(text, "DirName:/CN=Dir Name/C=UA");
    altNames("issuer alternative name", "2.5.29.18", {"email:ca@example.ua"}, -1);

    // Serves both access extensions, which share one syntax and differ in OID. Each line is made
    // from the method's printed label and the URI, then compared with the expected list and looked
    // up in the dump.
    auto access = [&](const char* what, const std::string& oid,
                      const std::vector<std::string>& printed) {
        Typed<UAInfoAccess, IUAInfoAccess>(
            what, QMK_IID_IUAInfoAccess, One(all, oid), [&](IUAInfoAccess* list) {
                const std::map<std::string, std::string> methods = {
                    {"1.3.6.1.5.5.7.48.1", "OCSP - URI:"},
                    {"1.3.6.1.5.5.7.48.2", "CA Issuers - URI:"},
                    {"1.3.6.1.5.5.7.48.5", "CA Repository - URI:"}};
                int32_t count = 0;
                ASSERT_EQ(list->GetCount(&count), QMK_OK);
                ASSERT_EQ(static_cast<size_t>(count), printed.size());
                for (int32_t i = 0; i < count; ++i) {
                    qmk_wchar_t uri[QMK_EXT_TEXT_UNITS];
                    char method[QMK_EXT_TEXT_UNITS];
                    ASSERT_EQ(list->Get(i, uri, method), QMK_OK);
                    const std::string line = methods.at(method) + Narrow(uri);
                    EXPECT_EQ(line, printed[static_cast<size_t>(i)]);
                    ExpectText(text, line);
                }
            });
    };
    access("authority info access", "1.3.6.1.5.5.7.1.1",
           {"OCSP - URI:http://ocsp.example.ua/", "CA Issuers - URI:http://ca.example.ua/ca.crt"});
    access("subject info access", "1.3.6.1.5.5.7.1.11",
           {"CA Repository - URI:http://repo.example.ua/"});

    // Lists URLs across all points rather than per point: dp1 holds two and dp2 one, so three are
    // expected in that order. The freshest CRL extension has the same syntax and goes through the
    // same type.
    auto points = [&](const char* what, const std::string& oid,
                      const std::vector<std::string>& urls) {
        Typed<UACRLDistrPoints, IUACRLDistrPoints>(
            what, QMK_IID_IUACRLDistrPoints, One(all, oid), [&](IUACRLDistrPoints* list) {
                int32_t count = 0;
                ASSERT_EQ(list->GetURLCount(&count), QMK_OK);
                ASSERT_EQ(static_cast<size_t>(count), urls.size());
                for (int32_t i = 0; i < count; ++i) {
                    int32_t length = 0;
                    ASSERT_EQ(list->GetURL(i, nullptr, &length), QMK_OK);
                    std::string url(static_cast<size_t>(length) + 1, '\0');
                    ASSERT_EQ(list->GetURL(i, url.data(), &length), QMK_OK);
                    url.resize(static_cast<size_t>(length));
                    EXPECT_EQ(url, urls[static_cast<size_t>(i)]);
                    ExpectText(text, "URI:" + url);
                }
            });
    };
    // The first point carries reasons, the second a cRLIssuer.
    points("CRL distribution points", "2.5.29.31",
           {"http://crl.example.ua/a.crl", "http://crl2.example.ua/b.crl",
            "http://crl3.example.ua/c.crl"});
    // The reasons are looked up in openssl's text only, to show that the input really has them; on
    // the object's side they are covered by the re-encoding check.
    ExpectText(text, "Key Compromise, CA Compromise");
    points("freshest CRL", "2.5.29.46", {"http://delta.example.ua/d.crl"});

    Typed<UACertPolicies, IUACertPoliciesEx>(
        "certificate policies", QMK_IID_IUACertPoliciesEx, One(all, "2.5.29.32"),
        [&](IUACertPoliciesEx* policies) {
            int32_t count = 0;
            ASSERT_EQ(policies->GetCount(&count), QMK_OK);
            ASSERT_EQ(count, 2);
            for (int32_t i = 0; i < count; ++i) {
                char oid[64];
                int32_t size = sizeof oid;
                ASSERT_EQ(policies->GetPolicy(i, oid, &size), QMK_OK);
                ExpectText(text, std::string("Policy: ") + oid);
            }
            qmk_wchar_t cps[QMK_EXT_TEXT_UNITS];
            ASSERT_EQ(policies->GetCPS("1.3.6.1.4.1.19398.1.1.2.2", cps), QMK_OK);
            EXPECT_EQ(Narrow(cps), "http://cps.example.ua/cps");
            ExpectText(text, "CPS: " + Narrow(cps));
            // The first policy has no qualifiers, so asking for its CPS must report absence
            // instead of returning the address that belongs to the second policy.
            EXPECT_EQ(policies->GetCPS("1.2.804.2.1.1.1.2.2", cps), QMK_E_ABSENT);
        });
}

// Covers the defaults: CA:FALSE is the DEFAULT value, which DER leaves out, so the extension value
// is an empty SEQUENCE and both fields must be derived from what is missing.
TEST_F(OpensslExtensions, LeafBasicConstraintsWithoutPathLength) {
    LiveObjectGuard guard;
    Write("ext.cnf", kCertConfig);
    Shell("cd " + dir_ +
          " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "
          "k.pem -subj /CN=Leaf -days 30 -config ext.cnf -extensions leaf -outform DER -out c.der "
          "2>&1");
    const std::vector<FoundExtension> all = ExtensionsOf(Read("c.der"));
    Typed<UABasicConstraints, IUABasicConstraints>(
        "CA:FALSE", QMK_IID_IUABasicConstraints, One(all, "2.5.29.19"),
        [](IUABasicConstraints* bc) {
            // Starting at -1 shows that GetCA really writes 0.
            int32_t ca = -1, path = 0;
            ASSERT_EQ(bc->GetCA(&ca), QMK_OK);
            EXPECT_EQ(ca, 0);
            // Absence has to differ from a path length of 0, which is a real limit.
            EXPECT_EQ(bc->GetPathLen(&path), QMK_E_ABSENT);
        });
    Typed<UAKeyUsage, IUAKeyUsage>("digitalSignature", QMK_IID_IUAKeyUsage, One(all, "2.5.29.15"),
                                   [](IUAKeyUsage* ku) {
                                       int32_t value = 0;
                                       ASSERT_EQ(ku->GetKeyUsage(&value), QMK_OK);
                                       EXPECT_EQ(value, QMK_KU_DIGITAL_SIGNATURE);
                                   });
}

TEST_F(OpensslExtensions, CrlAndEntryExtensionsReadAsOpensslPrintsThem) {
    LiveObjectGuard guard;
    Write("ca.cnf", kCaConfig);
    // The CA database has to exist before the first `openssl ca` call; an empty file means nothing
    // has been issued. The two number files hold hexadecimal text.
    Write("index.txt", "");
    Write("serial", "1000\n");
    Write("crlnumber", "0A0B\n");
    const std::string cd = "cd " + dir_ + " && ";
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    Shell(cd + "openssl req -x509 " + ec + "-keyout ca.key -subj /CN=CA -days 30 -out ca.pem 2>&1");
    // Two certificates are issued so that each can be revoked in a different way. The CA key and
    // certificate made above must already be in place, and -batch suppresses the confirmation
    // prompts.
    for (const char* n : {"1", "2"}) {
        Shell(cd + "openssl req -new " + ec + "-keyout u" + n + ".key -subj /CN=U" + n + " -out u" +
              n + ".csr 2>&1");
        Shell(cd + "openssl ca -batch -config ca.cnf -in u" + n + ".csr -out u" + n + ".pem 2>&1");
    }
    // This entry gets a reason code only. The next command also implies keyCompromise but adds an
    // invalidity date, so the CRL ends up with two reason codes and one date. Both revocations
    // must come before -gencrl, which builds the list from the database.
    Shell(cd + "openssl ca -config ca.cnf -revoke u1.pem -crl_reason keyCompromise 2>&1");
    Shell(cd + "openssl ca -config ca.cnf -revoke u2.pem -crl_compromise 20240102030405Z 2>&1");
    Shell(cd +
          "openssl ca -config ca.cnf -gencrl -out crl.pem 2>&1 && openssl crl -in crl.pem "
          "-outform DER -out crl.der");
    const Bytes crl = Read("crl.der");
    ASSERT_FALSE(crl.empty());
    const std::string text = Shell(cd + "openssl crl -inform DER -in crl.der -noout -text");
    // The result includes extensions of the single revoked entries as well as those of the CRL
    // itself, which is why the reason codes are found here too.
    const std::vector<FoundExtension> all = ExtensionsOf(crl);

    Typed<UACRLNumber, IUACRLNumber>(
        "CRL number", QMK_IID_IUACRLNumber, One(all, "2.5.29.20"), [&](IUACRLNumber* number) {
            uint8_t out[20];
            ASSERT_EQ(number->GetNumber(out), QMK_OK);
            uint64_t value = 0;
            // Reads the fixed 20-byte buffer as a big-endian number. Only the last 8 bytes remain
            // in a uint64_t, enough for 0x0A0B, which is 10 * 256 + 11 = 2571, the decimal form
            // openssl prints.
            for (uint8_t b : out) value = (value << 8) | b;
            EXPECT_EQ(value, 0x0A0Bu);
            // The space before the line break and the 16 spaces of indentation are part of the
            // match, tying the number to its heading.
            ExpectText(text, "CRL Number: \n                " + std::to_string(value));
        });
    Typed<UAAuthorityKeyID, IUAPublicKeyID>("CRL authority key identifier", QMK_IID_IUAPublicKeyID,
                                            One(all, "2.5.29.35"), [&](IUAPublicKeyID* id) {
                                                uint8_t key[32];
                                                uint32_t length = 0;
                                                ASSERT_EQ(id->GetKeyIDBytes(key, &length), QMK_OK);
                                                // Looks for the hex alone, so the check does not
                                                // depend on whether a "keyid:" label precedes it.
                                                ExpectText(text, ColonHex(key, length));
                                            });

    const std::vector<Bytes> reasons = ValuesOf(all, "2.5.29.21");
    ASSERT_EQ(reasons.size(), 2u);
    for (const Bytes& value : reasons) {
        Typed<UACRLReasons, IUACRLReasons>("reason code", QMK_IID_IUACRLReasons, value,
                                           [&](IUACRLReasons* reason) {
                                               int32_t code = -1;
                                               ASSERT_EQ(reason->GetReason(&code), QMK_OK);
                                               EXPECT_EQ(code, 1);  // keyCompromise
                                           });
    }
    ExpectText(text, "CRL Reason Code: \n                Key Compromise");
    Typed<UAInvalidityDate, IUAInvalidityDate>(
        "invalidity date", QMK_IID_IUAInvalidityDate, One(all, "2.5.29.24"),
        [&](IUAInvalidityDate* date) {
            SYSTEMTIME t{};
            ASSERT_EQ(date->GetTime(&t), QMK_OK);
            const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
            char printed[40];
            // The day is padded with a space, not a zero, giving "Jan  2". Months count from 1 in
            // SYSTEMTIME, hence the - 1; the ASSERT above keeps a zero month from a failed call
            // from reaching the index.
            std::snprintf(printed, sizeof printed, "%s %2u %02u:%02u:%02u %u GMT",
                          months[t.wMonth - 1], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);
            EXPECT_STREQ(printed, "Jan  2 03:04:05 2024 GMT");
            ExpectText(text, printed);
        });
}

// A plain TEST rather than the fixture, so the samples are still decoded on machines without
// openssl.
TEST(SampleExtensions, NationalSamplesDecodeAsTheirTypes) {
    LiveObjectGuard guard;
    // The signing certificate and the encryption certificate differ in their usage bits: signature
    // with non-repudiation against key agreement.
    const struct {
        const char* file;
        int32_t keyUsage;
    } rows[] = {
        {"samples/SELF_SIGNED1.cer", QMK_KU_DIGITAL_SIGNATURE | QMK_KU_NON_REPUDIATION},
        {"samples/SELF_SIGNED_ENC1.cer", QMK_KU_KEY_AGREEMENT},
    };
    for (const auto& row : rows) {
        QMK_REQUIRE_SHARED(row.file);
        SCOPED_TRACE(row.file);
        const Bytes cert = ReadFile(SharedPath(row.file)).value();
        const std::vector<FoundExtension> all = ExtensionsOf(cert);
        Bytes subjectKeyId;
        Typed<UAPublicKeyID, IUAPublicKeyID>("subject key id", QMK_IID_IUAPublicKeyID,
                                             One(all, "2.5.29.14"), [&](IUAPublicKeyID* id) {
                                                 uint8_t key[32];
                                                 uint32_t length = 0;
                                                 ASSERT_EQ(id->GetKeyIDBytes(key, &length), QMK_OK);
                                                 // The key identifiers in these samples are 32 bytes
                                                 // long, unlike the 20 of the openssl-made
                                                 // certificate, so the buffers here are filled
                                                 // completely.
                                                 EXPECT_EQ(length, 32u);
                                                 subjectKeyId.assign(key, key + 32);
                                             });
        // The dump is an extra cross-check of the key identifier; without the tool, the remaining
        // checks of the row still run.
        if (RunCommand("openssl version >/dev/null 2>&1") == 0) {
            const std::string text =
                Shell("openssl x509 -inform DER -noout -text -in " + SharedPath(row.file));
            ExpectText(text, ColonHex(subjectKeyId.data(), subjectKeyId.size()));
        }
        Typed<UAKeyUsage, IUAKeyUsage>("key usage", QMK_IID_IUAKeyUsage, One(all, "2.5.29.15"),
                                       [&](IUAKeyUsage* ku) {
                                           int32_t value = 0;
                                           ASSERT_EQ(ku->GetKeyUsage(&value), QMK_OK);
                                           EXPECT_EQ(value, row.keyUsage);
                                       });
        // These samples carry their authority key identifier as a bare
        // OCTET STRING, not an AuthorityKeyIdentifier SEQUENCE.
        const Bytes aki = One(all, "2.5.29.35");
        // Created directly instead of through Typed, which requires decoding to succeed. EXPECT is
        // used for the expected error so that the object is released either way.
        IUAPublicKeyID* authority = New<UAAuthorityKeyID, IUAPublicKeyID>(QMK_IID_IUAPublicKeyID);
        EXPECT_EQ(DecodeAll(authority, aki), QMK_E_ENCODING);
        authority->Release();
        // The same bytes do decode as a plain key identifier, and since the certificate is
        // self-signed they must equal the subject's.
        Typed<UAPublicKeyID, IUAPublicKeyID>("bare key id", QMK_IID_IUAPublicKeyID, aki,
                                             [&](IUAPublicKeyID* id) {
                                                 uint8_t key[32];
                                                 ASSERT_EQ(id->GetKeyID(key), QMK_OK);
                                                 EXPECT_EQ(Bytes(key, key + 32), subjectKeyId);
                                             });
    }
}

}  // namespace
}  // namespace qmk::test::ext
