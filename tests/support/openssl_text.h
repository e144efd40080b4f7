// Readers of what `openssl ... -text` prints about keys and parameters.
#ifndef QMK_TESTS_SUPPORT_OPENSSL_TEXT_H
#define QMK_TESTS_SUPPORT_OPENSSL_TEXT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qmk::test {

// The labelled values of `openssl ... -text`: a hex block on the lines below
// the label ("modulus:" then "    00:c3:..."), or a small number on the
// label's line ("B:    7 (0x7)", "publicExponent: 65537 (0x10001)"), as
// big-endian bytes. A label with a text value ("(256 bit)") reads as empty.
std::map<std::string, std::vector<uint8_t>> ParseOpensslText(const std::string& text);

// `number` right-aligned in `size` zero bytes (all zero when it is longer).
std::vector<uint8_t> RightAligned(const std::vector<uint8_t>& number, size_t size);

}  // namespace qmk::test

#endif
