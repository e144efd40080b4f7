// qmk-verify-cms: verifies a national signed message as a host does it.
//
//   qmk-verify-cms FILE [CONTENT] [--cert CERT]
//       FILE      the signed message (ContentInfo of SignedData) in DER, PEM
//                 or Base64; CONTENT the signed content of a detached one
//       --cert    verify with this certificate instead of the one the
//                 message carries for each signer
//   qmk-verify-cms --demo
//       makes a DSTU 4145 key and certificate, signs a message with content
//       type, signing time and message digest, writes it to a file, then
//       verifies that file like any input
//
// For each signer it prints the signer's identifier, signing time and
// content type and "signature: valid" or "signature: invalid"; the key
// kind of the signer's certificate chooses the check (DSTU 4145 through
// the national provider, RSA and ECDSA through the international one,
// hashing with the signer's digest algorithm). The content
// is never held whole: a DER message is read up to its content, the content
// is hashed in pieces straight from the file (or from CONTENT), and the rest
// of the message is read after it. Exit status: 0 every signature valid,
// 1 one invalid, 2 an error (with the result code and its meaning).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host_util.h"
#include "qmk/cms.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_ext.h"
#include "qmk/national_params.h"
#include "qmk/national_signer.h"

namespace {

using qmk::examples::ContentAt;
using qmk::examples::DecodeNew;
using qmk::examples::DemoSigner;
using qmk::examples::Held;
using qmk::examples::kExitError;
using qmk::examples::kExitInvalid;
using qmk::examples::kExitValid;
using qmk::examples::NameText;
using qmk::examples::Now;
using qmk::examples::PrintTime;
using qmk::examples::ReadFile;
using qmk::examples::ReadToContent;
using qmk::examples::Save;
using qmk::examples::Source;
using qmk::examples::View;

constexpr char kOidData[] = "1.2.840.113549.1.7.1";
constexpr char kOidSignedData[] = "1.2.840.113549.1.7.2";
constexpr char kOidGost34311[] = "1.2.804.2.1.1.1.1.2.1";
constexpr size_t kPiece = 64 * 1024;

int Error(const char* what, uint32_t code) {
    return qmk::examples::Error("qmk-verify-cms", what, code);
}

// One signer of the message with the key that checks it: a DSTU 4145 key
// and its parameters, an RSA key, or an elliptic-curve key and its curve.
struct Signer {
    Held<IUASignerInfo> info;
    Held<IUACertificate> certificate;
    int32_t kind = QMK_KIND_OTHER;
    Held<IUADSTU4145Params> params;
    uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
    RSAPublicKeyBlock rsaKey{};
    RSACallRecord rsaRecord{};
    uint8_t ecKey[QMK_EC_POINT_BYTES] = {};
    ECCurveRecord curve{};
};

// Reads the signer's key from its certificate and opens the content hash
// of the key's kind. *stage names what a failure happened in.
uint32_t StartSigner(Signer& signer, const char** stage) {
    *stage = "reading the signer's key kind";
    uint32_t rc = signer.certificate->GetPublicKeyAlgorithmKind(&signer.kind);
    if (rc != QMK_OK) return rc;
    if (signer.kind == QMK_KIND_RSA || signer.kind == QMK_KIND_ECDSA) {
        if (signer.kind == QMK_KIND_RSA) {
            *stage = "reading the signer's RSA key";
            rc = signer.certificate->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&signer.rsaKey),
                                                     &signer.rsaRecord);
        } else {
            *stage = "reading the signer's elliptic-curve key";
            Held<IUACertificateEC> ec;
            rc = signer.certificate->QueryInterface(QMK_IID_IUACertificateEC, ec.out());
            if (rc == QMK_OK) rc = ec->GetECPublicKey(signer.ecKey, &signer.curve);
        }
        if (rc != QMK_OK) return rc;
        // The content is hashed with the signer's digest algorithm.
        *stage = "starting the content hash";
        RSACallRecord digest{};
        rc = signer.info->GetDigestBits(&digest);
        if (rc != QMK_OK) return rc;
        signer.rsaRecord.hashBits = digest.hashBits;
        return signer.info->BeginHash(digest.hashBits);
    }
    *stage = "reading the signer's DSTU 4145 key";
    int32_t bits = 0;
    rc = signer.certificate->GetDSTUPublicKey(signer.key, &bits, &signer.params.p);
    if (rc != QMK_OK) return rc;
    *stage = "starting the content hash";
    return signer.info->BeginHashNational(signer.params.get());
}

