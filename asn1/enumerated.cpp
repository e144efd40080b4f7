/*
 * Converts an ENUMERATED value between its int32 and its content octets, and answers interface
 * requests for it. Encoding and decoding keep to the one shortest form, so decoded content encodes
 * to the same octets.
 */
#include "asn1/enumerated.h"

#include "asn1/integer_bytes.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1Enumerated::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Enumerated:
            return Give<IASN1Enumerated>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_INVALIDARG);
    }
}

uint32_t ASN1Enumerated::EncodeContent(uint8_t* out, uint32_t* length) {
    uint8_t bytes[kInt32Bytes];
    const uint32_t n = ShortestInt32(value_, bytes);
    if (out != nullptr) {
        for (uint32_t i = 0; i < n; ++i) out[i] = bytes[i];
    }
    *length = n;
    return QMK_OK;
}

uint32_t ASN1Enumerated::DecodeContent(const uint8_t* content, uint32_t length) {
    // 00 80 is accepted as 128, while 00 7F is refused because 7F alone says 127. A refusal leaves
    // value_ unchanged.
    if (length == 0 || length > kInt32Bytes || HasRedundantSignByte(content, length))
        return QMK_E_ENCODING;
    value_ = SignExtendedInt32(content, length);
    return QMK_OK;
}

}  // namespace qmk::asn1
