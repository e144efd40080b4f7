// RSA keys against what OpenSSL writes: `openssl genrsa` private keys and
// `openssl rsa -pubout` public keys decode, give the numbers `openssl rsa
// -text` prints and re-encode byte for byte, and the library's encodings of
// the same numbers are OpenSSL's bytes. Key sizes and parameter sets come
// from the international test provider.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/root.h"
#include "national/params/rsa_keys.h"
#include "providers/intl_provider.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/openssl_text.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UARSAPrivKey;
using national::UARSAPrivKeyCustom;
using national::UARSAPrivKeyStandard;
using national::UARSAPubKey;
using Bytes = std::vector<uint8_t>;

constexpr size_t kField = QMK_RSA_NUMBER_BYTES;
// The labels of `openssl rsa -text`, in the order of the private key block.
const char* const kLabels[] = {"modulus", "publicExponent", "privateExponent", "prime1",
                               "prime2",  "exponent1",      "exponent2",       "coefficient"};

// Treats a key block as equal fields laid end to end, so field 1 starts at kField. This works for
// the public and the private block alike, as long as index stays within the block passed in.
Bytes Field(const uint8_t* block, size_t index) {
    return Bytes(block + index * kField, block + (index + 1) * kField);
}

// The numbers `openssl rsa -text` printed, as a private key block.
Bytes PrintedBlock(const std::string& text) {
    std::map<std::string, Bytes> values = ParseOpensslText(text);
    Bytes block;
    for (const char* label : kLabels) {
        // An absent label is reported by name here; otherwise it would surface later as an
        // unexplained mismatch in one of the fields.
        EXPECT_FALSE(values[label].empty()) << label;
        Bytes field = RightAligned(values[label], kField);
        block.insert(block.end(), field.begin(), field.end());
    }
    return block;
}

// The DER of INTEGER `value`.
Bytes IntegerDer(int32_t value) {
    Ref<asn1::ASN1Integer> number(NewInteger(value));
    return EncodeBytes(static_cast<IASN1TypeEx*>(number.Get()));
}

// What openssl wrote for one key size, made once per run.
struct OpenSSLKey {
    Bytes privateDer;  // PKCS #1 RSAPrivateKey
    Bytes publicDer;   // RSAPublicKey, the BIT STRING value of -pubout's key info
    std::string text;  // openssl rsa -text -noout
};

// Generating large RSA keys is slow, so the result is kept in a static map and shared by the tests
// of one size. The returned reference stays valid when other sizes are added, because std::map
// does not move its elements.
const OpenSSLKey& KeyOf(int bits) {
    static std::map<int, OpenSSLKey> made;
    auto found = made.find(bits);
    if (found != made.end()) return found->second;
    // The entry is made before the commands run, so a failed run is cached too. Later tests then
    // find empty byte vectors, which the fixture's SetUp turns into a fatal failure.
    OpenSSLKey& key = made[bits];
    const std::string dir = TempDir("keys-rsa-" + std::to_string(bits));
    const std::string pem = dir + "/k.pem";
    const std::string steps[] = {
        "openssl genrsa -traditional -out " + pem + " " + std::to_string(bits),
        "openssl rsa -in " + pem + " -traditional -outform DER -out " + dir + "/priv.der",
        "openssl rsa -in " + pem + " -pubout -outform DER -out " + dir + "/spki.der",
    };
    for (const std::string& step : steps) {
        std::string log;
        EXPECT_EQ(RunCommand(step + " 2>&1", &log), 0) << step << "\n" << log;
    }
    // stderr is left out here, unlike in the steps above, because this output is parsed for
    // numbers and a message mixed in could disturb that.
    EXPECT_EQ(RunCommand("openssl rsa -in " + pem + " -text -noout", &key.text), 0);
    key.privateDer = ReadFile(dir + "/priv.der").value_or(Bytes{});
    const Bytes spki = ReadFile(dir + "/spki.der").value_or(Bytes{});
    // SubjectPublicKeyInfo { algorithm, BIT STRING { 00, RSAPublicKey } }
    if (auto bitString = ElementAtPath(spki, {1})) {
        // The content of a BIT STRING opens with its count of unused bits. Skipping that one byte
        // leaves the RSAPublicKey, and the empty check keeps begin() + 1 within the vector.
        const Bytes content = bitString->Content(spki);
        if (!content.empty()) key.publicDer.assign(content.begin() + 1, content.end());
    }
    return key;
}

