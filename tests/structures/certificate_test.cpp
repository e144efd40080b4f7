// X509Certificate against certificates written by openssl and the shared
// samples: every field read back as openssl shows it, TBSCertificate and the
// whole certificate re-encoded byte for byte; a certificate built field by
// field and read by openssl and certtool; the slot table called by index.
#include "structures/x509/certificate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/any.h"
#include "asn1/null.h"
#include "asn1/sequence_of.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"
#include "structures/x509/extension.h"
#include "structures/x509/general_name.h"
#include "structures/x509/general_names.h"
#include "structures/x509/name.h"
#include "x509_test_util.h"

namespace qmk::test {
namespace {

using structures::X509Algorithm;
using structures::X509Attribute;
using structures::X509Certificate;
using structures::X509Extension;
using structures::X509GeneralName;
using structures::X509GeneralNames;
using structures::X509Name;

constexpr const char* kRsa = "1.2.840.113549.1.1.1";
constexpr const char* kRsaSha256 = "1.2.840.113549.1.1.11";
constexpr const char* kEcKey = "1.2.840.10045.2.1";
constexpr const char* kEcdsaSha256 = "1.2.840.10045.4.3.2";
constexpr const char* kEcdsaSha384 = "1.2.840.10045.4.3.3";
// Ed25519 uses one OID for the key and for the signature, so the table of corpus kinds names it in
// both columns.
constexpr const char* kEd25519 = "1.3.101.112";
// The key algorithm expected in the shared samples. Its encoding, searched for in a later test,
// starts with 2A for 1.2 and 86 24 for 804, since 6 * 128 + 36 = 804.
constexpr const char* kDstu = "1.2.804.2.1.1.1.1.3.1.1";

// The v3 CA profile: every extension kind the corpus carries.
constexpr const char* kConfig = R"(
[req]
distinguished_name = dn
prompt = no
utf8 = yes
string_mask = utf8only
[dn]
CN = Тест CA
O = Org
C = UA
[v3]
basicConstraints = critical,CA:TRUE,pathlen:1
keyUsage = critical,keyCertSign,cRLSign,digitalSignature
extendedKeyUsage = serverAuth,clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = email:a@b.c,DNS:x.y,URI:http://x/,IP:1.2.3.4,IP:::1,RID:1.2.3.4,dirName:dir_sect,otherName:1.2.3.4;UTF8:hi,otherName:1.3.6.1.4.1.311.20.2.3;UTF8:user@dom
certificatePolicies = ia5org,1.2.3.4.6,@policy
crlDistributionPoints = URI:http://crl.example/ca.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example/,caIssuers;URI:http://ca.example/ca.cer
[dir_sect]
CN = Dir
O = DirOrg
[policy]
policyIdentifier = 1.2.3.4.5
CPS.1 = http://cps.example/
userNotice.1 = @notice
[notice]
explicitText = Notice text
)";

// The extensions of the profile, in the order openssl writes them, and
// whether each is critical.
const std::vector<std::pair<std::string, bool>> kProfileExtensions = {
    {"2.5.29.19", true},  {"2.5.29.15", true},  {"2.5.29.37", false},
    {"2.5.29.14", false}, {"2.5.29.35", false}, {"2.5.29.17", false},
    {"2.5.29.32", false}, {"2.5.29.31", false}, {"1.3.6.1.5.5.7.1.1", false},
};

struct CorpusEntry {
    std::string name;
    std::string path;    // DER file
    std::string keyOid;  // subjectPublicKeyInfo.algorithm
    std::string sigOid;  // signatureAlgorithm
    bool profile;        // carries the v3 CA profile
    bool opensslKey;     // openssl can print its public key
};

std::string Shell(const std::string& command) {
    std::string out;
    // The redirect is added at the end of the command, so in a pipeline both it and the checked
    // exit status belong to the last program. A failure is recorded but doesn't stop the test; the
    // caller gets whatever was printed.
    EXPECT_EQ(RunCommand(command + " 2>/dev/null", &out), 0) << command;
    return out;
}

// Certificates made once per run with openssl.
class Corpus {
public:
    static const Corpus& Get() {
        // A function-local static: the certificates are made on the first call, and later tests
        // share the same directory, keys and files.
        static Corpus corpus;
        return corpus;
    }
    std::string dir;
    std::vector<CorpusEntry> entries;
    // Becomes true only as the last step of the constructor. An early return leaves it false,
    // perhaps with some entries already filled in, so tests must look at this flag before they use
    // the entries.
    bool ok = false;

private:
    Corpus() {
        dir = TempDir("x509-corpus");
        // The length is taken without the terminating zero, so the zero does not end up in the
        // configuration file.
        std::vector<uint8_t> config(kConfig, kConfig + std::char_traits<char>::length(kConfig));
        if (!WriteFile(dir + "/ca.cnf", config)) return;
        // Later tests pick entries by position and open p256.key and rsa2048-past-2050.key by
        // name, so the order and the names are part of what they rely on. The 9000 days of the
        // first kind are about 24.6 years, enough to carry the end date past 2050.
        const struct {
            const char* name;
            const char* newkey;
            const char* days;
            const char* keyOid;
            const char* sigOid;
        } kinds[] = {
            {"rsa2048-past-2050", "-newkey rsa:2048", "9000", kRsa, kRsaSha256},
            {"rsa4096", "-newkey rsa:4096", "365", kRsa, kRsaSha256},
            {"p256", "-newkey ec -pkeyopt ec_paramgen_curve:P-256", "365", kEcKey, kEcdsaSha256},
            {"p384", "-newkey ec -pkeyopt ec_paramgen_curve:P-384 -sha384", "365", kEcKey,
             kEcdsaSha384},
            {"ed25519", "-newkey ed25519", "365", kEd25519, kEd25519},
        };
        for (const auto& kind : kinds) {
            const std::string base = dir + "/" + kind.name;
            // -nodes writes the private key without a passphrase, which lets later tests sign with
            // it without any prompt.
            std::string command = std::string("openssl req -x509 -nodes ") + kind.newkey +
                                  " -keyout " + base + ".key -config " + dir +
                                  "/ca.cnf -extensions v3 -days " + kind.days +
                                  " -outform DER -out " + base + ".der >/dev/null 2>&1";
            if (RunCommand(command) != 0) return;
            entries.push_back({kind.name, base + ".der", kind.keyOid, kind.sigOid, true, true});
        }
        ok = true;
    }
};

std::vector<uint8_t> ReadOrFail(const std::string& path) {
    auto bytes = ReadFile(path);
    // An unreadable file is a recorded failure and gives an empty vector, so the caller goes on
    // with no bytes.
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes.value_or(std::vector<uint8_t>{});
}

// UTF-8 (as openssl prints it) to UTF-16, BMP characters only.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    // The first octet decides how many octets are used: one below 0x80, two for 110xxxxx, three
    // for everything else. The text must be whole, well-formed sequences, as the following octets
    // are read without a check. D0 A2 gives (0x10 << 6) | 0x22 = 0x422, the first letter of the
    // name in the profile.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char16_t(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            out += char16_t(((c & 0x1F) << 6) | (text[i + 1] & 0x3F));
            i += 2;
        } else {
            out +=
                char16_t(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    return s;
}

// "Dec 26 00:55:37 2026 GMT" as openssl -dates prints it.
SYSTEMTIME ParseOpensslDate(const std::string& text) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Three letters and the terminator, matching the limit of %3s in the scan.
    char month[4] = {};
    unsigned day = 0, hour = 0, minute = 0, second = 0, year = 0;
    // White space in the format matches any run of blanks, so a day padded as "Jan  1" is read
    // too. The trailing GMT is not scanned.
    std::sscanf(text.c_str(), "%3s %u %u:%u:%u %u", month, &day, &hour, &minute, &second, &year);
    SYSTEMTIME t{};
    for (uint16_t m = 0; m < 12; ++m) {
        // An unknown month name leaves the month at 0, which no valid date has, so the comparison
        // that follows fails instead of passing by chance.
        if (std::string(month) == kMonths[m]) t.wMonth = static_cast<uint16_t>(m + 1);
    }
    t.wYear = static_cast<uint16_t>(year);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

void ExpectSameTime(const SYSTEMTIME& a, const SYSTEMTIME& b, const std::string& what) {
    // Only the six fields that openssl prints are compared. The day of the week and the
    // milliseconds cannot be read from its output, and the parsed time leaves them at zero.
    EXPECT_EQ(a.wYear, b.wYear) << what;
    EXPECT_EQ(a.wMonth, b.wMonth) << what;
    EXPECT_EQ(a.wDay, b.wDay) << what;
    EXPECT_EQ(a.wHour, b.wHour) << what;
    EXPECT_EQ(a.wMinute, b.wMinute) << what;
    EXPECT_EQ(a.wSecond, b.wSecond) << what;
}

std::string OidOf(IX509Algorithm* alg) {
    char text[256];
    // The size goes in as the room in the buffer and is an argument of its own type here, a signed
    // count of characters.
    int32_t size = sizeof text;
    EXPECT_EQ(alg->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

// Every attribute of an openssl name line ("oid=value", one per line) reads
// back through the name object with that type and occurrence.
void ExpectNameAsOpenssl(IX509Certificate* cert, bool subject, const std::string& lines,
                         const std::string& what) {
    void* out = nullptr;
    ASSERT_EQ(subject ? cert->GetSubjectName(&out) : cert->GetIssuerName(&out), QMK_OK);
    auto* type = static_cast<IQmkInterface*>(out);
    void* named = nullptr;
    ASSERT_EQ(type->QueryInterface(QMK_IID_IX509Name, &named), QMK_OK);
    auto* name = static_cast<IX509Name*>(named);
    // Counts how often each OID was met. A name with two values of one type asks for occurrence 0
    // and then 1, so the order of repeated attributes is checked as well.
    std::map<std::string, int32_t> seen;
    std::istringstream in(lines);
    std::string line;
    int32_t pairs = 0;
    while (std::getline(in, line)) {
        line = Trim(line);
        size_t eq = line.find('=');
        // Lines without "=" and the heading that openssl prints first are passed over. The line is
        // trimmed before this, since the attributes are indented below the heading.
        if (eq == std::string::npos || line.rfind("subject", 0) == 0 ||
            line.rfind("issuer", 0) == 0)
            continue;
        const std::string oid = line.substr(0, eq);
        qmk_wchar_t buf[2048];
        ASSERT_EQ(name->GetAttributeValue(oid.c_str(), seen[oid]++, buf), QMK_OK) << what << oid;
        // The line is split at its first "=", so a value that contains the sign itself is compared
        // whole.
        EXPECT_EQ(std::u16string(buf), FromUtf8(line.substr(eq + 1))) << what << " " << oid;
        ++pairs;
    }
    // If openssl printed nothing usable, the loop would compare nothing and the test would pass;
    // this makes that a failure.
    EXPECT_GT(pairs, 0) << what;
    name->Release();
    type->Release();
}

// What the fields of a decoded certificate must show.
void ExpectFieldsAsOpenssl(IX509Certificate* cert, const std::string& path,
                           const std::vector<uint8_t>& der, const std::string& what) {
    // Serial.
    uint8_t serial[64];
    uint32_t length = 0;
    ASSERT_EQ(cert->GetSerialNumber(serial, &length, sizeof serial), QMK_OK);
    // The 7 characters cut off are "serial=". The date lines below lose 10 for "notBefore=" and 9
    // for "notAfter=" in the same way.
    const std::string opensslSerial =
        Trim(Shell("openssl x509 -inform DER -in " + path + " -noout -serial")).substr(7);
    // The getter puts the number at the end of the buffer, not at its start. With 64 octets of
    // room, a serial number of 20 octets stands at 44 to 63.
    EXPECT_EQ(ToHex(serial + sizeof serial - length, length), opensslSerial) << what;
    // Validity.
    SYSTEMTIME notBefore{}, notAfter{};
    ASSERT_EQ(cert->GetValidity(&notBefore, &notAfter), QMK_OK);
    std::istringstream dates(Shell("openssl x509 -inform DER -in " + path + " -noout -dates"));
    std::string line;
    // openssl prints notBefore first and notAfter second, so the two lines must be read in this
    // order.
    std::getline(dates, line);
    ExpectSameTime(notBefore, ParseOpensslDate(line.substr(10)), what + " notBefore");
    std::getline(dates, line);
    ExpectSameTime(notAfter, ParseOpensslDate(line.substr(9)), what + " notAfter");
    // Names.
    const std::string nameopt = " -nameopt sep_multiline,oid,utf8";
    // The name options print one attribute per line with numeric OIDs and UTF-8 values, which is
    // the form the helper takes apart.
    ExpectNameAsOpenssl(
        cert, true, Shell("openssl x509 -inform DER -in " + path + " -noout -subject" + nameopt),
        what + " subject");
    ExpectNameAsOpenssl(cert, false,
                        Shell("openssl x509 -inform DER -in " + path + " -noout -issuer" + nameopt),
                        what + " issuer");
    // Signature value: the last element of the certificate.
    Element outer, tbs, alg, sig;
    // Only headers are parsed, one sibling after another: TBSCertificate starts after the outer
    // header, the algorithm after TBSCertificate, the signature after the algorithm. The expected
    // value is thus found without the class under test.
    ASSERT_TRUE(ParseElement(der, 0, &outer));
    ASSERT_TRUE(ParseElement(der, outer.header, &tbs));
    ASSERT_TRUE(ParseElement(der, outer.header + tbs.Size(), &alg));
    const size_t sigAt = outer.header + tbs.Size() + alg.Size();
    ASSERT_TRUE(ParseElement(der, sigAt, &sig));
    int32_t bits = 0;
    ASSERT_EQ(cert->GetSignatureBits(nullptr, &bits), QMK_OK);
    // The count is in bits and is divided without rounding up, which is exact because the
    // signature is a whole number of octets.
    std::vector<uint8_t> signature(static_cast<size_t>(bits) / 8);
    ASSERT_EQ(cert->GetSignatureBits(signature.data(), &bits), QMK_OK);
    // The extra 1 skips the octet of unused bits that begins the content of a BIT STRING. The
    // signature is the last element, so its value runs to the end of the input.
    auto sigBegin = der.begin() + static_cast<std::ptrdiff_t>(sigAt + sig.header + 1);
    EXPECT_EQ(signature, std::vector<uint8_t>(sigBegin, der.end())) << what;
}

// Decodes `der` into a new certificate; null (and a failure) when it does
// not decode.
IX509Certificate* DecodeCertificate(const std::vector<uint8_t>& der, uint32_t* code = nullptr) {
    auto* cert = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    IASN1Type* type = TypeOf(cert);
    uint32_t rc = DecodeAll(type, der);
    type->Release();
    // The code is stored before the result is judged, so a test that expects a refusal can read
    // it. On a refusal the certificate is released here and the caller has nothing to free;
    // otherwise the caller owns the returned reference.
    if (code != nullptr) *code = rc;
    if (rc != QMK_OK) {
        cert->Release();
        return nullptr;
    }
    return cert;
}

std::vector<uint8_t> TbsOf(IX509Certificate* cert) {
    uint32_t length = 0;
    EXPECT_EQ(cert->EncodeTBSCertificate(nullptr, &length), QMK_OK);
    // The buffer has exactly the size the first call reported, so the second call must need no
    // more than that.
    std::vector<uint8_t> tbs(length);
    EXPECT_EQ(cert->EncodeTBSCertificate(tbs.data(), &length), QMK_OK);
    return tbs;
}

TEST(X509Certificate, OpensslCorpusReadsAsOpensslShowsIt) {
    const Corpus& corpus = Corpus::Get();
    if (!corpus.ok) GTEST_SKIP() << "openssl could not make the corpus";
    for (const CorpusEntry& entry : corpus.entries) {
        // Made anew for each entry, so an object left over is reported under the entry that left
        // it.
        LiveObjectGuard guard;
        SCOPED_TRACE(entry.name);
        const std::vector<uint8_t> der = ReadOrFail(entry.path);
        IX509Certificate* cert = DecodeCertificate(der);
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(DerOf(cert), der);
        // The first element inside the outer SEQUENCE is TBSCertificate. These are the octets the
        // signature covers, so they have to come back exactly, not just with the same meaning.
        EXPECT_EQ(TbsOf(cert), FirstInner(der));
        ExpectFieldsAsOpenssl(cert, entry.path, der, entry.name);

        IX509Algorithm* alg = nullptr;
        ASSERT_EQ(cert->GetPublicKeyAlgorithm(&alg), QMK_OK);
        EXPECT_EQ(OidOf(alg), entry.keyOid);
        alg->Release();
        ASSERT_EQ(cert->GetSignatureAlgorithm(&alg), QMK_OK);
        EXPECT_EQ(OidOf(alg), entry.sigOid);
        alg->Release();
        // The key info encodes as openssl exports the public key.
        void* info = nullptr;
        ASSERT_EQ(cert->GetSubjectPublicKeyInfo(&info), QMK_OK);
        const std::string pub = corpus.dir + "/" + entry.name + ".pub";
        // openssl converts the key to PEM and then to DER, which gives the whole
        // SubjectPublicKeyInfo: the algorithm with its parameters and the key bits. The object
        // must encode to the same octets.
        Shell("openssl x509 -inform DER -in " + entry.path +
              " -noout -pubkey | openssl pkey -pubin "
              "-outform DER -out " +
              pub);
        EXPECT_EQ(DerOf(static_cast<IQmkInterface*>(info)), ReadOrFail(pub));
        static_cast<IQmkInterface*>(info)->Release();

        if (entry.profile) {
            int32_t count = 0;
            cert->GetExtensionCount(&count);
            EXPECT_EQ(count, static_cast<int32_t>(kProfileExtensions.size()));
            for (size_t i = 0; i < kProfileExtensions.size(); ++i) {
                int32_t index = -1;
                ASSERT_EQ(cert->FindExtension(kProfileExtensions[i].first.c_str(), &index), QMK_OK);
                // The index must equal the position in the list of expected extensions, so this
                // checks the order as well as the presence.
                EXPECT_EQ(index, static_cast<int32_t>(i));
                IX509Extension* ext = nullptr;
                ASSERT_EQ(cert->GetExtensionByOID(kProfileExtensions[i].first.c_str(), &ext),
                          QMK_OK);
                int32_t critical = -1;
                ext->GetCritical(&critical);
                EXPECT_EQ(critical != 0, kProfileExtensions[i].second)
                    << kProfileExtensions[i].first;
                ext->Release();
            }
            // The key identifier as openssl prints it.
            IX509Extension* ski = nullptr;
            ASSERT_EQ(cert->GetExtensionByOID("2.5.29.14", &ski), QMK_OK);
            uint8_t value[64];
            uint32_t length = sizeof value;
            // The null buffer asks for the size, and the size is checked against the array before
            // the real read.
            ASSERT_EQ(ski->GetValue(nullptr, &length), QMK_OK);
            ASSERT_LE(length, sizeof value);
            ASSERT_EQ(ski->GetValue(value, &length), QMK_OK);
            std::string printed = Shell("openssl x509 -inform DER -in " + entry.path +
                                        " -noout -ext subjectKeyIdentifier");
            // The first line that openssl prints is a heading, so the text starts after the first
            // line break. The colons between the octets are dropped next.
            printed = Trim(printed.substr(printed.find('\n') + 1));
            std::string hex;
            for (char c : printed) {
                if (c != ':') hex += c;
            }
            // The extension value is itself an OCTET STRING, 04 14 followed by 20 octets. Skipping
            // the 2 octets of tag and length leaves the bare identifier that openssl prints.
            EXPECT_EQ(ToHex(value + 2, length - 2), hex);
            ski->Release();
        }
        cert->Release();
    }
}

// The subject alternative names of the profile, form by form: the list
// does not decode as GeneralNames (registeredID is no alternative), each
// other form reads as openssl wrote it.
TEST(X509Certificate, SubjectAlternativeNamesOfEveryForm) {
    const Corpus& corpus = Corpus::Get();
    if (!corpus.ok) GTEST_SKIP() << "openssl could not make the corpus";
    LiveObjectGuard guard;
    IX509Certificate* cert = DecodeCertificate(ReadOrFail(corpus.entries[0].path));
    ASSERT_NE(cert, nullptr);
    IX509Extension* san = nullptr;
    ASSERT_EQ(cert->GetExtensionByOID("2.5.29.17", &san), QMK_OK);
    void* out = nullptr;
    EXPECT_EQ(
        san->GetValueAs(asn1::FactoryOf<X509GeneralNames>(), 0, QMK_IID_IX509GeneralNames, &out),
        QMK_E_ENCODING);
    // A list of ASN1Any accepts elements of every form, so the names can be taken out and decoded
    // one by one although the list as a whole is refused.
    auto* anyList = Make<asn1::ASN1SequenceOf, IASN1SequenceOf>(QMK_IID_IASN1SequenceOf);
    anyList->SetElementType(asn1::FactoryOf<asn1::ASN1Any>(), 0);
    ASSERT_EQ(san->DecodeValueInto(anyList), QMK_OK);
    // `decode` is the code of decoding one element as a general name, and `code` that of reading
    // its text afterwards. Both IP addresses and the first otherName decode but cannot be read as
    // text; the registered ID is already refused while decoding, so its `code` is not used.
    const struct {
        const char* form;
        uint32_t decode;
        uint32_t code;
        int32_t type;
        std::u16string text;
    } expected[] = {
        {"email", QMK_OK, QMK_OK, 1, u"a@b.c"},
        {"DNS", QMK_OK, QMK_OK, 2, u"x.y"},
        {"URI", QMK_OK, QMK_OK, 3, u"http://x/"},
        {"IPv4", QMK_OK, QMK_E_ENCODING, 0, u""},
        {"IPv6", QMK_OK, QMK_E_ENCODING, 0, u""},
        {"RID", QMK_E_ENCODING, 0, 0, u""},
        {"dirName", QMK_OK, QMK_OK, 7, u"O=DirOrg;CN=Dir"},
        {"otherName 1.2.3.4", QMK_OK, QMK_E_ENCODING, 0, u""},
        {"otherName UPN", QMK_OK, QMK_OK, 6, u"user@dom"},
    };
    int32_t count = 0;
    anyList->GetCount(&count);
    // The table is indexed by the position in the list, so the count must match its nine rows
    // before the loop starts.
    ASSERT_EQ(count, 9);
    for (int32_t i = 0; i < count; ++i) {
        const auto& e = expected[i];
        void* item = nullptr;
        ASSERT_EQ(anyList->GetElement(i, QMK_IID_IASN1Any, &item), QMK_OK);
        auto* any = static_cast<IASN1Any*>(item);
        auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
        ASSERT_EQ(any->DecodeInto(TypeOf(name)), e.decode) << e.form;
        name->Release();  // the reference TypeOf took
        // After a refused decode there is no name to read, so only the releases below are left to
        // do.
        if (e.decode == QMK_OK) {
            int32_t type = 0;
            qmk_wchar_t buf[2048] = {};
            EXPECT_EQ(name->GetName(&type, buf), e.code) << e.form;
            if (e.code == QMK_OK) {
                EXPECT_EQ(type, e.type) << e.form;
                EXPECT_EQ(std::u16string(buf), e.text) << e.form;
            }
        }
        name->Release();
        any->Release();
    }
    anyList->Release();
    san->Release();
    cert->Release();
}

TEST(X509Certificate, SharedSamplesReadAsOpensslShowsThem) {
    for (const char* sample : {"samples/SELF_SIGNED1.cer", "samples/SELF_SIGNED_ENC1.cer"}) {
        QMK_REQUIRE_SHARED(sample);
        LiveObjectGuard guard;
        SCOPED_TRACE(sample);
        const std::string path = SharedPath(sample);
        const std::vector<uint8_t> der = ReadOrFail(path);
        IX509Certificate* cert = DecodeCertificate(der);
        ASSERT_NE(cert, nullptr);
        EXPECT_EQ(DerOf(cert), der);
        EXPECT_EQ(TbsOf(cert), FirstInner(der));
        ExpectFieldsAsOpenssl(cert, path, der, sample);
        IX509Algorithm* alg = nullptr;
        ASSERT_EQ(cert->GetPublicKeyAlgorithm(&alg), QMK_OK);
        EXPECT_EQ(OidOf(alg), kDstu);
        // The samples must carry algorithm parameters, in contrast to the algorithms that the
        // tests here build from an OID alone.
        int32_t present = 0;
        alg->HasParameters(&present);
        EXPECT_EQ(present, 1);
        alg->Release();
        // Subject key identifier, authority key identifier, key usage.
        int32_t count = 0;
        cert->GetExtensionCount(&count);
        EXPECT_EQ(count, 3);
        IX509Extension* usage = nullptr;
        ASSERT_EQ(cert->GetExtensionByOID("2.5.29.15", &usage), QMK_OK);
        int32_t critical = 0;
        usage->GetCritical(&critical);
        EXPECT_EQ(critical, 1);
        usage->Release();
        // The key is an OCTET STRING inside the BIT STRING.
        int32_t bits = 0;
        // With a null buffer only the number of bits is returned. The last argument of 1 asks for
        // the content of the OCTET STRING, not for the raw bits around it.
        EXPECT_EQ(cert->GetPublicKey(nullptr, &bits, 1), QMK_OK);
        EXPECT_GT(bits, 0);
        cert->Release();
    }
}

TEST(X509Certificate, SampleThatIsNoCertificateDoesNotDecode) {
    QMK_REQUIRE_SHARED("samples/PRIV1.cer");
    LiveObjectGuard guard;
    uint32_t code = 0;
    EXPECT_EQ(DecodeCertificate(ReadOrFail(SharedPath("samples/PRIV1.cer")), &code), nullptr);
    // Only a failure is asked for, not a particular code.
    EXPECT_NE(code, QMK_OK);
}

TEST(X509Certificate, VersionsOtherThanThreeGive259) {
    const Corpus& corpus = Corpus::Get();
    if (!corpus.ok) GTEST_SKIP() << "openssl could not make the corpus";
    LiveObjectGuard guard;
    const std::string dir = corpus.dir;
    // A request signed without an extension file gives a version 1 certificate. The printed text
    // is checked before the decode, so the refusal is known to be about a real version 1 input.
    Shell("openssl req -new -key " + dir + "/p256.key -subj /CN=v1 -out " + dir + "/v1.csr");
    Shell("openssl x509 -req -in " + dir + "/v1.csr -signkey " + dir + "/p256.key -days 30 " +
          "-outform DER -out " + dir + "/v1.der");
    const std::vector<uint8_t> v1 = ReadOrFail(dir + "/v1.der");
    ASSERT_NE(Shell("openssl x509 -inform DER -in " + dir + "/v1.der -noout -text")
                  .find("Version: 1 (0x0)"),
              std::string::npos);
    uint32_t code = 0;
    EXPECT_EQ(DecodeCertificate(v1, &code), nullptr);
    EXPECT_EQ(code, QMK_E_ENCODING);
    // Version 2: the v3 encoding with the version INTEGER set to 1.
    std::vector<uint8_t> v2 = ReadOrFail(corpus.entries[2].path);
    const std::vector<uint8_t> version3 = FromHex("A003020102");
    // In A0 03 02 01 02 the last octet is the value, so writing 01 at offset 4 turns version 3
    // into version 2 and changes no length. The version is the first member of TBSCertificate, so
    // the search meets it before anything else.
    auto at = std::search(v2.begin(), v2.end(), version3.begin(), version3.end());
    ASSERT_NE(at, v2.end());
    at[4] = 0x01;
    EXPECT_EQ(DecodeCertificate(v2, &code), nullptr);
    EXPECT_EQ(code, QMK_E_ENCODING);
}

SYSTEMTIME Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                uint16_t second = 0) {
    // Fields that are not passed stay zero, also the day of the week and the milliseconds.
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

// A certificate with every required field set through the slots.
IX509Certificate* MinimalCertificate() {
    // The codes of the setters are not checked here; a setter that fails shows up later as a
    // missing field in the encoding. The caller owns the returned certificate.
    auto* cert = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    const uint8_t serial[] = {0x05};
    cert->SetSerialNumber(serial, sizeof serial);
    cert->SetIssuerText(u"CN=I");
    cert->SetSubjectText(u"CN=S");
    const SYSTEMTIME from = Time(2020, 1, 1), to = Time(2030, 1, 1);
    cert->SetValidity(&from, &to);
    // One algorithm object serves for the key and for the signature. The certificate keeps what it
    // needs, so the reference held here can be released before the certificate is used.
    auto* alg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    alg->SetAlgorithmOID(kEd25519);
    cert->SetPublicKeyAlgorithm(alg);
    cert->SetSignatureAlgorithm(alg);
    alg->Release();
    const uint8_t key[32] = {1, 2, 3};
    // Counts are in bits: 32 octets are 256 bits and the 64 octets below are 512. The octets not
    // listed are zero, which is enough because nothing verifies this key or signature.
    cert->SetPublicKeyBits(key, 256);
    const uint8_t sig[64] = {9};
    cert->SetSignatureBits(sig, 512);
    return cert;
}

TEST(X509Certificate, ValidityFollowsTheTimeRule) {
    // The cases sit on both sides of the two limits. From 1950 to 2049 a time is a UTCTime with a
    // two-digit year (tag 17, 13 octets); 1949 and 2050 need a GeneralizedTime with four digits
    // (tag 18, 15 octets).
    const struct {
        SYSTEMTIME time;
        std::string der;  // the Time as written
    } cases[] = {
        {Time(2049, 12, 31, 23, 59, 59), "170D3439313233313233353935395A"},
        {Time(2050, 1, 1), "180F32303530303130313030303030305A"},
        {Time(1950, 1, 1), "170D3530303130313030303030305A"},
        {Time(1949, 12, 31), "180F31393439313233313030303030305A"},
    };
    for (const auto& c : cases) {
        LiveObjectGuard guard;
        IX509Certificate* cert = MinimalCertificate();
        // The end date is the same in each case and lies inside the UTCTime range, so only the
        // form of the start date varies.
        const SYSTEMTIME other = Time(2030, 6, 1);
        ASSERT_EQ(cert->SetValidity(&c.time, &other), QMK_OK);
        SYSTEMTIME notBefore{}, notAfter{};
        ASSERT_EQ(cert->GetValidity(&notBefore, &notAfter), QMK_OK);
        ExpectSameTime(notBefore, c.time, c.der);
        ExpectSameTime(notAfter, other, c.der);
        EXPECT_TRUE(Contains(TbsOf(cert), FromHex(c.der))) << c.der;
        cert->Release();
    }
}

// The identifier octets of the elements of TBSCertificate.
std::string TbsTags(IX509Certificate* cert) {
    const std::vector<uint8_t> tbs = TbsOf(cert);
    Element outer, e;
    std::string tags;
    if (!ParseElement(tbs, 0, &outer)) return "?";
    // The walk stops at the first element that cannot be parsed, so damaged content shows as a
    // shorter string and fails the comparison.
    for (size_t at = outer.header; at < tbs.size() && ParseElement(tbs, at, &e); at += e.Size()) {
        tags += ToHex(&tbs[at], 1);
    }
    return tags;
}

TEST(X509Certificate, NewCertificateHasVersionThreeAndNoOptionalFields) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    // Seven elements: A0 is the version, 02 the serial number, and the five 30 are signature
    // algorithm, issuer, validity, subject and key info. No 81, 82 or A3 follows, so no optional
    // field was written.
    EXPECT_EQ(TbsTags(cert), "A0023030303030");
    EXPECT_TRUE(Contains(TbsOf(cert), FromHex("A003020102")));
    // Holders: the same algorithm object on every call; fresh ones are empty.
    auto* fresh = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    IX509Algorithm *a = nullptr, *b = nullptr;
    ASSERT_EQ(fresh->GetSignatureAlgorithm(&a), QMK_OK);
    ASSERT_EQ(fresh->GetSignatureAlgorithm(&b), QMK_OK);
    // Both calls must give the same object, yet each adds a reference of its own, so it is
    // released twice below.
    EXPECT_EQ(a, b);
    int32_t size = 0;
    EXPECT_EQ(a->GetAlgorithmOID(nullptr, &size), QMK_E_NOVALUE);
    a->Release();
    b->Release();
    fresh->Release();
    cert->Release();
}

TEST(X509Certificate, UniqueIdentifiersAreIndependent) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    uint8_t buf[8] = {};
    int32_t bits = 0;
    EXPECT_EQ(cert->GetSubjectUniqueID(buf, &bits), QMK_E_ABSENT);
    const uint8_t id[] = {0xA5, 0x0F};
    // 12 bits take two octets, of which the last four bits are unused. Only the first octet is
    // compared, since it is full.
    ASSERT_EQ(cert->SetSubjectUniqueID(id, 12), QMK_OK);
    ASSERT_EQ(cert->GetSubjectUniqueID(buf, &bits), QMK_OK);
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(buf[0], 0xA5);
    EXPECT_EQ(cert->GetIssuerUniqueID(buf, &bits), QMK_E_ABSENT);
    EXPECT_EQ(TbsTags(cert), "A002303030303082");
    ASSERT_EQ(cert->SetIssuerUniqueID(id, 8), QMK_OK);
    // The issuer identifier was set last but is written first: the order follows the tags 81 and
    // 82, not the order of the calls.
    EXPECT_EQ(TbsTags(cert), "A00230303030308182");
    EXPECT_EQ(cert->RemoveSubjectUniqueID(), QMK_OK);
    EXPECT_EQ(cert->RemoveIssuerUniqueID(), QMK_OK);
    EXPECT_EQ(TbsTags(cert), "A0023030303030");
    cert->Release();
}

TEST(X509Certificate, PublicKeyWrappedInAnOctetString) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    std::vector<uint8_t> key(64);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(cert->SetPublicKey(key.data(), 512, 1), QMK_OK);
    // 03 43 opens a BIT STRING of 67 octets: one for the unused bits, 04 40 for the OCTET STRING
    // inside, and the 64 octets of the key.
    std::vector<uint8_t> bitString = FromHex("0343000440");
    bitString.insert(bitString.end(), key.begin(), key.end());
    EXPECT_TRUE(Contains(TbsOf(cert), bitString));
    int32_t bits = 0;
    uint8_t out[66] = {};
    ASSERT_EQ(cert->GetPublicKey(out, &bits, 1), QMK_OK);
    EXPECT_EQ(bits, 512);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 64), key);
    ASSERT_EQ(cert->GetPublicKeyBits(out, &bits), QMK_OK);
    // The raw bits still contain the tag and length of the inner OCTET STRING, so they are 2
    // octets longer than the key: 66 * 8 = 528 against 512.
    EXPECT_EQ(bits, 66 * 8);
    EXPECT_EQ(out[0], 0x04);
    cert->Release();
}

