// The class table: class id to creation function, for IQmkFormats
// CreateObject. The ids, their order and the creation functions are constant.
#ifndef QMK_FRAME_CLASS_TABLE_H
#define QMK_FRAME_CLASS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "qmk/types.h"

namespace qmk::frame {

struct ClassRow {
    int32_t classId;
    QmkCreateFunction create;  // null while the class is not built
};

constexpr size_t kClassCount = 70;

// The 70 rows in table order.
std::span<const ClassRow, kClassCount> ClassTable();

// Searches `rows` in order for `classId` (first match wins). No row, or a row
// without a creation function: 2 and `out` is not written. Otherwise
// CreateFromFactory(create, iid, out): 0 and one reference on the interface,
// 4 when nothing is created, a QmkException's code, or the new object's
// QueryInterface code (nothing left alive).
uint32_t CreateFromTable(std::span<const ClassRow> rows, int32_t classId, int32_t iid, void** out);

// CreateFromTable over the class table (IQmkFormats slot 10).
uint32_t CreateObject(int32_t classId, int32_t iid, void** out);

}  // namespace qmk::frame

#endif
