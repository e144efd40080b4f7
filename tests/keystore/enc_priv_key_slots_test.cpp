// The protected private key's interface against its published slot table.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_protect.h"

namespace qmk::test {
namespace {

// The numbers are literals so that a method inserted or moved in the interface fails here. Hosts
// call by position, so after such a change an already built host would reach the neighbouring
// operation. A method appended after SetMode needs a row with 13.
TEST(SlotTable, IUAEncPrivKeyInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAEncPrivKeyInfo, AddRef, 0),
        QMK_SLOT(IUAEncPrivKeyInfo, Release, 1),
        QMK_SLOT(IUAEncPrivKeyInfo, QueryInterface, 2),
        QMK_SLOT(IUAEncPrivKeyInfo, Encode, 3),
        QMK_SLOT(IUAEncPrivKeyInfo, Decode, 4),
        QMK_SLOT(IUAEncPrivKeyInfo, Encrypt, 5),
        QMK_SLOT(IUAEncPrivKeyInfo, Decrypt, 6),
        QMK_SLOT(IUAEncPrivKeyInfo, DecryptWithKey, 7),
        QMK_SLOT(IUAEncPrivKeyInfo, EncryptPBES2Raw, 8),
        QMK_SLOT(IUAEncPrivKeyInfo, DecryptPBES2Raw, 9),
        QMK_SLOT(IUAEncPrivKeyInfo, EncryptPKCS12Raw, 10),
        QMK_SLOT(IUAEncPrivKeyInfo, DecryptPKCS12Raw, 11),
        QMK_SLOT(IUAEncPrivKeyInfo, SetMode, 12),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
