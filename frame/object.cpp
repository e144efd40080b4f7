#include "frame/object.h"

namespace qmk {

std::atomic<int32_t>& LiveObjects() {
    static std::atomic<int32_t> total{0};
    return total;
}

uint32_t CreateFromFactory(QmkCreateFunction create, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    if (create == nullptr) return QMK_E_NOVALUE;
    IQmkInterface* object = nullptr;
    try {
        object = create();
    } catch (const QmkException& e) {
        return static_cast<uint32_t>(e.GetCode());
    } catch (...) {
        // Allocation failure or anything else a constructor may throw never
        // crosses an interface: the object was not made.
        return QMK_E_CREATEFAILED;
    }
    if (object == nullptr) return QMK_E_CREATEFAILED;
    uint32_t rc = object->QueryInterface(iid, out);
    object->Release();
    return rc;
}

}  // namespace qmk
