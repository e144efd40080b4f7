// The national private-key container on the real national key file: its
// DSTU 4145 main key and curve, the key pair with the certificate, and
// signing with the key read from it.
#include "national/keystore/private_key_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "keystore/private_key_info_test_util.h"
#include "national/certs/certificate.h"
#include "national/certs/key_id.h"
#include "national/params/ctx_guard.h"
#include "qmk/national_attributes.h"
#include "qmk/national_keys.h"
#include "structures/x509/algorithm.h"
#include "support/asn1_test_util.h"
#include "support/openssl_keys.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::Owned;
using namespace keystore_test;

// Loads the key file into a container and takes the public key from the certificate, so the tests
// can pair two independently stored halves. The certificate object itself lives only during SetUp;
// what stays is the copy in publicKey_.
class NationalKeyFile : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests use info_ and publicKey_
    // without checking them again.
    void SetUp() override {
        QMK_REQUIRE_SHARED(kKeyFile);
        QMK_REQUIRE_SHARED(kCertFile);
        file_ = Read(kKeyFile);
        ASSERT_EQ(DecodeBytes(info_.Get(), file_), QMK_OK);
        Owned<UACertificate> cert;
        ASSERT_EQ(DecodeBytes(cert.Get(), Read(kCertFile)), QMK_OK);
        // The certificate's own parameters are received but not kept. The pairing tests take the
        // curve from the private-key container, which makes them check that curve against the
        // certificate's key as well.
        Ref<IUADSTU4145Params> certParams;
        ASSERT_EQ(cert->GetDSTUPublicKey(publicKey_, &publicBits_, certParams.Out()), QMK_OK);
    }

    // Members are destroyed in reverse order of declaration. Declared first, this guard outlives
    // the provider and the container, so their objects are already released when it ends. Keep new
    // members that hold objects below it.
    test::LiveObjectGuard live_;
    test::RegisteredNationalProvider provider_;
    Bytes file_;
    Owned<UAPrivateKeyInfo> info_;
    uint8_t publicKey_[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t publicBits_ = 0;
};

// Encoding is checked by two routes, the value's own encoder and the container's Encode, and both
// have to give back the file's exact bytes.
TEST_F(NationalKeyFile, ReencodesByteForByte) {
    EXPECT_EQ(test::EncodeBytes(info_->Value()), file_);
    ByteBuffer out{};
    ASSERT_EQ(info_->Encode(&out), QMK_OK);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), file_);
    // Encode hands its buffer to the caller, who frees it here. The comparison before it is an
    // EXPECT, so a mismatch doesn't return early and leave the buffer held.
    frame::FreeBuffer(&out);
}

TEST_F(NationalKeyFile, MainKeyIsDSTUAndPairsWithTheCertificate) {
    // Neither call result can be -1, so the 0 expected for RSA must have been written by the call
    // and not left over.
    int32_t dstu = -1, rsa = -1;
    ASSERT_EQ(info_->GetKeyKinds(&dstu, &rsa), QMK_OK);
    EXPECT_EQ(dstu, QMK_KIND_DSTU4145);
    EXPECT_EQ(rsa, 0);

    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
    // The filler makes the zero tail checked below meaningful: octets the call didn't write would
    // still read 0xAA.
    std::memset(key, 0xAA, sizeof key);
    int32_t bits = 0;
    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info_->GetDSTUPrivateKey(key, &bits, params.Out()), QMK_OK);
    // The key octets as the file holds them, zero-filled after.
    uint32_t length = 0;
    // With a null buffer the call only reports the length, which sizes the vector for the second
    // call.
    ASSERT_EQ(info_->GetPrivateKey(nullptr, &length), QMK_OK);
    Bytes stored(length);
    ASSERT_EQ(info_->GetPrivateKey(stored.data(), &length), QMK_OK);
    // The bit count is derived from whole stored octets, not from the key's highest set bit: 32
    // stored octets give 256 even if the top bits are zero.
    EXPECT_EQ(bits, static_cast<int32_t>(8 * stored.size()));
    EXPECT_EQ(Bytes(key, key + stored.size()), stored);
    EXPECT_EQ(Bytes(key + stored.size(), key + sizeof key), Bytes(sizeof key - stored.size(), 0));

    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_EQ(params->GetCurve(&curve, &point, sbox), QMK_OK);
    // The degree of the binary field the curve is defined over.
    EXPECT_EQ(curve.m, 257);
    IUACSP* csp = provider_->Csp();
    // The curve is checked first and fatally, since a failed pair check says nothing about the key
    // while the curve itself is in doubt.
    ASSERT_EQ(csp->CheckParams(&curve, &point), QMK_OK);
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, key, publicKey_), QMK_OK);

    // A signature made with the key verifies with the certificate's key.
    ExpectDSTUSigns(csp, curve, point, key, publicKey_);
}

