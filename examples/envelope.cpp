// qmk-envelope: enciphers a file for recipients and opens it again, as a
// host does it.
//
//   qmk-envelope encrypt CONTENT OUT CERT...
//       enciphers CONTENT for the recipients whose certificates are given
//       (DER, PEM or Base64) and writes the message (a ContentInfo of
//       EnvelopedData, DER) to OUT. DSTU 4145 recipients get GOST 28147
//       content and the content key by key agreement, each with a fresh
//       ephemeral key; RSA recipients get AES-256-CBC content and the key
//       by RSA key transport. All recipients are of one kind.
//   qmk-envelope decrypt MESSAGE OUT CERT KEY
//       opens MESSAGE (DER, PEM or Base64) for the recipient of CERT with
//       the private key in KEY (a PKCS #8 private-key container, DER: the
//       national one with a DSTU 4145 key, or an RSA key as openssl writes
//       it) and writes the content to OUT
//   qmk-envelope --demo
//       makes a DSTU 4145 recipient and an RSA recipient (key, certificate
//       and key container each), enciphers a text for each, writes the
//       message, reads and opens it, and checks that the other recipient's
//       key opens nothing
//
// The content is never held whole: it is enciphered from CONTENT in pieces
// behind the message header that the library leaves for it, and a message
// is read up to its content, which is then deciphered in pieces from the
// file. The library enciphers in place and never changes a length, so for
// AES-256-CBC the host adds the PKCS #7 padding and takes it off again.
// Exit status: 0 done, 1 the message is not for this key (no recipient
// entry matches, the key does not unwrap the content key, or the padding
// does not check), 2 error (with the result code and its meaning).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host_util.h"
#include "providers/intl_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_envelope.h"
#include "qmk/national_keystore.h"
#include "qmk/national_params.h"
#include "qmk/national_recipients.h"

namespace {

using qmk::examples::ContentAt;
using qmk::examples::DecodeNew;
using qmk::examples::DemoSigner;
using qmk::examples::DerOf;
using qmk::examples::Held;
using qmk::examples::kExitError;
using qmk::examples::NameText;
using qmk::examples::ReadFile;
using qmk::examples::ReadToContent;
using qmk::examples::Save;
using qmk::examples::SerialText;
using qmk::examples::Source;
using qmk::examples::View;
using qmk::examples::WriteFile;

constexpr int kExitDone = 0;
constexpr int kExitNotForThisKey = 1;

constexpr char kOidData[] = "1.2.840.113549.1.7.1";
constexpr char kOidEnvelopedData[] = "1.2.840.113549.1.7.3";
constexpr size_t kPiece = 64 * 1024;  // a multiple of every block size
constexpr size_t kAesBlock = 16;
constexpr int32_t kRsaHashBits = 256;
constexpr int kDemoRsaBits = 2048;

int Error(const char* what, uint32_t code) {
    return qmk::examples::Error("qmk-envelope", what, code);
}

int Failed(const char* what) {
    std::fprintf(stderr, "qmk-envelope: %s\n", what);
    return kExitError;
}

// Overwrites key material before its memory goes.
void Wipe(void* data, size_t length) {
    volatile uint8_t* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) p[i] = 0;
}

// A recipient's certificate identity: issuer name text and serial.
struct Identity {
    std::u16string issuer;
    uint8_t serial[QMK_SERIAL_BYTES] = {};
};

uint32_t IdentityOf(IUACertificate* certificate, Identity* out) {
    uint32_t size = 0;
    uint32_t rc = certificate->GetIssuerText(nullptr, &size);
    if (rc != QMK_OK) return rc;
    std::vector<qmk_wchar_t> text(size + 1, 0);
    rc = certificate->GetIssuerText(text.data(), &size);
    if (rc == QMK_OK) rc = certificate->GetSerialNumber(out->serial);
    if (rc == QMK_OK) out->issuer = text.data();
    return rc;
}

void PrintIdentity(const char* label, IUACertificate* certificate) {
    const std::string subject = NameText(
        [&](qmk_wchar_t* buf, uint32_t* size) { return certificate->GetSubjectText(buf, size); });
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    certificate->GetSerialNumber(serial);
    std::printf("%s%s (serial %s)\n", label, subject.c_str(), SerialText(serial).c_str());
}

// ---- encrypt ----------------------------------------------------------------------

