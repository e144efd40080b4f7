// qmk-ocsp: asks whether a certificate is revoked and checks the answer, as
// a host does it.
//
//   qmk-ocsp request CERT ISSUER OUT        writes to OUT a request for CERT
//                                            (issued by ISSUER) with a nonce
//   qmk-ocsp check RESPONSE REQUEST RESPONDER
//                                            checks RESPONSE against REQUEST;
//                                            RESPONDER is the certificate
//                                            that signs the answers (often
//                                            the issuer)
//   qmk-ocsp --demo                          makes a DSTU 4145 CA, a request
//                                            for its certificate and a signed
//                                            answer, then checks them as files
//
// Certificates in DER, PEM or Base64; requests and responses in DER. The
// certificate id hashes the issuer's name and key with GOST 34.311 for a
// DSTU 4145 issuer, else with SHA-1. `check` verifies what the library's
// Verify leaves to the host as well as the signature: the response status,
// that the responder is RESPONDER (by key hash or by name), that the
// nonce of the request comes back, that a single response names the
// requested certificate, and that thisUpdate and nextUpdate hold the
// current time (5 minutes of clock skew allowed). It prints each check and
// "status: good|revoked|unknown". Exit status: 0 good and every check
// passed, 1 revoked, unknown or a failed check, 2 error.
#include "qmk/ocsp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_util.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_params.h"

namespace {

using qmk::examples::DemoSigner;
using qmk::examples::Held;
using qmk::examples::Hex;
using qmk::examples::Load;
using qmk::examples::NameText;
using qmk::examples::PrintTime;
using qmk::examples::Providers;
using qmk::examples::ReadFile;
using qmk::examples::Save;
using qmk::examples::SerialText;
using qmk::examples::UtcTime;
using qmk::examples::WriteFile;

// Prefix for the messages on stderr; the shared helpers Load and Error receive it, so one helper
// set serves several programs.
constexpr char kProgram[] = "qmk-ocsp";
constexpr int kExitGood = 0;
constexpr int kExitNotGood = 1;
constexpr int kExitError = 2;

// Must stay below 128: BuildRequest writes this count as a single DER length byte, and the short
// form of a DER length ends at 127.
constexpr uint32_t kNonceBytes = 16;
// Applied at both ends of the validity window in CheckFiles, so a clock that runs fast and one
// that runs slow are tolerated alike.
constexpr int64_t kSkewSeconds = 300;
constexpr int64_t kDemoValiditySeconds = 86400;
// The digest size handed to the international provider, in bits. 160 bits are 20 bytes, which has
// to agree with the buffer of QMK_OCSP_HASH20_BYTES that Hash prepares.
constexpr uint32_t kSha1Bits = 160;

// Binds the program name to the shared helper. Callers return the result directly as the exit
// status.
int Error(const char* what, uint32_t code) {
    return qmk::examples::Error(kProgram, what, code);
}

// Converts a UTC calendar time to seconds since 1970 so that times can be compared and shifted by
// plain arithmetic. std::tm counts years from 1900 and months from 0, so March 2025 becomes
// tm_year 125 and tm_mon 2. timegm reads the fields as UTC; mktime would apply the local time zone
// and move the result. Milliseconds are dropped.
int64_t Seconds(const SYSTEMTIME& t) {
    std::tm parts{};
    parts.tm_year = t.wYear - 1900;
    parts.tm_mon = t.wMonth - 1;
    parts.tm_mday = t.wDay;
    parts.tm_hour = t.wHour;
    parts.tm_min = t.wMinute;
    parts.tm_sec = t.wSecond;
    return static_cast<int64_t>(timegm(&parts));
}

// ---- Certificate ids ------------------------------------------------------------

// The hash a certificate id takes for this issuer: GOST 34.311 (with the
// issuer's S-box) for a DSTU 4145 key, else SHA-1.
struct Hasher {
    // Filled by MakeHasher, except in ResponderMatches, which sets only this field when it needs
    // SHA-1 whatever the key. The defaults below therefore mean SHA-1.
    Providers providers;
    bool gost = false;
    // Read only when gost is true. It comes from the issuer's own key parameters, since another
    // S-box would give a different hash for the same data.
    uint8_t sbox[QMK_GOST_SBOX_BYTES] = {};

