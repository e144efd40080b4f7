// The national PBES2 and PBKDF2 parameters, the GOST 34.311 parameters and
// the random-generator parameters: the PBES2 forms against bytes openssl
// writes (its -v2 des3 files and asn1parse -genconf for the GOST form),
// the refusals that keep the old algorithms, and the edge cases as tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "national/params/gost34311_params.h"
#include "national/params/pbe_params.h"
#include "national/params/sbox.h"
#include "pkcs_test_util.h"
#include "providers/national_provider.h"
#include "structures/oids.h"
#include "structures/pkcs/private_key_info.h"
#include "support/registered_provider.h"

namespace qmk::national {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::ToHex;
using Bytes = std::vector<uint8_t>;

// The DKE of the default S-box.
const char kDefaultDKE[] =
    "A9D6EB45F13C708280C4967B231F5EADF658EBA4C037291D38D96BF025CA4E17"
    "F8E9720DC615B43A28975F0BC1DEA36438B564EA2C179FD0123E6DB8FAC57904";
// Eight bytes, used as the IV for both the GOST and the Triple-DES forms. The hex constants are
// upper case because they are compared as text with what ToHex returns.
const char kIV[] = "0102030405060708";
// Byte i has the value i, so a test that passes a shorter length uses a prefix that is easy to
// spot: length 8 gives 0001020304050607 in the DER.
const char kSalt32[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// What the setters take and the getters give back is compared with this table, while the encoded
// bytes are compared with kDefaultDKE.
const uint8_t* DefaultSBox() {
    return testing::NationalProvider::DefaultSBox();
}

// Returns a raw interface pointer that carries a reference; the callers hand it straight to a Ref,
// which releases it.
IUAPBES2Params* NewPbes2() {
    return Make<UAPBES2Params, IUAPBES2Params>(QMK_IID_IUAPBES2Params);
}

// SetGOSTParams writes the bytes openssl writes for the same values, and
// GetGOSTParams reads them back; the Triple-DES reader refuses them.
TEST(PBES2National, GOSTFormEqualsOpensslGenconf) {
    // Declared before the Refs, so it is destroyed after them, when the objects they hold have
    // been released.
    test::LiveObjectGuard guard;
    // In a genconf text each section becomes one SEQUENCE and its lines become the elements in the
    // order written, so reordering lines changes the DER. The key length is left out of kdfp, and
    // FORMAT:HEX makes openssl read the salt, IV and DKE as hex digits, not as text.
    const Bytes expected =
        test::OpensslGenConf(std::string("asn1=SEQUENCE:pbes2\n") +
                             "[pbes2]\nkdf=SEQUENCE:kdf\nenc=SEQUENCE:enc\n"
                             "[kdf]\nalg=OID:1.2.840.113549.1.5.12\np=SEQUENCE:kdfp\n"
                             "[kdfp]\nsalt=FORMAT:HEX,OCTETSTRING:" +
                             kSalt32 +
                             "\niter=INTEGER:10000\nprf=SEQUENCE:prf\n"
                             "[prf]\nalg=OID:1.2.804.2.1.1.1.1.1.2\np=NULL\n"
                             "[enc]\nalg=OID:1.2.804.2.1.1.1.1.1.1.3\np=SEQUENCE:gp\n"
                             "[gp]\niv=FORMAT:HEX,OCTETSTRING:" +
                             kIV + "\ndke=FORMAT:HEX,OCTETSTRING:" + kDefaultDKE + "\n");
    // Stops here when there are no reference bytes, since the comparison below would then say
    // nothing about the encoder.
    ASSERT_FALSE(expected.empty());
    Ref<IUAPBES2Params> params(NewPbes2());
    const Bytes salt = FromHex(kSalt32), iv = FromHex(kIV);
    ASSERT_EQ(params->SetGOSTParams(salt.data(), 32, 10000, iv.data(), DefaultSBox()), QMK_OK);
    EXPECT_EQ(DerOf(params.Get()), expected);

    // The second object decodes openssl's bytes, not those of the first object, so an error shared
    // by the encoder and the decoder cannot cancel out.
    Ref<IUAPBES2Params> decoded(NewPbes2());
    // This is another interface of the same object: decoding through type fills the values that
    // decoded returns afterwards.
    Ref<IASN1Type> type(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), expected), QMK_OK);
    // The getter is given no capacity: saltLength goes in as 0 and comes back as 32. The salt
    // buffer must therefore be big enough for the salt in the DER, here exactly 32 bytes.
    uint8_t readSalt[32], readIv[8], readSBox[64];
    int32_t saltLength = 0, iterations = 0;
    ASSERT_EQ(decoded->GetGOSTParams(readSalt, &saltLength, &iterations, readIv, readSBox), QMK_OK);
    EXPECT_EQ(ToHex(readSalt, static_cast<size_t>(saltLength)), kSalt32);
    EXPECT_EQ(iterations, 10000);
    EXPECT_EQ(ToHex(readIv, 8), kIV);
    EXPECT_EQ(0, std::memcmp(readSBox, DefaultSBox(), kSBoxBytes));
    EXPECT_EQ(decoded->Get3DESParams(readSalt, &saltLength, &iterations, readIv), QMK_E_ENCODING);

