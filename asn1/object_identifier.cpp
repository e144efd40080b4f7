#include "asn1/object_identifier.h"

#include "asn1/word_load.h"
#include "qmk/ids.h"

namespace qmk::asn1 {

namespace {

constexpr uint32_t kArcsPerFirstOctet = 40;  // first octet = 40 * arc1 + arc2
constexpr uint32_t kMaxFirstArc = 2;
constexpr uint32_t kMaxSecondArc = 39;
constexpr uint8_t kFirstOctetLimit = 120;  // 40 * 3: first arc above 2
constexpr uint8_t kMoreOctets = 0x80;      // base-128 continuation bit
constexpr uint8_t kSevenBits = 0x7F;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Octets of `arc` in base 128.
uint32_t ArcLength(uint32_t arc) {
    uint32_t n = 1;
    while (arc >>= 7) ++n;
    return n;
}

// Writes `arc` in base 128 at `out`, most significant group first; returns
// the octets written.
uint32_t WriteArc(uint32_t arc, uint8_t* out) {
    const uint32_t n = ArcLength(arc);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t shift = 7 * (n - 1 - i);
        uint8_t octet = static_cast<uint8_t>((arc >> shift) & kSevenBits);
        if (i + 1 < n) octet |= kMoreOctets;
        out[i] = octet;
    }
    return n;
}

// Writes `value` in decimal at `out` when not null; returns the digit count.
uint32_t WriteDecimal(uint32_t value, char* out) {
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (out != nullptr) {
        for (uint32_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    }
    return n;
}

// Not zero when the octets of `word` may break a rule: an octet of exactly
// 0x80 (which pads an arc when it starts one), or four octets in a row that
// announce another (an arc of five octets or more, whose value must be read
// to bound it). Octets of zero (past the identifier's end) do neither.
// Neither depends on the octets around the word, so words may overlap.
inline uint64_t MayBreakRule(uint64_t word) noexcept {
    const uint64_t more = word & kOctetHighBits;
    // Adding 0x7F to the seven low bits of an octet carries into its top
    // bit unless they are all zero (and never out of the octet).
    const uint64_t lowBits = (word & ~kOctetHighBits) + ~kOctetHighBits;
    const uint64_t pair = more & more >> 8;
    return (more & ~lowBits) | (pair & pair >> 16);
}

// Identifiers of up to this many octets hold at most kMaxArcs arcs, so
// their octets are checked in words, without counting the arcs.
constexpr uint32_t kWordedLength = ASN1ObjectIdentifier::kMaxArcs - 1;
static_assert(kWordedLength <= 15, "three words cover every run of four octets");

}  // namespace

uint32_t ASN1ObjectIdentifier::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    switch (iid) {
        case QMK_IID_IQmkInterface:
        case QMK_IID_IASN1ObjectIdentifier:
            return Give<IASN1ObjectIdentifier>(out);
        case QMK_IID_IASN1Type:
            return Give<IASN1TypeEx>(out);
        default:
            return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
}

uint32_t ASN1ObjectIdentifier::FormatText(char* out) const {
    uint32_t n = 0;
    for (int32_t i = 0; i < count_; ++i) {
        if (i != 0) {
            if (out != nullptr) out[n] = '.';
            ++n;
        }
        n += WriteDecimal(arcs_[i], out != nullptr ? out + n : nullptr);
    }
    return n;
}

uint32_t ASN1ObjectIdentifier::GetValue(char* text, int32_t* size) {
    if (size == nullptr) return QMK_E_INVALIDARG;
    if (count_ < 2) return QMK_E_NOVALUE;
    const int32_t textLength = static_cast<int32_t>(FormatText(nullptr));
    // The reported size leaves room for the NUL and one spare byte.
    const int32_t reported = textLength + 2;
    if (text != nullptr) {
        if (*size < textLength + 1) {
            *size = reported;
            return QMK_E_SIZE;
        }
        FormatText(text);
        text[textLength] = '\0';
    }
    *size = reported;
    return QMK_OK;
}

uint32_t ASN1ObjectIdentifier::SetValue(const char* text) {
    this->Touch();
    if (text == nullptr) return QMK_E_INVALIDARG;
    if ((text[0] == 'O' && text[1] == 'I' && text[2] == 'D' && text[3] == '.') ||
        (text[0] == 'o' && text[1] == 'i' && text[2] == 'd' && text[3] == '.'))
        text += 4;

    // Parse into a scratch list so that a refused text leaves the value as it was.
    uint32_t arcs[kMaxArcs] = {};
    int32_t count = 0;  // arcs seen, also beyond kMaxArcs
    uint64_t arc = 0;
    for (const char* p = text;; ++p) {
        const char c = *p;
        if (IsDigit(c)) {
            arc = arc * 10 + static_cast<uint32_t>(c - '0');
            if (arc > UINT32_MAX) return QMK_E_INVALIDARG;
            continue;
        }
        if (c != '.' && c != '\0') return QMK_E_INVALIDARG;
        if (count < kMaxArcs) arcs[count] = static_cast<uint32_t>(arc);
        if (count <= kMaxArcs) ++count;
        arc = 0;
        if (c == '\0') break;
    }

    if (count < 2 || count > kMaxArcs || arcs[0] > kMaxFirstArc || arcs[1] > kMaxSecondArc) {
        count_ = 0;
        return QMK_E_INVALIDARG;
    }
    for (int32_t i = 0; i < count; ++i) arcs_[i] = arcs[i];
    count_ = count;
    return QMK_OK;
}

uint32_t ASN1ObjectIdentifier::EncodeContent(uint8_t* out, uint32_t* length) {
    if (count_ < 2) return QMK_E_NOVALUE;
    uint32_t n = 1;
    if (out != nullptr) out[0] = static_cast<uint8_t>(arcs_[0] * kArcsPerFirstOctet + arcs_[1]);
    for (int32_t i = 2; i < count_; ++i) {
        n += out != nullptr ? WriteArc(arcs_[i], out + n) : ArcLength(arcs_[i]);
    }
    *length = n;
    return QMK_OK;
}

uint32_t ASN1ObjectIdentifier::CheckOctets(const uint8_t* content, uint32_t length) {
    if (length == 0) return QMK_E_ENCODING;
    if (length <= 3) return CheckShortOctets(content, length);
    if (content[0] >= kFirstOctetLimit) return QMK_E_ENCODING;
    // The last arc must be finished.
    if ((content[length - 1] & kMoreOctets) != 0) return QMK_E_ENCODING;
    if (length <= kWordedLength) {
        // The octets after the first, in words (every run of four octets
        // lies inside one of them); only an identifier with a word that may
        // break a rule is read arc by arc below.
        uint64_t suspect;
        if (length <= 9) {
            suspect = MayBreakRule(LoadOctets(content + 1, length - 1));
        } else {
            suspect = MayBreakRule(LoadWord(content + 1)) |
                      MayBreakRule(LoadWord(content + length - 8));
            if (length > 12) suspect |= MayBreakRule(LoadWord(content + 5));
        }
        if (suspect == 0) return QMK_OK;
    }
    // A run of arcs of one octet each (most arcs of most identifiers) is
    // only counted.
    uint32_t i = 1;
    while (i < length && (content[i] & kMoreOctets) == 0) ++i;
    if (i - 1 > static_cast<uint32_t>(kMaxArcs - 2)) return QMK_E_ENCODING;
    int32_t count = 2 + static_cast<int32_t>(i - 1);
    while (i < length) {
        // A leading 0x80 pads the arc: not the minimal (DER) form.
        const uint8_t first = content[i];
        if (first == kMoreOctets || count == kMaxArcs) return QMK_E_ENCODING;
        uint32_t last = i;
        while ((content[last] & kMoreOctets) != 0) {
            if (++last == length) return QMK_E_ENCODING;  // the last arc is unfinished
        }
        // Past 32 bits: six octets or more, or five whose first carries
        // more than the top four bits (the others add 28).
        const uint32_t octets = last - i + 1;
        if (octets > 5 || (octets == 5 && (first & kSevenBits) > 0x0F)) return QMK_E_ENCODING;
        ++count;
        i = last + 1;
    }
    return QMK_OK;
}

uint32_t ASN1ObjectIdentifier::DecodeContent(const uint8_t* content, uint32_t length) {
    uint32_t rc = CheckOctets(content, length);
    if (rc != QMK_OK) return rc;
    arcs_[0] = content[0] / kArcsPerFirstOctet;
    arcs_[1] = content[0] % kArcsPerFirstOctet;
    int32_t count = 2;
    uint32_t arc = 0;
    for (uint32_t i = 1; i < length; ++i) {
        arc = (arc << 7) | (content[i] & kSevenBits);
        if ((content[i] & kMoreOctets) == 0) {
            arcs_[count++] = arc;
            arc = 0;
        }
    }
    count_ = count;
    return QMK_OK;
}

}  // namespace qmk::asn1