    // Sizes the output itself, 32 bytes for GOST 34.311 and 20 for SHA-1, so callers can take the
    // length from the vector. Every provider failure is folded into QMK_E_PROVIDER.
    uint32_t Hash(const std::vector<uint8_t>& data, std::vector<uint8_t>* out) const {
        if (gost) {
            // The hash starts from an all-zero vector. Requester and responder must use the same
            // start value or their certificate ids will not compare equal.
            const uint8_t start[QMK_GOST_HASH_BYTES] = {};
            out->assign(QMK_GOST_HASH_BYTES, 0);
            return providers.national->Hash(data.data(), static_cast<uint32_t>(data.size()), sbox,
                                            start, out->data()) == QMK_OK
                       ? QMK_OK
                       : QMK_E_PROVIDER;
        }
        out->assign(QMK_OCSP_HASH20_BYTES, 0);
        return providers.intl->Hash(data.data(), static_cast<uint32_t>(data.size()), kSha1Bits,
                                    out->data()) == QMK_OK
                   ? QMK_OK
                   : QMK_E_PROVIDER;
    }
};

// Chooses the hash from the issuer's key, not from the key of the certificate asked about. The
// hasher may be used only if this returns QMK_OK, because gost is set even when reading the S-box
// fails.
uint32_t MakeHasher(Providers providers, IUACertificate* issuer, Hasher* out) {
    out->providers = providers;
    int32_t kind = QMK_KIND_OTHER;
    uint32_t rc = issuer->GetPublicKeyAlgorithmKind(&kind);
    // Leaves in two cases: with the error if the kind could not be read, or with QMK_OK and gost
    // still false for a key that is not DSTU 4145, which selects SHA-1.
    if (rc != QMK_OK || kind != QMK_KIND_DSTU4145) return rc;
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    rc = issuer->GetDSTUPublicKey(key, &bits, &params);
    if (rc != QMK_OK) return rc;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // Only the S-box is kept. The curve, the base point and the key above are fetched because the
    // calls deliver them together.
    rc = params->GetCurve(&curve, &point, out->sbox);
    params->Release();
    out->gost = true;
    return rc;
}

// The DER of a certificate's subject name and the bytes of its key.
uint32_t NameAndKey(IUACertificate* cert, std::vector<uint8_t>* name, std::vector<uint8_t>* key) {
    void* out = nullptr;
    uint32_t rc = cert->QueryInterface(QMK_IID_IX509Certificate, &out);
    if (rc != QMK_OK) return rc;
    // From here the guard owns the interface, so the pointer variable can be reused for the
    // subject name and every early return still releases both objects.
    Held<IX509Certificate> x509{static_cast<IX509Certificate*>(out)};
    rc = x509->GetSubjectName(&out);
    if (rc != QMK_OK) return rc;
    Held<IASN1Type> subject{static_cast<IASN1Type*>(out)};
    uint32_t length = 0;
    rc = subject->Encode(nullptr, &length);
    if (rc != QMK_OK) return rc;
    name->assign(length, 0);
    rc = subject->Encode(name->data(), &length);
    int32_t bits = 0;
    if (rc == QMK_OK) rc = x509->GetPublicKeyBits(nullptr, &bits);
    if (rc != QMK_OK) return rc;
    // The key length arrives in bits while the vector counts bytes: 520 bits give 65 bytes.
    key->assign(static_cast<size_t>(bits) / 8, 0);
    return x509->GetPublicKeyBits(key->data(), &bits);
}

// A new request entry naming `cert` of `issuer`.
uint32_t MakeCertId(IQmkFormats* root, const Hasher& hasher, IUACertificate* cert,
                    IUACertificate* issuer, IUAOCSPRequestEntry** out) {
    std::vector<uint8_t> name, key, nameHash, keyHash;
    // Name and key come from the issuer, and only the serial number comes from the certificate
    // itself. Swapping the two arguments would build a well-formed id for the wrong certificate.
    uint32_t rc = NameAndKey(issuer, &name, &key);
    if (rc == QMK_OK) rc = hasher.Hash(name, &nameHash);
    if (rc == QMK_OK) rc = hasher.Hash(key, &keyHash);
    uint8_t serial[QMK_SERIAL_BYTES];
    if (rc == QMK_OK) rc = cert->GetSerialNumber(serial);
    void* object = nullptr;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAOCSPRequestEntry, QMK_IID_IUAOCSPRequestEntry, &object);
    if (rc != QMK_OK) return rc;
    // A raw pointer from here on: a failing setter must release it by hand, and on success
    // ownership passes to the caller through the out parameter, which is left untouched on
    // failure.
    auto* entry = static_cast<IUAOCSPRequestEntry*>(object);
    // The setter has to match the digest length the hasher produced. The 32-byte setters would
    // read past the end of a 20-byte SHA-1 digest.
    if (hasher.gost) {
        rc = entry->SetIssuerNameHash32(nameHash.data());
        if (rc == QMK_OK) rc = entry->SetIssuerKeyHash32(keyHash.data());
    } else {
        rc = entry->SetIssuerNameHashSHA1(nameHash.data());
        if (rc == QMK_OK) rc = entry->SetIssuerKeyHashSHA1(keyHash.data());
    }
    if (rc == QMK_OK) rc = entry->SetSerialNumber(serial);
    if (rc != QMK_OK) {
        entry->Release();
        return rc;
    }
    *out = entry;
    return QMK_OK;
}

