// The PKCS #12 file's interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_pfx.h"

namespace qmk::test {
namespace {

// Three tests pin the order in which the methods of the key store interfaces are laid out. Each
// lists one interface's methods with a fixed slot number through QMK_SLOT and hands the array to
// ExpectSlots. They share no state and can run in any order. The numbers are the contract: when a
// method is inserted or moved, the interface has to give way, not the rows.
TEST(SlotTable, IUASafeBag) {
    // The rows run from 3 to 14 without a gap; slots 0 to 2 are not listed.
    const SlotRow rows[] = {
        QMK_SLOT(IUASafeBag, GetBagId, 3),           QMK_SLOT(IUASafeBag, SetBagId, 4),
        QMK_SLOT(IUASafeBag, GetBagValueAs, 5),      QMK_SLOT(IUASafeBag, SetBagValue, 6),
        QMK_SLOT(IUASafeBag, GetAttributeCount, 7),  QMK_SLOT(IUASafeBag, GetAttribute, 8),
        QMK_SLOT(IUASafeBag, GetAttributeByOID, 9),  QMK_SLOT(IUASafeBag, CountAttributes, 10),
        QMK_SLOT(IUASafeBag, FindAttribute, 11),     QMK_SLOT(IUASafeBag, AddAttribute, 12),
        QMK_SLOT(IUASafeBag, RemoveAttribute, 13),   QMK_SLOT(IUASafeBag, RemoveAllAttributes, 14),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUASafeContents) {
    // Key bags, certificates and CRLs follow in runs, so a method added among the key bags would
    // also shift both later runs.
    const SlotRow rows[] = {
        QMK_SLOT(IUASafeContents, Encode, 3),
        QMK_SLOT(IUASafeContents, Decode, 4),
        QMK_SLOT(IUASafeContents, GetKeyBagCount, 5),
        QMK_SLOT(IUASafeContents, GetKeyBag, 6),
        QMK_SLOT(IUASafeContents, AddKeyBag, 7),
        QMK_SLOT(IUASafeContents, RemoveKeyBag, 8),
        QMK_SLOT(IUASafeContents, RemoveAllKeyBags, 9),
        QMK_SLOT(IUASafeContents, GetCertificateCount, 10),
        QMK_SLOT(IUASafeContents, GetCertificate, 11),
        QMK_SLOT(IUASafeContents, AddCertificate, 12),
        QMK_SLOT(IUASafeContents, RemoveCertificate, 13),
        QMK_SLOT(IUASafeContents, RemoveAllCertificates, 14),
        QMK_SLOT(IUASafeContents, GetCRLCount, 15),
        QMK_SLOT(IUASafeContents, GetCRL, 16),
        QMK_SLOT(IUASafeContents, AddCRL, 17),
        QMK_SLOT(IUASafeContents, RemoveCRL, 18),
        QMK_SLOT(IUASafeContents, RemoveAllCRLs, 19),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUAPFX) {
    // Data safes at 5 to 9 and encrypted safes at 10 to 14 keep the same order of operations, so
    // GetDataSafe at 6 pairs with GetEncryptedSafe at 11.
    const SlotRow rows[] = {
        QMK_SLOT(IUAPFX, Encode, 3),
        QMK_SLOT(IUAPFX, Decode, 4),
        QMK_SLOT(IUAPFX, GetDataSafeCount, 5),
        QMK_SLOT(IUAPFX, GetDataSafe, 6),
        QMK_SLOT(IUAPFX, AddDataSafe, 7),
        QMK_SLOT(IUAPFX, RemoveDataSafe, 8),
        QMK_SLOT(IUAPFX, RemoveAllDataSafes, 9),
        QMK_SLOT(IUAPFX, GetEncryptedSafeCount, 10),
        QMK_SLOT(IUAPFX, GetEncryptedSafe, 11),
        QMK_SLOT(IUAPFX, AddEncryptedSafe, 12),
        QMK_SLOT(IUAPFX, RemoveEncryptedSafe, 13),
        QMK_SLOT(IUAPFX, RemoveAllEncryptedSafes, 14),
        QMK_SLOT(IUAPFX, SetMac, 15),
        QMK_SLOT(IUAPFX, VerifyMac, 16),
        QMK_SLOT(IUAPFX, HasMac, 17),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
