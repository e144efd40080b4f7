/*
 * Stores two times as context-tagged members 0 and 1, registered by the constructor in the order
 * the SEQUENCE carries them; Get and Set take notBefore first and return the first code that is
 * not QMK_OK.
 */
#include "national/certs/key_usage_period.h"

#include "asn1/der.h"

namespace qmk::national {

namespace {

constexpr int32_t kMembers = 2;
constexpr int32_t kNotBeforeTag = asn1::kTagExplicit | asn1::kClassContext | 0;
constexpr int32_t kNotAfterTag = asn1::kTagExplicit | asn1::kClassContext | 1;

}  // namespace

UAKeyUsagePeriod::UAKeyUsagePeriod() : Structure(kMembers) {
    Member(*this, notBefore_, {.tag = kNotBeforeTag});
    Member(*this, notAfter_, {.tag = kNotAfterTag});
}

uint32_t UAKeyUsagePeriod::Get(SYSTEMTIME* notBefore, SYSTEMTIME* notAfter) {
    if (notBefore == nullptr || notAfter == nullptr) return QMK_E_INVALIDARG;
    // notBefore is already filled when the second read fails, so use the outputs only on QMK_OK.
    uint32_t rc = notBefore_.GetTime(notBefore);
    return rc != QMK_OK ? rc : notAfter_.GetTime(notAfter);
}

// Both arguments are checked first, so a failure changes neither time.
uint32_t UAKeyUsagePeriod::Set(const SYSTEMTIME* notBefore, const SYSTEMTIME* notAfter) {
    if (notBefore == nullptr || notAfter == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = notBefore_.SetTime(notBefore);
    return rc != QMK_OK ? rc : notAfter_.SetTime(notAfter);
}

}  // namespace qmk::national
