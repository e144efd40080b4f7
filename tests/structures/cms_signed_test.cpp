// SignerInfo and SignedData against messages written by `openssl cms` and
// the national samples: every field read back as `openssl cms -cmsout
// -print` shows it, and each message encoded back byte for byte; the edge
// cases of both classes as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "structures/oids.h"
#include "structures/cms/content_info.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/cms/signed_data.h"
#include "structures/cms/signer_info.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"
#include "structures/x509/certificate.h"
#include "x509_test_util.h"

namespace qmk::structures {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::ToHex;

constexpr const char* kOidSignedData = kOidCmsSignedData;
constexpr const char* kOidData = kOidCmsData;

std::string OidOf(IX509Algorithm* algorithm) {
    char text[200] = {};
    int32_t size = sizeof text;
    // EXPECT is used because ASSERT can only leave a function that returns void. If the call fails
    // and writes nothing, the zeroed buffer gives an empty string, which matches no identifier.
    EXPECT_EQ(algorithm->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

std::string TypeOfAttribute(IX509Attribute* attribute) {
    char text[200] = {};
    int32_t size = sizeof text;
    // Reported and carried on as in OidOf, for the same reason: the function has a value to
    // return.
    EXPECT_EQ(attribute->GetType(text, &size), QMK_OK);
    return text;
}

// What `openssl cms -cmsout -print` shows of a SignedData with at most one
// signer.
struct Printed {
    // A field keeps its default when openssl prints no line for it. -1 keeps a version that was
    // not found apart from a printed 0.
    int version = -1;
    std::vector<std::string> digestAlgorithms;
    std::string contentType;
    bool contentPresent = false;
    int certificates = 0;
    int crls = 0;
    bool hasSigner = false;
    int signerVersion = -1;
    // Tells which of the next two strings is filled: sidKey when true, sidSerial when false.
    bool sidByKey = false;
    std::string sidSerial;  // hex, as printed after 0x (or a small decimal)
    std::string sidKey;     // hex
    std::string digestAlgorithm;
    // In the order printed, so a comparison by index also checks the order of the attributes.
    std::vector<std::string> signedAttributeTypes;
    std::string signatureAlgorithm;
    std::string signature;  // hex
};

// The text is read line by line, and the indentation is part of each prefix, because the same
// field names recur at several depths. where remembers the section being read, for lines whose
// prefix alone does not tell whose field they are.
Printed Print(const std::string& file) {
    std::string text;
    EXPECT_EQ(test::RunCommand("openssl cms -cmsout -print -inform DER -in " + file, &text), 0);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Takes the dotted number between parentheses, so "sha256 (2.16.840.1.101.3.4.2.1)" gives
    // 2.16.840.1.101.3.4.2.1. At least one dot is required, so a plain number such as "(1)" does
    // not match.
    static const std::regex oid(R"(\(([0-9]+(?:\.[0-9]+)+)\))");
    auto oidOf = [](const std::string& line) {
        std::smatch m;
        return std::regex_search(line, m, oid) ? m[1].str() : std::string();
    };
    auto starts = [](const std::string& line, const char* prefix) {
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test without a search through the rest.
        return line.rfind(prefix, 0) == 0;
    };
    Printed p;
    enum { kTop, kDigests, kSigner, kSignedAttrs } where = kTop;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Four spaces and "version: " make the 13 characters skipped. The signer's version is
        // indented by eight and does not match this prefix.
        if (starts(line, "    version: ")) p.version = std::stoi(line.substr(13));
        if (starts(line, "    digestAlgorithms:")) where = kDigests;
        // Ends the digest section, so that no later algorithm line is counted among the message's
        // digest algorithms.
        if (starts(line, "    encapContentInfo:")) where = kTop;
        if (where == kDigests && starts(line, "        algorithm: "))
            p.digestAlgorithms.push_back(oidOf(line));
        if (starts(line, "      eContentType: ")) p.contentType = oidOf(line);
        if (starts(line, "      eContent: "))
            p.contentPresent = line.find("<ABSENT>") == std::string::npos;
        if (starts(line, "      d.certificate:")) ++p.certificates;
        if (starts(line, "      d.crl:")) ++p.crls;
        if (starts(line, "    signerInfos:")) where = kSigner;
        // The certificates are printed before the signer infos and have fields of the same name,
        // such as serialNumber. Without this check they could be taken for the signer's.
        if (where != kSigner && where != kSignedAttrs) continue;
        if (starts(line, "        version: ")) {
            // Set from a signer's own version line and not from the signerInfos heading, so a
            // message with an empty signer list leaves it false.
            p.hasSigner = true;
            p.signerVersion = std::stoi(line.substr(17));
        }
        if (starts(line, "        d.subjectKeyIdentifier:")) {
            p.sidByKey = true;
            // The key's hex dump starts on the line after its heading, hence i + 1.
            p.sidKey = test::OpensslDumpHex(lines, i + 1);
        }
        if (starts(line, "          serialNumber: ")) {
            // Ten spaces and "serialNumber: " make 24 characters. A long serial is printed with
            // 0x, which is dropped here; a small one stays decimal, and SerialText follows the
            // same split.
            std::string value = line.substr(24);
            p.sidSerial = value.rfind("0x", 0) == 0 ? value.substr(2) : value;
        }
        // The identifier stands on the line after this heading, so lines[i + 1] relies on openssl
        // printing at least one more line.
        if (starts(line, "        digestAlgorithm:")) p.digestAlgorithm = oidOf(lines[i + 1]);
        if (starts(line, "        signedAttrs:")) where = kSignedAttrs;
        // Object lines count only between signedAttrs and signatureAlgorithm. That keeps unsigned
        // attributes, which are printed after the signature, out of the list.
        if (where == kSignedAttrs && starts(line, "            object: "))
            p.signedAttributeTypes.push_back(oidOf(line));
        if (starts(line, "        signatureAlgorithm:")) {
            where = kSigner;
            p.signatureAlgorithm = oidOf(lines[i + 1]);
        }
        // The colon in the prefix keeps the signatureAlgorithm line from matching here.
        if (starts(line, "        signature:")) p.signature = test::OpensslDumpHex(lines, i + 1);
    }
    return p;
}

// The serial as openssl prints it: hex of the magnitude, or decimal when
// it fits a long.
std::string SerialText(const std::vector<uint8_t>& magnitude, bool hex) {
    if (hex) return ToHex(magnitude);
    uint64_t value = 0;
    // Big-endian, one byte at a time: 01 02 gives 1 * 256 + 2 = 258. The 64-bit value holds at
    // most 8 bytes, so the caller must ask for hex when there are more.
    for (uint8_t b : magnitude) value = value << 8 | b;
    return std::to_string(value);
}

// The message's SignedData read field by field against openssl's print.
void ExpectAsPrinted(ICMSSignedData* data, const Printed& p) {
    Ref<IASN1Type> type(test::TypeOf(data));
    char text[200] = {};
    int32_t size = sizeof text;
    // A failed ASSERT leaves this function and not the test that called it, so the caller's own
    // checks after the call still run.
    ASSERT_EQ(data->GetContentType(text, &size), QMK_OK);
    EXPECT_EQ(text, p.contentType);
    int32_t present = -1;
    ASSERT_EQ(data->HasContent(&present), QMK_OK);
    EXPECT_EQ(present != 0, p.contentPresent);

    int32_t count = -1;
    ASSERT_EQ(data->GetDigestAlgorithmCount(&count), QMK_OK);
    // ASSERT and not EXPECT, because the loop below indexes the printed list by count and would
    // run past its end if the two differed.
    ASSERT_EQ(count, static_cast<int32_t>(p.digestAlgorithms.size()));
    for (int32_t i = 0; i < count; ++i) {
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(data->GetDigestAlgorithm(i, algorithm.Out()), QMK_OK);
        EXPECT_EQ(OidOf(algorithm.Get()), p.digestAlgorithms[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(data->GetCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, p.certificates);
    for (int32_t i = 0; i < count; ++i) {
        Ref<IX509Certificate> certificate;
        ASSERT_EQ(data->GetCertificate(i, certificate.Out()), QMK_OK);
        // The certificates are counted against openssl's print, and each must decode and encode to
        // something. Their fields are not compared here.
        EXPECT_FALSE(DerOf(certificate.Get()).empty());
    }

    ASSERT_EQ(data->GetSignerInfoCount(&count), QMK_OK);
    // Printed has room for one signer, so this comparison holds only for messages with at most
    // one.
    ASSERT_EQ(count, p.hasSigner ? 1 : 0);
    if (!p.hasSigner) return;
    Ref<ICMSSignerInfo> signer;
    ASSERT_EQ(data->GetSignerInfo(0, signer.Out()), QMK_OK);
    Ref<ICMSRecipID> sid;
    // The signer identifier uses the same CHOICE class as the recipient identifier, and GetType
    // tells which of its two forms was decoded.
    ASSERT_EQ(signer->GetSignerID(sid.Out()), QMK_OK);
    int32_t kind = 0;
    ASSERT_EQ(sid->GetType(&kind), QMK_OK);
    if (p.sidByKey) {
        ASSERT_EQ(kind, QMK_CMS_ID_KEY_ID);
        uint8_t key[64];
        uint32_t length = 0;
        ASSERT_EQ(sid->GetKeyIdentifier(key, &length), QMK_OK);
        EXPECT_EQ(ToHex(key, length), p.sidKey);
    } else {
        ASSERT_EQ(kind, QMK_CMS_ID_ISSUER_AND_SERIAL);
        Ref<ICMSIssuerAndSerial> ias;
        ASSERT_EQ(sid->GetIssuerAndSerial(ias.Out()), QMK_OK);
        uint8_t serial[20];
        uint32_t length = 0;
        ASSERT_EQ(ias->GetSerialNumber(serial, &length, sizeof serial), QMK_OK);
        // The getter right-aligns the serial in the 20 bytes and sets length to the bytes it
        // really has. With length 2 the copy takes serial[18] and serial[19], without the zeros in
        // front.
        const std::vector<uint8_t> magnitude(serial + sizeof serial - length,
                                             serial + sizeof serial);
        // More than 8 bytes do not fit SerialText's 64-bit value and are compared as hex.
        EXPECT_EQ(SerialText(magnitude, length > 8), p.sidSerial);
    }
    Ref<IX509Algorithm> digest, signature;
    ASSERT_EQ(signer->GetDigestAlgorithm(digest.Out()), QMK_OK);
    EXPECT_EQ(OidOf(digest.Get()), p.digestAlgorithm);
    ASSERT_EQ(signer->GetSignatureAlgorithm(signature.Out()), QMK_OK);
    EXPECT_EQ(OidOf(signature.Get()), p.signatureAlgorithm);
    ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
    ASSERT_EQ(count, static_cast<int32_t>(p.signedAttributeTypes.size()));
    for (int32_t i = 0; i < count; ++i) {
        Ref<IX509Attribute> attribute;
        ASSERT_EQ(signer->GetSignedAttribute(i, attribute.Out()), QMK_OK);
        EXPECT_EQ(TypeOfAttribute(attribute.Get()), p.signedAttributeTypes[static_cast<size_t>(i)]);
    }
    std::vector<uint8_t> bytes(1024);
    uint32_t length = 0;
    ASSERT_EQ(signer->GetSignature(nullptr, &length), QMK_OK);
    // Checked before the buffer is filled: the next call writes length bytes into these 1,024. A
    // signature from a 2048-bit RSA key takes 256.
    ASSERT_LE(length, bytes.size());
    ASSERT_EQ(signer->GetSignature(bytes.data(), &length), QMK_OK);
    EXPECT_EQ(ToHex(bytes.data(), length), p.signature);
}

// A ContentInfo of `der`, its SignedData decoded from the content.
struct Message {
    explicit Message(const std::vector<uint8_t>& der)
        : info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo)) {
        Ref<IASN1Type> type(test::TypeOf(info.Get()));
        // A constructor cannot use ASSERT, so the result code is kept for the test to check. data
        // is set only if both steps succeed, so a test must look at decoded before it touches
        // data.
        decoded = DecodeAll(type.Get(), der);
        if (decoded == QMK_OK)
            decoded = info->GetContentAs(asn1::FactoryOf<CMSSignedData>(), 0,
                                         QMK_IID_ICMSSignedData, data.Out());
    }
    Ref<ICMSContentInfo> info;
    Ref<ICMSSignedData> data;
    uint32_t decoded = QMK_E_NOVALUE;
};

struct CorpusEntry {
    std::string name;
    std::string file;
};

// Messages made once per run with openssl.
class Corpus {
public:
    // The corpus is made on the first call and shared by the later tests of the process, so key
    // generation and signing run once. Tests must treat the files as read-only; the changed
    // messages are written under other names.
    static const Corpus& Get() {
        static Corpus corpus;
        return corpus;
    }
    std::string dir;
    std::vector<CorpusEntry> signedMessages;
    std::string enveloped;
    // Becomes true only at the end of the constructor. An early return after a failed command
    // leaves it false, possibly with some messages already listed, so tests check it before using
    // the lists.
    bool ok = false;

private:
    Corpus() {
        dir = test::TempDir("cms-corpus");
        // Each command gets its own shell and therefore changes into the directory again, which
        // lets the commands below use bare file names. The result is true when the exit code is 0.
        auto run = [this](const std::string& command) {
            return test::RunCommand("cd " + dir + " && " + command + " >/dev/null 2>&1") == 0;
        };
        if (!run("printf 'hello cms' > content.txt")) return;
        // -nodes leaves the key unencrypted, so that neither this command nor the signing below
        // stops to ask for a passphrase.
        if (!run("openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                 "-subj /CN=RSA\\ Signer -days 30"))
            return;
        if (!run("openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                 "-keyout ec.key -out ec.pem -subj /CN=EC\\ Signer -days 30"))
            return;
        // openssl ca needs a configuration, a database and a CRL number file even to write a CRL.
        // The database is an empty file, so the CRL lists no revoked certificate. The EC key made
        // above signs it, so this step has to follow that one.
        if (!run("printf '[ca]\\ndefault_ca=CA\\n[CA]\\ndatabase=index.txt\\ncrlnumber=crlnumber\\n"
                 "default_md=sha256\\ndefault_crl_days=30\\n' > ca.cnf && : > index.txt && "
                 "echo 01 > crlnumber && openssl ca -gencrl -config ca.cnf -keyfile ec.key "
                 "-cert ec.pem -out crl.pem"))
            return;
        // The options vary one part of the message at a time: -nodetach includes the content,
        // -noattr drops the signed attributes, -nocerts drops the certificate, -keyid names the
        // signer by key identifier, and -certfile adds a second certificate. Without -nodetach the
        // content is absent.
        const struct {
            const char* name;
            const char* command;
        } kinds[] = {
            {"rsa-attached", "-signer rsa.pem -inkey rsa.key -nodetach"},
            {"rsa-detached", "-signer rsa.pem -inkey rsa.key"},
            {"rsa-noattr", "-signer rsa.pem -inkey rsa.key -nodetach -noattr"},
            {"rsa-nocerts", "-signer rsa.pem -inkey rsa.key -nodetach -nocerts"},
            {"ec-attached", "-signer ec.pem -inkey ec.key -nodetach"},
            {"ec-detached-noattr", "-signer ec.pem -inkey ec.key -noattr"},
            {"ec-keyid", "-signer ec.pem -inkey ec.key -nodetach -keyid"},
            {"ec-two-certs", "-signer ec.pem -inkey ec.key -nodetach -certfile rsa.pem"},
        };
        for (const auto& kind : kinds) {
            const std::string file = std::string(kind.name) + ".der";
            // -binary keeps openssl from converting the line ends of the content before it signs.
            if (!run(std::string("openssl cms -sign -binary -in content.txt -outform DER -out ") +
                     file + " " + kind.command))
                return;
            // Stored with the directory in front, since Print and ReadFile do not change into it.
            signedMessages.push_back({kind.name, dir + "/" + file});
        }
        // A SignedData with a CRL, no signer and no digest algorithm.
        if (!run("openssl crl2pkcs7 -in crl.pem -certfile ec.pem -outform DER -out crl.der"))
            return;
        signedMessages.push_back({"crl", dir + "/crl.der"});
        // crls.pem holds the same CRL twice, which gives a message with two CRL entries without a
        // second CRL having to be made.
        if (!run("cat crl.pem crl.pem > crls.pem && openssl crl2pkcs7 -in crls.pem -nocrl "
                 "-certfile rsa.pem -outform DER -out nocrl.der && openssl crl2pkcs7 -in "
                 "crls.pem -certfile ec.pem -outform DER -out crls.der"))
            return;
        signedMessages.push_back({"two-crls", dir + "/crls.der"});
        if (!run("openssl cms -encrypt -binary -aes128 -in content.txt -outform DER "
                 "-out enveloped.der rsa.pem"))
            return;
        // Kept apart from signedMessages, because the tests that walk that list decode the content
        // of each entry as a SignedData.
        enveloped = dir + "/enveloped.der";
        ok = true;
    }
};

TEST(CmsSignedData, OpensslCorpusReadsAsOpensslShowsIt) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    for (const CorpusEntry& entry : corpus.signedMessages) {
        SCOPED_TRACE(entry.name);
        const auto der = test::ReadFile(entry.file);
        ASSERT_TRUE(der.has_value());
        Message message(*der);
        // Stops before data is used, as it is not set when decoding failed.
        ASSERT_EQ(message.decoded, QMK_OK);
        ExpectAsPrinted(message.data.Get(), Print(entry.file));
        // Encoding comes after the field-by-field reading, so this also shows that the getters
        // changed nothing in the message.
        EXPECT_EQ(DerOf(message.info.Get()), *der) << "ContentInfo written back";
        // The SignedData sits inside the ContentInfo, so its own encoding must turn up unchanged
        // somewhere in the file's bytes.
        EXPECT_TRUE(test::Contains(*der, DerOf(message.data.Get()))) << "SignedData written back";
    }
}

TEST(CmsSignedData, ChangedMessageWritesAfreshAsOpensslReadsIt) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok);
    test::LiveObjectGuard guard;
    for (const CorpusEntry& entry : corpus.signedMessages) {
        SCOPED_TRACE(entry.name);
        Message message(*test::ReadFile(entry.file));
        ASSERT_EQ(message.decoded, QMK_OK);
        // A new content type writes the SignedData afresh; the certificates,
        // CRLs and signers come back in their order.
        ASSERT_EQ(message.data->SetContentType("1.2.840.113549.1.7.5"), QMK_OK);
        // The ContentInfo holds its content as an encoded element, and the SignedData was decoded
        // out of it. The change reaches the file only after the SignedData is encoded back into
        // info.
        Ref<IASN1Type> data(test::TypeOf(message.data.Get()));
        ASSERT_EQ(message.info->SetContentFromType(data.Get()), QMK_OK);
        const std::string file = corpus.dir + "/changed-" + entry.name + ".der";
        ASSERT_TRUE(test::WriteFile(file, DerOf(message.info.Get())));
        Printed before = Print(entry.file);
        Printed after = Print(file);
        // Any content type other than id-data gives version 3, whatever the version was before.
        EXPECT_EQ(after.version, 3);
        EXPECT_EQ(after.contentType, "1.2.840.113549.1.7.5");
        EXPECT_EQ(after.certificates, before.certificates);
        EXPECT_EQ(after.crls, before.crls);
        EXPECT_EQ(after.signedAttributeTypes, before.signedAttributeTypes);
        // Setting the content type signs nothing again, so the old signature bytes must come
        // through the rewrite untouched.
        EXPECT_EQ(after.signature, before.signature);
        EXPECT_EQ(after.sidKey, before.sidKey);
        EXPECT_EQ(after.sidSerial, before.sidSerial);
    }
}

TEST(CmsContentInfo, EnvelopedMessageIsKeptVerbatim) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok);
    test::LiveObjectGuard guard;
    const auto der = test::ReadFile(corpus.enveloped);
    ASSERT_TRUE(der.has_value());
    Ref<ICMSContentInfo> info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo));
    // The unnamed Ref lives until the end of the full expression, so the raw pointer from Get()
    // stays valid for the whole of DecodeAll.
    ASSERT_EQ(DecodeAll(Ref<IASN1Type>(test::TypeOf(info.Get())).Get(), *der), QMK_OK);
    char text[64] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(info->GetContentType(text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.840.113549.1.7.3");
    // The enveloped content is never decoded into a class here. The ContentInfo stores it as one
    // element and writes it back as it came.
    EXPECT_EQ(DerOf(info.Get()), *der);
}

// The national samples: one signer by issuer and serial, DSTU 4145 over
// GOST 34.311, signed attributes in the order the signer wrote them (not
// DER order), the signer's certificate inside.
TEST(CmsSignedData, NationalSamplesDecodeFieldByField) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    const auto certificate = test::ReadFile(test::SharedPath("samples/SELF_SIGNED1.cer"));
    const struct {
        const char* file;
        bool content;
    } cases[] = {{"samples/message.p7", true}, {"samples/message_detached.p7", false}};
    test::LiveObjectGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto der = test::ReadFile(test::SharedPath(c.file));
        ASSERT_TRUE(der.has_value());
        Message message(*der);
        ASSERT_EQ(message.decoded, QMK_OK);
        char text[64] = {};
        int32_t size = sizeof text;
        ASSERT_EQ(message.info->GetContentType(text, &size), QMK_OK);
        EXPECT_STREQ(text, kOidSignedData);
        int32_t present = -1;
        ASSERT_EQ(message.data->HasContent(&present), QMK_OK);
        EXPECT_EQ(present != 0, c.content);
        if (c.content) {
            // Eight bytes are enough, as the attached sample's content is the three characters
            // 123.
            uint8_t content[8];
            uint32_t length = 0;
            ASSERT_EQ(message.data->GetContent(content, &length), QMK_OK);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(content), length), "123");
        }
        Ref<IX509Certificate> embedded;
        ASSERT_EQ(message.data->GetCertificate(0, embedded.Out()), QMK_OK);
        // The embedded certificate must encode to the very bytes of the separate certificate file,
        // so its decoding may not normalise anything.
        EXPECT_EQ(DerOf(embedded.Get()), *certificate);

        Ref<ICMSSignerInfo> signer;
        ASSERT_EQ(message.data->GetSignerInfo(0, signer.Out()), QMK_OK);
        Ref<ICMSRecipID> sid;
        ASSERT_EQ(signer->GetSignerID(sid.Out()), QMK_OK);
        Ref<ICMSIssuerAndSerial> ias;
        ASSERT_EQ(sid->GetIssuerAndSerial(ias.Out()), QMK_OK);
        uint8_t serial[4];
        uint32_t length = 0;
        // The width equals the length of the serial: 5F 14 F0 00 fills the four bytes with no
        // padding in front.
        ASSERT_EQ(ias->GetSerialNumber(serial, &length, 4), QMK_OK);
        EXPECT_EQ(ToHex(serial, 4), "5F14F000");
        // 2,048 units is the most the getter writes, NUL included, so the text cannot overrun this
        // buffer. units goes in as 0 and the call still succeeds, so it does not serve as the
        // capacity.
        std::vector<qmk_wchar_t> issuer(2048);
        uint32_t units = 0;
        ASSERT_EQ(ias->GetIssuerText(issuer.data(), &units), QMK_OK);
        EXPECT_NE(std::u16string(issuer.data()).find(u"Very Much CA"), std::u16string::npos);
        Ref<IX509Algorithm> digest, signature;
        ASSERT_EQ(signer->GetDigestAlgorithm(digest.Out()), QMK_OK);
        EXPECT_EQ(OidOf(digest.Get()), "1.2.804.2.1.1.1.1.2.1");
        ASSERT_EQ(signer->GetSignatureAlgorithm(signature.Out()), QMK_OK);
        EXPECT_EQ(OidOf(signature.Get()), "1.2.804.2.1.1.1.1.3.1.1");
        const char* types[] = {"1.2.840.113549.1.9.16.2.47", "1.2.840.113549.1.9.3",
                               "1.2.840.113549.1.9.4", "1.2.840.113549.1.9.5"};
        int32_t count = 0;
        ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
        ASSERT_EQ(count, 4);
        for (int32_t i = 0; i < count; ++i) {
            Ref<IX509Attribute> attribute;
            ASSERT_EQ(signer->GetSignedAttribute(i, attribute.Out()), QMK_OK);
            // Compared by position: a decoder that sorted the attributes would fail here, even
            // with the right four types.
            EXPECT_EQ(TypeOfAttribute(attribute.Get()), types[i]);
        }
        // The signed attributes as the signer wrote them, also once another
        // field changed.
        uint32_t attrsLength = 0;
        // The null buffer asks for the length and the second call fills a vector of that size. The
        // result starts with the field's own A0 tag and not with the 31 of a SET.
        ASSERT_EQ(signer->EncodeSignedAttributes(nullptr, &attrsLength), QMK_OK);
        std::vector<uint8_t> attrs(attrsLength);
        ASSERT_EQ(signer->EncodeSignedAttributes(attrs.data(), &attrsLength), QMK_OK);
        EXPECT_EQ(attrs[0], 0xA0);
        EXPECT_TRUE(test::Contains(*der, attrs));
        EXPECT_EQ(DerOf(message.info.Get()), *der);
        const uint8_t newSignature[] = {1, 2, 3};
        // A new signature forces the SignerInfo to be written afresh instead of repeating its
        // decoded bytes. The signed attributes must still come out as they were, because a
        // signature covers their exact encoding.
        ASSERT_EQ(signer->SetSignature(newSignature, 3), QMK_OK);
        EXPECT_TRUE(test::Contains(DerOf(message.data.Get()), attrs));
    }
}