TEST(X509Certificate, SignatureAlgorithmReachesTheTbs) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    auto* alg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    alg->SetAlgorithmOID(kDstu);
    ASSERT_EQ(cert->SetSignatureAlgorithm(alg), QMK_OK);
    // The SEQUENCE holds 13 octets: tag and length of the OID and its 11 octets. With a NULL added
    // below it holds 15, so 0D becomes 0F and 05 00 follows the OID.
    const std::vector<uint8_t> dstu = FromHex("300D060B2A86240201010101030101");
    EXPECT_TRUE(Contains(TbsOf(cert), dstu));
    // Shared: a later change shows in both fields.
    IASN1Type* null = Make<asn1::ASN1Null, IASN1Type>(QMK_IID_IASN1Type);
    alg->SetParameters(null);
    null->Release();
    EXPECT_TRUE(Contains(TbsOf(cert), FromHex("300F060B2A862402010101010301010500")));
    std::vector<uint8_t> der = DerOf(cert);
    const std::vector<uint8_t> withNull = FromHex("300F060B2A862402010101010301010500");
    auto first = std::search(der.begin(), der.end(), withNull.begin(), withNull.end());
    ASSERT_NE(first, der.end());
    // The algorithm must occur twice, once inside TBSCertificate and once beside the signature.
    // The second search starts one octet after the first match, so it cannot find that match
    // again. The key uses another algorithm and does not count.
    EXPECT_NE(std::search(first + 1, der.end(), withNull.begin(), withNull.end()), der.end());
    alg->Release();
    cert->Release();
}

