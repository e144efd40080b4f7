/*
 * Keeps a list of directory attributes and gives access to them by position, registry code or OID,
 * with a text layer on top for the national attributes that have a row in kTextLimits. The text
 * calls resolve an OID to its code and limits, check the length, convert between the Ukrainian and
 * the stored Latin form where the row says so, and leave reading or storing the typed value to
 * typed_attributes. That helper works on the same list through the List adapter, so its changes
 * pass the same checks as a direct call. By-type calls compare the OID text of the elements one
 * after another, and a failing getter ends the scan with its code.
 */
#include "national/certs/subj_dir_attrs.h"

#include <cstring>
#include <string>

#include "asn1/string.h"
#include "frame/ref.h"
#include "frame/text.h"
#include "frame/transliterate.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/typed_attributes.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// The limits of the national text attributes, searched from the first row.
struct TextLimits {
    // The registry code that AttributeRegistry gives for the OID, and the key LimitsOf compares.
    int32_t code;
    // Both bounds are inclusive and count UTF-16 units without the NUL, so 14..14 admits exactly
    // 14 characters.
    int32_t min;
    int32_t max;
    // When set, the list holds the Latin form: SetAttributeString converts on the way in,
    // GetAttributeString on the way out, and max bounds the text on both sides of the conversion.
    bool transliterated;
};
// An attribute without a row here cannot be read or written as text, because LimitsOfOID refuses
// it. Raising a max also raises what GetAttributeString may write into a caller's buffer, whose
// size it is never told.
constexpr TextLimits kTextLimits[] = {
    {QMK_ATTR_UA_4_2, 0, 10, true},  {QMK_ATTR_UA_4_1, 0, 10, true},
    {QMK_ATTR_UA_4_3, 0, 6, false},  {QMK_ATTR_UA_4_4, 0, 6, false},
    {QMK_ATTR_UA_4_5, 0, 32, false}, {QMK_ATTR_UA_4_6, 0, 32, false},
    {QMK_ATTR_UA_4_7, 0, 32, false}, {QMK_ATTR_UA_4_11, 14, 14, false},
};
// No national text value is longer, whatever its row says.
constexpr int32_t kMaxTextChars = 32;

const TextLimits* LimitsOf(int32_t code) {
    for (const TextLimits& row : kTextLimits) {
        if (row.code == code) return &row;
    }
    return nullptr;
}

// The registry code and the limits row of `oid`: 2 when it is not
// registered, 259 when it has no limits.
uint32_t LimitsOfOID(const char* oid, int32_t* code, const TextLimits** limits) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    uint32_t rc = AttributeRegistry().CodeByOID(oid, code);
    if (rc != QMK_OK) return rc;
    *limits = LimitsOf(*code);
    return *limits == nullptr ? QMK_E_ENCODING : QMK_OK;
}

bool WithinLimits(const TextLimits& limits, size_t length) {
    // The signed 64-bit copy keeps the comparisons with the int32_t bounds free of signed and
    // unsigned mixing.
    const auto n = static_cast<int64_t>(length);
    return n >= limits.min && n <= limits.max && n <= kMaxTextChars;
}

// `text` through transliteration `table`: 0 and the result, or `tooLong`
// when it needs more than max characters.
uint32_t TransliterateWide(int32_t table, std::u16string_view text, int32_t max, uint32_t tooLong,
                           std::u16string* out) {
    // CP1251 takes one byte for a character, so the buffer has as many bytes as the text has
    // UTF-16 units; std::string adds the NUL that c_str() needs below.
    std::string ansi(text.size(), '\0');
    // From here on `text` is no longer read. This matters because both callers pass a view of the
    // very string that `out` points to, and the assign below overwrites it.
    text::Utf16ToCp1251(text.data(), text.size(), ansi.data());
    int32_t length = 0;
    // The first pass has no buffer and only measures; the length it gives counts the NUL.
    uint32_t rc = frame::Transliterate(table, ansi.c_str(), nullptr, &length);
    if (rc != QMK_OK) return rc;
    // The extra 1 is the NUL. With max 10, a result of ten characters measures 11 and passes,
    // while one of eleven measures 12 and returns `tooLong`. The caller chooses that code: an
    // encoding error for a stored value, an invalid argument for a text it was given.
    if (length > max + 1) return tooLong;
    std::string latin(static_cast<size_t>(length), '\0');
    rc = frame::Transliterate(table, ansi.c_str(), reinterpret_cast<uint8_t*>(latin.data()),
                              &length);
    if (rc != QMK_OK) return rc;
    latin.resize(static_cast<size_t>(length) - 1);  // without the NUL
    out->assign(latin.size(), u'\0');
    text::Cp1251ToUtf16(latin.data(), latin.size(), out->data());
    return QMK_OK;
}

}  // namespace