// Adds the recipient of `certificate` by its key kind; *kind is the kind
// of the first recipient, which every later one must share.
uint32_t AddRecipient(IUAEnvelopedData* envelope, IUACertificate* certificate, int32_t* kind) {
    int32_t own = QMK_KIND_OTHER;
    uint32_t rc = certificate->GetPublicKeyAlgorithmKind(&own);
    if (rc != QMK_OK) return rc;
    if (own != QMK_KIND_DSTU4145 && own != QMK_KIND_RSA) return QMK_E_NOTSUPPORTED;
    if (*kind != QMK_KIND_OTHER && own != *kind) return QMK_E_INVALIDARG;
    Identity id;
    if ((rc = IdentityOf(certificate, &id)) != QMK_OK) return rc;
    if (own == QMK_KIND_RSA) {
        RSAPublicKeyBlock key{};
        RSACallRecord record{};
        rc = certificate->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
        if (rc == QMK_OK && *kind == QMK_KIND_OTHER)
            rc = envelope->InitEncryptInternational(QMK_ENVELOPE_AES256_CBC, nullptr);
        record.hashBits = kRsaHashBits;
        if (rc == QMK_OK)
            rc = envelope->AddKeyTransRecipient(QMK_RID_ISSUER_TEXT, id.issuer.c_str(), id.serial,
                                                nullptr, reinterpret_cast<const uint8_t*>(&key),
                                                &record);
    } else {
        uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
        int32_t bits = 0;
        Held<IUADSTU4145Params> params;
        rc = certificate->GetDSTUPublicKey(key, &bits, &params.p);
        if (rc == QMK_OK && *kind == QMK_KIND_OTHER) {
            // The content S-box is the first recipient's.
            DSTUCurveRecord curve{};
            DSTUPointRecord point{};
            uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
            rc = params->GetCurve(&curve, &point, sbox);
            if (rc == QMK_OK) rc = envelope->InitEncryptGOST(QMK_ENVELOPE_GOST28147, sbox, nullptr);
            // The sender has no key of its own here: every recipient gets an
            // ephemeral one.
            if (rc == QMK_OK) rc = envelope->SetAlwaysEphemeral(1);
        }
        if (rc == QMK_OK)
            rc = envelope->AddKeyAgreeRecipient(QMK_RID_ISSUER_TEXT, id.issuer.c_str(), id.serial,
                                                nullptr, key, 0, params.get(), 1);
    }
    if (rc == QMK_OK) *kind = own;
    return rc;
}

int EncryptFile(IQmkFormats* root, const char* contentPath, const char* outPath,
                const std::vector<const char*>& certPaths) {
    std::ifstream content(contentPath, std::ios::binary);
    if (!content) return Failed((std::string("cannot read ") + contentPath).c_str());
    content.seekg(0, std::ios::end);
    const uint64_t length = static_cast<uint64_t>(content.tellg());
    content.seekg(0);

    Held<IUAEnvelopedData> envelope;
    uint32_t rc =
        root->CreateObject(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData, envelope.out());
    if (rc == QMK_OK) rc = envelope->SetContentType(kOidData);
    if (rc != QMK_OK) return Error("making the envelope", rc);
    int32_t kind = QMK_KIND_OTHER;
    for (size_t i = 0; i < certPaths.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(certPaths[i], &bytes))
            return Failed((std::string("cannot read ") + certPaths[i]).c_str());
        Held<IUACertificate> certificate;
        rc = DecodeNew(root, DerOf(bytes), QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                       &certificate);
        if (rc != QMK_OK) return Error("decoding a recipient's certificate", rc);
        rc = AddRecipient(envelope.get(), certificate.get(), &kind);
        if (rc == QMK_E_NOTSUPPORTED)
            return Failed("a recipient's key is neither DSTU 4145 nor RSA");
        if (rc == QMK_E_INVALIDARG && i > 0)
            return Failed("recipients with DSTU 4145 and RSA keys cannot share one message");
        if (rc != QMK_OK) return Error("adding a recipient", rc);
        const std::string label = "recipient " + std::to_string(i + 1) + ": ";
        PrintIdentity(label.c_str(), certificate.get());
    }
    const bool cbc = kind == QMK_KIND_RSA;
    const uint64_t padded = cbc ? (length / kAesBlock + 1) * kAesBlock : length;

    // The message header with the enciphered content left out, inside a
    // ContentInfo.
    Held<IUAContentInfo> info;
    rc = envelope->SetEncryptedContentStreamLength(padded);
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo, info.out());
    if (rc == QMK_OK) rc = info->SetContentType(kOidEnvelopedData);
    if (rc == QMK_OK) rc = info->SetContentFromTypeEx(envelope.get());
    ByteBuffer header{0, nullptr};
    uint64_t total = 0;
    if (rc == QMK_OK) rc = info->Encode64(&header, &total);
    if (rc != QMK_OK) return Error("writing the message header", rc);
    std::ofstream out(outPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data), header.length);
    const uint64_t headerLength = header.length;
    root->FreeBuffer(&header);

    // The content behind it, enciphered in pieces; the last one padded.
    std::vector<uint8_t> piece;
    for (uint64_t done = 0; done < padded && rc == QMK_OK;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kPiece, length - done));
        piece.resize(take);
        content.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(take));
        if (!content) return Failed("reading the content failed");
        done += take;
        if (done == length && cbc) {
            const size_t pad = kAesBlock - static_cast<size_t>(length % kAesBlock);
            piece.insert(piece.end(), pad, static_cast<uint8_t>(pad));
            done = padded;
        }
        ByteBuffer data = View(piece);
        rc = envelope->EncryptUpdate(&data);
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(piece.size()));
    }
    if (rc == QMK_OK) rc = envelope->EncryptFinal();
    if (rc != QMK_OK) return Error("enciphering the content", rc);
    if (!out || headerLength + padded != total)
        return Failed((std::string("cannot write ") + outPath).c_str());
    std::printf("cipher: %s\n", cbc ? "AES-256-CBC, content key by RSA key transport"
                                    : "GOST 28147, content key by DSTU 4145 key agreement "
                                      "(an ephemeral key per recipient)");
    std::printf("content: %llu bytes\n", static_cast<unsigned long long>(length));
    std::printf("message: %s (%llu bytes)\n", outPath, static_cast<unsigned long long>(total));
    return kExitDone;
}