// The international test provider, registered for the key-size queries.
class RSAKeys : public ::testing::Test {
protected:
    // The old pointer is saved before it is replaced, and TearDown puts it back. Tests may
    // therefore change the slot freely, but a provider of their own must be out of it before it is
    // destroyed.
    void SetUp() override {
        previous_ = frame::Module().intl;
        frame::Module().intl = provider_.Csp();
    }
    void TearDown() override { frame::Module().intl = previous_; }

    testing::IntlProvider provider_;
    IIntlCSP* previous_ = nullptr;
};

struct KeySize {
    int bits;
    int32_t paramSet;  // the test provider's set of that size
};

class OpenSSLRSAKeys : public RSAKeys, public ::testing::WithParamInterface<KeySize> {
protected:
    void SetUp() override {
        // Comes before the skip because GoogleTest runs TearDown even for a skipped test, and
        // TearDown writes previous_ back to the slot.
        RSAKeys::SetUp();
        if (!HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
        key_ = &KeyOf(GetParam().bits);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on both
        // encodings being present.
        ASSERT_FALSE(key_->privateDer.empty());
        ASSERT_FALSE(key_->publicDer.empty());
    }
    const OpenSSLKey* key_ = nullptr;
};

TEST_P(OpenSSLRSAKeys, PrivateKeyGivesThePrintedNumbersAndOpenSSLsBytes) {
    LiveObjectGuard live;
    Owned<UARSAPrivKeyStandard> key;
    ASSERT_EQ(DecodeAll(key->Value(), key_->privateDer), QMK_OK);
    EXPECT_EQ(EncodeBytes(key->Value()), key_->privateDer);
    int32_t version = -1;
    ASSERT_EQ(key->GetVersion(&version), QMK_OK);
    EXPECT_EQ(version, 0);

    RSAPrivateKeyBlock block;
    int32_t bits = 0;
    // The struct is passed as plain bytes, its fields lying in the order of kLabels. The bit count
    // comes back separately, since the fixed-size fields do not show the length of the modulus.
    ASSERT_EQ(key->GetKey(reinterpret_cast<uint8_t*>(&block), &bits), QMK_OK);
    EXPECT_EQ(bits, GetParam().bits);
    const Bytes printed = PrintedBlock(key_->text);
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        SCOPED_TRACE(kLabels[i]);
        EXPECT_EQ(Field(reinterpret_cast<uint8_t*>(&block), i), Field(printed.data(), i));
    }
    int32_t info[2] = {};
    // The first entry is the modulus size in bits and the second the provider's set for that size,
    // so this query needs the provider where GetKey's numbers come from the key itself.
    ASSERT_EQ(key->GetKeyInfo(info), QMK_OK);
    EXPECT_EQ(info[0], GetParam().bits);
    EXPECT_EQ(info[1], GetParam().paramSet);

    // Built from the printed numbers: OpenSSL's DER.
    Owned<UARSAPrivKeyStandard> rebuilt;
    // The block has no place for a version, so SetKey has to supply the 0 that OpenSSL writes as
    // the first member.
    ASSERT_EQ(rebuilt->SetKey(printed.data()), QMK_OK);
    EXPECT_EQ(EncodeBytes(rebuilt->Value()), key_->privateDer);
}