// A context set on the container has to reach the parameter object it hands out. Both are reached
// through the same context-holder interface, one queried from the container and one from the
// parameters.
TEST_F(NationalKeyFile, ParametersCarryTheContainersContext) {
    Ref<IUACSPCtxHolder> own;
    ASSERT_EQ(info_->QueryInterface(QMK_IID_IUACSPCtxHolder, own.Out()), QMK_OK);
    // Three different values, so members that were swapped or filled from one another would show
    // up in the loop at the end.
    const CSPContext context{{0x11, 0x22, 0x33}};
    ASSERT_EQ(own->SetContext(&context, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
    Ref<IUADSTU4145Params> params;
    // The parameters are fetched after the context is set; an object fetched earlier would not
    // show whether the context is passed on.
    ASSERT_EQ(info_->GetDSTUParams(params.Out()), QMK_OK);
    Ref<IUACSPCtxHolder> holder;
    ASSERT_EQ(params->QueryInterface(QMK_IID_IUACSPCtxHolder, holder.Out()), QMK_OK);
    CSPContext passed{};
    ASSERT_EQ(holder->GetContext(&passed, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(passed.member[i], context.member[i]) << i;
}

// The file's key and curve set into a new container read back unchanged
// and still pair with the certificate.
TEST_F(NationalKeyFile, KeySetIntoANewContainerPairsWithTheCertificate) {
    // The key goes from the file's container into a new one, through DER, and into a third.
    // Reading from the third means that nothing the second keeps in memory can stand in for what
    // was really encoded.
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t bits = 0;
    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info_->GetDSTUPrivateKey(key, &bits, params.Out()), QMK_OK);
    Owned<UAPrivateKeyInfo> rebuilt;
    ASSERT_EQ(rebuilt->SetDSTUPrivateKey(key, bits, params.Get()), QMK_OK);
    Owned<UAPrivateKeyInfo> decoded;
    ASSERT_EQ(DecodeBytes(decoded.Get(), test::EncodeBytes(rebuilt->Value())), QMK_OK);

    char oid[64] = {};
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(decoded->GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    // Starts as the buffer's capacity, 64, which leaves room for the identifier and its
    // terminator.
    int32_t size = sizeof oid;
    ASSERT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    // A container that had no algorithm gets this identifier from SetDSTUPrivateKey. It is one of
    // those that KeyKindsFollowTheAlgorithm expects to be reported as DSTU.
    EXPECT_STREQ(oid, "1.2.804.2.1.1.1.1.3.1.1");

    uint8_t read[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t readBits = 0;
    Ref<IUADSTU4145Params> readParams;
    ASSERT_EQ(decoded->GetDSTUPrivateKey(read, &readBits, readParams.Out()), QMK_OK);
    EXPECT_EQ(readBits, bits);
    // The full buffers are compared, not just the key octets. That works because each read
    // zero-fills everything after the key, although neither array is initialized here.
    EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(key, key + sizeof key));
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_EQ(readParams->GetCurve(&curve, &point, sbox), QMK_OK);
    IUACSP* csp = provider_->Csp();
    ASSERT_EQ(csp->CheckParams(&curve, &point), QMK_OK);
    // The pair check uses the curve and key that came through DER together with the certificate's
    // key, so an error in either one fails it.
    EXPECT_EQ(csp->CheckKeyPair(&curve, &point, read, publicKey_), QMK_OK);
}

// The forms the key octets are read in (the curve's keys are at most 32
// bytes long): as stored when they fit, else a DER INTEGER (content
// reversed), else a DER OCTET STRING that fits, else as stored. With the
// prefer-raw flag cleared the DER forms are tried first.
TEST_F(NationalKeyFile, KeyOctetsAreReadInTheirForm) {
    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info_->GetDSTUParams(params.Out()), QMK_OK);
    // The octets run from 1 to 32, so a reversed key can't be mistaken for one in stored order.
    Bytes counting(32);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i + 1);
    // Writes the length as a single octet, which is valid DER only for content under 128 bytes.
    // The longest content used here is 33 bytes, giving 0x21.
    auto der = [&](uint8_t tag, const Bytes& content) {
        Bytes out{tag, static_cast<uint8_t>(content.size())};
        out.insert(out.end(), content.begin(), content.end());
        return out;
    };
    // A DER INTEGER puts its most significant octet first, while the key buffer holds the least
    // significant first. INTEGER content 01 02 ... 20 therefore reads as 20 1F ... 01.
    Bytes reversed(counting.rbegin(), counting.rend());
    // The octets go in through SetPrivateKey and preferRaw through SetKeyFormat; rc and key are
    // what GetDSTUPrivateKey should then answer.
    struct Row {
        const char* what;
        Bytes octets;
        uint32_t rc;
        Bytes key;
        int32_t preferRaw;
    };
    // These four octets are ambiguous by design: a key short enough to fit, and also a complete
    // INTEGER with content 01 02. With the flag at 1 they come back unchanged as 32 bits; with 0
    // they are unwrapped and reversed to 02 01, 16 bits.
    const Bytes shortInteger{0x02, 0x02, 0x01, 0x02};
    // The content is 33 octets, one more than the curve's 32, so the OCTET STRING isn't unwrapped.
    // All 35 octets come back, header included, as 280 bits.
    const Bytes longOctets = der(0x04, Bytes(33, 0x66));
    // Wrapping 32 octets in DER makes 34, too long to fit as stored, so those rows are unwrapped
    // even with the flag at 1. Forty octets that are no DER still come back whole as 320 bits,
    // while 77 are refused with a size error.
    const Row rows[] = {
        {"short key as stored", shortInteger, QMK_OK, shortInteger, 1},
        {"32 bytes as stored", counting, QMK_OK, counting, 1},
        {"INTEGER, reversed", der(0x02, counting), QMK_OK, reversed, 1},
        {"OCTET STRING content", der(0x04, counting), QMK_OK, counting, 1},
        {"40 bytes, no DER, as stored", Bytes(40, 0x77), QMK_OK, Bytes(40, 0x77), 1},
        {"77 bytes refused", Bytes(77, 0x77), QMK_E_SIZE, {}, 1},
        {"flag 0: short INTEGER", shortInteger, QMK_OK, Bytes{0x02, 0x01}, 0},
        {"flag 0: short OCTET STRING", Bytes{0x04, 0x02, 0xAA, 0xBB}, QMK_OK, Bytes{0xAA, 0xBB}, 0},
        {"flag 0: no DER, as stored", Bytes(3, 0x05), QMK_OK, Bytes(3, 0x05), 0},
        {"flag 0: OCTET STRING too long", longOctets, QMK_OK, longOctets, 0},
    };
    for (const Row& row : rows) {
        Owned<UAPrivateKeyInfo> info;
        // This call supplies the algorithm and curve that the read depends on. The octets are
        // replaced only afterwards, because it writes key octets of its own.
        ASSERT_EQ(info->SetDSTUPrivateKey(counting.data(), 256, params.Get()), QMK_OK);
        ASSERT_EQ(info->SetPrivateKey(row.octets.data(), static_cast<uint32_t>(row.octets.size())),
                  QMK_OK);
        ASSERT_EQ(info->SetKeyFormat(row.preferRaw), QMK_OK);
        uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
        // The filler and the -1 below serve both outcomes: a refused read must leave them as they
        // are, and a successful one must overwrite the whole buffer.
        std::memset(key, 0xEE, sizeof key);
        int32_t bits = -1;
        Ref<IUADSTU4145Params> read;
        ASSERT_EQ(info->GetDSTUPrivateKey(key, &bits, read.Out()), row.rc) << row.what;
        if (row.rc != QMK_OK) {
            EXPECT_EQ(bits, -1) << row.what;
            EXPECT_EQ(key[0], 0xEE) << row.what;
            EXPECT_EQ(read.Get(), nullptr) << row.what;
            continue;
        }
        // A successful read fills the buffer to its end, so the expected key is padded with zeros
        // to the same size before comparing.
        Bytes expected = row.key;
        expected.resize(QMK_DSTU_PRIVATE_KEY_BYTES, 0);
        EXPECT_EQ(Bytes(key, key + sizeof key), expected) << row.what;
        EXPECT_EQ(bits, static_cast<int32_t>(8 * row.key.size())) << row.what;
    }
}

// Bit counts outside 1-608 are refused before anything is read or changed;
// the key takes ceil(bits/8) bytes.
TEST_F(NationalKeyFile, SetKeyBoundsItsBitCount) {
    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info_->GetDSTUParams(params.Out()), QMK_OK);
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
    // Each octet differs from its neighbours, and the first is 0xA0, neither an INTEGER nor an
    // OCTET STRING tag. The 33-octet and 76-octet keys, too long for the curve, therefore still
    // read back as stored.
    for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<uint8_t>(0xA0 + i);
    // Examples of the rounding: 1 bit takes 1 octet, 257 take 33 and 608 take 76. A count of 609
    // would need a 77th octet.
    struct Row {
        int32_t bits;
        uint32_t rc;
        uint32_t octets;
    };
    // Refused counts leave the key of 2 octets set first.
    const Row rows[] = {{1, QMK_OK, 1},
                        {257, QMK_OK, 33},
                        {608, QMK_OK, 76},
                        {0, QMK_E_INVALIDARG, 2},
                        {-8, QMK_E_INVALIDARG, 2},
                        {609, QMK_E_INVALIDARG, 2},
                        {1 << 30, QMK_E_INVALIDARG, 2}};
    for (const Row& row : rows) {
        // Every row starts from a fresh container holding a 16-bit key, so a refused count has a
        // known earlier state to be compared with.
        Owned<UAPrivateKeyInfo> info;
        const uint8_t first[2] = {0x5C, 0x5D};
        ASSERT_EQ(info->SetDSTUPrivateKey(first, 16, params.Get()), QMK_OK);
        const Bytes before = test::EncodeBytes(info->Value());
        ASSERT_EQ(info->SetDSTUPrivateKey(key, row.bits, params.Get()), row.rc) << row.bits;
        uint32_t length = 0;
        ASSERT_EQ(info->GetPrivateKey(nullptr, &length), QMK_OK);
        EXPECT_EQ(length, row.octets) << row.bits;
        if (row.rc != QMK_OK) {
            // The whole encoding is compared, which also shows that a refused call left the
            // algorithm and its parameters alone.
            EXPECT_EQ(test::EncodeBytes(info->Value()), before) << row.bits;
            continue;
        }
        Bytes stored(length);
        ASSERT_EQ(info->GetPrivateKey(stored.data(), &length), QMK_OK);
        EXPECT_EQ(stored, Bytes(key, key + row.octets)) << row.bits;
        // Read back as stored, 8 bits per octet.
        uint8_t read[QMK_DSTU_PRIVATE_KEY_BYTES];
        int32_t bits = 0;
        Ref<IUADSTU4145Params> readParams;
        ASSERT_EQ(info->GetDSTUPrivateKey(read, &bits, readParams.Out()), QMK_OK) << row.bits;
        // The count passed to the setter isn't stored: a key set with 257 bits reads back as 264,
        // and one set with 1 bit as 8.
        EXPECT_EQ(bits, static_cast<int32_t>(8 * row.octets)) << row.bits;
        EXPECT_EQ(Bytes(read, read + row.octets), stored) << row.bits;
    }
    // The count of 256 is valid in both calls, so the refusal comes from the null key or the null
    // parameters alone.
    EXPECT_EQ(info_->SetDSTUPrivateKey(nullptr, 256, params.Get()), QMK_E_INVALIDARG);
    EXPECT_EQ(info_->SetDSTUPrivateKey(key, 256, nullptr), QMK_E_INVALIDARG);
}

// An openssl RSA key written as PKCS #8 reads as the RSA main key and
// writes back byte for byte; the container built from its block is read by
// openssl; a DSTU 4145 main key set over it moves it into its attribute.
class OpensslRSAKey : public ::testing::Test {
protected:
    // One generated key is used in two forms: the PEM is loaded by the test helper as the
    // reference values, and the PKCS #8 file is what the container decodes. Agreement between the
    // two doesn't rest on the container's own parser.
    void SetUp() override {
        dir_ = test::TempDir("keystore-rsa");
        ASSERT_TRUE(WriteOpensslKey(dir_, "-algorithm RSA -pkeyopt rsa_keygen_bits:1024", "rsa"));
        ASSERT_TRUE(test::LoadOpensslKey(dir_ + "/rsa.pem", &key_));
        file_ = *test::ReadFile(dir_ + "/rsa.p8");
    }

    // Views the record as raw bytes, so a comparison covers all of it, including parts a short key
    // doesn't fill. Blocks to be read into are therefore zero-initialized first.
    Bytes Block(const RSAPrivateKeyBlock& block) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
        return Bytes(bytes, bytes + sizeof block);
    }

    test::LiveObjectGuard live_;
    test::RegisteredIntlProvider intl_;
    std::string dir_;
    test::OpensslKey key_;
    Bytes file_;
};

