// qmk-request: a host's certification request, as the CA that receives it
// checks it.
//
//   qmk-request check REQUEST   REQUEST in DER, PEM or Base64 (PKCS #10)
//   qmk-request --demo          makes a DSTU 4145 key and a request for it,
//                               writes the request to a file, checks that file
//                               like any input, then issues a certificate from
//                               it under a demo CA and verifies that
//
// It registers the test crypto providers, prints the request's subject, key
// kind and requested extensions (identifier and criticality), and verifies
// the request's signature with the key it carries: DSTU 4145 through the
// national provider, RSA or ECDSA through the international one. It prints
// "signature: valid" or "signature: invalid"; "(built-in S-box)" follows
// when a DSTU 4145 request verified only with the library's default S-box.
// Exit status: 0 valid, 1 invalid, 2 error.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_util.h"
#include "qmk/cert_request.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/national_ext_registry.h"
#include "qmk/national_params.h"

namespace {

using qmk::examples::DemoSigner;
using qmk::examples::Held;
using qmk::examples::kExitError;
using qmk::examples::kExitInvalid;
using qmk::examples::kExitValid;
using qmk::examples::Load;
using qmk::examples::NameText;
using qmk::examples::WriteFile;

constexpr char kProgram[] = "qmk-request";

int Error(const char* what, uint32_t code) {
    return qmk::examples::Error(kProgram, what, code);
}

// The requested extensions, read from the attribute without changing the
// request.
void PrintExtensions(IUACertRequestEC* request) {
    Held<IQmkInterface> value;
    uint32_t rc = request->GetExtensionRequestAttribute(reinterpret_cast<IQmkInterface**>(value.out()));
    if (rc == QMK_E_ABSENT) {
        std::printf("requested extensions: none\n");
        return;
    }
    Held<IUAExtensionRequest> list;
    if (rc == QMK_OK) rc = value->QueryInterface(QMK_IID_IUAExtensionRequest, list.out());
    int32_t count = 0;
    if (rc == QMK_OK) rc = list->GetCount(&count);
    if (rc != QMK_OK) {
        std::printf("requested extensions: unreadable (%u)\n", rc);
        return;
    }
    std::printf("requested extensions: %d\n", count);
    for (int32_t i = 0; i < count; ++i) {
        Held<IUAExtension> extension;
        char oid[256] = {};
        int32_t size = sizeof oid;
        int32_t critical = 0;
        if (list->GetExtension(i, reinterpret_cast<IUAExtension**>(extension.out())) != QMK_OK ||
            extension->GetOID(oid, &size) != QMK_OK || extension->GetCritical(&critical) != QMK_OK)
            continue;
        std::printf("  %s%s\n", oid, critical != 0 ? " (critical)" : "");
    }
}

// Verifies `request` with the key it carries; *stage names what failed.
uint32_t VerifyOwnSignature(IUACertRequestEC* request, int32_t kind, const char** stage) {
    *stage = "reading the request's key";
    if (kind == QMK_KIND_RSA) {
        RSAPublicKeyBlock key;
        RSACallRecord record{};
        uint32_t rc = request->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
        *stage = "verifying the signature";
        return rc != QMK_OK ? rc
                            : request->VerifyRSA(reinterpret_cast<const uint8_t*>(&key), 0, &record);
    }
    if (kind == QMK_KIND_ECDSA) {
        uint8_t key[QMK_EC_POINT_BYTES];
        ECDSACallRecord record{};
        uint32_t rc = request->GetECPublicKey(key, &record.curve);
        *stage = "verifying the signature";
        return rc != QMK_OK ? rc : request->VerifyECDSA(key, 0, &record);
    }
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    Held<IUADSTU4145Params> params;
    uint32_t rc =
        request->GetDSTUPublicKey(key, &bits, reinterpret_cast<IUADSTU4145Params**>(params.out()));
    *stage = "verifying the signature";
    return rc != QMK_OK ? rc : request->Verify(key, 0, params.get());
}

// Prints and verifies the request at `path`.
int CheckFile(IQmkFormats* root, const char* path) {
    Held<IUACertRequestEC> request;
    uint32_t rc =
        Load(kProgram, root, path, QMK_CLSID_UACertRequest, QMK_IID_IUACertRequestEC, &request);
    if (rc != QMK_OK) return Error("decoding the request", rc);
    std::printf("subject:  %s\n", NameText([&](qmk_wchar_t* b, uint32_t* n) {
                                      return request->GetSubjectText(b, n);
                                  }).c_str());
    int32_t kind = QMK_KIND_OTHER;
    rc = request->GetPublicKeyAlgorithmKind(&kind);
    if (rc != QMK_OK) return Error("reading the key kind", rc);
    std::printf("key kind: %s\n", qmk::examples::KeyKindName(kind));
    PrintExtensions(request.get());

    const char* stage = "";
    rc = VerifyOwnSignature(request.get(), kind, &stage);
    if (rc == QMK_E_PROVIDER) {
        std::printf("signature: invalid\n");
        return kExitInvalid;
    }
    if (rc != QMK_OK) return Error(stage, rc);
    int32_t builtIn = 0;
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    if (kind == QMK_KIND_DSTU4145 && request->GetDKE(&builtIn, sbox) == QMK_OK && builtIn != 0)
        std::printf("signature: valid (built-in S-box)\n");
    else
        std::printf("signature: valid\n");
    return kExitValid;
}

// A request for a fresh DSTU 4145 key with key usage and a DNS name asked
// for, signed with that key, as PEM in `path`.
uint32_t MakeDemoRequest(IQmkFormats* root, DemoSigner& host, const std::string& path) {
    Held<IUACertRequestEC> request;
    uint32_t rc =
        root->CreateObject(QMK_CLSID_UACertRequest, QMK_IID_IUACertRequestEC, request.out());
    if (rc == QMK_OK) rc = request->SetSubjectText(u"O=Demo Host;CN=qmk-request demo;C=UA");
    if (rc == QMK_OK) {
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        rc = host.params->GetCurve(&curve, &point, nullptr);
        if (rc == QMK_OK) rc = request->SetDSTUPublicKey(host.publicKey, curve.m, host.params.get());
    }
    Held<IUAKeyUsage> usage;
    if (rc == QMK_OK) rc = root->CreateObject(QMK_CLSID_UAKeyUsage, QMK_IID_IUAKeyUsage, usage.out());
    if (rc == QMK_OK) rc = usage->SetKeyUsage(0x01);  // digitalSignature
    if (rc == QMK_OK) rc = request->SetKeyUsageExt(usage.get());
    Held<IUAAltName> names;
    if (rc == QMK_OK) rc = root->CreateObject(QMK_CLSID_UAAltName, QMK_IID_IUAAltName, names.out());
    if (rc == QMK_OK) rc = names->AddName(QMK_GENERAL_NAME_DNS, "host.demo.example.ua");
    if (rc == QMK_OK) rc = request->SetSubjectAltNameExt(names.get());
    if (rc == QMK_OK) rc = request->Sign(host.privateKey, 1, host.params.get());
    ByteBuffer pem{0, nullptr};
    if (rc == QMK_OK) rc = request->GetPEM(&pem);
    if (rc == QMK_OK && !WriteFile(path, pem)) rc = QMK_E_INVALIDARG;
    root->FreeBuffer(&pem);
    return rc;
}

// The CA's side: a certificate holding the request's subject, key and
// requested extensions, signed by `ca`, verified with the CA's key.
uint32_t IssueAndVerify(IQmkFormats* root, const char* path, DemoSigner& ca) {
    Held<IUACertRequestEC> request;
    uint32_t rc =
        Load(kProgram, root, path, QMK_CLSID_UACertRequest, QMK_IID_IUACertRequestEC, &request);
    Held<IUACertificate> cert;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate, cert.out());
    const uint8_t serial[QMK_SERIAL_BYTES] = {0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x01};
    const SYSTEMTIME notBefore{2025, 1, 3, 1, 0, 0, 0, 0};
    const SYSTEMTIME notAfter{2027, 1, 5, 1, 0, 0, 0, 0};
    if (rc == QMK_OK) rc = cert->SetSerialNumber(serial);
    if (rc == QMK_OK) rc = cert->SetValidity(&notBefore, &notAfter);
    Held<IQmkInterface> name;
    if (rc == QMK_OK) rc = ca.certificate->GetSubjectName(reinterpret_cast<IQmkInterface**>(name.out()));
    if (rc == QMK_OK) rc = cert->SetIssuerName(name.get());
    if (rc == QMK_OK) rc = request->GetSubjectName(reinterpret_cast<IQmkInterface**>(name.out()));
    if (rc == QMK_OK) rc = cert->SetSubjectName(name.get());
    Held<IQmkInterface> keyInfo;
    if (rc == QMK_OK) rc = request->GetPublicKeyInfo(reinterpret_cast<IQmkInterface**>(keyInfo.out()));
    if (rc == QMK_OK) rc = cert->SetPublicKeyInfo(keyInfo.get());
    Held<IQmkInterface> extensions;
    if (rc == QMK_OK)
        rc = request->GetExtensionRequest(reinterpret_cast<IQmkInterface**>(extensions.out()));
    if (rc == QMK_OK) rc = cert->SetExtensions(extensions.get());
    if (rc == QMK_OK) rc = cert->Sign(ca.privateKey, 1, ca.params.get());
    if (rc == QMK_OK) rc = cert->Verify(ca.publicKey, 0, ca.params.get());
    return rc;
}