TEST_P(OpenSSLRSAKeys, PublicKeyGivesThePrintedNumbersAndOpenSSLsBytes) {
    LiveObjectGuard live;
    const Bytes& der = key_->publicDer;
    Owned<UARSAPubKey> key;
    ASSERT_EQ(DecodeAll(key->Value(), der), QMK_OK);
    EXPECT_EQ(EncodeBytes(key->Value()), der);
    RSAPublicKeyBlock block;
    int32_t bits = 0;
    ASSERT_EQ(key->GetKey(reinterpret_cast<uint8_t*>(&block), &bits), QMK_OK);
    EXPECT_EQ(bits, GetParam().bits);
    const Bytes printed = PrintedBlock(key_->text);
    EXPECT_EQ(Field(reinterpret_cast<uint8_t*>(&block), 0), Field(printed.data(), 0));
    EXPECT_EQ(Field(reinterpret_cast<uint8_t*>(&block), 1), Field(printed.data(), 1));

    // The modulus has its top bit set: its INTEGER starts with 00.
    Owned<UARSAPubKey> rebuilt;
    // The private block can be passed as it is: modulus and public exponent are its first two
    // fields, in the same order as in the public block.
    ASSERT_EQ(rebuilt->SetKey(printed.data()), QMK_OK);
    const Bytes encoded = EncodeBytes(rebuilt->Value());
    EXPECT_EQ(encoded, der);
    const auto modulus = ElementAtPath(encoded, {0});
    ASSERT_TRUE(modulus);
    // A 2048-bit modulus fills 256 bytes and the added 00 makes 257.
    EXPECT_EQ(modulus->length, static_cast<size_t>(GetParam().bits / 8 + 1));
    // offset + header skips the tag and length octets and lands on the first content byte.
    EXPECT_EQ(encoded[modulus->offset + modulus->header], 0x00);
    ASSERT_EQ(rebuilt->GetKey(reinterpret_cast<uint8_t*>(&block), &bits), QMK_OK);
    // The extra 00 belongs to the encoding, not to the number, so a 2048-bit key must not be
    // reported as 2056 bits.
    EXPECT_EQ(bits, GetParam().bits) << "as after decoding";
}

// The container's two forms: the standard key as OpenSSL wrote it, and the
// custom form with the same numbers after the size and set id.
TEST_P(OpenSSLRSAKeys, ContainerFormsHoldTheSameNumbers) {
    LiveObjectGuard live;
    const Bytes& der = key_->privateDer;
    const Bytes printed = PrintedBlock(key_->text);
    Owned<UARSAPrivKey> standard;
    ASSERT_EQ(DecodeAll(standard->Value(), der), QMK_OK);
    EXPECT_EQ(EncodeBytes(standard->Value()), der);
    RSAPrivateKeyBlock block;
    int32_t bits = 0;
    int32_t info[2] = {};
    ASSERT_EQ(standard->GetKey(reinterpret_cast<uint8_t*>(&block), &bits, info), QMK_OK);
    // &block + 1 points one past the struct, so the range takes in the eight fields together.
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&block), reinterpret_cast<uint8_t*>(&block + 1)),
              printed);
    EXPECT_EQ(bits, GetParam().bits);
    EXPECT_EQ(info[0], GetParam().bits);
    EXPECT_EQ(info[1], GetParam().paramSet);

    // SEQUENCE { keyBits, paramSetId, SEQUENCE { the eight numbers } }
    const auto version = ElementAtPath(der, {0});
    ASSERT_TRUE(version);
    // The bytes after the version run to the end of the outer SEQUENCE, so they are the eight
    // INTEGERs exactly as OpenSSL encoded them, ready for a new wrapper.
    const Bytes numbers(der.begin() + static_cast<long>(version->End()), der.end());
    Bytes content = IntegerDer(info[0]);
    const Bytes set = IntegerDer(info[1]);
    content.insert(content.end(), set.begin(), set.end());
    const Bytes inner = WithLengthOctets(0x30, numbers, 0);
    content.insert(content.end(), inner.begin(), inner.end());
    const Bytes customDer = WithLengthOctets(0x30, content, 0);

    Owned<UARSAPrivKey> custom;
    // Passing the size and set id along with the numbers selects the custom form; the standard
    // object above got its form from the decoded bytes.
    ASSERT_EQ(custom->SetKey(printed.data(), info), QMK_OK);
    EXPECT_EQ(EncodeBytes(custom->Value()), customDer);
    Owned<UARSAPrivKey> decoded;
    ASSERT_EQ(DecodeAll(decoded->Value(), customDer), QMK_OK);
    EXPECT_EQ(EncodeBytes(decoded->Value()), customDer);
    int32_t back[2] = {};
    // The block still holds the same numbers from the standard key. Clearing it makes sure that
    // the comparison sees what this GetKey writes.
    std::memset(&block, 0, sizeof block);
    ASSERT_EQ(decoded->GetKey(reinterpret_cast<uint8_t*>(&block), &bits, back), QMK_OK);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(&block), reinterpret_cast<uint8_t*>(&block + 1)),
              printed);
    EXPECT_EQ(bits, info[0]);
    EXPECT_EQ(back[0], info[0]);
    EXPECT_EQ(back[1], info[1]);
}

