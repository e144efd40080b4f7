// TSPGenTime: the genTime of a TSTInfo, a GeneralizedTime (universal tag
// 24) that also reads a fraction of a second.
//
//   genTime ::= GeneralizedTime   -- YYYYMMDDHHMMSS[.f...]Z
//
// Time-stamping authorities write fractions (RFC 3161 allows any number of
// digits, without trailing zeros), so the runtime's fixed form would refuse
// real tokens. The fraction's digits are kept as they came and written back
// whole; the first three give wMilliseconds. SetTime replaces the whole
// value and writes no fraction, as the runtime's times do.
#ifndef QMK_STRUCTURES_TSP_GEN_TIME_H
#define QMK_STRUCTURES_TSP_GEN_TIME_H

#include <string>

#include "asn1/value.h"
#include "qmk/asn1_strings.h"

namespace qmk::structures {

class TSPGenTime final : public asn1::Value<TSPGenTime, asn1::TaggedType, IASN1Time> {
public:
    // The current UTC time with milliseconds 0, no fraction.
    TSPGenTime();
    TSPGenTime(const TSPGenTime&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint32_t GetKind(int32_t* kind) override;
    uint32_t GetTime(SYSTEMTIME* out) override;
    // 2 for a null time or a field that does not fit its digits.
    uint32_t SetTime(const SYSTEMTIME* time) override;

    uint8_t GetUniversalTag() const override { return asn1::kTagGeneralizedTime; }
    bool IsConstructed() const override { return false; }
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // YYYYMMDDHHMMSS, optionally "." and one or more digits, then "Z"
    // (259 otherwise, value unchanged); fields are not range-checked.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length);

    // The fraction's digits as held (empty when there is none).
    const std::string& Fraction() const noexcept { return fraction_; }

private:
    SYSTEMTIME time_;
    std::string fraction_;
    LiveCount live_;
};

}  // namespace qmk::structures

#endif