// Follows the key from DER to the block layout: the container must encode to the same bytes,
// report RSA as its only kind, and give a block equal to the one loaded from the PEM.
TEST_F(OpensslRSAKey, ReadsAsTheMainKeyAndWritesBack) {
    Owned<UAPrivateKeyInfo> info;
    ASSERT_EQ(DecodeBytes(info.Get(), file_), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(info->Value()), file_);
    int32_t dstu = -1, rsa = -1;
    ASSERT_EQ(info->GetKeyKinds(&dstu, &rsa), QMK_OK);
    EXPECT_EQ(dstu, 0);
    EXPECT_EQ(rsa, QMK_KIND_RSA);
    RSAPrivateKeyBlock block{};
    int32_t bits = 0;
    int32_t keyInfo[2] = {-1, -1};
    ASSERT_EQ(info->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&block), &bits, keyInfo), QMK_OK);
    EXPECT_EQ(bits, 1024);
    EXPECT_EQ(Block(block), Block(key_.rsaPrivate));
}

TEST_F(OpensslRSAKey, BuiltContainerIsReadByOpenssl) {
    Owned<UAPrivateKeyInfo> info;
    // With no key info the plain rsaEncryption identifier is used, which openssl can read.
    ASSERT_EQ(info->SetRSAPrivateKey(reinterpret_cast<const uint8_t*>(&key_.rsaPrivate), nullptr),
              QMK_OK);
    // rsaEncryption is written without parameters (openssl writes NULL).
    const Bytes der = test::EncodeBytes(info->Value());
    ASSERT_TRUE(test::WriteFile(dir_ + "/built.p8", der));
    std::string text;
    // The -check option makes openssl test the key's numbers against each other, not only parse
    // the file. Its output is kept so that a failure shows the reason.
    EXPECT_EQ(
        test::RunCommand("openssl pkey -inform DER -in " + dir_ + "/built.p8 -check -noout", &text),
        0)
        << text;
    // With a size and parameter set: the custom identifier.
    const int32_t keyInfo[2] = {1024, 3};
    // The same container is set a second time. The new main key replaces the first, and the
    // identifier read below comes from this call.
    ASSERT_EQ(info->SetRSAPrivateKey(reinterpret_cast<const uint8_t*>(&key_.rsaPrivate), keyInfo),
              QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(info->GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    char oid[64] = {};
    int32_t size = sizeof oid;
    ASSERT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.3.6.1.4.1.19398.1.1.1.5");
}

TEST_F(OpensslRSAKey, DSTUMainKeyMovesTheRSAKeyIntoItsAttribute) {
    QMK_REQUIRE_SHARED(kKeyFile);
    // The fixture registers only the international provider, so the national one is registered
    // here for the DSTU part of the test.
    test::RegisteredNationalProvider provider;
    Owned<UAPrivateKeyInfo> national;
    ASSERT_EQ(DecodeBytes(national.Get(), Read(kKeyFile)), QMK_OK);
    uint8_t dstuKey[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t dstuBits = 0;
    Ref<IUADSTU4145Params> params;
    // The national key file is only a source of a real DSTU key with its curve; the container
    // under test is the one decoded from the RSA file below.
    ASSERT_EQ(national->GetDSTUPrivateKey(dstuKey, &dstuBits, params.Out()), QMK_OK);

    Owned<UAPrivateKeyInfo> info;
    ASSERT_EQ(DecodeBytes(info.Get(), file_), QMK_OK);
    RSAPrivateKeyBlock block{};
    int32_t bits = 0;
    int32_t keyInfo[2] = {};
    // Shows that the RSA key is readable as the main key before the DSTU key takes its place.
    EXPECT_EQ(info->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&block), &bits, keyInfo), QMK_OK);
    ASSERT_EQ(info->SetDSTUPrivateKey(dstuKey, dstuBits, params.Get()), QMK_OK);
    int32_t dstu = -1, rsa = -1;
    // Both kinds are now reported together: DSTU from the main key and RSA from the attribute it
    // was moved to. The mask below carries the same answer as one value, 1 | 2 = 3.
    ASSERT_EQ(info->GetKeyKinds(&dstu, &rsa), QMK_OK);
    EXPECT_EQ(dstu, QMK_KIND_DSTU4145);
    EXPECT_EQ(rsa, QMK_KIND_RSA);
    int32_t mask = 0;
    ASSERT_EQ(info->GetKeyKindMask(&mask), QMK_OK);
    EXPECT_EQ(mask, QMK_KIND_DSTU4145 | QMK_KIND_RSA);
    // Both keys read back after a round trip through DER.
    Owned<UAPrivateKeyInfo> decoded;
    ASSERT_EQ(DecodeBytes(decoded.Get(), test::EncodeBytes(info->Value())), QMK_OK);
    RSAPrivateKeyBlock moved{};
    // Cleared because it still holds the count from the first read, which would hide a call that
    // wrote nothing.
    bits = 0;
    ASSERT_EQ(decoded->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&moved), &bits, keyInfo),
              QMK_OK);
    EXPECT_EQ(bits, 1024);
    EXPECT_EQ(Block(moved), Block(key_.rsaPrivate));
    uint8_t read[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t readBits = 0;
    Ref<IUADSTU4145Params> readParams;
    ASSERT_EQ(decoded->GetDSTUPrivateKey(read, &readBits, readParams.Out()), QMK_OK);
    EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(dstuKey, dstuKey + sizeof dstuKey));
}

