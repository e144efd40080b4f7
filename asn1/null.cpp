/*
 * Answers interface requests for the NULL value and encodes its content, which is empty:
 * EncodeContent reports length 0 and never touches the output buffer, so that may be null.
 */
#include "asn1/null.h"

#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1Null::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Null:
            return Give<IASN1Null>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1Null::EncodeContent(uint8_t*, uint32_t* length) {
    *length = 0;
    return QMK_OK;
}

}  // namespace qmk::asn1