// ---- decrypt ----------------------------------------------------------------------

// A recipient's private key from its PKCS #8 container: DSTU 4145 with
// its parameters, or RSA. Wiped at the end.
struct PrivateKey {
    int32_t kind = QMK_KIND_OTHER;
    uint8_t dstu[QMK_DSTU_PRIVATE_KEY_BYTES] = {};
    int32_t dstuBits = 0;
    Held<IUADSTU4145Params> params;
    RSAPrivateKeyBlock rsa{};
    RSACallRecord rsaRecord{};

    PrivateKey() = default;
    PrivateKey(const PrivateKey&) = delete;
    PrivateKey& operator=(const PrivateKey&) = delete;
    ~PrivateKey() {
        Wipe(dstu, sizeof dstu);
        Wipe(&rsa, sizeof rsa);
    }
};

uint32_t LoadKey(IQmkFormats* root, const char* path, PrivateKey* key) {
    std::vector<uint8_t> der;
    if (!ReadFile(path, &der)) return QMK_E_INVALIDARG;
    Held<IUAPrivateKeyInfo> container;
    uint32_t rc =
        DecodeNew(root, der, QMK_CLSID_UAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfo, &container);
    Wipe(der.data(), der.size());
    int32_t dstu = 0, rsa = 0;
    if (rc == QMK_OK) rc = container->GetKeyKinds(&dstu, &rsa);
    if (rc != QMK_OK) return rc;
    if (dstu != 0) {
        key->kind = QMK_KIND_DSTU4145;
        return container->GetDSTUPrivateKey(key->dstu, &key->dstuBits, &key->params.p);
    }
    if (rsa == 0) return QMK_E_NOTSUPPORTED;
    key->kind = QMK_KIND_RSA;
    int32_t info[2] = {};
    rc = container->GetRSAPrivateKey(reinterpret_cast<uint8_t*>(&key->rsa), &key->rsaRecord.keyBits,
                                     info);
    key->rsaRecord.hashBits = kRsaHashBits;
    return rc;
}

const char* CipherName(int32_t kind) {
    switch (kind) {
        case QMK_ENVELOPE_GOST28147:
            return "GOST 28147";
        case QMK_ENVELOPE_GOST28147_MODE2:
            return "GOST 28147 (second mode)";
        case QMK_ENVELOPE_PRIVATE_CIPHER:
            return "GOST 28147 (private arc)";
        case QMK_ENVELOPE_TDES_CBC:
            return "Triple-DES-CBC";
        case QMK_ENVELOPE_AES128_CBC:
            return "AES-128-CBC";
        case QMK_ENVELOPE_AES192_CBC:
            return "AES-192-CBC";
        default:
            return "AES-256-CBC";
    }
}

