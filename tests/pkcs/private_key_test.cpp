// PrivateKeyInfo and EncryptedPrivateKeyInfo against keys written by
// `openssl pkcs8` and the national sample key: fields read as `openssl
// asn1parse` shows them, each file encoded back byte for byte, the same
// values built into openssl's bytes; then the edge cases as tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/integer.h"
#include "asn1/object_identifier.h"
#include "asn1/octet_string.h"
#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "pkcs_test_util.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/pkcs/private_key_info.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"

namespace qmk::structures {
namespace {

using test::Asn1Parse;
using test::BytesFrom;
using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::OidOf;
using test::OidOfName;
using test::ToHex;

// The caller owns the returned pointer and wraps it in a Ref at once. A new object already encodes
// as version 0 with no attribute field, so tests set just the algorithm and the key.
IPKCS8PrivateKeyInfo* NewKeyInfo() {
    return Make<PKCS8PrivateKeyInfo, IPKCS8PrivateKeyInfo>(QMK_IID_IPKCS8PrivateKeyInfo);
}

// GetPrivateKey runs twice inside BytesFrom: first with a null buffer to learn the length, then
// into a vector of that size. A failure in either pass is recorded as a test failure, not
// returned, so the caller still gets a vector.
std::vector<uint8_t> KeyOf(IPKCS8PrivateKeyInfo* info) {
    return BytesFrom([info](uint8_t* b, uint32_t* l) { return info->GetPrivateKey(b, l); });
}

// An identifier as the parameters of an algorithm (named curves).
Ref<IASN1Type> Identifier(const std::string& oid) {
    // The object is held through its general ASN.1 interface, because that is how
    // MakeAlgorithmWith takes parameters.
    Ref<IASN1Type> value;
    EXPECT_EQ(value.Create(asn1::FactoryOf<asn1::ASN1ObjectIdentifier>(), QMK_IID_IASN1Type),
              QMK_OK);
    // The downcast holds because the factory named in Create makes exactly this class. Another
    // factory there would need another cast here.
    EXPECT_EQ(static_cast<asn1::ASN1ObjectIdentifier*>(value.Get())->SetValue(oid.c_str()), QMK_OK);
    return value;
}

// One row per file of OpensslFiles. The names are turned into dotted identifiers by OidOfName, so
// a new row may also need an entry in its table.
struct KeyFile {
    const char* name;
    const char* algorithmName;  // as asn1parse prints it
    const char* curveName;      // the algorithm's parameter identifier, or null
};

// The fixture is empty and serves to carry the row; the files themselves are shared through
// OpensslFiles.
class OpensslKeys : public ::testing::TestWithParam<KeyFile> {};

// Each key decodes; version, algorithm and key octets read as asn1parse
// shows them, and the key is written back byte for byte.
TEST_P(OpensslKeys, ReadAsAsn1ParseShowsAndWriteBack) {
    // The first call in the run generates the files and later ones reuse them. If an openssl
    // command failed, ok is false and the test stops here instead of failing later on a missing
    // file.
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const std::vector<uint8_t> der = files.Read(GetParam().name);
    const auto lines = Asn1Parse(files.Path(GetParam().name));
    // Rows that the Asn1Parse pattern doesn't match are dropped silently, so a short list means
    // the dump was not understood. Even the smallest of these keys shows a SEQUENCE, an INTEGER,
    // the algorithm SEQUENCE and its OBJECT.
    ASSERT_GE(lines.size(), 4u);

    // Declared before the Refs that follow, so it is destroyed after them, once they have let go
    // of their objects.
    test::LiveObjectGuard guard;
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IASN1Type> type(test::TypeOf(info.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    // Checked before any getter or setter runs, so the bytes come from the decoded state alone.
    EXPECT_EQ(test::EncodeOf(type.Get()), der);

    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(info->GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    EXPECT_EQ(OidOf(algorithm.Get()), OidOfName(GetParam().algorithmName));
    // The first OCTET STRING is the key: version and algorithm come before it and hold none in
    // these files. asn1parse doesn't descend into the octets, so a structure nested inside them
    // adds no lines.
    EXPECT_EQ(ToHex(KeyOf(info.Get())), test::ValuesOf(lines, "OCTET STRING").front());
    // Starts at -1, so that reading 0 proves the getter stored a value.
    int32_t count = -1;
    EXPECT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);

    // The same values built into a new object give openssl's bytes.
    Ref<IPKCS8PrivateKeyInfo> built(NewKeyInfo());
    Ref<IX509Algorithm> same;
    Ref<IASN1Type> curve;
    // Stays null for RSA and Ed25519, which selects MakeAlgorithm below.
    if (GetParam().curveName != nullptr) curve = Identifier(OidOfName(GetParam().curveName));
    // The flag asks MakeAlgorithm for a NULL parameter. RSA identifiers carry 0500 after the OID
    // while Ed25519 ones carry nothing, and the byte comparison below fails if the two are mixed
    // up.
    const bool rsa = std::string(GetParam().algorithmName) == "rsaEncryption";
    const std::string oid = OidOf(algorithm.Get());
    // Three forms of parameters are covered: a curve identifier for EC, NULL for RSA, and none for
    // Ed25519.
    ASSERT_EQ(curve ? national::MakeAlgorithmWith(oid.c_str(), curve.Get(), &same)
                    : national::MakeAlgorithm(oid.c_str(), rsa, &same),
              QMK_OK);
    ASSERT_EQ(built->SetPrivateKeyAlgorithm(same.Get()), QMK_OK);
    // The key octets are copied from the decoded object, whose value was compared with asn1parse
    // above. Version is not set, so the match also relies on a new object starting at 0.
    const std::vector<uint8_t> key = KeyOf(info.Get());
    ASSERT_EQ(built->SetPrivateKey(key.data(), static_cast<uint32_t>(key.size())), QMK_OK);
    const std::vector<uint8_t> rebuilt = DerOf(built.Get());
    EXPECT_EQ(rebuilt, der);

    // openssl reads what the library built.
    ASSERT_TRUE(test::WriteFile(files.Path(std::string("built-") + GetParam().name), rebuilt));
    EXPECT_EQ(test::RunCommand("openssl pkey -inform DER -noout -in " +
                               files.Path(std::string("built-") + GetParam().name) + " 2>&1"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Keys, OpensslKeys,
                         ::testing::Values(KeyFile{"rsa.p8", "rsaEncryption", nullptr},
                                           KeyFile{"ec.p8", "id-ecPublicKey", "prime256v1"},
                                           KeyFile{"ed.p8", "ED25519", nullptr}),
                         [](const auto& row) {
                             // The test name is the file name up to its first dot, "rsa.p8" giving
                             // "rsa", since googletest doesn't accept a dot in a name. Two files
                             // that differ just in extension would collide.
                             std::string name = row.param.name;
                             return name.substr(0, name.find('.'));
                         });

// An Ed25519 key's octets hold an OCTET STRING: GetPrivateKeyOctets gives
// the 32 key bytes `openssl pkey -text` prints; as an INTEGER they are 259.
TEST(PrivateKeyInfo, Ed25519KeyOctetsAsPkeyPrints) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    std::string text;
    ASSERT_EQ(test::RunCommand("openssl pkey -noout -text -in " + files.Path("ed.pem"), &text), 0);
    std::string hex;
    const size_t from = text.find("priv:");
    const size_t to = text.find("pub:");
    ASSERT_NE(from, std::string::npos);
    // Starts 5 characters on, past "priv:", and ends before "pub:", whose "b" would pass as a hex
    // digit. Colons, spaces and line breaks are filtered out, and letters are raised to upper case
    // to match ToHex.
    for (size_t i = from + 5; i < to; ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i])))
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));

    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IASN1Type> type(test::TypeOf(info.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), files.Read("ed.p8")), QMK_OK);
    // ToHex of the plain key octets would begin with 0420, the header of the inner OCTET STRING;
    // this getter strips it, leaving the 32 bytes.
    EXPECT_EQ(
        ToHex(BytesFrom([&](uint8_t* b, uint32_t* l) { return info->GetPrivateKeyOctets(b, l); })),
        hex);
    uint8_t buf[64];
    uint32_t len = sizeof buf;
    // The same octets start with tag 04, not the 02 of an INTEGER, so this reader refuses them.
    EXPECT_EQ(info->GetPrivateKeyInteger(buf, &len), QMK_E_ENCODING);
}