TEST(X509Certificate, ExtensionListPresentIffItHoldsOne) {
    const Corpus& corpus = Corpus::Get();
    if (!corpus.ok) GTEST_SKIP() << "openssl could not make the corpus";
    LiveObjectGuard guard;
    const std::vector<uint8_t> der = ReadOrFail(corpus.entries[2].path);
    IX509Certificate* cert = DecodeCertificate(der);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(TbsTags(cert), "A0023030303030A3");
    // Copies of the list: from another certificate's (tagged) list and from
    // a plain SEQUENCE OF.
    auto* other = MinimalCertificate();
    void* list = nullptr;
    ASSERT_EQ(cert->GetExtensions(&list), QMK_OK);
    ASSERT_EQ(other->SetExtensions(static_cast<IQmkInterface*>(list)), QMK_OK);
    auto* plain = Make<asn1::ASN1SequenceOf, IASN1SequenceOf>(QMK_IID_IASN1SequenceOf);
    plain->SetElementType(asn1::FactoryOf<X509Extension>(), 0);
    IASN1Type* plainType = TypeOf(plain);
    ASSERT_EQ(DecodeAll(plainType, FromHex("300B30090603551D1304023000")), QMK_OK);
    auto* third = MinimalCertificate();
    ASSERT_EQ(third->SetExtensions(plain), QMK_OK);
    int32_t count = 0;
    other->GetExtensionCount(&count);
    EXPECT_EQ(count, static_cast<int32_t>(kProfileExtensions.size()));
    third->GetExtensionCount(&count);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(Contains(TbsOf(third), FromHex("A30D300B30090603551D1304023000")));
    plainType->Release();
    plain->Release();
    static_cast<IQmkInterface*>(list)->Release();
    // Removing them all drops [3] from both encodings.
    ASSERT_EQ(cert->RemoveAllExtensions(), QMK_OK);
    EXPECT_EQ(TbsTags(cert), "A0023030303030");
    // The second certificate keeps its extensions after the first was emptied, which shows that it
    // took a copy of the list and does not share it.
    EXPECT_EQ(TbsTags(other), "A0023030303030A3");
    // Elements of another class are refused, before and after the factory.
    auto* attr = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
    EXPECT_EQ(cert->AddExtension(attr), QMK_E_INVALIDARG);
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    ext->SetExtnID("2.5.29.99");
    // The factory decides which class the list accepts. After this change attributes are taken and
    // extensions refused, the reverse of the check above. The method is not reached through the
    // interface, hence the cast to the class.
    static_cast<X509Certificate*>(other)->SetExtensionFactory(asn1::FactoryOf<X509Attribute>());
    EXPECT_EQ(other->AddExtension(ext), QMK_E_INVALIDARG);
    EXPECT_EQ(other->AddExtension(attr), QMK_OK);
    // The list was emptied above, so 0 is the only position an insert may use: an index equal to
    // the count appends, a larger one is refused.
    EXPECT_EQ(cert->InsertExtension(ext, 1), QMK_E_INVALIDARG);
    EXPECT_EQ(cert->InsertExtension(ext, 0), QMK_OK);
    IX509Extension* got = nullptr;
    // The list now holds one extension, so index 1 is just past the end; -1 must be refused in the
    // same way.
    EXPECT_EQ(cert->GetExtension(1, &got), QMK_E_INVALIDARG);
    EXPECT_EQ(cert->GetExtension(-1, &got), QMK_E_INVALIDARG);
    EXPECT_EQ(cert->GetExtensionByOID("1.2.3", &got), QMK_E_ABSENT);
    EXPECT_EQ(cert->RemoveExtension(-1), QMK_E_INVALIDARG);
    EXPECT_EQ(cert->RemoveExtension(0), QMK_OK);
    ext->Release();
    attr->Release();
    third->Release();
    other->Release();
    cert->Release();
}