// The stored verifier of the signer's kind, after its content hash closed.
uint32_t SetVerifier(Signer& signer) {
    if (signer.kind == QMK_KIND_RSA)
        return signer.info->SetRSAVerifier(reinterpret_cast<const uint8_t*>(&signer.rsaKey), 0,
                                           &signer.rsaRecord);
    if (signer.kind == QMK_KIND_ECDSA)
        return signer.info->SetECDSAVerifier(signer.ecKey, 0, &signer.curve);
    return signer.info->SetNationalVerifier(signer.key, 0, signer.params.get());
}

// The message read around its content: every member before and after it is
// decoded, the content is left where it is (`contentAt`, `contentLength`).
struct Message {
    Held<IUASignedDataEx> signedData;
    uint64_t contentAt = 0;
    uint64_t contentLength = 0;
    bool attached = false;
};

uint32_t ReadMessage(IQmkFormats* root, Source& source, Message* message) {
    // The ContentInfo up to its content: there the SignedData element begins.
    uint64_t signedDataAt = 0;
    uint32_t rc = ContentAt(root, source, kOidSignedData, &signedDataAt);
    if (rc != QMK_OK) return rc;

    // The SignedData up to its eContent, or whole when it has none.
    rc = root->CreateObject(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx,
                            message->signedData.out());
    if (rc != QMK_OK) return rc;
    std::vector<uint8_t> head;
    uint32_t used = 0;
    uint64_t used64 = 0, length = 0;
    rc = ReadToContent(source, signedDataAt, message->signedData.get(), &head, &used, &length);
    if (rc == QMK_OK) return QMK_OK;  // detached
    if (rc != QMK_E_STREAMBREAK) return rc;
    message->attached = true;
    message->contentAt = signedDataAt + used;
    message->contentLength = length;

    // The rest: the SignedData without its content bytes.
    std::vector<uint8_t> rest(head.begin(), head.begin() + used);
    const uint64_t after = message->contentAt + length;
    std::vector<uint8_t> tail;
    if (after > source.Size() || !source.Read(after, source.Size() - after, &tail))
        return QMK_E_HEADER;
    rest.insert(rest.end(), tail.begin(), tail.end());
    ByteBuffer in = View(rest);
    uint64_t needed = 0;
    return message->signedData->Decode64(&in, &used, &used64, &needed);
}

