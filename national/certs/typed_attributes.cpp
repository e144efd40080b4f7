/*
 * Finds, reads, replaces and removes attributes by registry code in a list that itself knows only
 * type OIDs. OIDOfCode translates the code, CountOfCode and FindOfCode hand the OID to the list,
 * and the other operations build on these two. Where one attribute is expected they count first,
 * to tell none, one and several apart, and then work by index. No index is kept between calls,
 * because adding or removing may shift it.
 */
#include "national/certs/typed_attributes.h"

#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "structures/oids.h"

namespace qmk::national::typed_attributes {

namespace {

// The registry OID of `code` into oid[kIdentifierTextSize]; 2 without a row.
uint32_t OIDOfCode(int32_t code, char* oid) {
    int32_t size = kIdentifierTextSize;
    return AttributeRegistry().OIDByCode(code, oid, &size);
}

}  // namespace

uint32_t CountOfCode(AttributeListView& list, int32_t code, int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    char oid[kIdentifierTextSize];
    uint32_t rc = OIDOfCode(code, oid);
    return rc != QMK_OK ? rc : list.CountOfType(oid, count);
}

uint32_t FindOfCode(AttributeListView& list, int32_t code, int32_t n, int32_t* index) {
    char oid[kIdentifierTextSize];
    uint32_t rc = OIDOfCode(code, oid);
    return rc != QMK_OK ? rc : list.FindOfType(oid, n, index);
}

uint32_t AttributeOfCode(AttributeListView& list, int32_t code, int32_t n, IUAAttribute** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    int32_t index = 0;
    // The number n selects among the attributes of this type, 0 being the first, whereas index is
    // the place in the whole list that AttributeAt and Remove expect.
    uint32_t rc = FindOfCode(list, code, n, &index);
    return rc != QMK_OK ? rc : list.AttributeAt(index, out);
}

uint32_t SingleAttribute(AttributeListView& list, int32_t code, bool first, IUAAttribute** out) {
    int32_t count = 0;
    uint32_t rc = CountOfCode(list, code, &count);
    if (rc != QMK_OK) return rc;
    if (count == 0) return QMK_E_ABSENT;
    if (count > 1 && !first) return QMK_E_ENCODING;
    // Held locally until the value count has been checked, so *out is written only on success.
    Ref<IUAAttribute> attribute;
    rc = AttributeOfCode(list, code, 0, attribute.Out());
    int32_t values = 0;
    if (rc == QMK_OK) rc = attribute->GetValueCount(&values);
    if (rc != QMK_OK) return rc;
    // This applies with `first` set too: if the first attribute has two values the call fails, and
    // later ones are not tried.
    if (values != 1) return QMK_E_ENCODING;
    *out = attribute.Detach();
    return QMK_OK;
}

uint32_t TypedValue(AttributeListView& list, int32_t code, bool first, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    Ref<IUAAttribute> attribute;
    uint32_t rc = SingleAttribute(list, code, first, attribute.Out());
    // SingleAttribute has made sure that there is exactly one value, so index 0 is the whole
    // content.
    return rc != QMK_OK ? rc : attribute->GetValueAt(0, out);
}

uint32_t SetTypedValue(AttributeListView& list, int32_t code, IQmkInterface* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = CountOfCode(list, code, &count);
    if (rc != QMK_OK) return rc;
    // Several are refused before anything changes, since replacing the value of one would leave
    // the others with differing values.
    if (count > 1) return QMK_E_ENCODING;
    Ref<IUAAttribute> attribute;
    if (count == 1) {
        rc = AttributeOfCode(list, code, 0, attribute.Out());
        // An attribute already in the list is given the new value and is not added again, which
        // would make it a duplicate.
        return rc != QMK_OK ? rc : ReplaceValues(*attribute.Get(), value);
    }
    // A new attribute enters the list only once it holds its value.
    rc = CreateAttributeByCode(code, attribute.Out());
    if (rc == QMK_OK) rc = attribute->AddValue(value);
    return rc != QMK_OK ? rc : list.Add(attribute.Get());
}

uint32_t RemoveTyped(AttributeListView& list, int32_t code) {
    int32_t count = 0;
    uint32_t rc = CountOfCode(list, code, &count);
    if (rc != QMK_OK) return rc;
    if (count > 1) return QMK_E_ENCODING;
    int32_t index = 0;
    // A count of zero is not tested above; this search then fails, and its code tells the caller
    // that nothing is held.
    rc = FindOfCode(list, code, 0, &index);
    return rc != QMK_OK ? rc : list.Remove(index);
}

// Several attributes also give 1, so a positive answer does not promise that RemoveTyped, or
// TypedValue without `first`, will succeed.
uint32_t HasTyped(AttributeListView& list, int32_t code, int32_t* present) {
    if (present == nullptr) return QMK_E_INVALIDARG;
    int32_t count = 0;
    uint32_t rc = CountOfCode(list, code, &count);
    if (rc != QMK_OK) return rc;
    *present = count > 0 ? 1 : 0;
    return QMK_OK;
}

}  // namespace qmk::national::typed_attributes
