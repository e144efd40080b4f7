// The second interfaces and the default key context of the two crypto
// providers live at fixed byte offsets from the main interface pointer;
// this is the one place of the library that reaches them.
#ifndef QMK_FRAME_CSP_ACCESS_H
#define QMK_FRAME_CSP_ACCESS_H

#include <cstdint>

#include "qmk/intlcsp.h"
#include "qmk/uacsp.h"

namespace qmk {

// The IUACSPParams of a national provider, or null for a null provider.
IUACSPParams* UACSPParamsOf(IUACSP* provider);
// The provider's 64-bit default key context (0: none; also for null).
uint64_t DefaultKeyContextOf(const IUACSP* provider);
// The IIntlCSPCurves of an international provider, or null for a null provider.
IIntlCSPCurves* IntlCSPCurvesOf(IIntlCSP* provider);

}  // namespace qmk

#endif
