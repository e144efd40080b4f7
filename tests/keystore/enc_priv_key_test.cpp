// The password-protected private key: the scheme chosen for each kind of
// container, round trips under the four protecting schemes, keys openssl
// protects and opens, the two reading-only schemes, the provider calls of
// every scheme, and the bounds on what a file may ask for.
#include "national/keystore/enc_priv_key.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/keystore/private_key_info.h"
#include "national/params/algorithm_id.h"
#include "national/params/gost28147_params.h"
#include "national/params/pbe_params.h"
#include "pkcs/pkcs_test_util.h"
#include "providers/provider_test_util.h"
#include "qmk/ids.h"
#include "qmk/national_attributes.h"
#include "structures/oids.h"
#include "structures/pkcs/pfx.h"
#include "structures/pkcs/safe_bags.h"
#include "structures/x509/algorithm.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::Owned;
using Bytes = std::vector<uint8_t>;
namespace nslot = testing::uacsp_slot;
namespace islot = testing::intlcsp_slot;
// Calls on the provider's second interface are logged apart from those on its main one. The
// default S-box queries appear there, so a sequence read without this argument does not contain
// them.
constexpr auto kSecond = testing::ProviderInterface::kSecond;

// "Пароль1" in code page 1251, and its UTF-8 and UTF-16BE forms.
constexpr char kPassword[] =
    "\xCF\xE0\xF0\xEE\xEB\xFC"
    "1";
// Six Cyrillic letters of two bytes and one ASCII digit make 13 bytes, against 7 in code page
// 1251, so handing over the unconverted text cannot pass for UTF-8.
const Bytes kPasswordUtf8 = {0xD0, 0x9F, 0xD0, 0xB0, 0xD1, 0x80, 0xD0,
                             0xBE, 0xD0, 0xBB, 0xD1, 0x8C, 0x31};
// Seven big-endian units, 14 bytes, without a terminating zero. The key-protector scheme hashes
// exactly these; the PKCS #12 scheme gets two zero bytes more, which its test appends.
const Bytes kPasswordBmp = {0x04, 0x1F, 0x04, 0x30, 0x04, 0x40, 0x04,
                            0x3E, 0x04, 0x3B, 0x04, 0x4C, 0x00, 0x31};

// Encode allocates the buffer and the caller has to free it, so the bytes are copied out before
// FreeBuffer. Helpers that return a value use EXPECT rather than ASSERT, because a failing ASSERT
// returns without one; after a failed check they therefore run on.
Bytes DerOf(IUAType* object) {
    ByteBuffer out{};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    Bytes der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// Lends the vector's memory to Decode for the length of the call. The const_cast is needed because
// ByteBuffer has a mutable pointer. The code is returned unchecked, so callers have to compare it
// themselves.
uint32_t DecodeInto(IUAType* object, const Bytes& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return object->Decode(&in);
}

// A container with `oid` as its main-key algorithm (no parameters).
Ref<UAPrivateKeyInfo> ContainerOf(const char* oid) {
    Owned<UAPrivateKeyInfo> info;
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(MakeAlgorithm(oid, false, &algorithm), QMK_OK);
    EXPECT_EQ(info->SetPrivateKeyAlgorithm(algorithm.Get()), QMK_OK);
    // Filler of a plausible length. The tests compare the container's encoding before and after
    // protection and do no arithmetic with this key.
    const Bytes key(32, 0x5A);
    EXPECT_EQ(info->SetPrivateKey(key.data(), static_cast<uint32_t>(key.size())), QMK_OK);
    // info goes out of scope on return, so the result has to hold a reference of its own.
    return Ref<UAPrivateKeyInfo>::Share(info.Get());
}

Ref<UAPrivateKeyInfo> ContainerFrom(const Bytes& der) {
    Owned<UAPrivateKeyInfo> info;
    EXPECT_EQ(DecodeInto(info.Get(), der), QMK_OK);
    return Ref<UAPrivateKeyInfo>::Share(info.Get());
}

// Appends an attribute of type code `code` with one placeholder value.
void AddAttributeOfCode(UAPrivateKeyInfo* info, int32_t code) {
    // The attribute is filled through its IX509Attribute view, because that is the interface used
    // for adding raw values, and then handed over through the IUAAttribute pointer to the same
    // object. A failing ASSERT leaves this helper only; the calling test continues.
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(CreateAttributeByCode(code, attribute.Out()), QMK_OK);
    Ref<IX509Attribute> view;
    ASSERT_EQ(view.Query(attribute.Get(), QMK_IID_IX509Attribute), QMK_OK);
    // A complete DER element: an OCTET STRING holding one zero byte. It is no real key or
    // parameter set, so these tests rest on the attribute's type code and not on its content.
    const uint8_t value[] = {0x04, 0x01, 0x00};
    ASSERT_EQ(view->AddEncodedValue(value, sizeof value), QMK_OK);
    ASSERT_EQ(info->AddAttribute(attribute.Get()), QMK_OK);
}

std::string AlgorithmOID(UAEncPrivKeyInfo* key) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(key->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    char oid[kIdentifierTextSize] = {};
    EXPECT_EQ(ReadAlgorithmOID(algorithm.Get(), oid), QMK_OK);
    return oid;
}

// The PBES2 cipher's identifier, or "" for another algorithm.
std::string PBES2Cipher(UAEncPrivKeyInfo* key) {
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(key->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    // Leaving early with an empty string lets a table row state "no PBES2 cipher" as "" and still
    // run the same comparison as the others.
    if (!IsAlgorithm(algorithm.Get(), kOidPbes2)) return "";
    Ref<IUAPBES2Params> params;
    EXPECT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                         QMK_IID_IUAPBES2Params, params.Out()),
              QMK_OK);
    char cipher[QMK_SCHEME_OID_UNITS] = {};
    int32_t length = 0;
    EXPECT_EQ(params->GetEncryptionSchemeOID(cipher, &length), QMK_OK);
    return cipher;
}

Bytes EncryptedData(UAEncPrivKeyInfo* key) {
    return test::BytesFrom([&](uint8_t* b, uint32_t* n) { return key->GetEncryptedData(b, n); });
}

// Opens `key` with the password text; the container's DER, or empty with
// the code in *rc.
Bytes Opened(UAEncPrivKeyInfo* key, const char* password, uint32_t* rc) {
    // Returns an empty vector on failure, so a caller that expects success has to compare the
    // bytes or *rc. Each failing call made through here also checks that the out-pointer stayed
    // null, which covers the wrong-password cases of the tests below.
    Ref<IUAPrivateKeyInfo> opened;
    *rc = key->Decrypt(password, opened.Out());
    if (*rc != QMK_OK) {
        EXPECT_EQ(opened.Get(), nullptr);
        return {};
    }
    return DerOf(opened.Get());
}

// One DER element.
Bytes Tlv(uint8_t tag, const Bytes& content) {
    // Chooses the shortest DER length form: one byte below 128, 0x81 and a byte up to 255,
    // otherwise 0x82 and two bytes. A content of 300 bytes (0x012C) is preceded by 82 01 2C. The
    // content must stay below 65,536 bytes, because the last form keeps just the low 16 bits of
    // the length.
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Lets the library encode an algorithm without parameters and drops the outer SEQUENCE header.
// Cutting two bytes is right only while the OID element is shorter than 128 bytes, so that the
// SEQUENCE length takes a single byte.
Bytes OidDer(const char* dotted) {
    Owned<structures::X509Algorithm> algorithm;
    EXPECT_EQ(algorithm->SetAlgorithmOID(dotted), QMK_OK);
    const Bytes der = test::EncodeBytes(algorithm->Value());
    // SEQUENCE { OID }: the OID element follows the two header bytes.
    return Bytes(der.begin() + 2, der.end());
}
// Writes the value as eight big-endian bytes and then strips leading ones that merely repeat the
// sign. 10000 becomes 02 02 27 10 and -5 becomes 02 01 FB.
Bytes IntegerDer(int64_t value) {
    Bytes content;
    for (int shift = 56; shift >= 0; shift -= 8)
        content.push_back(static_cast<uint8_t>(value >> shift));
    // A leading 00 or FF may go only if the next byte carries the same sign bit: 128 must stay 00
    // 80, since a lone 80 would read as -128. The size test keeps one byte for the value 0.
    while (content.size() > 1 &&
           ((content[0] == 0 && content[1] < 0x80) || (content[0] == 0xFF && content[1] >= 0x80)))
        content.erase(content.begin());
    return Tlv(0x02, content);
}

class EncPrivKeyTest : public ::testing::Test {
protected:
    // Empties both logs before switching recording on, so that counts and sequences cover just the
    // calls made afterwards. Tests call it after preparing containers and files, because that
    // preparation may use the providers too.
    void StartRecording() {
        national_->Log().Clear();
        intl_->Log().Clear();
        national_->Log().SetRecording(true);
        intl_->Log().SetRecording(true);
    }

    // Members are built in this order and destroyed in reverse, so the live-object guard is in
    // place before the providers are registered and goes after they are gone. Moving it down would
    // shorten the span it watches.
    test::LiveObjectGuard live_;
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

// ---- the object ----

TEST_F(EncPrivKeyTest, CreatedByClassIdAnswersItsInterfacesOnly) {
    Ref<IUAEncPrivKeyInfo> key;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAEncPrivKeyInfo, QMK_IID_IUAEncPrivKeyInfo, key.Out()),
              QMK_OK);
    test::ExpectSameInterface(key.Get(), QMK_IID_IQmkInterface);
    // The object has to refuse the general PKCS #8 interface and that of the opened container,
    // although both are close relatives: it holds an encrypted key and is neither of them.
    test::ExpectNoInterfaces(key.Get(), {QMK_IID_IPKCS8EncPrivKeyInfo, QMK_IID_IUAPrivateKeyInfo});
    Ref<IASN1Type> asn1;
    ASSERT_EQ(asn1.Query(key.Get(), QMK_IID_IASN1Type), QMK_OK);
    test::ExpectFactory(asn1.Get(), asn1::FactoryOf<UAEncPrivKeyInfo>());
    test::ExpectCloneRefused(asn1.Get(), QMK_IID_IASN1Type, QMK_E_NOTSUPPORTED);
}

