/*
 * Keeps a distinguished name as a sequence of RDNs and converts it to and from text. Lookups and
 * both text writers use ForEachAttribute, which presents the nested RDNs as one run of attributes.
 * New attributes go through CreateRDN, one RDN for each, so an RDN with several attributes can be
 * read here but is not built here. Attribute pointers and string views taken from the walk belong
 * to the name and hold only while it stays unchanged.
 */
#include "structures/x509/name.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "frame/text.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/attribute_names.h"

namespace qmk::structures {

namespace {

// Not a result code: ends an attribute walk with success.
constexpr uint32_t kStopWalk = UINT32_MAX;

// Wraps the array so that a record can be copied with its own type text.
struct TypeText {
    char text[kIdentifierTextSize];
};

// The dotted type of `atv`.
uint32_t ReadType(X509ATV& atv, TypeText* out) {
    int32_t size = kIdentifierTextSize;
    return atv.Type().GetValue(out->text, &size);
}

// The chosen string of `atv`; 257 when none is chosen.
uint32_t ReadValue(X509ATV& atv, std::u16string_view* out) {
    const asn1::ASN1String* value = atv.ValueString();
    if (value == nullptr || !value->HasValue()) return QMK_E_NOVALUE;
    *out = std::u16string_view(value->Chars(), value->Length());
    return QMK_OK;
}

// One attribute of the semicolon form.
struct TextRecord {
    TypeText type;
    // A view into the attribute's own string, not a copy.
    std::u16string_view value;
};

// Writes no NUL and knows no capacity, so room has to be ensured before the call.
void AppendText(qmk_wchar_t* buf, size_t* at, std::u16string_view part) {
    std::copy(part.begin(), part.end(), buf + *at);
    *at += part.size();
}

}  // namespace

X509Name::X509Name() {
    SetNewElementType(asn1::FactoryOf<X509RDN>(), 0);
}

template <class Visit>
uint32_t X509Name::ForEachAttribute(Visit visit) {
    for (int32_t i = 0; i < ElementCount(); ++i) {
        X509RDN* rdn = ElementAs<X509RDN>(ElementAt(i));
        // An unusable element ends the walk with an error; skipping it would shift the positions
        // that FindNth counts.
        if (rdn == nullptr) return QMK_E_INVALIDARG;
        for (int32_t j = 0; j < rdn->ElementCount(); ++j) {
            X509ATV* atv = rdn->AttributeAt(j);
            if (atv == nullptr) return QMK_E_INVALIDARG;
            uint32_t rc = visit(*atv);
            // The marker is turned into QMK_OK here so that it does not reach callers as a result
            // code.
            if (rc == kStopWalk) return QMK_OK;
            if (rc != QMK_OK) return rc;
        }
    }
    return QMK_OK;
}

template <class Match>
uint32_t X509Name::FindNth(int32_t occurrence, Match match, X509ATV** out) {
    X509ATV* found = nullptr;
    int32_t seen = 0;
    uint32_t rc = ForEachAttribute([&](X509ATV& atv) {
        bool same = false;
        uint32_t read = match(atv, &same);
        // seen goes up only on a match, since the earlier conditions cut the test short. For
        // occurrence 1 the first match compares 0 and the walk goes on; the second compares 1 and
        // is taken.
        if (read != QMK_OK || !same || seen++ != occurrence) return read;
        found = &atv;
        return kStopWalk;
    });
    if (rc != QMK_OK) return rc;
    if (found == nullptr) return QMK_E_NOELEMENT;
    // A null out is allowed for a caller that only asks whether the attribute exists.
    if (out != nullptr) *out = found;
    return QMK_OK;
}

uint32_t X509Name::FindATV(const char* oid, int32_t occurrence, X509ATV** out) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = FindNth(
        occurrence,
        [oid](X509ATV& atv, bool* same) {
            TypeText type;
            uint32_t read = ReadType(atv, &type);
            *same = read == QMK_OK && std::strcmp(type.text, oid) == 0;
            return read;
        },
        out);
    // Only the "no match" code is translated; errors from reading a type pass through.
    return rc == QMK_E_NOELEMENT ? QMK_E_ABSENT : rc;
}

uint32_t X509Name::GetATVByIndex(int32_t index, X509ATV** out) {
    // Since every attribute matches, the occurrence is the overall index: with RDNs of 2 and 1
    // attributes, index 2 is the one in the second RDN.
    return FindNth(
        index,
        [](X509ATV&, bool* same) {
            *same = true;
            return QMK_OK;
        },
        out);
}

