/*
 * Converts between the text of a named DSTU 4145 curve and its basis and index, without holding
 * any curve values. Both directions share the two prefixes and CurveCount, so a text that parses
 * formats back to the same text.
 */
#include "national/params/dstu_curves.h"

#include <string.h>

#include <cstring>

namespace qmk::national {

namespace {

constexpr char kPolynomialPrefix[] = "1.2.804.2.1.1.1.1.3.1.1.2.";
constexpr char kNormalPrefix[] = "1.2.804.2.1.1.1.1.3.1.2.2.";
static_assert(sizeof kPolynomialPrefix - 1 == kNamedCurvePrefixLength);
static_assert(sizeof kNormalPrefix - 1 == kNamedCurvePrefixLength);

uint32_t CurveCount(bool isPolynomialBasis) {
    return isPolynomialBasis ? kPolynomialCurveCount : kNormalCurveCount;
}

}  // namespace

bool ParseNamedCurveOID(const char* text, bool* isPolynomialBasis, uint32_t* index) {
    // The bounded count reads at most 28 characters, so an overlong text is turned down without
    // searching for its end, and a digit position at offset 26 is known to exist.
    if (text == nullptr || strnlen(text, kNamedCurveOIDLength + 1) != kNamedCurveOIDLength)
        return false;
    bool polynomial;
    if (std::memcmp(text, kPolynomialPrefix, kNamedCurvePrefixLength) == 0) {
        polynomial = true;
    } else if (std::memcmp(text, kNormalPrefix, kNamedCurvePrefixLength) == 0) {
        polynomial = false;
    } else {
        return false;
    }
    const char digit = text[kNamedCurvePrefixLength];
    if (digit < '0' || digit > '9') return false;
    const uint32_t value = static_cast<uint32_t>(digit - '0');
    // The digit 7 gives index 7 after the polynomial prefix but is refused after the normal one,
    // since 7 >= 5.
    if (value >= CurveCount(polynomial)) return false;
    *isPolynomialBasis = polynomial;
    *index = value;
    return true;
}

int32_t IsDSTU4145CurveOID(const char* text) {
    bool polynomial = false;
    uint32_t index = 0;
    return ParseNamedCurveOID(text, &polynomial, &index) ? 1 : 0;
}

bool FormatNamedCurveOID(bool isPolynomialBasis, uint32_t index, char* out) {
    if (index >= CurveCount(isPolynomialBasis)) return false;
    std::memcpy(out, isPolynomialBasis ? kPolynomialPrefix : kNormalPrefix,
                kNamedCurvePrefixLength);
    out[kNamedCurvePrefixLength] = static_cast<char>('0' + index);
    out[kNamedCurveOIDLength] = '\0';
    return true;
}

}  // namespace qmk::national
