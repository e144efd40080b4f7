/*
 * Turns the labelled text that openssl prints into a map from label to big-endian bytes, and pads
 * such numbers to a fixed width. The parser's only state between lines is the current label:
 * indented lines add their hex to it, and are skipped while it is empty.
 */
#include "support/openssl_text.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "support/test_support.h"

namespace qmk::test {

using Bytes = std::vector<uint8_t>;

std::map<std::string, Bytes> ParseOpensslText(const std::string& text) {
    std::map<std::string, Bytes> values;
    std::istringstream in(text);
    std::string line, label;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == ' ') {
            if (!label.empty()) {
                Bytes more = FromHex(line);
                values[label].insert(values[label].end(), more.begin(), more.end());
            }
            continue;
        }
        const size_t colon = line.find(':');
        label = colon == std::string::npos ? "" : line.substr(0, colon);
        std::string rest = colon == std::string::npos ? "" : line.substr(colon + 1);
        // Creates the entry even if no value follows, so a label with text maps to empty bytes.
        values[label];
        const size_t first = rest.find_first_not_of(' ');
        // The label stays set here, so the indented lines that follow are collected under it.
        if (first == std::string::npos) continue;
        if (!std::isdigit(static_cast<unsigned char>(rest[first]))) {
            label.clear();  // a text value ("prime-field", "(256 bit)")
            continue;
        }
        // Prefers the hex in parentheses and falls back to the decimal number.
        const size_t hex = rest.find("(0x");
        unsigned long number = hex != std::string::npos
                                   ? std::stoul(rest.substr(hex + 3), nullptr, 16)
                                   : std::stoul(rest);
        Bytes bytes;
        // Runs at least once, so 0 becomes a single 00 byte; 65537 becomes 01 00 01.
        do {
            bytes.insert(bytes.begin(), static_cast<uint8_t>(number & 0xFF));
            number >>= 8;
        } while (number != 0);
        values[label] = bytes;
        label.clear();
    }
    return values;
}

Bytes RightAligned(const Bytes& number, size_t size) {
    Bytes out(size, 0);
    // Three bytes in a size of 8 start at index 5.
    if (number.size() <= size) std::copy(number.begin(), number.end(), out.end() - number.size());
    return out;
}

}  // namespace qmk::test
