// EnvelopedData, EncryptedData, OriginatorInfo and the recipient infos
// against messages written by `openssl cms -encrypt` (key transport to RSA
// recipients by issuer and serial or by key identifier, key agreement with
// an EC recipient; AES and Triple-DES) and `openssl cms
// -EncryptedData_encrypt`: each read field by field and written back byte
// for byte, one changed and opened again by openssl; then the built edge
// cases of the classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "qmk/cms.h"
#include "structures/cms/content_info.h"
#include "structures/cms/enveloped_data.h"
#include "structures/cms/identifiers.h"
#include "structures/cms/issuer_and_serial.h"
#include "structures/cms/recipient_infos.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/certificate.h"
#include "x509_test_util.h"

namespace qmk::structures {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::ToHex;

// Dotted OIDs in the text form that GetAlgorithmOID and GetContentType hand back and
// SetAlgorithmOID takes, so the tests can compare and set them as plain strings.
constexpr const char* kOidRsaEncryption = "1.2.840.113549.1.1.1";
constexpr const char* kOidAes128Cbc = "2.16.840.1.101.3.4.1.2";
constexpr const char* kOidAes256Cbc = "2.16.840.1.101.3.4.1.42";
constexpr const char* kOidDesEde3Cbc = "1.2.840.113549.3.7";
constexpr const char* kOidEnvelopedData = "1.2.840.113549.1.7.3";
constexpr const char* kOidEncryptedData = "1.2.840.113549.1.7.6";
// Written to content.txt by printf and compared with what openssl decrypts. It serves as the
// printf format inside single quotes, so it must hold no percent sign, backslash or single quote.
constexpr char kContent[] = "hello cms";
// One size serves both ciphers. With AES, 9 bytes are padded by 7 to one block of 16; with
// Triple-DES the same 7 bytes of padding complete the second block of 8. A change to kContent can
// change this number.
constexpr uint32_t kPaddedContent = 16;  // 9 bytes padded to the block

// The helpers that return a value check with EXPECT, because gtest's ASSERT macros need a function
// returning void. After a failed call the run therefore goes on, and the zeroed buffer makes the
// result an empty string unless the call wrote to it.
std::string OidOf(IX509Algorithm* algorithm) {
    char text[200] = {};
    int32_t size = sizeof text;
    EXPECT_EQ(algorithm->GetAlgorithmOID(text, &size), QMK_OK);
    return text;
}

// Reads a byte field through a pointer to its getter, in two calls: the first with a null buffer
// only asks for the length, the second fills a vector of that size. The final resize keeps just
// what the second call reported. For an empty field data() may be null, so the second call can
// look like another length query.
template <class Object>
std::vector<uint8_t> BytesOf(Object* object, uint32_t (Object::*get)(uint8_t*, uint32_t*)) {
    uint32_t length = 0;
    EXPECT_EQ((object->*get)(nullptr, &length), QMK_OK);
    std::vector<uint8_t> bytes(length);
    EXPECT_EQ((object->*get)(bytes.data(), &length), QMK_OK);
    bytes.resize(length);
    return bytes;
}

// The hex of a command's output line "name=HEX" (openssl x509 -serial) or
// of the last line of an extension print (the key identifier).
std::string HexOfOutput(const std::string& output) {
    std::string hex;
    // A serial line such as "serial=0A1B" is read from behind its last equals sign. A key
    // identifier line has none, so reading starts at 0 and the spaces and colons are skipped: "
    // 0A:1b" gives "0A1B".
    const size_t from = output.rfind('=') == std::string::npos ? 0 : output.rfind('=') + 1;
    for (size_t i = from; i < output.size(); ++i) {
        const char c = output[i];
        // The casts to unsigned char are needed because the character functions are undefined for
        // negative values. Upper case matches what ToHex writes, so the results compare directly.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Only output with an equals sign stops at the end of its line. Without one the whole text
        // is scanned and any letter from A to F counts as a digit, so the caller must pass nothing
        // but the identifier line.
        if (c == '\n' && !hex.empty() && from != 0) break;
    }
    return hex;
}

// Messages made once per run with openssl, with what is known of them.
class Corpus {
public:
    // The static local is built on the first call and shared by all later ones, so the slow key
    // generation happens once. Tests must check ok before they use a file or a field, since the
    // constructor returns at the first step that fails.
    static const Corpus& Get() {
        static Corpus corpus;
        return corpus;
    }
    std::string dir;
    // Becomes true only at the very end of the constructor. After an early return it stays false
    // and the strings below may be partly filled.
    bool ok = false;
    std::string serial1;  // hex of rsa1.pem's serial
    std::string keyId1;   // hex of the subject key identifiers
    std::string keyId2;