// A decoded certificate writes its bytes back while nothing changed, also
// an empty extension list the input held; a change to the list through the
// object the host holds, or a decode into the used certificate, decides
// whether [3] is written as for a certificate built field by field.
TEST(X509Certificate, ExtensionListOfADecodedCertificateFollowsItsChanges) {
    LiveObjectGuard guard;
    // The minimal certificate without extensions, and with [3] spliced into
    // its TBSCertificate: an empty list, and one basic-constraints extension.
    IX509Certificate* built = MinimalCertificate();
    const std::vector<uint8_t> plain = DerOf(built);
    built->Release();
    const std::vector<uint8_t> extension = FromHex("30090603551D1304023000");
    auto withList = [&plain](const std::vector<uint8_t>& list) {
        const std::optional<Element> outer = ElementAt(plain, 0);
        // The outer element starts at offset 0, so the length of its header is also the offset of
        // TBSCertificate.
        const std::optional<Element> tbs = ElementAt(plain, outer->header);
        std::vector<uint8_t> content = tbs->Content(plain);
        // The tagged list goes at the end of TBSCertificate, where the extensions belong. The
        // algorithm and signature after it are copied as they are, and both SEQUENCE lengths are
        // written anew from inside to outside.
        const std::vector<uint8_t> tagged = WithLengthOctets(0xA3, list, 0);
        content.insert(content.end(), tagged.begin(), tagged.end());
        std::vector<uint8_t> inner = WithLengthOctets(0x30, content, 0);
        inner.insert(inner.end(), plain.begin() + static_cast<std::ptrdiff_t>(tbs->End()),
                     plain.end());
        return WithLengthOctets(0x30, inner, 0);
    };
    const std::vector<uint8_t> empty = withList(FromHex("3000"));
    const std::vector<uint8_t> one = withList(WithLengthOctets(0x30, extension, 0));

    // Changes through the extension list the host holds.
    auto addOne = [&extension](IASN1SequenceOf* list) {
        auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
        IASN1Type* type = TypeOf(ext);
        EXPECT_EQ(DecodeAll(type, extension), QMK_OK);
        // The element is added through its type interface, and then both references taken here are
        // released, so from that point the list has to keep the extension alive.
        EXPECT_EQ(list->AddElement(type), QMK_OK);
        type->Release();
        ext->Release();
    };
    auto removeFirst = [](IASN1SequenceOf* list) { EXPECT_EQ(list->RemoveElement(0), QMK_OK); };
    // The rows separate two kinds of empty list. One that came with the input is written back as
    // it was, while one that became empty through a removal is left out, so the result equals the
    // certificate without extensions.
    const struct {
        const char* name;
        const std::vector<uint8_t>* input;
        const std::vector<uint8_t>* decodedAgain;  // decoded into the used certificate
        std::function<void(IASN1SequenceOf*)> change;
        const std::vector<uint8_t>* expected;
    } cases[] = {
        {"no list, unchanged", &plain, nullptr, nullptr, &plain},
        {"empty list, unchanged", &empty, nullptr, nullptr, &empty},
        {"one extension, unchanged", &one, nullptr, nullptr, &one},
        {"no list, one added", &plain, nullptr, addOne, &one},
        {"empty list, one added", &empty, nullptr, addOne, &one},
        {"one extension, removed", &one, nullptr, removeFirst, &plain},
        {"one extension, then no list decoded", &one, &plain, nullptr, &plain},
        {"one extension, then no list decoded, one added", &one, &plain, addOne, &one},
        {"no list, then an empty list decoded", &plain, &empty, nullptr, &empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IX509Certificate* cert = DecodeCertificate(*c.input);
        ASSERT_NE(cert, nullptr);
        // The list is held before the second decode, as a host may hold it.
        void* held = nullptr;
        ASSERT_EQ(cert->GetExtensions(&held), QMK_OK);
        void* asList = nullptr;
        ASSERT_EQ(
            static_cast<IQmkInterface*>(held)->QueryInterface(QMK_IID_IASN1SequenceOf, &asList),
            QMK_OK);
        // The query added a reference for the list interface, so the first one can go; the list is
        // held through the second until the end of the case.
        static_cast<IQmkInterface*>(held)->Release();
        auto* list = static_cast<IASN1SequenceOf*>(asList);
        // The whole certificate is encoded once before the change, so that
        // what it measured then cannot stand for what it writes after.
        EXPECT_EQ(DerOf(cert), *c.input);
        if (c.decodedAgain != nullptr) {
            IASN1Type* type = TypeOf(cert);
            EXPECT_EQ(DecodeAll(type, *c.decodedAgain), QMK_OK);
            type->Release();
        }
        // The change goes through the list fetched before the second decode. It can reach the
        // encoding only if the certificate still uses that same object and did not put a new one
        // in its place.
        if (c.change) c.change(list);
        EXPECT_EQ(DerOf(cert), *c.expected);
        // TBSCertificate is also encoded on its own, so both ways of writing it must agree on
        // whether the extensions are present.
        EXPECT_EQ(TbsOf(cert), FirstInner(*c.expected));
        list->Release();
        cert->Release();
    }
}

TEST(X509Certificate, NameSettersCopyNameGettersShare) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    auto* name = Make<X509Name, IX509Name>(QMK_IID_IX509Name);
    name->SetText(u"CN=Copied;O=Org");
    ASSERT_EQ(cert->SetIssuerName(name), QMK_OK);
    // Changing the source after it was set must not show in the certificate, because the setter
    // took a copy. An algorithm object behaves the other way and stays shared.
    name->SetText(u"CN=Later");
    qmk_wchar_t buf[256];
    uint32_t size = 0;
    ASSERT_EQ(cert->GetIssuerText(nullptr, &size), QMK_OK);
    ASSERT_EQ(cert->GetIssuerText(buf, &size), QMK_OK);
    // The text reads in the reverse order of the one it was set with: the attribute written last
    // comes first.
    EXPECT_EQ(std::u16string(buf), u"O=Org;CN=Copied");
    void* held = nullptr;
    ASSERT_EQ(cert->GetSubjectName(&held), QMK_OK);
    void* subject = nullptr;
    static_cast<IQmkInterface*>(held)->QueryInterface(QMK_IID_IX509Name, &subject);
    // The getter hands out the certificate's own name and not a copy, so this change must appear
    // in the certificate's text.
    static_cast<IX509Name*>(subject)->SetText(u"CN=Through");
    cert->GetSubjectText(buf, &size);
    EXPECT_EQ(std::u16string(buf), u"CN=Through");
    static_cast<IQmkInterface*>(subject)->Release();
    cert->Release();  // the held name keeps the certificate alive
    size = 0;
    // `held` still has a reference to the name, so the pointer can be used although its own
    // reference was released above.
    EXPECT_EQ(static_cast<IX509Name*>(subject)->GetText(nullptr, &size), QMK_OK);
    static_cast<IQmkInterface*>(held)->Release();
    name->Release();
}

