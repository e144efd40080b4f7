// Interfaces of the character string values.
#ifndef QMK_ASN1_CHAR_STRINGS_H
#define QMK_ASN1_CHAR_STRINGS_H

#include "qmk/asn1_type.h"

// Kind numbers that IASN1String::GetKind reports.
constexpr int32_t QMK_STRING_KIND_BMP = 1;
constexpr int32_t QMK_STRING_KIND_IA5 = 2;
constexpr int32_t QMK_STRING_KIND_PRINTABLE = 3;
constexpr int32_t QMK_STRING_KIND_UTF8 = 4;
constexpr int32_t QMK_STRING_KIND_NUMERIC = 5;
constexpr int32_t QMK_STRING_KIND_T61 = 6;

// BMPString, IA5String, PrintableString, UTF8String, NumericString and
// T61String (id 273), exchanged as UTF-16 text.
struct IASN1String : IQmkInterface {
    virtual uint32_t GetKind(int32_t* kind) = 0;  // 3
    // `*count` = characters + 1 (1 without a value). With `buf` (room for the
    // count the size query reported), copies every character, embedded NULs
    // included, and a terminating NUL.
    virtual uint32_t GetValue(qmk_wchar_t* buf, int32_t* count) = 0;  // 4
    // Copies the NUL-terminated `text`; null leaves no value. 2 when the
    // class cannot hold one of its characters (value unchanged), 3 without
    // memory.
    virtual uint32_t SetValue(const qmk_wchar_t* text) = 0;  // 5

protected:
    ~IASN1String() = default;
};

#endif
