/*
 * Gives fixed-size access to the hashes and serial number of one request entry, on top of the
 * length-based accessors of its OCSPInnerReq base. Reads first ask for the stored length and write
 * to the caller only if it fits the promised size. The hash algorithm is shared by the name and
 * key hashes, so the SHA-1 setters change it for both.
 */
#include "national/ocsp/request_entry.h"

#include <cstring>

#include "national/certs/extension.h"
#include "national/certs/sign_engine.h"
#include "structures/oids.h"
#include "structures/x509/algorithm.h"

namespace qmk::national {

namespace {

// An OCTET STRING of exactly `size` bytes through `get(buf, length)` into
// out[size]; 259 for another length.
template <class Get>
uint32_t GetExact(Get get, uint8_t* out, uint32_t size) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = get(nullptr, &length);
    if (rc != QMK_OK) return rc;
    // Compared before any byte is written: a 20-byte SHA-1 hash read through a 32-byte getter
    // gives QMK_E_ENCODING and leaves the output untouched.
    if (length != size) return QMK_E_ENCODING;
    return get(out, &length);
}

// At most QMK_OCSP_HASH64_BYTES bytes into out[64], zero-filled; 259 beyond.
template <class Get>
uint32_t GetPadded(Get get, uint8_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = get(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length > QMK_OCSP_HASH64_BYTES) return QMK_E_ENCODING;
    // Clearing comes after the length check, so an oversized value does not wipe the buffer. A
    // 20-byte hash ends up followed by 44 zero bytes; the stored length is not reported.
    std::memset(out, 0, QMK_OCSP_HASH64_BYTES);
    return get(out, &length);
}

}  // namespace

int32_t OcspHashKind(IX509Algorithm* algorithm) {
    if (algorithm == nullptr) return QMK_OCSP_HASH_OTHER;
    char oid[QMK_OCSP_OID_BYTES];
    // An identifier that cannot be read or does not fit the buffer counts as another algorithm,
    // not as an error.
    if (ReadFittingOID(*algorithm, oid, sizeof oid) != QMK_OK) return QMK_OCSP_HASH_OTHER;
    if (std::strcmp(oid, kOidGost34311) == 0) return QMK_OCSP_HASH_GOST34311;
    if (std::strcmp(oid, kOidSha1) == 0) return QMK_OCSP_HASH_SHA1;
    return QMK_OCSP_HASH_OTHER;
}

UAOCSPRequestEntry::UAOCSPRequestEntry() {
    SetExtensionFactory(asn1::FactoryOf<UAExtension>());
    Ref<IX509Algorithm> algorithm;
    uint32_t rc =
        algorithm.Create(asn1::FactoryOf<structures::X509Algorithm>(), QMK_IID_IX509Algorithm);
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(kOidGost34311);
    if (rc == QMK_OK) rc = SetHashAlgorithm(algorithm.Get());
    // A constructor has no return code, so a failure in any step above is raised here. A new entry
    // thus starts with the kOidGost34311 algorithm or does not come into being.
    structures::ThrowOnFailure(rc);
}

uint32_t UAOCSPRequestEntry::GetHashKind(int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetHashAlgorithm(algorithm.Out());
    // An unreadable algorithm is an error here, while an unrecognised one succeeds with
    // QMK_OCSP_HASH_OTHER.
    if (rc != QMK_OK) return rc;
    *kind = OcspHashKind(algorithm.Get());
    return QMK_OK;
}

uint32_t UAOCSPRequestEntry::GetIssuerNameHash32(uint8_t* out) {
    return GetExact([this](uint8_t* b, uint32_t* l) { return GetIssuerNameHash(b, l); }, out,
                    QMK_OCSP_HASH32_BYTES);
}

uint32_t UAOCSPRequestEntry::GetIssuerKeyHash32(uint8_t* out) {
    return GetExact([this](uint8_t* b, uint32_t* l) { return GetIssuerKeyHash(b, l); }, out,
                    QMK_OCSP_HASH32_BYTES);
}

uint32_t UAOCSPRequestEntry::GetIssuerNameHash64(uint8_t* out) {
    return GetPadded([this](uint8_t* b, uint32_t* l) { return GetIssuerNameHash(b, l); }, out);
}

uint32_t UAOCSPRequestEntry::GetIssuerKeyHash64(uint8_t* out) {
    return GetPadded([this](uint8_t* b, uint32_t* l) { return GetIssuerKeyHash(b, l); }, out);
}

uint32_t UAOCSPRequestEntry::SetIssuerNameHashSHA1(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetHashAlgorithm(algorithm.Out());
    // The identifier is changed through the reference just obtained, with no SetHashAlgorithm
    // after it, so this relies on that reference being the entry's own algorithm. A key hash set
    // earlier under another algorithm must be set again.
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(kOidSha1);
    return rc != QMK_OK ? rc : SetIssuerNameHash(in, QMK_OCSP_HASH20_BYTES);
}

uint32_t UAOCSPRequestEntry::SetIssuerKeyHashSHA1(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = GetHashAlgorithm(algorithm.Out());
    // The same shared algorithm changes here, so a name hash made with another one must be
    // replaced as well.
    if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID(kOidSha1);
    return rc != QMK_OK ? rc : SetIssuerKeyHash(in, QMK_OCSP_HASH20_BYTES);
}

uint32_t UAOCSPRequestEntry::GetSerialNumber(uint8_t* out) {
    return structures::accessors::GetFixedUnsigned(
        [this](uint8_t* b, uint32_t* l, uint32_t s) {
            // Qualified to reach the base's three-argument form; this class's own getter takes
            // only the output.
            return OCSPInnerReq::GetSerialNumber(b, l, s);
        },
        out, QMK_SERIAL_BYTES);
}

uint32_t UAOCSPRequestEntry::SetSerialNumber(const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    // Exactly QMK_SERIAL_BYTES bytes are read from the input, so a shorter serial must be padded
    // by the caller.
    return OCSPInnerReq::SetSerialNumber(in, QMK_SERIAL_BYTES);
}

}  // namespace qmk::national