// The certificate a signer names, from the message or the one given.
uint32_t FindCertificate(IUASignedDataEx* signedData, IUASignerInfo* info, IUACertificate* given,
                         IUACertificate** out) {
    if (given != nullptr) {
        given->AddRef();
        *out = given;
        return QMK_OK;
    }
    int32_t type = 0;
    uint32_t issuerSize = 0;
    uint32_t rc = info->GetSignerID(&type, nullptr, &issuerSize, nullptr, nullptr);
    if (rc != QMK_OK && type != QMK_CMS_ID_KEY_ID) return rc;
    std::vector<qmk_wchar_t> issuer(issuerSize + 1, 0);
    uint8_t serial[QMK_SIGNER_SERIAL_BYTES] = {};
    uint8_t keyId[QMK_SIGNER_KEY_ID_BYTES] = {};
    rc = info->GetSignerID(&type, issuer.data(), &issuerSize, serial, keyId);
    if (rc != QMK_OK) return rc;
    int32_t count = 0;
    rc = signedData->GetCertificateCount(&count);
    if (rc != QMK_OK) return rc;
    for (int32_t i = 0; i < count; ++i) {
        Held<IUACertificate> cert;
        if (signedData->GetCertificate(i, cert.out()) != QMK_OK) continue;
        bool match = false;
        if (type == QMK_CMS_ID_ISSUER_AND_SERIAL) {
            uint8_t certSerial[QMK_SERIAL_BYTES] = {};
            const std::string issuerText = qmk::examples::Narrow(issuer.data());
            match = cert->GetSerialNumber(certSerial) == QMK_OK &&
                    std::memcmp(certSerial, serial, sizeof serial) == 0 &&
                    NameText([&](qmk_wchar_t* b, uint32_t* n) {
                        return cert->GetIssuerText(b, n);
                    }) == issuerText;
        } else {
            Held<IQmkInterface> extension;
            Held<IUAPublicKeyID> id;
            uint8_t certKeyId[QMK_SIGNER_KEY_ID_BYTES] = {};
            match = cert->GetPublicKeyIDExt(reinterpret_cast<IQmkInterface**>(extension.out())) ==
                        QMK_OK &&
                    extension->QueryInterface(QMK_IID_IUAPublicKeyID, id.out()) == QMK_OK &&
                    id->GetKeyID(certKeyId) == QMK_OK &&
                    std::memcmp(certKeyId, keyId, sizeof keyId) == 0;
        }
        if (match) {
            *out = cert.p;
            cert.p = nullptr;
            return QMK_OK;
        }
    }
    return QMK_E_INVALIDARG;
}

void PrintSigner(int32_t index, IUASignerInfo* info) {
    std::printf("signer %d:\n", index + 1);
    int32_t type = 0;
    uint32_t issuerSize = 0;
    info->GetSignerID(&type, nullptr, &issuerSize, nullptr, nullptr);
    if (type == QMK_CMS_ID_ISSUER_AND_SERIAL) {
        std::vector<qmk_wchar_t> issuer(issuerSize + 1, 0);
        uint8_t serial[QMK_SIGNER_SERIAL_BYTES] = {};
        if (info->GetSignerID(&type, issuer.data(), &issuerSize, serial, nullptr) == QMK_OK) {
            std::printf("  issuer:  %s\n", qmk::examples::Narrow(issuer.data()).c_str());
            std::printf("  serial:  %s\n", qmk::examples::SerialText(serial).c_str());
        }
    } else if (type == QMK_CMS_ID_KEY_ID) {
        uint8_t keyId[QMK_SIGNER_KEY_ID_BYTES] = {};
        if (info->GetSignerID(&type, nullptr, &issuerSize, nullptr, keyId) == QMK_OK) {
            std::printf("  key id:  %s\n", qmk::examples::Hex(keyId, sizeof keyId).c_str());
        }
    }
    SYSTEMTIME time{};
    if (info->GetSigningTime(&time) == QMK_OK) {
        PrintTime("  signing time: ", time);
    } else {
        std::printf("  signing time: none\n");
    }
    char contentType[QMK_OID_TEXT_BYTES] = {};
    int32_t size = sizeof contentType;
    std::printf("  content type: %s\n",
                info->GetContentType(contentType, &size) == QMK_OK ? contentType : "none");
}

// Feeds bytes [from, from + length) of `source` (or of `path`) to every
// signer's open hash, one piece at a time.
template <class ReadPiece>
uint32_t HashPieces(std::vector<Signer>& signers, uint64_t length, ReadPiece read) {
    std::vector<uint8_t> piece;
    for (uint64_t done = 0; done < length;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, length - done));
        if (!read(done, n, &piece)) return QMK_E_HEADER;
        ByteBuffer in = View(piece);
        for (Signer& signer : signers) {
            const uint32_t rc = signer.info->HashUpdate(&in);
            if (rc != QMK_OK) return rc;
        }
        done += n;
    }
    return QMK_OK;
}

