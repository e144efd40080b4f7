// The password-encrypted data's interface against its published slot table.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_encrypted.h"

namespace qmk::test {
namespace {

// Pins the listed methods of IUAEncryptedData to their positions in the virtual table, since a
// caller built against the published interface reaches a method by its position and would run
// another one if a declaration moved.
TEST(SlotTable, IUAEncryptedData) {
    // The rows run from 3 to 23 without a gap. Inserting a method between them would shift those
    // behind it, so an addition belongs after slot 23, with a row of its own here.
    const SlotRow rows[] = {
        QMK_SLOT(IUAEncryptedData, Encode, 3),
        QMK_SLOT(IUAEncryptedData, Decode, 4),
        QMK_SLOT(IUAEncryptedData, InitEncryptPBES2, 5),
        QMK_SLOT(IUAEncryptedData, EncryptUpdate, 6),
        QMK_SLOT(IUAEncryptedData, EncryptFinal, 7),
        QMK_SLOT(IUAEncryptedData, InitDecryptPBES2, 8),
        QMK_SLOT(IUAEncryptedData, DecryptUpdate, 9),
        QMK_SLOT(IUAEncryptedData, DecryptFinal, 10),
        QMK_SLOT(IUAEncryptedData, GetContentType, 11),
        QMK_SLOT(IUAEncryptedData, SetContentType, 12),
        QMK_SLOT(IUAEncryptedData, HasEncryptedContent, 13),
        QMK_SLOT(IUAEncryptedData, GetEncryptedContent, 14),
        QMK_SLOT(IUAEncryptedData, SetEncryptedContent, 15),
        QMK_SLOT(IUAEncryptedData, AppendEncryptedContent, 16),
        QMK_SLOT(IUAEncryptedData, RemoveEncryptedContent, 17),
        QMK_SLOT(IUAEncryptedData, EncryptPBES2, 18),
        QMK_SLOT(IUAEncryptedData, DecryptWithPassword, 19),
        QMK_SLOT(IUAEncryptedData, EncryptPKCS12TripleDES, 20),
        QMK_SLOT(IUAEncryptedData, DecryptPKCS12TripleDES, 21),
        QMK_SLOT(IUAEncryptedData, EncryptPKCS12RC2_40, 22),
        QMK_SLOT(IUAEncryptedData, DecryptPKCS12RC2_40, 23),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
