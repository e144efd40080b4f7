/*
 * One table serves both directions, size to identifier and identifier to kind, so a new row
 * extends setting and reading together.
 */
#include "national/tsp/imprint.h"

namespace qmk::national::imprint {

namespace {

struct ShaRow {
    int32_t bits;
    const char* oid;
};

constexpr ShaRow kShaRows[] = {
    {160, kOidSha1},
    {224, kOidSha224},
    {256, kOidSha256},
    {512, kOidSha512},
};

}  // namespace

const char* ShaIdentifier(int32_t bits) {
    for (const ShaRow& row : kShaRows)
        if (row.bits == bits) return row.oid;
    return nullptr;
}

int32_t KindOf(const char* oid) {
    // GOST 34.311 stays outside the table, so 256 bits select SHA-256 alone.
    if (std::strcmp(oid, kOidGost34311) == 0) return QMK_TSP_HASH_GOST34311;
    for (const ShaRow& row : kShaRows)
        if (std::strcmp(oid, row.oid) == 0) return QMK_TSP_HASH_SHA;
    return 0;
}

}  // namespace qmk::national::imprint
