// The national EnvelopedData through the class table and its interfaces:
// `openssl cms -encrypt` messages for RSA and EC recipients read as
// national recipient infos and written back byte for byte, the content
// key and enciphered content they hold, the cipher queries, the interface
// ids and the enciphered content left out of the encoding and read around.
#include "national/cms/enveloped_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cms_national_util.h"
#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "national/params/dstu4145_params.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/cms.h"
#include "qmk/ids.h"
#include "qmk/national_certs.h"
#include "qmk/national_envelope.h"
#include "qmk/national_recipients.h"
#include "structures/cms/recipient_infos.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/openssl_keys.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The parentheses make the redirections cover the whole && chain and not just its last command.
// Without an output string both streams are dropped; with one, stderr is caught together with
// stdout. True means the shell's exit status was zero, so one failing command in a chain fails it
// all.
bool Shell(const std::string& dir, const std::string& command, std::string* output = nullptr) {
    return RunCommand(
               "cd " + dir + " && (" + command + ")" + (output ? "" : " >/dev/null") + " 2>&1",
               output) == 0;
}

// An RSA and an EC recipient and the messages `openssl cms -encrypt`
// writes for them, made once per run.
struct Corpus {
    // Stays false on each early return in Messages() and is set as its last step, so a partly
    // filled corpus is never taken for a complete one.
    bool ok = false;
    std::string dir;
    OpensslKey key;
    Bytes serial;  // the RSA certificate's serial, 20 bytes right-aligned
    Bytes content;
    // One EnvelopedData message per cipher for the RSA recipient. The mixed one is AES-256 and
    // names the RSA certificate first and the EC certificate second, which fixes the recipient
    // indexes 0 and 1 used below.
    Bytes aes256, aes128, des3, mixed;
};

// The lambda fills a function-local static, so the openssl commands run on the first call and
// later calls get the same object. A failing step returns the corpus as it stands, with dir
// already set so that SetUp can name the directory.
const Corpus& Messages() {
    static const Corpus corpus = [] {
        Corpus c;
        c.dir = TempDir("enveloped_data");
        // -nodes leaves the private keys unencrypted, so they load without a passphrase. The
        // subject CN=recipient is the issuer too, as the certificate is self-signed, and the tests
        // give exactly this text when they add or open a recipient.
        if (!Shell(c.dir,
                   "openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                   "-subj /CN=recipient -days 1 && "
                   "openssl req -x509 -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                   "-keyout ec.key -out ec.pem -subj /CN=agreeing -days 1 && "
                   "printf 'enveloped content of forty-one bytes....' > content.txt") ||
            !LoadOpensslKey(c.dir + "/rsa.key", &c.key))
            return c;
        std::string serial;
        if (!Shell(c.dir, "openssl x509 -in rsa.pem -noout -serial", &serial)) return c;
        // openssl prints a line of the form serial=HEX; the text after the equals sign is kept and
        // the line end is stripped below, since it is not a hex digit.
        serial = serial.substr(serial.find('=') + 1);
        while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r'))
            serial.pop_back();
        // Zeros on the left bring the number to 40 digits, which is 20 bytes. A serial of 38
        // digits gets two zeros, so its first byte becomes 00 and the value stays right-aligned.
        c.serial = FromHex(std::string(40 - serial.size(), '0') + serial);
        // Each job pairs the cipher option and recipient certificates with the corpus member that
        // receives the message. The pointers refer to the local c and are used before it is
        // returned.
        struct Job {
            const char* options;
            Bytes* target;
        } jobs[] = {{"-aes-256-cbc rsa.pem", &c.aes256},
                    {"-aes-128-cbc rsa.pem", &c.aes128},
                    {"-des3 rsa.pem", &c.des3},
                    {"-aes-256-cbc rsa.pem ec.pem", &c.mixed}};
        // Every job writes the same msg.der, so the file has to be read into its target before the
        // next job overwrites it.
        for (const Job& job : jobs) {
            if (!Shell(c.dir, std::string("openssl cms -encrypt -binary -in content.txt "
                                          "-outform DER -out msg.der ") +
                                  job.options))
                return c;
            auto bytes = ReadFile(c.dir + "/msg.der");
            if (!bytes) return c;
            *job.target = *bytes;
        }
        // The expected plaintext is read back from the file that openssl enciphered, so the
        // comparisons below use exactly those bytes.
        auto content = ReadFile(c.dir + "/content.txt");
        if (!content) return c;
        c.content = *content;
        c.ok = true;
        return c;
    }();
    return corpus;
}

// Empties a buffer that the library filled: the bytes are copied first because FreeBuffer ends the
// life of the memory. It must not be used on a buffer made by BufferOf or on one that points into
// a local array, as those belong to the test.
Bytes Take(ByteBuffer* buffer) {
    Bytes bytes(buffer->data, buffer->data + buffer->length);
    frame::FreeBuffer(buffer);
    return bytes;
}

// The EnvelopedData element of a ContentInfo message.
Bytes EnvelopedDataOf(const Bytes& contentInfo) {
    // Index 1 of the ContentInfo sequence is the explicit [0] wrapper and index 0 inside it is the
    // EnvelopedData. Whole keeps the tag and length octets, as Decode expects a full element. A
    // path that is not found gives an empty vector.
    const auto element = ElementAtPath(contentInfo, {1, 0});
    return element ? element->Whole(contentInfo) : Bytes{};
}

// A function that returns a value cannot use the fatal ASSERT macros, so a failed creation is
// recorded with EXPECT and the reference is returned either way.
Ref<IUAEnvelopedData> NewEnvelopedData() {
    Ref<IUAEnvelopedData> object;
    EXPECT_EQ(
        frame::CreateObject(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData, object.Out()),
        QMK_OK);
    return object;
}

// Callers pass temporaries such as Decoded(Take(&out)), whose bytes are gone once the statement
// ends. The tests therefore rely on the decoded object not pointing back into the input after
// Decode returns.
Ref<IUAEnvelopedData> Decoded(const Bytes& der) {
    Ref<IUAEnvelopedData> object = NewEnvelopedData();
    ByteBuffer in = BufferOf(der);
    EXPECT_EQ(object->Decode(&in), QMK_OK);
    return object;
}

// GoogleTest builds a new fixture for each test, so provider logs, injected failures and
// capability settings do not carry over. Members are destroyed in reverse order of declaration, so
// live_ ends while provider_ still exists. Objects local to a test body are gone before either of
// them.
class UAEnvelopedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so Messages() does not try to run a tool that is
        // not there. A machine with openssl but a failed corpus is a failure and not a skip.
        if (!HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
        ASSERT_TRUE(Messages().ok) << "openssl could not make the corpus in " << Messages().dir;
    }

    RegisteredIntlProvider provider_;
    LiveObjectGuard live_;
};

