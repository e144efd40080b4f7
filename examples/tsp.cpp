// qmk-tsp: asks a time-stamping authority for a token over a file and
// checks the answer, as a host does it.
//
//   qmk-tsp query [--sha256] FILE OUT      writes to OUT a request for the
//                                          GOST 34.311 imprint of FILE (with
//                                          --sha256 its SHA-256 imprint), with
//                                          a nonce, asking for the TSA's
//                                          certificate
//   qmk-tsp check RESPONSE REQUEST FILE [--cert CERT]
//                                          checks RESPONSE against REQUEST and
//                                          FILE; CERT is the TSA's certificate
//                                          when the token does not carry it
//   qmk-tsp --demo                         makes a DSTU 4145 TSA, a request
//                                          for a file, the TSA's answer, and
//                                          checks them as files
//
// `check` verifies what the library leaves to the host: the response
// status, that the token's content is a TSTInfo, that its imprint is the
// hash of FILE with the request's algorithm (GOST 34.311 with the default
// S-box, or SHA), that the request's nonce comes back, that the policy is
// the one asked for (any when none was asked), and the token's signature
// with the signer's certificate (DSTU 4145 through the national provider,
// RSA or ECDSA through the international one). It prints each check, the
// time, serial and TSA name. Requests and responses in DER, certificates
// in DER, PEM or Base64. Exit status: 0 every check passed, 1 a check
// failed or the TSA refused, 2 error.
#include "qmk/tsp.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host_util.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_params.h"
#include "qmk/national_signer.h"

namespace {

using qmk::examples::DecodeNew;
using qmk::examples::DemoSigner;
using qmk::examples::Held;
using qmk::examples::Hex;
using qmk::examples::kExitError;
using qmk::examples::kExitInvalid;
using qmk::examples::kExitValid;
using qmk::examples::Load;
using qmk::examples::NameText;
using qmk::examples::Now;
using qmk::examples::PrintTime;
using qmk::examples::Providers;
using qmk::examples::ReadFile;
using qmk::examples::Save;
using qmk::examples::SerialText;
using qmk::examples::View;
using qmk::examples::WriteFile;

// Names this tool in the messages that Error and Load print.
constexpr char kProgram[] = "qmk-tsp";
// The content type a token's outer ContentInfo must carry. AnswerRequest writes it and CheckFiles
// compares the token's type with it, so both must keep using the same constant.
constexpr char kOidSignedData[] = "1.2.840.113549.1.7.2";
// Listed by the demo TSA as the digest algorithm of its SignedData, because its signer hashes with
// the national algorithm whatever hash the request's imprint uses.
constexpr char kOidGost34311[] = "1.2.804.2.1.1.1.1.2.1";
// The policy the demo TSA stamps under.
constexpr char kDemoPolicy[] = "1.2.804.2.1.1.1.2.3.1";
// Eight random bytes, less the two bits BuildRequest fixes in the first one, tie a response to its
// request.
constexpr uint32_t kNonceBytes = 8;
// The SHA size for new requests. `check` does not use it; there the size comes from the length of
// the request's own imprint.
constexpr int32_t kSha256Bits = 256;

// The returned value serves as the process's exit status, so callers can report a failure and
// return in one statement.
int Error(const char* what, uint32_t code) {
    return qmk::examples::Error(kProgram, what, code);
}

// ---- Imprints ---------------------------------------------------------------------

// The file's hash for an imprint of `kind` with `bits` (SHA): GOST 34.311
// with the provider's default S-box and the zero start vector, or SHA.
uint32_t HashFile(Providers providers, const std::vector<uint8_t>& data, int32_t kind, int32_t bits,
                  std::vector<uint8_t>* hash) {
    // The GOST digest has one fixed size, so `bits` plays no part in this branch.
    if (kind == QMK_TSP_HASH_GOST34311) {
        // The provider's second interface stands at its published offset.
        auto* params = reinterpret_cast<IUACSPParams*>(
            reinterpret_cast<uint8_t*>(providers.national) + QMK_UACSP_PARAMS_OFFSET);
        // The S-box must be filled before the hash call, which takes it as an argument.
        // GetDefaultSBox is tested as a boolean where zero means failure, unlike the calls
        // compared with QMK_OK.
        uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};
        if (!params->GetDefaultSBox(0, sbox)) return QMK_E_PROVIDER;
        const uint8_t start[QMK_GOST_HASH_BYTES] = {};
        // The provider writes through a raw pointer, so the vector must have its full size before
        // the call.
        hash->assign(QMK_GOST_HASH_BYTES, 0);
        return providers.national->Hash(data.data(), static_cast<uint32_t>(data.size()), sbox,
                                        start, hash->data()) == QMK_OK
                   ? QMK_OK
                   : QMK_E_PROVIDER;
    }
    // The size is given in bits and the buffer in bytes: 256 bits make 32 bytes. As above, the
    // space must exist before the provider writes into it. A provider failure comes back as
    // QMK_E_PROVIDER, not as the provider's own code.
    hash->assign(static_cast<size_t>(bits) / 8, 0);
    return providers.intl->Hash(data.data(), static_cast<uint32_t>(data.size()),
                                static_cast<uint32_t>(bits), hash->data()) == QMK_OK
               ? QMK_OK
               : QMK_E_PROVIDER;
}