// Whether two certificate ids name the same certificate.
bool SameCertId(IUAOCSPRequestEntry* a, IUAOCSPRequestEntry* b) {
    // A failed getter counts as "not the same", and so does a hash kind the library does not know,
    // even if both ids have it. The same certificate hashed with two algorithms does not match
    // either, because digests of different kinds cannot be compared.
    int32_t kindA = 0, kindB = 0;
    uint8_t nameA[QMK_OCSP_HASH64_BYTES], nameB[QMK_OCSP_HASH64_BYTES];
    uint8_t keyA[QMK_OCSP_HASH64_BYTES], keyB[QMK_OCSP_HASH64_BYTES];
    uint8_t serialA[QMK_SERIAL_BYTES], serialB[QMK_SERIAL_BYTES];
    // The order matters: && stops at the first failure, so the buffers, which start uninitialised,
    // are compared only after every getter has filled them. memcmp covers the whole buffers, so
    // this relies on the getters writing all of each one, also for a shorter digest.
    return a->GetHashKind(&kindA) == QMK_OK && b->GetHashKind(&kindB) == QMK_OK && kindA == kindB &&
           kindA != QMK_OCSP_HASH_OTHER && a->GetIssuerNameHash64(nameA) == QMK_OK &&
           b->GetIssuerNameHash64(nameB) == QMK_OK && a->GetIssuerKeyHash64(keyA) == QMK_OK &&
           b->GetIssuerKeyHash64(keyB) == QMK_OK && a->GetSerialNumber(serialA) == QMK_OK &&
           b->GetSerialNumber(serialB) == QMK_OK && std::memcmp(nameA, nameB, sizeof nameA) == 0 &&
           std::memcmp(keyA, keyB, sizeof keyA) == 0 &&
           std::memcmp(serialA, serialB, sizeof serialA) == 0;
}

// The nonce bytes of a request or response; empty when it has none.
template <class T>
std::vector<uint8_t> NonceOf(T* message) {
    IQmkInterface* object = nullptr;
    if (message->GetNonce(&object) != QMK_OK) return {};
    // The detour through void* makes no pointer adjustment, so it relies on GetNonce handing out
    // the IUAOCSPNonce interface itself. The guard releases the reference on every return below.
    Held<IUAOCSPNonce> nonce{static_cast<IUAOCSPNonce*>(static_cast<void*>(object))};
    uint32_t length = 0;
    if (nonce->GetNonceBytes(nullptr, &length) != QMK_OK) return {};
    std::vector<uint8_t> bytes(length);
    if (nonce->GetNonceBytes(bytes.data(), &length) != QMK_OK) return {};
    return bytes;
}

// ---- request ----------------------------------------------------------------------