// Each message writes back byte for byte; its key-transport recipient
// info opens with the RSA key to the key that, with the stored IV,
// deciphers the stored content to the original.
TEST_F(UAEnvelopedDataTest, OpensslRsaMessagesReadAsNationalObjectsAndWriteBack) {
    const Corpus& c = Messages();
    struct Row {
        const char* name;
        const Bytes* message;
        int32_t kind;
        const char* cipher;
        // Gives the size of the buffer handed to DecryptKey and so the number of hex digits passed
        // to openssl as the key: 32 bytes make 64 digits.
        int32_t keyBytes;
    } rows[] = {{"aes-256-cbc", &c.aes256, QMK_ENVELOPE_AES256_CBC, "aes-256-cbc", 32},
                {"aes-128-cbc", &c.aes128, QMK_ENVELOPE_AES128_CBC, "aes-128-cbc", 16},
                {"des-ede3-cbc", &c.des3, QMK_ENVELOPE_TDES_CBC, "des-ede3-cbc", 24}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes der = EnvelopedDataOf(*row.message);
        ASSERT_FALSE(der.empty());
        Ref<IUAEnvelopedData> envelope = Decoded(der);
        ByteBuffer out{};
        ASSERT_EQ(envelope->Encode(&out), QMK_OK);
        EXPECT_EQ(ToHex(Take(&out)), ToHex(der)) << "byte for byte";

        // The two flags start at -1, a value neither answer uses, so a 0 shows that the call wrote
        // its result.
        int32_t kind = 0, national = -1, international = -1;
        EXPECT_EQ(envelope->GetCipherKind(&kind), QMK_OK);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(envelope->IsNationalCipher(&national), QMK_OK);
        EXPECT_EQ(national, 0);
        EXPECT_EQ(envelope->IsInternationalCipher(&international), QMK_OK);
        EXPECT_EQ(international, 1);

        int32_t count = 0, type = 0;
        ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(envelope->GetRecipientInfoType(0, &type), QMK_OK);
        EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_TRANS);
        // Index 0 exists but holds the other kind of recipient. The getter has to fail by type and
        // leave the reference empty, not hand out an object of the wrong class.
        Ref<IUAKeyAgreeRecipInfo> notAgreeing;
        EXPECT_NE(envelope->GetKeyAgreeRecipientInfo(0, notAgreeing.Out()), QMK_OK);
        EXPECT_FALSE(notAgreeing);
        Ref<IUAKeyTransRecipInfo> ktri;
        ASSERT_EQ(envelope->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
        int32_t rid = 0;
        qmk_wchar_t text[64] = {};
        // Must match the number of elements in text, as the pointer and this count are passed
        // together.
        uint32_t size = 64;
        uint8_t serial[20];
        ASSERT_EQ(ktri->GetRecipientID(&rid, text, &size, serial, nullptr), QMK_OK);
        EXPECT_EQ(std::u16string(text), u"CN=recipient");

        Bytes key(static_cast<size_t>(row.keyBytes));
        const RSACallRecord rsa{c.key.rsaBits, 256};
        // The private key record is passed as a plain block of bytes, with its bit length
        // travelling separately in the call record.
        ASSERT_EQ(ktri->DecryptKey(reinterpret_cast<const uint8_t*>(&c.key.rsaPrivate), &rsa,
                                   key.data(), row.keyBytes),
                  QMK_OK);

        int32_t present = 0;
        ASSERT_EQ(envelope->HasEncryptedContent(&present), QMK_OK);
        EXPECT_EQ(present, 1);
        ByteBuffer enciphered{};
        ASSERT_EQ(envelope->GetEncryptedContent(&enciphered), QMK_OK);
        const Bytes stored = Take(&enciphered);
        // Without originatorInfo the children of EnvelopedData are the version, the recipient
        // infos and the encrypted content info, so index 2 is the last of these. Its child 2 is
        // the enciphered content. An originatorInfo would shift these outer indexes by one.
        const auto contentElement = ElementAtPath(der, {2, 2});
        ASSERT_TRUE(contentElement);
        EXPECT_EQ(ToHex(stored), ToHex(contentElement->Content(der)));
        // Child 1 of the encrypted content info is the algorithm and child 1 of that its
        // parameters, which for CBC ciphers are an OCTET STRING holding the IV.
        const auto iv = ElementAtPath(der, {2, 1, 1});
        ASSERT_TRUE(iv);
        ASSERT_TRUE(WriteFile(c.dir + "/enc.bin", stored));
        // openssl enc takes the raw key and IV in hex and strips the PKCS #7 padding by default,
        // so its output is compared with the unpadded content. This checks the recovered key
        // independently of the library's own decryption.
        ASSERT_TRUE(Shell(c.dir, std::string("openssl enc -d -") + row.cipher + " -K " +
                                     ToHex(key) + " -iv " + ToHex(iv->Content(der)) +
                                     " -in enc.bin -out dec.bin"));
        auto plain = ReadFile(c.dir + "/dec.bin");
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, c.content);
    }
}

// A key-transport recipient info first and a key-agreement one second:
// each is read as its national class, and the message writes back.
TEST_F(UAEnvelopedDataTest, KeyTransportAndKeyAgreementRecipientsReadAsNationalClasses) {
    const Bytes der = EnvelopedDataOf(Messages().mixed);
    ASSERT_FALSE(der.empty());
    Ref<IUAEnvelopedData> envelope = Decoded(der);
    ByteBuffer out{};
    ASSERT_EQ(envelope->Encode(&out), QMK_OK);
    EXPECT_EQ(ToHex(Take(&out)), ToHex(der));
    // The count is asserted before the indexes 0 and 1 are used, and the order must be that of the
    // certificates on the openssl command line.
    int32_t count = 0;
    ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
    ASSERT_EQ(count, 2);
    int32_t types[2] = {};
    ASSERT_EQ(envelope->GetRecipientInfoType(0, &types[0]), QMK_OK);
    ASSERT_EQ(envelope->GetRecipientInfoType(1, &types[1]), QMK_OK);
    EXPECT_EQ(types[0], QMK_CMS_RECIPIENT_KEY_TRANS);
    EXPECT_EQ(types[1], QMK_CMS_RECIPIENT_KEY_AGREE);
    Ref<IUAKeyAgreeRecipInfo> kari;
    ASSERT_EQ(envelope->GetKeyAgreeRecipientInfo(1, kari.Out()), QMK_OK);
    EXPECT_TRUE(kari);
    Ref<IUAKeyTransRecipInfo> ktri;
    // The mirror of the wrong-kind check on RSA messages: a key-agreement entry is not given out
    // as key transport.
    EXPECT_NE(envelope->GetKeyTransRecipientInfo(1, ktri.Out()), QMK_OK);

    // The ICMSEnvelopedData view reaches the same list.
    Ref<ICMSEnvelopedData> cms;
    ASSERT_EQ(cms.Query(envelope.Get(), QMK_IID_ICMSEnvelopedData), QMK_OK);
    Ref<ICMSKeyAgreeRecipInfo> plain;
    ASSERT_EQ(cms->GetKeyAgreeRecipientInfo(1, plain.Out()), QMK_OK);
    Ref<IUAKeyAgreeRecipInfo> same;
    // The object was fetched through the general interface, yet it answers the national one. The
    // list therefore holds national objects whichever view is used to reach it.
    EXPECT_EQ(same.Query(plain.Get(), QMK_IID_IUAKeyAgreeRecipInfo), QMK_OK);
}

