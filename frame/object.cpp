#include "frame/object.h"

namespace qmk {

std::atomic<int32_t>& LiveObjects() {
    static std::atomic<int32_t> total{0};
    return total;
}

uint32_t CreateFromFactory(QmkCreateFunction create, int32_t iid, void** out) {
    if (out != nullptr && create == nullptr) {
        *out = nullptr;
        return QMK_E_NOVALUE;
    }
    return CloneWith(create, iid, out);
}

}  // namespace qmk