// The imprint of a request or token info: its kind and the hash bytes.
template <class T>
uint32_t ImprintOf(T* message, int32_t* kind, std::vector<uint8_t>* hash) {
    // Requests and token infos offer getters of the same names, which lets one template serve
    // both. On failure `hash` keeps what the caller had in it.
    uint32_t rc = message->GetImprintHashKind(kind);
    uint8_t buf[QMK_TSP_IMPRINT_BYTES] = {};
    int32_t bits = 0;
    if (rc == QMK_OK) rc = message->GetImprintHash(buf, &bits);
    // The buffer has room for the largest imprint, and the reported bit count says how much of it
    // is used: for 256 bits the first 32 bytes are copied. Comparing whole buffers instead would
    // lose the length.
    if (rc == QMK_OK) hash->assign(buf, buf + bits / 8);
    return rc;
}

// The nonce bytes; empty when there is none.
template <class T>
std::vector<uint8_t> NonceOf(T* message) {
    // The first call passes no buffer and a capacity of 0 to learn the length; the second fetches
    // the bytes into a vector of that size. A failed call gives the same empty result as an absent
    // nonce.
    uint32_t length = 0;
    if (message->GetNonce(nullptr, &length, 0) != QMK_OK || length == 0) return {};
    std::vector<uint8_t> bytes(length);
    if (message->GetNonce(bytes.data(), &length, length) != QMK_OK) return {};
    return bytes;
}

// ---- query ------------------------------------------------------------------------

uint32_t BuildRequest(IQmkFormats* root, Providers providers, const char* filePath, bool sha256,
                      const std::string& outPath) {
    std::vector<uint8_t> data;
    if (!ReadFile(filePath, &data)) {
        std::fprintf(stderr, "qmk-tsp: cannot read %s\n", filePath);
        return QMK_E_INVALIDARG;
    }
    // The flag chooses the hash kind here and the matching setter below; the two must agree, since
    // the checker rehashes the file with the kind stored in the request.
    const int32_t kind = sha256 ? QMK_TSP_HASH_SHA : QMK_TSP_HASH_GOST34311;
    std::vector<uint8_t> hash;
    uint32_t rc = HashFile(providers, data, kind, kSha256Bits, &hash);
    Held<IUATSPRequest> request;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest, request.out());
    // The SHA setter takes the digest's length to tell the SHA sizes apart, while the national one
    // needs no length.
    if (rc == QMK_OK)
        rc = sha256 ? request->SetImprintHash(hash.data(), kSha256Bits)
                    : request->SetImprintHashNational(hash.data());
    // A positive nonce of random bytes.
    uint8_t nonce[kNonceBytes] = {};
    if (rc == QMK_OK && providers.intl->GenerateRandom(nonce, kNonceBytes) != QMK_OK)
        rc = QMK_E_PROVIDER;
    // Clearing the top bit keeps the number positive as a signed big-endian integer, and setting
    // the lowest bit keeps the first byte from being zero, so the value always needs all eight
    // bytes. For example, 0x80 becomes 0x01 and 0xFE becomes 0x7F.
    nonce[0] = static_cast<uint8_t>((nonce[0] & 0x7F) | 0x01);
    if (rc == QMK_OK) rc = request->SetNonce(nonce, kNonceBytes);
    // Asks the TSA to put its certificate in the token, so that `check` can find it without
    // --cert.
    if (rc == QMK_OK) rc = request->SetCertReq(1);
    if (rc == QMK_OK) rc = Save(root, request.get(), outPath);
    if (rc != QMK_OK) return rc;
    // Printed after the save, so these lines appear only for a request that has been written.
    std::printf("imprint:  %s %s\n", sha256 ? "SHA-256" : "GOST 34.311",
                Hex(hash.data(), hash.size()).c_str());
    std::printf("nonce:    %s\n", Hex(nonce, kNonceBytes).c_str());
    std::printf("request:  %s\n", outPath.c_str());
    return QMK_OK;
}