// The sizes double as test names, and the second value is the set id that the key-info checks
// expect for that size.
INSTANTIATE_TEST_SUITE_P(Sizes, OpenSSLRSAKeys,
                         ::testing::Values(KeySize{2048, 2}, KeySize{3072, 3}, KeySize{4096, 4}),
                         [](const auto& row) { return std::to_string(row.param.bits); });

// SEQUENCE { version 0, then 1 to 8 }: a standard key of small numbers.
const char kSmallKey[] = "301B020100020101020102020103020104020105020106020107020108";

// Without the version, eight members of three bytes remain, so the length drops from 1B to 18. The
// second call must not take the modulus for a version just because it now comes first.
TEST_F(RSAKeys, RemoveVersionDropsTheFirstMemberOnce) {
    LiveObjectGuard live;
    Owned<UARSAPrivKeyStandard> key;
    ASSERT_EQ(DecodeAllHex(key->Value(), kSmallKey), QMK_OK);
    ASSERT_EQ(key->RemoveVersion(), QMK_OK);
    const std::string eight = "3018020101020102020103020104020105020106020107020108";
    EXPECT_EQ(EncodeHex(key->Value()), eight);
    ASSERT_EQ(key->RemoveVersion(), QMK_OK);
    EXPECT_EQ(EncodeHex(key->Value()), eight) << "a second call changes nothing";
    RSAPrivateKeyBlock block;
    int32_t bits = 0;
    ASSERT_EQ(key->GetKey(reinterpret_cast<uint8_t*>(&block), &bits), QMK_OK);
    // The modulus is 1, yet the size is 8, so whole bytes are counted here and not the position of
    // the highest set bit.
    EXPECT_EQ(bits, 8);
    // Reading still starts at the modulus after the removal. A one-byte number lands in the last
    // byte of its field with zeros before it.
    EXPECT_EQ(block.modulus[kField - 1], 1);
    EXPECT_EQ(block.coefficient[kField - 1], 8);
    EXPECT_EQ(block.coefficient[kField - 2], 0);
}

TEST_F(RSAKeys, CustomFormWithoutNumbers) {
    LiveObjectGuard live;
    Owned<UARSAPrivKey> key;
    const int32_t info[2] = {2048, 3};
    // A null block stands for a key known by size and set alone. The two numbers are stored as
    // given; 2048 with set 3 is accepted although the provider's set of that size is 2.
    ASSERT_EQ(key->SetKey(nullptr, info), QMK_OK);
    // SEQUENCE { INTEGER 2048, INTEGER 3 }
    const std::string der = "300702020800020103";
    EXPECT_EQ(EncodeHex(key->Value()), der);

    Owned<UARSAPrivKey> decoded;
    ASSERT_EQ(DecodeAllHex(decoded->Value(), der), QMK_OK);
    for (UARSAPrivKey* form : {key.get(), decoded.get()}) {
        Bytes block(4800, 0xAA);
        int32_t bits = -1;
        int32_t back[2] = {};
        ASSERT_EQ(form->GetKey(block.data(), &bits, back), QMK_OK);
        // The call succeeds without numbers, so a caller has to look at bits: 0 means that the
        // block holds nothing from this key.
        EXPECT_EQ(bits, 0);
        EXPECT_EQ(back[0], 2048);
        EXPECT_EQ(back[1], 3);
        EXPECT_EQ(block, Bytes(4800, 0xAA)) << "the block is not written";
    }
    Owned<UARSAPrivKey> empty;
    Bytes block(4800);
    int32_t bits = 0;
    int32_t back[2] = {};
    // An object with no form chosen is a different case from a custom form without numbers, and is
    // reported as an error.
    EXPECT_EQ(empty->GetKey(block.data(), &bits, back), QMK_E_NOVALUE);
}