// ---- scheme choice ----

TEST_F(EncPrivKeyTest, EncryptChoosesTheSchemeFromTheContainer) {
    struct Row {
        const char* name;
        const char* mainKey;
        int32_t attributeCode;  // 0: none
        int32_t mode;           // -1: left as constructed
        const char* algorithm;
        const char* cipher;  // PBES2 cipher, "" otherwise
    };
    // The container decides first. A DSTU 4145 key alone takes PBES2 with GOST; an RSA or ECDSA
    // key alone follows the mode, where 0 gives PBES2 with Triple-DES and the default or 7 gives
    // PKCS #12. A further key, random-generator parameters or an unknown main key lead to the
    // national KDP, even with mode 0.
    const Row rows[] = {
        {"DSTU 4145 main key", kDSTUSignPolynomial, 0, -1, kOidPbes2, kOidGost28147Pbes2},
        {"DSTU 4145 normal basis", kDSTUSignNormal, 0, -1, kOidPbes2, kOidGost28147Pbes2},
        {"RSA, default mode", kOidRsaEncryption, 0, -1, kOidPbeSha1TripleDes, ""},
        {"RSA, mode 0", kOidRsaEncryption, 0, 0, kOidPbes2, kOidDesEde3Cbc},
        {"ECDSA, default mode", kOidEcPublicKey, 0, -1, kOidPbeSha1TripleDes, ""},
        {"ECDSA, mode 0", kOidEcPublicKey, 0, 0, kOidPbes2, kOidDesEde3Cbc},
        {"RSA, mode 7", kOidRsaEncryption, 0, 7, kOidPbeSha1TripleDes, ""},
        {"DSTU 4145 with a further DSTU key", kDSTUSignPolynomial, QMK_ATTR_PRIVATE_KEY, -1,
         kOidKeyProtection, ""},
        {"RSA with random-generator parameters", kOidRsaEncryption, QMK_ATTR_PRNG_PARAMS, 0,
         kOidKeyProtection, ""},
        {"DSTU 4145 with an RSA key beside", kDSTUSignPolynomial, QMK_ATTR_RSA_PRIVATE_KEY, -1,
         kOidKeyProtection, ""},
        {"RSA with an ECDSA key beside", kOidRsaEncryption, QMK_ATTR_EC_PRIVATE_KEY, -1,
         kOidKeyProtection, ""},
        {"a main key of no known kind", "1.3.101.112", 0, -1, kOidKeyProtection, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UAPrivateKeyInfo> container = ContainerOf(row.mainKey);
        if (row.attributeCode != 0) AddAttributeOfCode(container.Get(), row.attributeCode);
        // Taken after the attribute was added and before protection, so it serves both as proof
        // that Encrypt left its input alone and as the text expected back from opening.
        const Bytes before = DerOf(container.Get());
        Owned<UAEncPrivKeyInfo> key;
        // For -1 SetMode is not called at all, so these rows exercise the value set by the
        // constructor.
        if (row.mode >= 0) {
            ASSERT_EQ(key->SetMode(row.mode), QMK_OK);
        }
        ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
        EXPECT_EQ(AlgorithmOID(key.Get()), row.algorithm);
        EXPECT_EQ(PBES2Cipher(key.Get()), row.cipher);
        EXPECT_EQ(DerOf(container.Get()), before) << "the container is not changed";
        uint32_t rc = 0;
        EXPECT_EQ(Opened(key.Get(), kPassword, &rc), before);
        EXPECT_EQ(rc, QMK_OK);
    }
}

// ---- round trips under the four protecting schemes ----

struct ProtectingScheme {
    const char* name;
    const char* mainKey;
    int32_t attributeCode;
    int32_t mode;
};
// Later tests pick schemes by position (0 is the national KDP, 3 is PKCS #12), so reordering
// changes what they test. The first two rows share a main key: the random-generator attribute
// alone moves the first from PBES2 to the KDP. The last two differ in the mode alone.
const ProtectingScheme kProtecting[] = {
    {"national KDP", kDSTUSignPolynomial, QMK_ATTR_PRNG_PARAMS, 1},
    {"PBES2 national", kDSTUSignPolynomial, 0, 1},
    {"PBES2 Triple-DES", kOidRsaEncryption, 0, 0},
    {"PKCS #12 Triple-DES", kOidRsaEncryption, 0, 1},
};

Ref<UAPrivateKeyInfo> ContainerFor(const ProtectingScheme& scheme) {
    Ref<UAPrivateKeyInfo> container = ContainerOf(scheme.mainKey);
    // Code 0 stands for a container without attributes, which is what keeps the PBES2 and PKCS #12
    // rows off the national KDP.
    if (scheme.attributeCode != 0) AddAttributeOfCode(container.Get(), scheme.attributeCode);
    return container;
}

TEST_F(EncPrivKeyTest, EachProtectingSchemeOpensWithItsPasswordOnlyAndThroughDER) {
    for (const ProtectingScheme& scheme : kProtecting) {
        SCOPED_TRACE(scheme.name);
        Ref<UAPrivateKeyInfo> container = ContainerFor(scheme);
        const Bytes plain = DerOf(container.Get());
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(key->SetMode(scheme.mode), QMK_OK);
        ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
        EXPECT_NE(EncryptedData(key.Get()), plain);

        // Written, read back into a new object, and opened there.
        Owned<UAEncPrivKeyInfo> read;
        // Opening a fresh object decoded from the DER shows that all that is needed besides the
        // password, such as salt, iteration count and IV, travels in the encoding and not in the
        // object that protected the key.
        ASSERT_EQ(DecodeInto(read.Get(), DerOf(key.Get())), QMK_OK);
        uint32_t rc = 0;
        EXPECT_EQ(Opened(read.Get(), kPassword, &rc), plain);
        EXPECT_EQ(rc, QMK_OK);

        // The literal is split before the digit because a hex escape takes as many hex digits as
        // follow it: \xFC2 would be read as one oversized character.
        Opened(read.Get(),
               "\xCF\xE0\xF0\xEE\xEB\xFC"
               "2",
               &rc);
        EXPECT_NE(rc, QMK_OK) << "a wrong password opens nothing";
        // The empty text fails in two ways here. Under the national KDP it is hashed as zero bytes
        // and gives another key; the schemes that convert to UTF-8 or BMP refuse it outright.
        Opened(read.Get(), "", &rc);
        EXPECT_NE(rc, QMK_OK);
    }
}

TEST_F(EncPrivKeyTest, EmptyPasswordIsHashedUnderTheNationalKDPOnly) {
    // Code page 1251 bytes go to the KDP hash as they are, none at all for
    // an empty text; the UTF-8 and BMP schemes refuse an empty text.
    StartRecording();
    Ref<UAPrivateKeyInfo> container = ContainerFor(kProtecting[0]);
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(key->Encrypt(container.Get(), ""), QMK_OK);
    const auto hashes = national_->Log().CallsOf(nslot::kHash);
    // The derivation is a chain of 10,000 hashes. The first takes the password, here with length
    // 0, and the later ones take the previous 32-byte digest, which is why the second call shows
    // 32. scalars[0] is the length of the hashed data.
    ASSERT_EQ(hashes.size(), 10000u);
    EXPECT_EQ(hashes[0]->scalars[0], 0u);
    EXPECT_EQ(hashes[1]->scalars[0], 32u);
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), "", &rc), DerOf(container.Get()));

    // Without attributes this container selects PBES2, whose password goes through UTF-8, so the
    // same empty text is refused. key still holds the KDP result from above, and the identifier
    // check shows that it survives the refusal.
    Ref<UAPrivateKeyInfo> dstu = ContainerOf(kDSTUSignPolynomial);
    EXPECT_EQ(key->Encrypt(dstu.Get(), ""), QMK_E_INVALIDARG);
    EXPECT_EQ(AlgorithmOID(key.Get()), kOidKeyProtection) << "a refused password changes nothing";
}

