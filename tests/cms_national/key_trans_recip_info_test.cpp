// The key-transport recipient info against `openssl cms -encrypt`: its
// recipient infos read and written back byte for byte and opened with the
// recipient's key, the library's encrypted keys opened by `openssl pkeyutl
// -decrypt`, and the length checks around the international provider.
#include "national/cms/key_trans_recip_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "providers/intl_provider.h"
#include "qmk/cms.h"
#include "qmk/national_recipients.h"
#include "qmk/x509.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/openssl_keys.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UAKeyTransRecipInfo;
namespace intl_slot = testing::intlcsp_slot;

using Bytes = std::vector<uint8_t>;

// The rsaEncryption identifier with an explicit NULL: 11 bytes of OID and 2 of NULL make the 0D of
// the sequence.
constexpr char kRsaEncryptionNull[] = "300D06092A864886F70D0101010500";

// An RSA recipient and the messages `openssl cms -encrypt` writes for it,
// made once per run.
struct Corpus {
    // Stays false until the last step of Messages succeeds, so an early return leaves a corpus
    // that SetUp rejects.
    bool ok = false;
    std::string dir;
    OpensslKey key;
    std::string serialHex;  // the certificate's serial, 20 bytes right-aligned
    Bytes aes256, des3;
};

bool Run(const std::string& dir, const std::string& command, std::string* output = nullptr) {
    return RunCommand("cd " + dir + " && " + command + (output ? "" : " >/dev/null") + " 2>&1",
                      output) == 0;
}

const Corpus& Messages() {
    // The lambda runs on first use and its result is kept for the process. A failure is kept too:
    // openssl is not tried again, and each later test stops in SetUp.
    static const Corpus corpus = [] {
        Corpus c;
        c.dir = TempDir("key_trans");
        std::string serial;
        if (!Run(c.dir,
                 "openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                 "-subj /CN=recipient -days 1 && printf content > content.txt") ||
            !Run(c.dir, "openssl x509 -in rsa.pem -noout -serial", &serial) ||
            !LoadOpensslKey(c.dir + "/rsa.key", &c.key))
            return c;
        // openssl prints the serial as `serial=` and hex digits, so the part after the equals sign
        // is kept and the line end is stripped next.
        serial = serial.substr(serial.find('=') + 1);
        while (!serial.empty() && (serial.back() == '\n' || serial.back() == '\r'))
            serial.pop_back();
        // Padded on the left to 40 digits, which is the 20-byte right-aligned form GetRecipientID
        // returns. The serial must not exceed 40 digits, or the subtraction would wrap around.
        c.serialHex = std::string(40 - serial.size(), '0') + serial;
        // Both ciphers write to the same msg.der, so each message is read into its target before
        // the next command overwrites it.
        for (auto [cipher, target] : {std::pair{"-aes-256-cbc", &c.aes256}, {"-des3", &c.des3}}) {
            if (!Run(c.dir, std::string("openssl cms -encrypt -binary ") + cipher +
                                " -in content.txt -outform DER -out msg.der rsa.pem"))
                return c;
            auto bytes = ReadFile(c.dir + "/msg.der");
            if (!bytes) return c;
            *target = *bytes;
        }
        c.ok = true;
        return c;
    }();
    return corpus;
}

// The interface takes keys as plain bytes, so the record is passed by address. It lives in the
// static corpus and stays valid for the whole run.
const uint8_t* PrivateBlock(const Corpus& c) {
    return reinterpret_cast<const uint8_t*>(&c.key.rsaPrivate);
}
const uint8_t* PublicBlock(const Corpus& c) {
    return reinterpret_cast<const uint8_t*>(&c.key.rsaPublic);
}

// What `openssl pkeyutl -decrypt` makes of an encrypted key, as hex.
std::string OpensslDecrypt(const Corpus& c, const Bytes& encrypted) {
    // The failure texts are not hex, so they can never equal an expected key, and they show up in
    // the message of the failed comparison.
    if (!WriteFile(c.dir + "/ek.bin", encrypted)) return "no file";
    if (!Run(c.dir, "openssl pkeyutl -decrypt -inkey rsa.key -in ek.bin -out cek.bin"))
        return "openssl refused";
    auto bytes = ReadFile(c.dir + "/cek.bin");
    return bytes ? ToHex(*bytes) : "no output";
}

class KeyTransRecipInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // This check comes before Messages() is touched, so a machine without openssl skips the
        // tests, while an openssl that fails to make the corpus is an error.
        if (!HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
        ASSERT_TRUE(Messages().ok) << "openssl could not make the corpus in " << Messages().dir;
        rsa_ = RSACallRecord{Messages().key.rsaBits, 256};
    }

    Made<IUAKeyTransRecipInfo> New() {
        auto made = Make<UAKeyTransRecipInfo, IUAKeyTransRecipInfo>();
        // The fixture holds on to each object it makes, so the interface pointers in the returned
        // pair stay usable until the test ends. owned_ is declared after live_ and is therefore
        // emptied before the guard ends.
        owned_.emplace_back(made.type);
        return made;
    }

    RegisteredIntlProvider provider_;
    LiveObjectGuard live_;
    std::vector<Ref<IASN1Type>> owned_;
    RSACallRecord rsa_{};
};