// ---- UAPrintableString ------------------------------------------------------

UAPrintableString::UAPrintableString() {
    structures::ThrowOnFailure(AddAlternative(asn1::FactoryOf<asn1::ASN1PrintableString>(), 0));
    structures::ThrowOnFailure(AddAlternative(asn1::FactoryOf<asn1::ASN1NumericString>(), 0));
}

// Asking for the string interface can change the object: if no alternative is chosen yet, an empty
// PrintableString is selected first, so a caller can fill a fresh value at once. All other ids
// take the base class's path.
uint32_t UAPrintableString::QueryInterface(int32_t iid, void** out) {
    if (out == nullptr || iid != QMK_IID_IASN1String) return Structure::QueryInterface(iid, out);
    *out = nullptr;
    if (Selected() == nullptr) {
        Ref<asn1::ASN1PrintableString> chosen;
        uint32_t rc = structures::MakeObject(&chosen);
        if (rc == QMK_OK) rc = SetValue(asn1::TypeOf(chosen.Get()));
        if (rc != QMK_OK) return rc;
    }
    // The answer comes from Selected(), not from the local object, so the caller works on the
    // string the CHOICE itself reports as its value.
    return Selected()->QueryInterface(QMK_IID_IASN1String, out);
}

// ---- UASubjDirAttrs ---------------------------------------------------------

// The list as the typed-attribute patterns see it.
class UASubjDirAttrs::List final : public AttributeListView {
public:
    // The adapter keeps a plain reference and counts nothing, so it must not outlive the list; the
    // methods below create it on the stack for a single call.
    explicit List(UASubjDirAttrs& owner) : owner_(owner) {}
    uint32_t CountOfType(const char* oid, int32_t* count) override {
        return owner_.CountAttributesOfType(oid, count);
    }
    uint32_t FindOfType(const char* oid, int32_t n, int32_t* index) override {
        return owner_.FindAttribute(oid, n, index);
    }
    uint32_t AttributeAt(int32_t index, IUAAttribute** out) override {
        return owner_.GetAttribute(index, out);
    }
    uint32_t Add(IQmkInterface* attribute) override { return owner_.AddAttribute(attribute); }
    uint32_t Remove(int32_t index) override { return owner_.RemoveAttribute(index); }

private:
    UASubjDirAttrs& owner_;
};

UASubjDirAttrs::UASubjDirAttrs() {
    // New elements are made as UAAttribute, the class AttributeAt casts to and InsertChecked
    // demands. The three have to stay in step.
    SetNewElementType(asn1::FactoryOf<UAAttribute>(), 0);
}

IUAAttributeEx* UASubjDirAttrs::AttributeAt(int32_t index) const {
    // An element of another class gives null as well, which the callers report as an invalid
    // argument.
    return dynamic_cast<UAAttribute*>(ElementAt(index));
}

uint32_t UASubjDirAttrs::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UASubjDirAttrs::GetAttribute(int32_t index, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    IUAAttributeEx* attribute = AttributeAt(index);
    if (attribute == nullptr) return QMK_E_INVALIDARG;
    return attribute->QueryInterface(QMK_IID_IUAAttribute, reinterpret_cast<void**>(out));
}

uint32_t UASubjDirAttrs::GetAttributeByCode(int32_t code, int32_t n, IUAAttribute** out) {
    List list(*this);
    return typed_attributes::AttributeOfCode(list, code, n, out);
}