constexpr char kMessageDigest[] = "1.2.840.113549.1.9.4";

// An attribute of `type` holding one OCTET STRING of `value`.
IX509Attribute* AttributeOf(const char* type, const std::vector<uint8_t>& value) {
    // The new object is returned with its reference, so the caller has to put it into a Ref.
    IX509Attribute* attribute = Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute);
    EXPECT_EQ(attribute->SetType(type), QMK_OK);
    // The length is written as a single byte, which is valid DER only for values shorter than 128
    // bytes. The value 11 gives 04 01 11.
    std::vector<uint8_t> der = {0x04, static_cast<uint8_t>(value.size())};
    der.insert(der.end(), value.begin(), value.end());
    EXPECT_EQ(attribute->AddEncodedValue(der.data(), static_cast<uint32_t>(der.size())), QMK_OK);
    return attribute;
}

// A signer info with every required member set.
ICMSSignerInfo* MakeSigner() {
    ICMSSignerInfo* signer = Make<CMSSignerInfo, ICMSSignerInfo>(QMK_IID_ICMSSignerInfo);
    Ref<ICMSRecipID> sid(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
    // The one-byte key 09 appears in kSignerHead as A0 03 04 01 09, the constructed form with its
    // inner OCTET STRING.
    const uint8_t key[] = {9};
    EXPECT_EQ(sid->SetKeyIdentifier(key, 1), QMK_OK);
    // The local Refs let go of their objects when this function returns, so the signer must keep
    // what it needs of them by itself.
    EXPECT_EQ(signer->SetSignerID(sid.Get()), QMK_OK);
    Ref<IX509Algorithm> digest(Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm));
    EXPECT_EQ(digest->SetAlgorithmOID("2.16.840.1.101.3.4.2.1"), QMK_OK);
    EXPECT_EQ(signer->SetDigestAlgorithm(digest.Get()), QMK_OK);
    Ref<IX509Algorithm> sig(Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm));
    EXPECT_EQ(sig->SetAlgorithmOID("1.2.840.10045.4.3.2"), QMK_OK);
    EXPECT_EQ(signer->SetSignatureAlgorithm(sig.Get()), QMK_OK);
    const uint8_t value[] = {0xAA};
    EXPECT_EQ(signer->SetSignature(value, 1), QMK_OK);
    // Returned with its reference, as in AttributeOf; the tests wrap it in a Ref.
    return signer;
}

