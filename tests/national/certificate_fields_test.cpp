// UACertificate: identity, fields in the host's terms, key and signature
// kinds, the DSTU 4145 key with its byte-order and repair rules, and the
// linked-certificate holders.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/certs/sign_engine.h"
#include "national/params/dstu4145_params.h"
#include "providers/national_provider.h"
#include "structures/x509/algorithm.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

// Tests that read this file open with QMK_REQUIRE_SHARED on the same path before they call
// LoadSample.
constexpr char kSample[] = "samples/SELF_SIGNED1.cer";
// Position and size of the raw public key inside the sample's encoded bytes. SampleFields cuts its
// expected key from here, so replacing the sample file means finding both numbers again.
constexpr size_t kKeyOffset = 302;
constexpr size_t kKeyLength = 33;

// Creates an object through its ASN.1 factory and hands the caller one reference to release. The
// cast goes through IASN1TypeEx, the interface the factory's result is taken as, so that the step
// down to T lands on the start of the whole object.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Gives each test a fresh, empty certificate, with the test provider installed as the module's
// national provider for as long as the certificate lives.
class CertificateFields : public ::testing::Test {
protected:
    void SetUp() override {
        frame::Module().national = provider_.Csp();
        cert_ = New<UACertificate>();
    }
    // The certificate goes first, while the provider is still installed; the module pointer is
    // cleared before provider_ itself is destroyed.
    void TearDown() override {
        cert_->Release();
        frame::Module().national = nullptr;
    }
    void LoadSample() {
        sample_ = *test::ReadFile(test::SharedPath(kSample));
        // The buffer only points into sample_, which is a member so that tests can still compare
        // against the raw bytes after decoding.
        ByteBuffer in{static_cast<uint32_t>(sample_.size()), sample_.data()};
        ASSERT_EQ(cert_->Decode(&in), QMK_OK);
    }
    // The key algorithm becomes `oid` with `params` (or none).
    void SetKeyAlgorithm(const char* oid, IUADSTU4145Params* params) {
        // A new algorithm object is built on each call, so nothing from an earlier identifier or
        // its parameters carries over. The local reference is dropped once the certificate has
        // been given the algorithm.
        auto* algorithm = New<structures::X509Algorithm>();
        ASSERT_EQ(algorithm->SetAlgorithmOID(oid), QMK_OK);
        if (params != nullptr) {
            ASSERT_EQ(algorithm->SetParameters(params), QMK_OK);
        }
        ASSERT_EQ(cert_->SetPublicKeyAlgorithm(static_cast<IX509Algorithm*>(algorithm)), QMK_OK);
        algorithm->Release();
    }

    // Members are destroyed in reverse order, so the guard, declared first, goes last and sees the
    // object count after the provider is gone.
    test::LiveObjectGuard live_;
    testing::NationalProvider provider_;
    UACertificate* cert_ = nullptr;
    std::vector<uint8_t> sample_;
};

