/*
 * Registers the three fields in the order of the SEQUENCE and handles critical as presence plus
 * value: a read turns absence into 0, and a write of 0 makes the field absent.
 */
#include "structures/x509/extension.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 3;

}  // namespace

X509Extension::X509Extension() : Structure(kMembers) {
    Member(*this, extnId_);
    Member(*this, critical_, {.presence = Presence::kOptionalAbsent});
    Member(*this, extnValue_);
}

uint32_t X509Extension::GetCritical(int32_t* critical) {
    if (critical == nullptr) return QMK_E_INVALIDARG;
    int32_t present = 0;
    uint32_t rc = accessors::Has(*this, critical_, &present);
    if (rc != QMK_OK) return rc;
    if (present == 0) {
        *critical = 0;
        return QMK_OK;
    }
    return accessors::GetValue(critical_, critical);
}

uint32_t X509Extension::SetCritical(int32_t critical) {
    // Any nonzero input is stored as 1, so 5 reads back as 1.
    uint32_t rc = accessors::SetValue(critical_, critical != 0 ? 1 : 0);
    if (rc != QMK_OK) return rc;
    return accessors::SetPresentIf(*this, critical_, critical != 0);
}

}  // namespace qmk::structures