// ---- check ------------------------------------------------------------------------

// The certificate the token's signer names among those it carries: the
// same serial and issuer.
uint32_t FindSignerCertificate(IUASignedData* data, IUASignerInfo* signer,
                               Held<IUACertificate>* out) {
    // Asks first for the kind of identifier and the size of the issuer's text, then calls again
    // with buffers for the values.
    int32_t type = 0;
    uint32_t issuerSize = 0;
    uint32_t rc = signer->GetSignerID(&type, nullptr, &issuerSize, nullptr, nullptr);
    if (rc != QMK_OK) return rc;
    // The extra zeroed unit keeps the text terminated for Narrow.
    std::vector<qmk_wchar_t> issuer(issuerSize + 1, 0);
    uint8_t serial[QMK_SIGNER_SERIAL_BYTES] = {};
    uint8_t keyId[QMK_SIGNER_KEY_ID_BYTES] = {};
    rc = signer->GetSignerID(&type, issuer.data(), &issuerSize, serial, keyId);
    if (rc != QMK_OK) return rc;
    // Matching below needs an issuer's text and a serial. For a signer identified in another way
    // the result is "absent", and CheckFiles then tells the user to give the certificate with
    // --cert.
    if (type != QMK_SIGNER_ID_ISSUER_TEXT) return QMK_E_ABSENT;
    const std::string issuerText = qmk::examples::Narrow(issuer.data());
    int32_t count = 0;
    rc = data->GetCertificateCount(&count);
    if (rc != QMK_OK) return rc;
    for (int32_t i = 0; i < count; ++i) {
        Held<IUACertificate> certificate;
        // A certificate that cannot be read is passed over, so that a later one can still match.
        if (data->GetCertificate(i, certificate.out()) != QMK_OK) continue;
        uint8_t certSerial[QMK_SERIAL_BYTES] = {};
        // A serial is unique only within one issuer, so both must agree. The serial is compared
        // first, and the issuer's text is fetched only when it matches. Both issuers are compared
        // as exact text.
        if (certificate->GetSerialNumber(certSerial) == QMK_OK &&
            std::memcmp(certSerial, serial, sizeof serial) == 0 &&
            NameText([&](qmk_wchar_t* b, uint32_t* n) {
                return certificate->GetIssuerText(b, n);
            }) == issuerText) {
            // The reference moves to the caller by hand. Clearing the local pointer leaves `out`
            // as its one holder when the loop's object is destroyed.
            out->p = certificate.p;
            certificate.p = nullptr;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

// The signer's signature over the TSTInfo with the certificate's key.
uint32_t VerifySigner(IUASignerInfo* signer, IUACertificate* certificate,
                      const std::vector<uint8_t>& tstInfo) {
    // The certificate's key kind, not the token, decides which verification runs. RSA and ECDSA
    // have their own branches, and any other kind goes on to the DSTU 4145 path at the end.
    int32_t kind = QMK_KIND_OTHER;
    uint32_t rc = certificate->GetPublicKeyAlgorithmKind(&kind);
    if (rc != QMK_OK) return rc;
    // A view of the caller's bytes, not a buffer from the library: `tstInfo` must outlive the
    // verification, and FreeBuffer is not called on the view.
    const ByteBuffer content = View(tstInfo);
    if (kind == QMK_KIND_RSA) {
        RSAPublicKeyBlock key{};
        RSACallRecord record{};
        // One call fills both the key block and the record, and the verification needs the two
        // together.
        rc = certificate->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
        return rc != QMK_OK ? rc
                            : signer->HashAndVerifyRSA(
                                  &content, reinterpret_cast<const uint8_t*>(&key), 0, &record);
    }
    if (kind == QMK_KIND_ECDSA) {
        Held<IUACertificateEC> ec;
        // The elliptic-curve key getter belongs to a separate interface of the certificate, so
        // that interface has to be obtained first.
        rc = certificate->QueryInterface(QMK_IID_IUACertificateEC, ec.out());
        uint8_t key[QMK_EC_POINT_BYTES] = {};
        ECDSACallRecord record{};
        // The curve is written straight into the record passed to the verification, which keeps
        // the key and its curve together.
        if (rc == QMK_OK) rc = ec->GetECPublicKey(key, &record.curve);
        return rc != QMK_OK ? rc : signer->HashAndVerifyECDSA(&content, key, 0, &record);
    }
    uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
    int32_t bits = 0;
    Held<IUADSTU4145Params> params;
    // The domain parameters come from the certificate along with the key, so the signature is
    // checked on the curve the key belongs to.
    rc = certificate->GetDSTUPublicKey(key, &bits, &params.p);
    return rc != QMK_OK ? rc : signer->HashAndVerifyNational(&content, key, 0, params.get());
}

// Works in two stages. Until the TSTInfo is decoded, a problem ends the run, as nothing further
// could be compared. After that, the imprint, nonce, policy and signature results are gathered in
// `passed`, so one mismatch does not hide the others. Unreadable data usually goes through Error,
// while a negative answer returns kExitInvalid.
int CheckFiles(IQmkFormats* root, Providers providers, const char* responsePath,
               const char* requestPath, const char* filePath, const char* certPath) {
    Held<IUATSPResponse> response;
    Held<IUATSPRequest> request;
    uint32_t rc = Load(kProgram, root, responsePath, QMK_CLSID_UATSPResponse,
                       QMK_IID_IUATSPResponse, &response, true);
    if (rc != QMK_OK) return Error("decoding the response", rc);
    rc = Load(kProgram, root, requestPath, QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest, &request,
              true);
    if (rc != QMK_OK) return Error("decoding the request", rc);
    std::vector<uint8_t> data;
    if (!ReadFile(filePath, &data)) {
        std::fprintf(stderr, "qmk-tsp: cannot read %s\n", filePath);
        return kExitError;
    }

    int32_t status = 0, failInfo = 0, present = 0;
    rc = response->GetStatus(&status, &failInfo);
    if (rc != QMK_OK) return Error("reading the status", rc);
    // "Granted with mods" is accepted as well, since a token comes with it too; the checks below
    // show whether the token still fits the request.
    if (status != QMK_TSP_GRANTED && status != QMK_TSP_GRANTED_WITH_MODS) {
        std::printf("status: %d (refused, failure bits 0x%X)\n", status,
                    static_cast<unsigned>(failInfo));
        int32_t count = 0;
        if (response->GetStatusStringCount(&count) == QMK_OK) {
            for (int32_t i = 0; i < count; ++i) {
                int32_t units = 0;
                // The call without a buffer yields the number of units to allocate. A text that
                // cannot be read is skipped, as the refusal has already been reported.
                if (response->GetStatusString(i, nullptr, &units) != QMK_OK) continue;
                std::vector<qmk_wchar_t> text(static_cast<size_t>(units), 0);
                if (response->GetStatusString(i, text.data(), &units) == QMK_OK)
                    std::printf("status text: %s\n", qmk::examples::Narrow(text.data()).c_str());
            }
        }
        return kExitInvalid;
    }
    std::printf("status: %s\n", status == QMK_TSP_GRANTED ? "granted" : "granted with mods");
    // Presence is asked separately so that a granted response without a token counts as a failed
    // check, not as a read error.
    rc = response->HasTimeStampToken(&present);
    if (rc != QMK_OK) return Error("reading the token", rc);
    if (present == 0) {
        std::printf("token: missing\n");
        return kExitInvalid;
    }

    // The token: a SignedData whose content is the TSTInfo.
    Held<IUAContentInfo> token;
    rc = response->GetTimeStampToken(&token.p);
    char type[QMK_OID_TEXT_BYTES] = {};
    int32_t size = sizeof type;
    if (rc == QMK_OK) rc = token->GetContentType(type, &size);
    // The type is compared before the content is opened as SignedData. Another type is treated as
    // a decoding error, so the run ends with an error and not with a failed check.
    if (rc == QMK_OK && std::strcmp(type, kOidSignedData) != 0) rc = QMK_E_ENCODING;
    Held<IUASignedData> signedData;
    if (rc == QMK_OK)
        rc = token->GetContentAs(QMK_CLSID_UASignedData, QMK_IID_IUASignedData, signedData.out());
    if (rc != QMK_OK) return Error("reading the token's SignedData", rc);
    // The size goes in as the buffer's capacity and may come back changed, so it is set again
    // before the buffer is reused.
    size = sizeof type;
    rc = signedData->GetContentType(type, &size);
    if (rc != QMK_OK) return Error("reading the token's content type", rc);
    const bool isTstInfo = std::strcmp(type, QMK_TSP_TSTINFO_TYPE) == 0;
    std::printf("content: %s\n", isTstInfo ? "TSTInfo" : type);
    if (!isTstInfo) return kExitInvalid;
    ByteBuffer inner{0, nullptr};
    rc = signedData->GetContent(&inner);
    if (rc != QMK_OK) return Error("reading the TSTInfo", rc);
    // The bytes are copied so that the library's buffer can be freed at once. The same copy is
    // decoded here and passed to VerifySigner at the end, so the values shown are those the
    // signature is checked over.
    const std::vector<uint8_t> tstInfo(inner.data, inner.data + inner.length);
    root->FreeBuffer(&inner);
    Held<IUATimeStamp> stamp;
    rc = DecodeNew(root, tstInfo, QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp, &stamp);
    if (rc != QMK_OK) return Error("decoding the TSTInfo", rc);

    SYSTEMTIME genTime{};
    // Time, serial and TSA name are for information: a failed read leaves out the line and does
    // not affect the result.
    if (stamp->GetGenTime(&genTime) == QMK_OK) PrintTime("time: ", genTime);
    uint8_t serial[QMK_TSP_SERIAL_BYTES] = {};
    if (stamp->GetSerialNumber(serial) == QMK_OK)
        std::printf("serial: %s\n", SerialText(serial).c_str());
    int32_t nameType = 0, length = 0;
    char name[2048] = {};
    if (stamp->GetTSAName(&nameType, name, &length) == QMK_OK) std::printf("tsa: %s\n", name);
    bool passed = true;

    // The imprint: the request's algorithm over the file.
    int32_t askedKind = 0, kind = 0;
    std::vector<uint8_t> asked, stamped, hash;
    // A request whose imprint cannot be read is an error, because there is nothing to compare
    // with. The same trouble in the token is a failed check.
    rc = ImprintOf(request.get(), &askedKind, &asked);
    if (rc != QMK_OK) return Error("reading the request's imprint", rc);
    bool imprintOk =
        ImprintOf(stamp.get(), &kind, &stamped) == QMK_OK && kind == askedKind && stamped == asked;
    // The SHA size is derived from the request's imprint: 32 bytes give 256 bits. Together with
    // the comparison above, this ties three values: the token must match the request, and the file
    // as it is now must match the token.
    rc = HashFile(providers, data, askedKind, static_cast<int32_t>(asked.size() * 8), &hash);
    if (rc != QMK_OK) return Error("hashing the file", rc);
    imprintOk = imprintOk && hash == stamped;
    std::printf("imprint: %s %s (%s)\n",
                askedKind == QMK_TSP_HASH_GOST34311 ? "GOST 34.311" : "SHA",
                Hex(stamped.data(), stamped.size()).c_str(),
                imprintOk ? "the file's, as asked" : "not the file's as asked");
    passed = passed && imprintOk;

    const std::vector<uint8_t> askedNonce = NonceOf(request.get());
    const std::vector<uint8_t> answeredNonce = NonceOf(stamp.get());
    // Without a nonce in the request any answer passes, even one that carries a nonce. If one was
    // asked for and the token has none, the comparison with an empty vector fails and "missing" is
    // printed.
    const bool nonceOk = askedNonce.empty() || askedNonce == answeredNonce;
    std::printf("nonce: %s\n", askedNonce.empty()      ? "not asked"
                               : answeredNonce.empty() ? "missing"
                               : nonceOk               ? "matches"
                                                       : "differs");
    passed = passed && nonceOk;

    char askedPolicy[QMK_OID_TEXT_BYTES] = {}, policy[QMK_OID_TEXT_BYTES] = {};
    int32_t hasPolicy = 0;
    // Capacity for the policy buffer; it is set again below before the request's policy is read.
    size = sizeof policy;
    rc = stamp->GetPolicy(policy, &size);
    if (rc != QMK_OK) return Error("reading the policy", rc);
    rc = request->HasPolicy(&hasPolicy);
    size = sizeof askedPolicy;
    if (rc == QMK_OK && hasPolicy != 0) rc = request->GetPolicy(askedPolicy, &size);
    if (rc != QMK_OK) return Error("reading the request's policy", rc);
    // Both identifiers are in dotted text form, so equal text means the same policy.
    const bool policyOk = hasPolicy == 0 || std::strcmp(askedPolicy, policy) == 0;
    std::printf("policy: %s (%s)\n", policy,
                hasPolicy == 0 ? "none asked"
                : policyOk     ? "as asked"
                               : "not the one asked");
    passed = passed && policyOk;

    // The signature, with the signer's certificate.
    Held<IUASignerInfo> signer;
    // The first signer is the one whose certificate is looked up and whose signature is verified.
    rc = signedData->GetSignerInfo(0, signer.out());
    if (rc != QMK_OK) return Error("reading the token's signer", rc);
    Held<IUACertificate> certificate;
    // A certificate given on the command line takes precedence; those in the token are then not
    // searched.
    if (certPath != nullptr) {
        rc = Load(kProgram, root, certPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                  &certificate, true);
        if (rc != QMK_OK) return Error("decoding the TSA's certificate", rc);
    } else if (FindSignerCertificate(signedData.get(), signer.get(), &certificate) != QMK_OK) {
        // Ends the run without a "result" line, since no signature check can take place.
        std::printf("signature: no certificate of the signer (give it with --cert)\n");
        return kExitInvalid;
    }
    std::printf("signer: %s\n", NameText([&](qmk_wchar_t* b, uint32_t* n) {
                                    return certificate->GetSubjectText(b, n);
                                }).c_str());
    rc = VerifySigner(signer.get(), certificate.get(), tstInfo);
    // These two codes mean that the signature did not hold or could not be parsed, which is a
    // negative result. Other codes mean the check could not be carried out and end as errors.
    if (rc != QMK_OK && rc != QMK_E_PROVIDER && rc != QMK_E_ENCODING)
        return Error("verifying the signature", rc);
    std::printf("signature: %s\n", rc == QMK_OK ? "valid" : "invalid");
    passed = passed && rc == QMK_OK;
    std::printf("result: %s\n", passed ? "every check passed" : "a check failed");
    return passed ? kExitValid : kExitInvalid;
}

// ---- demo -------------------------------------------------------------------------

// The TSA's answer to the request at `requestPath`: a TSTInfo with the
// request's imprint and nonce under the demo policy, in a SignedData
// signed with the TSA's DSTU 4145 key (its certificate included when
// asked), in a granted response written to `outPath`.
uint32_t AnswerRequest(IQmkFormats* root, DemoSigner& tsa, const char* requestPath,
                       const std::string& outPath) {
    Held<IUATSPRequest> request;
    uint32_t rc = Load(kProgram, root, requestPath, QMK_CLSID_UATSPRequest, QMK_IID_IUATSPRequest,
                       &request, true);
    int32_t kind = 0;
    std::vector<uint8_t> hash;
    if (rc == QMK_OK) rc = ImprintOf(request.get(), &kind, &hash);
    Held<IUATimeStamp> stamp;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UATimeStamp, QMK_IID_IUATimeStamp, stamp.out());
    // Everything below needs the request's imprint and a live stamp object, so a failure stops
    // here.
    if (rc != QMK_OK) return rc;
    rc = stamp->SetPolicy(kDemoPolicy);
    if (rc == QMK_OK)
        rc = kind == QMK_TSP_HASH_GOST34311
                 ? stamp->SetImprintHashNational(hash.data())
                 : stamp->SetImprintHash(hash.data(), static_cast<int32_t>(hash.size() * 8));
    // Read once and used for both the stamp's time and the signer's signing time, so the two
    // agree.
    const SYSTEMTIME now = Now();
    uint8_t serial[QMK_TSP_SERIAL_BYTES] = {};
    const uint64_t stampSerial = static_cast<uint64_t>(std::time(nullptr));
    // Writes the number big-endian into the last eight bytes: i = 0 puts the lowest byte in
    // serial[19], and i = 7 puts the highest in serial[12]. The value 0x0102 gives serial[18] = 1
    // and serial[19] = 2, with zeros before them.
    for (int i = 0; i < 8; ++i) serial[19 - i] = static_cast<uint8_t>(stampSerial >> (8 * i));
    if (rc == QMK_OK) rc = stamp->SetSerialNumber(serial);
    if (rc == QMK_OK) rc = stamp->SetGenTime(&now);
    if (rc == QMK_OK) rc = stamp->SetAccuracy(1, 0, 0);
    // The nonce goes back unchanged, or CheckFiles would report it as missing or different. A
    // request without one gets a stamp without one.
    const std::vector<uint8_t> nonce = NonceOf(request.get());
    if (rc == QMK_OK && !nonce.empty())
        rc = stamp->SetNonce(nonce.data(), static_cast<uint32_t>(nonce.size()));
    // Taken from the TSA's certificate, so the name in the stamp is that of the certificate's
    // subject.
    const std::string subject = NameText(
        [&](qmk_wchar_t* b, uint32_t* n) { return tsa.certificate->GetSubjectText(b, n); });
    if (rc == QMK_OK) rc = stamp->SetTSAName(QMK_GENERAL_NAME_DIRECTORY, subject.c_str());
    ByteBuffer tstInfo{0, nullptr};
    // Encoded once: the same bytes are signed and then stored as content. Encoding again after a
    // change would break the signature.
    if (rc == QMK_OK) rc = stamp->Encode(&tstInfo);
    if (rc != QMK_OK) return rc;

    Held<IUASignerInfo> signer;
    rc = root->CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, signer.out());
    Held<IQmkInterface> issuer;
    uint8_t tsaSerial[QMK_SERIAL_BYTES] = {};
    // Issuer and serial identify the signer because FindSignerCertificate matches on these two.
    if (rc == QMK_OK) rc = tsa.certificate->GetIssuerName(&issuer.p);
    if (rc == QMK_OK) rc = tsa.certificate->GetSerialNumber(tsaSerial);
    if (rc == QMK_OK)
        rc = signer->SetSignerID(QMK_SIGNER_ID_ISSUER_OBJECT, issuer.get(), tsaSerial, nullptr);
    // Content type and signing time are signed attributes, so they must be set before the
    // signature is made. The content type must also equal the one set on the SignedData below.
    if (rc == QMK_OK) rc = signer->SetContentType(QMK_TSP_TSTINFO_TYPE);
    if (rc == QMK_OK) rc = signer->SetSigningTime(&now);
    if (rc == QMK_OK)
        rc = signer->HashAndSignNational(&tstInfo, tsa.privateKey, 1, tsa.params.get());
    Held<IUASignedData> signedData;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UASignedData, QMK_IID_IUASignedData, signedData.out());
    if (rc == QMK_OK) rc = signedData->SetContentType(QMK_TSP_TSTINFO_TYPE);
    if (rc == QMK_OK) rc = signedData->SetContent(&tstInfo);
    // Its last use is just above. No return lies between the check after Encode and this line, so
    // the buffer is freed on failure too.
    root->FreeBuffer(&tstInfo);
    if (rc == QMK_OK) rc = signedData->AddDigestAlgorithm(kOidGost34311);
    int32_t certReq = 0;
    if (rc == QMK_OK) rc = request->GetCertReq(&certReq);
    // The demo's check gets no certificate file, so it depends on this step and on BuildRequest
    // having asked for the certificate.
    if (rc == QMK_OK && certReq != 0) rc = signedData->AddCertificate(tsa.certificate.get());
    if (rc == QMK_OK) rc = signedData->AddSignerInfo(signer.get());
    Held<IUAContentInfo> token;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo, token.out());
    if (rc == QMK_OK) rc = token->SetContentType(kOidSignedData);
    if (rc == QMK_OK) rc = token->SetContentFromType(signedData.get());
    Held<IUATSPResponse> response;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UATSPResponse, QMK_IID_IUATSPResponse, response.out());
    if (rc == QMK_OK) rc = response->SetStatus(QMK_TSP_GRANTED, 0);
    if (rc == QMK_OK) rc = response->SetTimeStampToken(token.get());
    // The file is written only when every step has succeeded.
    return rc != QMK_OK ? rc : Save(root, response.get(), outPath);
}