// SignerInfo { 1, rKeyId 09, sha256, ecdsa-with-SHA256, AA } before the
// attribute sets.
constexpr char kSignerHead[] = "020101A003040109300B0609608648016503040201";
// The head has 3 + 5 + 13 = 21 bytes and the tail 12 + 3 = 15. Together they make 36, the length
// 24 hex that the tests expect for a signer without attributes.
constexpr char kSignerTail[] = "300A06082A8648CE3D0403020401AA";

TEST(CmsSignerInfo, AttributeSetsWrittenIffTheyHoldOne) {
    test::LiveObjectGuard guard;
    Ref<ICMSSignerInfo> signer(MakeSigner());
    EXPECT_EQ(ToHex(DerOf(signer.Get())), std::string("3024") + kSignerHead + kSignerTail)
        << "neither attribute element";

    Ref<IX509Attribute> digest(AttributeOf(kMessageDigest, {0x11}));
    ASSERT_EQ(signer->AddSignedAttribute(digest.Get()), QMK_OK);
    // The attribute's body is 11 bytes of type, 2 of SET header and 3 of value, 16 or 10 hex. With
    // its header it has 18 bytes, so the set is A0 12 and the whole signer grows by 20, from 36 to
    // 56 or 38 hex.
    const std::string attrHex =
        "3010"
        "06092A864886F70D010904"
        "3103"
        "040111";
    uint32_t length = 0;
    ASSERT_EQ(signer->EncodeSignedAttributes(nullptr, &length), QMK_OK);
    std::vector<uint8_t> attrs(length);
    ASSERT_EQ(signer->EncodeSignedAttributes(attrs.data(), &length), QMK_OK);
    EXPECT_EQ(ToHex(attrs), "A012" + attrHex) << "[0] IMPLICIT";
    EXPECT_EQ(ToHex(DerOf(signer.Get())),
              std::string("3038") + kSignerHead + "A012" + attrHex + kSignerTail);

    int32_t index = -1;
    EXPECT_EQ(signer->FindSignedAttribute(kMessageDigest, 0, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    // With one attribute of this type, 0 finds it at index 0 and 1 finds nothing. That is reported
    // as absent and not as a bad argument.
    EXPECT_EQ(signer->FindSignedAttribute(kMessageDigest, 1, &index), QMK_E_ABSENT);
    int32_t count = -1;
    ASSERT_EQ(signer->CountSignedAttributesOfType(kMessageDigest, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    // The two sets are counted apart: the attribute added as signed does not show among the
    // unsigned ones.
    ASSERT_EQ(signer->CountUnsignedAttributesOfType(kMessageDigest, &count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(signer->RemoveSignedAttribute(0), QMK_OK);
    // Removing the last attribute drops the whole [0] element. An empty A0 00 would make the
    // length 26 instead of 24.
    EXPECT_EQ(ToHex(DerOf(signer.Get())), std::string("3024") + kSignerHead + kSignerTail);

    // An algorithm object seen through the base interface: the signer must find out for itself
    // that it is no attribute, and refuses it when added rather than when encoding.
    Ref<IQmkInterface> foreign(Make<X509Algorithm, IQmkInterface>(QMK_IID_IQmkInterface));
    EXPECT_EQ(signer->AddSignedAttribute(foreign.Get()), QMK_E_INVALIDARG);
}

TEST(CmsSignerInfo, OrderOfTheAttributeSets) {
    test::LiveObjectGuard guard;
    Ref<ICMSSignerInfo> signer(MakeSigner());
    // Longer first: out of DER order.
    Ref<IX509Attribute> longer(AttributeOf(kMessageDigest, {0x22, 0x22}));
    Ref<IX509Attribute> shorter(AttributeOf(kMessageDigest, {0x11}));
    // Both sets get the same two objects in the same order, so the difference in the encodings
    // below comes from the sets and not from the input.
    for (IX509Attribute* attribute : {longer.Get(), shorter.Get()}) {
        ASSERT_EQ(signer->AddSignedAttribute(attribute), QMK_OK);
        ASSERT_EQ(signer->AddUnsignedAttribute(attribute), QMK_OK);
    }
    const std::string longHex =
        "3011"
        "06092A864886F70D010904"
        "3104"
        "04022222";
    const std::string shortHex =
        "3010"
        "06092A864886F70D010904"
        "3103"
        "040111";
    // DER orders a set by the encoded bytes. The attributes begin with 30 11 and 30 10, so the
    // shorter one goes first. Together they have 19 + 18 = 37 bytes, 25 hex.
    const std::string der = ToHex(DerOf(signer.Get()));
    EXPECT_NE(der.find("A025" + longHex + shortHex), std::string::npos) << "signed: as added";
    EXPECT_NE(der.find("A125" + shortHex + longHex), std::string::npos) << "unsigned: DER order";
    // Signed attributes are sorted only on request; afterwards they have the order the unsigned
    // ones get by themselves.
    ASSERT_EQ(signer->SortSignedAttributes(), QMK_OK);
    EXPECT_NE(ToHex(DerOf(signer.Get())).find("A025" + shortHex + longHex), std::string::npos);
}

TEST(CmsSignerInfo, DecodedFormsComeBackAsTheyCame) {
    const std::string attrHex =
        "3010"
        "06092A864886F70D010904"
        "3103"
        "040111";
    const std::string longHex =
        "3011"
        "06092A864886F70D010904"
        "3104"
        "04022222";
    const struct {
        const char* name;
        std::string signedAttrs;
        std::string unsignedAttrs;
    } cases[] = {
        {"[0] EXPLICIT", "A0143112" + attrHex, ""},
        {"[0] IMPLICIT", "A012" + attrHex, ""},
        {"signed out of DER order", "A025" + longHex + attrHex, ""},
        {"unsigned out of DER order", "A012" + attrHex, "A125" + longHex + attrHex},
        {"[1] EXPLICIT", "", "A1143112" + attrHex},
        {"empty signed set present", "A000", ""},
    };
    test::LiveObjectGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The signed set belongs between the digest algorithm and the signature algorithm, and the
        // unsigned set after the signature, so the fixed parts go around them. An empty string
        // leaves the element out.
        const std::string body =
            std::string(kSignerHead) + c.signedAttrs + kSignerTail + c.unsignedAttrs;
        std::vector<uint8_t> der = FromHex(body);
        // The size is read before the two header bytes go in, so it is the length of the body
        // alone. One length byte is enough: the longest row has 36 + 20 + 39 = 95 bytes.
        der.insert(der.begin(), {0x30, static_cast<uint8_t>(der.size())});
        Ref<ICMSSignerInfo> signer(Make<CMSSignerInfo, ICMSSignerInfo>(QMK_IID_ICMSSignerInfo));
        ASSERT_EQ(DecodeAll(Ref<IASN1Type>(test::TypeOf(signer.Get())).Get(), der), QMK_OK);
        EXPECT_EQ(DerOf(signer.Get()), der);
        if (!c.signedAttrs.empty()) {
            uint32_t length = 0;
            ASSERT_EQ(signer->EncodeSignedAttributes(nullptr, &length), QMK_OK);
            std::vector<uint8_t> attrs(length);
            ASSERT_EQ(signer->EncodeSignedAttributes(attrs.data(), &length), QMK_OK);
            // The form as received is returned here too, including the inner 31 12 of the EXPLICIT
            // row and the bare A0 00 of the empty set.
            EXPECT_EQ(ToHex(attrs), c.signedAttrs);
        }
    }
}

TEST(CmsSignerInfo, DecodingAgainLeavesNoEarlierAttribute) {
    const std::string attrHex =
        "3010"
        "06092A864886F70D010904"
        "3103"
        "040111";
    auto wrap = [](const std::string& body) {
        std::vector<uint8_t> der = FromHex(body);
        // As in the test above, a single length byte. The longer body has 36 + 20 + 20 = 76 bytes.
        der.insert(der.begin(), {0x30, static_cast<uint8_t>(der.size())});
        return der;
    };
    const std::vector<uint8_t> with =
        wrap(std::string(kSignerHead) + "A012" + attrHex + kSignerTail + "A112" + attrHex);
    const std::vector<uint8_t> without = wrap(std::string(kSignerHead) + kSignerTail);
    test::LiveObjectGuard guard;
    Ref<ICMSSignerInfo> signer(Make<CMSSignerInfo, ICMSSignerInfo>(QMK_IID_ICMSSignerInfo));
    Ref<IASN1Type> type(test::TypeOf(signer.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), with), QMK_OK);
    // The same object is decoded a second time without being reset in between. The optional sets
    // are missing from this input, so the decoder must clear them itself.
    ASSERT_EQ(DecodeAll(type.Get(), without), QMK_OK);
    int32_t count = -1;
    ASSERT_EQ(signer->GetSignedAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(signer->GetUnsignedAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // Beyond the counts, no trace of the earlier attribute elements may remain in the encoding.
    EXPECT_EQ(DerOf(signer.Get()), without);
    // The empty set takes an attribute and is written again.
    Ref<IX509Attribute> digest(AttributeOf(kMessageDigest, {0x11}));
    ASSERT_EQ(signer->AddSignedAttribute(digest.Get()), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(signer.Get())),
              std::string("3038") + kSignerHead + "A012" + attrHex + kSignerTail);
}

// GetSignatureValue reads the signature's octets as an OCTET STRING in its own right and returns
// what is inside. 04 02 AA BB gives AA BB; 30 00 has the wrong tag, and a byte left over after the
// inner element is refused as well.
TEST(CmsSignerInfo, SignatureValue) {
    const struct {
        const char* octets;
        uint32_t rc;
        const char* value;
    } cases[] = {
        {"0402AABB", QMK_OK, "AABB"},
        {"3000", QMK_E_ENCODING, ""},
        {"0402AABB00", QMK_E_ENCODING, ""},
    };
    test::LiveObjectGuard guard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.octets);
        Ref<ICMSSignerInfo> signer(Make<CMSSignerInfo, ICMSSignerInfo>(QMK_IID_ICMSSignerInfo));
        const std::vector<uint8_t> octets = FromHex(c.octets);
        // The setter takes any octets, so the malformed rows pass here and fail only when the
        // inner value is read.
        ASSERT_EQ(signer->SetSignature(octets.data(), static_cast<uint32_t>(octets.size())),
                  QMK_OK);
        uint8_t value[8];
        uint32_t length = 0;
        ASSERT_EQ(signer->GetSignatureValue(value, &length), c.rc);
        if (c.rc == QMK_OK) {
            EXPECT_EQ(ToHex(value, length), c.value);
        }
    }
}

TEST(CmsSignedData, DecodingAgainLeavesNoEarlierContent) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok);
    test::LiveObjectGuard guard;
    Message attached(*test::ReadFile(corpus.dir + "/rsa-attached.der"));
    ASSERT_EQ(attached.decoded, QMK_OK);
    Message detached(*test::ReadFile(corpus.dir + "/rsa-detached.der"));
    ASSERT_EQ(detached.decoded, QMK_OK);
    const std::vector<uint8_t> detachedDer = DerOf(detached.data.Get());
    // The object that was read from the attached message is decoded again from the detached one,
    // so its content member is missing from the new input and has to be cleared.
    ASSERT_EQ(DecodeAll(Ref<IASN1Type>(test::TypeOf(attached.data.Get())).Get(), detachedDer),
              QMK_OK);
    int32_t present = 1;
    ASSERT_EQ(attached.data->HasContent(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    // Starts at 1 so that the 0 must come from the call. Absent content is read with QMK_OK and
    // length 0, so HasContent is needed to tell it from empty content.
    uint32_t length = 1;
    ASSERT_EQ(attached.data->GetContent(nullptr, &length), QMK_OK);
    EXPECT_EQ(length, 0u) << "no earlier content left";
    EXPECT_EQ(DerOf(attached.data.Get()), detachedDer);
}

TEST(CmsSignedData, BuiltEdgeCases) {
    test::LiveObjectGuard guard;
    Ref<ICMSSignedData> data(Make<CMSSignedData, ICMSSignedData>(QMK_IID_ICMSSignedData));
    ASSERT_EQ(data->SetContentType("1.2.3"), QMK_OK);
    // The body is 3 + 2 + 6 + 2 = 13 bytes, 0D hex. The digest algorithms and the signer infos are
    // written as empty sets, 31 00, while the optional members leave nothing.
    EXPECT_EQ(ToHex(DerOf(data.Get())), "300D0201033100300406022A033100")
        << "version 3, no eContent, certificates or CRLs";

    // id-data gives version 1 and any other type 3. The second row is id-data with one more arc,
    // which a comparison by prefix would take for id-data. The rows build on one another: the
    // third goes back to 1, and the last, although refused, leaves 3 written.
    const struct {
        const char* oid;
        uint32_t rc;
        int version;
    } versions[] = {
        {kOidData, QMK_OK, 1},
        {"1.2.840.113549.1.7.1.1", QMK_OK, 3},
        {kOidData, QMK_OK, 1},
        {"not an oid", QMK_E_INVALIDARG, 3},
    };
    for (const auto& v : versions) {
        SCOPED_TRACE(v.oid);
        EXPECT_EQ(data->SetContentType(v.oid), v.rc);
        const std::vector<uint8_t> der = DerOf(data.Get());
        ASSERT_GT(der.size(), 4u);
        // While the SEQUENCE length fits one byte, the encoding begins 30, length, 02, 01, so the
        // version is the byte at index 4.
        EXPECT_EQ(der[4], v.version);
    }

    ASSERT_EQ(data->SetContentType(kOidData), QMK_OK);
    const uint8_t content[] = {'a'};
    ASSERT_EQ(data->SetContent(content, 1), QMK_OK);
    const std::string encap =
        "3010"
        "06092A864886F70D010701"
        "A003"
        "040161";
    EXPECT_NE(ToHex(DerOf(data.Get())).find(encap), std::string::npos);
    ASSERT_EQ(data->RemoveContent(), QMK_OK);
    // Without content the inner SEQUENCE shrinks from 16 bytes to the 11 of the identifier, 0B
    // hex, so the [0] wrapper is gone along with the octets.
    EXPECT_NE(ToHex(DerOf(data.Get())).find("300B06092A864886F70D010701"), std::string::npos);
    int32_t present = 1;
    ASSERT_EQ(data->HasContent(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    ASSERT_EQ(data->SetContent(content, 1), QMK_OK);
    EXPECT_NE(ToHex(DerOf(data.Get())).find(encap), std::string::npos);

    // A certificate added and removed leaves no [0] element.
    Ref<IX509Certificate> certificate(
        Make<X509Certificate, IX509Certificate>(QMK_IID_IX509Certificate));
    // The certificate has no field set. It is good enough to be counted and removed, and no
    // encoding is made while it is in the list.
    ASSERT_EQ(data->AddCertificate(certificate.Get()), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(data->GetCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(data->RemoveCertificate(0), QMK_OK);
    const std::vector<uint8_t> der = DerOf(data.Get());
    // 3 + 2 + 18 + 2 = 25 bytes, 19 hex, with no A0 element between the content and the empty
    // signer set.
    EXPECT_EQ(ToHex(der), "30190201013100301006092A864886F70D010701A0030401613100");

    // Encode64 writes the certificates iff there is one, as Encode does.
    ASSERT_EQ(data->AddCertificate(certificate.Get()), QMK_OK);
    ASSERT_EQ(data->RemoveCertificate(0), QMK_OK);
    Ref<IASN1TypeEx> typeEx;
    ASSERT_EQ(typeEx.Query(data.Get(), QMK_IID_IASN1Type), QMK_OK);
    // The buffer has exactly the size of the ordinary encoding, and the bytes are compared in full
    // below, so the two encoders have to agree.
    std::vector<uint8_t> der64(der.size());
    uint32_t length32 = static_cast<uint32_t>(der64.size());
    uint64_t length64 = 0;
    ASSERT_EQ(typeEx->Encode64(der64.data(), &length32, &length64), QMK_OK);
    EXPECT_EQ(der64, der);

    // Another SignedData, seen through the base interface, is neither a signer info, a certificate
    // nor an algorithm, so the three Add methods refuse it.
    Ref<IQmkInterface> foreign(Make<CMSSignedData, IQmkInterface>(QMK_IID_IQmkInterface));
    EXPECT_EQ(data->AddSignerInfo(foreign.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(data->AddCertificate(foreign.Get()), QMK_E_INVALIDARG);
    Ref<ICMSSignerInfo> signer(MakeSigner());
    // A real signer info is accepted by the method that refused the foreign object, so the refusal
    // depends on the kind of object passed.
    EXPECT_EQ(data->AddSignerInfo(signer.Get()), QMK_OK);
    EXPECT_EQ(data->AddDigestAlgorithm(foreign.Get()), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::structures
