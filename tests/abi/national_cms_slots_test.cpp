// The national CMS interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_cms.h"

namespace qmk::test {
namespace {

// The numbers are zero-based positions and run from 0 to 13 without a gap, so a method inserted in
// the middle would shift the number of each one after it. AddRef takes slot 0 and QueryInterface
// slot 2, whereas standard COM IUnknown puts QueryInterface first.
TEST(SlotTable, IUAContentInfo) {
    // Related methods are not adjacent: Encode is 3 but Encode64 is 9, and SetContentFromType is 8
    // but its Ex form is 11. Grouping them by name would change the numbers.
    const SlotRow rows[] = {
        QMK_SLOT(IUAContentInfo, AddRef, 0),
        QMK_SLOT(IUAContentInfo, Release, 1),
        QMK_SLOT(IUAContentInfo, QueryInterface, 2),
        QMK_SLOT(IUAContentInfo, Encode, 3),
        QMK_SLOT(IUAContentInfo, Decode, 4),
        QMK_SLOT(IUAContentInfo, GetContentType, 5),
        QMK_SLOT(IUAContentInfo, SetContentType, 6),
        QMK_SLOT(IUAContentInfo, GetContentAs, 7),
        QMK_SLOT(IUAContentInfo, SetContentFromType, 8),
        QMK_SLOT(IUAContentInfo, Encode64, 9),
        QMK_SLOT(IUAContentInfo, Decode64, 10),
        QMK_SLOT(IUAContentInfo, SetContentFromTypeEx, 11),
        QMK_SLOT(IUAContentInfo, SetContentStreamLength, 12),
        QMK_SLOT(IUAContentInfo, DecodeToContent, 13),
    };
    ExpectSlots(rows);
}

// Slots 0 to 4 match the IUAContentInfo rows; the two tables part at 5, GetData here and
// GetContentType there.
TEST(SlotTable, IUASimpleData) {
    const SlotRow rows[] = {
        QMK_SLOT(IUASimpleData, AddRef, 0),  QMK_SLOT(IUASimpleData, Release, 1),
        QMK_SLOT(IUASimpleData, QueryInterface, 2), QMK_SLOT(IUASimpleData, Encode, 3),
        QMK_SLOT(IUASimpleData, Decode, 4),  QMK_SLOT(IUASimpleData, GetData, 5),
        QMK_SLOT(IUASimpleData, SetData, 6),
    };
    ExpectSlots(rows);
}

// Slot 3 is ParseHeader, not Encode as in the two tables above.
TEST(SlotTable, IUAGenericData) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAGenericData, AddRef, 0),
        QMK_SLOT(IUAGenericData, Release, 1),
        QMK_SLOT(IUAGenericData, QueryInterface, 2),
        QMK_SLOT(IUAGenericData, ParseHeader, 3),
    };
    ExpectSlots(rows);
}

// Each getter sits just before its setter, 3 and 4 for the issuer text, 5 and 6 for the serial.
TEST(SlotTable, IUAIssuerAndSerial) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAIssuerAndSerial, AddRef, 0),
        QMK_SLOT(IUAIssuerAndSerial, Release, 1),
        QMK_SLOT(IUAIssuerAndSerial, QueryInterface, 2),
        QMK_SLOT(IUAIssuerAndSerial, GetIssuerText, 3),
        QMK_SLOT(IUAIssuerAndSerial, SetIssuerText, 4),
        QMK_SLOT(IUAIssuerAndSerial, GetSerial, 5),
        QMK_SLOT(IUAIssuerAndSerial, SetSerial, 6),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
