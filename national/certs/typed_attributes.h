// The typed-attribute patterns of the national objects that keep national
// attributes in a list (signer infos, key containers): an attribute type
// taken by its registry code, held at most once with exactly one value.
//
//   class SignedList final : public AttributeListView { ... };  // the five list operations
//   SignedList view(*this);
//   rc = typed_attributes::SetTypedValue(view, QMK_ATTR_CONTENT_TYPE, value);
#ifndef QMK_NATIONAL_CERTS_TYPED_ATTRIBUTES_H
#define QMK_NATIONAL_CERTS_TYPED_ATTRIBUTES_H

#include <cstdint>

#include "qmk/national_attributes.h"

namespace qmk::national {

// One attribute list as the typed patterns use it.
class AttributeListView {
public:
    virtual uint32_t CountOfType(const char* oid, int32_t* count) = 0;
    virtual uint32_t FindOfType(const char* oid, int32_t n, int32_t* index) = 0;
    // The element at `index` as a national attribute (one reference).
    virtual uint32_t AttributeAt(int32_t index, IUAAttribute** out) = 0;
    virtual uint32_t Add(IQmkInterface* attribute) = 0;
    virtual uint32_t Remove(int32_t index) = 0;

protected:
    ~AttributeListView() = default;
};

namespace typed_attributes {

// The by-code forms: the code's registry OID (2 without a row), then the
// by-type operation.
uint32_t CountOfCode(AttributeListView& list, int32_t code, int32_t* count);
uint32_t FindOfCode(AttributeListView& list, int32_t code, int32_t n, int32_t* index);
uint32_t AttributeOfCode(AttributeListView& list, int32_t code, int32_t n, IUAAttribute** out);

// The only attribute of `code`: 11 when none, 259 when several (unless
// `first` takes the first of several), 259 unless it holds one value.
uint32_t SingleAttribute(AttributeListView& list, int32_t code, bool first, IUAAttribute** out);
// Its value as a new object of the registry class (the row's interface).
uint32_t TypedValue(AttributeListView& list, int32_t code, bool first, void** out);
// Its one value becomes the DER of `value` (the attribute is made and added
// when absent); 259 when several are held.
uint32_t SetTypedValue(AttributeListView& list, int32_t code, IQmkInterface* value);
// Removes the only attribute of `code`: 11 when none, 259 when several.
uint32_t RemoveTyped(AttributeListView& list, int32_t code);
// 0 and present 1 when the list holds an attribute of `code`.
uint32_t HasTyped(AttributeListView& list, int32_t code, int32_t* present);

}  // namespace typed_attributes

}  // namespace qmk::national

#endif