// Builds a certificate through the slots, signs its TBSCertificate with
// openssl, and has openssl and certtool read it back.
TEST(X509Certificate, BuiltFieldByFieldIsReadByOpensslAndCerttool) {
    const Corpus& corpus = Corpus::Get();
    if (!corpus.ok) GTEST_SKIP() << "openssl could not make the corpus";
    LiveObjectGuard guard;
    const std::string dir = corpus.dir;
    const std::string key = dir + "/rsa2048-past-2050.key";
    Shell("openssl pkey -in " + key + " -pubout -outform DER -out " + dir + "/built.pub");
    const std::vector<uint8_t> spki = ReadOrFail(dir + "/built.pub");
    // The key bits: the BIT STRING after the algorithm.
    Element outer, alg, bits;
    ASSERT_TRUE(ParseElement(spki, 0, &outer));
    ASSERT_TRUE(ParseElement(spki, outer.header, &alg));
    const size_t bitsAt = outer.header + alg.Size();
    ASSERT_TRUE(ParseElement(spki, bitsAt, &bits));
    // The BIT STRING content starts with the octet of unused bits, which is skipped; the rest is
    // the key as SetPublicKeyBits expects it, without that octet.
    const std::vector<uint8_t> keyBits(
        spki.begin() + static_cast<std::ptrdiff_t>(bitsAt + bits.header + 1), spki.end());

    auto* cert = Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate);
    const uint8_t serial[] = {0x01, 0x23, 0x45};
    ASSERT_EQ(cert->SetSerialNumber(serial, sizeof serial), QMK_OK);
    ASSERT_EQ(cert->SetIssuerText(u"CN=Built;O=Org;C=UA"), QMK_OK);
    ASSERT_EQ(cert->SetSubjectText(u"CN=Built;O=Org;C=UA"), QMK_OK);
    // The dates are on both sides of the 2050 limit, so this certificate holds both time forms and
    // openssl has to read each of them.
    const SYSTEMTIME from = Time(2020, 1, 1), to = Time(2050, 1, 1);
    ASSERT_EQ(cert->SetValidity(&from, &to), QMK_OK);
    // The RSA algorithms here carry a NULL as their parameters. One object serves both algorithms
    // and is released at the end.
    IASN1Type* null = Make<asn1::ASN1Null, IASN1Type>(QMK_IID_IASN1Type);
    auto* keyAlg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    keyAlg->SetAlgorithmOID(kRsa);
    keyAlg->SetParameters(null);
    ASSERT_EQ(cert->SetPublicKeyAlgorithm(keyAlg), QMK_OK);
    ASSERT_EQ(cert->SetPublicKeyBits(keyBits.data(), static_cast<int32_t>(keyBits.size() * 8)),
              QMK_OK);
    auto* sigAlg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    sigAlg->SetAlgorithmOID(kRsaSha256);
    sigAlg->SetParameters(null);
    ASSERT_EQ(cert->SetSignatureAlgorithm(sigAlg), QMK_OK);
    const uint8_t uid[] = {0xB0};
    // Four bits, so the last four of the octet are unused. This also gives openssl an optional
    // field to show.
    ASSERT_EQ(cert->SetSubjectUniqueID(uid, 4), QMK_OK);
    // Extensions: basic constraints, key usage, subject alternative names.
    const struct {
        const char* oid;
        int32_t critical;
        std::string value;
    } extensions[] = {
        {"2.5.29.19", 1, "30030101FF"},
        {"2.5.29.15", 1, "03020106"},
    };
    for (const auto& e : extensions) {
        auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
        ext->SetExtnID(e.oid);
        ext->SetCritical(e.critical);
        const std::vector<uint8_t> value = FromHex(e.value);
        ext->SetValue(value.data(), static_cast<uint32_t>(value.size()));
        ASSERT_EQ(cert->AddExtension(ext), QMK_OK);
        ext->Release();
    }
    auto* names = Make<X509GeneralNames, IX509GeneralNames>(QMK_IID_IX509GeneralNames);
    void* namesList = nullptr;
    names->QueryInterface(QMK_IID_IASN1Type, &namesList);
    // The cast finds the list interface of the same object and adds no reference, so only
    // `namesList` is released later and `list` must not be used after that.
    auto* list = dynamic_cast<IASN1SequenceOf*>(static_cast<IASN1Type*>(namesList));
    ASSERT_NE(list, nullptr);
    for (const auto& [type, text] : {std::pair<int32_t, std::u16string>{1, u"a@b.c"},
                                     std::pair<int32_t, std::u16string>{2, u"x.y"},
                                     std::pair<int32_t, std::u16string>{3, u"http://x/"}}) {
        auto* name = Make<X509GeneralName, IX509GeneralName>(QMK_IID_IX509GeneralName);
        ASSERT_EQ(name->SetName(type, text.c_str()), QMK_OK);
        IASN1Type* nameType = TypeOf(name);
        ASSERT_EQ(list->AddElement(nameType), QMK_OK);
        nameType->Release();
        name->Release();
    }
    auto* san = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    san->SetExtnID("2.5.29.17");
    // The names are complete before the value is made from them; the list must be filled first for
    // all three to be in the extension.
    ASSERT_EQ(san->SetValueFrom(names), QMK_OK);
    // Position 1 puts the extension between the two added before, so an insert into the middle is
    // covered as well as adding at the end.
    ASSERT_EQ(cert->InsertExtension(san, 1), QMK_OK);
    san->Release();
    static_cast<IQmkInterface*>(namesList)->Release();
    names->Release();

    // Sign TBSCertificate with openssl, then store the signature.
    ASSERT_TRUE(WriteFile(dir + "/built.tbs", TbsOf(cert)));
    Shell("openssl dgst -sha256 -sign " + key + " -out " + dir + "/built.sig " + dir +
          "/built.tbs");
    const std::vector<uint8_t> sig = ReadOrFail(dir + "/built.sig");
    ASSERT_EQ(cert->SetSignatureBits(sig.data(), static_cast<int32_t>(sig.size() * 8)), QMK_OK);
    ASSERT_TRUE(WriteFile(dir + "/built.der", DerOf(cert)));

    const std::string text =
        Shell("openssl x509 -inform DER -in " + dir + "/built.der -noout -text");
    // The strings follow the layout of openssl's text output. The serial octets 01 23 45 are the
    // number 74565, and the names appear in the order in which they were set.
    for (const char* shown :
         {"Version: 3 (0x2)", "Serial Number: 74565 (0x12345)",
          "Signature Algorithm: sha256WithRSAEncryption", "Issuer: CN = Built, O = Org, C = UA",
          "Not Before: Jan  1 00:00:00 2020 GMT", "Not After : Jan  1 00:00:00 2050 GMT",
          "Subject: CN = Built, O = Org, C = UA", "Public-Key: (2048 bit)",
          "Subject Unique ID:", "X509v3 Basic Constraints: critical", "CA:TRUE",
          "X509v3 Key Usage: critical", "Certificate Sign, CRL Sign",
          "X509v3 Subject Alternative Name:", "email:a@b.c, DNS:x.y, URI:http://x/"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    }
    Shell("openssl x509 -inform DER -in " + dir + "/built.der -out " + dir + "/built.pem");
    // The certificate is its own issuer and is therefore given both as the trusted file and as the
    // input. openssl skips the signature of a self-signed root unless -check_ss_sig asks for it,
    // and without that a wrong signature could pass.
    EXPECT_NE(
        Shell("openssl verify -check_ss_sig -CAfile " + dir + "/built.pem " + dir + "/built.pem")
            .find("OK"),
        std::string::npos);

    // A missing certtool only prints a note: the checks with openssl are done by now, and skipping
    // would hide that they passed.
    if (RunCommand("command -v certtool >/dev/null") != 0) {
        std::printf(
            "certtool (gnutls-bin) not installed: its reading of the built certificate is "
            "not checked\n");
    } else {
        const std::string info =
            Shell("certtool --certificate-info --inder --infile " + dir + "/built.der");
        // certtool lists a name from its last attribute to its first, so the expected text is the
        // reverse of the one openssl shows.
        for (const char* shown :
             {"Version: 3", "Serial Number (hex): 012345", "Issuer: C=UA,O=Org,CN=Built",
              "Not Before: Wed Jan 01 00:00:00 UTC 2020", "Not After: Sat Jan 01 00:00:00 UTC 2050",
              "Subject: C=UA,O=Org,CN=Built",
              "Basic Constraints (critical):", "Certificate Authority (CA): TRUE",
              "Key Usage (critical):", "Certificate signing.", "RFC822Name: a@b.c", "DNSname: x.y",
              "URI: http://x/", "Signature Algorithm: RSA-SHA256"}) {
            EXPECT_NE(info.find(shown), std::string::npos) << shown << "\n" << info;
        }
    }
    sigAlg->Release();
    keyAlg->Release();
    null->Release();
    cert->Release();
}

