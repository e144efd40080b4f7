// The root's hashing helpers, the encoded-length query and the helpers over
// a name object: what they hand the providers (recorded), their answers
// against OpenSSL, and their refusals.
#include "frame/root_helpers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/object.h"
#include "frame/ref.h"
#include "qmk/formats.h"
#include "qmk/x509.h"
#include "structures/pattern/structure.h"
#include "structures/x509/name.h"
#include "support/asn1_test_util.h"
#include "support/openssl_keys.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::frame {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ProviderInterface;
namespace uacsp_slot = testing::uacsp_slot;
namespace intlcsp_slot = testing::intlcsp_slot;

// EXPECT_ is used here because a fatal ASSERT_ needs a void function; a failed digest is reported,
// and the zero-filled buffer is still returned. The buffer is sized from the digest itself, for
// example 20 bytes for SHA-1 and 64 for SHA-512.
Bytes Sha(const EVP_MD* md, const Bytes& data) {
    Bytes out(static_cast<size_t>(EVP_MD_size(md)));
    unsigned int n = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr), 1);
    return out;
}

// Failures are reported but don't stop the caller, since a function that returns a value cannot
// use ASSERT_.
Ref<structures::X509Name> NameOf(const char16_t* text) {
    Ref<structures::X509Name> name;
    EXPECT_EQ(structures::MakeObject(&name), QMK_OK);
    EXPECT_EQ(name->SetText(text), QMK_OK);
    return name;
}

// The pointer is handed on without a Release by the tests, so they keep the Ref it came from in
// scope for as long as they use it.
IQmkInterface* AsObject(structures::X509Name* name) {
    return name->Value();
}

// Member order matters: live_ is built before the two providers and destroyed after them, so it
// spans their whole lifetime. A Ref local to a test body is gone before any of the three is
// destroyed.
class RootHashes : public ::testing::Test {
protected:
    // Recording starts before the test body runs, so the body's first provider call is already in
    // the log and the call counts below can be exact.
    void SetUp() override {
        national_->Log().SetRecording(true);
        intl_->Log().SetRecording(true);
    }
    test::LiveObjectGuard live_;
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

// The national hashes of a name text and of a name object holding that
// name are one hash: the name's DER under the default S-box and the zero
// start vector, as the provider computes it for those bytes.
TEST_F(RootHashes, NationalHashesOfANameTextAndObjectAgree) {
    const char16_t* text = u"CN=Test;O=Org;C=UA";
    Ref<structures::X509Name> name = NameOf(text);
    // The test encodes the name itself, which gives the bytes both helpers are expected to hand to
    // the provider.
    const Bytes der = test::EncodeBytes(name->Value());

    uint8_t byText[32] = {}, byObject[32] = {};
    ASSERT_EQ(HashNameUA(text, byText), QMK_OK);
    ASSERT_EQ(HashObjectUA(AsObject(name.Get()), byObject), QMK_OK);
    EXPECT_EQ(test::ToHex(byText, 32), test::ToHex(byObject, 32));

    // The S-box is read first: that call is logged too, and the log may move
    // the records the pointers below point to.
    uint8_t sbox[64] = {};
    ASSERT_TRUE(national_->Params()->GetDefaultSBox(0, sbox));
    const auto hashes = national_->Log().CallsOf(uacsp_slot::kHash);
    // One call came from the text and one from the object. The test's own direct hash comes
    // further down, after this count, so it isn't part of it.
    ASSERT_EQ(hashes.size(), 2u);
    for (const auto* call : hashes) {
        ASSERT_EQ(call->buffers.size(), 3u);  // data, S-box, start vector
        EXPECT_EQ(call->buffers[0], der);
        EXPECT_EQ(call->buffers[1], Bytes(sbox, sbox + 64));
        EXPECT_EQ(call->buffers[2], Bytes(32, 0));
    }
    EXPECT_EQ(
        national_->Log().CallsOf(uacsp_slot::kGetDefaultSBox, ProviderInterface::kSecond).size(),
        3u);  // two hashes and the check above
    uint8_t direct[32] = {};
    // The provider is called directly with the same three inputs, and 0 is its success code. The
    // temporary zero vector lives until the end of the full expression, so its pointer is valid
    // throughout the call.
    ASSERT_EQ(national_->Csp()->Hash(der.data(), static_cast<uint32_t>(der.size()), sbox,
                                     Bytes(32, 0).data(), direct),
              0u);
    EXPECT_EQ(test::ToHex(direct, 32), test::ToHex(byText, 32));
}

TEST_F(RootHashes, InternationalHashesOfANameEqualOpenssl) {
    const char16_t* text = u"CN=Test;O=Org;C=UA";
    Ref<structures::X509Name> name = NameOf(text);
    const Bytes der = test::EncodeBytes(name->Value());
    // Each row pairs the size asked of the helper with the OpenSSL digest that must give the same
    // bytes: 160 bits is 20 bytes of SHA-1, and 512 bits is 64 bytes of SHA-512, which just fills
    // the buffers below.
    const struct {
        int32_t bits;
        const EVP_MD* md;
    } rows[] = {{160, EVP_sha1()}, {256, EVP_sha256()}, {512, EVP_sha512()}};
    for (const auto& row : rows) {
        uint8_t byText[64] = {}, byObject[64] = {};
        ASSERT_EQ(HashNameIntl(text, row.bits, byText), QMK_OK) << row.bits;
        ASSERT_EQ(HashObjectIntl(AsObject(name.Get()), row.bits, byObject), QMK_OK) << row.bits;
        const Bytes expected = Sha(row.md, der);
        // Only the digest's own length is compared, so for 160 bits the first 20 of the 64 bytes
        // count and the rest is left unchecked.
        EXPECT_EQ(Bytes(byText, byText + expected.size()), expected) << row.bits;
        EXPECT_EQ(Bytes(byObject, byObject + expected.size()), expected) << row.bits;
        // The object was hashed last, so this record is the object's call. The text's input is
        // checked only through its digest.
        const auto* call = intl_->Log().LastCallOf(intlcsp_slot::kHash);
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->buffers[0], der);
    }
}

