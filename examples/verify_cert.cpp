// qmk-verify-cert: verifies a national certificate as a host does it.
//
//   qmk-verify-cert CERT [ISSUER]   CERT and ISSUER in DER, PEM or Base64;
//                                   ISSUER defaults to CERT (self-signed)
//   qmk-verify-cert --demo          makes a DSTU 4145 key and a self-signed
//                                   certificate, writes it to a file, then
//                                   verifies that file like any input
//
// It registers the test crypto providers, prints the certificate's subject,
// issuer, serial, validity and key kind, verifies its signature with the
// issuer's key and prints "signature: valid" or "signature: invalid". The
// issuer's key kind chooses the check: a DSTU 4145 key with its parameters
// through the national provider, an RSA or elliptic-curve key through the
// international one. Exit status: 0 valid, 1 invalid, 2 error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_util.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_params.h"

namespace {

using qmk::examples::DemoSigner;
using qmk::examples::Held;
using qmk::examples::kExitError;
using qmk::examples::kExitInvalid;
using qmk::examples::kExitValid;
using qmk::examples::Load;
using qmk::examples::NameText;
using qmk::examples::PrintTime;
using qmk::examples::Save;

constexpr char kProgram[] = "qmk-verify-cert";

int Error(const char* what, uint32_t code) {
    return qmk::examples::Error(kProgram, what, code);
}

void PrintFields(IUACertificate* cert) {
    std::printf("subject:  %s\n", NameText([&](qmk_wchar_t* b, uint32_t* n) {
                                      return cert->GetSubjectText(b, n);
                                  }).c_str());
    std::printf("issuer:   %s\n", NameText([&](qmk_wchar_t* b, uint32_t* n) {
                                      return cert->GetIssuerText(b, n);
                                  }).c_str());
    uint8_t serial[QMK_SERIAL_BYTES];
    if (cert->GetSerialNumber(serial) == QMK_OK)
        std::printf("serial:   %s\n", qmk::examples::SerialText(serial).c_str());
    SYSTEMTIME notBefore{}, notAfter{};
    if (cert->GetValidity(&notBefore, &notAfter) == QMK_OK) {
        PrintTime("valid from: ", notBefore);
        PrintTime("valid to:   ", notAfter);
    }
    int32_t kind = QMK_KIND_OTHER;
    if (cert->GetPublicKeyAlgorithmKind(&kind) == QMK_OK)
        std::printf("key kind: %s\n", qmk::examples::KeyKindName(kind));
}

// Verifies `cert` with the issuer's DSTU 4145 key and parameters. *stage
// names what a failure happened in.
uint32_t VerifyDSTU(IUACertificate* cert, IUACertificate* issuer, const char** stage) {
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    *stage = "reading the issuer's DSTU 4145 key";
    uint32_t rc = issuer->GetDSTUPublicKey(key, &bits, &params);
    if (rc != QMK_OK) return rc;
    *stage = "verifying the signature";
    rc = cert->Verify(key, 0, params);
    params->Release();
    return rc;
}

// Verifies `cert` with the issuer's RSA key.
uint32_t VerifyRSA(IUACertificate* cert, IUACertificate* issuer, const char** stage) {
    RSAPublicKeyBlock key;
    RSACallRecord record{};
    *stage = "reading the issuer's RSA key";
    uint32_t rc = issuer->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
    if (rc != QMK_OK) return rc;
    *stage = "verifying the signature";
    return cert->VerifyRSA(reinterpret_cast<const uint8_t*>(&key), 0, &record);
}

// Verifies `cert` with the issuer's elliptic-curve key and curve.
uint32_t VerifyECDSA(IUACertificate* cert, IUACertificate* issuer, const char** stage) {
    *stage = "reading the issuer's elliptic-curve key";
    void* out = nullptr;
    uint32_t rc = issuer->QueryInterface(QMK_IID_IUACertificateEC, &out);
    if (rc != QMK_OK) return rc;
    auto* issuerEC = static_cast<IUACertificateEC*>(out);
    uint8_t key[QMK_EC_POINT_BYTES];
    ECDSACallRecord record{};
    rc = issuerEC->GetECPublicKey(key, &record.curve);
    issuerEC->Release();
    if (rc != QMK_OK) return rc;
    *stage = "verifying the signature";
    rc = cert->QueryInterface(QMK_IID_IUACertificateEC, &out);
    if (rc != QMK_OK) return rc;
    auto* certEC = static_cast<IUACertificateEC*>(out);
    rc = certEC->VerifyECDSA(key, 0, &record);
    certEC->Release();
    return rc;
}

// Verifies the certificate at `certPath` with the key of `issuerPath`.
int VerifyFiles(IQmkFormats* root, const char* certPath, const char* issuerPath) {
    Held<IUACertificate> cert, issuer;
    uint32_t rc =
        Load(kProgram, root, certPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &cert);
    if (rc != QMK_OK) return Error("decoding the certificate", rc);
    rc = Load(kProgram, root, issuerPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &issuer);
    if (rc != QMK_OK) return Error("decoding the issuer's certificate", rc);
    PrintFields(cert.get());

    const char* stage = "reading the issuer's key kind";
    int32_t kind = QMK_KIND_OTHER;
    rc = issuer->GetPublicKeyAlgorithmKind(&kind);
    if (rc == QMK_OK) {
        switch (kind) {
            case QMK_KIND_RSA:
                rc = VerifyRSA(cert.get(), issuer.get(), &stage);
                break;
            case QMK_KIND_ECDSA:
                rc = VerifyECDSA(cert.get(), issuer.get(), &stage);
                break;
            default:
                rc = VerifyDSTU(cert.get(), issuer.get(), &stage);
                break;
        }
    }
    int status = kExitError;
    if (rc == QMK_OK) {
        std::printf("signature: valid\n");
        status = kExitValid;
    } else if (rc == QMK_E_PROVIDER) {
        std::printf("signature: invalid\n");
        status = kExitInvalid;
    } else {
        status = Error(stage, rc);
    }
    return status;
}

// Builds and signs a self-signed certificate field by field and writes its
// DER to `path`.
uint32_t MakeDemoCertificate(IQmkFormats* root, IUACSP* provider, const std::string& path) {
    const uint8_t serial[QMK_SERIAL_BYTES] = {0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                                              0, 0, 0, 0, 0, 0, 0x20, 0x24, 0x01, 0x01};
    DemoSigner signer;
    uint32_t rc = signer.Make(root, provider, u"O=Demo CA;CN=qmk-verify-cert demo;C=UA", serial);
    if (rc == QMK_OK) rc = Save(root, signer.certificate.get(), path);
    return rc;
}

int RunDemo(IQmkFormats* root, IUACSP* provider) {
    char dir[] = "/tmp/qmk-verify-cert-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "qmk-verify-cert: cannot make a temporary folder\n");
        return kExitError;
    }
    const std::string path = std::string(dir) + "/demo.cer";
    uint32_t rc = MakeDemoCertificate(root, provider, path);
    if (rc != QMK_OK) return Error("making the demo certificate", rc);
    std::printf("demo certificate: %s\n", path.c_str());
    int status = VerifyFiles(root, path.c_str(), path.c_str());
    std::remove(path.c_str());
    rmdir(dir);
    return status;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qmk-verify-cert CERT [ISSUER]\n"
                 "       qmk-verify-cert --demo\n");
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    if (!demo && (argc < 2 || argc > 3)) return Usage();

    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("starting the library", session.Status());
    return demo ? RunDemo(session.Root(), session.National())
                : VerifyFiles(session.Root(), argv[1], argc == 3 ? argv[2] : argv[1]);
}
