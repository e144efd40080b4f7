// One row per operation of a published slot table, checked against the slot
// the header's declaration order gives it.
#ifndef QMK_TESTS_ABI_SLOT_ROWS_H
#define QMK_TESTS_ABI_SLOT_ROWS_H

#include <gtest/gtest.h>

#include <cstddef>

#include "support/test_support.h"

namespace qmk::test {

struct SlotRow {
    const char* name;
    size_t slot;      // the published slot
    size_t declared;  // the slot of the header's declaration
};

template <size_t N>
void ExpectSlots(const SlotRow (&rows)[N]) {
    for (const SlotRow& row : rows) EXPECT_EQ(row.declared, row.slot) << row.name;
}

}  // namespace qmk::test

// {name, published slot, declared slot} of `Iface::Method`.
#define QMK_SLOT(Iface, Method, slot) \
    { #Method, slot, ::qmk::test::SlotOf(&Iface::Method) }

#endif