// The national sample key: its fields, and its bytes written back with the
// empty [0] attribute set it carries.
TEST(PrivateKeyInfo, NationalSampleKey) {
    // Comes first because the optional from ReadFile is dereferenced below without a check.
    QMK_REQUIRE_SHARED("samples/PRIV1.cer");
    const std::string path = test::SharedPath("samples/PRIV1.cer");
    const std::vector<uint8_t> der = *test::ReadFile(path);
    const auto lines = Asn1Parse(path);

    test::LiveObjectGuard guard;
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IASN1Type> type(test::TypeOf(info.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), der);

    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(info->GetPrivateKeyAlgorithm(algorithm.Out()), QMK_OK);
    EXPECT_EQ(OidOf(algorithm.Get()), kDSTUSignPolynomial);
    int32_t hasParameters = 0;
    EXPECT_EQ(algorithm->HasParameters(&hasParameters), QMK_OK);
    // Only the presence of parameters is checked here; their content is covered by the byte
    // comparison above.
    EXPECT_EQ(hasParameters, 1);
    // The key octets are the last OCTET STRING at depth 1.
    std::string key;
    // There is no break, so a later match replaces an earlier one. The depth test leaves out OCTET
    // STRINGs nested in the algorithm parameters, which is why front() of ValuesOf is not used
    // here as it is for the openssl keys.
    for (const auto& line : lines)
        if (line.depth == 1 && line.type == "OCTET STRING") key = line.value;
    EXPECT_EQ(ToHex(KeyOf(info.Get())), key);
    int32_t count = -1;
    EXPECT_EQ(info->GetAttributeCount(&count), QMK_OK);
    // An empty set that is present counts 0, just like an absent one, so the count can't tell
    // which of the two will be written.
    EXPECT_EQ(count, 0);

    // Changed elsewhere, the decoded empty set is still written as it came.
    ASSERT_EQ(info->SetPrivateKey(FromHex("0102").data(), 2), QMK_OK);
    const std::vector<uint8_t> changed = DerOf(info.Get());
    const std::string hex = ToHex(changed);
    // The last 12 digits are 6 bytes: 04 02 0102 is the new key and A0 00 the empty set. Setting
    // the key forces a new encoding, so the kept A000 can't come from the old bytes.
    EXPECT_EQ(hex.substr(hex.size() - 12), "04020102A000");
}