// A request for `cert` of `issuer` with a nonce (an OCTET STRING of 16
// random bytes), written to `outPath`.
uint32_t BuildRequest(IQmkFormats* root, Providers providers, IUACertificate* cert,
                      IUACertificate* issuer, const std::string& outPath) {
    Hasher hasher;
    uint32_t rc = MakeHasher(providers, issuer, &hasher);
    Held<IUAOCSPRequestEntry> entry;
    // The entry is written straight into the guard, which then releases it on each return path.
    if (rc == QMK_OK) rc = MakeCertId(root, hasher, cert, issuer, &entry.p);
    void* object = nullptr;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAOCSPRequest, QMK_IID_IUAOCSPRequestEx, &object);
    if (rc != QMK_OK) return rc;
    Held<IUAOCSPRequestEx> request{static_cast<IUAOCSPRequestEx*>(object)};
    rc = request->AddRequest(entry.p);
    // The nonce is sent as a complete DER value: tag 0x04 (OCTET STRING), length 16, then the 16
    // random bytes, 18 bytes in all. Random data is written from offset 2 so that this header
    // survives.
    uint8_t nonceValue[2 + kNonceBytes] = {0x04, kNonceBytes};
    if (rc == QMK_OK && providers.intl->GenerateRandom(nonceValue + 2, kNonceBytes) != QMK_OK)
        rc = QMK_E_PROVIDER;
    if (rc == QMK_OK) rc = root->CreateObject(QMK_CLSID_UAOCSPNonce, QMK_IID_IUAOCSPNonce, &object);
    if (rc != QMK_OK) return rc;
    Held<IUAOCSPNonce> nonce{static_cast<IUAOCSPNonce*>(object)};
    rc = nonce->SetNonceBytes(nonceValue, sizeof nonceValue);
    if (rc == QMK_OK) rc = request->SetNonce(nonce.p);
    if (rc == QMK_OK) rc = Save(root, request.p, outPath);
    if (rc != QMK_OK) return rc;
    uint8_t serial[QMK_SERIAL_BYTES];
    // Nothing is printed until the file has been saved, so a failed run shows no details of a
    // request that does not exist.
    if (entry->GetSerialNumber(serial) == QMK_OK)
        std::printf("serial:   %s\n", SerialText(serial).c_str());
    std::printf("hash:     %s\n", hasher.gost ? "GOST 34.311" : "SHA-1");
    // Skips the two header bytes and shows just the random part.
    std::printf("nonce:    %s\n", Hex(nonceValue + 2, kNonceBytes).c_str());
    std::printf("request:  %s\n", outPath.c_str());
    return QMK_OK;
}

int RequestFiles(IQmkFormats* root, Providers providers, const char* certPath,
                 const char* issuerPath, const char* outPath) {
    Held<IUACertificate> cert, issuer;
    uint32_t rc =
        Load(kProgram, root, certPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &cert);
    if (rc != QMK_OK) return Error("decoding the certificate", rc);
    rc = Load(kProgram, root, issuerPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &issuer);
    if (rc != QMK_OK) return Error("decoding the issuer's certificate", rc);
    rc = BuildRequest(root, providers, cert.p, issuer.p, outPath);
    return rc == QMK_OK ? kExitGood : Error("building the request", rc);
}

// ---- check ------------------------------------------------------------------------

