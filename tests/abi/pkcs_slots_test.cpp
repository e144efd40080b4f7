// The PKCS structure interfaces and the national password, hash and
// random-generator parameter interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_params.h"
#include "qmk/pkcs.h"

namespace qmk::test {
namespace {

// Each test compares slot numbers written by hand with the positions the compiler gives the same
// methods in the interface headers. A QMK_SLOT row stores the method name, the literal slot and
// what SlotOf reports for the member pointer; ExpectSlots then walks the array and compares the
// two numbers. The tests share no state and may run in any order. Every table here runs from 0 to
// its last row without a hole, so swapping two listed methods or inserting one between them fails.
// A method appended after the last row goes unnoticed until it gets a row of its own.
TEST(SlotTable, IPKCS8PrivateKeyInfo) {
    // The first three rows are AddRef, Release, QueryInterface, not the usual COM order that puts
    // QueryInterface first. The literals come from the published table, so a mismatch calls for
    // moving the declaration, not for editing the number here.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS8PrivateKeyInfo, AddRef, 0),
        QMK_SLOT(IPKCS8PrivateKeyInfo, Release, 1),
        QMK_SLOT(IPKCS8PrivateKeyInfo, QueryInterface, 2),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetPrivateKeyAlgorithm, 3),
        QMK_SLOT(IPKCS8PrivateKeyInfo, SetPrivateKeyAlgorithm, 4),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetPrivateKey, 5),
        QMK_SLOT(IPKCS8PrivateKeyInfo, SetPrivateKey, 6),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetAttributeCount, 7),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetAttribute, 8),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetAttributeByOID, 9),
        QMK_SLOT(IPKCS8PrivateKeyInfo, CountAttributes, 10),
        QMK_SLOT(IPKCS8PrivateKeyInfo, FindAttribute, 11),
        QMK_SLOT(IPKCS8PrivateKeyInfo, AddAttribute, 12),
        QMK_SLOT(IPKCS8PrivateKeyInfo, RemoveAttribute, 13),
        QMK_SLOT(IPKCS8PrivateKeyInfo, RemoveAllAttributes, 14),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetPrivateKeyInteger, 15),
        QMK_SLOT(IPKCS8PrivateKeyInfo, GetPrivateKeyOctets, 16),
    };
    // The comparison is a non-fatal EXPECT_EQ, so one run reports every wrong row. A virtual
    // inserted before GetPrivateKey, for example, makes that row compare 6 with 5, and all later
    // rows are off by one as well.
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS8EncPrivKeyInfo) {
    // SetEncryptionAlgorithmFactory comes last, at 7, after the two get/set pairs at 3-4 and 5-6.
    // Grouping it with SetEncryptionAlgorithm in the header would push the data pair to 6 and 7.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS8EncPrivKeyInfo, AddRef, 0),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, Release, 1),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, QueryInterface, 2),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, GetEncryptionAlgorithm, 3),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, SetEncryptionAlgorithm, 4),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, GetEncryptedData, 5),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, SetEncryptedData, 6),
        QMK_SLOT(IPKCS8EncPrivKeyInfo, SetEncryptionAlgorithmFactory, 7),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS5PBKDF2Params) {
    // Rows read left to right, then down, so the slots still ascend by one; keep that order when
    // adding a row, since a hole is easy to miss in two columns.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS5PBKDF2Params, AddRef, 0),         QMK_SLOT(IPKCS5PBKDF2Params, Release, 1),
        QMK_SLOT(IPKCS5PBKDF2Params, QueryInterface, 2), QMK_SLOT(IPKCS5PBKDF2Params, GetParams, 3),
        QMK_SLOT(IPKCS5PBKDF2Params, SetParams, 4),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS5PBES2Params) {
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS5PBES2Params, AddRef, 0),
        QMK_SLOT(IPKCS5PBES2Params, Release, 1),
        QMK_SLOT(IPKCS5PBES2Params, QueryInterface, 2),
        QMK_SLOT(IPKCS5PBES2Params, GetAlgorithms, 3),
        QMK_SLOT(IPKCS5PBES2Params, SetAlgorithms, 4),
    };
    // A failure message carries only the method name, because the macro stringizes Method and not
    // Iface. The test name is what tells this GetAlgorithms from a method of another interface.
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS12SafeBag) {
    // Slots 7 to 14 hold the same eight attribute methods, in the same order, as in
    // IPKCS8PrivateKeyInfo. A change to the order of that block in one header therefore needs a
    // check against both tables.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS12SafeBag, AddRef, 0),
        QMK_SLOT(IPKCS12SafeBag, Release, 1),
        QMK_SLOT(IPKCS12SafeBag, QueryInterface, 2),
        QMK_SLOT(IPKCS12SafeBag, GetBagId, 3),
        QMK_SLOT(IPKCS12SafeBag, SetBagId, 4),
        QMK_SLOT(IPKCS12SafeBag, GetBagValueAs, 5),
        QMK_SLOT(IPKCS12SafeBag, SetBagValue, 6),
        QMK_SLOT(IPKCS12SafeBag, GetAttributeCount, 7),
        QMK_SLOT(IPKCS12SafeBag, GetAttribute, 8),
        QMK_SLOT(IPKCS12SafeBag, GetAttributeByOID, 9),
        QMK_SLOT(IPKCS12SafeBag, CountAttributes, 10),
        QMK_SLOT(IPKCS12SafeBag, FindAttribute, 11),
        QMK_SLOT(IPKCS12SafeBag, AddAttribute, 12),
        QMK_SLOT(IPKCS12SafeBag, RemoveAttribute, 13),
        QMK_SLOT(IPKCS12SafeBag, RemoveAllAttributes, 14),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS12SafeContents) {
    // Two names differ by one letter: RemoveBagById is 9 and RemoveBagsById is 11, with
    // RemoveAllBags between them. Exchanging the two in the header would give 11 against 9 and 9
    // against 11.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS12SafeContents, AddRef, 0),
        QMK_SLOT(IPKCS12SafeContents, Release, 1),
        QMK_SLOT(IPKCS12SafeContents, QueryInterface, 2),
        QMK_SLOT(IPKCS12SafeContents, GetCount, 3),
        QMK_SLOT(IPKCS12SafeContents, CountBags, 4),
        QMK_SLOT(IPKCS12SafeContents, GetBag, 5),
        QMK_SLOT(IPKCS12SafeContents, GetBagById, 6),
        QMK_SLOT(IPKCS12SafeContents, AddBag, 7),
        QMK_SLOT(IPKCS12SafeContents, RemoveBag, 8),
        QMK_SLOT(IPKCS12SafeContents, RemoveBagById, 9),
        QMK_SLOT(IPKCS12SafeContents, RemoveAllBags, 10),
        QMK_SLOT(IPKCS12SafeContents, RemoveBagsById, 11),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS12MacData) {
    // After the three base slots each getter sits on an odd slot with its setter right behind it:
    // 3-4, 5-6 and 7-8.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS12MacData, AddRef, 0),         QMK_SLOT(IPKCS12MacData, Release, 1),
        QMK_SLOT(IPKCS12MacData, QueryInterface, 2), QMK_SLOT(IPKCS12MacData, GetMac, 3),
        QMK_SLOT(IPKCS12MacData, SetMac, 4),         QMK_SLOT(IPKCS12MacData, GetMacSalt, 5),
        QMK_SLOT(IPKCS12MacData, SetMacSalt, 6),     QMK_SLOT(IPKCS12MacData, GetIterations, 7),
        QMK_SLOT(IPKCS12MacData, SetIterations, 8),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS12PFX) {
    // Do not infer this order from the other tables. SetMacData at 15 precedes GetMacData at 16,
    // and EncodeAuthenticatedSafe at 6 separates GetContentInfoCount from CountContentInfos.
    // RemoveContentInfoByType at 12 and RemoveContentInfosByType at 14 are separate operations
    // with RemoveAllContentInfos between them.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS12PFX, AddRef, 0),
        QMK_SLOT(IPKCS12PFX, Release, 1),
        QMK_SLOT(IPKCS12PFX, QueryInterface, 2),
        QMK_SLOT(IPKCS12PFX, GetAuthSafeContentType, 3),
        QMK_SLOT(IPKCS12PFX, SetAuthSafeContentType, 4),
        QMK_SLOT(IPKCS12PFX, GetContentInfoCount, 5),
        QMK_SLOT(IPKCS12PFX, EncodeAuthenticatedSafe, 6),
        QMK_SLOT(IPKCS12PFX, CountContentInfos, 7),
        QMK_SLOT(IPKCS12PFX, GetContentInfo, 8),
        QMK_SLOT(IPKCS12PFX, GetContentInfoByType, 9),
        QMK_SLOT(IPKCS12PFX, AddContentInfo, 10),
        QMK_SLOT(IPKCS12PFX, RemoveContentInfo, 11),
        QMK_SLOT(IPKCS12PFX, RemoveContentInfoByType, 12),
        QMK_SLOT(IPKCS12PFX, RemoveAllContentInfos, 13),
        QMK_SLOT(IPKCS12PFX, RemoveContentInfosByType, 14),
        QMK_SLOT(IPKCS12PFX, SetMacData, 15),
        QMK_SLOT(IPKCS12PFX, GetMacData, 16),
        QMK_SLOT(IPKCS12PFX, HasMacData, 17),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IPKCS12PBEParams) {
    // The iteration pair is at 5-6 here but at 7-8 in IPKCS12MacData, so rows can't be copied
    // between the two tables without renumbering.
    const SlotRow rows[] = {
        QMK_SLOT(IPKCS12PBEParams, AddRef, 0),         QMK_SLOT(IPKCS12PBEParams, Release, 1),
        QMK_SLOT(IPKCS12PBEParams, QueryInterface, 2), QMK_SLOT(IPKCS12PBEParams, GetSalt, 3),
        QMK_SLOT(IPKCS12PBEParams, SetSalt, 4),        QMK_SLOT(IPKCS12PBEParams, GetIterations, 5),
        QMK_SLOT(IPKCS12PBEParams, SetIterations, 6),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUAGOST34311Params) {
    // IUAPRNGParams has the same method names at the same slots. A row that named the wrong one of
    // the two interfaces would still compare equal, so keep the interface in each row the same as
    // in the test name.
    const SlotRow rows[] = {
        QMK_SLOT(IUAGOST34311Params, AddRef, 0),
        QMK_SLOT(IUAGOST34311Params, Release, 1),
        QMK_SLOT(IUAGOST34311Params, QueryInterface, 2),
        QMK_SLOT(IUAGOST34311Params, Get, 3),
        QMK_SLOT(IUAGOST34311Params, Set, 4),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUAPRNGParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPRNGParams, AddRef, 0),
        QMK_SLOT(IUAPRNGParams, Release, 1),
        QMK_SLOT(IUAPRNGParams, QueryInterface, 2),
        QMK_SLOT(IUAPRNGParams, Get, 3),
        QMK_SLOT(IUAPRNGParams, Set, 4),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUAPBKDF2Params) {
    // There is one getter but two setters, SetGOST at 4 and SetDefaultPrf at 5, so the get/set
    // alternation of the neighbouring tables does not hold.
    const SlotRow rows[] = {
        QMK_SLOT(IUAPBKDF2Params, AddRef, 0),         QMK_SLOT(IUAPBKDF2Params, Release, 1),
        QMK_SLOT(IUAPBKDF2Params, QueryInterface, 2), QMK_SLOT(IUAPBKDF2Params, Get, 3),
        QMK_SLOT(IUAPBKDF2Params, SetGOST, 4),        QMK_SLOT(IUAPBKDF2Params, SetDefaultPrf, 5),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUAPBES2Params) {
    // GetEncryptionSchemeOID at 5 stands between the GOST pair at 3-4 and the 3DES pair at 6-7;
    // moving it to the end of the header would shift the 3DES pair down to 5 and 6.
    const SlotRow rows[] = {
        QMK_SLOT(IUAPBES2Params, AddRef, 0),
        QMK_SLOT(IUAPBES2Params, Release, 1),
        QMK_SLOT(IUAPBES2Params, QueryInterface, 2),
        QMK_SLOT(IUAPBES2Params, GetGOSTParams, 3),
        QMK_SLOT(IUAPBES2Params, SetGOSTParams, 4),
        QMK_SLOT(IUAPBES2Params, GetEncryptionSchemeOID, 5),
        QMK_SLOT(IUAPBES2Params, Get3DESParams, 6),
        QMK_SLOT(IUAPBES2Params, Set3DESParams, 7),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