// A new key info: version 0 and no [0] field; an added attribute appears
// under A0, and removing it takes the field away again.
TEST(PrivateKeyInfo, AttributesWrittenIffAny) {
    test::LiveObjectGuard guard;
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IX509Algorithm> algorithm;
    // With false the identifier is the OID alone: 1.2.3 gives 06022A03, where 2A is 1*40+2, inside
    // 3004.
    ASSERT_EQ(national::MakeAlgorithm("1.2.3", false, &algorithm), QMK_OK);
    ASSERT_EQ(info->SetPrivateKeyAlgorithm(algorithm.Get()), QMK_OK);
    ASSERT_EQ(info->SetPrivateKey(FromHex("0401AA").data(), 3), QMK_OK);
    // The outer length is 0E, 14 bytes: 3 for the version, 6 for the algorithm and 5 for the key.
    EXPECT_EQ(ToHex(DerOf(info.Get())), "300E020100300406022A0304030401AA");

    Ref<IX509Attribute> attribute(Make<X509Attribute, IX509Attribute>(QMK_IID_IX509Attribute));
    ASSERT_EQ(attribute->SetType("1.2.4"), QMK_OK);
    // The value is passed as complete DER, here a NULL, and the attribute puts it in its SET as
    // 31020500.
    ASSERT_EQ(attribute->AddEncodedValue(FromHex("0500").data(), 2), QMK_OK);
    ASSERT_EQ(info->AddAttribute(attribute.Get()), QMK_OK);
    // The field adds 12 bytes, so the outer length grows from 0E to 1A. A0 directly holds the
    // attribute, with no SET header between them, as the tag is implicit.
    EXPECT_EQ(ToHex(DerOf(info.Get())),
              "301A020100300406022A0304030401AA"
              "A00A"
              "300806022A04"
              "31020500");

    // Searches by type.
    int32_t index = -1;
    // The second argument is the index where the search begins: from 0 it finds the attribute at
    // 0, and from 1 it is already past the sole entry.
    EXPECT_EQ(info->FindAttribute("1.2.4", 0, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(info->FindAttribute("1.2.4", 1, &index), QMK_E_ABSENT);
    Ref<IX509Attribute> found;
    // Uses the type as key, so 1.2.5 is absent although the list isn't empty.
    EXPECT_EQ(info->GetAttributeByOID("1.2.5", 0, found.Out()), QMK_E_ABSENT);
    EXPECT_EQ(info->GetAttributeByOID("1.2.4", 0, found.Out()), QMK_OK);
    int32_t count = 0;
    EXPECT_EQ(info->CountAttributes("1.2.4", &count), QMK_OK);
    EXPECT_EQ(count, 1);

    // An attribute list element of another class is refused.
    Ref<IX509Algorithm> stranger;
    ASSERT_EQ(national::MakeAlgorithm("1.2.3", false, &stranger), QMK_OK);
    // The argument type admits other objects, so the class is checked at run time. The bytes after
    // the removal below would still hold A0 if the refused object had been added.
    EXPECT_EQ(info->AddAttribute(stranger.Get()), QMK_E_INVALIDARG);

    ASSERT_EQ(info->RemoveAttribute(0), QMK_OK);
    // Equal to the first encoding: an emptied list drops its field, unlike the empty set that came
    // from a decoded file.
    EXPECT_EQ(ToHex(DerOf(info.Get())), "300E020100300406022A0304030401AA");
}

// Decoding accepts any version value and writes it back.
TEST(PrivateKeyInfo, AnyVersionDecodes) {
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IASN1Type> type(test::TypeOf(info.Get()));
    // The structure of the key above with version 7 in place of 0.
    const std::vector<uint8_t> der = FromHex("300E020107300406022A0304030401AA");
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), der);
}