// The RSA public key hash is SHA-1 of the PKCS #1 RSAPublicKey that openssl
// writes for the same key; the rest of the 32 bytes stays zero.
TEST_F(RootHashes, RSAPublicKeyHashEqualsOpensslsKeyDer) {
    if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
    const std::string dir = test::TempDir("root-rsa");
    // The && chain gives 0 only if both commands succeed. -RSAPublicKey_out matters: it writes the
    // bare PKCS #1 structure, while the usual public key output wraps it with an algorithm
    // identifier and would hash differently.
    ASSERT_EQ(test::RunCommand("cd " + dir +
                               " && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 "
                               "-out rsa.pem 2>/dev/null && openssl rsa -in rsa.pem "
                               "-RSAPublicKey_out -outform DER -out pub.der 2>/dev/null"),
              0);
    test::OpensslKey key;
    ASSERT_TRUE(test::LoadOpensslKey(dir + "/rsa.pem", &key));
    const Bytes der = *test::ReadFile(dir + "/pub.der");

    uint8_t hash[32];
    // The 0xAA fill makes the zero tail a real check: the last 12 of the 32 bytes can be zero only
    // if the helper wrote them.
    std::memset(hash, 0xAA, sizeof hash);
    ASSERT_EQ(HashRSAPublicKeyIntl(reinterpret_cast<const uint8_t*>(&key.rsaPublic), hash), QMK_OK);
    EXPECT_EQ(Bytes(hash, hash + 20), Sha(EVP_sha1(), der));
    EXPECT_EQ(Bytes(hash + 20, hash + 32), Bytes(12, 0));
    const auto* call = intl_->Log().LastCallOf(intlcsp_slot::kHash);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->buffers[0], der);
    // The recorded scalars are the input length followed by the digest size in bits.
    EXPECT_EQ(call->scalars, (std::vector<uint64_t>{der.size(), 160}));
}

TEST_F(RootHashes, OctetStringHashUsesTheCallersSBox) {
    uint8_t sbox[64];
    // The cast wraps the product at 256, so entry 36 is 252 and entry 37 is 259 - 256 = 3. The
    // pattern only has to be recognisable in the log.
    for (int i = 0; i < 64; ++i) sbox[i] = static_cast<uint8_t>(i * 7);
    const uint8_t data[] = {'a', 'b', 'c'};
    uint8_t hash[32] = {};
    ASSERT_EQ(HashOctetStringUA(data, 3, sbox, hash), QMK_OK);
    const auto* call = national_->Log().LastCallOf(uacsp_slot::kHash);
    ASSERT_NE(call, nullptr);
    // The hash covers the DER OCTET STRING and not the bare text: tag 04, length 03, then 61 62 63
    // for "abc".
    EXPECT_EQ(call->buffers[0], test::FromHex("0403616263"));
    EXPECT_EQ(call->buffers[1], Bytes(sbox, sbox + 64));
    // With a table given by the caller, the helper must not ask the provider for its default one.
    EXPECT_TRUE(
        national_->Log().CallsOf(uacsp_slot::kGetDefaultSBox, ProviderInterface::kSecond).empty());
    // An empty string is hashed as 04 00.
    ASSERT_EQ(HashOctetStringUA(nullptr, 0, sbox, hash), QMK_OK);
    // A null pointer is accepted when the length is 0, and the tag and length are still hashed.
    EXPECT_EQ(national_->Log().LastCallOf(uacsp_slot::kHash)->buffers[0], test::FromHex("0400"));
}