TEST(PrivateKeyInfo, RSAKeyIsAbsentUnderAnotherMainKey) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    // GetKeyKinds reports this identifier as RSA, as KeyKindsFollowTheAlgorithm shows, yet reading
    // a key under it answers absent. A reported RSA kind is thus no promise that GetRSAPrivateKey
    // will succeed.
    SetMainKey(*info.Get(), "1.2.840.113549.1.1.5", {0x30, 0x00});
    RSAPrivateKeyBlock block{};
    int32_t bits = 0;
    int32_t keyInfo[2] = {};
    EXPECT_EQ(info->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&block), &bits, keyInfo),
              QMK_E_ABSENT);
}

// An ECDSA main key (openssl, named curve in the algorithm only) moves into
// its attribute with its curve when a DSTU 4145 main key is set.
TEST_F(NationalKeyFile, SetKeyMovesAnECDSAMainKeyWithItsCurve) {
    // In the openssl file the curve is named only in the algorithm, which the DSTU key overwrites.
    // The move must therefore copy it into the EC key's own parameters field, or the key would be
    // left without a curve.
    const std::string dir = test::TempDir("keystore-ec");
    ASSERT_TRUE(WriteOpensslKey(dir, "-algorithm EC -pkeyopt ec_paramgen_curve:P-256", "ec"));
    test::OpensslKey ec;
    ASSERT_TRUE(test::LoadOpensslKey(dir + "/ec.pem", &ec));
    Owned<UAPrivateKeyInfo> info;
    const Bytes file = *test::ReadFile(dir + "/ec.p8");
    ASSERT_EQ(DecodeBytes(info.Get(), file), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(info->Value()), file);

    Ref<IUADSTU4145Params> params;
    ASSERT_EQ(info_->GetDSTUParams(params.Out()), QMK_OK);
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES] = {7, 6, 5};
    // The key's value is arbitrary; the call matters here for moving the EC key out of the main
    // position.
    ASSERT_EQ(info->SetDSTUPrivateKey(key, 256, params.Get()), QMK_OK);

    Owned<UAPrivateKeyInfo> decoded;
    ASSERT_EQ(DecodeBytes(decoded.Get(), test::EncodeBytes(info->Value())), QMK_OK);
    Ref<IX509Attribute> attribute;
    // The moved key is looked up by the attribute's identifier in the decoded copy, then read
    // through the national attribute interface, which gives its value as a typed EC key.
    ASSERT_EQ(decoded->GetAttributeByOID("1.3.6.1.4.1.19398.1.1.1.6", 0, attribute.Out()), QMK_OK);
    Ref<IUAAttribute> national;
    ASSERT_EQ(attribute->QueryInterface(QMK_IID_IUAAttribute, national.Out()), QMK_OK);
    Ref<IUAECPrivateKey> moved;
    ASSERT_EQ(national->GetValueAt(0, moved.Out()), QMK_OK);
    uint8_t priv[QMK_EC_NUMBER_BYTES] = {};
    ASSERT_EQ(moved->GetPrivateKey(priv), QMK_OK);
    EXPECT_EQ(Bytes(priv, priv + sizeof priv), Bytes(ec.ecPrivate, ec.ecPrivate + sizeof priv));
    Ref<IUAECParametersEx> curve;
    ASSERT_EQ(moved->GetParameters(curve.Out()), QMK_OK);
    // The expected encoding is a context tag with length 0x0A, ten octets: 06 08 and the eight
    // octets of the curve's identifier.
    Ref<IASN1Type> curveValue;
    ASSERT_EQ(curve->QueryInterface(QMK_IID_IASN1Type, curveValue.Out()), QMK_OK);
    // [0] { prime256v1 } as the key's parameters field
    EXPECT_EQ(test::EncodeBytes(curveValue.Get()),
              (Bytes{0xA0, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}));
}

