#include "asn1/set.h"

#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1Set::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1Set:
            return Give<IASN1Set>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1Set::DecodeContent(const uint8_t* content, uint32_t length) {
    Entry* entries = Entries();
    const int32_t count = MemberCount();
    for (int32_t i = 0; i < count; ++i) entries[i].present = 0;
    uint32_t used = 0;
    while (used < length) {
        // A member already present is not tried again: a second element for
        // it would overwrite the first (or leave it half decoded) and be lost
        // from the encoding.
        bool taken = false;
        for (int32_t i = 0; i < count && !taken; ++i) {
            Entry& e = entries[i];
            if (e.present != 0) continue;
            uint32_t n = 0;
            if (e.member->Decode(content + used, length - used, &n) == QMK_OK) {
                e.present = 1;
                used += n;
                taken = true;
            }
        }
        if (!taken) return QMK_E_ENCODING;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].present == 0 && entries[i].optional == 0) return QMK_E_ENCODING;
    }
    return ResetAbsentMembers();
}

}  // namespace qmk::asn1
