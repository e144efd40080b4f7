// The interfaces of the private-key usage period, the qualified statements
// and the subject directory attributes against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_ext.h"

namespace qmk::test {
namespace {

// The three base methods take slots 0 to 2 with AddRef first, unlike COM's IUnknown, which starts
// with QueryInterface. The interface's own methods start at 3.
TEST(SlotTable, IUAKeyUsagePeriod) {
    // A slot is a method's position in the virtual table, counted from 0. Callers built against
    // the table call by position, so inserting or moving a method in the middle shifts those after
    // it and breaks such callers even though the source still compiles.
    const SlotRow rows[] = {
        QMK_SLOT(IUAKeyUsagePeriod, AddRef, 0),
        QMK_SLOT(IUAKeyUsagePeriod, Release, 1),
        QMK_SLOT(IUAKeyUsagePeriod, QueryInterface, 2),
        QMK_SLOT(IUAKeyUsagePeriod, Get, 3),
        QMK_SLOT(IUAKeyUsagePeriod, Set, 4),
    };
    // The array is passed whole, so a new row needs no count to be updated here.
    ExpectSlots(rows);
}

// The rows stand two to a line and are read left to right, with the interface's own methods in
// slots 3 to 7. The getter is GetInfoAs while the setter is plain SetInfo, so the names don't pair
// exactly.
TEST(SlotTable, IUAQCStatement) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAQCStatement, AddRef, 0),         QMK_SLOT(IUAQCStatement, Release, 1),
        QMK_SLOT(IUAQCStatement, QueryInterface, 2), QMK_SLOT(IUAQCStatement, GetStatementID, 3),
        QMK_SLOT(IUAQCStatement, SetStatementID, 4), QMK_SLOT(IUAQCStatement, GetInfoAs, 5),
        QMK_SLOT(IUAQCStatement, SetInfo, 6),        QMK_SLOT(IUAQCStatement, RemoveInfo, 7),
    };
    ExpectSlots(rows);
}

// The layout is the same as for IUAKeyUsagePeriod, with Get in 3 and Set in 4. The interfaces are
// still separate types, so each needs its own table and a mismatch is reported under its own test
// name.
TEST(SlotTable, IUAMonetaryValue) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAMonetaryValue, AddRef, 0),
        QMK_SLOT(IUAMonetaryValue, Release, 1),
        QMK_SLOT(IUAMonetaryValue, QueryInterface, 2),
        QMK_SLOT(IUAMonetaryValue, Get, 3),
        QMK_SLOT(IUAMonetaryValue, Set, 4),
    };
    ExpectSlots(rows);
}

// This is another five-slot table with a single Get and Set pair. A later method would have to go
// to slot 5 to leave these positions alone.
TEST(SlotTable, IUAQualifiedType) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAQualifiedType, AddRef, 0),
        QMK_SLOT(IUAQualifiedType, Release, 1),
        QMK_SLOT(IUAQualifiedType, QueryInterface, 2),
        QMK_SLOT(IUAQualifiedType, Get, 3),
        QMK_SLOT(IUAQualifiedType, Set, 4),
    };
    ExpectSlots(rows);
}

// After GetCount in slot 3 the methods come in groups, one group for each kind of statement. Kinds
// with no value to read have three slots, Has, Add and Remove (Qualified, Compliance, SSCD). Kinds
// with a value have four, Has, Get, Set and Remove (LimitValue, Type, Semantics). That gives 3 + 1
// + 3 * 3 + 3 * 4 = 25 slots, 0 to 24.
TEST(SlotTable, IUAQCStatements) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAQCStatements, AddRef, 0),
        QMK_SLOT(IUAQCStatements, Release, 1),
        QMK_SLOT(IUAQCStatements, QueryInterface, 2),
        QMK_SLOT(IUAQCStatements, GetCount, 3),
        QMK_SLOT(IUAQCStatements, HasQualified, 4),
        QMK_SLOT(IUAQCStatements, AddQualified, 5),
        QMK_SLOT(IUAQCStatements, RemoveQualified, 6),
        QMK_SLOT(IUAQCStatements, HasLimitValue, 7),
        QMK_SLOT(IUAQCStatements, GetLimitValue, 8),
        QMK_SLOT(IUAQCStatements, SetLimitValue, 9),
        QMK_SLOT(IUAQCStatements, RemoveLimitValue, 10),
        QMK_SLOT(IUAQCStatements, HasCompliance, 11),
        QMK_SLOT(IUAQCStatements, AddCompliance, 12),
        QMK_SLOT(IUAQCStatements, RemoveCompliance, 13),
        QMK_SLOT(IUAQCStatements, HasSSCD, 14),
        QMK_SLOT(IUAQCStatements, AddSSCD, 15),
        QMK_SLOT(IUAQCStatements, RemoveSSCD, 16),
        QMK_SLOT(IUAQCStatements, HasType, 17),
        QMK_SLOT(IUAQCStatements, GetType, 18),
        QMK_SLOT(IUAQCStatements, SetType, 19),
        QMK_SLOT(IUAQCStatements, RemoveType, 20),
        QMK_SLOT(IUAQCStatements, HasSemantics, 21),
        QMK_SLOT(IUAQCStatements, GetSemantics, 22),
        QMK_SLOT(IUAQCStatements, SetSemantics, 23),
        QMK_SLOT(IUAQCStatements, RemoveSemantics, 24),
    };
    ExpectSlots(rows);
}