uint32_t UASubjDirAttrs::GetAttributeByType(const char* oid, int32_t n, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // `n` counts from 0 among the attributes of this type, while `index` is a position in the
    // whole list.
    int32_t index = 0;
    uint32_t rc = FindAttribute(oid, n, &index);
    return rc != QMK_OK ? rc : GetAttribute(index, out);
}

uint32_t UASubjDirAttrs::CountAttributesOfCode(int32_t code, int32_t* count) {
    List list(*this);
    return typed_attributes::CountOfCode(list, code, count);
}

// On failure `*same` is left as it was, so callers must look at the code first. `oid` goes
// straight to strcmp and must not be null; the public callers check it.
uint32_t UASubjDirAttrs::TypeIs(int32_t index, const char* oid, bool* same) const {
    IUAAttributeEx* attribute = AttributeAt(index);
    if (attribute == nullptr) return QMK_E_INVALIDARG;
    char type[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = attribute->GetTypeOID(type, &size);
    if (rc != QMK_OK) return rc;
    *same = std::strcmp(type, oid) == 0;
    return QMK_OK;
}

// The count is built up in `*count` itself, so after a failure it holds only the matches found
// before the failing attribute.
uint32_t UASubjDirAttrs::CountAttributesOfType(const char* oid, int32_t* count) {
    if (oid == nullptr || count == nullptr) return QMK_E_INVALIDARG;
    *count = 0;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        bool same = false;
        uint32_t rc = TypeIs(i, oid, &same);
        if (rc != QMK_OK) return rc;
        if (same) ++*count;
    }
    return QMK_OK;
}

uint32_t UASubjDirAttrs::FindAttributeByCode(int32_t code, int32_t n, int32_t* index) {
    List list(*this);
    return typed_attributes::FindOfCode(list, code, n, index);
}

uint32_t UASubjDirAttrs::FindAttribute(const char* oid, int32_t n, int32_t* index) {
    if (oid == nullptr || index == nullptr) return QMK_E_INVALIDARG;
    int32_t seen = 0;
    for (int32_t i = 0; i < ElementCount(); ++i) {
        bool same = false;
        uint32_t rc = TypeIs(i, oid, &same);
        if (rc != QMK_OK) return rc;
        // `seen` advances only on a match, since the && skips it otherwise. For types A, B, A and
        // n = 1, position 0 raises `seen` to 1, position 1 is passed over and position 2 is
        // returned. A negative `n` matches nothing and ends as absent.
        if (same && seen++ == n) {
            *index = i;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

uint32_t UASubjDirAttrs::InsertChecked(int32_t index, IQmkInterface* attr) {
    // An index equal to the count is allowed and appends; RemoveAttribute refuses it. With three
    // elements, 3 is a valid place to insert but not to remove.
    if (index < 0 || index > ElementCount() || attr == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> value;
    if (value.Query(attr, QMK_IID_IASN1Type) != QMK_OK) return QMK_E_INVALIDARG;
    // Having the right interface is not enough: the object must be this library's UAAttribute, or
    // AttributeAt would later return null for it.
    if (dynamic_cast<UAAttribute*>(value.Get()) == nullptr) return QMK_E_INVALIDARG;
    return Insert(value.Get(), index);
}

uint32_t UASubjDirAttrs::AddAttribute(IQmkInterface* attr) {
    return InsertChecked(ElementCount(), attr);
}

uint32_t UASubjDirAttrs::InsertAttribute(int32_t index, IQmkInterface* attr) {
    return InsertChecked(index, attr);
}

uint32_t UASubjDirAttrs::RemoveAttribute(int32_t index) {
    if (index < 0 || index >= ElementCount()) return QMK_E_INVALIDARG;
    return Remove(index);
}

uint32_t UASubjDirAttrs::RemoveAll() {
    return Clear();
}

// The seven groups of the national attributes forward with their OID.
#define QMK_DIR_ATTR_GROUP(n, oid)                                    \
    uint32_t UASubjDirAttrs::HasDirAttr##n(int32_t* present) {        \
        return HasAttribute(oid, present);                            \
    }                                                                 \
    uint32_t UASubjDirAttrs::GetDirAttr##n(qmk_wchar_t* out) {        \
        return GetAttributeString(oid, out);                          \
    }                                                                 \
    uint32_t UASubjDirAttrs::SetDirAttr##n(const qmk_wchar_t* text) { \
        return SetAttributeString(oid, text);                         \
    }                                                                 \
    uint32_t UASubjDirAttrs::RemoveDirAttr##n() {                     \
        return RemoveAttributeByType(oid);                            \
    }
