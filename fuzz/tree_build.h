// Building blocks for the trees the fuzz targets and the benchmark decode
// into: a new value under a tag word, and a member appended to a collection.
#ifndef QMK_FUZZ_TREE_BUILD_H
#define QMK_FUZZ_TREE_BUILD_H

#include <cstdint>

#include "asn1/collection.h"

namespace qmk::asn1::build {

// A new value of class T under `tagWord`; one reference, the caller's.
template <class T>
T* New(int32_t tagWord = 0) {
    auto* value = new T();
    value->SetTag(tagWord);
    return value;
}

// Appends `member` to `collection` (optional when `optional` is 1) and
// gives up the caller's reference to it.
inline void Add(ASN1Collection* collection, IASN1Type* member, int32_t optional = 0) {
    collection->InsertShared(member, optional, collection->MemberCount());
    member->Release();
}

}  // namespace qmk::asn1::build

#endif
