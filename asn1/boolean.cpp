/*
 * Encodes a truth value as a single octet and reads it back, with CheckOctets as the shared rule
 * for decoding and for checks made without a value.
 */
#include "asn1/boolean.h"

#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {
constexpr uint8_t kFalse = 0x00;
constexpr uint8_t kTrue = 0xFF;
}  // namespace

uint32_t ASN1Boolean::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Boolean:
            return Give<IASN1Boolean>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1Boolean::EncodeContent(uint8_t* out, uint32_t* length) {
    // Any non-zero value is written alike, so 5 encodes as 0xFF and decodes as 1.
    if (out != nullptr) out[0] = value_ != 0 ? kTrue : kFalse;
    *length = 1;
    return QMK_OK;
}

uint32_t ASN1Boolean::CheckOctets(const uint8_t* content, uint32_t length) {
    if (length != 1 || (content[0] != kFalse && content[0] != kTrue)) return QMK_E_ENCODING;
    return QMK_OK;
}

uint32_t ASN1Boolean::DecodeContent(const uint8_t* content, uint32_t length) {
    uint32_t rc = CheckOctets(content, length);
    // Returning before the assignment keeps the previous value when the content is refused.
    if (rc != QMK_OK) return rc;
    value_ = content[0] == kTrue ? 1 : 0;
    return QMK_OK;
}

}  // namespace qmk::asn1
