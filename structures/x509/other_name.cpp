/*
 * Registers the two members of an otherName in encoding order, the identifier before the
 * explicitly tagged value.
 */
#include "structures/x509/other_name.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kValueTag = 0x180;  // [0] EXPLICIT

}  // namespace

X509OtherName::X509OtherName() : Structure(kMembers) {
    Member(*this, typeId_);
    Member(*this, value_, {.tag = kValueTag});
}

}  // namespace qmk::structures
