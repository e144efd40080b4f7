// Type registries: a fixed table that maps a 16-bit type code to an object
// identifier, the creation function of the value class and the interface
// id under which the value is handed out. The extension-type registry below
// is one; the attribute-type registry is another table over the same
// TypeRegistry.
//
// The rows are constant data. A row whose value class is not available has a
// null creation function: its lookups work, creating its value gives 4.
#ifndef QMK_NATIONAL_CERTS_EXTENSION_REGISTRY_H
#define QMK_NATIONAL_CERTS_EXTENSION_REGISTRY_H

#include <cstdint>
#include <span>

#include "frame/ref.h"
#include "qmk/asn1_type.h"
#include "qmk/national_ext_registry.h"
#include "qmk/types.h"
#include "structures/oids.h"

namespace qmk::national {

// One registry row, 32 bytes in this field order.
struct TypeRow {
    const char* oid;           // dotted text
    int32_t code;              // 0x11xx attributes, 0x12xx extensions
    QmkCreateFunction create;  // null while the class is not built
    int32_t valueIid;          // interface the value is handed out as
};
static_assert(sizeof(TypeRow) == 32, "registry rows are 32 bytes");

// Lookups over one table, searched linearly from the first row; the first
// match wins. OIDs compare as exact text.
class TypeRegistry {
public:
    constexpr explicit TypeRegistry(std::span<const TypeRow> rows) : rows_(rows) {}

    std::span<const TypeRow> Rows() const noexcept { return rows_; }
    // The first row of `code`, or null.
    const TypeRow* RowByCode(int32_t code) const noexcept;
    // The first row whose OID is `oid`, or null (also for a null oid).
    const TypeRow* RowByOID(const char* oid) const noexcept;

    bool IsKnownOID(const char* oid) const noexcept { return RowByOID(oid) != nullptr; }
    // The row of the identifier that `read(char* buf, int32_t* size)` writes,
    // or null, also when the text is longer than any identifier the runtime
    // holds (no row has one). `*rc` is the reading code.
    template <class Read>
    const TypeRow* RowOfText(Read read, uint32_t* rc) const {
        char oid[kIdentifierTextSize];
        int32_t size = sizeof oid;
        *rc = read(oid, &size);
        if (*rc == QMK_E_SIZE) {
            *rc = QMK_OK;
            return nullptr;
        }
        return *rc == QMK_OK ? RowByOID(oid) : nullptr;
    }
    // 0 and the first matching row's code; 2 when none.
    uint32_t CodeByOID(const char* oid, int32_t* code) const;
    // 0 and `*size` = text length + 1; with `buf`, `*size` is its capacity
    // on entry and the text and NUL are copied (260, nothing written, when
    // they do not fit). 2 for a code without a row.
    uint32_t OIDByCode(int32_t code, char* buf, int32_t* size) const;
    // 0, a new empty value object of the row's class (its IASN1Type, one
    // reference) and the row's interface id; 2 for a code without a row, 4
    // while the row has no creation function, else the creation code.
    uint32_t CreateValueByCode(int32_t code, IASN1Type** value, int32_t* iid) const;
    // 0 and a new object made by `create`, asked as `iid` (held as `Held`)
    // and named with the row's OID by `name(object, oid)`, in `*out`; 2 for
    // a null `out` or a code without a row, else the creation or naming code.
    template <class Held, class Out, class Name>
    uint32_t CreateNamedByCode(int32_t code, QmkCreateFunction create, int32_t iid, Name name,
                               Out** out) const {
        if (out == nullptr) return QMK_E_INVALIDARG;
        *out = nullptr;
        const TypeRow* row = RowByCode(code);
        if (row == nullptr) return QMK_E_INVALIDARG;
        Ref<Held> object;
        uint32_t rc = object.Create(create, iid);
        if (rc == QMK_OK) rc = name(object.Get(), row->oid);
        if (rc != QMK_OK) return rc;
        *out = object.Detach();
        return QMK_OK;
    }

private:
    std::span<const TypeRow> rows_;
};

// Number of rows of the extension-type table.
constexpr size_t kExtensionTypeCount = 26;

// The extension-type table; its lookups are TypeRegistry's.
const TypeRegistry& ExtensionRegistry();

// 0 and a new UAExtension with the row's extnID, critical absent and an
// empty extnValue, as IUAExtension; 2 for a code without a row, else the
// creation or setter code.
uint32_t CreateExtensionByCode(int32_t code, IUAExtension** out);

}  // namespace qmk::national

#endif