int Demo(qmk::examples::Session& session) {
    IQmkFormats* root = session.Root();
    const uint8_t caSerial[QMK_SERIAL_BYTES] = {0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                                0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
    DemoSigner host;
    DemoSigner ca;
    uint32_t rc = host.Make(root, session.National(), u"O=Demo Host;CN=key holder", caSerial);
    if (rc != QMK_OK) return Error("making the host's key", rc);
    rc = ca.Make(root, session.National(), u"O=Demo CA;CN=qmk-request demo CA;C=UA", caSerial);
    if (rc != QMK_OK) return Error("making the demo CA", rc);

    char dir[] = "/tmp/qmk-request-XXXXXX";
    if (mkdtemp(dir) == nullptr) return Error("making a temporary folder", QMK_E_INVALIDARG);
    const std::string path = std::string(dir) + "/request.pem";
    rc = MakeDemoRequest(root, host, path);
    if (rc != QMK_OK) return Error("making the request", rc);
    std::printf("wrote %s\n", path.c_str());
    const int status = CheckFile(root, path.c_str());
    if (status != kExitValid) return status;
    rc = IssueAndVerify(root, path.c_str(), ca);
    std::remove(path.c_str());
    rmdir(dir);
    if (rc == QMK_E_PROVIDER) {
        std::printf("certificate: invalid\n");
        return kExitInvalid;
    }
    if (rc != QMK_OK) return Error("issuing the certificate", rc);
    std::printf("certificate: valid (issued by the demo CA from the request)\n");
    return kExitValid;
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    const bool check = argc == 3 && std::strcmp(argv[1], "check") == 0;
    if (!demo && !check) {
        std::fprintf(stderr, "usage: qmk-request check REQUEST | qmk-request --demo\n");
        return kExitError;
    }
    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("initialising the library", session.Status());
    return demo ? Demo(session) : CheckFile(session.Root(), argv[2]);
}
