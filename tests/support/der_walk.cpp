#include "support/der_walk.h"

namespace qmk::test {

std::vector<uint8_t> Element::Whole(const std::vector<uint8_t>& der) const {
    return std::vector<uint8_t>(der.begin() + static_cast<std::ptrdiff_t>(offset),
                                der.begin() + static_cast<std::ptrdiff_t>(End()));
}

std::vector<uint8_t> Element::Content(const std::vector<uint8_t>& der) const {
    return std::vector<uint8_t>(der.begin() + static_cast<std::ptrdiff_t>(offset + header),
                                der.begin() + static_cast<std::ptrdiff_t>(End()));
}

std::optional<Element> ElementAt(const std::vector<uint8_t>& der, size_t offset, size_t end) {
    if (end == 0 || end > der.size()) end = der.size();
    if (offset + 2 > end) return std::nullopt;
    Element e;
    e.offset = offset;
    e.tag = der[offset];
    size_t pos = offset + 1;
    const uint8_t first = der[pos++];
    size_t length = first;
    if (first & 0x80) {
        const size_t n = first & 0x7F;
        if (n == 0 || n > 4 || pos + n > end) return std::nullopt;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | der[pos++];
    }
    e.header = pos - offset;
    e.length = length;
    if (length > end - pos) return std::nullopt;
    return e;
}

std::optional<Element> ElementAtPath(const std::vector<uint8_t>& der,
                                     std::initializer_list<int> path) {
    std::optional<Element> e = ElementAt(der, 0);
    for (int index : path) {
        if (!e) return std::nullopt;
        size_t pos = e->offset + e->header;
        const size_t end = e->End();
        std::optional<Element> child;
        for (int i = 0; i <= index; ++i) {
            if (pos >= end) return std::nullopt;
            child = ElementAt(der, pos, end);
            if (!child) return std::nullopt;
            pos = child->End();
        }
        e = child;
    }
    return e;
}

}  // namespace qmk::test
