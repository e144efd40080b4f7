// Helpers the example hosts share: whole files in and out, UTF-16 text for
// printing, a name text read through its size query, and times as UTC text.
#ifndef QMK_EXAMPLES_HOST_UTIL_H
#define QMK_EXAMPLES_HOST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qmk/types.h"

namespace qmk::examples {

inline bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool WriteFile(const std::string& path, const ByteBuffer& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data), data.length);
    return static_cast<bool>(out);
}

// UTF-16 text as UTF-8 for printing (BMP characters only).
inline std::string Narrow(const qmk_wchar_t* text) {
    std::string s;
    for (; *text != 0; ++text) {
        const uint32_t c = *text;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

template <class Get>
std::string NameText(Get get) {
    uint32_t size = 0;
    if (get(nullptr, &size) != QMK_OK || size == 0) return "?";
    std::vector<qmk_wchar_t> text(size + 1, 0);
    if (get(text.data(), &size) != QMK_OK) return "?";
    return Narrow(text.data());
}

inline void PrintTime(const char* label, const SYSTEMTIME& t) {
    std::printf("%s%04u-%02u-%02u %02u:%02u:%02u UTC\n", label, t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
}

}  // namespace qmk::examples

#endif