// The key-identifier attribute is held once with one value.
TEST(PrivateKeyInfo, KeyIDAttributeIsHeldOnce) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), "1.2.804.2.1.1.1.1.3.1.1", {1, 2});
    // Starts non-null, so the check below proves that a failed get clears the output.
    void* none = &info;
    EXPECT_EQ(info->GetKeyIDAttribute(&none), QMK_E_ABSENT);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(info->RemoveKeyIDAttribute(), QMK_E_ABSENT);
    // The checks inside are EXPECT because a fatal ASSERT returns without a value and won't
    // compile in a lambda that returns an object.
    auto idOf = [](uint8_t fill) {
        Ref<UAPublicKeyID> id;
        EXPECT_EQ(structures::MakeObject(&id), QMK_OK);
        const Bytes bytes(32, fill);
        EXPECT_EQ(id->SetKeyID(bytes.data()), QMK_OK);
        return id;
    };
    Ref<UAPublicKeyID> first = idOf(0x11), second = idOf(0x22);
    ASSERT_EQ(info->SetKeyIDAttribute(static_cast<IASN1TypeEx*>(first->Value())), QMK_OK);
    // Setting a second identifier replaces the first: the count stays 1 and the value read back is
    // 0x22.
    ASSERT_EQ(info->SetKeyIDAttribute(static_cast<IASN1TypeEx*>(second->Value())), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
    Ref<IUAPublicKeyID> read;
    ASSERT_EQ(info->GetKeyIDAttribute(read.Out()), QMK_OK);
    uint8_t bytes[32] = {};
    ASSERT_EQ(read->GetKeyID(bytes), QMK_OK);
    EXPECT_EQ(Bytes(bytes, bytes + 32), Bytes(32, 0x22));

    // Two such attributes (decoded) are refused by every typed operation.
    Ref<IX509Attribute> held;
    ASSERT_EQ(info->GetAttribute(0, held.Out()), QMK_OK);
    Owned<UAPrivateKeyInfo> twice;
    Bytes der = test::EncodeBytes(info->Value());
    // The general AddAttribute accepts a second attribute with the same identifier, unlike the
    // typed setter. This is how the duplicate state for the refusals below is built.
    ASSERT_EQ(info->AddAttribute(held.Get()), QMK_OK);
    der = test::EncodeBytes(info->Value());
    ASSERT_EQ(DecodeBytes(twice.Get(), der), QMK_OK);
    ASSERT_EQ(twice->GetAttributeCount(&count), QMK_OK);
    ASSERT_EQ(count, 2);
    Ref<IUAPublicKeyID> refused;
    EXPECT_EQ(twice->GetKeyIDAttribute(refused.Out()), QMK_E_ENCODING);
    EXPECT_EQ(twice->SetKeyIDAttribute(static_cast<IASN1TypeEx*>(first->Value())), QMK_E_ENCODING);
    EXPECT_EQ(twice->RemoveKeyIDAttribute(), QMK_E_ENCODING);
    // A refused set or remove must leave both attributes in place, not drop one of them.
    EXPECT_EQ(test::EncodeBytes(twice->Value()), der);

    // Removing the duplicate at index 1 brings the container back to a single identifier, after
    // which the typed remove works again and leaves the count at 0.
    ASSERT_EQ(info->RemoveAttribute(1), QMK_OK);
    ASSERT_EQ(info->RemoveKeyIDAttribute(), QMK_OK);
    ASSERT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(PrivateKeyInfo, InterfacesAndClassRow) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IUAPrivateKeyInfo, QMK_IID_IASN1Type,
                        QMK_IID_IPKCS8PrivateKeyInfo, QMK_IID_IUACSPCtxHolder}) {
        IQmkInterface* out = nullptr;
        EXPECT_EQ(info->QueryInterface(iid, reinterpret_cast<void**>(&out)), QMK_OK) << iid;
        ASSERT_NE(out, nullptr);
        // Each successful query adds a reference that the caller has to give back.
        out->Release();
    }
    // The extensions of the table answer the same table.
    for (int32_t iid : {QMK_IID_IUAPrivateKeyInfoEx, QMK_IID_IUAPrivateKeyInfoContainer,
                        QMK_IID_IUAPrivateKeyInfoEC, QMK_IID_IUAPrivateKeyInfoCache}) {
        void* table = nullptr;
        ASSERT_EQ(info->QueryInterface(iid, &table), QMK_OK) << iid;
        // The extensions must answer with one and the same pointer, since their slots continue a
        // single table. A separate table for one of them would break callers that use the numbers
        // 37 to 60.
        EXPECT_EQ(table, static_cast<IUAPrivateKeyInfoCache*>(info.Get())) << iid;
        static_cast<IQmkInterface*>(table)->Release();
    }
    for (int32_t iid : {4125}) {
        // As with the clone below, a non-null start shows that a refused request sets the output
        // to null.
        void* none = &info;
        EXPECT_EQ(info->QueryInterface(iid, &none), QMK_E_NOINTERFACE) << iid;
        EXPECT_EQ(none, nullptr) << iid;
    }
    void* clone = &info;
    EXPECT_EQ(info->Clone(0, &clone), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(clone, nullptr);
    IQmkInterface* made = nullptr;
    // Creates the object by class identifier, which works only if the class has a row in the class
    // table. The single reference received is released at once.
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfo,
                                  reinterpret_cast<void**>(&made)),
              QMK_OK);
    made->Release();
}