uint32_t X509Name::CreateRDN(const char* oid, const qmk_wchar_t* text, int32_t kind,
                             IASN1Type** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // A nonzero kind skips the table, so an OID without a row can still be used.
    if (kind == 0) {
        const AttributeName* row = FindAttributeByOid(oid);
        if (row == nullptr) return QMK_E_INVALIDARG;
        kind = row->kind;
    }
    Ref<IX509ATV> attribute;
    uint32_t rc = attribute.Create(asn1::FactoryOf<X509ATV>(), QMK_IID_IX509ATV);
    if (rc != QMK_OK) return rc;
    Ref<IASN1Type> rdn;
    rc = rdn.Create(asn1::FactoryOf<X509RDN>(), QMK_IID_IASN1Type);
    if (rc == QMK_OK) rc = attribute->SetType(oid);
    if (rc == QMK_OK) rc = attribute->SetValue(text, kind);
    if (rc == QMK_OK) rc = ElementAs<X509RDN>(rdn.Get())->AddATV(attribute.Get());
    // On failure the Refs release both new objects and *out stays null.
    if (rc != QMK_OK) return rc;
    *out = rdn.Detach();
    return QMK_OK;
}

uint32_t X509Name::AppendRDN(const char* oid, const qmk_wchar_t* text, int32_t kind) {
    Ref<IASN1Type> rdn;
    uint32_t rc = CreateRDN(oid, text, kind, rdn.Out());
    return rc != QMK_OK ? rc : Insert(rdn.Get(), ElementCount());
}