// The privateKey octets read as a nested INTEGER or OCTET STRING.
struct NestedRow {
    // Each row gives one privateKey value to both readers. QMK_E_HEADER in a code column stands
    // for "any failure", not for that exact code; the loop below treats it so.
    const char* name;
    const char* octets;  // hex of privateKey
    uint32_t integerCode;
    const char* integer;  // content octets when 0
    uint32_t octetsCode;
    const char* inner;  // OCTET STRING content when 0
};

TEST(PrivateKeyInfo, NestedKeyReadersTable) {
    // Content octets come back unchanged: 0080 keeps the zero byte that makes 128 positive, and FF
    // is the one-byte form of -1. In 0201050000 the INTEGER ends after three bytes, and the
    // remaining 0000 makes it an error.
    const NestedRow rows[] = {
        {"integer with sign byte", "02020080", QMK_OK, "0080", QMK_E_ENCODING, ""},
        {"negative integer", "0201FF", QMK_OK, "FF", QMK_E_ENCODING, ""},
        {"octet string", "0403010203", QMK_E_ENCODING, "", QMK_OK, "010203"},
        {"bytes left over", "0201050000", QMK_E_ENCODING, "", QMK_E_ENCODING, ""},
        {"empty octets", "", QMK_E_HEADER, "", QMK_E_HEADER, ""},
    };
    for (const NestedRow& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
        const std::vector<uint8_t> octets = FromHex(row.octets);
        // The setter accepts a length of zero, so for the empty row the failure must come from the
        // readers.
        ASSERT_EQ(info->SetPrivateKey(octets.data(), static_cast<uint32_t>(octets.size())), QMK_OK);
        uint8_t buf[16] = {};
        uint32_t len = sizeof buf;
        const uint32_t integerCode = info->GetPrivateKeyInteger(buf, &len);
        // For the empty row just the failure is fixed, and the exact code is left open.
        if (row.integerCode == QMK_E_HEADER) {
            EXPECT_NE(integerCode, QMK_OK);
        } else {
            EXPECT_EQ(integerCode, row.integerCode);
        }
        // Content is compared after success alone, as the text columns are left empty for failing
        // rows.
        if (integerCode == QMK_OK) {
            EXPECT_EQ(ToHex(buf, len), row.integer);
        }
        // The first reader changed len, so the full capacity is given again before the second
        // call.
        len = sizeof buf;
        const uint32_t octetsCode = info->GetPrivateKeyOctets(buf, &len);
        if (row.octetsCode == QMK_E_HEADER) {
            EXPECT_NE(octetsCode, QMK_OK);
        } else {
            EXPECT_EQ(octetsCode, row.octetsCode);
        }
        if (octetsCode == QMK_OK) {
            EXPECT_EQ(ToHex(buf, len), row.inner);
        }
    }
}

