// PBES2-params and PBKDF2-params built and read: the bounds on salt and
// iteration count as a table, the default pseudo-random function, the
// optional fields, and decoded values outside the bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "pkcs_test_util.h"
#include "structures/oids.h"
#include "structures/pkcs/pbes2_params.h"
#include "structures/x509/algorithm.h"

namespace qmk::structures {
namespace {

using test::DecodeAll;
using test::DerOf;
using test::FromHex;
using test::Make;
using test::OidOf;
using test::ToHex;

IPKCS5PBKDF2Params* NewPbkdf2() {
    return Make<PKCS5PBKDF2Params, IPKCS5PBKDF2Params>(QMK_IID_IPKCS5PBKDF2Params);
}

struct BoundRow {
    const char* name;
    uint32_t saltLength;
    int32_t iterations;
    uint32_t code;
};

// SetParams refuses a salt outside 8..32 bytes and a count outside
// 1..10,000,000 with 259 and changes nothing.
TEST(PBKDF2Params, SetParamsBoundsTable) {
    const BoundRow rows[] = {
        {"7-byte salt", 7, 1, QMK_E_ENCODING},
        {"0 iterations", 8, 0, QMK_E_ENCODING},
        {"negative iterations", 8, -5, QMK_E_ENCODING},
        {"8-byte salt, 1 iteration", 8, 1, QMK_OK},
        {"32-byte salt", 32, 10000, QMK_OK},
        {"33-byte salt", 33, 10000, QMK_E_ENCODING},
        {"most iterations", 16, kMaxIterationCount, QMK_OK},
        {"one iteration too many", 16, kMaxIterationCount + 1, QMK_E_ENCODING},
    };
    const std::vector<uint8_t> salt(40, 0x5A);
    const std::vector<uint8_t> before = FromHex(
        "3011"
        "0408"
        "0102030405060708"
        "020203E8"
        "020118");
    for (const BoundRow& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IPKCS5PBKDF2Params> params(NewPbkdf2());
        Ref<IASN1Type> type(test::TypeOf(params.Get()));
        ASSERT_EQ(DecodeAll(type.Get(), before), QMK_OK);
        EXPECT_EQ(params->SetParams(salt.data(), row.saltLength, row.iterations, 0, nullptr),
                  row.code);
        if (row.code != QMK_OK) {
            EXPECT_EQ(test::EncodeOf(type.Get()), before);
            continue;
        }
        uint8_t read[32];
        uint32_t readLength = 0;
        int32_t iterations = 0;
        ASSERT_EQ(params->GetParams(read, &readLength, &iterations, nullptr, nullptr), QMK_OK);
        EXPECT_EQ(std::vector<uint8_t>(read, read + readLength),
                  std::vector<uint8_t>(salt.begin(), salt.begin() + row.saltLength));
        EXPECT_EQ(iterations, row.iterations);
    }
}

struct DecodedRow {
    const char* name;
    std::string der;
    uint32_t code;  // of GetParams
};

// Decoded values outside the bounds decode, and GetParams refuses them
// with 259 before anything could derive with them.
TEST(PBKDF2Params, DecodedValuesOutsideBoundsTable) {
    const std::string salt8 = "04080102030405060708";
    const std::string salt40 = "0428" + std::string(80, 'A');
    const DecodedRow rows[] = {
        {"in bounds",
         ("300D" + salt8 +
          "0201"
          "01"),
         QMK_OK},
        {"40-byte salt", ("302D" + salt40 + "020101"), QMK_E_ENCODING},
        {"iteration count 2^31-1", ("3010" + salt8 + "02047FFFFFFF"), QMK_E_ENCODING},
        {"iteration count 10,000,001", ("300F" + salt8 + "0203989681"), QMK_E_ENCODING},
        {"iteration count 0", ("300D" + salt8 + "020100"), QMK_E_ENCODING},
        {"negative iteration count", ("300D" + salt8 + "0201FF"), QMK_E_ENCODING},
    };
    for (const DecodedRow& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<IPKCS5PBKDF2Params> params(NewPbkdf2());
        Ref<IASN1Type> type(test::TypeOf(params.Get()));
        const std::vector<uint8_t> der = FromHex(row.der);
        ASSERT_EQ(DecodeAll(type.Get(), der), QMK_OK);
        EXPECT_EQ(test::EncodeOf(type.Get()), der);
        uint8_t salt[32];
        uint32_t saltLength = 0;
        int32_t iterations = -1;
        EXPECT_EQ(params->GetParams(salt, &saltLength, &iterations, nullptr, nullptr), row.code);
        if (row.code != QMK_OK) {
            EXPECT_EQ(iterations, -1);
        }
    }
}

// An AlgorithmIdentifier salt (the other form of the standard) does not
// decode.
TEST(PBKDF2Params, OtherSaltFormDoesNotDecode) {
    Ref<IPKCS5PBKDF2Params> params(NewPbkdf2());
    Ref<IASN1Type> type(test::TypeOf(params.Get()));
    EXPECT_NE(DecodeAll(type.Get(), FromHex("3009"
                                            "300406022A03"
                                            "020101")),
              QMK_OK);
}

// Without prf the default {1.3.6.1.5.5.8.1.2, NULL} comes back as a new
// object each time; keyLength 0 and no prf leave both out of the encoding;
// a given prf and key length are written.
TEST(PBKDF2Params, OptionalFieldsAndDefaultPrf) {
    test::LiveObjectGuard guard;
    const std::vector<uint8_t> salt = FromHex("0102030405060708");
    Ref<IPKCS5PBKDF2Params> params(NewPbkdf2());
    EXPECT_EQ(params->SetParams(nullptr, 8, 2048, 0, nullptr), QMK_E_INVALIDARG);
    ASSERT_EQ(params->SetParams(salt.data(), 8, 2048, 0, nullptr), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "300E04080102030405060708020208"
              "00");

    Ref<IX509Algorithm> prf;
    int32_t keyLength = -1;
    ASSERT_EQ(params->GetParams(nullptr, nullptr, nullptr, &keyLength, prf.Out()), QMK_OK);
    EXPECT_EQ(keyLength, 0);
    EXPECT_EQ(ToHex(DerOf(prf.Get())),
              "300C06082B06010505080102"
              "0500");
    Ref<IX509Algorithm> second;
    ASSERT_EQ(params->GetParams(nullptr, nullptr, nullptr, nullptr, second.Out()), QMK_OK);
    EXPECT_NE(second.Get(), prf.Get());
    // The default is not stored.
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "300E04080102030405060708020208"
              "00");