// Every slot of IX509Certificate called by its index, as a host built from
// the slot table calls it.
TEST(X509Certificate, EverySlotByIndex) {
    LiveObjectGuard guard;
    IX509Certificate* cert = MinimalCertificate();
    const void* self = cert;
    auto* alg = Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    alg->SetAlgorithmOID(kEd25519);
    auto* ext = Make<X509Extension, IX509Extension>(QMK_IID_IX509Extension);
    ext->SetExtnID("2.5.29.19");
    const uint8_t value[] = {0x30, 0x00};
    ext->SetValue(value, sizeof value);
    auto* name = Make<X509Name, IX509Name>(QMK_IID_IX509Name);
    name->SetText(u"CN=N");
    uint8_t bytes[128] = {};
    uint32_t length = 0;
    int32_t bits = 0, count = 0, index = 0;
    qmk_wchar_t text[64];
    uint32_t size = sizeof text / sizeof text[0];
    SYSTEMTIME t1 = Time(2021, 2, 3), t2 = Time(2051, 4, 5);
    void* out = nullptr;
    const uint8_t serial[] = {0x42};
    // These octets are a whole OCTET STRING, 04 02 with the content AA BB. The same array
    // therefore serves as raw bits and as a value that can be unwrapped.
    const uint8_t key[] = {0x04, 0x02, 0xAA, 0xBB};
    // Clearing the pointer makes a second call harmless, so it can be called after each slot
    // whether or not that slot handed out an object.
    auto release = [&] {
        if (out != nullptr) static_cast<IQmkInterface*>(out)->Release();
        out = nullptr;
    };
    using Call = std::function<uint32_t()>;
    // The rows run in this order on one certificate, so the order matters: a setter comes before
    // its getter, and removals come after the reads they would spoil. Slot 21 leaves its object in
    // `out` for slot 22, and slot 37 does so for slot 38.
    const struct {
        int slot;
        const char* name;
        Call call;
        uint32_t code;
    } slots[] = {
        {2, "QueryInterface",
         [&] { return CallSlot<uint32_t>(self, 2, QMK_IID_IX509Certificate, &out); }, 0},
        {4, "SetSerialNumber", [&] { return CallSlot<uint32_t>(self, 4, serial, uint32_t{1}); }, 0},
        {3, "GetSerialNumber",
         [&] { return CallSlot<uint32_t>(self, 3, bytes, &length, uint32_t{20}); }, 0},
        {7, "SetIssuerText", [&] { return CallSlot<uint32_t>(self, 7, u"CN=Iss"); }, 0},
        {5, "GetIssuerText", [&] { return CallSlot<uint32_t>(self, 5, text, &size); }, 0},
        {6, "GetIssuerName", [&] { return CallSlot<uint32_t>(self, 6, &out); }, 0},
        {8, "SetIssuerName",
         [&] { return CallSlot<uint32_t>(self, 8, static_cast<IQmkInterface*>(name)); }, 0},
        {10, "SetValidity", [&] { return CallSlot<uint32_t>(self, 10, &t1, &t2); }, 0},
        {9, "GetValidity", [&] { return CallSlot<uint32_t>(self, 9, &t2, &t1); }, 0},
        {13, "SetSubjectText", [&] { return CallSlot<uint32_t>(self, 13, u"CN=Sub"); }, 0},
        {11, "GetSubjectText", [&] { return CallSlot<uint32_t>(self, 11, text, &size); }, 0},
        {12, "GetSubjectName", [&] { return CallSlot<uint32_t>(self, 12, &out); }, 0},
        {14, "SetSubjectName",
         [&] { return CallSlot<uint32_t>(self, 14, static_cast<IQmkInterface*>(name)); }, 0},
        {16, "SetPublicKeyAlgorithm",
         [&] { return CallSlot<uint32_t>(self, 16, static_cast<IQmkInterface*>(alg)); }, 0},
        {15, "GetPublicKeyAlgorithm", [&] { return CallSlot<uint32_t>(self, 15, &out); }, 0},
        {19, "SetPublicKeyBits", [&] { return CallSlot<uint32_t>(self, 19, key, int32_t{32}); }, 0},
        {17, "GetPublicKeyBits", [&] { return CallSlot<uint32_t>(self, 17, bytes, &bits); }, 0},
        {18, "GetPublicKey", [&] { return CallSlot<uint32_t>(self, 18, bytes, &bits, int32_t{1}); },
         0},
        {20, "SetPublicKey",
         [&] { return CallSlot<uint32_t>(self, 20, key, int32_t{32}, int32_t{1}); }, 0},
        {21, "GetSubjectPublicKeyInfo", [&] { return CallSlot<uint32_t>(self, 21, &out); }, 0},
        {22, "SetSubjectPublicKeyInfo",
         [&] { return CallSlot<uint32_t>(self, 22, static_cast<IQmkInterface*>(out)); }, 0},
        {24, "SetIssuerUniqueID", [&] { return CallSlot<uint32_t>(self, 24, key, int32_t{8}); }, 0},
        {23, "GetIssuerUniqueID", [&] { return CallSlot<uint32_t>(self, 23, bytes, &bits); }, 0},
        {25, "RemoveIssuerUniqueID", [&] { return CallSlot<uint32_t>(self, 25); }, 0},
        {27, "SetSubjectUniqueID", [&] { return CallSlot<uint32_t>(self, 27, key, int32_t{8}); },
         0},
        {26, "GetSubjectUniqueID", [&] { return CallSlot<uint32_t>(self, 26, bytes, &bits); }, 0},
        {28, "RemoveSubjectUniqueID", [&] { return CallSlot<uint32_t>(self, 28); }, 0},
        {33, "AddExtension",
         [&] { return CallSlot<uint32_t>(self, 33, static_cast<IQmkInterface*>(ext)); }, 0},
        {34, "InsertExtension",
         [&] { return CallSlot<uint32_t>(self, 34, static_cast<IQmkInterface*>(ext), int32_t{5}); },
         QMK_E_INVALIDARG},
        {29, "GetExtensionCount", [&] { return CallSlot<uint32_t>(self, 29, &count); }, 0},
        {30, "GetExtension", [&] { return CallSlot<uint32_t>(self, 30, int32_t{0}, &out); }, 0},
        {31, "GetExtensionByOID", [&] { return CallSlot<uint32_t>(self, 31, "2.5.29.19", &out); },
         0},
        {32, "FindExtension", [&] { return CallSlot<uint32_t>(self, 32, "2.5.29.19", &index); }, 0},
        {37, "GetExtensions", [&] { return CallSlot<uint32_t>(self, 37, &out); }, 0},
        {38, "SetExtensions",
         [&] { return CallSlot<uint32_t>(self, 38, static_cast<IQmkInterface*>(out)); }, 0},
        {39, "EncodeTBSCertificate",
         [&] { return CallSlot<uint32_t>(self, 39, static_cast<uint8_t*>(nullptr), &length); }, 0},
        {41, "SetSignatureAlgorithm",
         [&] { return CallSlot<uint32_t>(self, 41, static_cast<IQmkInterface*>(alg)); }, 0},
        {40, "GetSignatureAlgorithm", [&] { return CallSlot<uint32_t>(self, 40, &out); }, 0},
        {44, "SetSignature",
         [&] { return CallSlot<uint32_t>(self, 44, key, int32_t{32}, int32_t{0}); }, 0},
        {42, "GetSignature", [&] { return CallSlot<uint32_t>(self, 42, bytes, &bits, int32_t{1}); },
         0},
        {45, "SetSignatureBits", [&] { return CallSlot<uint32_t>(self, 45, key, int32_t{16}); }, 0},
        {43, "GetSignatureBits", [&] { return CallSlot<uint32_t>(self, 43, bytes, &bits); }, 0},
        {35, "RemoveExtension", [&] { return CallSlot<uint32_t>(self, 35, int32_t{0}); }, 0},
        {36, "RemoveAllExtensions", [&] { return CallSlot<uint32_t>(self, 36); }, 0},
    };
    // What each slot must have done, checked after its call.
    std::map<int, std::function<void()>> effects = {
        {3,
         [&] {
             // The slot was given 20 octets of room and fills the buffer from its end, so the
             // single octet of the serial number stands at index 19.
             EXPECT_EQ(length, 1u);
             EXPECT_EQ(bytes[19], 0x42);
         }},
        {5, [&] { EXPECT_EQ(std::u16string(text), u"CN=Iss"); }},
        {9,
         [&] {
             // The getter receives the two variables swapped. t2 began as 2051 and must now hold
             // 2021, so the values were really written and not just left over.
             EXPECT_EQ(t2.wYear, 2021);
             EXPECT_EQ(t1.wYear, 2051);
         }},
        {11, [&] { EXPECT_EQ(std::u16string(text), u"CN=Sub"); }},
        {15, [&] { EXPECT_EQ(out, static_cast<void*>(alg)); }},
        {17,
         [&] {
             // The raw bits are the whole array of four octets, starting with the tag 04.
             EXPECT_EQ(bits, 32);
             EXPECT_EQ(bytes[0], 0x04);
         }},
        {18,
         [&] {
             // Unwrapped, the tag and the length are gone: 16 bits remain and the first octet is
             // AA.
             EXPECT_EQ(bits, 16);
             EXPECT_EQ(bytes[0], 0xAA);
         }},
        {23, [&] { EXPECT_EQ(bits, 8); }},
        {26, [&] { EXPECT_EQ(bits, 8); }},
        {29, [&] { EXPECT_EQ(count, 1); }},
        {32, [&] { EXPECT_EQ(index, 0); }},
        {40, [&] { EXPECT_EQ(out, static_cast<void*>(alg)); }},
        {42, [&] { EXPECT_EQ(bits, 16); }},
        {43, [&] { EXPECT_EQ(bits, 16); }},
    };
    // Slots 0 and 1 add and drop a reference and return the new count. The certificate has one
    // reference at this point, so 2 and then 1 are expected, and the count ends where it began.
    EXPECT_EQ(CallSlot<uint32_t>(self, 0), 2u);
    EXPECT_EQ(CallSlot<uint32_t>(self, 1), 1u);
    std::set<int> called = {0, 1};
    for (const auto& s : slots) {
        EXPECT_EQ(s.call(), s.code) << s.slot << " " << s.name;
        // The effect is checked before the object in `out` is released, because some checks
        // compare that pointer.
        if (effects.count(s.slot)) effects[s.slot]();
        // Getters hand out objects; the next slot that takes one uses it.
        if (s.slot != 21 && s.slot != 37) release();
        called.insert(s.slot);
    }
    release();
    // Slots 0 to 45 are 46 in all. The set ignores repeats, so a row that is missing or carries
    // the number of another slot makes the count too small.
    EXPECT_EQ(called.size(), 46u);
    uint8_t tbs[1024];
    // For a real read the length goes in as the room in the buffer; the earlier call through this
    // slot passed a null buffer and only asked for the size.
    length = sizeof tbs;
    EXPECT_EQ(CallSlot<uint32_t>(self, 39, tbs, &length), QMK_OK);
    // The unique identifiers and extensions added on the way were removed again, so the layout is
    // back to that of the minimal certificate.
    EXPECT_EQ(TbsTags(cert), "A0023030303030");
    name->Release();
    ext->Release();
    alg->Release();
    cert->Release();
}

}  // namespace
}  // namespace qmk::test