// Reads the message up to its enciphered content: the envelope decoded
// that far, and where the content lies in the file.
uint32_t ReadEnvelope(IQmkFormats* root, Source& source, Held<IUAEnvelopedData>* envelope,
                      uint64_t* contentAt, uint64_t* contentLength) {
    uint64_t envelopeAt = 0;
    uint32_t rc = ContentAt(root, source, kOidEnvelopedData, &envelopeAt);
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAEnvelopedData, QMK_IID_IUAEnvelopedData,
                                envelope->out());
    if (rc != QMK_OK) return rc;
    std::vector<uint8_t> head;
    uint32_t used = 0;
    rc = ReadToContent(source, envelopeAt, envelope->get(), &head, &used, contentLength);
    if (rc == QMK_OK) return QMK_E_NOVALUE;  // no enciphered content in the message
    if (rc != QMK_E_STREAMBREAK) return rc;
    *contentAt = envelopeAt + used;
    return QMK_OK;
}

// Deciphers [contentAt, contentAt + length) of the message in pieces into
// `path`; with a CBC `block`, the PKCS #7 padding is checked and dropped.
int DecipherTo(IUAEnvelopedData* envelope, Source& source, uint64_t contentAt, uint64_t length,
               size_t block, const std::string& path, uint64_t* written) {
    std::ofstream out(path, std::ios::binary);
    std::vector<uint8_t> piece;
    for (uint64_t done = 0; done < length;) {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(kPiece, length - done));
        if (!source.Read(contentAt + done, take, &piece)) return Failed("the message ends early");
        ByteBuffer data = View(piece);
        if (uint32_t rc = envelope->DecryptUpdate(&data); rc != QMK_OK)
            return Error("deciphering the content", rc);
        done += take;
        size_t keep = piece.size();
        if (done == length && block != 0) {
            // 1 to `block` bytes, each the count.
            const uint8_t pad = piece.back();
            bool valid = pad >= 1 && pad <= block && pad <= piece.size();
            for (size_t i = 0; valid && i < pad; ++i) valid = piece[piece.size() - 1 - i] == pad;
            if (!valid) {
                std::printf("the content's padding does not check: not for this key\n");
                return kExitNotForThisKey;
            }
            keep -= pad;
        }
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(keep));
        *written += keep;
    }
    if (uint32_t rc = envelope->DecryptFinal(); rc != QMK_OK)
        return Error("closing the decryption", rc);
    out.close();
    return out ? kExitDone : Failed((std::string("cannot write ") + path).c_str());
}

