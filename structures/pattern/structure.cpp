#include "structures/pattern/structure.h"

namespace qmk::structures {

void SetListFactory(ASN1CollectionOf& list, QmkCreateFunction create, int32_t tagWord, bool clear) {
    if (clear) list.Clear();
    list.SetElementTypeOf(create, tagWord);
}

void SetHolderFactory(ASN1TypePtr& holder, QmkCreateFunction create, int32_t tagWord, bool clear) {
    if (clear) holder.SetValue(nullptr);
    holder.SetType(create, tagWord);
}

int32_t MemberIndex(const ASN1Collection& parent, const IASN1Type& member) {
    // From the last: the optional lists asked about close their structures.
    for (int32_t i = parent.MemberCount() - 1; i >= 0; --i) {
        if (parent.MemberAt(i) == &member) return i;
    }
    return -1;
}

uint32_t MarkPresentIfAny(ASN1Collection& parent, ASN1CollectionOf& list) {
    // A list decoded and not changed since keeps the presence it was decoded
    // with: an empty list present in the input is written back.
    const int32_t index = MemberIndex(parent, list);
    int32_t present = 0;
    if (parent.GetPresent(index, &present) == QMK_OK && present != 0 && list.RawCurrent())
        return QMK_OK;
    return parent.SetPresent(index, list.ElementCount() > 0 ? 1 : 0);
}

}  // namespace qmk::structures
