/*
 * Reads and writes the entries of an alternative-name list as a type number plus narrow text. Both
 * directions go through a wide stack buffer of kExtTextUnits units: a read runs from the list
 * element through ReadGeneralName to the narrow copy, a write from the bounded widening through a
 * new X509GeneralName into the list. Appending is inserting at the current count, so both writes
 * share one set of checks.
 */
#include "national/certs/alt_name.h"

#include "asn1/string.h"
#include "frame/text.h"
#include "national/certs/ext_support.h"
#include "structures/x509/general_name.h"

namespace qmk::national {

uint32_t ReadGeneralName(structures::X509GeneralName& name, int32_t* type, qmk_wchar_t* buf,
                         size_t* length) {
    uint32_t rc = name.GetName(type, buf);
    if (rc != QMK_OK) return rc;
    // A string alternative knows its length, embedded NULs included; the
    // other forms end at their terminator.
    auto* string = dynamic_cast<asn1::ASN1String*>(name.Selected());
    *length = string != nullptr ? string->Length() : text::WideLength(buf);
    return QMK_OK;
}

UAAltName::UAAltName() {
    SetNewElementType(asn1::FactoryOf<structures::X509GeneralName>(), 0);
    SetMinCountOf(1);
}

uint32_t UAAltName::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

// With a null text just the type and length come back, so a caller can size its buffer first; text
// has no capacity argument of its own.
uint32_t UAAltName::GetName(int32_t index, int32_t* type, char* text, int32_t* length) {
    if (type == nullptr || length == nullptr) return QMK_E_INVALIDARG;
    // A null element and an element of another class both end as null here.
    auto* name = dynamic_cast<structures::X509GeneralName*>(ElementAt(index));
    if (name == nullptr) return QMK_E_INVALIDARG;
    qmk_wchar_t wide[kExtTextUnits];
    size_t units = 0;
    uint32_t rc = ReadGeneralName(*name, type, wide, &units);
    if (rc != QMK_OK) return rc;
    *length = static_cast<int32_t>(units);
    if (text != nullptr) WideToAnsiExact(wide, units, text);
    return QMK_OK;
}

uint32_t UAAltName::AddName(int32_t type, const char* text) {
    return InsertName(type, text, ElementCount());
}

uint32_t UAAltName::InsertName(int32_t type, const char* text, int32_t index) {
    // The count itself is a valid index and appends: with 2 names, 0 to 2 pass and 3 is refused.
    if (index < 0 || index > ElementCount()) return QMK_E_INVALIDARG;
    if (type == QMK_GENERAL_NAME_DIRECTORY_OBJECT) return QMK_E_INVALIDARG;
    qmk_wchar_t wide[kExtTextUnits];
    uint32_t rc = AnsiToWideBounded(text, wide);
    if (rc != QMK_OK) return rc;
    Ref<structures::X509GeneralName> name;
    rc = MakeObject(&name);
    if (rc == QMK_OK) rc = name->SetName(type, wide);
    // The list is touched only once the name has been set, so a refused text leaves it unchanged.
    return rc != QMK_OK ? rc : Insert(name->Value(), index);
}

}  // namespace qmk::national