// The key size and parameter set: from the stored modulus, else the
// provider's own key; the provider's sets decide the id.
TEST_F(RSAKeys, KeyInfo) {
    LiveObjectGuard live;
    RSAPrivateKeyBlock own{};
    RSAPublicKeyBlock ownPublic{};
    ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(1024, &own, &ownPublic));
    RSAPrivateKeyBlock small{};
    // The 64 bytes are written at the end of the field, and the top bit of C1 is set, so the
    // modulus has the full 512 bits. The size is still reported, with 0 as the set id.
    std::memset(small.modulus + kField - 64, 0xC1, 64);  // 512 bits: no set of that size
    small.publicExponent[kField - 1] = 3;

    const struct {
        const char* name;
        const RSAPrivateKeyBlock* key;  // null: nothing set
        bool ownKey;
        uint32_t code;
        int32_t bits, set;
    } rows[] = {
        {"512-bit modulus", &small, false, QMK_OK, 512, 0},
        {"no modulus, the provider's own 1024-bit key", nullptr, true, QMK_OK, 1024, 1},
        {"no modulus, the provider has none", nullptr, false, QMK_E_PROVIDER, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new provider for each row keeps the own key set in one row from answering for the
        // next.
        testing::IntlProvider provider;
        if (row.ownKey) provider.SetOwnRSAKey(own);
        frame::Module().intl = provider.Csp();
        Owned<UARSAPrivKeyStandard> key;
        if (row.key != nullptr) {
            ASSERT_EQ(key->SetKey(reinterpret_cast<const uint8_t*>(row.key)), QMK_OK);
        }
        // Starts at -1 so that a set id of 0 in the first row proves that GetKeyInfo wrote it.
        int32_t info[2] = {-1, -1};
        EXPECT_EQ(key->GetKeyInfo(info), row.code);
        if (row.code == QMK_OK) {
            EXPECT_EQ(info[0], row.bits);
            EXPECT_EQ(info[1], row.set);
        }
        // The row's provider is destroyed at the end of this pass, so the slot must point to the
        // fixture's provider again before that.
        frame::Module().intl = provider_.Csp();
    }
    // With no provider the status is QMK_E_ABSENT, while a provider that has no key gives
    // QMK_E_PROVIDER. TearDown restores the slot afterwards.
    frame::Module().intl = nullptr;
    Owned<UARSAPrivKeyStandard> key;
    int32_t info[2] = {};
    EXPECT_EQ(key->GetKeyInfo(info), QMK_E_ABSENT) << "no provider";
}

TEST_F(RSAKeys, NumbersBeyondTheirFieldsGiveInvalidArgument) {
    LiveObjectGuard live;
    // One byte more than a field can hold. The decoder keeps the number at its full length, so the
    // limit takes effect when GetKey has to fit it into the 600-byte modulus field.
    Bytes wide(kField + 1, 0x11);
    Bytes content = WithLengthOctets(0x02, wide, 0);
    const Bytes exponent = FromHex("020103");
    content.insert(content.end(), exponent.begin(), exponent.end());
    const Bytes der = WithLengthOctets(0x30, content, 0);
    Owned<UARSAPubKey> key;
    ASSERT_EQ(DecodeAll(key->Value(), der), QMK_OK);
    Bytes block(1200);
    int32_t bits = 0;
    EXPECT_EQ(key->GetKey(block.data(), &bits), QMK_E_INVALIDARG);

    // A private exponent of 601 bytes (a 0x00 before a set top bit of a
    // 600-byte number, as the signed getter reads it).
    Bytes numbers = FromHex("020100020101020103");
    Bytes d(kField + 1, 0x81);
    d[0] = 0x00;
    const Bytes exponentElement = WithLengthOctets(0x02, d, 0);
    numbers.insert(numbers.end(), exponentElement.begin(), exponentElement.end());
    // Fills in the two primes, the two exponents and the coefficient, so that the SEQUENCE has its
    // nine members and decodes.
    for (int i = 0; i < 5; ++i) numbers.insert(numbers.end(), {0x02, 0x01, 0x01});
    Owned<UARSAPrivKeyStandard> priv;
    ASSERT_EQ(DecodeAll(priv->Value(), WithLengthOctets(0x30, numbers, 0)), QMK_OK);
    Bytes privateBlock(4800);
    EXPECT_EQ(priv->GetKey(privateBlock.data(), &bits), QMK_E_INVALIDARG);
}

