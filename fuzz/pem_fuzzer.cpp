// The text forms of certificates: Base64 and PEM (national/certs/pem.*) and
// the certificate's decode order (DER, PEM, bare Base64) through the
// exports. The input is taken as text and as bytes:
// - well-formed Base64 decodes, and the bytes encode to Base64 that decodes
//   to them again; PEM that decodes does the same under its label;
// - the bytes, armoured as PEM or written as Base64, decode back to them;
// - a certificate decoded from the text encodes as DER that decodes again
//   to the same bytes; where the bytes are a DER certificate, their PEM and
//   Base64 forms give that same certificate.
// Seeds: corpus/pem/.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"
#include "national/certs/pem.h"

namespace qmk::fuzz {
namespace {

constexpr const char* kLabel = "CERTIFICATE";

std::vector<uint8_t> Bytes(const ByteBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.length);
}

// The bytes of a text buffer made by `make`, which must succeed.
template <class Make>
std::string MadeText(Make make, const char* what) {
    ByteBuffer out{0, nullptr};
    const uint32_t rc = make(&out);
    if (rc != QMK_OK) Fail(what, rc);
    if (out.data == nullptr || out.data[out.length] != 0) Fail("a text without its NUL", 0);
    std::string text(reinterpret_cast<const char*>(out.data), out.length);
    frame::FreeBuffer(&out);
    return text;
}

// The bytes decoded from `text` by `decode`, or false with its code.
template <class Decode>
bool Decoded(Decode decode, const std::string& text, std::vector<uint8_t>* bytes, uint32_t* rc) {
    ByteBuffer out{0, nullptr};
    *rc = decode(text.c_str(), &out);
    if (*rc != QMK_OK) return false;
    *bytes = Bytes(out);
    frame::FreeBuffer(&out);
    return true;
}

std::string Base64Of(const std::vector<uint8_t>& bytes) {
    return MadeText(
        [&](ByteBuffer* out) {
            return national::Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
        },
        "Base64Encode failed");
}

std::string PemOf(const std::vector<uint8_t>& bytes) {
    return MadeText(
        [&](ByteBuffer* out) {
            return national::PEMEncode(kLabel, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                       national::kPemLineLength, out);
        },
        "PEMEncode failed");
}

void CheckBase64(const std::string& text) {
    std::vector<uint8_t> bytes;
    uint32_t rc = 0;
    const uint32_t check = national::Base64Check(text.c_str());
    if (!Decoded(national::Base64Decode, text, &bytes, &rc)) {
        if (check == QMK_OK) Fail("checked Base64 does not decode", rc);
        return;
    }
    if (check != QMK_OK) return;  // the alphabet is the callers' check
    const std::string again = Base64Of(bytes);
    if (again.size() != (bytes.size() + 2) / 3 * 4) Fail("Base64 of the wrong length", 0);
    std::vector<uint8_t> back;
    if (!Decoded(national::Base64Decode, again, &back, &rc) || back != bytes)
        Fail("Base64 does not decode to its bytes", rc);
}

void CheckPem(const std::string& text) {
    std::vector<uint8_t> bytes;
    uint32_t rc = 0;
    auto decode = [](const char* t, ByteBuffer* out) { return national::PEMDecode(kLabel, t, out); };
    if (!Decoded(decode, text, &bytes, &rc) || bytes.empty()) return;
    std::vector<uint8_t> back;
    if (!Decoded(decode, PemOf(bytes), &back, &rc) || back != bytes)
        Fail("PEM does not decode to its bytes", rc);
}

// The bytes armoured and written as Base64 decode back to them.
void CheckTextForms(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    std::vector<uint8_t> back;
    uint32_t rc = 0;
    auto decode = [](const char* t, ByteBuffer* out) { return national::PEMDecode(kLabel, t, out); };
    if (!Decoded(decode, PemOf(bytes), &back, &rc) || back != bytes)
        Fail("the PEM of the bytes does not decode to them", rc);
    if (!Decoded(national::Base64Decode, Base64Of(bytes), &back, &rc) || back != bytes)
        Fail("the Base64 of the bytes does not decode to them", rc);
}

IUAType* NewCertificate() {
    auto* cert = static_cast<IUAType*>(Host::Get().Create(QMK_CLSID_UACertificate, QMK_IID_IUAType));
    if (cert == nullptr) Fail("no certificate object", 0);
    return cert;
}

// The certificate that `input` decodes to through the host's Decode, as
// DER, or false.
bool HostDecode(const std::string& input, std::vector<uint8_t>* der) {
    IUAType* cert = NewCertificate();
    ByteBuffer in{static_cast<uint32_t>(input.size()),
                  reinterpret_cast<uint8_t*>(const_cast<char*>(input.data()))};
    bool ok = cert->Decode(&in) == QMK_OK;
    if (ok) {
        ByteBuffer out{0, nullptr};
        const uint32_t rc = cert->Encode(&out);
        if (rc != QMK_OK) Fail("a decoded certificate does not encode", rc);
        *der = Host::Get().Take(&out);
    }
    cert->Release();
    return ok;
}

// The DER certificate at the front of `bytes` (its ASN.1 view's Decode),
// encoded again, or false.
bool DerDecode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* der) {
    IUAType* cert = NewCertificate();
    void* view = nullptr;
    if (cert->QueryInterface(QMK_IID_IASN1Type, &view) != QMK_OK) Fail("no ASN.1 view", 0);
    auto* value = static_cast<IASN1Type*>(view);
    uint32_t used = 0;
    const bool ok = value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used) == QMK_OK;
    if (ok) *der = EncodeOrDie(value);
    value->Release();
    cert->Release();
    return ok;
}

void CheckCertificate(const std::string& text, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> der, again;
    if (HostDecode(text, &der)) {
        if (!HostDecode(std::string(der.begin(), der.end()), &again) || again != der)
            Fail("a certificate read from text does not read again from its DER", 0);
    }
    if (!DerDecode(bytes, &der)) return;
    const std::string pem = PemOf(der), base64 = Base64Of(der);
    if (!HostDecode(pem, &again) || again != der) Fail("the PEM form reads another certificate", 0);
    if (!HostDecode(base64, &again) || again != der)
        Fail("the Base64 form reads another certificate", 0);
}

}  // namespace
}  // namespace qmk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::fuzz;
    if (size > 1u << 20) return 0;
    const Host& host = Host::Get();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> bytes(data, data + size);
    CheckBase64(text);
    CheckPem(text);
    CheckTextForms(bytes);
    CheckCertificate(text, bytes);
    host.CheckNothingLive();
    return 0;
}
