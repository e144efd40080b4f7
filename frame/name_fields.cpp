#include "frame/name_fields.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace qmk::frame {

namespace {

using Text = std::u16string_view;

// Units of a key, a value or a bare segment that are read; the rest of it
// is skipped.
constexpr size_t kSegmentUnits = 255;

// The fields in the order of their identifiers compared as text: 2.5.4.10,
// .11, .12, .3, .4, .42, .5, .6, .7, .8. The format writes them in this
// order; the parse looks keys up here.
struct Field {
    Text key;
    size_t offset;  // of the field in NameFields
    size_t units;   // its size, NUL included
};
#define QMK_NAME_FIELD(name)                                                                  \
    Field {                                                                                   \
        u## #name, offsetof(NameFields, name), sizeof(NameFields::name) / sizeof(qmk_wchar_t) \
    }
constexpr Field kFields[] = {
    QMK_NAME_FIELD(O),  QMK_NAME_FIELD(OU),        QMK_NAME_FIELD(Title),  QMK_NAME_FIELD(CN),
    QMK_NAME_FIELD(SN), QMK_NAME_FIELD(GivenName), QMK_NAME_FIELD(Serial), QMK_NAME_FIELD(C),
    QMK_NAME_FIELD(L),  QMK_NAME_FIELD(ST),
};
#undef QMK_NAME_FIELD

std::span<qmk_wchar_t> SpanOf(NameFields& fields, const Field& field) {
    return {reinterpret_cast<qmk_wchar_t*>(reinterpret_cast<char*>(&fields) + field.offset),
            field.units};
}
std::span<const qmk_wchar_t> SpanOf(const NameFields& fields, const Field& field) {
    return {
        reinterpret_cast<const qmk_wchar_t*>(reinterpret_cast<const char*>(&fields) + field.offset),
        field.units};
}

// The text a field holds: up to its NUL, or all of it but the last unit.
Text FieldText(std::span<const qmk_wchar_t> field) {
    const size_t limit = field.size() - 1;
    size_t n = 0;
    while (n < limit && field[n] != 0) ++n;
    return Text(field.data(), n);
}

// Appends `part` to the field's text, cut to the field's size; the field
// stays NUL-terminated.
void AppendCut(std::span<qmk_wchar_t> field, Text part) {
    const size_t limit = field.size() - 1;
    size_t at = FieldText(field).size();
    const size_t n = std::min(part.size(), limit - at);
    std::copy_n(part.data(), n, field.data() + at);
    field[at + n] = 0;
}

std::span<qmk_wchar_t> FieldOf(NameFields& fields, Text key) {
    for (const Field& field : kFields) {
        if (field.key == key) return SpanOf(fields, field);
    }
    return {};
}

}  // namespace

uint32_t ParseNameFields(const qmk_wchar_t* text, NameFields* out) {
    if (text == nullptr || out == nullptr) return QMK_E_INVALIDARG;
    *out = NameFields{};
    std::span<qmk_wchar_t> last;
    const Text all(text);
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = std::min(all.find(u';', at), all.size());
        const Text segment = all.substr(at, end - at);
        at = end < all.size() ? end + 1 : end;
        const size_t equals = segment.find(u'=');
        if (equals == Text::npos) {
            if (last.empty()) continue;
            AppendCut(last, u";");
            AppendCut(last, segment.substr(0, kSegmentUnits));
            continue;
        }
        last = FieldOf(*out, segment.substr(0, std::min(equals, kSegmentUnits)));
        if (last.empty()) continue;
        last[0] = 0;
        AppendCut(last, segment.substr(equals + 1, kSegmentUnits));
    }
    return QMK_OK;
}

uint32_t FormatNameFields(const NameFields* fields, qmk_wchar_t* out, int32_t* count) {
    if (fields == nullptr || out == nullptr || count == nullptr) return QMK_E_INVALIDARG;
    size_t n = 0;
    for (const Field& field : kFields) {
        const Text value = FieldText(SpanOf(*fields, field));
        if (value.empty()) continue;
        n = std::copy(field.key.begin(), field.key.end(), out + n) - out;
        out[n++] = u'=';
        n = std::copy(value.begin(), value.end(), out + n) - out;
        out[n++] = u';';
    }
    *count = static_cast<int32_t>(n);
    // The last ";" gives way to the NUL.
    out[n == 0 ? 0 : n - 1] = 0;
    return QMK_OK;
}

}  // namespace qmk::frame
