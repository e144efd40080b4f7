/*
 * Keeps the CA flag and the path length of a certificate's basic constraints in step: a length can
 * be set only while the flag is present, and clearing the flag removes both. A caller therefore
 * sets the flag first and the length second.
 */
#include "national/certs/basic_constraints.h"

#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

constexpr int32_t kMembers = 2;

}  // namespace

namespace accessors = structures::accessors;

UABasicConstraints::UABasicConstraints() : Structure(kMembers) {
    Member(*this, ca_, {.presence = structures::Presence::kOptionalAbsent});
    Member(*this, pathLen_, {.presence = structures::Presence::kOptionalAbsent});
}

uint32_t UABasicConstraints::GetCA(int32_t* ca) {
    if (ca == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, ca_, &present);
    if (rc != QMK_OK) return rc;
    // An absent flag stands for the default FALSE, so it reads as 0 and not as an error.
    if (present == 0) {
        *ca = 0;
        return QMK_OK;
    }
    return accessors::GetValue(ca_, ca);
}

// Any nonzero ca is stored as 1. FALSE is stored by leaving the flag out, since DER omits default
// values, and the length goes with it because it limits only a CA.
uint32_t UABasicConstraints::SetCA(int32_t ca) {
    if (ca == 0) {
        uint32_t rc = accessors::Remove(*this, ca_);
        return rc != QMK_OK ? rc : accessors::Remove(*this, pathLen_);
    }
    return accessors::SetAndMark(*this, ca_, [&] { return accessors::SetValue(ca_, 1); });
}

uint32_t UABasicConstraints::GetPathLen(int32_t* length) {
    if (length == nullptr) return QMK_E_INVALIDARG;
    return accessors::GetIfPresent(*this, pathLen_,
                                   [&] { return accessors::GetInt(pathLen_, length); });
}

uint32_t UABasicConstraints::SetPathLen(int32_t length) {
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, ca_, &present);
    if (rc != QMK_OK) return rc;
    if (present == 0) return QMK_E_SPECIAL;
    return accessors::SetAndMark(*this, pathLen_,
                                 [&] { return accessors::SetInt(pathLen_, length); });
}

uint32_t UABasicConstraints::RemovePathLen() {
    return accessors::Remove(*this, pathLen_);
}

}  // namespace qmk::national