TEST_F(EncPrivKeyTest, RawSlotsUseTheBytesAsGiven) {
    // Zeros at the start, in the middle and at the end: code that treated the password as text
    // would stop at the first byte. The raw slots have to go by the length argument alone.
    const Bytes password = {0x00, 0x41, 0x00, 0x00};
    Ref<UAPrivateKeyInfo> dstu = ContainerOf(kDSTUSignPolynomial);
    Ref<UAPrivateKeyInfo> rsa = ContainerOf(kOidRsaEncryption);
    struct Row {
        const char* name;
        UAPrivateKeyInfo* container;
        bool pkcs12;
        const char* algorithm;
        const char* cipher;
    };
    // With the raw slots the called method fixes the scheme, and the container picks at most the
    // PBES2 cipher. The last row protects a DSTU 4145 key under PKCS #12, a pairing that Encrypt
    // does not choose for such a container.
    const Row rows[] = {
        {"PBES2 of a DSTU 4145 key", dstu.Get(), false, kOidPbes2, kOidGost28147Pbes2},
        {"PBES2 of an RSA key", rsa.Get(), false, kOidPbes2, kOidDesEde3Cbc},
        {"PKCS #12 of a DSTU 4145 key", dstu.Get(), true, kOidPbeSha1TripleDes, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartRecording();
        Owned<UAEncPrivKeyInfo> key;
        const auto n = static_cast<uint32_t>(password.size());
        ASSERT_EQ(row.pkcs12 ? key->EncryptPKCS12Raw(row.container, password.data(), n)
                             : key->EncryptPBES2Raw(row.container, password.data(), n),
                  QMK_OK);
        EXPECT_EQ(AlgorithmOID(key.Get()), row.algorithm);
        EXPECT_EQ(PBES2Cipher(key.Get()), row.cipher);
        // The derivation got the four bytes.
        const testing::ProviderCall* derive =
            row.cipher == std::string(kOidGost28147Pbes2)
                ? national_->Log().LastCallOf(nslot::kDerivePBKDF2Key)
                : intl_->Log().LastCallOf(row.pkcs12 ? islot::kEncryptPKCS12TDES
                                                     : islot::kDerivePBKDF2Key);
        ASSERT_NE(derive, nullptr);
        // The password is the first recorded buffer of the PBKDF2 calls and the second one of the
        // PKCS #12 call, hence the index.
        EXPECT_EQ(derive->buffers[row.pkcs12 ? 1 : 0], password);

        Ref<IUAPrivateKeyInfo> opened;
        ASSERT_EQ(row.pkcs12 ? key->DecryptPKCS12Raw(password.data(), n, opened.Out())
                             : key->DecryptPBES2Raw(password.data(), n, opened.Out()),
                  QMK_OK);
        EXPECT_EQ(DerOf(opened.Get()), DerOf(row.container));
        // The other raw slot refuses the algorithm.
        Ref<IUAPrivateKeyInfo> refused;
        // The password is right and only the scheme differs, so QMK_E_ENCODING shows that the
        // algorithm identifier is tested before any deciphering is attempted.
        EXPECT_EQ(row.pkcs12 ? key->DecryptPBES2Raw(password.data(), n, refused.Out())
                             : key->DecryptPKCS12Raw(password.data(), n, refused.Out()),
                  QMK_E_ENCODING);
        EXPECT_EQ(refused.Get(), nullptr);
        // A wrong password gives the scheme's failure, not 0.
        const Bytes wrong = {0x00, 0x42, 0x00, 0x00};
        EXPECT_NE(row.pkcs12 ? key->DecryptPKCS12Raw(wrong.data(), n, refused.Out())
                             : key->DecryptPBES2Raw(wrong.data(), n, refused.Out()),
                  QMK_OK);
    }
}

TEST_F(EncPrivKeyTest, RealNationalKeyFileProtectsAndOpensByteForByte) {
    // A DSTU 4145 main key with an empty attribute set: PBES2 with GOST;
    // also under PKCS #12 through its raw slot. Opened, it writes the
    // file's bytes again.
    QMK_REQUIRE_SHARED("samples/PRIV1.cer");
    const Bytes file = *test::ReadFile(test::SharedPath("samples/PRIV1.cer"));
    // The container comes from a real file and not from ContainerOf, so getting identical bytes
    // back also shows that decoding and encoding lose nothing of the file's own layout.
    Ref<UAPrivateKeyInfo> container = ContainerFrom(file);
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
    EXPECT_EQ(AlgorithmOID(key.Get()), kOidPbes2);
    EXPECT_EQ(PBES2Cipher(key.Get()), kOidGost28147Pbes2);
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), kPassword, &rc), file);
    const uint32_t n = static_cast<uint32_t>(kPasswordBmp.size());
    // The same object is protected again, replacing the PBES2 result. The password goes in without
    // its terminating zero; a raw slot adds none, so opening needs exactly the same 14 bytes.
    ASSERT_EQ(key->EncryptPKCS12Raw(container.Get(), kPasswordBmp.data(), n), QMK_OK);
    Ref<IUAPrivateKeyInfo> opened;
    ASSERT_EQ(key->DecryptPKCS12Raw(kPasswordBmp.data(), n, opened.Out()), QMK_OK);
    EXPECT_EQ(DerOf(opened.Get()), file);
}

// ---- password bytes and provider calls ----

// What each scheme hands the provider as password bytes.
TEST_F(EncPrivKeyTest, PasswordTextIsConvertedPerScheme) {
    struct Row {
        const ProtectingScheme* scheme;
        bool national;
        int slot;
        size_t buffer;
        Bytes expected;
    };
    // PKCS #12 counts the terminator as part of the password, so the provider must receive 16
    // bytes: the 14 of the text and two zeros. The UTF-8 and code-page rows have no such addition.
    Bytes bmpWithNul = kPasswordBmp;
    bmpWithNul.insert(bmpWithNul.end(), {0, 0});
    const Row rows[] = {
        {&kProtecting[0], true, nslot::kHash, 0,
         Bytes(kPassword, kPassword + std::strlen(kPassword))},
        {&kProtecting[1], true, nslot::kDerivePBKDF2Key, 0, kPasswordUtf8},
        {&kProtecting[2], false, islot::kDerivePBKDF2Key, 0, kPasswordUtf8},
        {&kProtecting[3], false, islot::kEncryptPKCS12TDES, 1, bmpWithNul},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scheme->name);
        Ref<UAPrivateKeyInfo> container = ContainerFor(*row.scheme);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(key->SetMode(row.scheme->mode), QMK_OK);
        StartRecording();
        ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
        const testing::CallLog& log = row.national ? national_->Log() : intl_->Log();
        const auto calls = log.CallsOf(row.slot);
        ASSERT_FALSE(calls.empty());
        // The first call is the one that matters: the national KDP calls Hash 10,000 times, and
        // only the first of these gets the password.
        EXPECT_EQ(calls.front()->buffers[row.buffer], row.expected);
    }
}

// Expands pairs of slot and count into a flat call sequence. {{kHash, 10000}, {kEncryptKDP, 1}}
// gives 10,001 entries, ready to compare with SlotSequence.
std::vector<int> Repeated(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> slots;
    for (const auto& [slot, count] : runs) slots.insert(slots.end(), count, slot);
    return slots;
}

TEST_F(EncPrivKeyTest, NationalPBES2TakesTheContainersOrTheDefaultContext) {
    // Protecting passes the container to the guard, opening passes none:
    // both use the provider's default context when one is set.
    national_->SetDefaultKeyContext(0x77);
    Ref<UAPrivateKeyInfo> container = ContainerFor(kProtecting[1]);
    Owned<UAEncPrivKeyInfo> key;
    // With a default context set, protecting uses the context forms of both the derivation and the
    // cipher. Opening uses the context form for the derivation alone and deciphers with Decrypt2,
    // so the counts differ between the two recordings.
    StartRecording();
    ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
    EXPECT_EQ(national_->Log().CallsOf(nslot::kDerivePBKDF2KeyWithContext).size(), 1u);
    EXPECT_EQ(national_->Log().CallsOf(nslot::kEncrypt2WithContext).size(), 1u);
    StartRecording();
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), kPassword, &rc), DerOf(container.Get()));
    EXPECT_EQ(national_->Log().CallsOf(nslot::kDerivePBKDF2KeyWithContext).size(), 1u);
    EXPECT_EQ(national_->Log().CallsOf(nslot::kDecrypt2).size(), 1u) << "deciphering is plain";
}

TEST_F(EncPrivKeyTest, RefusedCapabilitiesAndFailingProvidersGiveTheirCodes) {
    struct Row {
        const char* name;
        const ProtectingScheme* scheme;
        bool national;
        int slot;  // failed slot; kQueryCapability refuses the capability
        uint32_t expected;
    };
    // A refused capability has to come back as 9 and a failing operation as 10, whichever provider
    // and scheme is involved. Each row names one slot that its scheme uses while protecting, so
    // every armed failure is actually met.
    const Row rows[] = {
        {"national capability", &kProtecting[1], true, nslot::kQueryCapability, 9},
        {"international capability (PBES2)", &kProtecting[2], false, islot::kQueryCapability, 9},
        {"international capability (PKCS #12)", &kProtecting[3], false, islot::kQueryCapability, 9},
        {"KDP hash", &kProtecting[0], true, nslot::kHash, 10},
        {"KDP encryption", &kProtecting[0], true, nslot::kEncryptKDP, 10},
        {"national derivation", &kProtecting[1], true, nslot::kDerivePBKDF2Key, 10},
        {"national cipher", &kProtecting[1], true, nslot::kEncrypt2, 10},
        {"PBES2 derivation", &kProtecting[2], false, islot::kDerivePBKDF2Key, 10},
        {"PBES2 IV", &kProtecting[2], false, islot::kGenerateRandom, 10},
        {"PBES2 cipher", &kProtecting[2], false, islot::kEncryptTDES, 10},
        {"PKCS #12 cipher", &kProtecting[3], false, islot::kEncryptPKCS12TDES, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UAPrivateKeyInfo> container = ContainerFor(*row.scheme);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(key->SetMode(row.scheme->mode), QMK_OK);
        // A key protected before: a failing protection leaves it whole.
        ASSERT_EQ(key->Encrypt(container.Get(), "old"), QMK_OK);
        const Bytes before = DerOf(key.Get());
        testing::CallLog& log = row.national ? national_->Log() : intl_->Log();
        // Armed after the first protection, so it strikes the second. It is cleared again before
        // the check below, because opening uses some of the same slots, such as the hash and the
        // derivation.
        log.FailCall(row.slot, 1, 1);
        EXPECT_EQ(key->Encrypt(container.Get(), kPassword), row.expected);
        log.ClearFailures();
        EXPECT_EQ(DerOf(key.Get()), before);
        uint32_t rc = 0;
        EXPECT_EQ(Opened(key.Get(), "old", &rc), DerOf(container.Get()));
    }
}

TEST_F(EncPrivKeyTest, AProviderLengthBeyondItsBufferFailsAndChangesNothing) {
    // EncryptKDP claims 8 bytes of data where 7 fit: refused as a provider
    // failure, before anything is stored (the new data does not stay
    // beside the old algorithm).
    Ref<UAPrivateKeyInfo> container = ContainerFor(kProtecting[0]);
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(key->Encrypt(container.Get(), "old"), QMK_OK);
    const Bytes before = DerOf(key.Get());
    // The provider call itself succeeds and just reports too long a result, so the library has to
    // test the length before copying. std::nullopt withdraws the override afterwards.
    national_->ReportKdpDataLength(8);
    EXPECT_EQ(key->Encrypt(container.Get(), kPassword), QMK_E_PROVIDER);
    national_->ReportKdpDataLength(std::nullopt);
    EXPECT_EQ(DerOf(key.Get()), before);
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), "old", &rc), DerOf(container.Get()));
}