    char text[QMK_SCHEME_OID_UNITS];
    int32_t length = 0;
    // A null text pointer asks for the length alone. It counts characters without the terminator:
    // 1.2.804.2.1.1.1.1.1.1.3 gives 23. The second call also writes the terminator, which the
    // string comparison relies on.
    ASSERT_EQ(decoded->GetEncryptionSchemeOID(nullptr, &length), QMK_OK);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(kOidGost28147Pbes2)));
    ASSERT_EQ(decoded->GetEncryptionSchemeOID(text, &length), QMK_OK);
    EXPECT_STREQ(text, kOidGost28147Pbes2);
}

// The GOST cipher parameters without DKE read as the provider's default
// S-box.
TEST(PBES2National, GOSTFormWithoutDKEGivesTheDefaultSBox) {
    // Has to live through the reading below, because the S-box that stands in for a missing DKE
    // comes from the provider.
    test::RegisteredNationalProvider provider;
    const Bytes salt = FromHex(kSalt32), iv = FromHex(kIV);
    std::vector<uint8_t> other(DefaultSBox(), DefaultSBox() + kSBoxBytes);
    // Makes the encoded S-box differ from the default one. If the cut below left the DKE in place,
    // the reader would return this altered table and the last comparison would fail.
    other[0] ^= 0x11;
    Ref<IUAPBES2Params> params(NewPbes2());
    // Eight salt bytes and one iteration lie on the accepted edge: the tables of refusals below
    // use 7 and 0.
    ASSERT_EQ(params->SetGOSTParams(salt.data(), 8, 1, iv.data(), other.data()), QMK_OK);
    // The cipher parameters cut to {IV} (PBES2 / encryptionScheme / parameters).
    const Bytes der = DerOf(params.Get());
    // The path counts children from 0: the second element of PBES2, then the second element of
    // that. The old content is 10 bytes of IV element and 66 of DKE element; the new one is just
    // the 10 (0x0A), so the enclosing lengths have to shrink by 66 as well.
    const Bytes cut = test::ReplaceElement(der, {1, 1}, FromHex(std::string("300A0408") + kIV));
    ASSERT_FALSE(cut.empty());
    Ref<IUAPBES2Params> decoded(NewPbes2());
    Ref<IASN1Type> type(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), cut), QMK_OK);
    uint8_t readSalt[32], readIv[8], readSBox[64];
    int32_t saltLength = 0, iterations = 0;
    ASSERT_EQ(decoded->GetGOSTParams(readSalt, &saltLength, &iterations, readIv, readSBox), QMK_OK);
    EXPECT_EQ(0, std::memcmp(readSBox, DefaultSBox(), kSBoxBytes));
}