// Slots 3 and 4 encode and decode, 5 to 16 work on the list in general, 17 to 44 hold seven groups
// of four, and 45 to 52 take the attribute's OID as text.
TEST(SlotTable, IUASubjDirAttrs) {
    // The DirAttr2 group comes before the DirAttr1 group, so Has is in 17 for 2 and in 21 for 1.
    // From 3 on, group n starts at 17 + 4 * (n - 1), for example 25 for 3 and 41 for 7. Sorting
    // the groups by number would swap eight slots.
    const SlotRow rows[] = {
        QMK_SLOT(IUASubjDirAttrs, AddRef, 0),
        QMK_SLOT(IUASubjDirAttrs, Release, 1),
        QMK_SLOT(IUASubjDirAttrs, QueryInterface, 2),
        QMK_SLOT(IUASubjDirAttrs, Encode, 3),
        QMK_SLOT(IUASubjDirAttrs, Decode, 4),
        QMK_SLOT(IUASubjDirAttrs, GetCount, 5),
        QMK_SLOT(IUASubjDirAttrs, GetAttribute, 6),
        QMK_SLOT(IUASubjDirAttrs, GetAttributeByCode, 7),
        QMK_SLOT(IUASubjDirAttrs, GetAttributeByType, 8),
        QMK_SLOT(IUASubjDirAttrs, CountAttributesOfCode, 9),
        QMK_SLOT(IUASubjDirAttrs, CountAttributesOfType, 10),
        QMK_SLOT(IUASubjDirAttrs, FindAttributeByCode, 11),
        QMK_SLOT(IUASubjDirAttrs, FindAttribute, 12),
        QMK_SLOT(IUASubjDirAttrs, AddAttribute, 13),
        QMK_SLOT(IUASubjDirAttrs, InsertAttribute, 14),
        QMK_SLOT(IUASubjDirAttrs, RemoveAttribute, 15),
        QMK_SLOT(IUASubjDirAttrs, RemoveAll, 16),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr2, 17),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr2, 18),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr2, 19),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr2, 20),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr1, 21),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr1, 22),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr1, 23),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr1, 24),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr3, 25),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr3, 26),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr3, 27),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr3, 28),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr4, 29),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr4, 30),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr4, 31),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr4, 32),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr5, 33),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr5, 34),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr5, 35),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr5, 36),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr6, 37),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr6, 38),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr6, 39),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr6, 40),
        QMK_SLOT(IUASubjDirAttrs, HasDirAttr7, 41),
        QMK_SLOT(IUASubjDirAttrs, GetDirAttr7, 42),
        QMK_SLOT(IUASubjDirAttrs, SetDirAttr7, 43),
        QMK_SLOT(IUASubjDirAttrs, RemoveDirAttr7, 44),
        QMK_SLOT(IUASubjDirAttrs, HasAttribute, 45),
        QMK_SLOT(IUASubjDirAttrs, HasAttributes, 46),
        QMK_SLOT(IUASubjDirAttrs, GetAttributeString, 47),
        QMK_SLOT(IUASubjDirAttrs, GetAttributeStrings, 48),
        QMK_SLOT(IUASubjDirAttrs, SetAttributeString, 49),
        QMK_SLOT(IUASubjDirAttrs, SetAttributeStrings, 50),
        QMK_SLOT(IUASubjDirAttrs, RemoveAttributeByType, 51),
        QMK_SLOT(IUASubjDirAttrs, RemoveAttributesByType, 52),
    };
    // The last row is slot 52, so the table covers 53 methods with no gap.
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