TEST_F(KeyTransRecipInfo, OpensslRecipientInfosReadBackAndOpen) {
    const Corpus& c = Messages();
    struct Row {
        const char* name;
        const Bytes* message;
        // DecryptKey is told the exact length it should find: 32 bytes for AES-256 and 24 for
        // triple DES.
        int32_t keyBytes;
    } rows[] = {{"aes-256-cbc", &c.aes256, 32}, {"des-ede3-cbc", &c.des3, 24}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // ContentInfo { type, [0] EnvelopedData { version, recipientInfos { ktri } ... } }
        auto element = ElementAtPath(*row.message, {1, 0, 1, 0});
        ASSERT_TRUE(element);
        Bytes ktri = element->Whole(*row.message);
        auto info = New();
        ASSERT_EQ(DecodeAll(info.type, ktri), QMK_OK);
        EXPECT_EQ(ToHex(EncodeBytes(info.type)), ToHex(ktri)) << "byte for byte";

        int32_t kind = 0;
        qmk_wchar_t text[64] = {};
        uint32_t size = 64;
        uint8_t serial[20];
        ASSERT_EQ(info.iface->GetRecipientID(&kind, text, &size, serial, nullptr), QMK_OK);
        EXPECT_EQ(kind, QMK_RID_ISSUER_TEXT);
        EXPECT_EQ(std::u16string(text), u"CN=recipient");
        EXPECT_EQ(ToHex(serial, 20), c.serialHex);

        auto encrypted = ElementAtPath(ktri, {3});
        ASSERT_TRUE(encrypted);
        Bytes key(static_cast<size_t>(row.keyBytes));
        ASSERT_EQ(info.iface->DecryptKey(PrivateBlock(c), &rsa_, key.data(), row.keyBytes), QMK_OK);
        // The content key was chosen by openssl and is not known beforehand, so the library's
        // result is compared with what openssl recovers from the same encrypted bytes, taken
        // without their DER header.
        EXPECT_EQ(ToHex(key), OpensslDecrypt(c, encrypted->Content(ktri)));
    }
}

TEST_F(KeyTransRecipInfo, LibraryEncryptedKeysOpenWithOpenssl) {
    const Corpus& c = Messages();
    for (size_t length : {size_t{32}, size_t{24}}) {
        SCOPED_TRACE(length);
        Bytes cek(length);
        // All bytes differ, so a reversed or shifted key would not match.
        for (size_t i = 0; i < length; ++i) cek[i] = static_cast<uint8_t>(0x30 + i);
        auto info = New();
        const uint8_t serial[20] = {0x7F};
        ASSERT_EQ(info.iface->SetRecipientID(QMK_RID_ISSUER_TEXT, u"CN=recipient", serial, nullptr),
                  QMK_OK);
        ASSERT_EQ(info.iface->EncryptKey(cek.data(), static_cast<uint32_t>(length), PublicBlock(c),
                                         &rsa_),
                  QMK_OK);
        Bytes der = EncodeBytes(info.type);
        EXPECT_EQ(ToHex(ElementAtPath(der, {2})->Whole(der)), kRsaEncryptionNull);
        auto encrypted = ElementAtPath(der, {3});
        ASSERT_TRUE(encrypted);
        // The length follows the RSA modulus and not the content key: 2048 / 8 = 256 for both the
        // 32-byte and the 24-byte key.
        EXPECT_EQ(encrypted->length, 256u) << "keyBits / 8 bytes";
        EXPECT_EQ(OpensslDecrypt(c, encrypted->Content(der)), ToHex(cek));

        Bytes back(length);
        ASSERT_EQ(info.iface->DecryptKey(PrivateBlock(c), &rsa_, back.data(),
                                         static_cast<int32_t>(length)),
                  QMK_OK);
        EXPECT_EQ(ToHex(back), ToHex(cek));
    }
}

