// The typed message-imprint slots that the national request and token info
// share, over a structure with the four MessageImprint slots
// (GetHashAlgorithm, SetHashAlgorithm, GetHashedMessage, SetHashedMessage):
//
//   hash              identifier (parameters absent)   kind
//   GOST 34.311       1.2.804.2.1.1.1.1.2.1            1 (32 bytes)
//   SHA-1/224/256/512 the NIST identifiers              2
//
// SHA-384 has no row: its hash cannot be set and its identifier reads as
// another one (259).
#ifndef QMK_NATIONAL_TSP_IMPRINT_H
#define QMK_NATIONAL_TSP_IMPRINT_H

#include <cstdint>
#include <cstring>

#include "frame/ref.h"
#include "national/params/algorithm_id.h"
#include "qmk/tsp.h"
#include "structures/oids.h"

namespace qmk::national::imprint {

// The SHA identifier of a hash size in bits, or null (160, 224, 256, 512).
const char* ShaIdentifier(int32_t bits);
// 1 for the GOST 34.311 identifier, 2 for a SHA one, 0 for any other.
int32_t KindOf(const char* oid);

template <class T>
uint32_t GetKind(T& imprint, int32_t* kind) {
    if (kind == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = imprint.GetHashAlgorithm(algorithm.Out());
    if (rc != QMK_OK) return rc;
    char oid[kIdentifierTextSize] = {};
    // An algorithm without an identifier is none of the table's.
    if (ReadAlgorithmOID(algorithm.Get(), oid) != QMK_OK) return QMK_E_ENCODING;
    const int32_t found = KindOf(oid);
    if (found == 0) return QMK_E_ENCODING;
    *kind = found;
    return QMK_OK;
}

// The hashed message into buf[64] and *bits = 8 x its length; 259 for a
// longer one. A null `buf` gives *bits only.
template <class T>
uint32_t GetHash(T& imprint, uint8_t* buf, int32_t* bits) {
    if (bits == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    uint32_t rc = imprint.GetHashedMessage(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length > QMK_TSP_IMPRINT_BYTES) return QMK_E_ENCODING;
    if (buf != nullptr && length != 0) {
        rc = imprint.GetHashedMessage(buf, &length);
        if (rc != QMK_OK) return rc;
    }
    *bits = static_cast<int32_t>(8 * length);
    return QMK_OK;
}

// The 32-byte hashed message; 259 for another length, and with
// `checkIdentifier` also for an identifier other than GOST 34.311.
template <class T>
uint32_t GetNational(T& imprint, uint8_t* hash, bool checkIdentifier) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    if (checkIdentifier) {
        int32_t kind = 0;
        uint32_t rc = GetKind(imprint, &kind);
        if (rc != QMK_OK) return rc;
        if (kind != QMK_TSP_HASH_GOST34311) return QMK_E_ENCODING;
    }
    uint8_t buf[QMK_TSP_IMPRINT_BYTES];
    int32_t bits = 0;
    uint32_t rc = GetHash(imprint, buf, &bits);
    if (rc != QMK_OK) return rc;
    if (bits != 8 * static_cast<int32_t>(QMK_TSP_GOST_HASH_BYTES)) return QMK_E_ENCODING;
    std::memcpy(hash, buf, QMK_TSP_GOST_HASH_BYTES);
    return QMK_OK;
}

// A new algorithm of `oid` (no parameters), then the bytes.
template <class T>
uint32_t Set(T& imprint, const char* oid, const uint8_t* hash, uint32_t length) {
    if (hash == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> algorithm;
    uint32_t rc = MakeAlgorithm(oid, false, &algorithm);
    if (rc == QMK_OK) rc = imprint.SetHashAlgorithm(algorithm.Get());
    return rc != QMK_OK ? rc : imprint.SetHashedMessage(hash, length);
}

template <class T>
uint32_t SetNational(T& imprint, const uint8_t* hash) {
    return Set(imprint, kOidGost34311, hash, QMK_TSP_GOST_HASH_BYTES);
}

// bits 160, 224, 256 or 512; 2 for any other size.
template <class T>
uint32_t SetSha(T& imprint, const uint8_t* hash, int32_t bits) {
    const char* oid = ShaIdentifier(bits);
    if (oid == nullptr) return QMK_E_INVALIDARG;
    return Set(imprint, oid, hash, static_cast<uint32_t>(bits) / 8);
}

}  // namespace qmk::national::imprint

#endif
