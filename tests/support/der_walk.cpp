/*
 * Finds elements in a DER buffer by reading only tag and length octets, and rebuilds the buffer
 * around a changed element. ElementAt parses one header and checks it against a bound, and the
 * path search uses it to step over siblings at each level. ReplaceElement works from the replaced
 * element outward, re-encoding one parent at a time. An Element holds positions, not bytes, so it
 * is meaningful only with the buffer it was found in.
 */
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
    // The smallest element is a tag and one length octet, such as 05 00.
    if (offset + 2 > end) return std::nullopt;
    Element e;
    e.offset = offset;
    e.tag = der[offset];
    size_t pos = offset + 1;
    const uint8_t first = der[pos++];
    size_t length = first;
    if (first & 0x80) {
        const size_t n = first & 0x7F;
        // In the long form the low seven bits count the length octets: 82 01 0A gives n = 2, a
        // length of 266 and a header of 4. A count of 0 is the indefinite form, which DER does not
        // allow.
        if (n == 0 || n > 4 || pos + n > end) return std::nullopt;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | der[pos++];
    }
    e.header = pos - offset;
    e.length = length;
    // `pos` is at most `end` by now, so the subtraction cannot wrap, whereas adding a large
    // `length` to `pos` could where size_t has 32 bits.
    if (length > end - pos) return std::nullopt;
    return e;
}

namespace {

std::optional<Element> ElementAtPathOf(const std::vector<uint8_t>& der,
                                       const std::vector<int>& path) {
    std::optional<Element> e = ElementAt(der, 0);
    for (int index : path) {
        if (!e) return std::nullopt;
        size_t pos = e->offset + e->header;
        const size_t end = e->End();
        std::optional<Element> child;
        for (int i = 0; i <= index; ++i) {
            if (pos >= end) return std::nullopt;
            // Bounded by the parent's end, so a child that overruns its parent is rejected even
            // when the buffer goes on.
            child = ElementAt(der, pos, end);
            if (!child) return std::nullopt;
            pos = child->End();
        }
        e = child;
    }
    return e;
}

}  // namespace

std::optional<Element> ElementAtPath(const std::vector<uint8_t>& der,
                                     std::initializer_list<int> path) {
    return ElementAtPathOf(der, std::vector<int>(path));
}

std::vector<uint8_t> WithLengthOctets(uint8_t tag, const std::vector<uint8_t>& content,
                                      int octets) {
    std::vector<uint8_t> out{tag};
    const size_t length = content.size();
    // Content of up to 127 bytes keeps `octets` at 0 and gets the short form; 300 bytes need two
    // octets and give 82 01 2C.
    if (octets == 0) {
        octets = 0;
        if (length >= 0x80) {
            for (size_t v = length; v != 0; v >>= 8) ++octets;
        }
    }
    if (octets == 0) {
        out.push_back(static_cast<uint8_t>(length));
    } else {
        // An explicit count may exceed what the length needs: 5 bytes with 3 octets give 83 00 00
        // 05. It must not be smaller, as the high octets would be lost.
        out.push_back(static_cast<uint8_t>(0x80 | octets));
        for (int i = octets - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(i >= 8 ? 0 : length >> (8 * i)));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::vector<uint8_t> ReplaceElement(const std::vector<uint8_t>& der, std::vector<int> path,
                                    const std::vector<uint8_t>& replacement) {
    if (path.empty()) return replacement;
    const std::optional<Element> child = ElementAtPathOf(der, path);
    // Shortens the path to the parent's, so the child has to be looked up before this.
    path.pop_back();
    const std::optional<Element> parent = ElementAtPathOf(der, path);
    if (!child || !parent) return {};
    std::vector<uint8_t> content(der.begin() + static_cast<std::ptrdiff_t>(parent->offset + parent->header),
                                 der.begin() + static_cast<std::ptrdiff_t>(child->offset));
    content.insert(content.end(), replacement.begin(), replacement.end());
    content.insert(content.end(), der.begin() + static_cast<std::ptrdiff_t>(child->End()),
                   der.begin() + static_cast<std::ptrdiff_t>(parent->End()));
    // `der` itself stays unchanged, so the remaining path still fits it. For path {0, 2} this
    // rebuilds element {0}, then the outermost one, and the empty path ends the recursion.
    return ReplaceElement(der, path, WithLengthOctets(parent->tag, content, 0));
}

}  // namespace qmk::test
