// Helpers of the OCSP tests: a throw-away CA with three leaf certificates
// (good, revoked, unknown to the responder) and the index that `openssl
// ocsp -index` answers from, and the byte-level coding of national objects.
#ifndef QMK_TESTS_OCSP_OCSP_TEST_UTIL_H
#define QMK_TESTS_OCSP_OCSP_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/object.h"
#include "frame/root.h"
#include "national/params/dstu4145_params.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/national_certs.h"
#include "support/test_support.h"

namespace qmk::test {

// The good certificate's serial: 20 bytes with the top bit set.
inline const char kGoodSerial[] = "80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3";
inline const char kRevokedSerial[] = "1234";
inline const char kUnknownSerial[] = "77";

enum class PkiKey { kRsa, kEc };

struct OcspPki {
    std::string dir;  // ca.key, ca.crt, {good,revoked,unknown}.{key,crt}, index.txt
    std::string File(const std::string& name) const { return dir + "/" + name; }
};

// Runs `command` (stderr joined to the log); false and a test failure when
// it fails.
inline bool Run(const std::string& command, std::string* log = nullptr) {
    std::string out;
    if (RunCommand(command + " 2>&1", &out) != 0) {
        ADD_FAILURE() << command << " failed: " << out;
        return false;
    }
    if (log != nullptr) *log = out;
    return true;
}

// A CA with a `key` key that also answers OCSP, and its three leaves. The
// index marks the good one valid and the revoked one revoked on 2024-01-01
// for keyCompromise; the unknown one is not in it.
inline bool MakeOcspPki(const std::string& name, PkiKey key, OcspPki* out) {
    out->dir = TempDir(name);
    const std::string& d = out->dir;
    const std::string config =
        "[ req ]\ndistinguished_name = dn\nx509_extensions = v3_ca\nprompt = no\n"
        "[ dn ]\nC = UA\nO = QMK Test\nCN = OCSP Test CA\n"
        "[ v3_ca ]\nsubjectKeyIdentifier = hash\nbasicConstraints = critical,CA:true\n"
        "keyUsage = cRLSign, keyCertSign, digitalSignature\n";
    const std::string index = std::string("V\t491231235959Z\t\t") + kGoodSerial +
                              "\tunknown\t/CN=good\n" + "R\t491231235959Z\t240101120000Z," +
                              "keyCompromise\t" + kRevokedSerial + "\tunknown\t/CN=revoked\n";
    // Version 3 leaves: the certificate classes read no version 1 ones.
    const std::string leafExtensions = "basicConstraints = CA:FALSE\n";
    if (!WriteFile(d + "/ca.cnf", std::vector<uint8_t>(config.begin(), config.end())) ||
        !WriteFile(d + "/leaf.ext",
                   std::vector<uint8_t>(leafExtensions.begin(), leafExtensions.end())) ||
        !WriteFile(d + "/index.txt", std::vector<uint8_t>(index.begin(), index.end()))) {
        ADD_FAILURE() << "cannot write the CA files";
        return false;
    }
    const std::string keygen = key == PkiKey::kRsa
                                   ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                   : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    if (!Run("openssl genpkey " + keygen + " -out " + d + "/ca.key") ||
        !Run("openssl req -x509 -new -key " + d + "/ca.key -config " + d +
             "/ca.cnf -days 30 -out " + d + "/ca.crt"))
        return false;
    const std::pair<const char*, const char*> leaves[] = {
        {"good", kGoodSerial}, {"revoked", kRevokedSerial}, {"unknown", kUnknownSerial}};
    for (const auto& [leaf, serial] : leaves) {
        const std::string base = d + "/" + leaf;
        if (!Run("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + base +
                 ".key") ||
            !Run("openssl req -new -key " + base + ".key -subj /CN=" + leaf + " -out " + base +
                 ".csr") ||
            !Run("openssl x509 -req -in " + base + ".csr -CA " + d + "/ca.crt -CAkey " + d +
                 "/ca.key -set_serial 0x" + serial + " -extfile " + d + "/leaf.ext -days 30 -out " +
                 base + ".crt"))
            return false;
    }
    return true;
}

// The DER of a national object (Encode slot 3) and its decoding (slot 4).
inline std::vector<uint8_t> EncodeOf(IUAType* object) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(object->Encode(&out), QMK_OK);
    std::vector<uint8_t> der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

inline uint32_t DecodeInto(IUAType* object, const std::vector<uint8_t>& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return object->Decode(&in);
}

// The DER of any structure value.
inline std::vector<uint8_t> DerOf(IQmkInterface* object) {
    void* view = nullptr;
    EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &view), QMK_OK);
    auto* type = static_cast<IASN1Type*>(view);
    uint32_t length = 0;
    EXPECT_EQ(type->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(type->Encode(der.data(), &length), QMK_OK);
    der.resize(length);
    type->Release();
    return der;
}

// A new object of class T asked for `iid`.
template <class T, class I>
I* New(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), iid, &out), QMK_OK);
    return static_cast<I*>(out);
}

// The two test providers registered, the P-256 record for ECDSA, and a
// DSTU 4145 key pair on the first named curve made on request.
class OcspProviders : public ::testing::Test {
protected:
    void SetUp() override {
        frame::Module().intl = intl_.Csp();
        frame::Module().national = national_.Csp();
        uint32_t index = 0;
        ASSERT_NE(intl_.Curves()->FindCurve("1.2.840.10045.3.1.7", &index), 0);
        ASSERT_NE(intl_.Curves()->GetCurve(index, &ec_.curve), 0);
    }
    void TearDown() override {
        if (params_ != nullptr) params_->Release();
        frame::Module().intl = nullptr;
        frame::Module().national = nullptr;
    }
    void MakeDstuKey() {
        params_ = New<national::UADSTU4145Params, IUADSTU4145Params>(QMK_IID_IUADSTU4145Params);
        ASSERT_EQ(params_->SetNamedCurve(1, 6, nullptr), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        ASSERT_EQ(params_->GetCurve(&curve, &point, nullptr), QMK_OK);
        ASSERT_EQ(national_.GenerateKeyPair(&curve, &point, dstuPrivate_, dstuPublic_), 0u);
    }

    LiveObjectGuard live_;
    testing::IntlProvider intl_;
    testing::NationalProvider national_;
    ECDSACallRecord ec_{};
    IUADSTU4145Params* params_ = nullptr;
    uint8_t dstuPrivate_[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t dstuPublic_[QMK_DSTU_FIELD_BYTES] = {};
};

// 20 bytes of hex text, right-aligned.
inline std::vector<uint8_t> Serial20(const std::string& hex) {
    std::vector<uint8_t> bytes = FromHex(hex);
    std::vector<uint8_t> out(20 - bytes.size(), 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace qmk::test

#endif