// ---- openssl both ways ----

class OpensslKeys : public EncPrivKeyTest {
protected:
    // The base fixture prepares itself through its members, so overriding SetUp loses nothing. A
    // skip here keeps the test body from running.
    void SetUp() override {
        if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl is not installed";
        files_ = &test::OpensslFiles::Get();
        ASSERT_TRUE(files_->ok);
    }
    // Runs a shell command in the files' folder.
    void Run(const std::string& command) {
        // Changes into the folder first, so commands can use bare file names. A failing ASSERT
        // returns from Run and not from the test, which then goes on and fails at the missing
        // file.
        ASSERT_EQ(test::RunCommand("cd " + files_->dir + " && " + command + " 2>&1"), 0) << command;
    }

    // Borrowed from a shared object, never freed here. Files that a test writes land in that same
    // folder, so names must not collide with the prepared ones.
    const test::OpensslFiles* files_ = nullptr;
};

TEST_F(OpensslKeys, LibraryProtectedKeysOpenInOpenssl) {
    struct Row {
        const char* name;
        const char* plain;
        int32_t mode;
        const char* algorithm;
    };
    const Row rows[] = {
        {"RSA under PBES2 Triple-DES", "rsa.p8", 0, kOidPbes2},
        {"EC under PBES2 Triple-DES", "ec.p8", 0, kOidPbes2},
        {"RSA under PKCS #12 Triple-DES", "rsa.p8", 1, kOidPbeSha1TripleDes},
        {"EC under PKCS #12 Triple-DES", "ec.p8", 1, kOidPbeSha1TripleDes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes plain = files_->Read(row.plain);
        Ref<UAPrivateKeyInfo> container = ContainerFrom(plain);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(key->SetMode(row.mode), QMK_OK);
        // An ASCII password has the same bytes in code page 1251 and in UTF-8, so it can be passed
        // on openssl's command line without any conversion.
        ASSERT_EQ(key->Encrypt(container.Get(), "secret"), QMK_OK);
        EXPECT_EQ(AlgorithmOID(key.Get()), row.algorithm);
        const std::string in = files_->Path("library.p8"), out = files_->Path("opened.der");
        ASSERT_TRUE(test::WriteFile(in, DerOf(key.Get())));
        std::string output;
        // -topk8 -nocrypt writes the opened key as PrivateKeyInfo again.
        ASSERT_EQ(test::RunCommand("openssl pkcs8 -topk8 -nocrypt -inform DER -in " + in +
                                       " -passin pass:secret -outform DER -out " + out + " 2>&1",
                                   &output),
                  0)
            << output;
        // Byte equality, and not just a successful exit, shows that openssl recovered the same
        // PrivateKeyInfo that went in.
        EXPECT_EQ(*test::ReadFile(out), plain);
    }
}

TEST_F(OpensslKeys, OpensslProtectedKeysOpenToTheSameKey) {
    Run("openssl pkcs8 -topk8 -v1 PBE-SHA1-3DES -passout pass:secret -in ec.pem -outform DER "
        "-out ec_v1.p8");
    // The prf is named on purpose. openssl's default for -v2 is hmacWithSHA256, which the library
    // refuses, as a later test shows.
    Run("openssl pkcs8 -topk8 -v2 des3 -v2prf hmacWithSHA1 -iter 3000 -passout pass:secret -in "
        "ec.pem -outform DER -out ec_des3.p8");
    struct Row {
        const char* file;
        const char* plain;
        const char* algorithm;
    };
    const Row rows[] = {
        {"rsa_des3.p8", "rsa.p8", kOidPbes2},
        {"ec_des3.p8", "ec.p8", kOidPbes2},
        {"ec_v1.p8", "ec.p8", kOidPbeSha1TripleDes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const Bytes file = files_->Read(row.file);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(DecodeInto(key.Get(), file), QMK_OK);
        // Written back without being opened, the object must reproduce openssl's bytes, its choice
        // of iteration count and parameters included.
        EXPECT_EQ(DerOf(key.Get()), file);
        EXPECT_EQ(AlgorithmOID(key.Get()), row.algorithm);
        uint32_t rc = 0;
        EXPECT_EQ(Opened(key.Get(), "secret", &rc), files_->Read(row.plain));
        EXPECT_EQ(rc, QMK_OK);
        // Differs from the right password in one letter's case, so a comparison or conversion that
        // folded case would be caught.
        Opened(key.Get(), "Secret", &rc);
        EXPECT_NE(rc, QMK_OK);
    }
}

TEST_F(OpensslKeys, ShroudedBagOfAnOpensslPFXOpens) {
    // The key bag of `openssl pkcs12 -keypbe PBE-SHA1-3DES`: in the id-data
    // ContentInfo, whose octets hold the SafeContents.
    Owned<structures::PKCS12PFX> pfx;
    // The way to the key leads through two encodings. The PFX gives the id-data ContentInfo, whose
    // content is an OCTET STRING; its octets are DER again and are decoded separately as
    // SafeContents.
    ASSERT_EQ(test::DecodeAll(pfx->Value(), files_->Read("des3.p12")), QMK_OK);
    Ref<ICMSContentInfo> data;
    ASSERT_EQ(pfx->GetContentInfoByType("1.2.840.113549.1.7.1", 0, data.Out()), QMK_OK);
    Ref<asn1::ASN1OctetString> octets;
    ASSERT_EQ(data->GetContentAs(asn1::FactoryOf<asn1::ASN1OctetString>(), 0,
                                 QMK_IID_IASN1OctetString, octets.Out()),
              QMK_OK);
    Owned<structures::PKCS12SafeContents> safe;
    ASSERT_EQ(test::DecodeAll(safe->Value(), test::BytesFrom([&](uint8_t* b, uint32_t* n) {
                                  return octets->GetValue(b, n);
                              })),
              QMK_OK);
    Ref<IPKCS12SafeBag> shrouded;
    ASSERT_EQ(safe->GetBagById("1.2.840.113549.1.12.10.1.2", 0, shrouded.Out()), QMK_OK);
    Ref<IUAEncPrivKeyInfo> key;
    // The bag stores its value untyped. Asking for it with the UAEncPrivKeyInfo factory has the
    // shrouded key parsed by the same class that opens stand-alone files.
    ASSERT_EQ(shrouded->GetBagValueAs(asn1::FactoryOf<UAEncPrivKeyInfo>(), 0,
                                      QMK_IID_IUAEncPrivKeyInfo, key.Out()),
              QMK_OK);
    Ref<IUAPrivateKeyInfo> opened;
    ASSERT_EQ(key->Decrypt("secret", opened.Out()), QMK_OK);
    EXPECT_EQ(DerOf(opened.Get()), files_->Read("ec.p8"));
}

TEST_F(OpensslKeys, PBES2WithAnotherCipherOrPrfIsRefused) {
    // openssl's aes-256-cbc file, and -v2 des3 with its default prf
    // (hmacWithSHA256), which the national PBKDF2 form does not read.
    Run("openssl pkcs8 -topk8 -v2 des3 -passout pass:secret -in ec.pem -outform DER -out "
        "ec_sha256.p8");
    struct Row {
        const char* file;
        uint32_t decrypt;
    };
    for (const Row& row : {Row{"ec_aes.p8", QMK_E_ENCODING}, Row{"ec_sha256.p8", QMK_E_ENCODING}}) {
        SCOPED_TRACE(row.file);
        Owned<UAEncPrivKeyInfo> key;
        // Decoding succeeds for both files, since the cipher and prf sit inside the algorithm
        // parameters and are looked at only on opening. Refusal is therefore expected from Decrypt
        // and DecryptPBES2Raw.
        ASSERT_EQ(DecodeInto(key.Get(), files_->Read(row.file)), QMK_OK);
        StartRecording();
        uint32_t rc = 0;
        Opened(key.Get(), "secret", &rc);
        EXPECT_EQ(rc, row.decrypt);
        Ref<IUAPrivateKeyInfo> opened;
        EXPECT_EQ(key->DecryptPBES2Raw(reinterpret_cast<const uint8_t*>("secret"), 6, opened.Out()),
                  row.decrypt);
        // Neither attempt may reach the derivation: an unsupported cipher or prf has to be noticed
        // before the password is put to work.
        EXPECT_TRUE(intl_->Log().CallsOf(islot::kDerivePBKDF2Key).empty());
    }
}

// ---- the two reading-only schemes ----

// SHA-1 through OpenSSL: the reference for the key-protector scheme.
Bytes Sha1(const Bytes& a, const Bytes& b) {
    // Hashes two pieces as one message, which is the shape needed by both uses in the key
    // protector: password with the last digest, and password with the key.
    Bytes out(20);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    EVP_DigestUpdate(ctx, a.data(), a.size());
    EVP_DigestUpdate(ctx, b.data(), b.size());
    EVP_DigestFinal_ex(ctx, out.data(), nullptr);
    EVP_MD_CTX_free(ctx);
    return out;
}

// salt || key XOR the SHA-1 stream || SHA-1(password || key).
Bytes KeyProtectorData(const Bytes& password, const Bytes& salt, const Bytes& key) {
    // The digest chain starts from the salt, and each round hashes the password with the previous
    // digest to mask up to 20 key bytes. A key of 45 bytes takes three rounds, the last using 5
    // bytes of its digest, and gives 20 + 45 + 20 = 85 bytes. An empty key takes no round and
    // gives 40.
    Bytes out = salt, digest = salt;
    for (size_t done = 0; done < key.size(); done += 20) {
        digest = Sha1(password, digest);
        for (size_t i = 0; i < 20 && done + i < key.size(); ++i)
            out.push_back(key[done + i] ^ digest[i]);
    }
    const Bytes check = Sha1(password, key);
    out.insert(out.end(), check.begin(), check.end());
    return out;
}

// The algorithm must already be complete DER. It is not wrapped here, so a test can put something
// other than a SEQUENCE in its place, such as the bare NULL of the single-hash scheme.
Bytes EncPrivKeyDer(const Bytes& algorithm, const Bytes& data) {
    return Tlv(0x30, Cat({algorithm, Tlv(0x04, data)}));
}

// `plain` under the key protector with kPassword.
Bytes KeyProtectorFile(const Bytes& plain) {
    return EncPrivKeyDer(Tlv(0x30, OidDer(kOidKeyProtector)),
                         KeyProtectorData(kPasswordBmp, Bytes(20, 0x3C), plain));
}

// `plain` under the single-hash scheme with kPassword: K = GOST 34.311 of
// the UTF-8 password, GOST 28147 feedback mode under a zero IV (the
// provider's S-boxes 3 and 2, here both the default one).
Bytes SingleHashFile(IUACSP* csp, const Bytes& plain, const Bytes& algorithm) {
    const uint8_t* sbox = testing::NationalProvider::DefaultSBox();
    uint8_t k[32] = {};
    const uint8_t zero32[32] = {};
    EXPECT_EQ(csp->Hash(kPasswordUtf8.data(), static_cast<uint32_t>(kPasswordUtf8.size()), sbox,
                        zero32, k),
              QMK_OK);
    // Encrypt2 works in place, so the plaintext is copied first and the same vector then holds the
    // ciphertext that goes into the file.
    Bytes data = plain;
    uint8_t iv[8] = {};
    EXPECT_EQ(csp->Encrypt2(data.data(), static_cast<uint32_t>(data.size()), sbox, k, iv, 0, 0),
              QMK_OK);
    return EncPrivKeyDer(algorithm, data);
}

// `plain` under the national KDP with the provider key `handle` and the
// default S-box of the national standard.
Bytes ProviderKeyFile(IUACSP* csp, uint64_t handle, const Bytes& plain) {
    Bytes data = plain;
    uint8_t value4[4] = {}, kdp[8] = {};
    uint32_t kdpLength = 0;
    const uint8_t zero32[32] = {};
    // Enciphers data in place and fills value4 and kdp, which are then stored as the algorithm's
    // parameters. The S-box is not among them, so whoever opens the file has to supply the same
    // one.
    EXPECT_EQ(csp->EncryptKDP(data.data(), static_cast<uint32_t>(data.size()),
                              testing::NationalProvider::DefaultSBox(), zero32, value4, kdp,
                              &kdpLength, handle, nullptr),
              QMK_OK);
    Owned<UAGOST28147KDPParams> params;
    EXPECT_EQ(params->Set(value4, kdp, kdpLength), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    EXPECT_EQ(MakeAlgorithmWith(kOidKeyProtection, params->Value(), &algorithm), QMK_OK);
    Ref<IASN1Type> asn1;
    EXPECT_EQ(asn1.Query(algorithm.Get(), QMK_IID_IASN1Type), QMK_OK);
    return EncPrivKeyDer(test::EncodeBytes(asn1.Get()), data);
}

TEST_F(EncPrivKeyTest, KeyProtectorDataOpens) {
    Ref<UAPrivateKeyInfo> container = ContainerOf(kOidRsaEncryption);
    const Bytes plain = DerOf(container.Get());
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(DecodeInto(key.Get(), KeyProtectorFile(plain)), QMK_OK);
    StartRecording();
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), kPassword, &rc), plain);
    // One SHA-1 of the password and the last digest per 20 bytes, then the check.
    std::vector<int> perHash = {islot::kHashInit, islot::kHashUpdate, islot::kHashUpdate,
                                islot::kHashFinal};
    std::vector<int> expected;
    // The key is covered in steps of 20 bytes rounded up, plus one hash for the check. A container
    // of 45 bytes would need 3 + 1 = 4 hashes, that is 16 provider calls.
    for (size_t i = 0; i < (plain.size() + 19) / 20 + 1; ++i)
        expected.insert(expected.end(), perHash.begin(), perHash.end());
    EXPECT_EQ(intl_->Log().SlotSequence(), expected);
    EXPECT_EQ(intl_->Log().CallsOf(islot::kHashUpdate)[0]->buffers[0], kPasswordBmp);

    // A wrong password fails the check; a failing hash is closed.
    Opened(key.Get(), "x", &rc);
    EXPECT_EQ(rc, QMK_E_PROVIDER);
    // Fails an update in the middle of a hash, when HashInit has already opened a state.
    // OpenStates returning 0 shows that the error path closes it as well.
    intl_->Log().FailCall(islot::kHashUpdate, 2, 1);
    Opened(key.Get(), kPassword, &rc);
    EXPECT_EQ(rc, QMK_E_PROVIDER);
    EXPECT_EQ(intl_->OpenStates(), 0u);
}

