// The attribute names of distinguished-name text: the 28-row table of the
// semicolon form (each type under its short name first, then its long name)
// and the 10-row short-name table of the formatted form.
#ifndef QMK_STRUCTURES_X509_ATTRIBUTE_NAMES_H
#define QMK_STRUCTURES_X509_ATTRIBUTE_NAMES_H

#include <cstdint>
#include <span>

#include "structures/oids.h"

namespace qmk::structures {

struct AttributeName {
    const char16_t* name;
    const char* oid;
    int32_t kind;  // the string kind a new value is written with
};

struct ShortName {
    const char* oid;
    const char16_t* name;
};

// The 28 rows in table order.
std::span<const AttributeName> AttributeNames();
// The first row whose name is exactly `name` (`length` units), or null.
const AttributeName* FindAttributeByName(const char16_t* name, size_t length);
// The first row whose object identifier is `oid` (its short name), or null.
const AttributeName* FindAttributeByOid(const char* oid);

// The 10 rows of the formatted form.
std::span<const ShortName> ShortNames();
// The short name of `oid` in the formatted form, or null.
const char16_t* FindShortName(const char* oid);

// True when `value` (`length` units) is one of the locality values whose
// names leave stateOrProvinceName out of the semicolon text.
bool IsSpecialLocality(const char16_t* value, size_t length);

}  // namespace qmk::structures

#endif