// The group number is the digit after the 4 in the constant's name. The 14-character attribute has
// a limits row but no group, so its text is reached by OID through GetAttributeString and
// SetAttributeString.
QMK_DIR_ATTR_GROUP(2, kOidUA42Attr)
QMK_DIR_ATTR_GROUP(1, kOidUA41Attr)
QMK_DIR_ATTR_GROUP(3, kOidUA43Attr)
QMK_DIR_ATTR_GROUP(4, kOidUA44Attr)
QMK_DIR_ATTR_GROUP(5, kOidUA45Attr)
QMK_DIR_ATTR_GROUP(6, kOidUA46Attr)
QMK_DIR_ATTR_GROUP(7, kOidUA47Attr)
#undef QMK_DIR_ATTR_GROUP

uint32_t UASubjDirAttrs::HasAttribute(const char* oid, int32_t* present) {
    // An absent attribute is a success with 0; only a null argument or an attribute whose type
    // cannot be read gives an error, and then `*present` is not written.
    if (present == nullptr) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = CountAttributesOfType(oid, &count);
    if (rc != QMK_OK) return rc;
    *present = count > 0 ? 1 : 0;
    return QMK_OK;
}

uint32_t UASubjDirAttrs::HasAttributes(int32_t count, const char** oids, int32_t* presents) {
    if (count < 0 || (count > 0 && (oids == nullptr || presents == nullptr))) {
        return QMK_E_INVALIDARG;
    }
    // The first failure stops the loop: the entries before it are filled in, the rest are
    // untouched.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t rc = HasAttribute(oids[i], &presents[i]);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

// The caller's buffer has no size argument, so it must hold the row's max characters and a NUL,
// for example 33 units for a 0..32 attribute. Nothing is written to it until every check has
// passed.
uint32_t UASubjDirAttrs::GetAttributeString(const char* oid, qmk_wchar_t* out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    int32_t code = 0;
    const TextLimits* limits = nullptr;
    uint32_t rc = LimitsOfOID(oid, &code, &limits);
    if (rc != QMK_OK) return rc;
    List list(*this);
    Ref<IASN1String> value;
    rc = typed_attributes::TypedValue(list, code, false, value.Out());
    if (rc != QMK_OK) return rc;
    int32_t size = 0;
    rc = value->GetValue(nullptr, &size);
    if (rc != QMK_OK) return rc;
    // `size` includes the NUL. It is tested for at least 1 first, because subtracting 1 from a
    // size_t zero would wrap to a huge length.
    if (size < 1 || !WithinLimits(*limits, static_cast<size_t>(size) - 1)) {
        return QMK_E_ENCODING;
    }
    std::u16string text(static_cast<size_t>(size), u'\0');
    rc = value->GetValue(text.data(), &size);
    if (rc != QMK_OK) return rc;
    text.resize(static_cast<size_t>(size) - 1);
    if (limits->transliterated) {
        // The limits above were applied to the stored Latin text; this call applies max again to
        // the Ukrainian result, which is what goes into the caller's buffer.
        rc = TransliterateWide(frame::kTableLatinToUkrainian, text, limits->max, QMK_E_ENCODING,
                               &text);
        if (rc != QMK_OK) return rc;
    }
    // At most max characters and the NUL: the room the caller has.
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(qmk_wchar_t));
    return QMK_OK;
}

