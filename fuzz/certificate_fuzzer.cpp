// Decodes arbitrary bytes as an X.509 certificate; whatever decodes must
// encode back byte for byte (fuzz_check.h), give the same TBSCertificate
// through EncodeTBSCertificate as inside the encoding, and read through
// the field slots without fault. Seeds: corpus/certificate/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "structures/x509/certificate.h"

namespace qmk::structures {
namespace {

// Runs each input through two certificate objects, one decoding normally and one with a
// thread-wide switch set, and fails on a difference in result code, consumed length or encoding.
// Only an input that decodes goes on to the round trip, the TBSCertificate comparison and the
// field reads. The objects are reference counted, so each one made here is released before the run
// ends.
X509Certificate* NewCertificate() {
    auto* made = static_cast<IASN1Type*>(asn1::CreateInstance<X509Certificate>());
    if (made == nullptr) std::abort();
    return dynamic_cast<X509Certificate*>(made);
}

// Getter results are mostly ignored, since a refusal is a valid answer here; only an extension
// missing below the reported count fails the run.
void ReadFields(X509Certificate* cert) {
    uint8_t serial[20];
    uint32_t length = 0;
    cert->GetSerialNumber(serial, &length, sizeof serial);
    uint32_t size = 0;
    // Size query first, then the text; the limit keeps an input from causing an allocation of
    // 1,048,576 units or more.
    if (cert->GetSubjectText(nullptr, &size) == QMK_OK && size < 1u << 20) {
        std::vector<qmk_wchar_t> text(size);
        cert->GetSubjectText(text.data(), &size);
    }
    SYSTEMTIME a, b;
    cert->GetValidity(&a, &b);
    int32_t bits = 0;
    if (cert->GetPublicKey(nullptr, &bits, 1) == QMK_OK) {
        // The size comes back in bits, and the extra byte covers a partial last one: 431 bits give
        // 53 + 1 = 54 bytes.
        std::vector<uint8_t> key(static_cast<size_t>(bits) / 8 + 1);
        cert->GetPublicKey(key.data(), &bits, 1);
    }
    int32_t count = 0;
    cert->GetExtensionCount(&count);
    for (int32_t i = 0; i < count; ++i) {
        IX509Extension* ext = nullptr;
        if (cert->GetExtension(i, &ext) != QMK_OK) fuzz::Fail("a decoded extension is missing", 0);
        int32_t critical = 0;
        ext->GetCritical(&critical);
        ext->Release();
    }
}

}  // namespace
}  // namespace qmk::structures

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk;
    if (size > UINT32_MAX) return 0;
    const auto length = static_cast<uint32_t>(size);
    auto* cert = structures::NewCertificate();
    uint32_t used = 0;
    const uint32_t rc = cert->Decode(data, length, &used);
    {
        // A new certificate's own path answers as the structure's decode.
        auto* plain = structures::NewCertificate();
        // Set only around this one decode; left on, it would carry over to the next input and both
        // objects would take the same path.
        structures::detail::t_certificateUndoAlways = true;
        uint32_t plainUsed = 0;
        const uint32_t plainRc = plain->Decode(data, length, &plainUsed);
        structures::detail::t_certificateUndoAlways = false;
        // Consumed lengths are compared only after success, result codes always.
        if (plainRc != rc || (rc == QMK_OK && plainUsed != used))
            fuzz::Fail("a new certificate decodes otherwise than the structure", rc);
        uint32_t measured = 0, plainSize = 0;
        // Asked even after a failed decode: both objects must then still agree on code and size.
        const uint32_t encoded = cert->Encode(nullptr, &measured);
        if (plain->Encode(nullptr, &plainSize) != encoded || measured != plainSize ||
            (encoded == QMK_OK && fuzz::EncodeOrDie(cert) != fuzz::EncodeOrDie(plain)))
            fuzz::Fail("a new certificate encodes otherwise than the structure", encoded);
        plain->Release();
    }
    if (rc == QMK_OK) {
        auto* fresh = structures::NewCertificate();
        fuzz::CheckRoundTrip(cert, fresh, data, used);
        fresh->Release();
        uint32_t n = 0;
        if (cert->EncodeTBSCertificate(nullptr, &n) != QMK_OK)
            fuzz::Fail("a decoded TBSCertificate does not encode", 0);
        std::vector<uint8_t> tbs(n);
        if (cert->EncodeTBSCertificate(tbs.data(), &n) != QMK_OK)
            fuzz::Fail("a decoded TBSCertificate does not encode", 0);
        const std::vector<uint8_t> whole = fuzz::EncodeOrDie(cert);
        // The bytes may sit anywhere in the whole encoding; their offset is not checked.
        if (whole.size() < tbs.size() ||
            std::search(whole.begin(), whole.end(), tbs.begin(), tbs.end()) == whole.end())
            fuzz::Fail("TBSCertificate is not the signed part of the encoding", 0);
        structures::ReadFields(cert);
    }
    cert->Release();
    return 0;
}