// Replaces the whole name. The old RDNs go first, so a later failure leaves the name with just the
// pairs added up to then.
uint32_t X509Name::SetText(const qmk_wchar_t* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = Clear();
    if (rc != QMK_OK) return rc;
    const std::u16string_view all(text, text::WideLength(text));
    size_t at = 0;
    try {
        while (at < all.size()) {
            if (all[at] == u';') ++at;
            // min turns npos into all.size(), which keeps the lengths computed below in range.
            const size_t equals = std::min(all.find(u'=', at), all.size());
            const std::u16string_view name = all.substr(at, equals - at);
            // A last piece without '=' is ignored and the call still succeeds.
            if (equals == all.size()) break;
            // The value runs to the next ';' and may itself contain '=': "O=a=b" gives "a=b". In
            // "CN=A;O=B" equals is 2 and end is 4, and the next round skips the ';' at 4.
            const size_t end = std::min(all.find(u';', equals + 1), all.size());
            // Copied because AppendRDN needs a terminated text, while the view runs on into the
            // next pair.
            const std::u16string value(all.substr(equals + 1, end - equals - 1));
            at = end;
            const AttributeName* row = FindAttributeByName(name.data(), name.size());
            // An unknown name is dropped without an error; at has already moved past its value, so
            // the loop still advances.
            if (row == nullptr) continue;
            rc = AppendRDN(row->oid, value.c_str(), row->kind);
            if (rc != QMK_OK) return rc;
        }
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    return QMK_OK;
}

// *size is output only. Call with a null buf to learn the size, then with a buffer of at least
// that many units.
uint32_t X509Name::GetText(qmk_wchar_t* buf, uint32_t* size) {
    if (size == nullptr) return QMK_E_INVALIDARG;
    *size = 1;
    if (buf != nullptr) buf[0] = 0;
    std::vector<TextRecord> records;
    bool dropState = false;
    try {
        uint32_t rc = ForEachAttribute([&](X509ATV& atv) {
            TextRecord record;
            uint32_t read = ReadType(atv, &record.type);
            if (read == QMK_OK) read = ReadValue(atv, &record.value);
            if (read != QMK_OK) return read;
            // The locality may stand before or after the state it suppresses, so all records are
            // collected before any text is written.
            if (std::strcmp(record.type.text, kOidLocality) == 0 &&
                IsSpecialLocality(record.value.data(), record.value.size())) {
                dropState = true;
            }
            records.push_back(record);
            return QMK_OK;
        });
        if (rc != QMK_OK) return rc;
    } catch (const std::bad_alloc&) {
        return QMK_E_OUTOFMEMORY;
    }
    std::stable_sort(records.begin(), records.end(), [](const TextRecord& a, const TextRecord& b) {
        return std::strcmp(a.type.text, b.type.text) < 0;
    });
    // Starts at 1 for the NUL; a pair adds its name, its value and 2 for '=' and ';'. "CN=A;O=B"
    // gives 1 + 5 + 4 = 10, one more than the text with its NUL fills, because the last ';'
    // becomes the NUL.
    uint64_t total = 1;
    size_t at = 0;
    for (const TextRecord& record : records) {
        const AttributeName* row = FindAttributeByOid(record.type.text);
        if (row == nullptr) continue;
        if (dropState && std::strcmp(record.type.text, kOidStateOrProvince) == 0) continue;
        const std::u16string_view name(row->name);
        total += name.size() + record.value.size() + 2;
        // Checked in 64 bits, before narrowing to *size could lose the upper part.
        if (total > UINT32_MAX) return QMK_E_SIZE;
        // Measuring takes the same path and the same skips as writing, so both calls report one
        // size.
        if (buf == nullptr) continue;
        AppendText(buf, &at, name);
        buf[at++] = u'=';
        AppendText(buf, &at, record.value);
        buf[at++] = u';';
    }
    // With no pair written, the NUL stored on entry already ends the text.
    if (buf != nullptr && at != 0) buf[at - 1] = 0;
    *size = static_cast<uint32_t>(total);
    return QMK_OK;
}

// Unlike GetText, this keeps the stored order and drops no attribute: a type without a short name
// is written as prefix and OID, so the prefix "OID." gives "OID.1.2.3=x".
uint32_t X509Name::FormatText(qmk_wchar_t* buf, int32_t capacity, const qmk_wchar_t* prefix,
                              qmk_wchar_t separator) {
    // One unit is the minimum because the closing NUL is written even when no pair fits.
    if (capacity <= 0 || buf == nullptr) return QMK_E_INVALIDARG;
    const std::u16string_view prefixText =
        prefix == nullptr ? std::u16string_view()
                          : std::u16string_view(prefix, text::WideLength(prefix));
    size_t used = 0;
    uint32_t rc = ForEachAttribute([&](X509ATV& atv) {
        TypeText type;
        std::u16string_view value;
        uint32_t read = ReadType(atv, &type);
        if (read == QMK_OK) read = ReadValue(atv, &value);
        if (read != QMK_OK) return read;
        const char16_t* shortName = FindShortName(type.text);
        const size_t typeLength = std::strlen(type.text);
        const size_t nameLength = shortName != nullptr
                                      ? std::char_traits<char16_t>::length(shortName)
                                      : prefixText.size() + typeLength;
        const size_t need = nameLength + value.size() + 2;
        // used stays within capacity, so the subtraction cannot wrap. With capacity 10 and 6 used,
        // "O=B" needs 1 + 1 + 2 = 4 and just fits, as the NUL later replaces the last separator.
        if (need > static_cast<size_t>(capacity) - used) return QMK_E_SIZE;
        if (shortName != nullptr) {
            AppendText(buf, &used, shortName);
        } else {
            AppendText(buf, &used, prefixText);
            // One byte becomes one unit in this code page, so used grows by typeLength.
            text::Cp1251ToUtf16(type.text, typeLength, buf + used);
            used += typeLength;
        }
        buf[used++] = u'=';
        AppendText(buf, &used, value);
        buf[used++] = separator;
        return QMK_OK;
    });
    // Also after 260: the pairs that fit stay, as a terminated text.
    buf[used == 0 ? 0 : used - 1] = 0;
    return rc;
}

uint32_t X509Name::Assign(IQmkInterface* name) {
    return accessors::CopyThroughDer(name, *this);
}

uint32_t X509Name::GetAttributeValue(const char* oid, int32_t occurrence, qmk_wchar_t* buf) {
    X509ATV* atv = nullptr;
    uint32_t rc = FindATV(oid, occurrence, &atv);
    // A null buf makes this a test for the attribute's presence.
    if (rc != QMK_OK || buf == nullptr) return rc;
    int32_t count = 0;
    return atv->GetValue(buf, &count);
}

uint32_t X509Name::SetAttributeValue(const char* oid, int32_t occurrence, const qmk_wchar_t* text) {
    X509ATV* atv = nullptr;
    uint32_t rc = FindATV(oid, occurrence, &atv);
    if (rc != QMK_OK) return rc;
    Ref<IASN1String> value;
    // The text is set through the attribute's own string object, so its string type and its place
    // in the name stay.
    rc = atv->GetValueString(value.Out());
    if (rc != QMK_OK) return rc;
    // A null text is reported only after the lookup, so a missing attribute gives its own code
    // first.
    return text == nullptr ? QMK_E_INVALIDARG : value->SetValue(text);
}

uint32_t X509Name::AddAttribute(const char* oid, const qmk_wchar_t* text) {
    const AttributeName* row = FindAttributeByOid(oid);
    // An OID without a table row is refused before anything is created, as the row supplies the
    // string kind.
    if (row == nullptr) return QMK_E_INVALIDARG;
    return AppendRDN(oid, text, row->kind);
}

}  // namespace qmk::structures
