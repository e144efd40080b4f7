// The two crypto provider interfaces and their parameter tables against the
// published slot tables. Slots the tables leave unnamed are reserved; the
// named slots on both sides of each gap pin it.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/intlcsp.h"
#include "qmk/uacsp.h"

namespace qmk::test {
namespace {

// Sparse slot tables are checked here: a row's literal is compared with the slot of the header's
// declaration, and numbers missing from a table still have to be occupied in the header. Since a
// slot follows from declaration order, each placeholder counts towards every method after it, and
// removing one makes all later rows fail. The rows fix how many slots a gap has, not what fills
// them. The two provider interfaces reuse some method names at different slots, so their numbers
// are not interchangeable.
TEST(SlotTable, IUACSP) {
    // The holes are 3-4, 12-14, 17, 21, 23, 34-36, 52-62, 64, 69, 75, 79 and 81-83. For example,
    // HashFinal at 11 and GenerateKeyAndInitEncrypt at 15 require exactly three declarations
    // between them; with two, the latter would be declared at 14 and fail. The WithContext slots
    // can't be computed from the plain ones by one offset: GenerateRandom goes from 5 to 63 (58
    // apart), Sign from 24 to 65 (41) and GenerateKeyPair from 31 to 70 (39).
    const SlotRow rows[] = {
        QMK_SLOT(IUACSP, AddRef, 0),
        QMK_SLOT(IUACSP, Release, 1),
        QMK_SLOT(IUACSP, QueryInterface, 2),
        QMK_SLOT(IUACSP, GenerateRandom, 5),
        QMK_SLOT(IUACSP, EncryptKDP, 6),
        QMK_SLOT(IUACSP, DecryptKDP, 7),
        QMK_SLOT(IUACSP, Hash, 8),
        QMK_SLOT(IUACSP, HashInit, 9),
        QMK_SLOT(IUACSP, HashUpdate, 10),
        QMK_SLOT(IUACSP, HashFinal, 11),
        QMK_SLOT(IUACSP, GenerateKeyAndInitEncrypt, 15),
        QMK_SLOT(IUACSP, EncryptUpdate, 16),
        QMK_SLOT(IUACSP, CloseEncrypt, 18),
        QMK_SLOT(IUACSP, InitDecrypt, 19),
        QMK_SLOT(IUACSP, DecryptUpdate, 20),
        QMK_SLOT(IUACSP, CloseDecrypt, 22),
        QMK_SLOT(IUACSP, Sign, 24),
        QMK_SLOT(IUACSP, Verify, 25),
        QMK_SLOT(IUACSP, WrapKeyKDP, 26),
        QMK_SLOT(IUACSP, UnwrapKeyKDP, 27),
        QMK_SLOT(IUACSP, CheckParams, 28),
        QMK_SLOT(IUACSP, CheckAgreementParams, 29),
        QMK_SLOT(IUACSP, QueryCapability, 30),
        QMK_SLOT(IUACSP, GenerateKeyPair, 31),
        QMK_SLOT(IUACSP, CheckKeyPair, 32),
        QMK_SLOT(IUACSP, CheckKeyPairAlt, 33),
        QMK_SLOT(IUACSP, Decrypt2, 37),
        QMK_SLOT(IUACSP, GenerateKeyAndInitEncrypt2, 38),
        QMK_SLOT(IUACSP, EncryptUpdate2, 39),
        QMK_SLOT(IUACSP, CloseEncrypt2, 40),
        QMK_SLOT(IUACSP, InitDecrypt2, 41),
        QMK_SLOT(IUACSP, DecryptUpdate2, 42),
        QMK_SLOT(IUACSP, CloseDecrypt2, 43),
        QMK_SLOT(IUACSP, AgreeAndWrapKey, 44),
        QMK_SLOT(IUACSP, AgreeAndUnwrapKey, 45),
        QMK_SLOT(IUACSP, Encrypt2, 46),
        QMK_SLOT(IUACSP, InitEncrypt2, 47),
        QMK_SLOT(IUACSP, DerivePBKDF2Key, 48),
        QMK_SLOT(IUACSP, DerivePKCS12Key, 49),
        QMK_SLOT(IUACSP, ComputeHMAC, 50),
        QMK_SLOT(IUACSP, VerifyHMAC, 51),
        QMK_SLOT(IUACSP, GenerateRandomWithContext, 63),
        QMK_SLOT(IUACSP, SignWithContext, 65),
        QMK_SLOT(IUACSP, VerifyWithContext, 66),
        QMK_SLOT(IUACSP, WrapKeyKDPWithContext, 67),
        QMK_SLOT(IUACSP, UnwrapKeyKDPWithContext, 68),
        QMK_SLOT(IUACSP, GenerateKeyPairWithContext, 70),
        QMK_SLOT(IUACSP, CheckKeyPairWithContext, 71),
        QMK_SLOT(IUACSP, CheckKeyPairAltWithContext, 72),
        QMK_SLOT(IUACSP, GenerateKeyAndInitEncryptWithContext, 73),
        QMK_SLOT(IUACSP, EncryptUpdateWithContext, 74),
        QMK_SLOT(IUACSP, CloseEncryptWithContext, 76),
        QMK_SLOT(IUACSP, InitDecryptWithContext, 77),
        QMK_SLOT(IUACSP, DecryptUpdateWithContext, 78),
        QMK_SLOT(IUACSP, CloseDecryptWithContext, 80),
        QMK_SLOT(IUACSP, GenerateKeyAndInitEncrypt2WithContext, 84),
        QMK_SLOT(IUACSP, AgreeAndWrapKeyWithContext, 85),
        QMK_SLOT(IUACSP, AgreeAndUnwrapKeyWithContext, 86),
        QMK_SLOT(IUACSP, Encrypt2WithContext, 87),
        QMK_SLOT(IUACSP, InitEncrypt2WithContext, 88),
        QMK_SLOT(IUACSP, DerivePBKDF2KeyWithContext, 89),
        QMK_SLOT(IUACSP, DerivePKCS12KeyWithContext, 90),
    };
    // When a gap is wrong, the first failing row marks where the header drifted, and the rows
    // after it usually differ by the same amount. Turning a reserved slot into a named method must
    // replace its placeholder rather than add a declaration.
    ExpectSlots(rows);
}

TEST(SlotTable, IUACSPParams) {
    // GetStandardCurve at 3 and GetDefaultSBox at 15 leave eleven slots, 4 to 14, that the header
    // must fill for the last row to match.
    const SlotRow rows[] = {
        QMK_SLOT(IUACSPParams, AddRef, 0),          QMK_SLOT(IUACSPParams, Release, 1),
        QMK_SLOT(IUACSPParams, QueryInterface, 2),  QMK_SLOT(IUACSPParams, GetStandardCurve, 3),
        QMK_SLOT(IUACSPParams, GetDefaultSBox, 15),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IIntlCSP) {
    // Related operations are not always adjacent. Hash is at 11 while HashInit, HashUpdate and
    // HashFinal are at 43-45, and DecryptTDES at 36 comes ten slots before EncryptTDES at 46. The
    // streaming calls at the end are regular: the AES block at 64-69 repeats the TDES block at
    // 58-63 six slots later. The holes are 3-4, 6-10, 18-23, 26-35, 37-42, 54-55 and 57.
    const SlotRow rows[] = {
        QMK_SLOT(IIntlCSP, AddRef, 0),
        QMK_SLOT(IIntlCSP, Release, 1),
        QMK_SLOT(IIntlCSP, QueryInterface, 2),
        QMK_SLOT(IIntlCSP, GenerateRandom, 5),
        QMK_SLOT(IIntlCSP, Hash, 11),
        QMK_SLOT(IIntlCSP, SignRSA, 12),
        QMK_SLOT(IIntlCSP, VerifyRSA, 13),
        QMK_SLOT(IIntlCSP, EncryptRSAKey, 14),
        QMK_SLOT(IIntlCSP, DecryptRSAKey, 15),
        QMK_SLOT(IIntlCSP, CheckRSAPublicKey, 16),
        QMK_SLOT(IIntlCSP, QueryCapability, 17),
        QMK_SLOT(IIntlCSP, SignECDSA, 24),
        QMK_SLOT(IIntlCSP, VerifyECDSA, 25),
        QMK_SLOT(IIntlCSP, DecryptTDES, 36),
        QMK_SLOT(IIntlCSP, HashInit, 43),
        QMK_SLOT(IIntlCSP, HashUpdate, 44),
        QMK_SLOT(IIntlCSP, HashFinal, 45),
        QMK_SLOT(IIntlCSP, EncryptTDES, 46),
        QMK_SLOT(IIntlCSP, EncryptPKCS12RC2, 47),
        QMK_SLOT(IIntlCSP, DecryptPKCS12RC2, 48),
        QMK_SLOT(IIntlCSP, EncryptPKCS12TDES, 49),
        QMK_SLOT(IIntlCSP, DecryptPKCS12TDES, 50),
        QMK_SLOT(IIntlCSP, ComputePKCS12Mac, 51),
        QMK_SLOT(IIntlCSP, VerifyPKCS12Mac, 52),
        QMK_SLOT(IIntlCSP, GetRSAModulus, 53),
        QMK_SLOT(IIntlCSP, DerivePBKDF2Key, 56),
        QMK_SLOT(IIntlCSP, GenerateKeyAndInitEncryptTDES, 58),
        QMK_SLOT(IIntlCSP, EncryptUpdateTDES, 59),
        QMK_SLOT(IIntlCSP, CloseEncryptTDES, 60),
        QMK_SLOT(IIntlCSP, InitDecryptTDES, 61),
        QMK_SLOT(IIntlCSP, DecryptUpdateTDES, 62),
        QMK_SLOT(IIntlCSP, CloseDecryptTDES, 63),
        QMK_SLOT(IIntlCSP, GenerateKeyAndInitEncryptAES, 64),
        QMK_SLOT(IIntlCSP, EncryptUpdateAES, 65),
        QMK_SLOT(IIntlCSP, CloseEncryptAES, 66),
        QMK_SLOT(IIntlCSP, InitDecryptAES, 67),
        QMK_SLOT(IIntlCSP, DecryptUpdateAES, 68),
        QMK_SLOT(IIntlCSP, CloseDecryptAES, 69),
    };
    // Names shared with IUACSP mostly land elsewhere: Hash is 11 here and 8 there, QueryCapability
    // 17 and 30, DerivePBKDF2Key 56 and 48. GenerateRandom is 5 in both.
    ExpectSlots(rows);
}

TEST(SlotTable, IIntlCSPCurves) {
    // Two gaps of six slots each, 3-8 and 10-15, surround GetRSAParamSet at 9. Moving that method
    // by one slot while keeping the total would fail its own row but leave the three curve rows at
    // 16-18 correct.
    const SlotRow rows[] = {
        QMK_SLOT(IIntlCSPCurves, AddRef, 0),         QMK_SLOT(IIntlCSPCurves, Release, 1),
        QMK_SLOT(IIntlCSPCurves, QueryInterface, 2), QMK_SLOT(IIntlCSPCurves, GetRSAParamSet, 9),
        QMK_SLOT(IIntlCSPCurves, GetCurve, 16),      QMK_SLOT(IIntlCSPCurves, GetCurveOID, 17),
        QMK_SLOT(IIntlCSPCurves, FindCurve, 18),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