// Plays both sides through files, as the separate commands would. After the folder exists there is
// a single exit, and `rc` decides which steps still run, so the cleanup at the end is reached on
// failure as well.
int RunDemo(IQmkFormats* root, Providers providers) {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/qmk-tsp-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "qmk-tsp: cannot make a temporary folder\n");
        return kExitError;
    }
    const std::string filePath = std::string(dir) + "/document.txt";
    const std::string requestPath = std::string(dir) + "/request.tsq";
    const std::string responsePath = std::string(dir) + "/response.tsr";
    const char text[] = "A document to stamp.\n";
    // One is subtracted to leave out the terminating zero: the array has 22 bytes and the document
    // 21. The cast is there because ByteBuffer holds a non-const pointer.
    const ByteBuffer document{sizeof text - 1, reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
    DemoSigner tsa;
    const uint8_t serial[QMK_SERIAL_BYTES] = {0x80, 0x24, 0x12, 0x26, 0, 0, 0, 0, 0, 0,
                                              0,    0,    0,    0,    0, 0, 0, 0, 0, 2};
    // Stays an error until CheckFiles returns its own status.
    int status = kExitError;
    uint32_t rc = WriteFile(filePath, document) ? QMK_OK : QMK_E_INVALIDARG;
    if (rc == QMK_OK)
        rc = tsa.Make(root, providers.national, u"O=Demo TSA;CN=qmk-tsp demo;C=UA", serial);
    if (rc != QMK_OK) {
        status = Error("making the demo TSA", rc);
    } else {
        std::printf("document: %s\n", filePath.c_str());
        rc = BuildRequest(root, providers, filePath.c_str(), false, requestPath);
        if (rc != QMK_OK) status = Error("building the request", rc);
    }
    if (rc == QMK_OK) {
        rc = AnswerRequest(root, tsa, requestPath.c_str(), responsePath);
        if (rc != QMK_OK) {
            status = Error("answering the request", rc);
        } else {
            std::printf("response: %s\n", responsePath.c_str());
            // The null certificate path makes the check find the signer's certificate inside the
            // token.
            status = CheckFiles(root, providers, responsePath.c_str(), requestPath.c_str(),
                                filePath.c_str(), nullptr);
        }
    }
    // The files go first, because rmdir removes only an empty folder. After an early failure some
    // were never written; removing those fails and the result is ignored.
    for (const std::string& path : {filePath, requestPath, responsePath}) std::remove(path.c_str());
    rmdir(dir);
    return status;
}