    Ref<IX509Algorithm> sha256;
    ASSERT_EQ(national::MakeAlgorithm("1.2.840.113549.2.9", true, &sha256), QMK_OK);
    ASSERT_EQ(params->SetParams(salt.data(), 8, 2048, 24, sha256.Get()), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "301F04080102030405060708020208"
              "00"
              "020118"
              "300C06082A864886F70D02090500");
    ASSERT_EQ(params->GetParams(nullptr, nullptr, nullptr, &keyLength, prf.Out()), QMK_OK);
    EXPECT_EQ(keyLength, 24);
    EXPECT_EQ(prf.Get(), sha256.Get());  // held shared

    // Set again without them: both leave the encoding.
    ASSERT_EQ(params->SetParams(salt.data(), 8, 2048, 0, nullptr), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "300E04080102030405060708020208"
              "00");
}

// GetAlgorithms hands out both holders' objects; SetAlgorithms holds them
// shared, so a later change shows in the encoding.
TEST(PBES2Params, AlgorithmsHeldShared) {
    test::LiveObjectGuard guard;
    Ref<IPKCS5PBES2Params> params(
        Make<PKCS5PBES2Params, IPKCS5PBES2Params>(QMK_IID_IPKCS5PBES2Params));
    Ref<IX509Algorithm> kdf, cipher;
    ASSERT_EQ(national::MakeAlgorithm(kOidPbkdf2, false, &kdf), QMK_OK);
    ASSERT_EQ(national::MakeAlgorithm(kOidDesEde3Cbc, false, &cipher), QMK_OK);
    EXPECT_EQ(params->SetAlgorithms(kdf.Get(), nullptr), QMK_E_INVALIDARG);
    ASSERT_EQ(params->SetAlgorithms(kdf.Get(), cipher.Get()), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "3019"
              "300B06092A864886F70D01050C"
              "300A06082A864886F70D0307");
    ASSERT_EQ(cipher->SetAlgorithmOID("1.2.3"), QMK_OK);
    EXPECT_EQ(ToHex(DerOf(params.Get())),
              "3013"
              "300B06092A864886F70D01050C"
              "300406022A03");
    Ref<IX509Algorithm> readKdf, readCipher;
    ASSERT_EQ(params->GetAlgorithms(readKdf.Out(), readCipher.Out()), QMK_OK);
    EXPECT_EQ(OidOf(readKdf.Get()), kOidPbkdf2);
    EXPECT_EQ(readCipher.Get(), cipher.Get());
}

}  // namespace
}  // namespace qmk::structures