TEST_F(EncPrivKeyTest, KeyProtectorLengthsAtTheEdge) {
    const Bytes algorithm = Tlv(0x30, OidDer(kOidKeyProtector));
    const Bytes salt(20, 0x11);
    struct Row {
        const char* name;
        Bytes data;
        uint32_t expected;
    };
    // With an empty key the data is just salt and check, 20 + 20 bytes, the shortest form that can
    // be split. The 39-byte row falls one short of it.
    Bytes badCheck = KeyProtectorData(kPasswordBmp, salt, {});
    // Flips a single bit in the last byte of the check, so this row differs from the passing one
    // in nothing but the digest comparison.
    badCheck.back() ^= 1;
    const Row rows[] = {
        {"39 bytes", Bytes(39, 0), QMK_E_HEADER},
        {"empty", {}, QMK_E_HEADER},
        // 40 bytes: an empty key whose check is SHA-1 of the password; the
        // check passes and the empty plaintext is no container.
        {"40 bytes, right check", KeyProtectorData(kPasswordBmp, salt, {}), QMK_E_HEADER},
        {"40 bytes, wrong check", badCheck, QMK_E_PROVIDER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(DecodeInto(key.Get(), EncPrivKeyDer(algorithm, row.data)), QMK_OK);
        uint32_t rc = 0;
        Opened(key.Get(), kPassword, &rc);
        EXPECT_EQ(rc, row.expected);
    }
    // Tests the reference data itself: for an empty key the check is the SHA-1 of the password
    // alone. It reads rows[2], so that row must keep its place in the table.
    EXPECT_EQ(Sha1(kPasswordBmp, {}), Bytes(rows[2].data.end() - 20, rows[2].data.end()));
}

TEST_F(EncPrivKeyTest, SingleHashSchemeOpensUnderANullAlgorithmToo) {
    Ref<UAPrivateKeyInfo> container = ContainerOf(kDSTUSignPolynomial);
    const Bytes plain = DerOf(container.Get());
    struct Row {
        const char* name;
        Bytes algorithm;
    };
    const Row rows[] = {
        {"identifier", Tlv(0x30, OidDer(kOidKeyProtectionDecryptOnly))},
        {"bare NULL", {0x05, 0x00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        // Built with direct provider calls before StartRecording, so those calls stay out of the
        // sequence checked below.
        const Bytes der = SingleHashFile(national_->Csp(), plain, row.algorithm);
        ASSERT_EQ(DecodeInto(key.Get(), der), QMK_OK);
        EXPECT_EQ(DerOf(key.Get()), der);
        // A bare NULL is reported under the scheme's identifier but, as the comparison above
        // shows, is still written back as NULL. Callers see one identifier for both spellings
        // while the file's bytes are preserved.
        EXPECT_EQ(AlgorithmOID(key.Get()), kOidKeyProtectionDecryptOnly);
        StartRecording();
        uint32_t rc = 0;
        EXPECT_EQ(Opened(key.Get(), kPassword, &rc), plain);
        EXPECT_EQ(national_->Log().SlotSequence(),
                  (std::vector<int>{nslot::kHash, nslot::kDecrypt2}));
        // Two boxes are requested, number 3 and then number 2, even though this provider answers
        // both with the same table. Checking the numbers catches a mix-up that the opened
        // plaintext would not reveal.
        const auto sboxes = national_->Log().CallsOf(nslot::kGetDefaultSBox, kSecond);
        ASSERT_EQ(sboxes.size(), 2u);
        EXPECT_EQ(sboxes[0]->scalars[0], 3u);
        EXPECT_EQ(sboxes[1]->scalars[0], 2u);
        EXPECT_EQ(national_->Log().LastCallOf(nslot::kDecrypt2)->buffers[3], Bytes(8, 0));
    }
}

TEST_F(EncPrivKeyTest, ProviderKeyOpensTheNationalKDPWithTheBuiltInSBox) {
    Ref<UAPrivateKeyInfo> container = ContainerOf(kDSTUSignPolynomial);
    const Bytes plain = DerOf(container.Get());
    const uint8_t secret[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint64_t handle = national_->AddProviderKey(secret);
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(DecodeInto(key.Get(), ProviderKeyFile(national_->Csp(), handle, plain)), QMK_OK);

    // The answered S-box differs: the library passes its own.
    const Bytes other(64, 0x21);
    // From here on the provider would answer with a table that cannot open this file. Success,
    // together with an empty second-interface log, shows that the library does not ask and passes
    // its built-in table.
    national_->SetAnsweredSBox(other.data());
    StartRecording();
    Ref<IUAPrivateKeyInfo> opened;
    ASSERT_EQ(key->DecryptWithKey(handle, opened.Out()), QMK_OK);
    EXPECT_EQ(DerOf(opened.Get()), plain);
    EXPECT_EQ(national_->Log().SlotSequence(), std::vector<int>{nslot::kDecryptKDP});
    EXPECT_TRUE(national_->Log().SlotSequence(kSecond).empty());
    const testing::ProviderCall* call = national_->Log().LastCallOf(nslot::kDecryptKDP);
    EXPECT_EQ(call->scalars[2], handle);
    EXPECT_EQ(call->buffers[1], Bytes(testing::NationalProvider::DefaultSBox(),
                                      testing::NationalProvider::DefaultSBox() + 64));

    Ref<IUAPrivateKeyInfo> refused;
    // No key was added under this number, so the provider refuses it. The scheme is right, which
    // is why the code is QMK_E_PROVIDER and not the QMK_E_ENCODING expected further down.
    EXPECT_EQ(key->DecryptWithKey(handle + 100, refused.Out()), QMK_E_PROVIDER);
    EXPECT_EQ(refused.Get(), nullptr);
    // Only the national KDP opens with a provider key.
    Ref<UAPrivateKeyInfo> rsa = ContainerOf(kOidRsaEncryption);
    // Replaces the national KDP data by PKCS #12 data in the same object. The handle is still
    // valid, so the refusal that follows rests on the algorithm alone.
    ASSERT_EQ(key->Encrypt(rsa.Get(), kPassword), QMK_OK);
    EXPECT_EQ(key->DecryptWithKey(handle, refused.Out()), QMK_E_ENCODING);
}

TEST_F(EncPrivKeyTest, ProviderCallOrderOfEveryScheme) {
    Ref<UAPrivateKeyInfo> containers[4];
    for (int i = 0; i < 4; ++i) containers[i] = ContainerFor(kProtecting[i]);
    const Bytes plain = DerOf(containers[3].Get());
    const uint8_t secret[32] = {9, 8, 7};
    const uint64_t handle = national_->AddProviderKey(secret);
    using Step = std::function<uint32_t(UAEncPrivKeyInfo*)>;
    // i is captured by value because the returned step runs after protect has returned; a
    // reference to the parameter would dangle. The containers are captured by reference and live
    // until the end of the test.
    auto protect = [&](int i) -> Step {
        return [&, i](UAEncPrivKeyInfo* key) {
            const uint32_t rc = key->SetMode(kProtecting[i].mode);
            return rc != QMK_OK ? rc : key->Encrypt(containers[i].Get(), kPassword);
        };
    };
    // Keeps a copy of the DER inside the step, because the files are temporaries made while the
    // table is being built.
    auto decode = [](Bytes der) -> Step {
        return [der](UAEncPrivKeyInfo* key) { return DecodeInto(key, der); };
    };
    const Step open = [](UAEncPrivKeyInfo* key) {
        Ref<IUAPrivateKeyInfo> out;
        return key->Decrypt(kPassword, out.Out());
    };
    const Step nothing = [](UAEncPrivKeyInfo*) { return QMK_OK; };
    // The key protector hashes the password with the last digest per 20
    // bytes of key, then the password with the key for the check.
    const std::vector<int> perHash = {islot::kHashInit, islot::kHashUpdate, islot::kHashUpdate,
                                      islot::kHashFinal};
    std::vector<int> keyProtector;
    for (size_t i = 0; i < (plain.size() + 19) / 20 + 1; ++i)
        keyProtector.insert(keyProtector.end(), perHash.begin(), perHash.end());
    const int cap = nslot::kQueryCapability;  // 8, then the guard's 13
    // prepare brings the object into the state needed and goes unrecorded; act alone is compared.
    // The three logs are separate, so a row fixes the order of calls within each interface but
    // says nothing about the order between them.
    struct Row {
        const char* name;
        Step prepare, act;  // act is recorded
        std::vector<int> nationalMain, nationalSecond, intlMain;
    };
    const Row rows[] = {
        {"1 national KDP protect",
         nothing,
         protect(0),
         Repeated({{nslot::kHash, 10000}, {nslot::kEncryptKDP, 1}}),
         {nslot::kGetDefaultSBox},
         {}},
        {"1 national KDP open",
         protect(0),
         open,
         Repeated({{nslot::kHash, 10000}, {nslot::kDecryptKDP, 1}}),
         {nslot::kGetDefaultSBox},
         {}},
        {"1 national KDP, provider key",
         decode(ProviderKeyFile(national_->Csp(), handle, plain)),
         [handle](UAEncPrivKeyInfo* key) {
             Ref<IUAPrivateKeyInfo> out;
             return key->DecryptWithKey(handle, out.Out());
         },
         {nslot::kDecryptKDP},
         {},
         {}},
        {"2 PBES2 national protect",
         nothing,
         protect(1),
         {cap, cap, nslot::kDerivePBKDF2Key, nslot::kEncrypt2},
         {nslot::kGetDefaultSBox},
         {}},
        {"2 PBES2 national open",
         protect(1),
         open,
         {cap, cap, nslot::kDerivePBKDF2Key, nslot::kDecrypt2},
         {nslot::kGetDefaultSBox},
         {}},
        {"3 PBES2 Triple-DES protect",
         nothing,
         protect(2),
         {},
         {},
         {islot::kQueryCapability, islot::kDerivePBKDF2Key, islot::kGenerateRandom,
          islot::kEncryptTDES}},
        {"3 PBES2 Triple-DES open",
         protect(2),
         open,
         {},
         {},
         {islot::kQueryCapability, islot::kDerivePBKDF2Key, islot::kDecryptTDES}},
        {"4 PKCS #12 Triple-DES protect",
         nothing,
         protect(3),
         {},
         {},
         {islot::kQueryCapability, islot::kEncryptPKCS12TDES}},
        {"4 PKCS #12 Triple-DES open",
         protect(3),
         open,
         {},
         {},
         {islot::kQueryCapability, islot::kDecryptPKCS12TDES}},
        {"5 key protector open", decode(KeyProtectorFile(plain)), open, {}, {}, keyProtector},
        {"6 national single hash open",
         decode(SingleHashFile(national_->Csp(), plain, {0x05, 0x00})),
         open,
         {nslot::kHash, nslot::kDecrypt2},
         {nslot::kGetDefaultSBox, nslot::kGetDefaultSBox},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(row.prepare(key.Get()), QMK_OK);
        // Placed between the two steps, it also drops the calls made while building the files for
        // the table.
        StartRecording();
        ASSERT_EQ(row.act(key.Get()), QMK_OK);
        EXPECT_EQ(national_->Log().SlotSequence(), row.nationalMain);
        EXPECT_EQ(national_->Log().SlotSequence(kSecond), row.nationalSecond);
        EXPECT_EQ(intl_->Log().SlotSequence(), row.intlMain);
    }
    // Checked once after all rows: no scheme may leave a hash state open in either provider.
    EXPECT_EQ(national_->OpenStates(), 0u);
    EXPECT_EQ(intl_->OpenStates(), 0u);
}

TEST_F(EncPrivKeyTest, NationalPBES2WithoutADKEDeciphersUnderTheDefaultSBox) {
    Ref<UAPrivateKeyInfo> container = ContainerFor(kProtecting[1]);
    Owned<UAEncPrivKeyInfo> key;
    ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(key->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IUAPBES2Params> params;
    ASSERT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                         QMK_IID_IUAPBES2Params, params.Out()),
              QMK_OK);
    // The file is rebuilt around the existing ciphertext, so salt, iteration count and IV have to
    // be the ones the key was protected with. The S-box is read as well, since the call returns
    // it, but is deliberately not written again.
    uint8_t salt[32] = {}, iv[8] = {}, sbox[64] = {};
    int32_t saltLength = 0, iterations = 0;
    ASSERT_EQ(params->GetGOSTParams(salt, &saltLength, &iterations, iv, sbox), QMK_OK);
    // The same parameters written without the DKE.
    const Bytes prf = Tlv(0x30, Cat({OidDer(kOidHmacGost34311), Bytes{0x05, 0x00}}));
    const Bytes kdf =
        Tlv(0x30, Cat({OidDer(kOidPbkdf2), Tlv(0x30, Cat({Tlv(0x04, Bytes(salt, salt + saltLength)),
                                                          IntegerDer(iterations), prf}))}));
    // The cipher parameters normally hold the IV and a 64-byte S-box. Here the SEQUENCE ends after
    // the IV. The data still opens because it was protected under the default S-box.
    const Bytes cipher =
        Tlv(0x30, Cat({OidDer(kOidGost28147Pbes2), Tlv(0x30, Tlv(0x04, Bytes(iv, iv + 8)))}));
    const Bytes withoutDke =
        EncPrivKeyDer(Tlv(0x30, Cat({OidDer(kOidPbes2), Tlv(0x30, Cat({kdf, cipher}))})),
                      EncryptedData(key.Get()));
    Owned<UAEncPrivKeyInfo> read;
    ASSERT_EQ(DecodeInto(read.Get(), withoutDke), QMK_OK);
    StartRecording();
    uint32_t rc = 0;
    EXPECT_EQ(Opened(read.Get(), kPassword, &rc), DerOf(container.Get()));
    EXPECT_EQ(rc, QMK_OK);
    // One default S-box for the cipher, one for the derivation.
    EXPECT_EQ(national_->Log().CallsOf(nslot::kGetDefaultSBox, kSecond).size(), 2u);
}

// ---- bounds on what a file asks for ----

// An EncryptedPrivateKeyInfo under PBES2 Triple-DES, national PBES2 or
// PKCS #12 Triple-DES with `count` iterations and a salt of `saltBytes`.
Bytes PBES2TripleDESFile(int64_t count, size_t saltBytes, size_t ivBytes = 8) {
    // Written by hand because the library would not produce such counts and salts itself. No prf
    // is given, which by the standard means HMAC with SHA-1.
    const Bytes kdf =
        Tlv(0x30, Cat({OidDer(kOidPbkdf2),
                       Tlv(0x30, Cat({Tlv(0x04, Bytes(saltBytes, 7)), IntegerDer(count)}))}));
    const Bytes cipher = Tlv(0x30, Cat({OidDer(kOidDesEde3Cbc), Tlv(0x04, Bytes(ivBytes, 1))}));
    const Bytes algorithm = Tlv(0x30, Cat({OidDer(kOidPbes2), Tlv(0x30, Cat({kdf, cipher}))}));
    // The ciphertext is filler, so such a file never opens to a key. The tests using it look at
    // the returned code and at which provider calls were made.
    return EncPrivKeyDer(algorithm, Bytes(16, 0xEE));
}
// Unlike the Triple-DES form it names its prf, and its cipher parameters are a SEQUENCE of the IV
// and a 64-byte S-box instead of a bare IV. The defaults fit a valid file, so a test changes just
// the value it is about.
Bytes PBES2NationalFile(int64_t count, size_t saltBytes, size_t ivBytes = 8) {
    const Bytes prf = Tlv(0x30, Cat({OidDer(kOidHmacGost34311), Bytes{0x05, 0x00}}));
    const Bytes kdf =
        Tlv(0x30, Cat({OidDer(kOidPbkdf2),
                       Tlv(0x30, Cat({Tlv(0x04, Bytes(saltBytes, 7)), IntegerDer(count), prf}))}));
    const Bytes cipher = Tlv(
        0x30, Cat({OidDer(kOidGost28147Pbes2),
                   Tlv(0x30, Cat({Tlv(0x04, Bytes(ivBytes, 1)), Tlv(0x04, Bytes(64, 0x5A))}))}));
    const Bytes algorithm = Tlv(0x30, Cat({OidDer(kOidPbes2), Tlv(0x30, Cat({kdf, cipher}))}));
    return EncPrivKeyDer(algorithm, Bytes(16, 0xEE));
}
// PKCS #12 parameters are just salt and count, without a separate KDF or IV. The count is 64 bits
// wide here so that values like 2^40, too large for a 32-bit integer, can be written.
Bytes PKCS12File(int64_t count, size_t saltBytes) {
    const Bytes algorithm =
        Tlv(0x30, Cat({OidDer(kOidPbeSha1TripleDes),
                       Tlv(0x30, Cat({Tlv(0x04, Bytes(saltBytes, 7)), IntegerDer(count)}))}));
    return EncPrivKeyDer(algorithm, Bytes(16, 0xEE));
}

TEST_F(EncPrivKeyTest, IterationCountsAndSaltsOfAFileAreBoundedBeforeAnyDerivation) {
    struct Row {
        const char* name;
        Bytes file;
        uint32_t expected;
    };
    // Counts outside 1 to 10,000,000 are refused, and so are salts above 32 bytes for PBES2 and
    // above 64 for PKCS #12. A wrong IV length gives QMK_E_SIZE where the others give
    // QMK_E_ENCODING. The limit on the count matters because the file chooses it and the opener
    // pays for the work.
    const Row rows[] = {
        {"PBES2 Triple-DES, 2^31-1", PBES2TripleDESFile(0x7FFFFFFF, 8), QMK_E_ENCODING},
        {"PBES2 Triple-DES, 10,000,001", PBES2TripleDESFile(10000001, 8), QMK_E_ENCODING},
        {"PBES2 Triple-DES, 0", PBES2TripleDESFile(0, 8), QMK_E_ENCODING},
        {"PBES2 Triple-DES, 33-byte salt", PBES2TripleDESFile(1000, 33), QMK_E_ENCODING},
        {"national PBES2, 2^31-1", PBES2NationalFile(0x7FFFFFFF, 32), QMK_E_ENCODING},
        {"national PBES2, -1", PBES2NationalFile(-1, 32), QMK_E_ENCODING},
        {"PKCS #12, 2^31-1", PKCS12File(0x7FFFFFFF, 8), QMK_E_ENCODING},
        {"PKCS #12, 10,000,001", PKCS12File(10000001, 8), QMK_E_ENCODING},
        {"PKCS #12, 0", PKCS12File(0, 8), QMK_E_ENCODING},
        {"PKCS #12, -5", PKCS12File(-5, 8), QMK_E_ENCODING},
        {"PKCS #12, 2^40", PKCS12File(int64_t{1} << 40, 8), QMK_E_ENCODING},
        {"PKCS #12, 65-byte salt", PKCS12File(2048, 65), QMK_E_ENCODING},
        {"PBES2 Triple-DES, 16-byte IV", PBES2TripleDESFile(1000, 8, 16), QMK_E_SIZE},
        {"national PBES2, 9-byte IV", PBES2NationalFile(1000, 32, 9), QMK_E_SIZE},
        {"national PBES2, 7-byte salt", PBES2NationalFile(1000, 7), QMK_E_ENCODING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        // Decoding accepts all these files; the bounds are applied when the key is opened. Code
        // that merely lists or rewrites a file is not affected by them.
        ASSERT_EQ(DecodeInto(key.Get(), row.file), QMK_OK);
        StartRecording();
        uint32_t rc = 0;
        Opened(key.Get(), kPassword, &rc);
        EXPECT_EQ(rc, row.expected);
        // The derivation calls of both providers are checked for every row, so a refusal that came
        // only after the costly step would fail here even with the right code.
        EXPECT_TRUE(national_->Log().CallsOf(nslot::kDerivePBKDF2Key).empty());
        EXPECT_TRUE(national_->Log().CallsOf(nslot::kDerivePBKDF2KeyWithContext).empty());
        EXPECT_TRUE(intl_->Log().CallsOf(islot::kDerivePBKDF2Key).empty());
        EXPECT_TRUE(intl_->Log().CallsOf(islot::kDecryptPKCS12TDES).empty());
    }
}

TEST_F(EncPrivKeyTest, IterationCountsAtTheBoundsReachTheProvider) {
    // 1 and 10,000,000 are taken; the (failed) provider call shows it.
    struct Row {
        const char* name;
        Bytes file;
        int slot;
    };
    // These values lie exactly on the limits refused one step further in the test above:
    // 10,000,000 against 10,000,001, 1 against 0, and a salt of 64 bytes against 65.
    const Row rows[] = {
        {"PBES2 Triple-DES, 10,000,000", PBES2TripleDESFile(10000000, 8), islot::kDerivePBKDF2Key},
        {"PBES2 Triple-DES, 1", PBES2TripleDESFile(1, 8), islot::kDerivePBKDF2Key},
        {"PKCS #12, 10,000,000", PKCS12File(10000000, 8), islot::kDecryptPKCS12TDES},
        {"PKCS #12, 1 and a 64-byte salt", PKCS12File(1, 64), islot::kDecryptPKCS12TDES},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(DecodeInto(key.Get(), row.file), QMK_OK);
        // Making the call fail spares the test ten million iterations. It also tells the two
        // outcomes apart: QMK_E_PROVIDER means the bounds let the file through, where a refusal
        // would have given QMK_E_ENCODING.
        intl_->Log().FailCall(row.slot, 1, 3);
        uint32_t rc = 0;
        Opened(key.Get(), kPassword, &rc);
        EXPECT_EQ(rc, QMK_E_PROVIDER);
        intl_->Log().ClearFailures();
    }
}

TEST_F(EncPrivKeyTest, UnknownAlgorithmsAreRefused) {
    struct Row {
        const char* name;
        Bytes algorithm;
    };
    // The second row is a shortened form of an accepted identifier, so a comparison by prefix
    // would be caught. The third is a close neighbour of the accepted PKCS #12 identifier and
    // differs from it in the last number.
    const Row rows[] = {
        {"sha1WithRSA", Tlv(0x30, OidDer(kOidSha1WithRsa))},
        {"a prefix of the KDP identifier", Tlv(0x30, OidDer("1.3.6.1.4.1.19398.1.1.1"))},
        {"pbeWithSHAAnd40BitRC2-CBC", Tlv(0x30, OidDer("1.2.840.113549.1.12.1.6"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(DecodeInto(key.Get(), EncPrivKeyDer(row.algorithm, Bytes(16, 1))), QMK_OK);
        uint32_t rc = 0;
        Opened(key.Get(), kPassword, &rc);
        EXPECT_EQ(rc, QMK_E_ENCODING);
        Ref<IUAPrivateKeyInfo> out;
        EXPECT_EQ(key->DecryptWithKey(1, out.Out()), QMK_E_ENCODING);
        // Null with length 0 is passed on purpose. The algorithm is judged before the password, so
        // the answer is QMK_E_ENCODING and not a complaint about the argument.
        EXPECT_EQ(key->DecryptPBES2Raw(nullptr, 0, out.Out()), QMK_E_ENCODING);
        EXPECT_EQ(key->DecryptPKCS12Raw(nullptr, 0, out.Out()), QMK_E_ENCODING);
    }
}

// ---- long passwords tried with their terminating zero ----

TEST_F(EncPrivKeyTest, LongUtf8PasswordsAreTriedOnceMoreWithTheirZero) {
    // Other software hashed the zero along: protected here with the raw
    // slot and the zero, opened with the text. Below the HMAC block size
    // (64 bytes for SHA-1, 32 for GOST 34.311) the zero changes no key, so
    // a shorter password is derived once only.
    struct Row {
        const char* name;
        const char* mainKey;
        size_t length;
        bool national;
        size_t derivationsWhenWrong;
    };
    // HMAC pads a short key with zeros and hashes one longer than its block. With SHA-1, 63 bytes
    // and a zero make 64 and pad to the same block, so a second try would be pointless. 64 bytes
    // and a zero make 65, which is hashed to another key, so two derivations are expected. GOST
    // 34.311 behaves alike around 32.
    const Row rows[] = {
        {"Triple-DES, 64 bytes", kOidRsaEncryption, 64, false, 2},
        {"Triple-DES, 63 bytes", kOidRsaEncryption, 63, false, 1},
        {"national, 32 bytes", kDSTUSignPolynomial, 32, true, 2},
        {"national, 31 bytes", kDSTUSignPolynomial, 31, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text(row.length, 'p');
        Bytes withZero(text.begin(), text.end());
        withZero.push_back(0);
        Ref<UAPrivateKeyInfo> container = ContainerOf(row.mainKey);
        Owned<UAEncPrivKeyInfo> key;
        ASSERT_EQ(key->EncryptPBES2Raw(container.Get(), withZero.data(),
                                       static_cast<uint32_t>(withZero.size())),
                  QMK_OK);
        uint32_t rc = 0;
        // The 64- and 32-byte rows succeed on the second try. The shorter ones already open on the
        // first, because the zero they were protected with disappears in the padding.
        EXPECT_EQ(Opened(key.Get(), text.c_str(), &rc), DerOf(container.Get()));
        EXPECT_EQ(rc, QMK_OK);

        StartRecording();
        const std::string wrong(row.length, 'q');
        Opened(key.Get(), wrong.c_str(), &rc);
        EXPECT_NE(rc, QMK_OK);
        const auto derivations = row.national ? national_->Log().CallsOf(nslot::kDerivePBKDF2Key)
                                              : intl_->Log().CallsOf(islot::kDerivePBKDF2Key);
        ASSERT_EQ(derivations.size(), row.derivationsWhenWrong);
        if (row.derivationsWhenWrong == 2) {
            // The second attempt has to be the same wrong text with exactly one zero byte
            // appended, not a repetition of the first.
            Bytes second(wrong.begin(), wrong.end());
            second.push_back(0);
            EXPECT_EQ(derivations[1]->buffers[0], second);
        }
    }
}

// ---- the national derivations against openssl's GOST provider ----

TEST_F(EncPrivKeyTest, NationalPBES2KeyIsOpensslsPBKDF2OverGost) {
    if (test::RunCommand("openssl list -digest-algorithms -provider gostprov 2>/dev/null | grep -q "
                         "md_gost94") != 0)
        GTEST_SKIP() << "the GOST provider for OpenSSL (libengine-gost-openssl) is not installed";
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    // Under the engine's S-box, which the GOST provider's md_gost94 uses.
    std::optional<test::SBox> sbox = test::SBoxFromVectors("engine");
    ASSERT_TRUE(sbox);
    // Set before protecting, so that the library derives under the table that openssl's md_gost94
    // uses. With different S-boxes the two results could not agree.
    national_->SetAnsweredSBox(sbox->data());
    Ref<UAPrivateKeyInfo> container = ContainerOf(kDSTUSignPolynomial);
    Owned<UAEncPrivKeyInfo> key;
    StartRecording();
    ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
    const testing::ProviderCall* encrypt = national_->Log().LastCallOf(nslot::kEncrypt2);
    ASSERT_NE(encrypt, nullptr);
    // The third recorded buffer of Encrypt2 is the cipher key, that is, the output of the PBKDF2
    // derivation. Reading it from the log avoids having to expose it through the interface.
    const Bytes derived = encrypt->buffers[2];

    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(key->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    Ref<IUAPBES2Params> params;
    ASSERT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<UAPBES2Params>(), 0,
                                         QMK_IID_IUAPBES2Params, params.Out()),
              QMK_OK);
    uint8_t salt[32] = {}, iv[8] = {}, cipherSBox[64] = {};
    int32_t saltLength = 0, iterations = 0;
    ASSERT_EQ(params->GetGOSTParams(salt, &saltLength, &iterations, iv, cipherSBox), QMK_OK);
    // The openssl command below has the 32-byte salt and the count of 10,000 written into it, so
    // both are confirmed here before its result is compared.
    EXPECT_EQ(saltLength, 32);
    EXPECT_EQ(iterations, 10000);
    std::string output;
    ASSERT_EQ(test::RunCommand("openssl kdf -provider gostprov -provider default -keylen 32 "
                               "-kdfopt digest:md_gost94 -kdfopt hexpass:" +
                                   test::ToHex(kPasswordUtf8) +
                                   " -kdfopt iter:10000 -kdfopt "
                                   "hexsalt:" +
                                   test::ToHex(salt, 32) + " PBKDF2 2>&1",
                               &output),
              0)
        << output;
    // Passing openssl's output through FromHex and ToHex brings both sides to one spelling of the
    // digits.
    EXPECT_EQ(test::ToHex(derived), test::ToHex(test::FromHex(output)));
    // The stored DKE is the S-box derived under.
    EXPECT_EQ(Bytes(cipherSBox, cipherSBox + 64), Bytes(sbox->begin(), sbox->end()));
}

TEST_F(EncPrivKeyTest, NationalKDPKeyIsTenThousandGostHashesAsOpensslComputesThem) {
    // md_gost94 of OpenSSL's GOST provider, in this process.
    OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* gost = OSSL_PROVIDER_load(context, "gostprov");
    EVP_MD* md = gost != nullptr ? EVP_MD_fetch(context, "md_gost94", nullptr) : nullptr;
    if (md == nullptr) {
        // The provider may have loaded while the digest is absent, so it is unloaded only if
        // present. The context is freed in both cases before the skip leaves the test.
        if (gost != nullptr) OSSL_PROVIDER_unload(gost);
        OSSL_LIB_CTX_free(context);
        GTEST_SKIP() << "the GOST provider for OpenSSL (libengine-gost-openssl) is not installed";
    }
    auto hash = [&](const Bytes& data) {
        Bytes out(32);
        unsigned int length = 0;
        EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr), 1);
        return out;
    };
    // The first hash takes the password's code-page bytes and the loop adds 9,999 more over the
    // 32-byte digest, which makes the 10,000 calls the library is expected to make.
    Bytes expected = hash(Bytes(kPassword, kPassword + std::strlen(kPassword)));
    for (int i = 1; i < 10000; ++i) expected = hash(expected);
    // The digest goes first, then the provider, then the context that both belong to. The hash
    // lambda refers to md and must not be called after this point. Cleaning up here also means
    // that the checks below can leave the test early without leaking them.
    EVP_MD_free(md);
    OSSL_PROVIDER_unload(gost);
    OSSL_LIB_CTX_free(context);

    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::optional<test::SBox> sbox = test::SBoxFromVectors("engine");
    ASSERT_TRUE(sbox);
    national_->SetAnsweredSBox(sbox->data());
    Ref<UAPrivateKeyInfo> container = ContainerFor(kProtecting[0]);
    Owned<UAEncPrivKeyInfo> key;
    StartRecording();
    ASSERT_EQ(key->Encrypt(container.Get(), kPassword), QMK_OK);
    const testing::ProviderCall* encrypt = national_->Log().LastCallOf(nslot::kEncryptKDP);
    ASSERT_NE(encrypt, nullptr);
    // The fourth buffer of EncryptKDP is the key it was called with. Comparing hex text makes a
    // failure readable.
    EXPECT_EQ(test::ToHex(encrypt->buffers[3]), test::ToHex(expected));
    uint32_t rc = 0;
    EXPECT_EQ(Opened(key.Get(), kPassword, &rc), DerOf(container.Get()));
}

}  // namespace
}  // namespace qmk::national