// GetPrivateKeyInteger sizes with a null buffer and refuses a buffer
// smaller than the content with 260, writing nothing.
TEST(PrivateKeyInfo, IntegerBufferBounds) {
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    const std::vector<uint8_t> octets = FromHex("0203010203");
    ASSERT_EQ(info->SetPrivateKey(octets.data(), 5), QMK_OK);
    uint32_t len = 0;
    // With a null buffer the incoming length isn't taken as a capacity: 0 goes in, yet the call
    // succeeds and gives 3.
    EXPECT_EQ(info->GetPrivateKeyInteger(nullptr, &len), QMK_OK);
    EXPECT_EQ(len, 3u);
    uint8_t small[2] = {0xEE, 0xEE};
    len = sizeof small;
    EXPECT_EQ(info->GetPrivateKeyInteger(small, &len), QMK_E_SIZE);
    // The refusal still reports the needed size, 3 against the 2 offered, so a caller can allocate
    // and call again.
    EXPECT_EQ(len, 3u);
    // The EE filler would show even a partial copy into the short buffer.
    EXPECT_EQ(ToHex(small, 2), "EEEE");
    uint8_t big[8] = {};
    len = sizeof big;
    EXPECT_EQ(info->GetPrivateKeyInteger(big, &len), QMK_OK);
    EXPECT_EQ(ToHex(big, len), "010203");
}