// Key kinds by the main key's algorithm.
TEST(PrivateKeyInfo, KeyKindsFollowTheAlgorithm) {
    test::LiveObjectGuard live;
    struct Row {
        const char* oid;
        int32_t dstu, rsa;
    };
    const Row rows[] = {
        {"1.2.804.2.1.1.1.1.3.1.1", 1, 0}, {"1.2.804.2.1.1.1.1.3.1.1.1.1", 1, 0},
        {"1.2.804.2.1.1.1.1.3.1.2", 1, 0}, {"1.3.6.1.4.1.19398.1.1.1.5", 0, 2},
        {"1.2.840.113549.1.1.1", 0, 2},    {"1.2.840.113549.1.1.5", 0, 2},
        {"1.2.840.113549.1.1.14", 0, 2},   {"1.2.840.113549.1.1.11", 0, 2},
        {"1.2.840.113549.1.1.13", 0, 2},   {"1.2.840.10045.2.1", 0, 0},
        {"1.2.804.2.1.1.1.1.3.1", 0, 0},   {"1.2.804.2.1.1.1.1.3.1.1.1", 0, 0},
    };
    for (const Row& row : rows) {
        Owned<UAPrivateKeyInfo> info;
        // The octets 1, 2, 3 are no real key of either kind, so the answer can only come from the
        // algorithm.
        SetMainKey(*info.Get(), row.oid, {1, 2, 3});
        int32_t dstu = -1, rsa = -1;
        ASSERT_EQ(info->GetKeyKinds(&dstu, &rsa), QMK_OK) << row.oid;
        EXPECT_EQ(dstu, row.dstu) << row.oid;
        EXPECT_EQ(rsa, row.rsa) << row.oid;
    }
}