int VerifyFile(IQmkFormats* root, const char* path, const char* contentPath, const char* certPath) {
    Source source;
    if (!source.Open(path)) {
        std::fprintf(stderr, "qmk-verify-cms: cannot read %s\n", path);
        return kExitError;
    }
    Message message;
    uint32_t rc = ReadMessage(root, source, &message);
    if (rc != QMK_OK) return Error("decoding the signed message", rc);

    Held<IUACertificate> given;
    if (certPath != nullptr) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(certPath, &bytes)) {
            std::fprintf(stderr, "qmk-verify-cms: cannot read %s\n", certPath);
            return kExitError;
        }
        rc = DecodeNew(root, bytes, QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &given);
        if (rc != QMK_OK) return Error("decoding the certificate", rc);
    }

    int32_t count = 0;
    rc = message.signedData->GetSignerInfoCount(&count);
    if (rc != QMK_OK) return Error("reading the signer infos", rc);
    if (count == 0) {
        std::fprintf(stderr, "qmk-verify-cms: the message has no signer\n");
        return kExitError;
    }
    std::vector<Signer> signers(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        Signer& signer = signers[static_cast<size_t>(i)];
        rc = message.signedData->GetSignerInfo(i, signer.info.out());
        if (rc != QMK_OK) return Error("reading a signer info", rc);
        PrintSigner(i, signer.info.get());
        rc = FindCertificate(message.signedData.get(), signer.info.get(), given.get(),
                             &signer.certificate.p);
        if (rc != QMK_OK) return Error("finding the signer's certificate", rc);
        const char* stage = "";
        rc = StartSigner(signer, &stage);
        if (rc != QMK_OK) return Error(stage, rc);
    }

    // The content, in pieces: from the message itself, or from CONTENT.
    if (message.attached) {
        rc = HashPieces(signers, message.contentLength,
                        [&](uint64_t at, size_t n, std::vector<uint8_t>* piece) {
                            return source.Read(message.contentAt + at, n, piece);
                        });
    } else {
        if (contentPath == nullptr) {
            std::fprintf(stderr,
                         "qmk-verify-cms: the message is detached: give its content file\n");
            return kExitError;
        }
        std::ifstream content(contentPath, std::ios::binary | std::ios::ate);
        if (!content) {
            std::fprintf(stderr, "qmk-verify-cms: cannot read %s\n", contentPath);
            return kExitError;
        }
        const auto length = static_cast<uint64_t>(content.tellg());
        content.seekg(0);
        rc = HashPieces(signers, length, [&](uint64_t, size_t n, std::vector<uint8_t>* piece) {
            piece->resize(n);
            content.read(reinterpret_cast<char*>(piece->data()), static_cast<std::streamsize>(n));
            return static_cast<bool>(content);
        });
    }
    if (rc != QMK_OK) return Error("hashing the content", rc);

    int status = kExitValid;
    for (size_t i = 0; i < signers.size(); ++i) {
        Signer& signer = signers[i];
        rc = signer.info->HashFinal(0);
        if (rc == QMK_OK) rc = SetVerifier(signer);
        if (rc == QMK_OK) rc = signer.info->VerifyWithStoredKey();
        std::printf("signer %zu signature: ", i + 1);
        if (rc == QMK_OK) {
            std::printf("valid\n");
        } else if (rc == QMK_E_PROVIDER) {
            std::printf("invalid\n");
            if (status == kExitValid) status = kExitInvalid;
        } else {
            std::printf("error\n");
            status = Error("verifying the signature", rc);
        }
    }
    return status;
}