// The response's signature under the responder certificate's key.
uint32_t VerifyResponse(IUAOCSPResponseEC* response, IUACertificate* responder) {
    int32_t kind = QMK_KIND_OTHER;
    uint32_t rc = responder->GetPublicKeyAlgorithmKind(&kind);
    if (rc != QMK_OK) return rc;
    if (kind == QMK_KIND_RSA) {
        RSAPublicKeyBlock key;
        // Carries the key's parameters from GetRSAPublicKey to VerifyRSA. The key block and the
        // record belong together and must come from the same call.
        RSACallRecord record{};
        rc = responder->GetRSAPublicKey(reinterpret_cast<uint8_t*>(&key), &record);
        return rc != QMK_OK
                   ? rc
                   : response->VerifyRSA(reinterpret_cast<const uint8_t*>(&key), 0, &record);
    }
    if (kind == QMK_KIND_ECDSA) {
        void* out = nullptr;
        rc = responder->QueryInterface(QMK_IID_IUACertificateEC, &out);
        if (rc != QMK_OK) return rc;
        Held<IUACertificateEC> ec{static_cast<IUACertificateEC*>(out)};
        uint8_t key[QMK_EC_POINT_BYTES];
        ECDSACallRecord record{};
        // Fills the curve inside the call record along with the point, so VerifyECDSA works on the
        // responder's own curve.
        rc = ec->GetECPublicKey(key, &record.curve);
        return rc != QMK_OK ? rc : response->VerifyECDSA(key, 0, &record);
    }
    // Every remaining kind takes the DSTU 4145 path. For a key of some other sort, the result of
    // GetDSTUPublicKey decides.
    uint8_t key[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    rc = responder->GetDSTUPublicKey(key, &bits, &params);
    if (rc != QMK_OK) return rc;
    rc = response->Verify(key, 0, params);
    // The reference obtained with the key is released whether or not the signature verified.
    params->Release();
    return rc;
}

// Whether the response's responder id names `responder`: its key hash in
// the id's length (20 SHA-1, 32 GOST 34.311), or its subject name.
bool ResponderMatches(IUAOCSPResponseEC* response, IUACertificate* responder, Providers providers,
                      std::string* shown) {
    int32_t kind = 0;
    if (response->GetResponderIDType(&kind) != QMK_OK) return false;
    if (kind == QMK_OCSP_RESPONDER_BY_NAME) {
        const std::string name =
            NameText([&](qmk_wchar_t* b, uint32_t* n) { return response->GetResponderName(b, n); });
        const std::string subject =
            NameText([&](qmk_wchar_t* b, uint32_t* n) { return responder->GetSubjectText(b, n); });
        *shown = "by name " + name;
        return name == subject;
    }
    std::vector<uint8_t> name, key, hash;
    Hasher hasher;
    uint8_t id[QMK_OCSP_HASH64_BYTES] = {};
    if (response->GetResponderKeyHash32(id) == QMK_OK) {
        // A 32-byte id needs the S-box of the responder's key, so a responder without a DSTU 4145
        // key cannot match it.
        if (MakeHasher(providers, responder, &hasher) != QMK_OK || !hasher.gost) return false;
        *shown = "by key " + Hex(id, QMK_OCSP_HASH32_BYTES);
    } else if (response->GetResponderKeyHash20(id) == QMK_OK) {
        // MakeHasher is left out on purpose here: a 20-byte id is a SHA-1 hash even if the
        // responder has a DSTU 4145 key, and gost must stay false.
        hasher.providers = providers;
        *shown = "by key " + Hex(id, QMK_OCSP_HASH20_BYTES);
    } else {
        return false;
    }
    // hash.size() is 32 or 20 according to the branch taken, so exactly the id's own length is
    // compared and the rest of the larger buffer is ignored.
    return NameAndKey(responder, &name, &key) == QMK_OK && hasher.Hash(key, &hash) == QMK_OK &&
           std::memcmp(hash.data(), id, hash.size()) == 0;
}

const char* StatusName(int32_t status) {
    switch (status) {
        case QMK_OCSP_GOOD:
            return "good";
        case QMK_OCSP_REVOKED:
            return "revoked";
        // Every code other than good and revoked reads as unknown, so an unexpected value cannot
        // pass for good.
        default:
            return "unknown";
    }
}

// Failures come in two sorts. What cannot be decoded or read ends the run through Error, while a
// check that fails only clears `passed`, so the remaining checks still run and are printed. The
// exit status is settled once the matching single response is found.
int CheckFiles(IQmkFormats* root, Providers providers, const char* responsePath,
               const char* requestPath, const char* responderPath) {
    Held<IUAOCSPResponseEC> response;
    Held<IUAOCSPRequestEx> request;
    Held<IUACertificate> responder;
    uint32_t rc = Load(kProgram, root, responsePath, QMK_CLSID_UAOCSPResponse,
                       QMK_IID_IUAOCSPResponseEC, &response);
    if (rc != QMK_OK) return Error("decoding the response", rc);
    rc = Load(kProgram, root, requestPath, QMK_CLSID_UAOCSPRequest, QMK_IID_IUAOCSPRequestEx,
              &request);
    if (rc != QMK_OK) return Error("decoding the request", rc);
    rc = Load(kProgram, root, responderPath, QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
              &responder);
    if (rc != QMK_OK) return Error("decoding the responder's certificate", rc);

    int32_t value = 0;
    rc = response->GetResponseStatus(&value);
    if (rc != QMK_OK) return Error("reading the response status", rc);
    // An OCSP error status carries no signed body, so the checks further down would have nothing
    // to examine.
    if (value != QMK_OCSP_SUCCESSFUL) {
        std::printf("response status: %d (not successful)\n", value);
        return kExitNotGood;
    }
    // `value` is reused as a yes/no flag here; a failed call is treated like a missing body.
    if (response->HasBasicResponse(&value) != QMK_OK || value == 0) {
        std::printf("response status: successful, without a basic response\n");
        return kExitNotGood;
    }
    bool passed = true;

    std::string shown;
    const bool responderOk = ResponderMatches(response.p, responder.p, providers, &shown);
    std::printf("responder: %s (%s)\n", shown.c_str(), responderOk ? "matches" : "does not match");
    passed = passed && responderOk;
    SYSTEMTIME produced{};
    if (response->GetProducedAt(&produced) == QMK_OK) PrintTime("produced at: ", produced);

    // A refused signature, or one of an algorithm the responder's key does
    // not make, is invalid.
    rc = VerifyResponse(response.p, responder.p);
    // Only these two codes are taken as a verdict on the signature. Anything else means
    // verification could not be carried out, and reporting it as "invalid" would mislead.
    if (rc != QMK_OK && rc != QMK_E_PROVIDER && rc != QMK_E_ENCODING)
        return Error("verifying the signature", rc);
    std::printf("signature: %s\n", rc == QMK_OK ? "valid" : "invalid");
    passed = passed && rc == QMK_OK;

    const std::vector<uint8_t> asked = NonceOf(request.p);
    const std::vector<uint8_t> answered = NonceOf(response.p);
    // Without a nonce in the request there is nothing to compare and the check passes, even if the
    // response has one. Otherwise the bytes must be equal, and a missing answer fails because an
    // empty vector differs from the one sent.
    const bool nonceOk = asked.empty() || asked == answered;
    std::printf("nonce: %s\n", asked.empty()      ? "not asked"
                               : answered.empty() ? "missing"
                               : nonceOk          ? "matches"
                                                  : "differs");
    passed = passed && nonceOk;

    // The single response that names the requested certificate.
    Held<IUAOCSPRequestEntry> wanted;
    // Only the first entry of the request is looked up, which fits the requests BuildRequest makes
    // with a single entry.
    rc = request->GetRequest(0, &wanted.p);
    if (rc != QMK_OK) return Error("reading the request's certificate id", rc);
    int32_t count = 0;
    rc = response->GetSingleResponseCount(&count);
    if (rc != QMK_OK) return Error("reading the single responses", rc);
    for (int32_t i = 0; i < count; ++i) {
        SYSTEMTIME thisUpdate{}, nextUpdate{}, revokedAt{};
        int32_t hasNext = 0, status = 0, reason = 0;
        // Declared inside the loop so that each id is released before the next one is fetched.
        Held<IUAOCSPRequestEntry> certId;
        rc = response->GetSingleResponse(i, &thisUpdate, &hasNext, &nextUpdate, &status, &revokedAt,
                                         &reason, &certId.p);
        if (rc != QMK_OK) return Error("reading a single response", rc);
        // A response may cover several certificates. Entries for others are skipped, and the first
        // match decides the result, so later entries are not read.
        if (!SameCertId(wanted.p, certId.p)) continue;
        uint8_t serial[QMK_SERIAL_BYTES];
        if (certId->GetSerialNumber(serial) == QMK_OK)
            std::printf("certificate: serial %s (matches the request)\n",
                        SerialText(serial).c_str());
        PrintTime("this update: ", thisUpdate);
        if (hasNext != 0) PrintTime("next update: ", nextUpdate);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        // With the clock at 12:00, a thisUpdate of 12:04 still passes (limit 12:05) and so does a
        // nextUpdate of 11:56 (limit 11:55), while a nextUpdate of 11:54 fails. Without a
        // nextUpdate only the lower end is tested.
        const bool current = Seconds(thisUpdate) <= now + kSkewSeconds &&
                             (hasNext == 0 || now - kSkewSeconds <= Seconds(nextUpdate));
        std::printf("times: %s\n", current ? "current" : "not current");
        passed = passed && current;
        if (status == QMK_OCSP_REVOKED) {
            PrintTime("revoked at: ", revokedAt);
            std::printf("reason: %d\n", reason);
        }
        std::printf("status: %s\n", StatusName(status));
        // The printed status is what the responder says, so "status: good" can appear together
        // with exit status 1 when an earlier check failed.
        return passed && status == QMK_OCSP_GOOD ? kExitGood : kExitNotGood;
    }
    std::printf("certificate: not answered\n");
    // Reached when no entry matched. Even a correctly signed response is no answer for this
    // certificate, so the checks passed so far do not count.
    return kExitNotGood;
}

// ---- demo -------------------------------------------------------------------------

// The responder's answer to `requestPath`: good for its certificate id,
// valid for a day, the nonce copied, by the key hash of the CA, signed
// with the CA's DSTU 4145 key. Written to `outPath`.
uint32_t AnswerRequest(IQmkFormats* root, Providers providers, IUACertificate* ca,
                       const uint8_t* privateKey, IUADSTU4145Params* params,
                       const char* requestPath, const std::string& outPath) {
    Held<IUAOCSPRequestEx> request;
    // Reads the request back from its file, as a real responder would receive it, and reuses its
    // certificate id object in the answer, so SameCertId will find it.
    uint32_t rc = Load(kProgram, root, requestPath, QMK_CLSID_UAOCSPRequest,
                       QMK_IID_IUAOCSPRequestEx, &request);
    Held<IUAOCSPRequestEntry> certId;
    if (rc == QMK_OK) rc = request->GetRequest(0, &certId.p);
    void* object = nullptr;
    if (rc == QMK_OK)
        rc = root->CreateObject(QMK_CLSID_UAOCSPResponse, QMK_IID_IUAOCSPResponseEC, &object);
    if (rc != QMK_OK) return rc;
    Held<IUAOCSPResponseEC> response{static_cast<IUAOCSPResponseEC*>(object)};
    rc = response->Init(QMK_OCSP_SUCCESSFUL, 1);
    Hasher hasher;
    std::vector<uint8_t> name, key, keyHash;
    if (rc == QMK_OK) rc = MakeHasher(providers, ca, &hasher);
    if (rc == QMK_OK) rc = NameAndKey(ca, &name, &key);
    if (rc == QMK_OK) rc = hasher.Hash(key, &keyHash);
    // Takes a 32-byte hash, so the CA must have a DSTU 4145 key; the SHA-1 branch of the hasher
    // would supply only 20 bytes. ResponderMatches repeats this computation when checking.
    if (rc == QMK_OK) rc = response->SetResponderKeyHash32(keyHash.data());
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const SYSTEMTIME thisUpdate = UtcTime(now), nextUpdate = UtcTime(now + kDemoValiditySeconds);
    if (rc == QMK_OK) rc = response->SetProducedAt(&thisUpdate);
    // The flag 1 says that a nextUpdate is present. A good status has no revocation time or
    // reason, hence the null pointer and the zero.
    if (rc == QMK_OK)
        rc = response->AddSingleResponse(certId.p, &thisUpdate, 1, &nextUpdate, QMK_OCSP_GOOD,
                                         nullptr, 0);
    IQmkInterface* nonce = nullptr;
    // A request without a nonce is not an error: the answer is then made without one.
    if (rc == QMK_OK && request->GetNonce(&nonce) == QMK_OK) {
        rc = response->SetNonce(nonce);
        nonce->Release();
    }
    if (rc == QMK_OK) rc = response->AddCertificate(ca);
    // Signing follows all the setters because an OCSP signature covers the responder id, the
    // times, the entries and the nonce; changing one of them afterwards would make it invalid.
    if (rc == QMK_OK) rc = response->Sign(privateKey, 1, params);
    if (rc == QMK_OK) rc = Save(root, response.p, outPath);
    return rc;
}

// A DSTU 4145 CA: a fresh key and a self-signed certificate, written to
// `path`; its key and parameters stay with the caller in `ca`.
uint32_t MakeDemoCA(IQmkFormats* root, IUACSP* provider, const std::string& path,
                    DemoSigner* ca) {
    const uint8_t serial[QMK_SERIAL_BYTES] = {0x80, 0x24, 0x12, 0x26, 0, 0, 0, 0, 0, 0,
                                              0,    0,    0,    0,    0, 0, 0, 0, 0, 1};
    // The signer keeps the private key, which AnswerRequest needs later; only the certificate goes
    // to the file.
    uint32_t rc = ca->Make(root, provider, u"O=Demo CA;CN=qmk-ocsp demo;C=UA", serial);
    if (rc == QMK_OK) rc = Save(root, ca->certificate.get(), path);
    return rc;
}

// The self-signed CA plays every part: it is the certificate asked about, its issuer and the
// responder. Each stage runs only if the one before succeeded, and the steps exchange data through
// files, so the demo goes through the same code as the request and check commands.
int RunDemo(IQmkFormats* root, Providers providers) {
    // A writable array, because mkdtemp replaces the XXXXXX in place with the name it has chosen.
    char dir[] = "/tmp/qmk-ocsp-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "qmk-ocsp: cannot make a temporary folder\n");
        return kExitError;
    }
    const std::string caPath = std::string(dir) + "/ca.cer";
    const std::string requestPath = std::string(dir) + "/request.der";
    const std::string responsePath = std::string(dir) + "/response.der";
    DemoSigner signer;
    // Starts as an error; each later stage overwrites it, and the answer is made only after
    // RequestFiles has returned kExitGood.
    int status = kExitError;
    uint32_t rc = MakeDemoCA(root, providers.national, caPath, &signer);
    if (rc != QMK_OK) {
        status = Error("making the demo CA", rc);
    } else {
        std::printf("demo CA: %s\n", caPath.c_str());
        status = RequestFiles(root, providers, caPath.c_str(), caPath.c_str(), requestPath.c_str());
    }
    if (status == kExitGood) {
        Held<IUACertificate> ca;
        rc = Load(kProgram, root, caPath.c_str(), QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                  &ca);
        if (rc == QMK_OK)
            rc = AnswerRequest(root, providers, ca.p, signer.privateKey, signer.params.get(),
                               requestPath.c_str(), responsePath);
        if (rc != QMK_OK) {
            status = Error("answering the request", rc);
        } else {
            std::printf("response: %s\n", responsePath.c_str());
            status = CheckFiles(root, providers, responsePath.c_str(), requestPath.c_str(),
                                caPath.c_str());
        }
    }
    // Runs after success and failure alike. Files that were never created just make std::remove
    // fail, which is ignored. The files must go first, since rmdir removes only an empty folder.
    for (const std::string& path : {caPath, requestPath, responsePath}) std::remove(path.c_str());
    rmdir(dir);
    return status;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: qmk-ocsp request CERT ISSUER OUT\n"
                 "       qmk-ocsp check RESPONSE REQUEST RESPONDER\n"
                 "       qmk-ocsp --demo\n");
    return kExitError;
}

}  // namespace

int main(int argc, char** argv) {
    // argc includes the program name, so the two file commands need exactly three operands. At
    // most one of these flags can be true, and bad usage is reported before the library is
    // started.
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    const bool request = argc == 5 && std::strcmp(argv[1], "request") == 0;
    const bool check = argc == 5 && std::strcmp(argv[1], "check") == 0;
    if (!demo && !request && !check) return Usage();

    // Lives until main returns, so it outlasts the root, the providers and every object the
    // commands create from them.
    qmk::examples::Session session;
    if (session.Status() != QMK_OK) return Error("starting the library", session.Status());
    IQmkFormats* root = session.Root();
    const Providers providers{session.National(), session.Intl()};

    if (demo) return RunDemo(root, providers);
    if (request) return RequestFiles(root, providers, argv[2], argv[3], argv[4]);
    return CheckFiles(root, providers, argv[2], argv[3], argv[4]);
}