// An openssl -v2 des3 file's PBES2 parameters read through the national
// form as asn1parse shows them; the same values set build openssl's bytes;
// the GOST reader refuses them.
TEST(PBES2National, TripleDesFormEqualsOpenssl) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const auto lines = test::Asn1Parse(files.Path("rsa_des3.p8"));
    const auto octets = test::ValuesOf(lines, "OCTET STRING");  // salt, IV, data
    // EncryptedPrivateKeyInfo has no version field, so the first INTEGER in the listing is the
    // iteration count. The at() call throws if the listing has none.
    const int32_t count = test::IntOfHex(test::ValuesOf(lines, "INTEGER").at(0));
    const Bytes der = files.Read("rsa_des3.p8");
    // Child 0 is the encryption AlgorithmIdentifier and its child 1 the PBES2 parameters.
    const std::optional<test::Element> paramsElement = test::ElementAtPath(der, {0, 1});
    ASSERT_TRUE(paramsElement.has_value());
    // Tag and length are included, as the decoder needs a complete element and the rebuilt DER is
    // compared with the same bytes.
    const Bytes paramsDer = paramsElement->Whole(der);

    test::LiveObjectGuard guard;
    Ref<IUAPBES2Params> params(NewPbes2());
    Ref<IASN1Type> type(test::TypeOf(params.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), paramsDer), QMK_OK);
    uint8_t salt[32], iv[8], sbox[64];
    int32_t saltLength = 0, iterations = 0;
    ASSERT_EQ(params->Get3DESParams(salt, &saltLength, &iterations, iv), QMK_OK);
    // The salt is compared over the length that was read, so the test does not depend on how long
    // a salt openssl chose.
    EXPECT_EQ(ToHex(salt, static_cast<size_t>(saltLength)), octets[0]);
    EXPECT_EQ(iterations, count);
    EXPECT_EQ(ToHex(iv, 8), octets[1]);
    // The refused call gets the same buffers that the setter below uses. It must leave them as
    // they were, or the rebuilt DER would no longer match openssl's.
    EXPECT_EQ(params->GetGOSTParams(salt, &saltLength, &iterations, iv, sbox), QMK_E_ENCODING);

    Ref<IUAPBES2Params> built(NewPbes2());
    ASSERT_EQ(built->Set3DESParams(salt, saltLength, iterations, iv), QMK_OK);
    // Equal bytes also cover what the getter does not hand out, such as the scheme identifier and
    // whether a prf is written.
    EXPECT_EQ(DerOf(built.Get()), paramsDer);
}

// UAPBKDF2Params Get refuses a pseudo-random function other than the two
// it builds: openssl's hmacWithSHA256 file gives 259.
TEST(PBKDF2National, OtherPrfGives259) {
    const auto& files = test::OpensslFiles::Get();
    ASSERT_TRUE(files.ok);
    const Bytes der = files.Read("ec_aes.p8");
    // EncryptedPrivateKeyInfo / algorithm / PBES2-params / keyDerivationFunc / parameters.
    const std::optional<test::Element> kdfParams = test::ElementAtPath(der, {0, 1, 0, 1});
    ASSERT_TRUE(kdfParams.has_value());
    Ref<IUAPBKDF2Params> params(Make<UAPBKDF2Params, IUAPBKDF2Params>(QMK_IID_IUAPBKDF2Params));
    Ref<IASN1Type> type(test::TypeOf(params.Get()));
    // Decoding accepts the foreign prf; the refusal comes only when Get is asked for the values.
    ASSERT_EQ(DecodeAll(type.Get(), kdfParams->Whole(der)), QMK_OK);
    int32_t iterations = 0;
    // Null pointers stand for values the caller does not want. The code is the encoding one, not
    // the invalid-argument one, so the prf is what is refused.
    EXPECT_EQ(params->Get(nullptr, nullptr, &iterations, nullptr), QMK_E_ENCODING);
    // Through the standard view the same parameters read.
    Ref<IPKCS5PBKDF2Params> standard;
    // Query gives a second interface on the same object, so both views look at one set of decoded
    // values.
    ASSERT_EQ(standard.Query(params.Get(), QMK_IID_IPKCS5PBKDF2Params), QMK_OK);
    EXPECT_EQ(standard->GetParams(nullptr, nullptr, &iterations, nullptr, nullptr), QMK_OK);
    // 2048 is the iteration count openssl uses by default. The variable started at 0, so the value
    // was written by the standard view.
    EXPECT_EQ(iterations, 2048);
}

