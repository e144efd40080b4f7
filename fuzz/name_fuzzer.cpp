// Names and their semicolon text form: X509Name SetText and GetText, the
// formatted text, and the root's ten-field name record. Byte 0 picks the
// input form: even, UTF-16LE semicolon text ("CN=...;O=..."); odd, a DER
// name. Checks:
// - the text a name gives is a fixed point: set into a new name it gives
//   the same text again, and so does the name read back from its DER;
// - a DER name that decodes encodes back to its bytes (fuzz_check.h);
// - the name record parsed from the text formats to text that parses to
//   the same record.
// Seeds: corpus/name/.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "asn1/value.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_host.h"
#include "structures/x509/name.h"

namespace qmk::fuzz {
namespace {

using structures::X509Name;
using Text = std::vector<qmk_wchar_t>;  // NUL-terminated

X509Name* NewName() {
    auto* made = static_cast<IASN1Type*>(asn1::CreateInstance<X509Name>());
    if (made == nullptr) Fail("no name object", 0);
    return dynamic_cast<X509Name*>(made);
}

Text TextOf(X509Name* name) {
    uint32_t size = 0;
    uint32_t rc = name->GetText(nullptr, &size);
    if (rc != QMK_OK) return Text{0};
    if (size == 0) Fail("GetText measures no room for the NUL", 0);
    Text text(size + 1, 0x7E7E);
    uint32_t written = size;
    rc = name->GetText(text.data(), &written);
    if (rc != QMK_OK) Fail("GetText fails after measuring", rc);
    if (written != size) Fail("GetText writes another size than it measured", written);
    const size_t length = std::char_traits<char16_t>::length(text.data());
    if (length >= size) Fail("GetText writes past its measured size", static_cast<uint32_t>(length));
    if (text[size] != 0x7E7E) Fail("GetText writes past its measured size", size);
    text.resize(length + 1);
    return text;
}

// The text of a new name set from `text` (and the SetText code).
Text Reset(const Text& text, uint32_t* rc) {
    X509Name* name = NewName();
    *rc = name->SetText(text.data());
    Text out = *rc == QMK_OK ? TextOf(name) : Text{0};
    name->Release();
    return out;
}

// The formatted text with every capacity up to the needed one: a short
// capacity gives 260 and a terminated prefix of the full text.
void CheckFormat(X509Name* name) {
    static const qmk_wchar_t kPrefix[] = u"OID.";
    Text full(4096, 0);
    if (name->FormatText(full.data(), static_cast<int32_t>(full.size()), kPrefix, u';') != QMK_OK)
        return;
    const size_t length = std::char_traits<char16_t>::length(full.data());
    for (size_t capacity : {size_t{1}, length / 2 + 1, length}) {
        if (capacity == 0) continue;
        Text part(capacity + 1, 0x7E7E);
        const uint32_t rc =
            name->FormatText(part.data(), static_cast<int32_t>(capacity), kPrefix, u';');
        if (rc != QMK_E_SIZE && !(rc == QMK_OK && capacity > length))
            Fail("a short capacity does not give 260", rc);
        if (part[capacity] != 0x7E7E) Fail("FormatText writes past its capacity", 0);
        const size_t partLength = std::char_traits<char16_t>::length(part.data());
        if (partLength >= capacity || std::memcmp(part.data(), full.data(), partLength * 2) != 0)
            Fail("a short capacity does not give a terminated prefix", 0);
    }
}

// The text of `name`, set into a new name, gives a text that is a fixed
// point of SetText and GetText (the first pass may drop what the text form
// does not carry); the name read back from its DER gives the same text. A
// name set from text takes its own text back; a decoded one may hold values
// that the string types of SetText refuse (a country of 7 UTF-8 bytes).
void CheckName(X509Name* name, bool fromText) {
    const Text text = TextOf(name);
    uint32_t rc = 0;
    const Text again = Reset(text, &rc);
    if (rc != QMK_OK && fromText) Fail("a name's own text does not set", rc);
    if (rc == QMK_OK && Reset(again, &rc) != again) Fail("the text of a name is not stable", 0);
    X509Name* copy = NewName();
    const std::vector<uint8_t> der = EncodeOrDie(name);
    uint32_t used = 0;
    rc = copy->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
    if (rc != QMK_OK || used != der.size()) Fail("a name's DER does not decode", rc);
    if (TextOf(copy) != text) Fail("a name read from its DER gives another text", 0);
    copy->Release();
    CheckFormat(name);
}

// A record field's text: up to its NUL, within its size.
std::u16string_view FieldText(const qmk_wchar_t* field, size_t units) {
    size_t length = 0;
    while (length < units && field[length] != 0) ++length;
    return std::u16string_view(field, length);
}

// The root's record: parse, format, parse again to the same fields.
void CheckRecord(const Text& text) {
    IQmkFormats* root = Host::Get().Root();
    NameFields first{}, second{};
    if (root->ParseNameFields(text.data(), &first) != QMK_OK) return;  // not built yet
    Text formatted(701 + 16, 0x7E7E);
    int32_t count = -1;
    if (root->FormatNameFields(&first, formatted.data(), &count) != QMK_OK)
        Fail("FormatNameFields failed", 0);
    if (formatted[701] != 0x7E7E) Fail("FormatNameFields writes past 701 units", 0);
    const size_t length = FieldText(formatted.data(), 701).size();
    if (length > 700) Fail("FormatNameFields writes an unterminated text", 0);
    if (count != (length == 0 ? 0 : static_cast<int32_t>(length) + 1))
        Fail("FormatNameFields counts another length", static_cast<uint32_t>(count));
    if (root->ParseNameFields(formatted.data(), &second) != QMK_OK)
        Fail("a formatted name record does not parse", 0);
    static const size_t kUnits[] = {65, 3, 129, 129, 65, 65, 65, 41, 33, 65};
    const auto* a = reinterpret_cast<const qmk_wchar_t*>(&first);
    const auto* b = reinterpret_cast<const qmk_wchar_t*>(&second);
    size_t starts[std::size(kUnits)];
    for (size_t field = 0, at = 0; field < std::size(kUnits); at += kUnits[field++])
        starts[field] = at;
    // The text ends with the last non-empty field in the written order; one
    // ";" at its very end reads as the end of the text, not as part of it.
    static const size_t kWrittenOrder[] = {4, 5, 9, 6, 7, 8, 0, 1, 3, 2};
    size_t last = std::size(kUnits);
    for (size_t field : kWrittenOrder)
        if (!FieldText(a + starts[field], kUnits[field]).empty()) last = field;
    for (size_t field = 0; field < std::size(kUnits); ++field) {
        std::u16string_view before = FieldText(a + starts[field], kUnits[field]);
        const std::u16string_view after = FieldText(b + starts[field], kUnits[field]);
        if (field == last && !before.empty() && before.back() == u';') before.remove_suffix(1);
        if (before != after)
            Fail("a formatted name record parses to other fields", static_cast<uint32_t>(field));
    }
}

}  // namespace
}  // namespace qmk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::fuzz;
    if (size < 1 || size > 1u << 16) return 0;
    const Host& host = Host::Get();
    const uint8_t* input = data + 1;
    const size_t length = size - 1;
    X509Name* name = NewName();
    if ((data[0] & 1) == 0) {
        Text text;
        for (size_t at = 0; at + 1 < length; at += 2) {
            const auto unit = static_cast<qmk_wchar_t>(input[at] | input[at + 1] << 8);
            if (unit == 0) break;
            text.push_back(unit);
        }
        text.push_back(0);
        if (name->SetText(text.data()) == QMK_OK) CheckName(name, true);
        CheckRecord(text);
    } else {
        uint32_t used = 0;
        if (name->Decode(input, static_cast<uint32_t>(length), &used) == QMK_OK) {
            X509Name* fresh = NewName();
            CheckRoundTrip(name, fresh, input, used);
            fresh->Release();
            CheckName(name, false);
        }
    }
    name->Release();
    host.CheckNothingLive();
    return 0;
}
