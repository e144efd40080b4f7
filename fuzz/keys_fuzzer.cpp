// Decodes arbitrary bytes as the RSA key classes, and as a certificate whose
// RSA or elliptic-curve key is read and used to check its own signature.
// Whatever decodes must encode back byte for byte (fuzz_check.h); the key
// slots read within their fixed buffers and hand the international test
// provider only records of their documented sizes. Input: byte 0 picks
// 0 UARSAPubKey, 1 UARSAPrivKeyStandard, 2 UARSAPrivKeyCustom,
// 3 UARSAPrivKey, 4 UACertificate; the rest is decoded. Seeds:
// corpus/keys/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/object.h"
#include "frame/root.h"
#include "fuzz/fuzz_check.h"
#include "national/certs/certificate.h"
#include "national/params/rsa_keys.h"
#include "providers/intl_provider.h"

namespace qmk::national {
namespace {

template <class T>
T* New() {
    auto* made = static_cast<IASN1Type*>(asn1::CreateInstance<T>());
    if (made == nullptr) std::abort();
    return dynamic_cast<T*>(made);
}

// The provider the key slots ask, registered once.
void RegisterProvider() {
    static testing::IntlProvider* provider = [] {
        auto* made = new testing::IntlProvider();
        frame::Module().intl = made->Csp();
        return made;
    }();
    (void)provider;
}

void Read(UARSAPubKey* key) {
    std::vector<uint8_t> block(sizeof(RSAPublicKeyBlock));
    int32_t bits = 0;
    key->GetKey(block.data(), &bits);
}

void Read(UARSAPrivKeyStandard* key) {
    std::vector<uint8_t> block(sizeof(RSAPrivateKeyBlock));
    int32_t bits = 0;
    int32_t info[2] = {};
    key->GetKey(block.data(), &bits);
    key->GetKeyInfo(info);
}

void Read(UARSAPrivKeyCustom* key) {
    std::vector<uint8_t> block(sizeof(RSAPrivateKeyBlock));
    int32_t bits = 0;
    int32_t info[2] = {};
    key->Get(block.data(), &bits, info);
}

void Read(UARSAPrivKey* key) {
    std::vector<uint8_t> block(sizeof(RSAPrivateKeyBlock));
    int32_t bits = 0;
    int32_t info[2] = {};
    key->GetKey(block.data(), &bits, info);
}

// The certificate's own key checks its signature (a valid one is as good
// as a refused one here).
void Read(UACertificate* cert) {
    RSAPublicKeyBlock rsa;
    RSACallRecord record{};
    if (cert->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&rsa), &record) == QMK_OK)
        cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&rsa), 0, &record);
    uint8_t point[QMK_EC_POINT_BYTES];
    ECDSACallRecord curve{};
    if (cert->GetECPublicKey(point, &curve.curve) == QMK_OK) cert->VerifyECDSA(point, 0, &curve);
}

template <class T>
void Exercise(const uint8_t* data, uint32_t length) {
    T* value = New<T>();
    uint32_t used = 0;
    if (value->Value()->Decode(data, length, &used) == QMK_OK) {
        T* fresh = New<T>();
        fuzz::CheckRoundTrip(value->Value(), fresh->Value(), data, used);
        fresh->Release();
        Read(value);
        // What the slots read leaves the encoding as it was.
        const std::vector<uint8_t> again = fuzz::EncodeOrDie(value->Value());
        if (again.size() != used || !std::equal(again.begin(), again.end(), data))
            fuzz::Fail("reading the slots changed the encoding", 0);
    }
    value->Release();
}

}  // namespace
}  // namespace qmk::national

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::national;
    if (size < 1 || size > UINT32_MAX) return 0;
    RegisterProvider();
    const int32_t live = qmk::LiveObjectTotal();
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    switch (data[0]) {
        case 0:
            Exercise<UARSAPubKey>(input, length);
            break;
        case 1:
            Exercise<UARSAPrivKeyStandard>(input, length);
            break;
        case 2:
            Exercise<UARSAPrivKeyCustom>(input, length);
            break;
        case 3:
            Exercise<UARSAPrivKey>(input, length);
            break;
        case 4:
            Exercise<UACertificate>(input, length);
            break;
        default:
            break;
    }
    if (qmk::LiveObjectTotal() != live) qmk::fuzz::Fail("objects left alive", 0);
    return 0;
}
