/*
 * Measures one DER element by parsing its header, and refuses to encode, clone or hand out
 * interfaces. Releasing it changes only the reference count.
 */
#include "asn1/dummy_reader.h"

namespace qmk::asn1 {

uint32_t ASN1DummyReader::Release() {
    bool last = false;
    return Refs().Drop(&last);
}

uint32_t ASN1DummyReader::QueryInterface(int32_t, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return RefuseInterface(out, QMK_E_NOINTERFACE);
}

uint32_t ASN1DummyReader::GetFactory(QmkCreateFunction* out) {
    if (out != nullptr) *out = nullptr;
    return QMK_E_NOTSUPPORTED;
}

uint32_t ASN1DummyReader::Clone(int32_t, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    return RefuseInterface(out, QMK_E_NOTSUPPORTED);
}

uint32_t ASN1DummyReader::EncodeTLV(uint8_t*, uint32_t*) {
    return QMK_E_NOTSUPPORTED;
}

uint32_t ASN1DummyReader::DecodeTLV(const uint8_t* data, uint32_t length, uint32_t* consumed) {
    Header h;
    if (!ParseHeader(data, length, &h)) return QMK_E_HEADER;
    if (IsHighTagNumber(h.identifier)) return QMK_E_ENCODING;
    // Six header octets with a content length of 0xFFFFFFFA would wrap the sum below to 0.
    if (AddOverflows(h.headerLength, h.contentLength)) return QMK_E_HEADER;
    // Kept only once the checks pass, so a refused decode leaves LastHeader as it was.
    header_ = h;
    *consumed = h.headerLength + h.contentLength;
    return QMK_OK;
}

}  // namespace qmk::asn1