// The pattern answers of both classes.
TEST(PrivateKeyInfo, PatternAnswers) {
    test::LiveObjectGuard guard;
    Ref<IPKCS8PrivateKeyInfo> info(NewKeyInfo());
    Ref<IPKCS8EncPrivKeyInfo> encrypted(
        Make<PKCS8EncPrivKeyInfo, IPKCS8EncPrivKeyInfo>(QMK_IID_IPKCS8EncPrivKeyInfo));
    Ref<IASN1Type> infoType(test::TypeOf(info.Get()));
    Ref<IASN1Type> encryptedType(test::TypeOf(encrypted.Get()));
    // A non-null start value, never dereferenced, makes the null checks below meaningful: Clone
    // must clear its output even when it fails.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(infoType->Clone(0, &out), QMK_E_NOTSUPPORTED);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<void*>(1);
    // The encrypted class refuses with its own code, so callers can't test for one shared "not
    // cloneable" answer.
    EXPECT_EQ(encryptedType->Clone(0, &out), QMK_E_SPECIAL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(info->QueryInterface(QMK_IID_IASN1TypeEx, &out), QMK_E_NOINTERFACE);
    // The two key classes are separate: the encrypted one doesn't answer the plain key's
    // interface.
    EXPECT_EQ(encrypted->QueryInterface(QMK_IID_IPKCS8PrivateKeyInfo, &out), QMK_E_NOINTERFACE);
    Ref<IPKCS8EncPrivKeyInfo> again;
    // The Ref takes the reference that a successful QueryInterface adds and releases it at the
    // end.
    EXPECT_EQ(encrypted->QueryInterface(QMK_IID_IPKCS8EncPrivKeyInfo, again.Out()), QMK_OK);
}

// EncryptedPrivateKeyInfo files of `openssl pkcs8 -v2`: the PBES2 fields
// read as asn1parse shows them, the file written back byte for byte, and
// the same values built into openssl's bytes.
struct EncryptedFile {
    // Names are spelled as asn1parse prints them. prfName is null for the HMAC-SHA1 file, because
    // that is the default prf and DER leaves default values out.
    const char* name;
    const char* cipherName;
    const char* prfName;  // null when the file omits prf
};

class OpensslEncryptedKeys : public ::testing::TestWithParam<EncryptedFile> {};

TEST_P(OpensslEncryptedKeys, ReadWriteBackAndBuild) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const std::vector<uint8_t> der = files.Read(GetParam().name);
    const auto lines = Asn1Parse(files.Path(GetParam().name));
    const auto octets = test::ValuesOf(lines, "OCTET STRING");  // salt, IV, data
    // The exact count guards the fixed indexes used below: 0 is the salt, 1 the IV and 2 the
    // encrypted data.
    ASSERT_EQ(octets.size(), 3u);
    // This structure has no version field, so the first INTEGER is the iteration count; hex 0800,
    // for example, reads as 2048.
    const int32_t iterations = test::IntOfHex(test::ValuesOf(lines, "INTEGER").at(0));

    test::LiveObjectGuard guard;
    Ref<IPKCS8EncPrivKeyInfo> info(
        Make<PKCS8EncPrivKeyInfo, IPKCS8EncPrivKeyInfo>(QMK_IID_IPKCS8EncPrivKeyInfo));
    Ref<IASN1Type> type(test::TypeOf(info.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), der);
    EXPECT_EQ(
        ToHex(BytesFrom([&](uint8_t* b, uint32_t* l) { return info->GetEncryptedData(b, l); })),
        octets[2]);

    Ref<IX509Algorithm> algorithm;
    ASSERT_EQ(info->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    EXPECT_EQ(OidOf(algorithm.Get()), kOidPbes2);
    Ref<IPKCS5PBES2Params> pbes2;
    // The parameters are reached in layers: the outer algorithm holds PBES2, which holds a key
    // derivation and a cipher, and the derivation holds PBKDF2. Each layer is decoded into the
    // class whose factory is given.
    ASSERT_EQ(algorithm->GetParametersAs(asn1::FactoryOf<PKCS5PBES2Params>(), 0,
                                         QMK_IID_IPKCS5PBES2Params, pbes2.Out()),
              QMK_OK);
    Ref<IX509Algorithm> kdf, cipher;
    ASSERT_EQ(pbes2->GetAlgorithms(kdf.Out(), cipher.Out()), QMK_OK);
    EXPECT_EQ(OidOf(kdf.Get()), kOidPbkdf2);
    EXPECT_EQ(OidOf(cipher.Get()), OidOfName(GetParam().cipherName));
    Ref<IPKCS5PBKDF2Params> pbkdf2;
    ASSERT_EQ(kdf->GetParametersAs(asn1::FactoryOf<PKCS5PBKDF2Params>(), 0,
                                   QMK_IID_IPKCS5PBKDF2Params, pbkdf2.Out()),
              QMK_OK);
    uint8_t salt[32];
    uint32_t saltLength = 0;
    int32_t count = 0, keyLength = -1;
    Ref<IX509Algorithm> prf;
    ASSERT_EQ(pbkdf2->GetParams(salt, &saltLength, &count, &keyLength, prf.Out()), QMK_OK);
    EXPECT_EQ(ToHex(salt, saltLength), octets[0]);
    EXPECT_EQ(count, iterations);
    // 0 stands for a key length the file leaves out; the same 0 is passed to SetParams below.
    EXPECT_EQ(keyLength, 0);
    // When the file has no prf, GetParams still returns an algorithm, the HMAC-SHA1 default.
    const std::string prfOid =
        GetParam().prfName != nullptr ? OidOfName(GetParam().prfName) : kOidHmacSha1Default;
    EXPECT_EQ(OidOf(prf.Get()), prfOid);

    // The same values built: the encryption scheme's IV as its OCTET STRING.
    Ref<asn1::ASN1OctetString> iv;
    ASSERT_EQ(MakeObject(&iv), QMK_OK);
    const std::vector<uint8_t> ivBytes = FromHex(octets[1]);
    ASSERT_EQ(iv->SetValue(ivBytes.data(), static_cast<uint32_t>(ivBytes.size())), QMK_OK);
    Ref<IX509Algorithm> builtCipher;
    // The cipher's sole parameter is its IV, so the octet string itself is passed as the parameter
    // object.
    ASSERT_EQ(national::MakeAlgorithmWith(OidOf(cipher.Get()).c_str(),
                                          static_cast<IASN1TypeEx*>(iv.Get()), &builtCipher),
              QMK_OK);
    Ref<IX509Algorithm> builtPrf;
    // For the default prf the pointer stays null, which makes SetParams omit the field. Passing an
    // explicit HMAC-SHA1 object could write it and break the byte comparison. The other prf
    // carries a NULL parameter, hence the true.
    if (GetParam().prfName != nullptr) {
        ASSERT_EQ(national::MakeAlgorithm(prfOid.c_str(), true, &builtPrf), QMK_OK);
    }
    Ref<IPKCS5PBKDF2Params> builtKdfParams(
        Make<PKCS5PBKDF2Params, IPKCS5PBKDF2Params>(QMK_IID_IPKCS5PBKDF2Params));
    // From here the layers are built inside out, each one filled before it is passed to the one
    // that holds it.
    ASSERT_EQ(builtKdfParams->SetParams(salt, saltLength, count, 0, builtPrf.Get()), QMK_OK);
    Ref<IX509Algorithm> builtKdf;
    ASSERT_EQ(national::MakeAlgorithmWith(kOidPbkdf2, builtKdfParams.Get(), &builtKdf), QMK_OK);
    Ref<IPKCS5PBES2Params> builtPbes2(
        Make<PKCS5PBES2Params, IPKCS5PBES2Params>(QMK_IID_IPKCS5PBES2Params));
    ASSERT_EQ(builtPbes2->SetAlgorithms(builtKdf.Get(), builtCipher.Get()), QMK_OK);
    Ref<IX509Algorithm> builtAlgorithm;
    ASSERT_EQ(national::MakeAlgorithmWith(kOidPbes2, builtPbes2.Get(), &builtAlgorithm), QMK_OK);
    Ref<IPKCS8EncPrivKeyInfo> built(
        Make<PKCS8EncPrivKeyInfo, IPKCS8EncPrivKeyInfo>(QMK_IID_IPKCS8EncPrivKeyInfo));
    ASSERT_EQ(built->SetEncryptionAlgorithm(builtAlgorithm.Get()), QMK_OK);
    const std::vector<uint8_t> data = FromHex(octets[2]);
    // The encrypted bytes are openssl's own; no encryption takes place in this test.
    ASSERT_EQ(built->SetEncryptedData(data.data(), static_cast<uint32_t>(data.size())), QMK_OK);
    const std::vector<uint8_t> rebuilt = DerOf(built.Get());
    EXPECT_EQ(rebuilt, der);

    // openssl opens what the library built.
    const std::string path = files.Path(std::string("built-") + GetParam().name);
    ASSERT_TRUE(test::WriteFile(path, rebuilt));
    // Opening the file needs the password as well as a correct salt, count, prf and IV, so this
    // checks that the fields work together and not just that they parse.
    EXPECT_EQ(test::RunCommand("openssl pkcs8 -inform DER -passin pass:secret -in " + path +
                               " -out /dev/null 2>&1"),
              0);
}

INSTANTIATE_TEST_SUITE_P(Files, OpensslEncryptedKeys,
                         ::testing::Values(EncryptedFile{"rsa_des3.p8", "des-ede3-cbc", nullptr},
                                           EncryptedFile{"ec_aes.p8", "aes-256-cbc",
                                                         "hmacWithSHA256"}),
                         [](const auto& row) {
                             // Names become "rsa_des3" and "ec_aes"; the part before the dot must
                             // stay unique among the rows.
                             std::string name = row.param.name;
                             return name.substr(0, name.find('.'));
                         });

// The algorithm holder makes objects of the class set last; an object it
// already holds stays.
TEST(EncPrivKeyInfo, AlgorithmFactorySetsNextCreation) {
    test::LiveObjectGuard guard;
    // Two objects are needed: one whose factory changes before its algorithm is first requested,
    // and one that already holds an algorithm by then.
    auto make = [] {
        return Make<PKCS8EncPrivKeyInfo, IPKCS8EncPrivKeyInfo>(QMK_IID_IPKCS8EncPrivKeyInfo);
    };
    Ref<IPKCS8EncPrivKeyInfo> fresh(make());
    EXPECT_EQ(fresh->SetEncryptionAlgorithmFactory(nullptr), QMK_E_INVALIDARG);
    // A class that is no algorithm identifier: the holder makes it, and it
    // does not answer the algorithm interface.
    ASSERT_EQ(fresh->SetEncryptionAlgorithmFactory(asn1::FactoryOf<PKCS5PBES2Params>()), QMK_OK);
    Ref<IX509Algorithm> algorithm;
    // The setter took the class without complaint; the mismatch shows here, when the object is
    // created and asked for the algorithm interface.
    EXPECT_EQ(fresh->GetEncryptionAlgorithm(algorithm.Out()), QMK_E_NOINTERFACE);

    Ref<IPKCS8EncPrivKeyInfo> holding(make());
    // This first request makes the algorithm with the default class, so the object exists before
    // the factory changes.
    ASSERT_EQ(holding->GetEncryptionAlgorithm(algorithm.Out()), QMK_OK);
    ASSERT_EQ(algorithm->SetAlgorithmOID("1.2.3"), QMK_OK);
    ASSERT_EQ(holding->SetEncryptionAlgorithmFactory(asn1::FactoryOf<PKCS5PBES2Params>()), QMK_OK);
    Ref<IX509Algorithm> again;
    ASSERT_EQ(holding->GetEncryptionAlgorithm(again.Out()), QMK_OK);
    // Compares pointers, not values: the holder must return the very same object, which a newly
    // made equal one would not satisfy.
    EXPECT_EQ(again.Get(), algorithm.Get());
}

}  // namespace
}  // namespace qmk::structures
