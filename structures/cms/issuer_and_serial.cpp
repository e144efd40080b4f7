/*
 * Lays out the issuer and serial SEQUENCE and reads the issuer's text, measuring it before writing
 * to a buffer of unstated size.
 */
#include "structures/cms/issuer_and_serial.h"

#include "frame/buffers.h"

namespace qmk::structures {

namespace {

constexpr int32_t kMembers = 2;

}  // namespace

CMSIssuerAndSerial::CMSIssuerAndSerial() : Structure(kMembers) {
    Member(*this, issuer_);
    Member(*this, serialNumber_);
}

uint32_t GetIssuerTextBounded(X509Name& issuer, qmk_wchar_t* buf, uint32_t* size) {
    if (size == nullptr) return QMK_E_INVALIDARG;
    if (buf == nullptr) return issuer.GetText(nullptr, size);
    uint32_t needed = 0;
    uint32_t rc = issuer.GetText(nullptr, &needed);
    if (rc != QMK_OK) return rc;
    // The size counts one unit more than a non-empty text and its NUL.
    const uint32_t written = needed > 1 ? needed - 1 : needed;
    // With the limit at 2,048 units, a text of 2,047 reports 2,049, counts as 2,048 and fits; one
    // more unit is refused.
    if (written > frame::kTextBufferUnits) {
        *size = needed;
        return QMK_E_SIZE;
    }
    return issuer.GetText(buf, size);
}

}  // namespace qmk::structures