// Recipient infos added to a new envelope must be national ones; the
// national ones are appended in order and shared.
TEST_F(UAEnvelopedDataTest, OnlyNationalRecipientInfosAreAdded) {
    // The mixed message supplies one genuine national recipient info of each kind, which are later
    // moved by reference into another envelope.
    const Bytes der = EnvelopedDataOf(Messages().mixed);
    Ref<IUAEnvelopedData> source = Decoded(der);
    Ref<IUAKeyTransRecipInfo> ktri;
    Ref<IUAKeyAgreeRecipInfo> kari;
    ASSERT_EQ(source->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
    ASSERT_EQ(source->GetKeyAgreeRecipientInfo(1, kari.Out()), QMK_OK);

    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    // These two implement the general CMS interfaces but are the plain structure classes. They
    // show that having the right interface is not enough for the envelope to accept an object.
    Ref<structures::CMSKeyTransRecipInfo> plainKtri;
    structures::MakeObject(&plainKtri);
    Ref<structures::CMSKeyAgreeRecipInfo> plainKari;
    structures::MakeObject(&plainKari);
    EXPECT_EQ(
        envelope->AddKeyTransRecipientInfo(static_cast<ICMSKeyTransRecipInfo*>(plainKtri.Get())),
        QMK_E_INVALIDARG);
    EXPECT_EQ(
        envelope->AddKeyAgreeRecipientInfo(static_cast<ICMSKeyAgreeRecipInfo*>(plainKari.Get())),
        QMK_E_INVALIDARG);
    // This object is national but of the wrong kind, and the refusal has its own code:
    // QMK_E_NOINTERFACE, where a plain object or null gives QMK_E_INVALIDARG.
    EXPECT_EQ(envelope->AddKeyTransRecipientInfo(kari.Get()), QMK_E_NOINTERFACE);
    EXPECT_EQ(envelope->AddKeyTransRecipientInfo(nullptr), QMK_E_INVALIDARG);
    // Read after all the refusals, so 0 shows that none of them left an entry behind.
    int32_t count = -1;
    ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // Added in the opposite order to the source message, so the types read below show that the
    // list follows the order of the calls and is not sorted by kind.
    ASSERT_EQ(envelope->AddKeyAgreeRecipientInfo(kari.Get()), QMK_OK);
    ASSERT_EQ(envelope->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
    int32_t type = 0;
    ASSERT_EQ(envelope->GetRecipientInfoType(0, &type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_AGREE);
    ASSERT_EQ(envelope->GetRecipientInfoType(1, &type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_TRANS);
    // Removing entry 0 moves the next one down: the key-transport info that was at index 1 is then
    // read at index 0.
    ASSERT_EQ(envelope->RemoveRecipientInfo(0), QMK_OK);
    ASSERT_EQ(envelope->GetRecipientInfoType(0, &type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_TRANS);
}

// The cipher queries read the stored content-encryption algorithm.
TEST_F(UAEnvelopedDataTest, CipherQueriesFollowTheAlgorithmIdentifier) {
    struct Row {
        const char* oid;
        // The code expected from all three queries alike. Where it is an error, the other columns
        // are not looked at.
        uint32_t code;
        // Kinds 1 and 2 count as national and kinds 4 to 7 as international. Kind 3 is neither, so
        // one flag cannot be worked out as the opposite of the other. The last two identifiers
        // match no kind and make each query fail.
        int32_t kind, national, international;
    } rows[] = {
        {kOidGost28147Content, QMK_OK, 1, 1, 0},
        {kOidGost28147Pbes2, QMK_OK, 2, 1, 0},
        {kOidPrivateContentCipher, QMK_OK, 3, 0, 0},
        {kOidDesEde3Cbc, QMK_OK, 4, 0, 1},
        {kOidAes128Cbc, QMK_OK, 5, 0, 1},
        {kOidAes192Cbc, QMK_OK, 6, 0, 1},
        {kOidAes256Cbc, QMK_OK, 7, 0, 1},
        {"2.16.840.1.101.3.4.1.4", QMK_E_ENCODING, 0, 0, 0},
        {"1.2.804.2.1.1.1.1.1.1", QMK_E_ENCODING, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
        // The algorithm is set through the general view and queried through the national one,
        // which works only because both interfaces act on the same stored structure.
        Ref<ICMSEnvelopedData> cms;
        ASSERT_EQ(cms.Query(envelope.Get(), QMK_IID_ICMSEnvelopedData), QMK_OK);
        Ref<IX509Algorithm> algorithm;
        ASSERT_EQ(national::MakeAlgorithm(row.oid, false, &algorithm), QMK_OK);
        ASSERT_EQ(cms->SetContentEncryptionAlgorithm(algorithm.Get()), QMK_OK);
        int32_t kind = 0, national = -1, international = -1;
        EXPECT_EQ(envelope->GetCipherKind(&kind), row.code);
        EXPECT_EQ(envelope->IsNationalCipher(&national), row.code);
        EXPECT_EQ(envelope->IsInternationalCipher(&international), row.code);
        if (row.code != QMK_OK) continue;
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(national, row.national);
        EXPECT_EQ(international, row.international);
    }
}

// Covers the identity of the object behind its interfaces, the reference each successful query
// adds, and the clearing of the out pointer on refusal. The national RecipientInfo is held to the
// same rules at the end.
TEST_F(UAEnvelopedDataTest, AnswersItsInterfaceIds) {
    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    // For these two ids the result must be the very pointer the envelope reference holds. Each
    // success adds a reference, so the Release balances it; leaving it out would keep the object
    // alive after the test.
    for (int32_t iid : {1, QMK_IID_IUAEnvelopedData}) {
        void* out = nullptr;
        ASSERT_EQ(envelope->QueryInterface(iid, &out), QMK_OK) << iid;
        EXPECT_EQ(out, static_cast<void*>(envelope.Get())) << iid;
        envelope->Release();
    }
    // The pointer is not compared here, as another interface of the same object may sit at a
    // different address. The reference is given back through the pointer that was returned.
    for (int32_t iid : {QMK_IID_IASN1Type, QMK_IID_IASN1TypeEx, QMK_IID_ICMSEnvelopedData}) {
        void* out = nullptr;
        ASSERT_EQ(envelope->QueryInterface(iid, &out), QMK_OK) << iid;
        static_cast<IQmkInterface*>(out)->Release();
    }
    for (int32_t iid : {QMK_IID_ICMSEncryptedData, QMK_IID_IUAType, 0x1234}) {
        // A non-null start value makes the later null check meaningful: the refusing call has to
        // overwrite it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(envelope->QueryInterface(iid, &out), QMK_E_NOINTERFACE) << iid;
        EXPECT_EQ(out, nullptr);
    }
    Ref<IASN1Type> value;
    ASSERT_EQ(value.Query(envelope.Get(), QMK_IID_IASN1Type), QMK_OK);
    QmkCreateFunction factory = nullptr;
    ASSERT_EQ(value->GetFactory(&factory), QMK_OK);
    // The factory tells a caller which class to create for this value, so it must be the national
    // class and not the general one it builds on.
    EXPECT_EQ(factory, asn1::FactoryOf<national::UAEnvelopedData>());
    void* clone = reinterpret_cast<void*>(1);
    // Cloning is refused outright, and the out pointer is still cleared so that a caller who
    // ignores the code holds no stale address.
    EXPECT_EQ(value->Clone(1, &clone), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(clone, nullptr);

    // The national RecipientInfo the list is made of.
    Ref<national::UARecipientInfo> recipient;
    structures::MakeObject(&recipient);
    ASSERT_TRUE(recipient);
    for (int32_t iid : {QMK_IID_IASN1Type, QMK_IID_ICMSRecipientInfo, QMK_IID_IUARecipientInfo}) {
        void* out = nullptr;
        ASSERT_EQ(recipient->QueryInterface(iid, &out), QMK_OK) << iid;
        static_cast<IQmkInterface*>(out)->Release();
    }
    void* none = reinterpret_cast<void*>(1);
    // A RecipientInfo is the choice that wraps a recipient, not the key-transport info itself, so
    // the query for that interface is refused.
    EXPECT_EQ(recipient->QueryInterface(QMK_IID_ICMSKeyTransRecipInfo, &none), QMK_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

// The enciphered content left out of the encoding: the host writes it
// after the header Encode64 leaves, reads up to it and gives the rest.
TEST_F(UAEnvelopedDataTest, EncipheredContentLeftOutAndReadAroundIt) {
    const Bytes der = EnvelopedDataOf(Messages().aes256);
    Ref<IUAEnvelopedData> writer = Decoded(der);
    // From here the encoding counts 1024 bytes of content that it does not contain. The stored
    // content of the decoded message plays no part in the output.
    ASSERT_EQ(writer->SetEncryptedContentStreamLength(1024), QMK_OK);
    ByteBuffer out{};
    uint64_t total = 0;
    ASSERT_EQ(writer->Encode64(&out, &total), QMK_OK);
    const Bytes streamed = Take(&out);
    // The 64-bit total is the size of the complete message, while the returned buffer holds just
    // the part before the content. The difference is the declared 1024 bytes.
    EXPECT_EQ(total, streamed.size() + 1024);
    // [0] IMPLICIT OCTET STRING header of 1024 at the end.
    const Bytes header = FromHex("80820400");
    ASSERT_GE(streamed.size(), header.size());
    EXPECT_EQ(ToHex(Bytes(streamed.end() - 4, streamed.end())), ToHex(header));
    // The header ends the buffer, so its size is also the offset at which the content starts in
    // the full message.
    const uint32_t contentAt = static_cast<uint32_t>(streamed.size());

    Bytes whole(streamed);
    // The filler makes the message as long as its outer length octets promise. Its value does not
    // matter, since the reader stops before it.
    whole.insert(whole.end(), 1024, 0xA5);
    Ref<IUAEnvelopedData> reader = NewEnvelopedData();
    ByteBuffer message = BufferOf(whole);
    uint64_t contentLength = 0, used64 = 0, needed = 0;
    uint32_t used = 0;
    // QMK_E_STREAMBREAK is the wanted outcome here: decoding has gone as far as the content,
    // reports its length and offset, and leaves those bytes to the caller.
    ASSERT_EQ(reader->DecodeToContent(&message, &contentLength, &used, &used64, &needed),
              QMK_E_STREAMBREAK);
    EXPECT_EQ(contentLength, 1024u);
    EXPECT_EQ(used, contentAt);
    int32_t count = 0;
    ASSERT_EQ(reader->GetRecipientInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 1) << "the recipient infos come before the content";
    Ref<IUAKeyTransRecipInfo> ktri;
    EXPECT_EQ(reader->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);

    // Decode64 of the part before the content stops at the same place.
    Ref<IUAEnvelopedData> second = NewEnvelopedData();
    // This input ends right behind the content header, so the stop does not depend on the content
    // being present in the buffer.
    ByteBuffer prefix = BufferOf(streamed);
    ASSERT_EQ(second->DecodeToContent(&prefix, &contentLength, &used, &used64, &needed),
              QMK_E_STREAMBREAK);
    EXPECT_EQ(used, contentAt);
}

// PKCS #7 padding to whole blocks, as the host adds it.
Bytes Padded(const Bytes& content, size_t block) {
    Bytes padded(content);
    // The pad is between 1 and block bytes, and each added byte holds that count. For 40 bytes it
    // is 8 with either block size: 16 - 40 % 16 and 8 - 40 % 8. Content that already fills its
    // blocks gains a whole extra block, so the last byte can always be read as the count.
    const size_t pad = block - content.size() % block;
    padded.insert(padded.end(), pad, static_cast<uint8_t>(pad));
    return padded;
}

// A ContentInfo of type envelopedData around `envelopedData`.
Bytes ContentInfoOf(const Bytes& envelopedData) {
    Bytes body = FromHex("06092A864886F70D010703");
    // The explicit [0] wrapper goes around the element and then the sequence around the type and
    // the wrapper, from the inside out, because each length covers what it encloses.
    // EnvelopedDataOf takes the same layout apart again.
    const Bytes wrapped = WithLengthOctets(0xA0, envelopedData, 0);
    body.insert(body.end(), wrapped.begin(), wrapped.end());
    return WithLengthOctets(0x30, body, 0);
}

// The result is a view into the key record, not a copy. It stays valid because the corpus is
// static and lives to the end of the run.
const uint8_t* PrivateBlock(const Corpus& c) {
    return reinterpret_cast<const uint8_t*>(&c.key.rsaPrivate);
}
const uint8_t* PublicBlock(const Corpus& c) {
    return reinterpret_cast<const uint8_t*>(&c.key.rsaPublic);
}

// The library enciphers in pieces for the RSA recipient; `openssl cms
// -decrypt` opens the message to the content.
TEST_F(UAEnvelopedDataTest, LibraryMessagesOpenWithOpenssl) {
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    struct Row {
        int32_t kind;
        // The block size decides the padding and where the data is split; the key size decides how
        // much of the 32-byte key buffer is meaningful.
        size_t block, keyBytes;
    } rows[] = {{QMK_ENVELOPE_AES256_CBC, 16, 32},
                {QMK_ENVELOPE_TDES_CBC, 8, 24},
                {QMK_ENVELOPE_AES128_CBC, 16, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
        ASSERT_EQ(envelope->SetContentType(kOidCmsData), QMK_OK);
        uint8_t key[32] = {};
        // Has to come before the recipient is added: it makes the content key that
        // AddKeyTransRecipient then wraps, and it copies that key out for the comparison at the
        // end of the loop.
        ASSERT_EQ(envelope->InitEncryptInternational(row.kind, key), QMK_OK);
        // The name and serial must be those of rsa.pem, as openssl uses the certificate given with
        // -recip to find its entry.
        ASSERT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient",
                                                 c.serial.data(), nullptr, PublicBlock(c), &rsa),
                  QMK_OK);
        Bytes data = Padded(c.content, row.block);
        // Two pieces of whole blocks.
        ByteBuffer first{static_cast<uint32_t>(row.block), data.data()};
        // Both buffers point into data, which is enciphered in place. The 48 padded bytes are
        // split as 16 and 32 for AES and as 8 and 40 for triple DES.
        ByteBuffer rest{static_cast<uint32_t>(data.size() - row.block), data.data() + row.block};
        ASSERT_EQ(envelope->EncryptUpdate(&first), QMK_OK);
        ASSERT_EQ(envelope->EncryptUpdate(&rest), QMK_OK);
        ASSERT_EQ(envelope->EncryptFinal(), QMK_OK);
        EXPECT_EQ(data.size(), Padded(c.content, row.block).size()) << "length unchanged";
        ByteBuffer stored = BufferOf(data);
        // The update calls work on the caller's buffer, so the finished ciphertext is handed to
        // the envelope explicitly before it is encoded.
        ASSERT_EQ(envelope->SetEncryptedContent(&stored), QMK_OK);
        int32_t kind = 0;
        ASSERT_EQ(envelope->GetCipherKind(&kind), QMK_OK);
        EXPECT_EQ(kind, row.kind);

        ByteBuffer out{};
        ASSERT_EQ(envelope->Encode(&out), QMK_OK);
        const Bytes der = Take(&out);
        // openssl cms reads a ContentInfo, while Encode gives the bare EnvelopedData, hence the
        // wrapper.
        ASSERT_TRUE(WriteFile(c.dir + "/ours.der", ContentInfoOf(der)));
        ASSERT_TRUE(Shell(c.dir,
                          "openssl cms -decrypt -binary -inform DER -in ours.der -inkey rsa.key "
                          "-recip rsa.pem -out opened.txt"));
        auto opened = ReadFile(c.dir + "/opened.txt");
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, c.content);

        // The key given out is the one the recipient info carries.
        Ref<IUAKeyTransRecipInfo> ktri;
        ASSERT_EQ(envelope->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
        Bytes carried(row.keyBytes);
        ASSERT_EQ(ktri->DecryptKey(PrivateBlock(c), &rsa, carried.data(),
                                   static_cast<int32_t>(row.keyBytes)),
                  QMK_OK);
        // Only the first keyBytes of the buffer belong to the key: 16 for AES-128, 24 for triple
        // DES and all 32 for AES-256.
        EXPECT_EQ(ToHex(carried), ToHex(key, row.keyBytes));
    }
}

// `openssl cms -encrypt` output opens by the recipient's RSA key and
// deciphers in pieces to the content; an unknown recipient finds nothing.
TEST_F(UAEnvelopedDataTest, OpensslMessagesOpenByKeyTransport) {
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    struct Row {
        const Bytes* message;
        // Used as the trace label only; the cipher itself comes from the message. The mixed row
        // has to find the RSA entry in a list that also holds a key-agreement one.
        int32_t kind;
        size_t block;
    } rows[] = {{&c.aes256, QMK_ENVELOPE_AES256_CBC, 16},
                {&c.des3, QMK_ENVELOPE_TDES_CBC, 8},
                {&c.aes128, QMK_ENVELOPE_AES128_CBC, 16},
                {&c.mixed, QMK_ENVELOPE_AES256_CBC, 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Ref<IUAEnvelopedData> envelope = Decoded(EnvelopedDataOf(*row.message));
        Bytes otherSerial(c.serial);
        // One flipped bit in the last byte gives a serial that no recipient has. The next attempt
        // has the right serial but a name one letter short, so both parts must match in full.
        otherSerial[19] ^= 1;
        EXPECT_EQ(envelope->OpenKeyTransport(u"CN=recipient", otherSerial.data(), nullptr,
                                             PrivateBlock(c), &rsa),
                  QMK_E_INVALIDARG);
        EXPECT_EQ(envelope->OpenKeyTransport(u"CN=recipien", c.serial.data(), nullptr,
                                             PrivateBlock(c), &rsa),
                  QMK_E_INVALIDARG);
        // Even an empty piece is refused, which shows that the two failed openings left no cipher
        // state behind.
        ByteBuffer nothing{0, nullptr};
        EXPECT_EQ(envelope->DecryptUpdate(&nothing), QMK_E_INVALIDARG) << "nothing opened";

        ASSERT_EQ(envelope->OpenKeyTransport(u"CN=recipient", c.serial.data(), nullptr,
                                             PrivateBlock(c), &rsa),
                  QMK_OK);
        ByteBuffer enciphered{};
        ASSERT_EQ(envelope->GetEncryptedContent(&enciphered), QMK_OK);
        Bytes data = Take(&enciphered);
        ASSERT_EQ(data.size() % row.block, 0u);
        // One block per call: CBC needs the previous cipher block, so the content comes out right
        // only if the open state carries the chain from one call to the next.
        for (size_t at = 0; at < data.size(); at += row.block) {
            ByteBuffer piece{static_cast<uint32_t>(row.block), data.data() + at};
            ASSERT_EQ(envelope->DecryptUpdate(&piece), QMK_OK);
        }
        // Closing in the wrong direction is refused and leaves the decryption open, as the
        // DecryptFinal that follows still succeeds.
        EXPECT_EQ(envelope->EncryptFinal(), QMK_E_INVALIDARG) << "a decryption is open";
        ASSERT_EQ(envelope->DecryptFinal(), QMK_OK);
        EXPECT_EQ(envelope->DecryptFinal(), QMK_E_INVALIDARG) << "closed once";
        ASSERT_FALSE(data.empty());
        // DecryptUpdate does not remove the padding. The last byte gives its length, and it is
        // checked against the block size before the resize so that a wrong decryption cannot
        // shrink the vector by a nonsense amount.
        const size_t pad = data.back();
        ASSERT_LE(pad, row.block);
        data.resize(data.size() - pad);
        EXPECT_EQ(data, c.content);
    }
}

// Which provider slot each operation reaches, and the refusals before any.
TEST_F(UAEnvelopedDataTest, InternationalCipherDispatchAndRefusals) {
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    namespace slot = testing::intlcsp_slot;
    auto& log = provider_->Log();
    log.SetRecording(true);
    struct Row {
        int32_t kind;
        // The provider slots expected for opening, updating and closing. The three AES kinds share
        // their slots and differ only in the key length passed to the opening one.
        int open, update, close;
    } rows[] = {
        {QMK_ENVELOPE_TDES_CBC, slot::kGenerateKeyAndInitEncryptTDES, slot::kEncryptUpdateTDES,
         slot::kCloseEncryptTDES},
        {QMK_ENVELOPE_AES128_CBC, slot::kGenerateKeyAndInitEncryptAES, slot::kEncryptUpdateAES,
         slot::kCloseEncryptAES},
        {QMK_ENVELOPE_AES192_CBC, slot::kGenerateKeyAndInitEncryptAES, slot::kEncryptUpdateAES,
         slot::kCloseEncryptAES},
        {QMK_ENVELOPE_AES256_CBC, slot::kGenerateKeyAndInitEncryptAES, slot::kEncryptUpdateAES,
         slot::kCloseEncryptAES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // Cleared for each row, so that the counts of exactly one call refer to this kind alone.
        log.Clear();
        Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
        // The key output is optional: with null the key is made and used but not given to the
        // caller.
        ASSERT_EQ(envelope->InitEncryptInternational(row.kind, nullptr), QMK_OK);
        uint8_t block[16] = {};
        // Sixteen bytes are one AES block or two triple DES blocks, so the same buffer suits every
        // row.
        ByteBuffer data{16, block};
        ASSERT_EQ(envelope->EncryptUpdate(&data), QMK_OK);
        ASSERT_EQ(envelope->EncryptFinal(), QMK_OK);
        EXPECT_EQ(log.CallsOf(row.open).size(), 1u);
        EXPECT_EQ(log.CallsOf(row.update).size(), 1u);
        EXPECT_EQ(log.CallsOf(row.close).size(), 1u);
        if (row.kind != QMK_ENVELOPE_TDES_CBC) {
            // The check above does not stop the test, so the count is asserted again before
            // element 0 is read.
            ASSERT_EQ(log.CallsOf(row.open).size(), 1u);
            // Kinds 5, 6 and 7 map to 128, 192 and 256: for kind 6 this is 128 + 64 * 1.
            EXPECT_EQ(log.CallsOf(row.open)[0]->scalars.at(0),
                      static_cast<uint64_t>(128 + 64 * (row.kind - 5)))
                << "key bits";
        }
    }

    log.Clear();
    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    uint8_t key[32];
    // A fill of EE turns into 64 letters E in hex. Finding them unchanged after the loop shows
    // that a refused kind does not touch the key output.
    std::memset(key, 0xEE, sizeof key);
    // Values on both sides of the range 4 to 7, and among them the GOST kind 1 and the private
    // cipher 3, which have opening methods of their own.
    for (int32_t kind : {0, 1, 3, 8}) {
        EXPECT_EQ(envelope->InitEncryptInternational(kind, key), QMK_E_INVALIDARG) << kind;
    }
    EXPECT_EQ(ToHex(key, 32), std::string(64, 'E'));
    uint8_t block[16] = {};
    ByteBuffer data{16, block};
    EXPECT_EQ(envelope->EncryptUpdate(&data), QMK_E_INVALIDARG) << "nothing opened";
    EXPECT_EQ(envelope->EncryptFinal(), QMK_E_INVALIDARG);
    EXPECT_EQ(envelope->DecryptFinal(), QMK_E_INVALIDARG);
    EXPECT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient", c.serial.data(),
                                             nullptr, PublicBlock(c), &rsa),
              QMK_E_INVALIDARG)
        << "no international content key";
    int32_t count = -1;
    ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // The log was cleared before the refusals, so empty lists show that each was decided before
    // the provider was called.
    for (int s : {slot::kGenerateKeyAndInitEncryptTDES, slot::kGenerateKeyAndInitEncryptAES,
                  slot::kEncryptUpdateAES, slot::kEncryptRSAKey})
        EXPECT_TRUE(log.CallsOf(s).empty()) << s;

    // Capability refused: 9 before anything else.
    provider_->SetCapability(QMK_INTLCSP_CAP_CIPHER, false);
    EXPECT_EQ(envelope->InitEncryptInternational(QMK_ENVELOPE_AES256_CBC, key), QMK_E_NOTSUPPORTED);
    // Decoding works with the capability off, as it needs no cipher. The opening is then refused
    // before the RSA key is used, which the empty kDecryptRSAKey list confirms.
    Ref<IUAEnvelopedData> received = Decoded(EnvelopedDataOf(c.aes256));
    EXPECT_EQ(received->OpenKeyTransport(u"CN=recipient", c.serial.data(), nullptr, PrivateBlock(c),
                                         &rsa),
              QMK_E_NOTSUPPORTED);
    EXPECT_TRUE(log.CallsOf(slot::kGenerateKeyAndInitEncryptAES).empty());
    EXPECT_TRUE(log.CallsOf(slot::kDecryptRSAKey).empty());
    // Restored here because the remaining checks need an opening that succeeds.
    provider_->SetCapability(QMK_INTLCSP_CAP_CIPHER, true);

    // A refused RSA key adds nothing.
    ASSERT_EQ(envelope->InitEncryptInternational(QMK_ENVELOPE_AES128_CBC, key), QMK_OK);
    // The content key exists at this point, so the refusal comes from the failed public key check
    // and not from a missing key.
    log.FailCall(slot::kCheckRSAPublicKey, 1, 1);
    EXPECT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient", c.serial.data(),
                                             nullptr, PublicBlock(c), &rsa),
              QMK_E_INVALIDARG);
    ASSERT_EQ(envelope->GetRecipientInfoCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // A failing update is the provider's failure.
    log.FailCall(slot::kEncryptUpdateAES, 1, 1);
    // The encryption opened for AES-128 is still open, so the call reaches the provider and
    // returns its failure as QMK_E_PROVIDER, not as a bad argument.
    EXPECT_EQ(envelope->EncryptUpdate(&data), QMK_E_PROVIDER);
}

// The object's end closes an open state with the close of its direction.
TEST_F(UAEnvelopedDataTest, DestructionClosesTheOpenStateByItsDirection) {
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    namespace slot = testing::intlcsp_slot;
    auto& log = provider_->Log();
    log.SetRecording(true);
    {
        // The inner scope drops the last reference to the object at its closing brace, with no
        // DecryptFinal called. The provider's count of open states then shows whether the
        // destructor did the closing.
        Ref<IUAEnvelopedData> received = Decoded(EnvelopedDataOf(c.aes256));
        ASSERT_EQ(received->OpenKeyTransport(u"CN=recipient", c.serial.data(), nullptr,
                                             PrivateBlock(c), &rsa),
                  QMK_OK);
        EXPECT_EQ(provider_->OpenStates(), 1u);
    }
    EXPECT_EQ(provider_->OpenStates(), 0u);
    EXPECT_EQ(log.CallsOf(slot::kCloseDecryptAES).size(), 1u);
    EXPECT_TRUE(log.CallsOf(slot::kCloseEncryptAES).empty());
    {
        Ref<IUAEnvelopedData> sent = NewEnvelopedData();
        ASSERT_EQ(sent->InitEncryptInternational(QMK_ENVELOPE_TDES_CBC, nullptr), QMK_OK);
        // A second opening closes the first state.
        ASSERT_EQ(sent->InitEncryptInternational(QMK_ENVELOPE_TDES_CBC, nullptr), QMK_OK);
        // Two openings but one state: the first was closed when the second began. The destructor
        // closes the other, which makes the two close calls counted below.
        EXPECT_EQ(provider_->OpenStates(), 1u);
    }
    EXPECT_EQ(provider_->OpenStates(), 0u);
    EXPECT_EQ(log.CallsOf(slot::kCloseEncryptTDES).size(), 2u);
    EXPECT_TRUE(log.CallsOf(slot::kCloseDecryptTDES).empty());
}

// Originator certificates go in and come out as national certificates; an
// element of another certificate format reads as type 2 and 259.
TEST_F(UAEnvelopedDataTest, OriginatorCertificatesAreNationalChoices) {
    QMK_REQUIRE_SHARED("samples/SELF_SIGNED1.cer");
    const Bytes certificateDer = *ReadFile(SharedPath("samples/SELF_SIGNED1.cer"));
    Ref<IUACertificate> certificate;
    ASSERT_EQ(
        frame::CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate, certificate.Out()),
        QMK_OK);
    ByteBuffer in = BufferOf(certificateDer);
    ASSERT_EQ(certificate->Decode(&in), QMK_OK);

    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    ASSERT_EQ(envelope->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(envelope->InitEncryptInternational(QMK_ENVELOPE_AES128_CBC, nullptr), QMK_OK);
    ASSERT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient", c.serial.data(),
                                             nullptr, PublicBlock(c), &rsa),
              QMK_OK);
    // A certificate offered as a CRL is refused. The CRL count of 0 read further down shows that
    // nothing was stored for it.
    EXPECT_NE(envelope->AddOriginatorCRL(certificate.Get()), QMK_OK) << "not a CRL";
    ASSERT_EQ(envelope->AddOriginatorCertificate(certificate.Get()), QMK_OK);
    int32_t count = 0, type = 0;
    ASSERT_EQ(envelope->GetOriginatorCertificateCount(&count), QMK_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(envelope->GetOriginatorCRLCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    ByteBuffer out{};
    ASSERT_EQ(envelope->Encode(&out), QMK_OK);
    const Bytes der = Take(&out);
    // originatorInfo [0] { certs [0] { the certificate } }
    const auto stored = ElementAtPath(der, {1, 0, 0});
    ASSERT_TRUE(stored);
    EXPECT_EQ(ToHex(stored->Whole(der)), ToHex(certificateDer));
    EXPECT_EQ(der[ElementAtPath(der, {1})->offset], 0xA0);

    Ref<IUAEnvelopedData> back = Decoded(der);
    ASSERT_EQ(back->GetOriginatorCertificateType(0, &type), QMK_OK);
    EXPECT_EQ(type, 1);
    Ref<IUACertificateEx> read;
    ASSERT_EQ(back->GetOriginatorCertificate(0, read.Out()), QMK_OK);
    ByteBuffer readDer{};
    ASSERT_EQ(read->Encode(&readDer), QMK_OK);
    EXPECT_EQ(ToHex(Take(&readDer)), ToHex(certificateDer));
    // The list holds one entry, so index 1 is the first one past the end.
    EXPECT_EQ(back->GetOriginatorCertificateType(1, &type), QMK_E_INVALIDARG);

    // A [3] other certificate format in the list.
    const Bytes other = ReplaceElement(der, {1, 0, 0}, FromHex("A303020101"));
    ASSERT_FALSE(other.empty());
    Ref<IUAEnvelopedData> foreign = Decoded(other);
    ASSERT_EQ(foreign->GetOriginatorCertificateType(0, &type), QMK_OK);
    EXPECT_EQ(type, 2);
    Ref<IUACertificateEx> none;
    // The type can be asked for, but the element cannot be given out as a certificate. It is still
    // kept as it was, since the message encodes back to the same bytes.
    EXPECT_EQ(foreign->GetOriginatorCertificate(0, none.Out()), QMK_E_ENCODING);
    EXPECT_FALSE(none);
    ByteBuffer again{};
    ASSERT_EQ(foreign->Encode(&again), QMK_OK);
    EXPECT_EQ(ToHex(Take(&again)), ToHex(other));
}

// The three GOST 28147 kinds: enciphered in pieces, written, read back and
// deciphered with the content key to the content; the dispatch of each
// operation to the provider slots; the object's end closes by direction.
TEST_F(UAEnvelopedDataTest, GostContentEnciphersAndDeciphersInPieces) {
    // Declared first and so destroyed last: every envelope in this test is released while the
    // national provider is still registered.
    RegisteredNationalProvider national;
    namespace slot = testing::uacsp_slot;
    const RSACallRecord rsa{Messages().key.rsaBits, 256};
    const uint8_t* sbox = testing::NationalProvider::DefaultSBox();
    Bytes content(48);
    // The values run 1, 8, 15 and so on modulo 256. As 7 is odd, no two of the 48 bytes are equal,
    // so a misplaced or repeated piece would show in the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + 1);
    struct Row {
        int32_t kind;
        int update, close;  // plain slots of the encryption
        // The number of elements in the algorithm parameters. The IV comes first; the private
        // cipher has nothing after it, so its reader must be given the S-box from outside.
        size_t paramsLength;
    } rows[] = {{QMK_ENVELOPE_GOST28147, slot::kEncryptUpdate, slot::kCloseEncrypt, 2},
                {QMK_ENVELOPE_GOST28147_MODE2, slot::kEncryptUpdate2, slot::kCloseEncrypt2, 2},
                {QMK_ENVELOPE_PRIVATE_CIPHER, slot::kEncryptUpdate, slot::kCloseEncrypt, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        national->Log().SetRecording(true);
        national->Log().Clear();
        Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
        ASSERT_EQ(envelope->SetContentType(kOidCmsData), QMK_OK);
        uint8_t key[32] = {};
        // The private cipher has its own opening method without a kind argument; InitEncryptGOST
        // takes the kind and refuses this one, as the end of the test shows.
        ASSERT_EQ(row.kind == QMK_ENVELOPE_PRIVATE_CIPHER
                      ? envelope->InitEncryptPrivateCipher(sbox, key)
                      : envelope->InitEncryptGOST(row.kind, sbox, key),
                  QMK_OK);
        Bytes data(content);
        // Pieces of 16 and 32 bytes with no padding added; the enciphered content keeps the length
        // of 48.
        ByteBuffer first{16, data.data()};
        ByteBuffer rest{32, data.data() + 16};
        ASSERT_EQ(envelope->EncryptUpdate(&first), QMK_OK);
        ASSERT_EQ(envelope->EncryptUpdate(&rest), QMK_OK);
        ASSERT_EQ(envelope->EncryptFinal(), QMK_OK);
        EXPECT_NE(data, content);
        // An operation may reach the provider by its plain slot or by the variant with a context,
        // so the two are added together. The mode 2 slots have no such addition here and count
        // alone.
        const auto calls = [&](int plain) {
            return national->Log().CallsOf(plain).size() +
                   (plain == slot::kEncryptUpdate
                        ? national->Log().CallsOf(slot::kEncryptUpdateWithContext).size()
                    : plain == slot::kCloseEncrypt
                        ? national->Log().CallsOf(slot::kCloseEncryptWithContext).size()
                        : 0);
        };
        EXPECT_EQ(calls(row.update), 2u);
        EXPECT_EQ(calls(row.close), 1u);
        int32_t kind = 0, isNational = -1, isInternational = -1;
        ASSERT_EQ(envelope->GetCipherKind(&kind), QMK_OK);
        EXPECT_EQ(kind, row.kind);
        ASSERT_EQ(envelope->IsNationalCipher(&isNational), QMK_OK);
        EXPECT_EQ(isNational, row.kind == QMK_ENVELOPE_PRIVATE_CIPHER ? 0 : 1);
        ASSERT_EQ(envelope->IsInternationalCipher(&isInternational), QMK_OK);
        EXPECT_EQ(isInternational, 0);

        ByteBuffer stored = BufferOf(data);
        ASSERT_EQ(envelope->SetEncryptedContent(&stored), QMK_OK);
        // The content key is of the GOST kind, and RSA transport wraps international keys only.
        // The refusal is by key kind, since the same recipient data is accepted in the
        // international tests.
        EXPECT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient",
                                                 Messages().serial.data(), nullptr,
                                                 PublicBlock(Messages()), &rsa),
                  QMK_E_INVALIDARG)
            << "a GOST content key does not travel by RSA";
        // Written with a recipient info taken from another message, read back.
        Ref<IUAEnvelopedData> source = Decoded(EnvelopedDataOf(Messages().aes256));
        Ref<IUAKeyTransRecipInfo> ktri;
        ASSERT_EQ(source->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
        // This borrowed entry holds the key of another message and serves to fill the recipient
        // list; the reader below is given the content key directly.
        ASSERT_EQ(envelope->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
        ByteBuffer out{};
        ASSERT_EQ(envelope->Encode(&out), QMK_OK);
        const Bytes der = Take(&out);
        const auto params = ElementAtPath(der, {2, 1, 1});
        ASSERT_TRUE(params);
        // Together with the next line this pins the exact number of parameters. With a length of
        // 2, index 1 must exist and index 2 must not.
        EXPECT_TRUE(ElementAtPath(der, {2, 1, 1, static_cast<int>(row.paramsLength) - 1}));
        EXPECT_FALSE(ElementAtPath(der, {2, 1, 1, static_cast<int>(row.paramsLength)}));
        EXPECT_EQ(ElementAtPath(der, {2, 1, 1, 0})->length, 8u) << "the IV";

        Ref<IUAEnvelopedData> reader = Decoded(der);
        uint8_t readSBox[64];
        // For the two GOST kinds the S-box is read from the message, and the fill makes sure that
        // the match below comes from the call. For the private cipher the buffer is an input, so
        // it is loaded beforehand.
        std::memset(readSBox, 0x11, sizeof readSBox);
        if (row.kind == QMK_ENVELOPE_PRIVATE_CIPHER) std::memcpy(readSBox, sbox, 64);
        int32_t opened = 0;
        ASSERT_EQ(reader->InitDecrypt(&opened, key, readSBox), QMK_OK);
        EXPECT_EQ(opened, row.kind);
        EXPECT_EQ(ToHex(readSBox, 64), ToHex(sbox, 64));
        ByteBuffer whole = BufferOf(data);
        EXPECT_EQ(reader->EncryptUpdate(&whole), QMK_E_INVALIDARG) << "a decryption is open";
        // All 48 bytes in one call, though they were enciphered as 16 and 32: the pieces of the
        // two directions need not line up.
        ASSERT_EQ(reader->DecryptUpdate(&whole), QMK_OK);
        EXPECT_EQ(data, content);
        ASSERT_EQ(reader->DecryptFinal(), QMK_OK);

        // A state left open is closed by the object's end.
        {
            Ref<IUAEnvelopedData> open = Decoded(der);
            ASSERT_EQ(open->InitDecrypt(&opened, key, readSBox), QMK_OK);
            // The inner object is opened and dropped without DecryptFinal; the count of 0 after
            // the scope shows that its end closed the state.
            EXPECT_GE(national->OpenStates(), 1u);
        }
        EXPECT_EQ(national->OpenStates(), 0u);
    }
    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    // Kinds 1 and 2 are the ones this method takes. Kind 3 needs InitEncryptPrivateCipher and kind
    // 4 InitEncryptInternational.
    for (int32_t kind : {0, 3, 4})
        EXPECT_EQ(envelope->InitEncryptGOST(kind, sbox, nullptr), QMK_E_INVALIDARG) << kind;
    int32_t kind = 0;
    EXPECT_NE(envelope->GetCipherKind(&kind), QMK_OK) << "nothing recorded";
}

// After opening, a new content key under the same algorithm and IV: the
// recipients added then carry it, and the content enciphers again.
TEST_F(UAEnvelopedDataTest, RegeneratedKeyReplacesTheOpenedOne) {
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    namespace slot = testing::intlcsp_slot;
    auto& log = provider_->Log();
    log.SetRecording(true);
    Ref<IUAEnvelopedData> envelope = Decoded(EnvelopedDataOf(c.aes256));
    EXPECT_EQ(envelope->RegenerateSessionKey(), QMK_E_INVALIDARG) << "nothing opened";
    ASSERT_EQ(envelope->OpenKeyTransport(u"CN=recipient", c.serial.data(), nullptr, PrivateBlock(c),
                                         &rsa),
              QMK_OK);
    // The original content key, unwrapped from the recipient info before the change so that it can
    // be compared with the new one.
    Bytes opened(32);
    Ref<IUAKeyTransRecipInfo> first;
    ASSERT_EQ(envelope->GetKeyTransRecipientInfo(0, first.Out()), QMK_OK);
    ASSERT_EQ(first->DecryptKey(PrivateBlock(c), &rsa, opened.data(), 32), QMK_OK);
    ASSERT_EQ(envelope->RegenerateSessionKey(), QMK_OK);
    const auto* call = log.LastCallOf(slot::kGenerateKeyAndInitEncryptAES);
    ASSERT_NE(call, nullptr);
    // Scalar 0 is the key length in bits and follows the AES-256 algorithm of the message that was
    // opened.
    EXPECT_EQ(call->scalars.at(0), 256u);
    EXPECT_EQ(call->scalars.at(1), 0u) << "the IV is kept";
    const auto iv = ElementAtPath(EnvelopedDataOf(c.aes256), {2, 1, 1});
    ASSERT_TRUE(iv);
    // The IV that reaches the provider is the one stored in the message, so the algorithm
    // identifier already in the envelope stays correct for the new ciphertext.
    EXPECT_EQ(ToHex(call->buffers.at(0)), ToHex(iv->Content(EnvelopedDataOf(c.aes256))));
    EXPECT_EQ(log.CallsOf(slot::kCloseDecryptAES).size(), 1u);

    ASSERT_EQ(envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient", c.serial.data(),
                                             nullptr, PublicBlock(c), &rsa),
              QMK_OK);
    Ref<IUAKeyTransRecipInfo> added;
    // The entry that came with the message stays at index 0 and still carries the old key, so the
    // new one is found at index 1.
    ASSERT_EQ(envelope->GetKeyTransRecipientInfo(1, added.Out()), QMK_OK);
    Bytes regenerated(32);
    ASSERT_EQ(added->DecryptKey(PrivateBlock(c), &rsa, regenerated.data(), 32), QMK_OK);
    EXPECT_NE(regenerated, opened);
    uint8_t block[16] = {};
    ByteBuffer data{16, block};
    // No InitEncrypt call is needed: regenerating the key closed the decryption and left an
    // encryption open.
    EXPECT_EQ(envelope->EncryptUpdate(&data), QMK_OK);
    EXPECT_EQ(envelope->EncryptFinal(), QMK_OK);
}

// A DSTU 4145 party on the named curve 6 of the polynomial basis: its
// parameters and a key pair the provider makes.
struct DstuParty {
    Ref<IUADSTU4145Params> params;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[64] = {};
    uint8_t priv[76] = {}, pub[76] = {};

    // The steps depend on each other: the named curve is chosen, its records and S-box are read
    // out, and the provider then makes the key pair on them. Constructors cannot use the ASSERT
    // macros, so failures are recorded with EXPECT.
    explicit DstuParty(IUACSP* provider) {
        EXPECT_EQ(
            params.Create(asn1::FactoryOf<national::UADSTU4145Params>(), QMK_IID_IUADSTU4145Params),
            QMK_OK);
        EXPECT_EQ(params->SetNamedCurve(1, 6, nullptr), QMK_OK);
        EXPECT_EQ(params->GetCurve(&curve, &point, sbox), QMK_OK);
        EXPECT_EQ(provider->GenerateKeyPair(&curve, &point, priv, pub), 0u);
    }
};

// An opening that fails wipes the content key it replaced: no recipient is
// added afterwards with a key that is not there (nothing is wrapped, 2).
TEST_F(UAEnvelopedDataTest, FailedOpeningsLeaveNoKeyToWrap) {
    RegisteredNationalProvider national;
    namespace nslot = testing::uacsp_slot;
    namespace islot = testing::intlcsp_slot;
    const Corpus& c = Messages();
    const RSACallRecord rsa{c.key.rsaBits, 256};
    const uint8_t* sbox = testing::NationalProvider::DefaultSBox();
    const DstuParty recipient(national->Csp());
    const uint8_t serial[20] = {1};
    // Used as a probe as well as a helper: it succeeds while a GOST content key is present and
    // gives QMK_E_INVALIDARG once there is none.
    auto addAgreeing = [&](IUAEnvelopedData* envelope) {
        return envelope->AddKeyAgreeRecipientByText(u"CN=recipient", serial, recipient.pub, 0,
                                                    recipient.params.Get(), 1);
    };
    // The same probe for an international content key, wrapped for the RSA recipient.
    auto addTransport = [&](IUAEnvelopedData* envelope) {
        return envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, u"CN=recipient", c.serial.data(),
                                              nullptr, PublicBlock(c), &rsa);
    };
    auto count = [](IUAEnvelopedData* envelope) {
        int32_t n = -1;
        EXPECT_EQ(envelope->GetRecipientInfoCount(&n), QMK_OK);
        return n;
    };

    // A second GOST opening refused by the provider.
    Ref<IUAEnvelopedData> gost = NewEnvelopedData();
    ASSERT_EQ(gost->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(gost->InitEncryptGOST(QMK_ENVELOPE_GOST28147, sbox, nullptr), QMK_OK);
    ASSERT_EQ(addAgreeing(gost.Get()), QMK_OK);
    national->Log().FailCall(nslot::kGenerateKeyAndInitEncrypt, 1, 1);
    // The first key was good enough for a recipient a moment ago. After this failure it must be
    // gone too; otherwise a new recipient would receive a key that no cipher state uses.
    EXPECT_EQ(gost->InitEncryptGOST(QMK_ENVELOPE_GOST28147, sbox, nullptr), QMK_E_PROVIDER);
    EXPECT_EQ(addAgreeing(gost.Get()), QMK_E_INVALIDARG);
    // The recipient added before the failure stays in the list; the wipe concerns the key and not
    // the entries.
    EXPECT_EQ(count(gost.Get()), 1);

    // A new key for an opened GOST message refused by the provider.
    ByteBuffer out{};
    // A failed opening does not spoil the object: the next one succeeds and gives it a key again.
    ASSERT_EQ(gost->InitEncryptGOST(QMK_ENVELOPE_GOST28147, sbox, nullptr), QMK_OK);
    ASSERT_EQ(gost->EncryptFinal(), QMK_OK);
    ASSERT_EQ(gost->Encode(&out), QMK_OK);
    Ref<IUAEnvelopedData> opened = Decoded(Take(&out));
    // This is not the key of the message, yet InitDecrypt takes it, as nothing in the opening
    // checks the key. The S-box buffer needs no start value, because this GOST kind fills it from
    // the message.
    uint8_t key[32] = {7}, readSBox[64];
    int32_t kind = 0;
    ASSERT_EQ(opened->InitDecrypt(&kind, key, readSBox), QMK_OK);
    national->Log().FailCall(nslot::kGenerateKeyAndInitEncrypt, 1, 1);
    // The key passed to InitDecrypt was held up to here; the failed regeneration drops it, so the
    // agreement probe below finds nothing to wrap.
    EXPECT_EQ(opened->RegenerateSessionKey(), QMK_E_PROVIDER);
    EXPECT_EQ(addAgreeing(opened.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(count(opened.Get()), 1);

    // A second international opening refused, and a failed key transport
    // opening after an international one.
    provider_->Log().SetRecording(true);
    Ref<IUAEnvelopedData> aes = NewEnvelopedData();
    ASSERT_EQ(aes->InitEncryptInternational(QMK_ENVELOPE_AES256_CBC, nullptr), QMK_OK);
    provider_->Log().FailCall(islot::kGenerateKeyAndInitEncryptAES, 1, 1);
    EXPECT_EQ(aes->InitEncryptInternational(QMK_ENVELOPE_AES256_CBC, nullptr), QMK_E_PROVIDER);
    EXPECT_EQ(addTransport(aes.Get()), QMK_E_INVALIDARG);
    Ref<IUAEnvelopedData> received = Decoded(EnvelopedDataOf(c.aes256));
    // Gives the decoded message a working AES-128 key first. The failing key transport opening
    // that follows must wipe this one, although it never produced a key to replace it.
    ASSERT_EQ(received->InitEncryptInternational(QMK_ENVELOPE_AES128_CBC, nullptr), QMK_OK);
    provider_->Log().FailCall(islot::kDecryptRSAKey, 1, 1);
    EXPECT_NE(received->OpenKeyTransport(u"CN=recipient", c.serial.data(), nullptr, PrivateBlock(c),
                                         &rsa),
              QMK_OK);
    EXPECT_EQ(addTransport(received.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(count(aes.Get()), 0);
    // Just the recipient that came with the message; for the other envelope the count is 0, as it
    // never had one.
    EXPECT_EQ(count(received.Get()), 1);
    EXPECT_TRUE(provider_->Log().CallsOf(islot::kEncryptRSAKey).empty()) << "nothing wrapped";
}

// A key-transport recipient info (taken from an openssl message) before
// the key-agreement one is passed over by the key-agreement opening.
TEST_F(UAEnvelopedDataTest, KeyAgreementOpensBehindAKeyTransportRecipient) {
    RegisteredNationalProvider national;
    const DstuParty originator(national->Csp()), recipient(national->Csp());
    // The curve's field degree is passed as the bit length of both the private and the public keys
    // below.
    const int32_t bits = originator.curve.m;
    const uint8_t serial[20] = {0, 1};

    Ref<IUAEnvelopedData> envelope = NewEnvelopedData();
    ASSERT_EQ(envelope->SetContentType(kOidCmsData), QMK_OK);
    ASSERT_EQ(envelope->InitEncryptGOST(QMK_ENVELOPE_GOST28147, originator.sbox, nullptr), QMK_OK);
    // Fixes the originator's key for the agreement before the recipient is added, so the reader
    // needs the originator's public half to come to the same secret.
    ASSERT_EQ(envelope->SetOriginatorByText(originator.priv, bits, u"CN=originator", serial,
                                            originator.params.Get()),
              QMK_OK);
    Ref<IUAEnvelopedData> source = Decoded(EnvelopedDataOf(Messages().aes256));
    Ref<IUAKeyTransRecipInfo> ktri;
    ASSERT_EQ(source->GetKeyTransRecipientInfo(0, ktri.Out()), QMK_OK);
    // Placed at index 0, in front of the entry that is to be opened, so a search that looked only
    // at the first recipient would fail.
    ASSERT_EQ(envelope->AddKeyTransRecipientInfo(ktri.Get()), QMK_OK);
    ASSERT_EQ(envelope->AddKeyAgreeRecipientByText(u"CN=recipient", serial, recipient.pub, 0,
                                                   recipient.params.Get(), 1),
              QMK_OK);
    Bytes content(40, 0x5C);
    Bytes data(content);
    ByteBuffer piece = BufferOf(data);
    ASSERT_EQ(envelope->EncryptUpdate(&piece), QMK_OK);
    ASSERT_EQ(envelope->EncryptFinal(), QMK_OK);
    // piece still points into data, which EncryptUpdate has changed in place, so this stores the
    // ciphertext.
    ASSERT_EQ(envelope->SetEncryptedContent(&piece), QMK_OK);
    ByteBuffer out{};
    ASSERT_EQ(envelope->Encode(&out), QMK_OK);

    Ref<IUAEnvelopedData> reader = Decoded(Take(&out));
    int32_t type = 0;
    ASSERT_EQ(reader->GetRecipientInfoType(0, &type), QMK_OK);
    EXPECT_EQ(type, QMK_CMS_RECIPIENT_KEY_TRANS);
    // The opening mirrors the writing side: the recipient's private key with the originator's
    // public key, where the writer used the originator's private key with the recipient's public
    // one. Name and serial select the entry.
    ASSERT_EQ(reader->OpenKeyAgree(u"CN=recipient", serial, nullptr, recipient.priv, bits,
                                   recipient.params.Get(), originator.pub, bits),
              QMK_OK);
    ByteBuffer stored{};
    ASSERT_EQ(reader->GetEncryptedContent(&stored), QMK_OK);
    Bytes plain = Take(&stored);
    ByteBuffer whole = BufferOf(plain);
    ASSERT_EQ(reader->DecryptUpdate(&whole), QMK_OK);
    // All 40 bytes of the content come back, so the key agreed by the reader unwrapped the content
    // key that the writer enciphered with.
    EXPECT_EQ(plain, content);
}

}  // namespace
}  // namespace qmk::test