// Signs `content` with a fresh demo signer and writes the ContentInfo of
// the SignedData (content, the signer's certificate, one signer info with
// content type, signing time and message digest) to `path`.
uint32_t MakeDemoMessage(IQmkFormats* root, IUACSP* provider, const std::string& content,
                         const std::string& path) {
    const uint8_t serial[QMK_SERIAL_BYTES] = {0, 0, 0, 0, 0, 0, 0,    0,    0,    0,
                                              0, 0, 0, 0, 0, 0, 0x20, 0x26, 0x12, 0x26};
    const qmk_wchar_t* name = u"O=Demo CA;CN=qmk-verify-cms demo;C=UA";
    DemoSigner signer;
    uint32_t rc = signer.Make(root, provider, name, serial);

    Held<IUASignerInfo> info;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, info.out());
    if (rc == QMK_OK) rc = info->SetSignerID(QMK_SIGNER_ID_ISSUER_TEXT, name, serial, nullptr);
    if (rc == QMK_OK) rc = info->SetContentType(kOidData);
    const SYSTEMTIME now = Now();
    if (rc == QMK_OK) rc = info->SetSigningTime(&now);
    const ByteBuffer data{static_cast<uint32_t>(content.size()),
                          reinterpret_cast<uint8_t*>(const_cast<char*>(content.data()))};
    // The content digest becomes the messageDigest attribute; the signature
    // covers the signed attributes.
    if (rc == QMK_OK) rc = info->BeginHashNational(signer.params.get());
    if (rc == QMK_OK) rc = info->HashUpdate(&data);
    if (rc == QMK_OK) rc = info->HashFinal(1);
    if (rc == QMK_OK) rc = info->SignNational(signer.privateKey, 1, signer.params.get());

    Held<IUASignedDataEx> signedData;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UASignedData, QMK_IID_IUASignedDataEx, signedData.out());
    if (rc == QMK_OK) rc = signedData->SetContentType(kOidData);
    if (rc == QMK_OK) rc = signedData->SetContent(&data);
    if (rc == QMK_OK) rc = signedData->AddDigestAlgorithm(kOidGost34311);
    if (rc == QMK_OK) rc = signedData->AddCertificate(signer.certificate.get());
    if (rc == QMK_OK) rc = signedData->AddSignerInfo(info.get());

    Held<IUAContentInfo> message;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo, message.out());
    if (rc == QMK_OK) rc = message->SetContentType(kOidSignedData);
    if (rc == QMK_OK) rc = message->SetContentFromType(signedData.get());
    if (rc == QMK_OK) rc = Save(root, message.get(), path);
    return rc;
}

int RunDemo(IQmkFormats* root, IUACSP* provider) {
    char dir[] = "/tmp/qmk-verify-cms-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "qmk-verify-cms: cannot make a temporary folder\n");
        return kExitError;
    }
    const std::string path = std::string(dir) + "/demo.p7";
    uint32_t rc = MakeDemoMessage(root, provider, "A document signed by qmk-verify-cms.\n", path);
    int status = kExitError;
    if (rc != QMK_OK) {
        status = Error("making the demo message", rc);
    } else {
        std::printf("demo message: %s\n", path.c_str());
        status = VerifyFile(root, path.c_str(), nullptr, nullptr);
    }
    std::remove(path.c_str());
    rmdir(dir);
    return status;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qmk-verify-cms FILE [CONTENT] [--cert CERT]\n"
                 "       qmk-verify-cms --demo\n");
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    const char* file = nullptr;
    const char* content = nullptr;
    const char* cert = nullptr;
    if (!demo) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--cert") == 0) {
                if (++i == argc || cert != nullptr) return Usage();
                cert = argv[i];
            } else if (file == nullptr) {
                file = argv[i];
            } else if (content == nullptr) {
                content = argv[i];
            } else {
                return Usage();
            }
        }
        if (file == nullptr) return Usage();
    }

    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("starting the library", session.Status());
    return demo ? RunDemo(session.Root(), session.National())
                : VerifyFile(session.Root(), file, content, cert);
}
