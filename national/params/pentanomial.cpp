/*
 * Keeps the three middle exponents as INTEGER members of a SEQUENCE and copies them in the order
 * k, j, l, stopping at the first failure.
 */
#include "national/params/pentanomial.h"

namespace qmk::national {

namespace {
constexpr int32_t kMemberCount = 3;
}  // namespace

UAPentanomial::UAPentanomial() : Self(kMemberCount) {
    // The order of registration is the order in the SEQUENCE, so it must stay k, j, l.
    Member(*this, k_);
    Member(*this, j_);
    Member(*this, l_);
}

uint32_t UAPentanomial::Get(int32_t* k, int32_t* j, int32_t* l) {
    if (k == nullptr || j == nullptr || l == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = k_.GetInt(k);
    if (rc == QMK_OK) rc = j_.GetInt(j);
    if (rc == QMK_OK) rc = l_.GetInt(l);
    return rc;
}

uint32_t UAPentanomial::Set(int32_t k, int32_t j, int32_t l) {
    uint32_t rc = k_.SetInt(k);
    if (rc == QMK_OK) rc = j_.SetInt(j);
    if (rc == QMK_OK) rc = l_.SetInt(l);
    return rc;
}

}  // namespace qmk::national