// The setters refuse bad salts and counts with 259 (the old algorithms
// stay) and the GOST and default forms encode their prf as stated.
TEST(PBKDF2National, SettersTable) {
    // A keyLength of 0 means that the field is absent from the DER and is read back as 0.
    struct Row {
        const char* name;
        bool gost;
        int32_t saltLength;
        int32_t iterations;
        int32_t keyLength;
        uint32_t code;
        const char* der;  // when 0
    };
    // The outer lengths can be checked by hand. For the GOST prf, salt 10, iterations 4 (0x2710 is
    // 10000) and prf 16 give 30, or 0x1E. The default prf is not written, which leaves 14, or
    // 0x0E. With one iteration and key length 24 (0x18) the sum is 10 + 3 + 3 = 16, or 0x10.
    const Row rows[] = {
        {"GOST prf", true, 8, 10000, 0, QMK_OK,
         "301E"
         "0408"
         "0001020304050607"
         "02022710"
         "300E060A2A8624020101010101020500"},
        {"default prf", false, 8, 10000, 0, QMK_OK,
         "300E"
         "0408"
         "0001020304050607"
         "02022710"},
        {"key length kept", false, 8, 1, 24, QMK_OK,
         "3010"
         "0408"
         "0001020304050607"
         "020101"
         "020118"},
        {"7-byte salt", true, 7, 10000, 0, QMK_E_ENCODING, nullptr},
        {"negative salt length", false, -1, 10000, 0, QMK_E_ENCODING, nullptr},
        {"no iterations", true, 8, 0, 0, QMK_E_ENCODING, nullptr},
    };
    const Bytes salt = FromHex(kSalt32);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new object for each row, so no row sees values left by an earlier one.
        Ref<IUAPBKDF2Params> params(Make<UAPBKDF2Params, IUAPBKDF2Params>(QMK_IID_IUAPBKDF2Params));
        const uint32_t rc =
            row.gost
                ? params->SetGOST(salt.data(), row.saltLength, row.iterations, row.keyLength)
                : params->SetDefaultPrf(salt.data(), row.saltLength, row.iterations, row.keyLength);
        EXPECT_EQ(rc, row.code);
        // Refused rows have no DER to compare, and their der pointer is null.
        if (rc != QMK_OK) continue;
        EXPECT_EQ(ToHex(DerOf(params.Get())), row.der);
        // keyLength starts at -1 so that the 0 expected for an absent key length must have been
        // written by Get.
        int32_t saltLength = 0, iterations = 0, keyLength = -1;
        uint8_t read[32];
        ASSERT_EQ(params->Get(read, &saltLength, &iterations, &keyLength), QMK_OK);
        EXPECT_EQ(saltLength, row.saltLength);
        EXPECT_EQ(iterations, row.iterations);
        EXPECT_EQ(keyLength, row.keyLength);
    }
}

