// The identifier steps shared by the national recipient infos: an
// issuerAndSerialNumber from an issuer text or name object and a 20-byte
// serial, and the bounded reads of issuer text, serial and key identifier.
#ifndef QMK_NATIONAL_CMS_RECIPIENT_IDS_H
#define QMK_NATIONAL_CMS_RECIPIENT_IDS_H

#include <cstdint>

#include "frame/ref.h"
#include "qmk/cms.h"
#include "qmk/national_ext.h"
#include "qmk/national_recipients.h"

namespace qmk::national {

// A new CMSIssuerAndSerial: issuer a qmk_wchar_t text for
// QMK_RID_ISSUER_TEXT, a name object for QMK_RID_ISSUER_NAME; then the
// 20-byte serial. 2 for a null issuer or serial.
uint32_t MakeIssuerAndSerial(int32_t kind, const void* issuer, const uint8_t* serial,
                             Ref<ICMSIssuerAndSerial>* out);
// Its issuer text (when size is given; a null issuerText asks the size)
// and serial (when given, right-aligned in 20 bytes).
uint32_t ReadIssuerAndSerial(ICMSIssuerAndSerial* ias, qmk_wchar_t* issuerText, uint32_t* size,
                             uint8_t* serial);
// A key identifier read by `read(buf, len)` (null buf: the size) into
// keyId[32], zero-filled first; 260 above 32 bytes, nothing written then.
template <class Read>
uint32_t ReadKeyId(uint8_t* keyId, Read read) {
    uint32_t length = 0;
    uint32_t rc = read(nullptr, &length);
    if (rc != QMK_OK) return rc;
    if (length > QMK_KEY_ID_BYTES) return QMK_E_SIZE;
    for (uint32_t i = 0; i < QMK_KEY_ID_BYTES; ++i) keyId[i] = 0;
    return read(keyId, &length);
}

}  // namespace qmk::national

#endif