TEST_F(RSAKeys, InterfacesAndClone) {
    LiveObjectGuard live;
    Owned<UARSAPubKey> pub;
    Owned<UARSAPrivKeyStandard> standard;
    Owned<UARSAPrivKeyCustom> custom;
    Owned<UARSAPrivKey> choice;
    const struct {
        const char* name;
        const void* iface;
        IASN1Type* type;
        int32_t iid;
    } rows[] = {
        {"public key", static_cast<IUARSAPubKey*>(pub.get()), pub->Value(), QMK_IID_IUARSAPubKey},
        {"standard private key", static_cast<IUARSAPrivKeyStandard*>(standard.get()),
         standard->Value(), QMK_IID_IUARSAPrivKeyStandard},
        {"custom private key", static_cast<IUARSAPrivKeyCustom*>(custom.get()), custom->Value(),
         QMK_IID_IUARSAPrivKeyCustom},
        {"container private key", static_cast<IUARSAPrivKey*>(choice.get()), choice->Value(),
         QMK_IID_IUARSAPrivKey},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectSameInterface(row.iface, QMK_IID_IQmkInterface);
        ExpectSameInterface(row.iface, row.iid);
        // Refused are an interface of an unrelated class, the id following the object's own, and
        // one more number, so an object must not answer to a neighbouring id.
        ExpectNoInterfaces(row.iface, {QMK_IID_IUAECParameters, row.iid + 1, 0x1306});
        ExpectCloneRefused(row.type, QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
    }
}

// A decode that fails leaves a custom key as it was, numbers included.
TEST_F(RSAKeys, AFailedDecodeKeepsTheCustomKey) {
    LiveObjectGuard live;
    RSAPrivateKeyBlock block{};
    // Puts i + 1 in the last byte of field i: byte 599 gets 1 for the modulus and byte 4799 gets 8
    // for the coefficient.
    for (size_t i = 0; i < 8; ++i)
        reinterpret_cast<uint8_t*>(&block)[(i + 1) * kField - 1] = static_cast<uint8_t>(i + 1);
    const int32_t info[2] = {8, 0};
    Owned<UARSAPrivKeyCustom> key;
    ASSERT_EQ(key->Set(reinterpret_cast<const uint8_t*>(&block), info), QMK_OK);
    const std::string before = EncodeHex(key->Value());
    // The held key has seven numbers only.
    Bytes content = FromHex("020108020100");
    const Bytes seven =
        WithLengthOctets(0x30, FromHex("020101020102020103020104020105020106020107"), 0);
    // The size and set id come first and are valid, so the decode fails at the third member, after
    // part of the input was read. The object must not keep that part.
    content.insert(content.end(), seven.begin(), seven.end());
    EXPECT_NE(DecodeAll(key->Value(), WithLengthOctets(0x30, content, 0)), QMK_OK);
    EXPECT_EQ(EncodeHex(key->Value()), before);
    RSAPrivateKeyBlock back{};
    int32_t bits = 0;
    int32_t got[2] = {};
    ASSERT_EQ(key->Get(reinterpret_cast<uint8_t*>(&back), &bits, got), QMK_OK);
    EXPECT_EQ(std::memcmp(&back, &block, sizeof block), 0);

    // Decoded without the key, then with it: the key reads as eight numbers.
    ASSERT_EQ(DecodeAllHex(key->Value(), "3006020108020100"), QMK_OK);
    ASSERT_EQ(key->Get(reinterpret_cast<uint8_t*>(&back), &bits, got), QMK_OK);
    EXPECT_EQ(bits, 0);
    // The encoding saved at the start doubles as input, which shows that an object whose key was
    // dropped can take one again.
    ASSERT_EQ(DecodeAllHex(key->Value(), before), QMK_OK);
    ASSERT_EQ(key->Get(reinterpret_cast<uint8_t*>(&back), &bits, got), QMK_OK);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(std::memcmp(&back, &block, sizeof block), 0);
}

}  // namespace
}  // namespace qmk::test
