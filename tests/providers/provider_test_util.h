// Helpers of the provider tests: the published vector files, the S-box
// forms, the openssl command line and a small DER reader.
#ifndef QMK_TESTS_PROVIDERS_PROVIDER_TEST_UTIL_H
#define QMK_TESTS_PROVIDERS_PROVIDER_TEST_UTIL_H

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace qmk::test {

using Bytes = std::vector<uint8_t>;
using SBox = std::array<uint8_t, 64>;

// Non-comment, non-empty lines of a shared vector file.
inline std::vector<std::string> VectorLines(const std::string& relative) {
    std::vector<std::string> lines;
    std::ifstream in(SharedPath(relative));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// The in-memory S-box named `name` ("default" or "engine") of sboxes.txt:
// table j, entry v holds row 2j+1 in its low nibble and row 2j+2 in its high one.
inline std::optional<SBox> SBoxFromVectors(const std::string& name) {
    uint8_t rows[8][16];
    int found = 0;
    for (const std::string& line : VectorLines("vectors/sboxes.txt")) {
        std::istringstream in(line);
        std::string who, row;
        in >> who >> row;
        if (who != name || row.size() < 3 || row[0] != 'K') continue;
        int k = row[1] - '1';
        if (k < 0 || k > 7) continue;
        for (int v = 0; v < 16; ++v) {
            std::string digit;
            in >> digit;
            rows[k][v] = static_cast<uint8_t>(std::stoi(digit, nullptr, 16));
        }
        ++found;
    }
    if (found != 8) return std::nullopt;
    SBox box;
    for (int j = 0; j < 4; ++j)
        for (int v = 0; v < 16; ++v)
            box[16 * j + v] = static_cast<uint8_t>(rows[2 * j][v] | rows[2 * j + 1][v] << 4);
    return box;
}

// The unpacking of a 64-byte DKE string into the in-memory S-box.
inline SBox DkeToSBox(const uint8_t* dke) {
    SBox mem;
    for (int b = 0; b < 64; b += 16) {
        for (int k = 0; k < 8; ++k) {
            mem[b + 2 * k] = static_cast<uint8_t>((dke[b + 8 + k] & 0xF0) | (dke[b + k] >> 4));
            mem[b + 2 * k + 1] =
                static_cast<uint8_t>((dke[b + k] & 0x0F) | ((dke[b + 8 + k] << 4) & 0xF0));
        }
    }
    return mem;
}

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Whether `openssl` can load Debian's GOST engine.
inline bool GostEngineAvailable() {
    return RunCommand("openssl engine gost -t >/dev/null 2>&1") == 0;
}

// A DER element: tag, header length and content.
struct Der {
    uint8_t tag = 0;
    const uint8_t* start = nullptr;  // first byte of the header
    size_t headerLength = 0;
    const uint8_t* content = nullptr;
    size_t length = 0;
    size_t Total() const { return headerLength + length; }
};

// Reads one element at data[0..size); false when it does not fit.
inline bool ReadDer(const uint8_t* data, size_t size, Der* out) {
    if (size < 2) return false;
    size_t pos = 2, length = data[1];
    if (length & 0x80) {
        size_t n = length & 0x7F;
        if (n == 0 || n > 4 || size < 2 + n) return false;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | data[2 + i];
        pos += n;
    }
    if (length > size - pos) return false;
    *out = Der{data[0], data, pos, data + pos, length};
    return true;
}

// The children of a constructed element.
inline std::vector<Der> Children(const Der& parent) {
    std::vector<Der> out;
    size_t offset = 0;
    while (offset < parent.length) {
        Der child;
        if (!ReadDer(parent.content + offset, parent.length - offset, &child)) break;
        out.push_back(child);
        offset += child.Total();
    }
    return out;
}

}  // namespace qmk::test

#endif