TEST_F(RootHashes, KeyBytesHashSkipsLeadingZeros) {
    // The helper takes no length, so the buffer has its full 152 bytes. With all of them zero,
    // nothing is left to hash once the leading zeros are skipped, and the call is refused before
    // the provider is reached.
    uint8_t value[152] = {};
    uint8_t hash[32];
    EXPECT_EQ(HashKeyBytesIntl(value, hash), QMK_E_INVALIDARG);
    EXPECT_TRUE(intl_->Log().CallsOf(intlcsp_slot::kHash).empty());

    // Now 151 leading zeros are skipped and a single byte 01 is hashed.
    value[151] = 0x01;
    std::memset(hash, 0xAA, sizeof hash);
    ASSERT_EQ(HashKeyBytesIntl(value, hash), QMK_OK);
    // The SHA-1 digest takes 40 hex digits and the zero tail 24, which together make 32 bytes.
    EXPECT_EQ(test::ToHex(hash, 32),
              "BF8B4530D8D246DD74AC53A13471BBA17941DFF7" + std::string(24, '0'));
    EXPECT_EQ(intl_->Log().LastCallOf(intlcsp_slot::kHash)->buffers[0], Bytes{0x01});
}

TEST_F(RootHashes, ProviderRefusalsGive10) {
    uint8_t hash[64] = {};
    // The first byte is nonzero, so this value isn't refused as empty and the call gets as far as
    // the provider.
    uint8_t value[152] = {1};
    // When the default S-box can't be read, the helper stops there, so the log must show no hash
    // call.
    national_->Log().FailCall(uacsp_slot::kGetDefaultSBox, 1, 0, ProviderInterface::kSecond);
    EXPECT_EQ(HashNameUA(u"CN=a", hash), QMK_E_PROVIDER);
    EXPECT_TRUE(national_->Log().CallsOf(uacsp_slot::kHash).empty());
    // A failure of the hash itself gives the same code as a failed S-box query, so a caller can't
    // tell the two steps apart.
    national_->Log().FailCall(uacsp_slot::kHash, 1, 1);
    EXPECT_EQ(HashNameUA(u"CN=a", hash), QMK_E_PROVIDER);
    intl_->Log().FailCall(intlcsp_slot::kHash, 1, 1);
    EXPECT_EQ(HashKeyBytesIntl(value, hash), QMK_E_PROVIDER);
    // A size the provider does not offer is its refusal.
    EXPECT_EQ(HashNameIntl(u"CN=a", 100, hash), QMK_E_PROVIDER);
}

// This is a plain TEST and not a RootHashes one, because the fixture would register both
// providers.
TEST(RootHashesWithoutProviders, GiveAbsentBeforeAnythingElse) {
    test::LiveObjectGuard live;
    uint8_t hash[64] = {};
    // An all-zero key would be refused as an invalid argument if a provider were there.
    uint8_t bytes[1200] = {};
    Ref<structures::X509Name> name = NameOf(u"CN=a");
    IQmkInterface* object = AsObject(name.Get());
    // Arguments that would fail otherwise: the provider check comes first.
    const struct {
        const char* slot;
        uint32_t rc;
    } rows[] = {
        {"HashNameUA", HashNameUA(nullptr, hash)},
        {"HashNameIntl", HashNameIntl(nullptr, 160, hash)},
        {"HashRSAPublicKeyIntl", HashRSAPublicKeyIntl(nullptr, hash)},
        {"HashOctetStringUA", HashOctetStringUA(bytes, 1, nullptr, hash)},
        {"HashObjectIntl", HashObjectIntl(nullptr, 160, hash)},
        {"HashObjectUA", HashObjectUA(object, hash)},
        {"HashKeyBytesIntl", HashKeyBytesIntl(bytes, hash)},
    };
    // All seven helpers have already run while the table was being filled; the loop only compares
    // their results. The HashObjectUA row passes a usable object, so correct arguments get the
    // same answer as null ones.
    for (const auto& row : rows) EXPECT_EQ(row.rc, QMK_E_ABSENT) << row.slot;
}

// The root interface serves as an object that is valid but has no ASN.1 view. That is a different
// refusal from a null object, which gives QMK_E_INVALIDARG once the providers are registered.
TEST_F(RootHashes, ObjectsWithoutAnASN1ViewAreRefused) {
    void* rootOut = nullptr;
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    ASSERT_EQ(QmkGetInterface(&rootOut), QMK_OK);
    auto* root = static_cast<IQmkFormats*>(rootOut);
    uint8_t hash[64] = {};
    EXPECT_EQ(HashObjectUA(root, hash), QMK_E_NOINTERFACE);
    EXPECT_EQ(HashObjectIntl(root, 160, hash), QMK_E_NOINTERFACE);
    EXPECT_EQ(HashObjectUA(nullptr, hash), QMK_E_INVALIDARG);
    int32_t equal = 0;
    EXPECT_EQ(CompareNameText(root, u"CN=a", &equal), QMK_E_NOINTERFACE);
    // The root reference is given back before QmkFinalize closes what QmkInitialize opened.
    root->Release();
    QmkFinalize();
}