// Unlike the single getter, this one reports success even when an attribute is absent or malformed
// and gives an empty text for it. Since an empty value is valid where min is 0, HasAttribute is
// the way to tell the two apart.
uint32_t UASubjDirAttrs::GetAttributeStrings(int32_t count, const char** oids, qmk_wchar_t** outs) {
    if (count <= 0 || oids == nullptr || outs == nullptr) return QMK_OK;
    for (int32_t i = 0; i < count; ++i) {
        if (outs[i] == nullptr) continue;
        if (GetAttributeString(oids[i], outs[i]) != QMK_OK) outs[i][0] = 0;
    }
    return QMK_OK;
}

uint32_t UASubjDirAttrs::SetAttributeString(const char* oid, const qmk_wchar_t* text) {
    int32_t code = 0;
    const TextLimits* limits = nullptr;
    uint32_t rc = LimitsOfOID(oid, &code, &limits);
    if (rc != QMK_OK) return rc;
    // This must come before the string is built, as constructing it from a null pointer is
    // undefined.
    if (text == nullptr) return QMK_E_INVALIDARG;
    std::u16string stored(text);
    if (!WithinLimits(*limits, stored.size())) return QMK_E_INVALIDARG;
    if (limits->transliterated) {
        // The length is checked on both sides of the conversion. Ten characters pass the 0..10
        // check, but if their Latin form takes 12, it measures 13 with the NUL, exceeds 11 and is
        // refused.
        rc = TransliterateWide(frame::kTableUkrainianToLatin, stored, limits->max, QMK_E_INVALIDARG,
                               &stored);
        if (rc != QMK_OK) return rc;
    }
    int32_t count = 0;
    rc = CountAttributesOfType(oid, &count);
    if (rc != QMK_OK) return rc;
    // These attributes are single-valued, so with duplicates there is no telling which one to set;
    // none or one is accepted.
    if (count > 1) return QMK_E_ENCODING;
    // The value is made whole before the list is touched, so a text the
    // string refuses leaves the list as it was.
    Ref<IASN1Type> value;
    int32_t iid = 0;
    rc = AttributeRegistry().CreateValueByCode(code, value.Out(), &iid);
    Ref<IASN1String> string;
    // The interface id comes from the registry, but the result is used as an IASN1String. A code
    // added to kTextLimits therefore needs a registered value whose id answers with that
    // interface.
    if (rc == QMK_OK) rc = string.Query(value.Get(), iid);
    if (rc == QMK_OK) rc = string->SetValue(stored.c_str());
    if (rc != QMK_OK) return rc;
    List list(*this);
    return typed_attributes::SetTypedValue(list, code, value.Get());
}

uint32_t UASubjDirAttrs::SetAttributeStrings(int32_t count, const char** oids,
                                             const qmk_wchar_t** texts) {
    if (count < 0 || (count > 0 && (oids == nullptr || texts == nullptr))) {
        return QMK_E_INVALIDARG;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A null text means leave this attribute alone, not remove it.
        if (texts[i] == nullptr) continue;
        uint32_t rc = SetAttributeString(oids[i], texts[i]);
        // Texts stored before the failing one stay in the list; nothing is rolled back.
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

uint32_t UASubjDirAttrs::RemoveAttributeByType(const char* oid) {
    int32_t count = 0;
    uint32_t rc = CountAttributesOfType(oid, &count);
    if (rc != QMK_OK) return rc;
    if (count > 1) return QMK_E_ENCODING;
    int32_t index = 0;
    // With a count of 0 this search returns QMK_E_ABSENT, so removing an attribute that is not
    // there is an error. With exactly one, index 0 among its type is the one to remove.
    rc = FindAttribute(oid, 0, &index);
    return rc != QMK_OK ? rc : RemoveAttribute(index);
}

uint32_t UASubjDirAttrs::RemoveAttributesByType(int32_t count, const char** oids) {
    if (count < 0 || (count > 0 && oids == nullptr)) return QMK_E_INVALIDARG;
    // An absent attribute also stops the loop, and earlier removals stand. Naming the same OID
    // twice therefore fails on the second pass, after the first has removed it.
    for (int32_t i = 0; i < count; ++i) {
        uint32_t rc = RemoveAttributeByType(oids[i]);
        if (rc != QMK_OK) return rc;
    }
    return QMK_OK;
}

}  // namespace qmk::national
