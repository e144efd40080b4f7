// A minimal DER walker for the tests: finds an element of a file by its
// position in the tree, without decoding anything else.
#ifndef QMK_TESTS_DER_WALK_H
#define QMK_TESTS_DER_WALK_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace qmk::test {

// One DER element inside a buffer: where it starts, its header and content.
struct Element {
    size_t offset = 0;
    size_t header = 0;
    size_t length = 0;  // of the content
    uint8_t tag = 0;

    // The whole element (header and content) / its content, copied out.
    std::vector<uint8_t> Whole(const std::vector<uint8_t>& der) const;
    std::vector<uint8_t> Content(const std::vector<uint8_t>& der) const;
    size_t End() const { return offset + header + length; }
    size_t Size() const { return header + length; }
};

// The element at `offset` (one-octet tag, definite lengths of up to 4
// octets) that ends by `end` (the buffer's end when 0), or nothing.
std::optional<Element> ElementAt(const std::vector<uint8_t>& der, size_t offset, size_t end = 0);

// The element reached from the outermost one by taking, at each level, the
// child of the given index (counting from 0), or nothing.
std::optional<Element> ElementAtPath(const std::vector<uint8_t>& der,
                                     std::initializer_list<int> path);

// An element of identifier `tag` around `content`, its length written with
// `octets` long-form length octets (0: the shortest DER form).
std::vector<uint8_t> WithLengthOctets(uint8_t tag, const std::vector<uint8_t>& content,
                                      int octets);

// `der` with the element at `path` (as ElementAtPath takes it) replaced by
// `replacement`; the elements around it get new lengths in the shortest
// form. Empty when the path does not lead to an element.
std::vector<uint8_t> ReplaceElement(const std::vector<uint8_t>& der, std::vector<int> path,
                                    const std::vector<uint8_t>& replacement);

}  // namespace qmk::test

#endif
