// The named DSTU 4145 curves: identifiers of the national arc,
// "1.2.804.2.1.1.1.1.3.1.1.2.<0-9>" (polynomial basis) and
// "1.2.804.2.1.1.1.1.3.1.2.2.<0-4>" (normal basis). The library knows no
// curve values; the national provider supplies them by basis and index.
#ifndef QMK_NATIONAL_PARAMS_DSTU_CURVES_H
#define QMK_NATIONAL_PARAMS_DSTU_CURVES_H

#include <cstdint>

namespace qmk::national {

// Length of a named-curve identifier text, and of its prefix before the digit.
constexpr uint32_t kNamedCurveOIDLength = 27;
constexpr uint32_t kNamedCurvePrefixLength = 26;
// Number of named curves per basis.
constexpr uint32_t kPolynomialCurveCount = 10;
constexpr uint32_t kNormalCurveCount = 5;

// 1 when `text` is a named-curve identifier (either prefix and a digit in
// its basis's range), else 0 (also for null).
int32_t IsDSTU4145CurveOID(const char* text);

// Basis and index of a named-curve identifier; false when `text` is not one.
bool ParseNamedCurveOID(const char* text, bool* isPolynomialBasis, uint32_t* index);

// Writes the NUL-terminated identifier of the named curve into
// out[kNamedCurveOIDLength + 1]; false when the index is out of range.
bool FormatNamedCurveOID(bool isPolynomialBasis, uint32_t index, char* out);

}  // namespace qmk::national

#endif
