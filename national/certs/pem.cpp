/*
 * Turns DER into Base64 or PEM text and back. DecodeWithTextForms offers the raw bytes to the
 * caller's DerDecoder first, then runs a NUL-terminated copy through PEMDecode under each label
 * and finally through bare Base64. EncodeAsText goes the other way, through Base64Encode or
 * PEMEncode. Base64Decode does not look at the alphabet, so Base64Check has to run on the same
 * text before it. Results are left in buffers for the caller, while temporary ones are freed here.
 */
#include "national/certs/pem.h"

#include <cstring>
#include <initializer_list>

#include "frame/buffers.h"

namespace qmk::national {

namespace {

// Indexed by a 6-bit value; Base64CharValue is the inverse, so the two must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' is left out because it is legal only at the end: Base64Check lets it through and CheckShape
// judges its position.
bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Spaces and tabs do not count, so inside a PEM body they stay in the text and fail Base64Check.
bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Characters of Base64 text for `length` bytes.
uint64_t EncodedSize(uint32_t length) {
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The 64-bit sum
    // cannot wrap for lengths near UINT32_MAX.
    return (uint64_t{length} + 2) / 3 * 4;
}

// Writes exactly EncodedSize(length) characters and no NUL. Both callers first refuse a length
// whose text would not fit 32 bits, which also keeps i + 3 from wrapping.
void EncodeInto(const uint8_t* data, uint32_t length, char* out) {
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // Three bytes become one 24-bit number, cut into four 6-bit indexes: 4D 61 6E gives 19,
        // 22, 5, 46, which is "TWFu".
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[v >> 12 & 63];
        *out++ = kAlphabet[v >> 6 & 63];
        *out++ = kAlphabet[v & 63];
    }
    // A leftover byte is filled up with zero bits on the right: 4D gives indexes 19 and 16, so
    // "TQ==".
    if (length - i == 1) {
        *out++ = kAlphabet[data[i] >> 2];
        *out++ = kAlphabet[(data[i] << 4) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (length - i == 2) {
        *out++ = kAlphabet[data[i] >> 2];
        *out++ = kAlphabet[(data[i] << 4 | data[i + 1] >> 4) & 63];
        *out++ = kAlphabet[(data[i + 1] << 2) & 63];
        *out++ = '=';
    }
}

// Length and padding rules shared by the check and the decoder: 0 with the
// number of '=' in `*padding`, or 258/259.
uint32_t CheckShape(const char* text, size_t n, uint32_t* padding) {
    if (n == 0 || n % 4 != 0) return QMK_E_HEADER;
    const char* first = static_cast<const char*>(std::memchr(text, '=', n));
    size_t p = 0;
    if (first != nullptr) {
        // Counts from the first '=' to the end of the text, so everything in that tail must be
        // '='. "TQ==" gives 2; "T=Q=" gives 3 and fails in the loop at 'Q'.
        p = n - static_cast<size_t>(first - text);
        for (size_t i = 0; i < p; ++i) {
            if (first[i] != '=') return QMK_E_ENCODING;
        }
        if (p > 2) return QMK_E_ENCODING;
    }
    *padding = static_cast<uint32_t>(p);
    return QMK_OK;
}

// Copies `length` bytes of input into a NUL-terminated text, as the text
// attempts read it (a NUL inside ends the text).
uint32_t CopyText(const uint8_t* data, uint32_t length, ByteBuffer* text) {
    // length + 1 would wrap to 0 here.
    if (length == UINT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = frame::AllocBuffer(text, length + 1);
    if (rc != QMK_OK) return rc;
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) std::memcpy(text->data, data, length);
    text->data[length] = 0;
    return QMK_OK;
}

const char* AsText(const ByteBuffer& b) {
    return reinterpret_cast<const char*>(b.data);
}

// Decodes `text` after Base64Check, then hands the bytes to the decoder.
uint32_t DecodeBase64Der(const char* text, DerDecoder& decoder) {
    uint32_t rc = Base64Check(text);
    if (rc != QMK_OK) return rc;
    ByteBuffer der{0, nullptr};
    rc = Base64Decode(text, &der);
    if (rc == QMK_OK) rc = decoder.DecodeDer(der.data, der.length);
    frame::FreeBuffer(&der);
    return rc;
}

}  // namespace

uint32_t Base64Encode(const uint8_t* data, uint32_t length, ByteBuffer* out) {
    if (out == nullptr || (data == nullptr && length != 0)) return QMK_E_INVALIDARG;
    const uint64_t size = EncodedSize(length);
    // The extra byte is the NUL, which must fit the 32-bit buffer length as well.
    if (size + 1 > UINT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = frame::AllocBuffer(out, static_cast<uint32_t>(size + 1));
    if (rc != QMK_OK) return rc;
    char* text = reinterpret_cast<char*>(out->data);
    EncodeInto(data, length, text);
    text[size] = 0;
    out->length = static_cast<uint32_t>(size);
    return QMK_OK;
}

uint32_t Base64Check(const char* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    const size_t n = std::strlen(text);
    // The alphabet first, so that armour or other text read as Base64 is
    // refused as such (259) whatever its length.
    for (size_t i = 0; i < n; ++i) {
        if (!IsBase64Char(text[i]) && text[i] != '=') return QMK_E_ENCODING;
    }
    uint32_t padding = 0;
    return CheckShape(text, n, &padding);
}

// The 0 for a foreign character is also the value of 'A', so the result cannot serve as a validity
// test.
uint8_t Base64CharValue(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

uint32_t Base64Decode(const char* text, ByteBuffer* out) {
    if (text == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    const size_t n = std::strlen(text);
    uint32_t padding = 0;
    uint32_t rc = CheckShape(text, n, &padding);
    if (rc != QMK_OK) return rc;
    // Each '=' stands for one byte less: 8 characters with one '=' give 8 / 4 * 3 - 1 = 5 bytes.
    const uint64_t size = uint64_t{n} / 4 * 3 - padding;
    if (size > UINT32_MAX) return QMK_E_OUTOFMEMORY;
    rc = frame::AllocBuffer(out, static_cast<uint32_t>(size));
    if (rc != QMK_OK) return rc;
    uint8_t* p = out->data;
    // A padded last group is not counted: (8 - 1) / 4 = 1 whole group, and the branches below
    // handle the rest. Without padding all groups are whole and neither branch runs.
    const size_t whole = (n - padding) / 4;
    for (size_t g = 0; g < whole; ++g) {
        const char* q = text + 4 * g;
        const uint32_t v = uint32_t{Base64CharValue(q[0])} << 18 |
                           uint32_t{Base64CharValue(q[1])} << 12 |
                           uint32_t{Base64CharValue(q[2])} << 6 | Base64CharValue(q[3]);
        *p++ = static_cast<uint8_t>(v >> 16);
        *p++ = static_cast<uint8_t>(v >> 8);
        *p++ = static_cast<uint8_t>(v);
    }
    const char* last = text + 4 * whole;
    // Three characters carry 18 bits, of which the top 16 are kept: "TWE=" gives 4D 61.
    if (padding == 1) {
        const uint32_t v = uint32_t{Base64CharValue(last[0])} << 18 |
                           uint32_t{Base64CharValue(last[1])} << 12 |
                           uint32_t{Base64CharValue(last[2])} << 6;
        *p++ = static_cast<uint8_t>(v >> 16);
        *p++ = static_cast<uint8_t>(v >> 8);
    } else if (padding == 2) {
        const uint32_t v =
            uint32_t{Base64CharValue(last[0])} << 18 | uint32_t{Base64CharValue(last[1])} << 12;
        *p++ = static_cast<uint8_t>(v >> 16);
    }
    return QMK_OK;
}

uint32_t PEMEncode(const char* label, const uint8_t* data, uint32_t length, uint32_t lineLength,
                   ByteBuffer* out) {
    if (label == nullptr || out == nullptr || lineLength == 0) return QMK_E_INVALIDARG;
    if (data == nullptr || length == 0) return QMK_E_INVALIDARG;
    const uint64_t body = EncodedSize(length);
    // Rounds up, since a short last line needs its own LF: 100 bytes give 136 characters, so at 80
    // per line (136 + 79) / 80 = 2 lines.
    const uint64_t lines = (body + lineLength - 1) / lineLength;
    const size_t labelLength = std::strlen(label);
    // Header, body, one LF per line, footer and the NUL; the literal lengths must match the put
    // calls below.
    const uint64_t total = (11 + labelLength + 6) + body + lines + (9 + labelLength + 6) + 1;
    if (total > UINT32_MAX) return QMK_E_OUTOFMEMORY;
    uint32_t rc = frame::AllocBuffer(out, static_cast<uint32_t>(total));
    if (rc != QMK_OK) return rc;
    char* p = reinterpret_cast<char*>(out->data);
    auto put = [&p](const char* s, size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    put("-----BEGIN ", 11);
    put(label, labelLength);
    put("-----\n", 6);
    // Encode in place after the header, then spread it over the lines from
    // the end backwards so that every character moves once.
    char* bodyStart = p;
    // The text starts `lines` bytes late, exactly the room the LFs need. Before line k is moved,
    // the write position is lines - k bytes behind its source, so neither the move nor its LF
    // overwrites unread characters.
    EncodeInto(data, length, bodyStart + lines);
    for (uint64_t line = 0; line < lines; ++line) {
        const uint64_t from = line * lineLength;
        const uint64_t n = body - from < lineLength ? body - from : lineLength;
        // Source and target can overlap, which rules out memcpy.
        std::memmove(p, bodyStart + lines + from, n);
        p += n;
        *p++ = '\n';
    }
    put("-----END ", 9);
    put(label, labelLength);
    put("-----\n", 6);
    *p = 0;
    out->length = static_cast<uint32_t>(total - 1);
    return QMK_OK;
}

uint32_t PEMDecode(const char* label, const char* text, ByteBuffer* out) {
    if (label == nullptr || text == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    const size_t labelLength = std::strlen(label);
    const size_t n = std::strlen(text);
    size_t start = 0;
    while (start < n && IsLineEnd(text[start])) ++start;
    // The bound is tested before memcmp, so a short text is a mismatch and never read past its
    // NUL.
    auto matches = [&](size_t at, const char* word, size_t wordLength) {
        return at + wordLength <= n && std::memcmp(text + at, word, wordLength) == 0;
    };
    if (!matches(start, "-----BEGIN ", 11) || !matches(start + 11, label, labelLength) ||
        !matches(start + 11 + labelLength, "-----", 5))
        return QMK_E_ENCODING;
    size_t bodyStart = start + 11 + labelLength + 5;
    while (bodyStart < n && IsLineEnd(text[bodyStart])) ++bodyStart;

    // The footer is located from the end of the text, so anything but CR and LF after it makes the
    // match fail.
    size_t end = n;
    while (end > 0 && IsLineEnd(text[end - 1])) --end;
    const size_t footerLength = 9 + labelLength + 5;
    if (end < footerLength) return QMK_E_ENCODING;
    const size_t footer = end - footerLength;
    if (!matches(footer, "-----END ", 9) || !matches(footer + 9, label, labelLength) ||
        !matches(footer + 9 + labelLength, "-----", 5))
        return QMK_E_ENCODING;
    // Header and footer may not share dashes: in "-----BEGIN X-----END X-----" both match, but the
    // footer starts five characters before the body would.
    if (footer < bodyStart) return QMK_E_ENCODING;

    // The body without its line ends, checked like bare Base64.
    ByteBuffer body{0, nullptr};
    uint32_t rc = frame::AllocBuffer(&body, static_cast<uint32_t>(footer - bodyStart + 1));
    if (rc != QMK_OK) return rc;
    char* b = reinterpret_cast<char*>(body.data);
    size_t m = 0;
    for (size_t i = bodyStart; i < footer; ++i) {
        if (!IsLineEnd(text[i])) b[m++] = text[i];
    }
    b[m] = 0;
    // A body with nothing but line ends is empty by now and gives QMK_E_HEADER.
    rc = Base64Check(b);
    if (rc == QMK_OK) rc = Base64Decode(b, out);
    frame::FreeBuffer(&body);
    return rc;
}

uint32_t DecodeWithTextForms(const uint8_t* data, uint32_t length, const char* label,
                             const char* alternateLabel, DerDecoder& decoder) {
    if (data == nullptr && length != 0) return QMK_E_INVALIDARG;
    // The code of a failed DER attempt is dropped. The decoder can then be called once more, after
    // PEM or after Base64, so it must accept a second call after a failure.
    if (length != 0 && decoder.DecodeDer(data, length) == QMK_OK) return QMK_OK;

    ByteBuffer text{0, nullptr};
    // Empty input becomes an empty text, matches no label and ends as QMK_E_HEADER from the Base64
    // check.
    uint32_t rc = CopyText(data, length, &text);
    if (rc != QMK_OK) return rc;
    // Any PEMDecode failure, even for a null label, only moves on to the next form.
    for (const char* l : {label, alternateLabel}) {
        ByteBuffer der{0, nullptr};
        if (PEMDecode(l, AsText(text), &der) == QMK_OK) {
            rc = decoder.DecodeDer(der.data, der.length);
            frame::FreeBuffer(&der);
            if (rc == QMK_OK) {
                frame::FreeBuffer(&text);
                return QMK_OK;
            }
            // The armour matched but its DER was refused, so the other label is not tried. The
            // code kept is that of the Base64 attempt, which stops at the hyphens with
            // QMK_E_ENCODING.
            break;
        }
    }
    // Bare Base64 has to be a single line without a line end, as CR and LF are outside the
    // alphabet.
    rc = DecodeBase64Der(AsText(text), decoder);
    frame::FreeBuffer(&text);
    return rc;
}

uint32_t EncodeAsText(IASN1Type& value, const char* label, ByteBuffer* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    ByteBuffer der{0, nullptr};
    uint32_t rc = frame::ReadToNewBuffer(
        &der, [&value](uint8_t* buf, uint32_t* length) { return value.Encode(buf, length); });
    if (rc != QMK_OK) return rc;
    // The two differ on empty DER: Base64Encode gives an empty text, PEMEncode refuses it.
    rc = label == nullptr ? Base64Encode(der.data, der.length, out)
                          : PEMEncode(label, der.data, der.length, kPemLineLength, out);
    frame::FreeBuffer(&der);
    return rc;
}

}  // namespace qmk::national