// Returns the error status so that main can print the usage and leave in one statement.
int Usage() {
    std::fprintf(stderr,
                 "usage: qmk-tsp query [--sha256] FILE OUT\n"
                 "       qmk-tsp check RESPONSE REQUEST FILE [--cert CERT]\n"
                 "       qmk-tsp --demo\n");
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    // Each test looks at argc before it reads an argument, so no argument past the end is
    // compared. The program name counts as one: `query FILE OUT` gives 4, and --sha256 makes it 5.
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    const bool query = argc >= 4 && std::strcmp(argv[1], "query") == 0;
    const bool sha256 = query && argc == 5 && std::strcmp(argv[2], "--sha256") == 0;
    const bool check = (argc == 5 || (argc == 7 && std::strcmp(argv[5], "--cert") == 0)) &&
                       std::strcmp(argv[1], "check") == 0;
    // Five arguments to `query` pass only when the second is --sha256. A bad command line is
    // turned away before the library is started.
    if (!demo && !check && !(query && (argc == 4 || sha256))) return Usage();

    // Lives until main returns; the root and provider pointers taken from it below are used within
    // that time.
    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("starting the library", session.Status());
    IQmkFormats* root = session.Root();
    const Providers providers{session.National(), session.Intl()};

    if (demo) return RunDemo(root, providers);
    if (query) {
        // The option shifts the paths by one: FILE and OUT are arguments 2 and 3 without it, 3 and
        // 4 with it.
        const uint32_t rc =
            BuildRequest(root, providers, argv[sha256 ? 3 : 2], sha256, argv[sha256 ? 4 : 3]);
        return rc == QMK_OK ? kExitValid : Error("building the request", rc);
    }
    // With seven arguments the last is the certificate's path, as argument 5 was already found to
    // be --cert. A null path means the token is searched.
    return CheckFiles(root, providers, argv[2], argv[3], argv[4], argc == 7 ? argv[6] : nullptr);
}
