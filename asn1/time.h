// The time values: ASN1UTCTime (universal tag 23) and ASN1GeneralizedTime
// (universal tag 24), both over the base ASN1Time that holds one UTC
// SYSTEMTIME record.
//
// Only the UTC form with seconds and a final "Z" is read and written:
// YYMMDDHHMMSSZ and YYYYMMDDHHMMSSZ. Day of week and milliseconds are not
// encoded.
#ifndef QMK_ASN1_TIME_H
#define QMK_ASN1_TIME_H

#include "asn1/value.h"
#include "qmk/asn1_strings.h"

namespace qmk::asn1 {

// Kinds reported by GetKind.
constexpr int32_t kTimeKindGeneralized = 1;
constexpr int32_t kTimeKindUtc = 2;

class ASN1Time : public IASN1Time, public TaggedType {
public:
    uint32_t GetKind(int32_t* kind) override;
    uint32_t GetTime(SYSTEMTIME* out) override;
    // UTCTime: 2 for a year outside 1950-2049 or a field above 99.
    uint32_t SetTime(const SYSTEMTIME* time) override;

    bool IsConstructed() const override { return false; }
    // 2 when a field does not fit its digits (UTCTime: also a year outside
    // 1950-2049), rather than writing another date.
    uint32_t EncodeContent(uint8_t* out, uint32_t* length) override;
    // The fixed form only (259 otherwise, time unchanged); fields are not
    // range-checked; day of week and milliseconds stay as they were.
    uint32_t DecodeContent(const uint8_t* content, uint32_t length) override;

protected:
    // DecodeContent's rule for the form (`utc`: UTCTime).
    static uint32_t CheckForm(const uint8_t* content, uint32_t length, bool utc);
    // What DecodeContent does after the rule passed: the date and time of
    // `content`, of the form (`utc`: UTCTime) CheckForm accepted.
    void ReadFields(const uint8_t* content, bool utc) noexcept;
    // The current UTC time with milliseconds 0.
    ASN1Time();
    ASN1Time(const ASN1Time&) = default;

    // 2 digits of year for UTCTime, 4 for GeneralizedTime.
    virtual bool IsUtc() const = 0;

private:
    // True when every encoded field of `t` fits this form.
    bool Fits(const SYSTEMTIME& t) const;

    SYSTEMTIME time_;
};

class ASN1UTCTime final : public Value<ASN1UTCTime, ASN1Time> {
public:
    ASN1UTCTime() = default;
    ASN1UTCTime(const ASN1UTCTime&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint8_t GetUniversalTag() const override { return kTagUTCTime; }
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length) {
        return CheckForm(content, length, true);
    }
    // DecodeContent of content that CheckOctets accepted, without checking
    // it again (a revocation list's entry made from the bytes its check
    // passed).
    void DecodeCheckedContent(const uint8_t* content) noexcept { ReadFields(content, true); }

protected:
    bool IsUtc() const override { return true; }

private:
    LiveCount live_;
};

class ASN1GeneralizedTime final : public Value<ASN1GeneralizedTime, ASN1Time> {
public:
    ASN1GeneralizedTime() = default;
    ASN1GeneralizedTime(const ASN1GeneralizedTime&) = default;

    uint32_t QueryInterface(int32_t iid, void** out) override;
    uint8_t GetUniversalTag() const override { return kTagGeneralizedTime; }
    // DecodeContent's rule.
    static uint32_t CheckOctets(const uint8_t* content, uint32_t length) {
        return CheckForm(content, length, false);
    }

protected:
    bool IsUtc() const override { return false; }

private:
    LiveCount live_;
};

}  // namespace qmk::asn1

#endif
