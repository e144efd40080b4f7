#include "frame/transliterate.h"

#include <array>
#include <cstddef>
#include <limits>

#include "qmk/types.h"

namespace qmk::frame {

namespace {

// A replacement: up to three bytes, and the classes that let it start
// (first) or end (second) a pair; 0 takes part in no pair.
struct Entry {
    uint8_t length = 0;
    uint8_t bytes[3] = {};
    uint8_t first = 0;
    uint8_t second = 0;
};

constexpr int kSecondClasses = 8;

// A table: one entry per byte and the pair entries, indexed by
// (first - 1) * 8 + (second - 1).
template <size_t kFirstClasses>
struct Table {
    std::array<Entry, 256> bytes{};
    std::array<Entry, kFirstClasses * kSecondClasses> pairs{};

    constexpr const Entry* Pair(const Entry& current, const Entry& next) const {
        if (current.first == 0 || next.second == 0) return nullptr;
        const Entry& pair = pairs[(current.first - 1) * kSecondClasses + (next.second - 1)];
        return pair.length == 0 ? nullptr : &pair;
    }
};

constexpr Entry Text(const char* text, uint8_t first = 0) {
    Entry entry;
    while (text[entry.length] != 0) {
        entry.bytes[entry.length] = static_cast<uint8_t>(text[entry.length]);
        ++entry.length;
    }
    entry.first = first;
    return entry;
}

constexpr Entry Same(uint8_t b) {
    Entry entry;
    entry.length = 1;
    entry.bytes[0] = b;
    return entry;
}

// The code-page-1251 letters both tables know, with their Latin forms
// (capital, small).
struct Letter {
    uint8_t capital;
    uint8_t small;
    const char* latinCapital;
    const char* latinSmall;
};
constexpr Letter kLetters[] = {
    {0xC0, 0xE0, "A", "a"},   {0xC1, 0xE1, "B", "b"},   {0xC2, 0xE2, "V", "v"},
    {0xC3, 0xE3, "H", "h"},   {0xA5, 0xB4, "G", "g"},   {0xC4, 0xE4, "D", "d"},
    {0xC5, 0xE5, "E", "e"},   {0xAA, 0xBA, "Ye", "ie"}, {0xC6, 0xE6, "Zh", "zh"},
    {0xC7, 0xE7, "Z", "z"},   {0xC8, 0xE8, "Y", "y"},   {0xB2, 0xB3, "I", "i"},
    {0xAF, 0xBF, "Yi", "i"},  {0xC9, 0xE9, "Y", "i"},   {0xCA, 0xEA, "K", "k"},
    {0xCB, 0xEB, "L", "l"},   {0xCC, 0xEC, "M", "m"},   {0xCD, 0xED, "N", "n"},
    {0xCE, 0xEE, "O", "o"},   {0xCF, 0xEF, "P", "p"},   {0xD0, 0xF0, "R", "r"},
    {0xD1, 0xF1, "S", "s"},   {0xD2, 0xF2, "T", "t"},   {0xD3, 0xF3, "U", "u"},
    {0xD4, 0xF4, "F", "f"},   {0xD5, 0xF5, "Kh", "kh"}, {0xD6, 0xF6, "Ts", "ts"},
    {0xD7, 0xF7, "Ch", "ch"}, {0xD8, 0xF8, "Sh", "sh"}, {0xD9, 0xF9, "Sc", "sc"},
    {0xDE, 0xFE, "Yu", "iu"}, {0xDF, 0xFF, "Ya", "ia"},
};

// Table 1: ASCII unchanged, the letters above in Latin, every other byte
// dropped (soft sign, Russian-only letters, other symbols). "Зг" and "зг"
// give "Zgh" and "zgh", so that table 2 can tell them from "Ж" and "ж".
constexpr Table<2> MakeUkrainianToLatin() {
    Table<2> t;
    for (unsigned b = 0; b < 0x80; ++b) t.bytes[b] = Same(static_cast<uint8_t>(b));
    for (const Letter& l : kLetters) {
        t.bytes[l.capital] = Text(l.latinCapital);
        t.bytes[l.small] = Text(l.latinSmall);
    }
    t.bytes[0xC7].first = 1;   // З
    t.bytes[0xE7].first = 2;   // з
    t.bytes[0xE3].second = 1;  // г
    t.pairs[0] = Text("Zgh");
    t.pairs[kSecondClasses] = Text("zgh");
    return t;
}

// Latin letters of table 2 and their Cyrillic forms.
struct LatinLetter {
    char latin;
    uint8_t cyrillic;
};
constexpr LatinLetter kLatin[] = {
    {'A', 0xC0}, {'a', 0xE0}, {'B', 0xC1}, {'b', 0xE1}, {'D', 0xC4}, {'d', 0xE4}, {'E', 0xC5},
    {'e', 0xE5}, {'F', 0xD4}, {'f', 0xF4}, {'G', 0xA5}, {'g', 0xB4}, {'H', 0xC3}, {'h', 0xE3},
    {'I', 0xB2}, {'i', 0xB3}, {'K', 0xCA}, {'k', 0xEA}, {'L', 0xCB}, {'l', 0xEB}, {'M', 0xCC},
    {'m', 0xEC}, {'N', 0xCD}, {'n', 0xED}, {'O', 0xCE}, {'o', 0xEE}, {'P', 0xCF}, {'p', 0xEF},
    {'R', 0xD0}, {'r', 0xF0}, {'S', 0xD1}, {'s', 0xF1}, {'T', 0xD2}, {'t', 0xF2}, {'U', 0xD3},
    {'u', 0xF3}, {'V', 0xC2}, {'v', 0xE2}, {'Y', 0xC8}, {'y', 0xE8}, {'Z', 0xC7}, {'z', 0xE7},
};

// Pair classes of table 2. First: the letters that start a pair, then the
// two pair results "Зґ" and "зґ" that an "h" turns into "Зг" and "зг".
enum First : uint8_t { kC = 1, kc, kK, kk, kS, ks, kT, kt, kY, ki, kZ, kz, kZg, kzg };
enum Second : uint8_t { k2h = 1, k2c, k2s, k2a, k2e, k2i, k2u, k2g };

struct LatinPair {
    uint8_t first;
    uint8_t second;
    Entry result;
};
constexpr LatinPair kLatinPairs[] = {
    {kC, k2h, Text("\xD7")},          {kc, k2h, Text("\xF7")},
    {kK, k2h, Text("\xD5")},          {kk, k2h, Text("\xF5")},
    {kS, k2h, Text("\xD8")},          {ks, k2h, Text("\xF8")},
    {kS, k2c, Text("\xD9")},          {ks, k2c, Text("\xF9")},
    {kT, k2s, Text("\xD6")},          {kt, k2s, Text("\xF6")},
    {kY, k2a, Text("\xDF")},          {kY, k2e, Text("\xAA")},
    {kY, k2i, Text("\xAF")},          {kY, k2u, Text("\xDE")},
    {ki, k2a, Text("\xFF")},          {ki, k2e, Text("\xBA")},
    {ki, k2u, Text("\xFE")},          {kZ, k2h, Text("\xC6")},
    {kz, k2h, Text("\xE6")},          {kZ, k2g, Text("\xC7\xB4", kZg)},
    {kz, k2g, Text("\xE7\xB4", kzg)}, {kZg, k2h, Text("\xC7\xE3")},
    {kzg, k2h, Text("\xE7\xE3")},
};

// Table 2: ASCII other than letters, the Latin letters without a Cyrillic
// form (C J Q W X) and the Cyrillic letters of table 1 unchanged; the other
// Latin letters in Cyrillic; every other byte from 0x80 dropped.
constexpr Table<14> MakeLatinToUkrainian() {
    Table<14> t;
    for (unsigned b = 0; b < 0x80; ++b) {
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (!letter) t.bytes[b] = Same(static_cast<uint8_t>(b));
    }
    for (char c : {'C', 'c', 'J', 'j', 'Q', 'q', 'W', 'w', 'X', 'x'}) {
        t.bytes[static_cast<uint8_t>(c)] = Same(static_cast<uint8_t>(c));
    }
    for (const Letter& l : kLetters) {
        t.bytes[l.capital] = Same(l.capital);
        t.bytes[l.small] = Same(l.small);
    }
    for (const LatinLetter& l : kLatin) t.bytes[static_cast<uint8_t>(l.latin)] = Same(l.cyrillic);
    constexpr struct {
        char letter;
        uint8_t first;
    } kFirsts[] = {{'C', kC}, {'c', kc}, {'K', kK}, {'k', kk}, {'S', kS}, {'s', ks},
                   {'T', kT}, {'t', kt}, {'Y', kY}, {'i', ki}, {'Z', kZ}, {'z', kz}};
    for (const auto& f : kFirsts) t.bytes[static_cast<uint8_t>(f.letter)].first = f.first;
    constexpr struct {
        char letter;
        uint8_t second;
    } kSeconds[] = {{'h', k2h}, {'c', k2c}, {'s', k2s}, {'a', k2a},
                    {'e', k2e}, {'i', k2i}, {'u', k2u}, {'g', k2g}};
    for (const auto& s : kSeconds) t.bytes[static_cast<uint8_t>(s.letter)].second = s.second;
    for (const LatinPair& p : kLatinPairs) {
        t.pairs[(p.first - 1) * kSecondClasses + (p.second - 1)] = p.result;
    }
    return t;
}

constexpr Table<2> kUkrainianToLatin = MakeUkrainianToLatin();
constexpr Table<14> kLatinToUkrainian = MakeLatinToUkrainian();

// Walks `text` and its NUL through `table`, handing every replacement to
// `emit` (const Entry&).
template <class TableT, class Emit>
void Walk(const TableT& table, const char* text, Emit emit) {
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    const Entry* current = &table.bytes[*at];
    while (*at != 0) {
        ++at;
        const Entry& next = table.bytes[*at];
        if (const Entry* pair = table.Pair(*current, next)) {
            current = pair;
            continue;
        }
        emit(*current);
        current = &next;
    }
    emit(*current);
}

template <class TableT>
uint32_t Run(const TableT& table, const char* text, uint8_t* out, int32_t* outLength) {
    size_t needed = 0;
    Walk(table, text, [&needed](const Entry& e) { needed += e.length; });
    if (needed > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return QMK_E_SIZE;
    if (out != nullptr) {
        if (*outLength < 0 || static_cast<size_t>(*outLength) < needed) {
            *outLength = static_cast<int32_t>(needed);
            return QMK_E_SIZE;
        }
        size_t n = 0;
        Walk(table, text, [out, &n](const Entry& e) {
            for (uint8_t i = 0; i < e.length; ++i) out[n++] = e.bytes[i];
        });
    }
    *outLength = static_cast<int32_t>(needed);
    return QMK_OK;
}

}  // namespace

uint32_t Transliterate(int32_t table, const char* text, uint8_t* out, int32_t* outLength) {
    if (text == nullptr || outLength == nullptr) return QMK_E_INVALIDARG;
    switch (table) {
        case kTableUkrainianToLatin:
            return Run(kUkrainianToLatin, text, out, outLength);
        case kTableLatinToUkrainian:
            return Run(kLatinToUkrainian, text, out, outLength);
        default:
            return QMK_E_INVALIDARG;
    }
}

}  // namespace qmk::frame
