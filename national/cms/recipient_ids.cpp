/*
 * Builds an issuerAndSerialNumber object from caller arguments and reads one back into caller
 * buffers. Both functions are chains of steps that stop at the first code other than QMK_OK, and
 * both treat the serial as QMK_SERIAL_BYTES wide.
 */
#include "national/cms/recipient_ids.h"

#include "structures/cms/issuer_and_serial.h"

namespace qmk::national {

uint32_t MakeIssuerAndSerial(int32_t kind, const void* issuer, const uint8_t* serial,
                             Ref<ICMSIssuerAndSerial>* out) {
    if (issuer == nullptr || serial == nullptr) return QMK_E_INVALIDARG;
    Ref<ICMSIssuerAndSerial> ias;
    uint32_t rc =
        ias.Create(asn1::FactoryOf<structures::CMSIssuerAndSerial>(), QMK_IID_ICMSIssuerAndSerial);
    if (rc != QMK_OK) return rc;
    if (kind == QMK_RID_ISSUER_NAME) {
        rc = ias->SetIssuerName(static_cast<IQmkInterface*>(const_cast<void*>(issuer)));
    } else {
        rc = ias->SetIssuerText(static_cast<const qmk_wchar_t*>(issuer));
    }
    if (rc == QMK_OK) rc = ias->SetSerialNumber(serial, QMK_SERIAL_BYTES);
    // Assigned only once issuer and serial are both in, so after a failure the caller's reference
    // still holds what it held before.
    if (rc == QMK_OK) *out = std::move(ias);
    return rc;
}

uint32_t ReadIssuerAndSerial(ICMSIssuerAndSerial* ias, qmk_wchar_t* issuerText, uint32_t* size,
                             uint8_t* serial) {
    uint32_t rc = QMK_OK;
    if (size != nullptr) rc = ias->GetIssuerText(issuerText, size);
    if (rc == QMK_OK && serial != nullptr) {
        uint32_t length = 0;
        rc = ias->GetSerialNumber(serial, &length, QMK_SERIAL_BYTES);
    }
    return rc;
}

}  // namespace qmk::national