int DecryptFile(IQmkFormats* root, const char* messagePath, const char* outPath,
                const char* certPath, const char* keyPath) {
    Source source;
    if (!source.Open(messagePath))
        return Failed((std::string("cannot read ") + messagePath).c_str());
    std::vector<uint8_t> bytes;
    if (!ReadFile(certPath, &bytes))
        return Failed((std::string("cannot read ") + certPath).c_str());
    Held<IUACertificate> certificate;
    uint32_t rc = DecodeNew(root, DerOf(bytes), QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                            &certificate);
    if (rc != QMK_OK) return Error("decoding the recipient's certificate", rc);
    Identity id;
    if ((rc = IdentityOf(certificate.get(), &id)) != QMK_OK)
        return Error("reading the recipient's certificate", rc);
    PrivateKey key;
    if ((rc = LoadKey(root, keyPath, &key)) != QMK_OK) return Error("reading the private key", rc);

    Held<IUAEnvelopedData> envelope;
    uint64_t contentAt = 0, length = 0;
    rc = ReadEnvelope(root, source, &envelope, &contentAt, &length);
    if (rc != QMK_OK) return Error("reading the message", rc);
    int32_t recipients = 0, cipher = 0;
    if ((rc = envelope->GetRecipientInfoCount(&recipients)) != QMK_OK)
        return Error("reading the recipients", rc);
    if ((rc = envelope->GetCipherKind(&cipher)) != QMK_OK)
        return Error("reading the content cipher", rc);
    std::printf("recipient infos: %d\n", recipients);
    std::printf("cipher: %s\n", CipherName(cipher));

    // Key agreement for a DSTU 4145 key (the message carries the ephemeral
    // originator keys), key transport for an RSA key.
    rc = key.kind == QMK_KIND_DSTU4145
             ? envelope->OpenKeyAgree(id.issuer.c_str(), id.serial, nullptr, key.dstu, key.dstuBits,
                                      key.params.get(), nullptr, 0)
             : envelope->OpenKeyTransport(id.issuer.c_str(), id.serial, nullptr,
                                          reinterpret_cast<const uint8_t*>(&key.rsa),
                                          &key.rsaRecord);
    if (rc == QMK_E_INVALIDARG || rc == QMK_E_PROVIDER || rc == QMK_E_ENCODING) {
        PrintIdentity("not for this key: ", certificate.get());
        std::printf("result %u (%s)\n", rc, qmk::examples::Meaning(rc));
        return kExitNotForThisKey;
    }
    if (rc != QMK_OK) return Error("opening the message", rc);
    PrintIdentity("opened for: ", certificate.get());

    const bool cbc = cipher >= QMK_ENVELOPE_TDES_CBC;
    const size_t block = cipher == QMK_ENVELOPE_TDES_CBC ? 8 : kAesBlock;
    if (cbc && (length == 0 || length % block != 0))
        return Failed("the content is not whole blocks");
    // The content goes to OUT only once all of it deciphered and its
    // padding checked; until then it is written beside it.
    const std::string part = std::string(outPath) + ".part";
    uint64_t written = 0;
    const int status =
        DecipherTo(envelope.get(), source, contentAt, length, cbc ? block : 0, part, &written);
    if (status != kExitDone || std::rename(part.c_str(), outPath) != 0) {
        std::remove(part.c_str());
        return status != kExitDone ? status
                                   : Failed((std::string("cannot write ") + outPath).c_str());
    }
    std::printf("content: %llu bytes -> %s\n", static_cast<unsigned long long>(written), outPath);
    return kExitDone;
}

// ---- demo -------------------------------------------------------------------------

// A DSTU 4145 recipient: key and self-signed certificate, the certificate
// and a key container written to `certPath` and `keyPath`.
uint32_t MakeDstuRecipient(IQmkFormats* root, IUACSP* provider, const std::string& certPath,
                           const std::string& keyPath) {
    const uint8_t serial[QMK_SERIAL_BYTES] = {0x80, 0x24, 0x12, 0x26, 0, 0, 0, 0, 0, 0,
                                              0,    0,    0,    0,    0, 0, 0, 0, 0, 2};
    DemoSigner recipient;
    uint32_t rc = recipient.Make(root, provider, u"O=Demo;CN=qmk-envelope DSTU 4145;C=UA", serial);
    if (rc == QMK_OK) rc = Save(root, recipient.certificate.get(), certPath);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    if (rc == QMK_OK) rc = recipient.params->GetCurve(&curve, &point, nullptr);
    Held<IUAPrivateKeyInfo> container;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfo,
                                container.out());
    if (rc == QMK_OK)
        rc = container->SetDSTUPrivateKey(recipient.privateKey, curve.m, recipient.params.get());
    return rc == QMK_OK ? Save(root, container.get(), keyPath) : rc;
}

// An RSA recipient: a 2048-bit key from the host's provider and a
// self-signed certificate, written like the DSTU 4145 one's.
uint32_t MakeRsaRecipient(IQmkFormats* root, const std::string& certPath,
                          const std::string& keyPath) {
    const uint8_t serial[QMK_SERIAL_BYTES] = {0x80, 0x24, 0x12, 0x26, 0, 0, 0, 0, 0, 0,
                                              0,    0,    0,    0,    0, 0, 0, 0, 0, 3};
    const qmk_wchar_t name[] = u"O=Demo;CN=qmk-envelope RSA;C=UA";
    PrivateKey key;
    RSAPublicKeyBlock publicKey{};
    if (!qmk::testing::IntlProvider::GenerateRSAKey(kDemoRsaBits, &key.rsa, &publicKey))
        return QMK_E_PROVIDER;
    Held<IUACertificate> certificate;
    uint32_t rc =
        root->CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate, certificate.out());
    const SYSTEMTIME notBefore{2024, 1, 1, 1, 0, 0, 0, 0};
    const SYSTEMTIME notAfter{2034, 1, 0, 1, 0, 0, 0, 0};
    const RSACallRecord record{kDemoRsaBits, kRsaHashBits};
    if (rc == QMK_OK) rc = certificate->SetSerialNumber(serial);
    if (rc == QMK_OK) rc = certificate->SetIssuerText(name);
    if (rc == QMK_OK) rc = certificate->SetSubjectText(name);
    if (rc == QMK_OK) rc = certificate->SetValidity(&notBefore, &notAfter);
    if (rc == QMK_OK) rc = certificate->SetRSAPublicKey(reinterpret_cast<uint8_t*>(&publicKey));
    if (rc == QMK_OK)
        rc = certificate->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsa), 1, &record);
    if (rc == QMK_OK) rc = Save(root, certificate.get(), certPath);
    Held<IUAPrivateKeyInfo> container;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfo,
                                container.out());
    if (rc == QMK_OK)
        rc = container->SetRSAPrivateKey(reinterpret_cast<uint8_t*>(&key.rsa), nullptr);
    return rc == QMK_OK ? Save(root, container.get(), keyPath) : rc;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::vector<uint8_t> x, y;
    return ReadFile(a.c_str(), &x) && ReadFile(b.c_str(), &y) && x == y;
}