TEST(PrivateKeyInfo, DSTUReadsRefuseOtherKinds) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), "1.2.840.113549.1.1.1", {2, 1, 0});
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t bits = 7;
    Ref<IUADSTU4145Params> params;
    // A main key of another kind is an encoding error, while a DSTU key without parameters,
    // further down, is reported as absent. In the first case the bit count keeps its earlier
    // value, 7.
    EXPECT_EQ(info->GetDSTUPrivateKey(key, &bits, params.Out()), QMK_E_ENCODING);
    EXPECT_EQ(bits, 7);
    EXPECT_EQ(info->GetDSTUParams(params.Out()), QMK_E_ENCODING);
    EXPECT_EQ(params.Get(), nullptr);
    // Parameters absent under a DSTU identifier.
    SetMainKey(*info.Get(), "1.2.804.2.1.1.1.1.3.1.1", {2, 1, 0});
    EXPECT_EQ(info->GetDSTUParams(params.Out()), QMK_E_ABSENT);
    EXPECT_EQ(info->GetDSTUPrivateKey(key, &bits, params.Out()), QMK_E_ABSENT);
    // The parameters are still absent here, yet the answer is an invalid argument: the null buffer
    // is checked before the container's content.
    EXPECT_EQ(info->GetDSTUPrivateKey(nullptr, &bits, params.Out()), QMK_E_INVALIDARG);
}

TEST(PrivateKeyInfo, EmptyContainerWritesNoAttributes) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), "1.2.804.2.1.1.1.1.3.1.1", {1});
    const Bytes der = test::EncodeBytes(info->Value());
    // SEQUENCE { INTEGER 0, SEQUENCE { OID }, OCTET STRING 01 } and nothing after.
    ASSERT_GE(der.size(), 5u);
    // PKCS #8 puts the optional attributes after the key octets. An encoding that ends with the
    // key's own 04 01 01 therefore has no attributes field, not even an empty one.
    EXPECT_EQ(Bytes(der.end() - 3, der.end()), (Bytes{0x04, 0x01, 0x01}));
}

}  // namespace
}  // namespace qmk::national
