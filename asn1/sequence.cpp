#include "asn1/sequence.h"

#include "asn1/check.h"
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

template <class Read>
uint32_t ASN1Sequence::WalkMembers(const uint8_t* content, uint32_t length, Read read) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    uint32_t used = 0;
    int32_t next = 0;
    for (; next < count && used < length; ++next) {
        Entry& e = entries[next];
        uint32_t n = 0;
        uint32_t rc = read(e, content + used, length - used, &n);
        if (rc == QMK_OK) {
            used += n;
        } else if (e.optional == 0) {
            return rc;
        }
    }
    if (used < length) return QMK_E_ENCODING;
    for (; next < count; ++next) {
        if (entries[next].optional == 0) return QMK_E_ENCODING;
    }
    return QMK_OK;
}

uint32_t ASN1Sequence::DecodeContent(const uint8_t* content, uint32_t length) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    for (int32_t i = 0; i < count; ++i) entries[i].present = 0;
    uint32_t rc = WalkMembers(content, length,
                              [](Entry& e, const uint8_t* data, uint32_t size, uint32_t* n) {
                                  uint32_t code = e.member->Decode(data, size, n);
                                  if (code == QMK_OK) e.present = 1;
                                  return code;
                              });
    return rc != QMK_OK ? rc : ResetAbsentMembers();
}

uint32_t ASN1Sequence::CheckContent(const uint8_t* content, uint32_t length) {
    return WalkMembers(content, length,
                       [](Entry& e, const uint8_t* data, uint32_t size, uint32_t* n) {
                           return CheckValue(e.member, data, size, n);
                       });
}

}  // namespace qmk::asn1