TEST_F(KeyTransRecipInfo, LengthsAreCheckedAroundTheProvider) {
    const Corpus& c = Messages();
    auto info = New();
    const uint8_t cek[32] = {1, 2, 3};
    const uint8_t serial[20] = {1};
    ASSERT_EQ(info.iface->SetRecipientID(QMK_RID_ISSUER_TEXT, u"CN=recipient", serial, nullptr),
              QMK_OK);
    ASSERT_EQ(info.iface->EncryptKey(cek, 32, PublicBlock(c), &rsa_), QMK_OK);
    provider_->Log().SetRecording(true);

    uint8_t out[32];
    std::memset(out, 0xEE, sizeof out);
    // A 1024-bit record calls for 128 bytes, but the info holds 256. The mismatch shows without
    // deciphering, which is why the provider log must stay empty.
    const RSACallRecord small{1024, 256};
    EXPECT_EQ(info.iface->DecryptKey(PrivateBlock(c), &small, out, 32), QMK_E_HEADER)
        << "a 256-byte key for a 1024-bit record";
    EXPECT_TRUE(provider_->Log().CallsOf(intl_slot::kDecryptRSAKey).empty())
        << "refused before the provider is called";
    // This length can be checked only after deciphering, so the result must be held elsewhere
    // until it passes; the next line confirms that nothing reached `out`.
    EXPECT_EQ(info.iface->DecryptKey(PrivateBlock(c), &rsa_, out, 24), QMK_E_HEADER)
        << "32 bytes deciphered, 24 expected";
    EXPECT_EQ(ToHex(out, 32), std::string(64, 'E')) << "keyOut unchanged";
    // 4808 bits would be 601 bytes. The size itself is refused as a bad argument in both
    // directions, a different error from the length mismatch above.
    const RSACallRecord huge{4808, 256};
    EXPECT_EQ(info.iface->DecryptKey(PrivateBlock(c), &huge, out, 32), QMK_E_INVALIDARG);
    EXPECT_EQ(info.iface->EncryptKey(cek, 32, PublicBlock(c), &huge), QMK_E_INVALIDARG);

    provider_->Log().FailCall(intl_slot::kEncryptRSAKey, 1, 3);
    EXPECT_EQ(info.iface->EncryptKey(cek, 32, PublicBlock(c), &rsa_), QMK_E_PROVIDER);
    provider_->Log().FailCall(intl_slot::kDecryptRSAKey, 1, 3);
    // To get as far as the provider, DecryptKey needs a stored key of the right length. The failed
    // EncryptKey before it must therefore have left the earlier encrypted key in place.
    EXPECT_EQ(info.iface->DecryptKey(PrivateBlock(c), &rsa_, out, 32), QMK_E_PROVIDER);

    // Another key-encryption algorithm.
    Ref<ICMSKeyTransRecipInfo> cms;
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(cms.Query(info.iface, QMK_IID_ICMSKeyTransRecipInfo), QMK_OK);
    ASSERT_EQ(cms->GetKeyEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    // This OID is RSAES-OAEP. It is set on the info's own algorithm object, so DecryptKey sees it
    // and refuses although the encrypted key is unchanged.
    ASSERT_EQ(algorithm->SetAlgorithmOID("1.2.840.113549.1.1.7"), QMK_OK);
    EXPECT_EQ(info.iface->DecryptKey(PrivateBlock(c), &rsa_, out, 32), QMK_E_ENCODING);
    EXPECT_EQ(ToHex(out, 32), std::string(64, 'E'));
}

TEST_F(KeyTransRecipInfo, RecipientIdentifierByKeyId) {
    auto info = New();
    uint8_t keyId[32];
    for (int i = 0; i < 32; ++i) keyId[i] = static_cast<uint8_t>(i);
    // An unknown kind gives an encoding error here, whereas AddRecipient of the key agreement info
    // answers a bad kind with an invalid argument.
    EXPECT_EQ(info.iface->SetRecipientID(3, nullptr, nullptr, keyId), QMK_E_ENCODING);
    ASSERT_EQ(info.iface->SetRecipientID(QMK_RID_KEY_ID, nullptr, nullptr, keyId), QMK_OK);
    Ref<ICMSKeyTransRecipInfo> cms;
    ASSERT_EQ(cms.Query(info.iface, QMK_IID_ICMSKeyTransRecipInfo), QMK_OK);
    int32_t version = 0;
    ASSERT_EQ(cms->GetVersion(&version), QMK_OK);
    // CMS gives this structure version 2 when the recipient is named by key identifier and 0 for
    // issuer and serial. It is read before EncryptKey, so SetRecipientID must already have set it.
    EXPECT_EQ(version, 2);
    // The key identifier doubles as a 32-byte content key, since only the encoding of the
    // recipient is examined afterwards.
    EXPECT_EQ(info.iface->EncryptKey(keyId, 32, PublicBlock(Messages()), &rsa_), QMK_OK);
    Bytes der = EncodeBytes(info.type);
    auto rid = ElementAtPath(der, {1});
    ASSERT_TRUE(rid);
    EXPECT_EQ(rid->tag, 0x80) << "[0] IMPLICIT subjectKeyIdentifier";
    int32_t kind = 0;
    uint8_t got[32] = {};
    ASSERT_EQ(info.iface->GetRecipientID(&kind, nullptr, nullptr, nullptr, got), QMK_OK);
    EXPECT_EQ(kind, QMK_RID_KEY_ID);
    EXPECT_EQ(ToHex(got, 32), ToHex(keyId, 32));
    // Each output is optional, so a caller may pass null for whatever it does not need, even for
    // all of them.
    EXPECT_EQ(info.iface->GetRecipientID(nullptr, nullptr, nullptr, nullptr, nullptr), QMK_OK);

    ExpectSameInterface(info.iface, QMK_IID_IUAKeyTransRecipInfo);
    ExpectSameInterface(info.iface, QMK_IID_IQmkInterface);
    ExpectNoInterfaces(info.iface, {QMK_IID_IUAKeyAgreeRecipInfo, QMK_IID_ICMSKeyAgreeRecipInfo});
    ExpectFactory(info.type, asn1::FactoryOf<UAKeyTransRecipInfo>());
    ExpectCloneRefused(info.type, QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
}

}  // namespace
}  // namespace qmk::test
