// The private-key container's table, slot by slot, as a host built from the
// published slot numbers calls it.
#include "abi/slot_rows.h"
#include "qmk/national_keystore.h"

namespace qmk::test {
namespace {

// Slots 3 to 36 are covered without a gap, 34 rows in all. The slots follow the order in which the
// interface declares its methods, so inserting, removing or swapping a declaration shifts the ones
// after it. A host that calls by number would then reach another method with no compile error.
TEST(SlotTable, IUAPrivateKeyInfo) {
    // Each row ties one method name to a literal number, written out and not counted from its
    // position, so a reordered interface can't pass by matching a reordered list. Methods for one
    // attribute sit together as get, set, remove: 11, 12, 13 for the first key identifier and 31,
    // 32, 33 for the second.
    const SlotRow rows[] = {
        QMK_SLOT(IUAPrivateKeyInfo, Encode, 3),
        QMK_SLOT(IUAPrivateKeyInfo, Decode, 4),
        QMK_SLOT(IUAPrivateKeyInfo, GetKeyKinds, 5),
        QMK_SLOT(IUAPrivateKeyInfo, GetDSTUParams, 6),
        QMK_SLOT(IUAPrivateKeyInfo, GetDSTUPrivateKey, 7),
        QMK_SLOT(IUAPrivateKeyInfo, SetDSTUPrivateKey, 8),
        QMK_SLOT(IUAPrivateKeyInfo, GetRSAPrivateKey, 9),
        QMK_SLOT(IUAPrivateKeyInfo, SetRSAPrivateKey, 10),
        QMK_SLOT(IUAPrivateKeyInfo, GetKeyIDAttribute, 11),
        QMK_SLOT(IUAPrivateKeyInfo, SetKeyIDAttribute, 12),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveKeyIDAttribute, 13),
        QMK_SLOT(IUAPrivateKeyInfo, GetAttributeCount, 14),
        QMK_SLOT(IUAPrivateKeyInfo, GetAttribute, 15),
        QMK_SLOT(IUAPrivateKeyInfo, GetAttributeByCode, 16),
        QMK_SLOT(IUAPrivateKeyInfo, GetAttributeByType, 17),
        QMK_SLOT(IUAPrivateKeyInfo, CountAttributesOfCode, 18),
        QMK_SLOT(IUAPrivateKeyInfo, CountAttributesOfType, 19),
        QMK_SLOT(IUAPrivateKeyInfo, FindAttributeByCode, 20),
        QMK_SLOT(IUAPrivateKeyInfo, FindAttribute, 21),
        QMK_SLOT(IUAPrivateKeyInfo, AddAttribute, 22),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveAttribute, 23),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveAllAttributes, 24),
        QMK_SLOT(IUAPrivateKeyInfo, GetDSTUKeyAttribute, 25),
        QMK_SLOT(IUAPrivateKeyInfo, SetDSTUKeyAttribute, 26),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveDSTUKeyAttribute, 27),
        QMK_SLOT(IUAPrivateKeyInfo, GetECDHParams, 28),
        QMK_SLOT(IUAPrivateKeyInfo, SetECDHParams, 29),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveECDHParams, 30),
        QMK_SLOT(IUAPrivateKeyInfo, GetKeyIDAttribute2, 31),
        QMK_SLOT(IUAPrivateKeyInfo, SetKeyIDAttribute2, 32),
        QMK_SLOT(IUAPrivateKeyInfo, RemoveKeyIDAttribute2, 33),
        QMK_SLOT(IUAPrivateKeyInfo, GetPRNGParams, 34),
        QMK_SLOT(IUAPrivateKeyInfo, SetPRNGParams, 35),
        QMK_SLOT(IUAPrivateKeyInfo, RemovePRNGParams, 36),
    };
    // The whole array goes in one call, so a row added above is checked with no other change here.
    ExpectSlots(rows);
}

// Each extension lists only the slots it adds.
TEST(SlotTable, IUAPrivateKeyInfoExtensions) {
    // The numbers go on from 36 across four interfaces: 37 to 45, 46 to 51, 52 to 57 and 58 to 60.
    // Each interface starts where the one before it ends, so a method added to an earlier one
    // moves every slot of the later ones. New slots can only go after 60 without disturbing a
    // published number.
    const SlotRow rows[] = {
        QMK_SLOT(IUAPrivateKeyInfoEx, GetUserData, 37),
        QMK_SLOT(IUAPrivateKeyInfoEx, SetUserData, 38),
        QMK_SLOT(IUAPrivateKeyInfoEx, GetKeyIDAttribute3, 39),
        QMK_SLOT(IUAPrivateKeyInfoEx, SetKeyIDAttribute3, 40),
        QMK_SLOT(IUAPrivateKeyInfoEx, RemoveKeyIDAttribute3, 41),
        QMK_SLOT(IUAPrivateKeyInfoEx, SetKeyFormat, 42),
        QMK_SLOT(IUAPrivateKeyInfoEx, GetKeyBlockAttribute, 43),
        QMK_SLOT(IUAPrivateKeyInfoEx, SetKeyBlockAttribute, 44),
        QMK_SLOT(IUAPrivateKeyInfoEx, RemoveKeyBlockAttribute, 45),
        QMK_SLOT(IUAPrivateKeyInfoContainer, CountCachedKeys, 46),
        QMK_SLOT(IUAPrivateKeyInfoContainer, AddCachedKey, 47),
        QMK_SLOT(IUAPrivateKeyInfoContainer, GetCachedKey, 48),
        QMK_SLOT(IUAPrivateKeyInfoContainer, RemoveCachedKey, 49),
        QMK_SLOT(IUAPrivateKeyInfoContainer, RemoveAllCachedKeys, 50),
        QMK_SLOT(IUAPrivateKeyInfoContainer, GetCertificateStore, 51),
        QMK_SLOT(IUAPrivateKeyInfoEC, GetKeyKindMask, 52),
        QMK_SLOT(IUAPrivateKeyInfoEC, GetECDSAPrivateKey, 53),
        QMK_SLOT(IUAPrivateKeyInfoEC, SetECDSAPrivateKey, 54),
        QMK_SLOT(IUAPrivateKeyInfoEC, GetKeyIDAttribute4, 55),
        QMK_SLOT(IUAPrivateKeyInfoEC, SetKeyIDAttribute4, 56),
        QMK_SLOT(IUAPrivateKeyInfoEC, RemoveKeyIDAttribute4, 57),
        QMK_SLOT(IUAPrivateKeyInfoCache, SetCachedData, 58),
        QMK_SLOT(IUAPrivateKeyInfoCache, GetCachedData, 59),
        QMK_SLOT(IUAPrivateKeyInfoCache, RemoveCachedData, 60),
    };
    // These 24 rows and the 34 above make one unbroken run from 3 to 60.
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
