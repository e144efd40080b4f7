/*
 * Plain byte arithmetic on a provider pointer yields two further interface pointers and one stored
 * value; no provider method is called and no reference is added.
 */
#include "frame/csp_access.h"

#include <cstring>

namespace qmk {

IUACSPParams* UACSPParamsOf(IUACSP* provider) {
    if (provider == nullptr) return nullptr;
    return reinterpret_cast<IUACSPParams*>(reinterpret_cast<uint8_t*>(provider) +
                                           QMK_UACSP_PARAMS_OFFSET);
}

uint64_t DefaultKeyContextOf(const IUACSP* provider) {
    if (provider == nullptr) return 0;
    uint64_t value = 0;
    // Copying the bytes avoids a typed load, which would need suitable alignment at that offset.
    std::memcpy(&value,
                reinterpret_cast<const uint8_t*>(provider) + QMK_UACSP_DEFAULT_CONTEXT_OFFSET,
                sizeof value);
    return value;
}

IIntlCSPCurves* IntlCSPCurvesOf(IIntlCSP* provider) {
    if (provider == nullptr) return nullptr;
    return reinterpret_cast<IIntlCSPCurves*>(reinterpret_cast<uint8_t*>(provider) +
                                             QMK_INTLCSP_CURVES_OFFSET);
}

}  // namespace qmk
