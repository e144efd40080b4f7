/*
 * Fits the base entry's length-carrying serial calls to fixed buffers of QMK_SERIAL_BYTES, and
 * gives the base the factory for UAExtension objects.
 */
#include "national/certs/revoked.h"

#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "qmk/x509.h"
#include "structures/oids.h"

namespace qmk::national {

UARevoked::UARevoked() : Beside(asn1::FactoryOf<UAExtension>()) {}

uint32_t UARevoked::GetSerialNumber(uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    uint32_t length = 0;
    // A null buffer asks for the length alone, so a serial too long for the caller's buffer is
    // refused before the copying call.
    uint32_t rc = X509Revoked::GetSerialNumber(nullptr, &length, QMK_SERIAL_BYTES);
    if (rc != QMK_OK) return rc;
    if (length > QMK_SERIAL_BYTES) return QMK_E_INVALIDARG;
    return X509Revoked::GetSerialNumber(serial, &length, QMK_SERIAL_BYTES);
}

uint32_t UARevoked::SetSerialNumber(const uint8_t* serial) {
    if (serial == nullptr) return QMK_E_INVALIDARG;
    return X509Revoked::SetSerialNumber(serial, QMK_SERIAL_BYTES);
}

}  // namespace qmk::national