// The result is header plus content length: 30 82 01 00 gives 4 + 256 = 260. Five length bytes and
// the indefinite form 80 are refused. With a 6-byte header, FFFFFFF9 just reaches FFFFFFFF, while
// FFFFFFFE would overflow 32 bits. The query takes no buffer size, so the caller must supply a
// complete header.
TEST(EncodedLength, ReadsTheHeaderOnly) {
    const struct {
        const char* hex;
        uint32_t rc;
        uint32_t length;
    } rows[] = {
        {"30820100", QMK_OK, 260},
        {"048105", QMK_OK, 8},
        {"0500", QMK_OK, 2},
        {"3080", QMK_E_HEADER, 0},
        {"308500000001", QMK_E_HEADER, 0},
        {"3084fffffffe", QMK_E_HEADER, 0},
        {"3084fffffff9", QMK_OK, 0xFFFFFFFF},
    };
    for (const auto& row : rows) {
        const Bytes data = test::FromHex(row.hex);
        uint32_t length = 0;
        EXPECT_EQ(GetEncodedLength(data.data(), &length), row.rc) << row.hex;
        // After a refusal only the code is checked; the length is then unspecified here.
        if (row.rc == QMK_OK) {
            EXPECT_EQ(length, row.length) << row.hex;
        }
    }
}

TEST(NameHelpers, ForwardToTheNameObject) {
    test::LiveObjectGuard live;
    Ref<structures::X509Name> name = NameOf(u"CN=a");
    IQmkInterface* object = AsObject(name.Get());
    int32_t equal = -1;
    ASSERT_EQ(CompareNameText(object, u"CN=A", &equal), QMK_OK);
    // A mismatch is an answer and not an error: the call succeeds with 0. Here the value differs
    // only in letter case.
    EXPECT_EQ(equal, 0);
    ASSERT_EQ(CompareNameText(object, u"CN=a", &equal), QMK_OK);
    EXPECT_EQ(equal, 1);

    ASSERT_EQ(AddNameAttribute(object, "2.5.4.10", u"Org"), QMK_OK);
    ASSERT_EQ(SetNameAttributeValue(object, "2.5.4.3", 0, u"b"), QMK_OK);
    qmk_wchar_t text[2048] = {};
    ASSERT_EQ(GetNameAttributeValue(object, "2.5.4.10", 0, text), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"Org");
    // Only one attribute of this type was added, so occurrence 0 exists and occurrence 1 is
    // absent.
    EXPECT_EQ(GetNameAttributeValue(object, "2.5.4.10", 1, text), QMK_E_ABSENT);
    ASSERT_EQ(FormatNameText(object, text, 2048, u"OID.", u','), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"CN=b,O=Org");
    // The order of the attributes and the separator differ from the formatted text, yet the names
    // count as equal.
    ASSERT_EQ(CompareNameText(object, u"O=Org;CN=b", &equal), QMK_OK);
    EXPECT_EQ(equal, 1);
}

// A name whose text needs more than 2,048 units is compared whole.
TEST(NameHelpers, CompareTakesALongNameWhole) {
    test::LiveObjectGuard live;
    std::u16string text;
    // Each part takes 3 + 60 + 1 = 64 units, so 40 of them make 2,560, or 2,559 without the last
    // separator.
    for (int i = 0; i < 40; ++i)
        text += u"OU=" + std::u16string(60, static_cast<char16_t>(u'a' + i % 26)) + u";";
    text.pop_back();
    Ref<structures::X509Name> name = NameOf(text.c_str());
    uint32_t size = 0;
    // A null buffer asks only for the size, which the second call then gets as its capacity.
    ASSERT_EQ(name->GetText(nullptr, &size), QMK_OK);
    ASSERT_GT(size, 2048u);
    std::vector<qmk_wchar_t> own(size);
    ASSERT_EQ(name->GetText(own.data(), &size), QMK_OK);
    std::u16string same(own.data());
    std::u16string other = same;
    // The two texts differ only in their last unit, well past 2,048, so a comparison cut off at
    // that length would wrongly call them equal.
    other.back() = u'#';
    int32_t equal = -1;
    ASSERT_EQ(CompareNameText(name->Value(), same.c_str(), &equal), QMK_OK);
    EXPECT_EQ(equal, 1);
    ASSERT_EQ(CompareNameText(name->Value(), other.c_str(), &equal), QMK_OK);
    EXPECT_EQ(equal, 0);
}

}  // namespace
}  // namespace qmk::frame
