/*
 * Answers interface queries for the SEQUENCE OF value; the id of IASN1TypeEx itself is refused,
 * although the IASN1Type id hands out that very table.
 */
#include "asn1/sequence_of.h"

#include "qmk/ids.h"

namespace qmk::asn1 {

uint32_t ASN1SequenceOf::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1SizeLimits:
        case QMK_IID_IASN1SequenceOf:
            return Give<IASN1SequenceOf>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

}  // namespace qmk::asn1