TEST_F(CertificateFields, IdentityAndSlotsByIndex) {
    const struct {
        int32_t iid;
        uint32_t code;
    } ids[] = {{1, QMK_OK},
               {4101, QMK_OK},
               {4102, QMK_OK},
               {4137, QMK_OK},
               {4144, QMK_OK},
               {4226, QMK_OK},
               {517, QMK_OK},
               {275, QMK_OK},
               {276, QMK_E_NOINTERFACE},
               {4114, QMK_E_NOINTERFACE}};
    for (const auto& row : ids) {
        // A non-null start value shows that a refused query really writes null to the output
        // instead of leaving it untouched.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(cert_->QueryInterface(row.iid, &out), row.code) << row.iid;
        if (row.code == QMK_OK) {
            // A successful query hands out a counted reference, which has to be given back here or
            // the live-object guard would notice.
            static_cast<IQmkInterface*>(out)->Release();
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    // Both identifiers must lead to the same interface pointer. The slot numbers below are counted
    // in the method table of this pointer.
    void* primary = nullptr;
    ASSERT_EQ(cert_->QueryInterface(QMK_IID_IUACertificateEC, &primary), QMK_OK);
    void* same = nullptr;
    ASSERT_EQ(cert_->QueryInterface(QMK_IID_IUAType, &same), QMK_OK);
    EXPECT_EQ(primary, same);
    // The four name slots without an operation, and the linked-certificate
    // getter, called by slot number.
    for (int slot : {10, 13, 18, 21}) {
        EXPECT_EQ(test::CallSlot<uint32_t>(primary, slot), QMK_E_NOTSUPPORTED) << slot;
    }
    // This slot returns a pointer, not a status code, and a certificate with nothing linked gives
    // null.
    EXPECT_EQ(test::CallSlot<IUACertificateEx*>(primary, 100), nullptr);
    int32_t kind = -1;
    EXPECT_EQ(test::CallSlot<uint32_t>(primary, 24, &kind), QMK_E_NOVALUE)
        << "no signature algorithm yet";
    static_cast<IQmkInterface*>(primary)->Release();
    static_cast<IQmkInterface*>(same)->Release();

    QmkCreateFunction factory = nullptr;
    ASSERT_EQ(cert_->GetFactory(&factory), QMK_OK);
    EXPECT_EQ(factory, asn1::FactoryOf<UACertificate>());
}

TEST_F(CertificateFields, SampleFields) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    uint8_t serial[QMK_SERIAL_BYTES];
    ASSERT_EQ(cert_->GetSerialNumber(serial), QMK_OK);
    // The serial comes back right-aligned in 20 bytes: 16 zero bytes, then 5F 14 F0 00.
    EXPECT_EQ(test::ToHex(serial, sizeof serial), "000000000000000000000000000000005F14F000");
    qmk_wchar_t text[128];
    // Passes in the capacity of the text buffer, counted in characters.
    uint32_t size = 128;
    ASSERT_EQ(cert_->GetSubjectText(text, &size), QMK_OK);
    EXPECT_EQ(std::u16string(text), u"O=Very Much CA;Serial=UA-99999999;L=Wakanda");
    SYSTEMTIME from{}, to{};
    ASSERT_EQ(cert_->GetValidity(&from, &to), QMK_OK);
    // Dates are compared down to the minute; seconds are not checked.
    EXPECT_EQ((std::vector<int>{from.wYear, from.wMonth, from.wDay, from.wHour, from.wMinute}),
              (std::vector<int>{2017, 7, 14, 2, 40}));
    EXPECT_EQ((std::vector<int>{to.wYear, to.wMonth, to.wDay, to.wHour, to.wMinute}),
              (std::vector<int>{2023, 11, 14, 22, 13}));
    int32_t keyKind = -1, signatureKind = -1;
    ASSERT_EQ(cert_->GetPublicKeyAlgorithmKind(&keyKind), QMK_OK);
    ASSERT_EQ(cert_->GetSignatureAlgorithmKind(&signatureKind), QMK_OK);
    EXPECT_EQ(keyKind, QMK_KIND_DSTU4145);
    EXPECT_EQ(signatureKind, QMK_KIND_DSTU4145);

    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    ASSERT_EQ(cert_->GetDSTUPublicKey(key, &bits, &params), QMK_OK);
    // The length reported is that of the stored bytes, 8 * 33 = 264 bits.
    EXPECT_EQ(bits, static_cast<int32_t>(8 * kKeyLength));
    // The key is expected in the file's own byte order from the start of the buffer, with the rest
    // of the field filled with zeros.
    std::vector<uint8_t> expected(QMK_DSTU_FIELD_BYTES, 0);
    std::copy_n(sample_.begin() + kKeyOffset, kKeyLength, expected.begin());
    EXPECT_EQ(std::vector<uint8_t>(key, key + sizeof key), expected);
    int32_t hasDke = 0;
    ASSERT_EQ(params->HasDKE(&hasDke), QMK_OK);
    EXPECT_EQ(hasDke, 1);
    params->Release();
}

TEST_F(CertificateFields, SerialNumbers) {
    // The limit applies to the value, not the stored length: 00 followed by twenty FF bytes still
    // fits in 20 bytes, while 01 followed by twenty zero bytes does not. A short serial is padded
    // on the left.
    const struct {
        const char* name;
        std::string stored;  // unsigned bytes given to the X.509 setter
        uint32_t code;
        std::string read;  // the 20 bytes read back
    } rows[] = {
        {"21 bytes behind a sign byte", "00" + std::string(40, 'F'), QMK_OK, std::string(40, 'F')},
        {"21 bytes", "01" + std::string(40, '0'), QMK_E_INVALIDARG, ""},
        {"one byte", "7F", QMK_OK, std::string(38, '0') + "7F"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes = test::FromHex(row.stored);
        // The qualified call picks the base class setter, which takes a length and accepts 21
        // bytes. The oversized serial is therefore stored without complaint and refused only when
        // the 20-byte getter reads it.
        ASSERT_EQ(cert_->X509Certificate::SetSerialNumber(bytes.data(),
                                                          static_cast<uint32_t>(bytes.size())),
                  QMK_OK);
        uint8_t serial[QMK_SERIAL_BYTES] = {};
        EXPECT_EQ(cert_->GetSerialNumber(serial), row.code);
        if (row.code == QMK_OK) {
            EXPECT_EQ(test::ToHex(serial, sizeof serial), row.read);
        }
    }
    // Twenty zero bytes store the INTEGER 0.
    const uint8_t zero[QMK_SERIAL_BYTES] = {};
    ASSERT_EQ(cert_->SetSerialNumber(zero), QMK_OK);
    uint8_t one[4];
    uint32_t length = 0;
    ASSERT_EQ(cert_->X509Certificate::GetSerialNumber(one, &length, sizeof one), QMK_OK);
    // An INTEGER has at least one content byte, so zero keeps a single byte after the other
    // nineteen are stripped.
    EXPECT_EQ(length, 1u);
}

TEST_F(CertificateFields, KindsByIdentifier) {
    // Each identifier is tried both as key and as signature algorithm, because the answer depends
    // on the role: 1.2.840.113549.1.1.5 is kind 2 as a signature but 0 as a key. An unknown
    // identifier gives kind 0 with QMK_OK, not an error.
    const struct {
        const char* oid;
        int32_t keyKind;
        int32_t signatureKind;
    } rows[] = {
        {"1.2.804.2.1.1.1.1.3.1.1", 1, 1}, {"1.2.804.2.1.1.1.1.3.1.1.1.1", 1, 1},
        {"1.2.804.2.1.1.1.1.3.1.2", 1, 1}, {"1.2.804.2.1.1.1.1.3.1.2.1.1", 0, 1},
        {"1.2.840.113549.1.1.1", 2, 0},    {"1.2.840.113549.1.1.5", 0, 2},
        {"1.2.840.113549.1.1.11", 2, 2},   {"1.2.840.10045.2.1", 4, 0},
        {"1.2.840.10045.4.3.2", 0, 4},     {"1.2.3.4", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.oid);
        SetKeyAlgorithm(row.oid, nullptr);
        IX509Algorithm* signature = nullptr;
        // The getter gives access to the certificate's own algorithm object, so setting the
        // identifier on it changes what the certificate reports below.
        ASSERT_EQ(cert_->GetSignatureAlgorithm(&signature), QMK_OK);
        ASSERT_EQ(signature->SetAlgorithmOID(row.oid), QMK_OK);
        signature->Release();
        int32_t keyKind = -1, signatureKind = -1;
        ASSERT_EQ(cert_->GetPublicKeyAlgorithmKind(&keyKind), QMK_OK);
        ASSERT_EQ(cert_->GetSignatureAlgorithmKind(&signatureKind), QMK_OK);
        EXPECT_EQ(keyKind, row.keyKind);
        EXPECT_EQ(signatureKind, row.signatureKind);
    }
}

TEST_F(CertificateFields, LongIdentifierKeysAreBigEndian) {
    QMK_REQUIRE_SHARED(kSample);
    LoadSample();
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    ASSERT_EQ(cert_->GetDSTUPublicKey(key, &bits, &params), QMK_OK);
    // With key bytes k0..k32, the certificate now stores k32..k0. The rows below change only the
    // identifier: the two long ones must read back k0..k32, the short one k32..k0 as stored.
    std::vector<uint8_t> reversed(key, key + kKeyLength);
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_EQ(cert_->SetPublicKey(reversed.data(), 8 * kKeyLength, 1), QMK_OK);

    const struct {
        const char* oid;
        bool reversedBack;
    } rows[] = {
        {kDSTUSignPolynomialLong, true}, {kDSTUSignNormalLong, true}, {kDSTUSignPolynomial, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.oid);
        // The parameters read from the sample are used for each row, so a difference in the result
        // can come only from the identifier.
        SetKeyAlgorithm(row.oid, params);
        uint8_t read[QMK_DSTU_FIELD_BYTES];
        IUADSTU4145Params* again = nullptr;
        ASSERT_EQ(cert_->GetDSTUPublicKey(read, &bits, &again), QMK_OK);
        again->Release();
        EXPECT_EQ(test::ToHex(read, kKeyLength), row.reversedBack
                                                     ? test::ToHex(key, kKeyLength)
                                                     : test::ToHex(reversed.data(), kKeyLength));
    }
    params->Release();
}

TEST_F(CertificateFields, LongIdentifierCurveIsRepaired) {
    auto* named = New<UADSTU4145Params>();
    ASSERT_EQ(named->SetNamedCurve(1, 6, nullptr), QMK_OK);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(named->GetCurve(&curve, &point, nullptr), QMK_OK);
    named->Release();
    // Bytes needed for m bits, rounded up: m = 257 would give 264 / 8 = 33. Only these bytes are
    // reversed, since including any padding behind them would shift the value.
    const uint32_t n = (static_cast<uint32_t>(curve.m) + 7) / 8;
    DSTUCurveRecord swapped = curve;
    DSTUPointRecord swappedPoint = point;
    std::reverse(swapped.b, swapped.b + n);
    std::reverse(swappedPoint.bp, swappedPoint.bp + n);
    auto* explicitCurve = New<UADSTU4145Params>();
    ASSERT_EQ(explicitCurve->SetCurve(&swapped, &swappedPoint, nullptr), QMK_OK);
    // Confirms that the swapped curve fails the provider's check; otherwise the read below would
    // not show a repair.
    ASSERT_NE(provider_.CheckParams(&swapped, &swappedPoint), 0u) << "refused as written";

    const uint8_t key[QMK_DSTU_FIELD_BYTES] = {1, 2, 3};
    // SetDSTUPublicKey also sets a key algorithm of its own, so the long identifier has to be put
    // in afterwards.
    ASSERT_EQ(cert_->SetDSTUPublicKey(key, curve.m, explicitCurve), QMK_OK);
    SetKeyAlgorithm(kDSTUSignPolynomialLong, explicitCurve);
    explicitCurve->Release();

    uint8_t read[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    ASSERT_EQ(cert_->GetDSTUPublicKey(read, &bits, &params), QMK_OK);
    DSTUCurveRecord repaired{};
    DSTUPointRecord repairedPoint{};
    ASSERT_EQ(params->GetCurve(&repaired, &repairedPoint, nullptr), QMK_OK);
    // Reading must give back the named curve's original byte order for both the coefficient and
    // the base point, although the reversed forms were stored.
    EXPECT_EQ(test::ToHex(repaired.b, n), test::ToHex(curve.b, n));
    EXPECT_EQ(test::ToHex(repairedPoint.bp, n), test::ToHex(point.bp, n));
    params->Release();
}

TEST_F(CertificateFields, KeyRefusals) {
    auto* params = New<UADSTU4145Params>();
    ASSERT_EQ(params->SetNamedCurve(1, 6, nullptr), QMK_OK);
    // One byte longer than the field, so that the 77-byte row below has enough bytes to read.
    const uint8_t key[QMK_DSTU_FIELD_BYTES + 1] = {};
    // Accepted lengths end at 608 bits, or 76 bytes; zero and 609 are refused by the setter
    // itself.
    EXPECT_EQ(cert_->SetDSTUPublicKey(key, 0, params), QMK_E_INVALIDARG);
    EXPECT_EQ(cert_->SetDSTUPublicKey(key, 609, params), QMK_E_INVALIDARG);
    ASSERT_EQ(cert_->SetDSTUPublicKey(key, 608, params), QMK_OK);

    uint8_t read[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* out = nullptr;
    ASSERT_EQ(cert_->GetDSTUPublicKey(read, &bits, &out), QMK_OK);
    EXPECT_EQ(bits, 608);
    out->Release();

    const struct {
        const char* name;
        int32_t keyBytes;
        const char* oid;
        bool withParams;
    } rows[] = {
        {"a 77-byte key", 77, kDSTUSignPolynomial, true},
        {"a foreign key algorithm", 33, "1.2.840.113549.1.1.1", true},
        {"no parameters", 33, kDSTUSignPolynomial, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The general setter does not apply the 608-bit limit, so 77 bytes (616 bits) get stored
        // and the refusal has to come from GetDSTUPublicKey.
        ASSERT_EQ(cert_->SetPublicKey(key, 8 * row.keyBytes, 1), QMK_OK);
        SetKeyAlgorithm(row.oid, row.withParams ? params : nullptr);
        // Starts non-null again, to prove that a failed read clears the output pointer.
        out = reinterpret_cast<IUADSTU4145Params*>(1);
        EXPECT_EQ(cert_->GetDSTUPublicKey(read, &bits, &out), QMK_E_ENCODING);
        EXPECT_EQ(out, nullptr);
    }
    params->Release();
}

TEST_F(CertificateFields, LinkedCertificates) {
    auto* other = New<UACertificate>();
    // Counted with cert_ and other alive but before notCertificate exists, as the baseline for the
    // last check.
    const int32_t withOther = LiveObjectTotal();
    auto* notCertificate = New<UADSTU4145Params>();

    // An object without the certificate interface is refused and the holder stays empty; null is
    // refused with a different code.
    EXPECT_EQ(cert_->SetLinkedCert1(static_cast<IUADSTU4145Params*>(notCertificate)),
              QMK_E_NOINTERFACE);
    EXPECT_EQ(cert_->GetLinkedCert1(), nullptr);
    EXPECT_EQ(cert_->SetLinkedCert2(nullptr), QMK_E_INVALIDARG);
    notCertificate->Release();

    // Two holders share one object, each with its own reference.
    ASSERT_EQ(cert_->SetLinkedCert1(static_cast<IUACertificateEx*>(other)), QMK_OK);
    ASSERT_EQ(cert_->SetLinkedCert3(static_cast<IUACertificateEx*>(other)), QMK_OK);
    EXPECT_EQ(cert_->GetLinkedCert1(), static_cast<IUACertificateEx*>(other));
    other->Release();  // the holders keep it alive
    // Setting the held object again must not free it.
    ASSERT_EQ(cert_->SetLinkedCert1(cert_->GetLinkedCert1()), QMK_OK);
    // The getter adds no reference, so held is borrowed and must not be released here. It stays
    // valid after the first holder is cleared because the third still owns a reference.
    IUACertificateEx* held = cert_->GetLinkedCert1();
    int32_t count = -1;
    EXPECT_EQ(held->GetExtensionCount(&count), QMK_OK) << "still alive";
    EXPECT_EQ(cert_->ClearLinkedCert1(), QMK_OK);
    EXPECT_EQ(cert_->GetLinkedCert1(), nullptr);
    EXPECT_EQ(cert_->GetLinkedCert3(), held);
    EXPECT_EQ(LiveObjectTotal(), withOther) << "the linked certificate is alive, once";
    // The destructor releases the third holder's reference (checked by the
    // live-object guard).
}

}  // namespace
}  // namespace qmk::national