    // Runs a shell command inside dir, so commands name their files without a path. Success is
    // exit status 0; for a pipeline that is the status of its last command alone. Output is added
    // to what `output` already holds, so a reused string has to be cleared first.
    bool Run(const std::string& command, std::string* output = nullptr) const {
        return test::RunCommand("cd " + dir + " && " + command + " 2>/dev/null", output) == 0;
    }
    std::string Path(const std::string& file) const { return dir + "/" + file; }

private:
    Corpus() {
        dir = test::TempDir("cms-enveloped-corpus");
        // printf adds no newline, which keeps the file at exactly the 9 bytes that kPaddedContent
        // is worked out from.
        if (!Run("printf '" + std::string(kContent) + "' > content.txt")) return;
        // Each name gets a self-signed certificate in NAME.pem and its private key in NAME.key.
        // With -nodes the key is stored without a passphrase, so the later decrypt command can
        // read it without prompting.
        for (const char* name : {"rsa1", "rsa2"}) {
            if (!Run(std::string("openssl req -x509 -nodes -newkey rsa:2048 -keyout ") + name +
                     ".key -out " + name + ".pem -subj /CN=" + name + " -days 30 >/dev/null"))
                return;
        }
        // An EC recipient makes openssl use key agreement instead of key transport, which gives
        // kari.der its different recipient info. The curve also fixes the public key size that the
        // key agreement test expects.
        if (!Run("openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                 "-keyout ec.key -out ec.pem -subj /CN=ec -days 30 >/dev/null"))
            return;
        std::string out;
        if (!Run("openssl x509 -in rsa1.pem -noout -serial", &out)) return;
        serial1 = HexOfOutput(out);
        // The pairs carry pointers to the two members, so the loop stores each identifier straight
        // into keyId1 or keyId2.
        for (auto [name, keyId] : {std::pair{"rsa1", &keyId1}, std::pair{"rsa2", &keyId2}}) {
            // Needed because Run appends. With the serial line still in front, HexOfOutput would
            // find its equals sign and return the serial again; in the second round the
            // identifiers of both certificates would run together. The tail in the command drops
            // the heading line, whose letters would be taken for hex digits.
            out.clear();
            if (!Run(std::string("openssl x509 -in ") + name +
                         ".pem -noout -ext subjectKeyIdentifier | tail -1",
                     &out))
                return;
            *keyId = HexOfOutput(out);
        }
        // The -keyid option makes aes.der name its recipients by key identifier, while des3.der
        // keeps issuer and serial. DER output is what allows the byte for byte comparison, and
        // -binary keeps openssl from converting line ends. The secret keys have the length of
        // their cipher: 32 hex digits are 16 bytes for AES-128, 48 are 24 bytes for Triple-DES.
        const char* commands[] = {
            "openssl cms -encrypt -binary -aes256 -in content.txt -outform DER -out "
            "aes.der -keyid rsa1.pem rsa2.pem",
            "openssl cms -encrypt -binary -des3 -in content.txt -outform DER -out des3.der "
            "rsa1.pem",
            "openssl cms -encrypt -binary -aes128 -in content.txt -outform DER -out kari.der "
            "ec.pem",
            "openssl cms -EncryptedData_encrypt -binary -aes128 -secretkey "
            "000102030405060708090A0B0C0D0E0F -in content.txt -outform DER -out ed-aes.der",
            "openssl cms -EncryptedData_encrypt -binary -des3 -secretkey "
            "000102030405060708090A0B0C0D0E0F1011121314151617 -in content.txt -outform DER "
            "-out ed-des3.der",
        };
        for (const char* command : commands)
            if (!Run(command)) return;
        // The exit status of tail hides a failure of the openssl command before it in the pipe, so
        // an identifier that could not be read shows up only as an empty string here.
        ok = !serial1.empty() && !keyId1.empty() && !keyId2.empty();
    }
};

// A ContentInfo of a file and the structure of class T in its content.
template <class T, class I>
struct Message {
    Message(const std::vector<uint8_t>& der, int32_t iid)
        : info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo)) {
        Ref<IASN1Type> type(test::TypeOf(info.Get()));
        decoded = DecodeAll(type.Get(), der);
        if (decoded == QMK_OK)
            decoded = info->GetContentAs(asn1::FactoryOf<T>(), 0, iid, data.Out());
    }
    Ref<ICMSContentInfo> info;
    Ref<I> data;
    uint32_t decoded = QMK_E_NOVALUE;
};
using Enveloped = Message<CMSEnvelopedData, ICMSEnvelopedData>;
using Encrypted = Message<CMSEncryptedData, ICMSEncryptedData>;

// A missing file is recorded as a failure but yields an empty vector, so the calling test
// continues and meets the problem again when it decodes.
std::vector<uint8_t> ReadCorpus(const std::string& file) {
    const auto der = test::ReadFile(Corpus::Get().Path(file));
    EXPECT_TRUE(der.has_value()) << file;
    return der.value_or(std::vector<uint8_t>());
}

// Encodes the object and reads the version out of the bytes, so it checks what is written and not
// just what the object holds. For 30 3C 02 01 00 the outer header is 2 bytes long: index 2 is the
// INTEGER tag, index 3 its length and index 4 the version 0. This holds for versions of one byte;
// at() throws if the encoding is shorter.
int32_t VersionOf(IQmkInterface* object) {
    Ref<IASN1Type> type(test::TypeOf(object));
    const std::vector<uint8_t> der = test::EncodeOf(type.Get());
    // The version INTEGER right after the outer SEQUENCE header.
    test::Element outer;
    EXPECT_TRUE(test::ParseElement(der, 0, &outer));
    EXPECT_EQ(der.at(outer.offset + outer.header), 0x02);
    return der.at(outer.offset + outer.header + 2);
}

// What the encrypted content info of a message must hold.
template <class Data>
void ExpectContentInfo(Data* data, const char* cipher) {
    // Works for both message classes because their interfaces share these method names. A failing
    // ASSERT leaves only this helper, and the test that called it goes on.
    char text[200] = {};
    int32_t size = sizeof text;
    ASSERT_EQ(data->GetContentType(text, &size), QMK_OK);
    EXPECT_STREQ(text, kOidCmsData);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(data->GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    EXPECT_EQ(OidOf(algorithm.Get()), cipher);
    int32_t present = 0;
    // Presence is asked separately from the length because the field is optional, and an absent
    // one is not the same as an empty one.
    ASSERT_EQ(data->HasEncryptedContent(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(BytesOf(data, &Data::GetEncryptedContent).size(), kPaddedContent);
}

TEST(CmsEnvelopedData, OpensslKeyTransportReadsFieldByField) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const struct {
        const char* file;
        const char* cipher;
        // Its length doubles as the expected number of recipients, and its first entry decides the
        // expected EnvelopedData version.
        std::vector<int32_t> ridTypes;  // per recipient, in order
    } cases[] = {
        {"aes.der", kOidAes256Cbc, {QMK_CMS_ID_KEY_ID, QMK_CMS_ID_KEY_ID}},
        {"des3.der", kOidDesEde3Cbc, {QMK_CMS_ID_ISSUER_AND_SERIAL}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto der = ReadCorpus(c.file);
        Enveloped message(der, QMK_IID_ICMSEnvelopedData);
        ASSERT_EQ(message.decoded, QMK_OK);
        ICMSEnvelopedData* data = message.data.Get();
        // openssl writes version 2 when a key identifier recipient is there.
        EXPECT_EQ(VersionOf(data), c.ridTypes[0] == QMK_CMS_ID_KEY_ID ? 2 : 0);
        std::vector<std::string> keyIds;
        int32_t count = 0;
        ASSERT_EQ(data->GetOriginatorCertificateCount(&count), QMK_OK);
        EXPECT_EQ(count, 0);
        ASSERT_EQ(data->GetRecipientInfoCount(&count), QMK_OK);
        // This has to be an ASSERT: the loop below indexes ridTypes with i up to count, and a
        // larger count would read past its end.
        ASSERT_EQ(count, static_cast<int32_t>(c.ridTypes.size()));
        for (int32_t i = 0; i < count; ++i) {
            int32_t type = 0;
            ASSERT_EQ(data->GetRecipientInfoType(i, &type), QMK_OK);
            EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_TRANS);
            Ref<ICMSKeyTransRecipInfo> ktri;
            ASSERT_EQ(data->GetKeyTransRecipientInfo(i, ktri.Out()), QMK_OK);
            // Asking for the other kind of recipient must fail with a code of its own instead of
            // handing out an object of the wrong type.
            Ref<ICMSKeyAgreeRecipInfo> none;
            EXPECT_EQ(data->GetKeyAgreeRecipientInfo(i, none.Out()), QMK_E_NOINTERFACE);
            Ref<ICMSTransRecipID> rid;
            ASSERT_EQ(ktri->GetRecipientID(rid.Out()), QMK_OK);
            int32_t ridType = 0;
            ASSERT_EQ(rid->GetType(&ridType), QMK_OK);
            // The branches below call the getter that fits this identifier type, so a mismatch has
            // to end the test here.
            ASSERT_EQ(ridType, c.ridTypes[static_cast<size_t>(i)]);
            int32_t version = -1;
            ASSERT_EQ(ktri->GetVersion(&version), QMK_OK);
            EXPECT_EQ(version, ridType == QMK_CMS_ID_KEY_ID ? 2 : 0);
            if (ridType == QMK_CMS_ID_KEY_ID) {
                keyIds.push_back(ToHex(BytesOf(rid.Get(), &ICMSTransRecipID::GetSubjectKeyID)));
            } else {
                Ref<ICMSIssuerAndSerial> ias;
                ASSERT_EQ(rid->GetIssuerAndSerial(ias.Out()), QMK_OK);
                // The serial is placed at the end of the buffer. If `length` is 19, it starts at
                // serial + 1 and the first byte is not part of it, hence the offset of sizeof
                // serial - length in the comparison.
                uint8_t serial[20];
                uint32_t length = 0;
                ASSERT_EQ(ias->GetSerialNumber(serial, &length, sizeof serial), QMK_OK);
                EXPECT_EQ(ToHex(serial + sizeof serial - length, length), corpus.serial1);
            }
            Ref<IX509Algorithm> algorithm;
            ASSERT_EQ(ktri->GetKeyEncryptionAlgorithm(algorithm.Out()), QMK_OK);
            EXPECT_EQ(OidOf(algorithm.Get()), kOidRsaEncryption);
            // RSA key transport yields one block as long as the modulus: 2048 bits are 256 bytes.
            EXPECT_EQ(BytesOf(ktri.Get(), &ICMSKeyTransRecipInfo::GetEncryptedKey).size(), 256u);
        }
        // The DER order of the SET, not the order on the command line.
        std::sort(keyIds.begin(), keyIds.end());
        // The des3 message has no key identifiers to compare. For the other one both lists are
        // sorted, so the test does not depend on which random key gets the smaller identifier.
        if (!keyIds.empty()) {
            std::vector<std::string> both = {corpus.keyId1, corpus.keyId2};
            std::sort(both.begin(), both.end());
            EXPECT_EQ(keyIds, both);
        }
        ExpectContentInfo(data, c.cipher);
        EXPECT_EQ(DerOf(message.info.Get()), der) << "ContentInfo written back";
        // The EnvelopedData sits inside the ContentInfo, so its own encoding must appear as one
        // unbroken run within the file's bytes.
        EXPECT_TRUE(test::Contains(der, DerOf(data))) << "EnvelopedData written back";
    }
}

// A certificate or CRL added to the originator of a decoded message is in
// its next encoding, and removing it again gives the message back.
TEST(CmsEnvelopedData, OriginatorAddedToADecodedMessageIsWritten) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    Enveloped message(ReadCorpus("des3.der"), QMK_IID_ICMSEnvelopedData);
    ASSERT_EQ(message.decoded, QMK_OK);
    ICMSEnvelopedData* data = message.data.Get();
    const std::vector<uint8_t> before = DerOf(data);
    // AddOriginatorCertificate accepts this INTEGER, encoded as 02 01 07, which spares the test a
    // real certificate.
    Ref<IASN1Integer> element(Make<asn1::ASN1Integer, IASN1Integer>(QMK_IID_IASN1Integer));
    ASSERT_EQ(element->SetInt(7), QMK_OK);
    ASSERT_EQ(data->AddOriginatorCertificate(element.Get()), QMK_OK);
    const std::vector<uint8_t> changed = DerOf(data);
    // Fails if the object goes on returning the bytes it was decoded from after the change.
    ASSERT_NE(changed, before);
    // Decoding into a fresh object shows that the certificate is in the bytes, and not merely in
    // the state of the object it was added to.
    Ref<ICMSEnvelopedData> reread(
        Make<CMSEnvelopedData, ICMSEnvelopedData>(QMK_IID_ICMSEnvelopedData));
    Ref<IASN1Type> type(test::TypeOf(reread.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), changed), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(reread->GetOriginatorCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    // des3.der comes without originator certificates, so removing all of them is an exact undo.
    // The comparison also covers the version, which has to return to its earlier value, and the
    // originatorInfo field, which has to vanish instead of staying behind empty.
    ASSERT_EQ(data->RemoveAllOriginatorCertificates(), QMK_OK);
    EXPECT_EQ(DerOf(data), before);
}

TEST(CmsEnvelopedData, OpensslKeyAgreementReadsFieldByField) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    const auto der = ReadCorpus("kari.der");
    Enveloped message(der, QMK_IID_ICMSEnvelopedData);
    ASSERT_EQ(message.decoded, QMK_OK);
    ICMSEnvelopedData* data = message.data.Get();
    EXPECT_EQ(VersionOf(data), 2);
    int32_t type = 0;
    ASSERT_EQ(data->GetRecipientInfoType(0, &type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_AGREE);
    Ref<ICMSKeyTransRecipInfo> none;
    EXPECT_EQ(data->GetKeyTransRecipientInfo(0, none.Out()), QMK_E_NOINTERFACE);
    Ref<ICMSKeyAgreeRecipInfo> kari;
    ASSERT_EQ(data->GetKeyAgreeRecipientInfo(0, kari.Out()), QMK_OK);
    Ref<ICMSOrigIDOrKey> originator;
    ASSERT_EQ(kari->GetOriginator(originator.Out()), QMK_OK);
    ASSERT_EQ(originator->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_ID_ORIGINATOR_KEY);
    Ref<ICMSOrigPublicKey> key;
    ASSERT_EQ(originator->GetOriginatorKey(key.Out()), QMK_OK);
    int32_t bits = 0;
    // With a null buffer and size 0 the call only reports the length, counted in bits because the
    // key is a BIT STRING.
    ASSERT_EQ(key->GetPublicKey(nullptr, &bits, 0), QMK_OK);
    // 65 bytes are one byte for the point format and 32 each for x and y, so 520 bits.
    EXPECT_EQ(bits, 65 * 8) << "an uncompressed P-256 point";
    int32_t count = 0;
    ASSERT_EQ(kari->GetRecipientEncryptedKeyCount(&count), QMK_OK);
    ASSERT_EQ(count, 1);
    Ref<ICMSRecipEncKey> rek;
    ASSERT_EQ(kari->GetRecipientEncryptedKey(0, rek.Out()), QMK_OK);
    Ref<ICMSRecipID> rid;
    ASSERT_EQ(rek->GetRecipientID(rid.Out()), QMK_OK);
    ASSERT_EQ(rid->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_ID_ISSUER_AND_SERIAL);
    // An AES-128 key wrapped (RFC 3394): 24 bytes.
    EXPECT_EQ(BytesOf(rek.Get(), &ICMSRecipEncKey::GetEncryptedKey).size(), 24u);
    ExpectContentInfo(data, kOidAes128Cbc);
    EXPECT_EQ(DerOf(message.info.Get()), der);
}

TEST(CmsEncryptedData, OpensslEncryptedDataReadsFieldByField) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    // The same checks for two ciphers whose messages were made from a given secret key, so there
    // are no recipients to read.
    const struct {
        const char* file;
        const char* cipher;
    } cases[] = {{"ed-aes.der", kOidAes128Cbc}, {"ed-des3.der", kOidDesEde3Cbc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto der = ReadCorpus(c.file);
        Encrypted message(der, QMK_IID_ICMSEncryptedData);
        ASSERT_EQ(message.decoded, QMK_OK);
        char text[64] = {};
        int32_t size = sizeof text;
        // This is the type of the outer ContentInfo. ExpectContentInfo checks the inner one, which
        // names the kind of the encrypted content and is plain data.
        ASSERT_EQ(message.info->GetContentType(text, &size), QMK_OK);
        EXPECT_STREQ(text, kOidEncryptedData);
        EXPECT_EQ(VersionOf(message.data.Get()), 0);
        ExpectContentInfo(message.data.Get(), c.cipher);
        EXPECT_EQ(DerOf(message.info.Get()), der);
    }
}

// The ContentInfo of `data` as openssl reads it, decrypted with `key`.
std::string OpensslDecrypts(const Corpus& corpus, IQmkInterface* data, const char* key) {
    // openssl expects a ContentInfo, so the structure is wrapped in a new one first. Each call
    // overwrites changed.der in the corpus directory. `key` is a file name relative to that
    // directory, because Run changes into it. A failure is recorded here, and the text returned
    // then will not match the content.
    Ref<ICMSContentInfo> info(Make<CMSContentInfo, ICMSContentInfo>(QMK_IID_ICMSContentInfo));
    EXPECT_EQ(info->SetContentType(kOidEnvelopedData), QMK_OK);
    Ref<IASN1Type> type(test::TypeOf(data));
    EXPECT_EQ(info->SetContentFromType(type.Get()), QMK_OK);
    EXPECT_TRUE(test::WriteFile(corpus.Path("changed.der"), DerOf(info.Get())));
    std::string out;  // appended to by the command
    EXPECT_TRUE(corpus.Run(std::string("openssl cms -decrypt -binary -inform DER -in changed.der "
                                       "-inkey ") +
                               key,
                           &out));
    return out;
}

TEST(CmsEnvelopedData, ChangedMessageOpensInOpenssl) {
    const Corpus& corpus = Corpus::Get();
    ASSERT_TRUE(corpus.ok) << "openssl could not make the corpus in " << corpus.dir;
    test::LiveObjectGuard guard;
    Enveloped message(ReadCorpus("aes.der"), QMK_IID_ICMSEnvelopedData);
    ASSERT_EQ(message.decoded, QMK_OK);
    // Only rsa2's recipient stays: version 2 still (its ktri has version
    // 2), and rsa2's key opens it.
    Ref<ICMSKeyTransRecipInfo> first;
    // The recipients stand in the DER order of the SET, which depends on the random keys. The test
    // therefore reads the identifier of the first to find out whose it is before it removes one.
    ASSERT_EQ(message.data->GetKeyTransRecipientInfo(0, first.Out()), QMK_OK);
    Ref<ICMSTransRecipID> rid;
    ASSERT_EQ(first->GetRecipientID(rid.Out()), QMK_OK);
    const bool firstIsRsa2 =
        ToHex(BytesOf(rid.Get(), &ICMSTransRecipID::GetSubjectKeyID)) == corpus.keyId2;
    // Removes the recipient that is not rsa2: index 1 if rsa2 comes first, otherwise index 0.
    ASSERT_EQ(message.data->RemoveRecipientInfo(firstIsRsa2 ? 1 : 0), QMK_OK);
    EXPECT_EQ(VersionOf(message.data.Get()), 2);
    EXPECT_EQ(OpensslDecrypts(corpus, message.data.Get(), "rsa2.key"), kContent);

    // A new EnvelopedData made of the des3 message's parts: one issuer and
    // serial recipient of version 0, so the version rule gives 0.
    Enveloped des3(ReadCorpus("des3.der"), QMK_IID_ICMSEnvelopedData);
    ASSERT_EQ(des3.decoded, QMK_OK);
    Ref<ICMSEnvelopedData> built(
        Make<CMSEnvelopedData, ICMSEnvelopedData>(QMK_IID_ICMSEnvelopedData));
    Ref<ICMSKeyTransRecipInfo> ktri;
    ASSERT_EQ(des3.data->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
    ASSERT_EQ(built->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
    ASSERT_EQ(built->SetContentType(kOidCmsData), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(des3.data->GetContentEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    ASSERT_EQ(built->SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    // The octets in two pieces.
    const auto octets = BytesOf(des3.data.Get(), &ICMSEnvelopedData::GetEncryptedContent);
    // The 16 encrypted bytes are split into 5 and 11. Only if Append continues behind the first
    // piece can the result equal openssl's bytes and decrypt.
    ASSERT_EQ(built->SetEncryptedContent(octets.data(), 5), QMK_OK);
    ASSERT_EQ(
        built->AppendEncryptedContent(octets.data() + 5, static_cast<uint32_t>(octets.size() - 5)),
        QMK_OK);
    EXPECT_EQ(VersionOf(built.Get()), 0);
    // `built` has no ContentInfo around it, so its encoding is looked for inside the file instead
    // of being compared with the whole.
    EXPECT_TRUE(test::Contains(ReadCorpus("des3.der"), DerOf(built.Get())))
        << "the same EnvelopedData as openssl wrote";
    // des3.der was encrypted to rsa1.pem alone, so rsa1's key is the one that opens the rebuilt
    // message.
    EXPECT_EQ(OpensslDecrypts(corpus, built.Get(), "rsa1.key"), kContent);
}

// A new AlgorithmIdentifier of `oid` (no parameters).
Ref<IX509Algorithm> NewAlgorithm(const char* oid) {
    // The encoding is a SEQUENCE with nothing but the OID in it. For rsaEncryption that is 30 0B
    // followed by 06 09 and nine bytes, which is how it appears in the expected strings below.
    Ref<IX509Algorithm> algorithm(Make<X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm));
    EXPECT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
    return algorithm;
}

// A recipient identifier by an empty issuer and the serial 5.
Ref<ICMSTransRecipID> ByIssuer() {
    // Encodes as 30 05 30 00 02 01 05: the empty issuer name, then the serial. Tests use it to
    // turn a key transport info of version 2 into one of version 0.
    Ref<ICMSTransRecipID> rid(Make<CMSTransRecipID, ICMSTransRecipID>(QMK_IID_ICMSTransRecipID));
    Ref<ICMSIssuerAndSerial> ias(
        Make<CMSIssuerAndSerial, ICMSIssuerAndSerial>(QMK_IID_ICMSIssuerAndSerial));
    const uint8_t serial[] = {5};
    EXPECT_EQ(ias->SetSerialNumber(serial, 1), QMK_OK);
    EXPECT_EQ(rid->SetIssuerAndSerial(ias.Get()), QMK_OK);
    return rid;
}

// New recipient infos for the edge cases.
Ref<ICMSKeyTransRecipInfo> NewKeyTrans() {
    // Identifies its recipient by key identifier, so it starts with version 2. A test that needs
    // version 0 replaces the identifier with ByIssuer().
    Ref<ICMSKeyTransRecipInfo> ktri(
        Make<CMSKeyTransRecipInfo, ICMSKeyTransRecipInfo>(QMK_IID_ICMSKeyTransRecipInfo));
    Ref<ICMSTransRecipID> rid(Make<CMSTransRecipID, ICMSTransRecipID>(QMK_IID_ICMSTransRecipID));
    const uint8_t key[] = {1, 2, 3, 4};
    EXPECT_EQ(rid->SetSubjectKeyID(key, sizeof key), QMK_OK);
    EXPECT_EQ(ktri->SetRecipientID(rid.Get()), QMK_OK);
    Ref<IX509Algorithm> algorithm = NewAlgorithm(kOidRsaEncryption);
    EXPECT_EQ(ktri->SetKeyEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    const uint8_t encrypted[] = {0xAA, 0xBB};
    EXPECT_EQ(ktri->SetEncryptedKey(encrypted, sizeof encrypted), QMK_OK);
    return ktri;
}

// Returned without a recipient, and in that state it does not encode. Callers have to add one
// before they take its DER.
Ref<ICMSEnvelopedData> NewEnveloped() {
    Ref<ICMSEnvelopedData> data(
        Make<CMSEnvelopedData, ICMSEnvelopedData>(QMK_IID_ICMSEnvelopedData));
    EXPECT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    Ref<IX509Algorithm> algorithm = NewAlgorithm(kOidAes128Cbc);
    EXPECT_EQ(data->SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    return data;
}

TEST(CmsRecipientInfos, BuiltEdgeCases) {
    test::LiveObjectGuard guard;
    // The key-transport version follows the identifier kind.
    Ref<ICMSKeyTransRecipInfo> ktri = NewKeyTrans();
    int32_t version = -1;
    ASSERT_EQ(ktri->GetVersion(&version), QMK_OK);
    EXPECT_EQ(version, 2);
    // The length 1A is 26: 3 bytes of version, 6 of key identifier under tag 80, 13 of algorithm
    // and 4 of encrypted key.
    EXPECT_EQ(ToHex(DerOf(ktri.Get())), "301A020102800401020304300B06092A864886F70D0101010402AABB");
    // The temporary Ref lives until the end of the full statement, so the raw pointer from Get()
    // stays valid during the call.
    ASSERT_EQ(ktri->SetRecipientID(ByIssuer().Get()), QMK_OK);
    ASSERT_EQ(ktri->GetVersion(&version), QMK_OK);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(ToHex(DerOf(ktri.Get())).substr(0, 10), "301B020100") << "version 0";
    // An identifier that selects nothing leaves the info as it was.
    Ref<ICMSTransRecipID> empty(Make<CMSTransRecipID, ICMSTransRecipID>(QMK_IID_ICMSTransRecipID));
    // The two checks that follow show that the refused call did not disturb the identifier set
    // before: the version is still 0.
    EXPECT_EQ(ktri->SetRecipientID(empty.Get()), QMK_E_NOVALUE);
    ASSERT_EQ(ktri->GetVersion(&version), QMK_OK);
    EXPECT_EQ(version, 0);

    // Key agreement: ukm under [1] EXPLICIT, originator under [0] EXPLICIT
    // whatever tag word it was given.
    Ref<ICMSKeyAgreeRecipInfo> kari(
        Make<CMSKeyAgreeRecipInfo, ICMSKeyAgreeRecipInfo>(QMK_IID_ICMSKeyAgreeRecipInfo));
    Ref<ICMSOrigIDOrKey> originator(Make<CMSOrigIDOrKey, ICMSOrigIDOrKey>(QMK_IID_ICMSOrigIDOrKey));
    const uint8_t keyId[] = {0x11, 0x22};
    ASSERT_EQ(originator->SetSubjectKeyID(keyId, sizeof keyId), QMK_OK);
    Ref<IASN1Type> originatorType(test::TypeOf(originator.Get()));
    // The tag set here must not reach the output. The expected bytes carry the originator as A0 04
    // 80 02 11 22, with the [0] that its place in the structure calls for.
    ASSERT_EQ(originatorType->SetTag(0x182), QMK_OK);
    ASSERT_EQ(kari->SetOriginator(originator.Get()), QMK_OK);
    Ref<IX509Algorithm> algorithm = NewAlgorithm("1.3.133.16.840.63.0.2");
    ASSERT_EQ(kari->SetKeyEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    int32_t present = -1;
    ASSERT_EQ(kari->HasUKM(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    uint8_t ukm[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The buffer is large enough, so the error can only come from the missing field and not from
    // its size.
    uint32_t length = sizeof ukm;
    EXPECT_EQ(kari->GetUKM(ukm, &length), QMK_E_ABSENT);
    ASSERT_EQ(kari->SetUKM(ukm, sizeof ukm), QMK_OK);
    const std::string withUkm = ToHex(DerOf(kari.Get()));
    // The length 24 is 36 bytes: version 3, originator 6, ukm 12, algorithm 13 and the final 30
    // 00, an empty list of recipient keys. Removing the ukm takes away its 12 bytes and leaves 24,
    // written 18. Unlike the recipient list of an EnvelopedData, this list may be encoded empty.
    EXPECT_EQ(withUkm,
              "3024020103A00480021122A10A04080102030405060708300B06092B81051086483F00023000");
    ASSERT_EQ(kari->RemoveUKM(), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(kari.Get())), "3018020103A00480021122300B06092B81051086483F00023000");
    // The recipient encrypted keys take only their own type identity.
    Ref<ICMSRecipEncKey> rek(Make<CMSRecipEncKey, ICMSRecipEncKey>(QMK_IID_ICMSRecipEncKey));
    Ref<ICMSRecipID> rid(Make<CMSRecipID, ICMSRecipID>(QMK_IID_ICMSRecipID));
    ASSERT_EQ(rid->SetKeyIdentifier(keyId, sizeof keyId), QMK_OK);
    ASSERT_EQ(rek->SetRecipientID(rid.Get()), QMK_OK);
    const uint8_t wrapped[] = {0xCC};
    ASSERT_EQ(rek->SetEncryptedKey(wrapped, 1), QMK_OK);
    ASSERT_EQ(kari->AddRecipientEncryptedKey(rek.Get()), QMK_OK);
    EXPECT_EQ(kari->AddRecipientEncryptedKey(ktri.Get()), QMK_E_INVALIDARG);
    int32_t count = 0;
    ASSERT_EQ(kari->GetRecipientEncryptedKeyCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);

    // RecipientInfo: the kari alternative is [1] IMPLICIT; its type and
    // interfaces follow the selection.
    Ref<ICMSRecipientInfo> info(
        Make<CMSRecipientInfo, ICMSRecipientInfo>(QMK_IID_ICMSRecipientInfo));
    int32_t type = 0;
    // Before an alternative is selected there is no type to report, and the call says so with an
    // error instead of a default.
    EXPECT_EQ(info->GetType(&type), QMK_E_NOVALUE);
    ASSERT_EQ(info->SetKeyAgreeRecipInfo(kari.Get()), QMK_OK);
    const std::vector<uint8_t> kariInfo = DerOf(info.Get());
    // The IMPLICIT tag A1 replaces the SEQUENCE tag 30 that the info has when encoded on its own.
    EXPECT_EQ(kariInfo.at(0), 0xA1);
    Ref<ICMSRecipientInfo> decoded(
        Make<CMSRecipientInfo, ICMSRecipientInfo>(QMK_IID_ICMSRecipientInfo));
    Ref<IASN1Type> decodedType(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(decodedType.Get(), kariInfo), QMK_OK);
    ASSERT_EQ(decoded->GetType(&type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_AGREE);
    Ref<ICMSKeyTransRecipInfo> notKtri;
    EXPECT_EQ(decoded->GetKeyTransRecipInfo(notKtri.Out()), QMK_E_NOINTERFACE);
    EXPECT_EQ(DerOf(decoded.Get()), kariInfo);
    // Other kinds (a KEKRecipientInfo [2]) do not decode.
    EXPECT_EQ(DecodeAll(decodedType.Get(), FromHex("A2050201043000")), QMK_E_ENCODING);
    // The selection takes only an alternative's identity.
    EXPECT_EQ(info->SetKeyTransRecipInfo(rek.Get()), QMK_E_INVALIDARG);
}

TEST(CmsEnvelopedData, BuiltEdgeCases) {
    test::LiveObjectGuard guard;
    // No recipient: neither encodes nor decodes.
    Ref<ICMSEnvelopedData> data = NewEnveloped();
    EXPECT_EQ(test::EncodeCode(Ref<IASN1Type>(test::TypeOf(data.Get())).Get()), QMK_E_SIZE);
    Ref<IASN1Type> type(test::TypeOf(data.Get()));
    // The input is consistent in all its lengths: 1F is 31 bytes, made of 3 for the version, 2 for
    // the empty SET and 26 for the content info. The empty SET 31 00 is thus the only reason left
    // for the refusal.
    EXPECT_EQ(DecodeAll(type.Get(), FromHex("301F020100310030180609"
                                            "2A864886F70D010701300B"
                                            "0609608648016503040102")),
              QMK_E_SIZE);

    // One key-transport recipient of version 0: version 0, neither
    // originatorInfo nor unprotectedAttrs.
    Ref<ICMSKeyTransRecipInfo> ktri = NewKeyTrans();
    ASSERT_EQ(ktri->SetRecipientID(ByIssuer().Get()), QMK_OK);
    ASSERT_EQ(data->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
    // Kept as text and placed into the expected strings below, so these check the framing around
    // the recipient without repeating its bytes.
    const std::string ktriHex = ToHex(DerOf(ktri.Get()));
    const std::string content =
        "30180609"
        "2A864886F70D010701300B0609608648016503040102";
    std::string plain = ToHex(DerOf(data.Get()));
    // The SET length 1D is the 29 bytes of the recipient. The outer 3C is 60: 3 for the version,
    // 31 for the SET with its header and 26 for the content info.
    EXPECT_EQ(plain, "303C020100311D" + ktriHex + content);
    // A key-agreement recipient keeps version 2.
    Ref<ICMSEnvelopedData> agreed = NewEnveloped();
    Ref<ICMSKeyAgreeRecipInfo> kari(
        Make<CMSKeyAgreeRecipInfo, ICMSKeyAgreeRecipInfo>(QMK_IID_ICMSKeyAgreeRecipInfo));
    Ref<ICMSOrigIDOrKey> originator(Make<CMSOrigIDOrKey, ICMSOrigIDOrKey>(QMK_IID_ICMSOrigIDOrKey));
    const uint8_t keyId[] = {0x11};
    ASSERT_EQ(originator->SetSubjectKeyID(keyId, 1), QMK_OK);
    ASSERT_EQ(kari->SetOriginator(originator.Get()), QMK_OK);
    Ref<IX509Algorithm> algorithm = NewAlgorithm("1.3.133.16.840.63.0.2");
    ASSERT_EQ(kari->SetKeyEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    ASSERT_EQ(agreed->AddKeyAgreeRecipientInfo(kari.Get()), QMK_OK);
    EXPECT_EQ(VersionOf(agreed.Get()), 2);
    int32_t kind = 0;
    ASSERT_EQ(agreed->GetRecipientInfoType(0, &kind), QMK_OK);
    EXPECT_EQ(kind, QMK_CMS_RECIPIENT_KEY_AGREE);
    // A key-agreement info is no key-transport one.
    EXPECT_EQ(agreed->AddKeyTransRecipientInfo(kari.Get()), QMK_E_INVALIDARG);

    // An originator certificate on a new object: originatorInfo [0]
    // IMPLICIT with certs [0] IMPLICIT holding the certificate's DER, and
    // version 2; removing it drops originatorInfo again.
    Ref<ICMSEnvelopedData> withCertificate = NewEnveloped();
    ASSERT_EQ(withCertificate->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
    Ref<IASN1Integer> element(Make<asn1::ASN1Integer, IASN1Integer>(QMK_IID_IASN1Integer));
    ASSERT_EQ(element->SetInt(7), QMK_OK);  // any DER element stands for one
    ASSERT_EQ(withCertificate->AddOriginatorCertificate(element.Get()), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(withCertificate->GetOriginatorCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    const std::string withOriginator = ToHex(DerOf(withCertificate.Get()));
    // Compared with `plain`, the version is 2 and seven bytes are new: A0 05 A0 03 02 01 07. The
    // outer length rises from 60 to 67, written 43.
    EXPECT_EQ(withOriginator, "3043020102A005A003020107311D" + ktriHex + content);
    Ref<IASN1Integer> back;
    // Counting and encoding work on the stored element alone, but reading it back as an object
    // needs a creator, and none was set.
    EXPECT_EQ(withCertificate->GetOriginatorCertificate(0, QMK_IID_IASN1Integer, back.Out()),
              QMK_E_INVALIDARG)
        << "no certificate creator stored";
    ASSERT_EQ(withCertificate->RemoveAllOriginatorCertificates(), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(withCertificate.Get())), plain) << "version 0 again";

    // A bare OriginatorInfo SEQUENCE decodes; written again it becomes
    // [0] IMPLICIT once the object changed.
    const std::string bare =
        "3043020102"
        "3005A003020107"
        "311D" +
        ktriHex + content;
    // `type` belongs to `data`, so this decode replaces the content built above. Bare and tagged
    // form differ in a single byte, 30 against A0, and have the same length.
    ASSERT_EQ(DecodeAll(type.Get(), FromHex(bare)), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(data.Get())), bare) << "unchanged: as it came";
    ASSERT_EQ(data->GetOriginatorCertificateCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    // Sets the value the field already has. Even so it counts as a change: the stored bytes are
    // given up and the next encoding is built from the fields.
    ASSERT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(data.Get())), withOriginator);

    // AppendEncryptedContent joins the octets in order and marks them
    // present; RemoveEncryptedContent drops them from the encoding.
    const uint8_t first[] = {1, 2};
    const uint8_t second[] = {3, 4, 5};
    ASSERT_EQ(data->SetEncryptedContent(first, 2), QMK_OK);
    ASSERT_EQ(data->AppendEncryptedContent(second, 3), QMK_OK);
    EXPECT_EQ(ToHex(BytesOf(data.Get(), &ICMSEnvelopedData::GetEncryptedContent)), "0102030405");
    int32_t present = 0;
    ASSERT_EQ(data->HasEncryptedContent(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    // Tag 80, length 5, then both pieces as one string, so the append leaves no trace of the
    // split.
    EXPECT_NE(ToHex(DerOf(data.Get())).find("80050102030405"), std::string::npos);
    ASSERT_EQ(data->RemoveEncryptedContent(), QMK_OK);
    // No other field of this message contains the digits 8005, so their absence shows that tag,
    // length and octets are all gone.
    EXPECT_EQ(ToHex(DerOf(data.Get())).find("8005"), std::string::npos);
}

TEST(CmsEncryptedData, BuiltEdgeCases) {
    test::LiveObjectGuard guard;
    Ref<ICMSEncryptedData> data(
        Make<CMSEncryptedData, ICMSEncryptedData>(QMK_IID_ICMSEncryptedData));
    ASSERT_EQ(data->SetContentType(kOidCmsData), QMK_OK);
    Ref<IX509Algorithm> algorithm = NewAlgorithm(kOidAes128Cbc);
    ASSERT_EQ(data->SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
    const uint8_t octets[] = {0xEE};
    ASSERT_EQ(data->SetEncryptedContent(octets, 1), QMK_OK);
    // The length 20 is 32 bytes: 3 for version 0 and 29 for the content info, whose own 1B covers
    // 11 of content type, 13 of algorithm and 3 of encrypted content.
    EXPECT_EQ(ToHex(DerOf(data.Get())),
              "3020020100301B06092A864886F70D010701300B06096086480165030401028001EE");
    // Starts with a value other than null, so the check below proves that the failed query itself
    // clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(data->QueryInterface(QMK_IID_ICMSEnvelopedData, &other), QMK_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    void* self = nullptr;
    ASSERT_EQ(data->QueryInterface(QMK_IID_ICMSEncryptedData, &self), QMK_OK);
    // A successful query adds a reference. `self` is a raw pointer that no Ref looks after, so it
    // has to be given back by hand or the object would outlive the test.
    static_cast<IQmkInterface*>(self)->Release();
}

}  // namespace
}  // namespace qmk::structures
