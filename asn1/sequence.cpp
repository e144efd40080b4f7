#include "asn1/sequence.h"

#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1Sequence::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Sequence:
            return Give<IASN1Sequence>(out);
        case QMK_IID_IASN1Type:
        case QMK_IID_IASN1TypeEx:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1Sequence::DecodeContent(const uint8_t* content, uint32_t length) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    for (int32_t i = 0; i < count; ++i) entries[i].present = 0;
    uint32_t used = 0;
    int32_t next = 0;
    for (; next < count && used < length; ++next) {
        Entry& e = entries[next];
        uint32_t n = 0;
        uint32_t rc = e.member->Decode(content + used, length - used, &n);
        if (rc == QMK_OK) {
            e.present = 1;
            used += n;
        } else if (e.optional == 0) {
            return rc;
        }
    }
    if (used < length) return QMK_E_ENCODING;
    for (; next < count; ++next) {
        if (entries[next].optional == 0) return QMK_E_ENCODING;
    }
    return ResetAbsentMembers();
}

}  // namespace qmk::asn1