// A PBES2 setter that fails leaves the algorithms that were there.
TEST(PBES2National, FailingSetterKeepsTheAlgorithms) {
    test::LiveObjectGuard guard;
    const Bytes salt = FromHex(kSalt32), iv = FromHex(kIV);
    Ref<IUAPBES2Params> params(NewPbes2());
    // The object starts with valid Triple-DES algorithms, so a GOST setter that stored only one of
    // its two algorithms before failing would show in the DER.
    ASSERT_EQ(params->Set3DESParams(salt.data(), 8, 10000, iv.data()), QMK_OK);
    const Bytes before = DerOf(params.Get());
    EXPECT_EQ(params->SetGOSTParams(salt.data(), 7, 10000, iv.data(), DefaultSBox()),
              QMK_E_ENCODING);
    // The salt and count are good here and only the S-box is missing, so a setter that stored the
    // key derivation part before checking the rest would be caught below.
    EXPECT_EQ(params->SetGOSTParams(salt.data(), 8, 10000, iv.data(), nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(params->Set3DESParams(salt.data(), 8, 0, iv.data()), QMK_E_ENCODING);
    EXPECT_EQ(params->Set3DESParams(salt.data(), 8, 10000, nullptr), QMK_E_INVALIDARG);
    // One comparison after all four failures is enough, because a change made by any of them would
    // still be there unless a later one undid it.
    EXPECT_EQ(DerOf(params.Get()), before);
}

// The interfaces each national class answers, and its standard view.
TEST(PBES2National, InterfacesTable) {
    test::LiveObjectGuard guard;
    Ref<IUAPBES2Params> pbes2(NewPbes2());
    Ref<IUAPBKDF2Params> pbkdf2(Make<UAPBKDF2Params, IUAPBKDF2Params>(QMK_IID_IUAPBKDF2Params));
    // The rows borrow the pointers held by the two Refs above and take no reference of their own.
    struct Row {
        IQmkInterface* object;
        int32_t iid;
        uint32_t code;
    };
    const Row rows[] = {
        {pbes2.Get(), QMK_IID_IQmkInterface, QMK_OK},
        {pbes2.Get(), QMK_IID_IUAPBES2Params, QMK_OK},
        {pbes2.Get(), QMK_IID_IPKCS5PBES2Params, QMK_OK},
        {pbes2.Get(), QMK_IID_IASN1Type, QMK_OK},
        {pbes2.Get(), QMK_IID_IUAPBKDF2Params, QMK_E_NOINTERFACE},
        {pbes2.Get(), QMK_IID_IASN1TypeEx, QMK_E_NOINTERFACE},
        {pbkdf2.Get(), QMK_IID_IUAPBKDF2Params, QMK_OK},
        {pbkdf2.Get(), QMK_IID_IPKCS5PBKDF2Params, QMK_OK},
        {pbkdf2.Get(), QMK_IID_IPKCS5PBES2Params, QMK_E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.iid);
        void* out = nullptr;
        EXPECT_EQ(row.object->QueryInterface(row.iid, &out), row.code);
        // A refusal must also leave the output null, as callers may test the pointer instead of
        // the code.
        EXPECT_EQ(out != nullptr, row.code == QMK_OK);
        // A successful QueryInterface adds a reference that belongs to the caller. Without this
        // Release the object would outlive its Ref.
        if (out != nullptr) static_cast<IQmkInterface*>(out)->Release();
    }
    // The standard view reaches the same values.
    const Bytes salt = FromHex(kSalt32), iv = FromHex(kIV);
    // The values go in through the national interface and are read through the standard one, which
    // shows that both share the same state.
    ASSERT_EQ(pbes2->Set3DESParams(salt.data(), 8, 10000, iv.data()), QMK_OK);
    Ref<IPKCS5PBES2Params> standard;
    ASSERT_EQ(standard.Query(pbes2.Get(), QMK_IID_IPKCS5PBES2Params), QMK_OK);
    Ref<IX509Algorithm> kdf, scheme;
    ASSERT_EQ(standard->GetAlgorithms(kdf.Out(), scheme.Out()), QMK_OK);
    EXPECT_TRUE(IsAlgorithm(scheme.Get(), kOidDesEde3Cbc));
    // Both national classes count a level of their own.
    const int32_t before = LiveObjectTotal();
    {
        Ref<IUAPBKDF2Params> one(Make<UAPBKDF2Params, IUAPBKDF2Params>(QMK_IID_IUAPBKDF2Params));
        Ref<structures::PKCS5PBKDF2Params> plain;
        ASSERT_EQ(structures::MakeObject(&plain), QMK_OK);
        // The plain object has to be released while the national one still lives, so that the two
        // totals differ by the plain object's share alone.
        const int32_t both = LiveObjectTotal() - before;
        plain.Reset();
        const int32_t national = LiveObjectTotal() - before;
        // Subtracts the plain object's share from the national one's. If a plain object counted 4
        // and a national one 5, both would be 9, national 5, and 5 - (9 - 5) = 1.
        EXPECT_EQ(national - (both - national), 1);
    }
}

// ---- GOST 34.311 parameters ----

const char kStart[] = "0101010101010101010101010101010101010101010101010101010101010101";

// The Ex form: without start a bare S-box (the DKE OCTET STRING), with
// start the parameters SEQUENCE; both read back and decode again.
TEST(GOST34311Params, ExFormsTable) {
    // Kind 1 means that the S-box bytes are present, kind 2 that an object identifier names the
    // S-box.
    struct Row {
        const char* name;
        bool sboxById;
        const char* start;
        std::string der;
        int32_t kind;
        int32_t hasStart;
    };
    // With start, the DKE element takes 2 + 64 = 66 bytes and the start element 2 + 32 = 34,
    // together 100, or 0x64. The bare forms have no outer SEQUENCE.
    const Row rows[] = {
        {"bare DKE", false, nullptr, std::string("0440") + kDefaultDKE, 1, 0},
        {"bare identifier", true, nullptr, "060A2A862402010101010101", 2, 0},
        {"with start", false, kStart, std::string("3064") + "0440" + kDefaultDKE + "0420" + kStart,
         1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::LiveObjectGuard guard;
        Ref<IUAGOST34311Params> params(
            Make<UAGOST34311ParamsEx, IUAGOST34311Params>(QMK_IID_IUAGOST34311ParamsEx));
        const Bytes start = row.start != nullptr ? FromHex(row.start) : Bytes();
        // Each row gives either S-box bytes or an identifier and passes null for the other. A
        // missing start is passed as null explicitly, because data() of an empty vector need not
        // be null.
        ASSERT_EQ(params->Set(row.sboxById ? nullptr : DefaultSBox(),
                              row.sboxById ? "1.2.804.2.1.1.1.1.1.1" : nullptr,
                              row.start != nullptr ? start.data() : nullptr),
                  QMK_OK);
        EXPECT_EQ(ToHex(DerOf(params.Get())), row.der);

        Ref<IUAGOST34311Params> decoded(
            Make<UAGOST34311ParamsEx, IUAGOST34311Params>(QMK_IID_IUAGOST34311ParamsEx));
        Ref<IASN1Type> type(test::TypeOf(decoded.Get()));
        ASSERT_EQ(DecodeAll(type.Get(), FromHex(row.der)), QMK_OK);
        // Encoding again right after decoding shows that the object remembers which form it read:
        // a bare S-box does not gain a SEQUENCE.
        EXPECT_EQ(ToHex(test::EncodeOf(type.Get())), row.der);
        int32_t kind = 0, hasStart = -1;
        uint8_t sbox[64] = {}, readStart[32] = {};
        char id[QMK_SBOX_ID_UNITS] = {};
        ASSERT_EQ(decoded->Get(&kind, sbox, id, &hasStart, readStart), QMK_OK);
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(hasStart, row.hasStart);
        // Only the output that belongs to the kind is checked: the S-box bytes for 1, the
        // identifier text for 2.
        if (row.kind == 1) {
            EXPECT_EQ(0, std::memcmp(sbox, DefaultSBox(), kSBoxBytes));
        } else {
            EXPECT_STREQ(id, "1.2.804.2.1.1.1.1.1.1");
        }
        if (row.hasStart != 0) {
            EXPECT_EQ(ToHex(readStart, 32), kStart);
        }
    }
}

// The SEQUENCE form decoded without start: hasStart 0 and the start buffer
// untouched; a new object has no S-box (257); unknown ids give 2.
TEST(GOST34311Params, SequenceWithoutStartAndAnswers) {
    test::LiveObjectGuard guard;
    Ref<IUAGOST34311Params> params(
        Make<UAGOST34311Params, IUAGOST34311Params>(QMK_IID_IUAGOST34311Params));
    int32_t kind = 0, hasStart = -1;
    EXPECT_EQ(params->Get(&kind, nullptr, nullptr, &hasStart, nullptr), QMK_E_NOVALUE);
    Ref<IASN1Type> type(test::TypeOf(params.Get()));
    // The SEQUENCE holds only the 66-byte DKE element, hence 0x42. This class writes the SEQUENCE
    // back even without start, where the Ex class has a bare form.
    const Bytes der = FromHex(std::string("3042") + "0440" + kDefaultDKE);
    ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
    EXPECT_EQ(test::EncodeOf(type.Get()), der);
    uint8_t start[32];
    // A fill pattern makes any write visible: 32 untouched bytes of 0xEE print as 64 letters E.
    std::memset(start, 0xEE, sizeof start);
    ASSERT_EQ(params->Get(&kind, nullptr, nullptr, &hasStart, start), QMK_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(hasStart, 0);
    EXPECT_EQ(ToHex(start, 32), std::string(64, 'E'));
    // A start of 31 bytes is no start: its bytes are left over (259).
    EXPECT_EQ(DecodeAll(type.Get(), FromHex(std::string("3063") + "0440" + kDefaultDKE + "041F" +
                                            std::string(62, '0'))),
              QMK_E_ENCODING);

    // Starts as a non-null dummy, which is never dereferenced, so the null check below proves that
    // the refusal cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(params->QueryInterface(QMK_IID_IUAGOST34311ParamsEx, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    Ref<IUAGOST34311Params> ex(
        Make<UAGOST34311ParamsEx, IUAGOST34311Params>(QMK_IID_IUAGOST34311ParamsEx));
    EXPECT_EQ(ex->Get(&kind, nullptr, nullptr, &hasStart, nullptr), QMK_E_NOVALUE);
    // The refusal works both ways: neither class answers the other's interface id, although both
    // are used through the same C++ interface type.
    EXPECT_EQ(ex->QueryInterface(QMK_IID_IUAGOST34311Params, &out), QMK_E_INVALIDARG);
}

// ---- Random-generator parameters ----

// Set then Get returns the same S-box and values; the DER holds the DKE.
TEST(PRNGParams, RoundTripHoldsTheDKE) {
    test::LiveObjectGuard guard;
    void* made = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAPRNGParams, QMK_IID_IUAPRNGParams, &made), QMK_OK);
    // The cast is valid only because the interface id asked for above belongs to this type;
    // CreateObject returns a plain void pointer. The Ref then owns the reference.
    Ref<IUAPRNGParams> params(static_cast<IUAPRNGParams*>(made));
    const Bytes value8 = FromHex("1122334455667788"), value32 = FromHex(kStart);
    ASSERT_EQ(params->Set(DefaultSBox(), value8.data(), value32.data()), QMK_OK);
    // The elements take 66, 10 and 34 bytes, in the order in which Set receives them: 110, or
    // 0x6E.
    const std::string der =
        "306E"
        "0440" +
        std::string(kDefaultDKE) + "0408" + "1122334455667788" + "0420" + kStart;
    EXPECT_EQ(ToHex(DerOf(params.Get())), der);

    Ref<IUAPRNGParams> decoded(Make<UAPRNGParams, IUAPRNGParams>(QMK_IID_IUAPRNGParams));
    Ref<IASN1Type> type(test::TypeOf(decoded.Get()));
    ASSERT_EQ(DecodeAll(type.Get(), FromHex(der)), QMK_OK);
    uint8_t sbox[64], read8[8], read32[32];
    ASSERT_EQ(decoded->Get(sbox, read8, read32), QMK_OK);
    EXPECT_EQ(0, std::memcmp(sbox, DefaultSBox(), kSBoxBytes));
    EXPECT_EQ(ToHex(read8, 8), "1122334455667788");
    EXPECT_EQ(ToHex(read32, 32), kStart);
    // A 7-byte value8 does not decode.
    EXPECT_EQ(DecodeAll(type.Get(), FromHex("306D"
                                            "0440" +
                                            std::string(kDefaultDKE) + "0407" + "11223344556677" +
                                            "0420" + kStart)),
              QMK_E_SIZE);
    // Unlike the optional start of the GOST 34.311 parameters, this value must be present.
    EXPECT_EQ(decoded->Set(DefaultSBox(), nullptr, value32.data()), QMK_E_INVALIDARG);
}

// The class table creates the Ex parameters by their class id.
TEST(GOST34311Params, ClassTableRow) {
    test::LiveObjectGuard guard;
    void* made = nullptr;
    ASSERT_EQ(
        frame::CreateObject(QMK_CLSID_UAGOST34311ParamsEx, QMK_IID_IUAGOST34311ParamsEx, &made),
        QMK_OK);
    Ref<IUAGOST34311Params> params(static_cast<IUAGOST34311Params*>(made));
    ASSERT_EQ(params->Set(DefaultSBox(), nullptr, nullptr), QMK_OK);
    // The bare OCTET STRING, with no SEQUENCE around it, shows that the class id led to the Ex
    // form.
    EXPECT_EQ(ToHex(DerOf(params.Get())), std::string("0440") + kDefaultDKE);
}

}  // namespace
}  // namespace qmk::national
