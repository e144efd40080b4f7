#include "structures/x509/other_name.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kValueTag = 0x180;  // [0] EXPLICIT

}  // namespace

X509OtherName::X509OtherName() : Structure(kMembers) {
    Embed(*this, typeId_);
    Embed(*this, value_);
    uint32_t rc = value_.SetTag(kValueTag);
    if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
}

}  // namespace qmk::structures
