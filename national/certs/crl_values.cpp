/*
 * Converts between ASN.1 INTEGER contents of varying length and the fixed-width number of the
 * interface, keeping the sign both ways.
 */
#include "national/certs/crl_values.h"

#include <cstring>

#include "asn1/integer_bytes.h"

namespace qmk::national {

uint32_t GetNumberBytes(const asn1::ASN1Integer& number, uint8_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    const uint8_t* bytes = number.Bytes();
    uint32_t length = number.Length();
    if (length == 0) return QMK_E_NOVALUE;
    // A decoded value may carry redundant sign bytes; only the number counts.
    const uint32_t skip = asn1::RedundantSignBytes(bytes, length);
    bytes += skip;
    length -= skip;
    if (length > QMK_CRL_NUMBER_BYTES) return QMK_E_INVALIDARG;
    // The top bit of the first remaining byte is the sign, so it must be read after the skip.
    // Contents 00 80 (128) get 18 zero bytes in front; a lone FF (-1) gets 19 bytes of FF.
    const uint8_t fill = asn1::TopBitSet(bytes[0]) ? 0xFF : 0x00;
    const uint32_t pad = QMK_CRL_NUMBER_BYTES - length;
    std::memset(out, fill, pad);
    std::memcpy(out + pad, bytes, length);
    return QMK_OK;
}

uint32_t SetNumberBytes(asn1::ASN1Integer& number, const uint8_t* in) {
    if (in == nullptr) return QMK_E_INVALIDARG;
    const uint32_t skip = asn1::RedundantSignBytes(in, QMK_CRL_NUMBER_BYTES);
    return number.SetValue(in + skip, QMK_CRL_NUMBER_BYTES - skip);
}

}  // namespace qmk::national