int RunDemo(IQmkFormats* root, IUACSP* national) {
    char dir[] = "/tmp/qmk-envelope-XXXXXX";
    if (mkdtemp(dir) == nullptr) return Failed("cannot make a temporary folder");
    const std::string base = std::string(dir) + "/";
    const std::string content = base + "content.txt", opened = base + "opened.txt";
    std::vector<std::string> files{content, opened};
    {
        const char text[] =
            "A document for its recipients only: enciphered in pieces, written, read and "
            "opened again by the host.\n";
        std::ofstream out(content, std::ios::binary);
        out << text;
    }
    int status = kExitDone;
    struct Road {
        const char* name;
        std::string cert, key, message;
    } roads[] = {{"DSTU 4145", base + "dstu.cer", base + "dstu.key", base + "dstu.p7e"},
                 {"RSA", base + "rsa.cer", base + "rsa.key", base + "rsa.p7e"}};
    for (Road& road : roads) {
        files.insert(files.end(), {road.cert, road.key, road.message});
        std::printf("== %s recipient\n", road.name);
        uint32_t rc = &road == &roads[0] ? MakeDstuRecipient(root, national, road.cert, road.key)
                                         : MakeRsaRecipient(root, road.cert, road.key);
        if (rc != QMK_OK) {
            status = Error("making the demo recipient", rc);
            break;
        }
        std::printf("certificate: %s\nkey: %s\n", road.cert.c_str(), road.key.c_str());
        status = EncryptFile(root, content.c_str(), road.message.c_str(), {road.cert.c_str()});
        if (status == kExitDone)
            status = DecryptFile(root, road.message.c_str(), opened.c_str(), road.cert.c_str(),
                                 road.key.c_str());
        if (status != kExitDone) break;
        if (!SameFile(content, opened)) {
            std::printf("opened content differs from the original\n");
            status = kExitError;
            break;
        }
        std::printf("opened content matches the original\n");
    }
    if (status == kExitDone) {
        // The RSA recipient is not one of the DSTU 4145 message's.
        std::printf("== the RSA key on the DSTU 4145 message\n");
        const int other = DecryptFile(root, roads[0].message.c_str(), opened.c_str(),
                                      roads[1].cert.c_str(), roads[1].key.c_str());
        if (other != kExitNotForThisKey) {
            std::printf("the message opened for a key it was not made for\n");
            status = kExitError;
        }
    }
    for (const std::string& path : files) std::remove(path.c_str());
    rmdir(dir);
    if (status == kExitDone) std::printf("demo: both recipients opened their messages\n");
    return status;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qmk-envelope encrypt CONTENT OUT CERT...\n"
                 "       qmk-envelope decrypt MESSAGE OUT CERT KEY\n"
                 "       qmk-envelope --demo\n");
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    const bool encrypt = argc >= 5 && std::strcmp(argv[1], "encrypt") == 0;
    const bool decrypt = argc == 6 && std::strcmp(argv[1], "decrypt") == 0;
    if (!demo && !encrypt && !decrypt) return Usage();

    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("starting the library", session.Status());
    IQmkFormats* root = session.Root();
    if (demo) return RunDemo(root, session.National());
    if (decrypt) return DecryptFile(root, argv[2], argv[3], argv[4], argv[5]);
    return EncryptFile(root, argv[2], argv[3], std::vector<const char*>(argv + 4, argv + argc));
}
