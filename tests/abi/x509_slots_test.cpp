// The X.509 structure interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/x509.h"

namespace qmk::test {
namespace {

// Pins the virtual table layout of the X.509 interfaces, so that a method which moves to another
// slot shows up as a test failure. The tests are independent and share no state. Each one fills a
// local array with rows that pair a method with its zero-based slot number, then hands the array
// to ExpectSlots. Compilers number virtual methods in declaration order, so a method inserted in
// the middle of an interface shifts the ones after it, and a caller that goes by slot number would
// then reach the wrong method. New methods therefore belong at the end of an interface.
TEST(SlotTable, IX509Name) {
    // The first three rows are the same in all the tables here: AddRef 0, Release 1,
    // QueryInterface 2. COM's IUnknown has QueryInterface in front of the other two, so these
    // tables do not match COM's although the three method names do.
    const SlotRow rows[] = {
        QMK_SLOT(IX509Name, AddRef, 0),
        QMK_SLOT(IX509Name, Release, 1),
        QMK_SLOT(IX509Name, QueryInterface, 2),
        QMK_SLOT(IX509Name, GetText, 3),
        QMK_SLOT(IX509Name, GetASN1Type, 4),
        QMK_SLOT(IX509Name, SetText, 5),
        QMK_SLOT(IX509Name, Assign, 6),
        QMK_SLOT(IX509Name, GetAttributeValue, 7),
        QMK_SLOT(IX509Name, SetAttributeValue, 8),
        QMK_SLOT(IX509Name, AddAttribute, 9),
        QMK_SLOT(IX509Name, FormatText, 10),
    };
    ExpectSlots(rows);
}

// Six slots, 0 to 5. Reading comes before adding: GetCount and GetATV at 3 and 4, then AddATV at
// 5. The rows have no method that removes an entry, so one added later would take slot 6.
TEST(SlotTable, IX509RDN) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509RDN, AddRef, 0),         QMK_SLOT(IX509RDN, Release, 1),
        QMK_SLOT(IX509RDN, QueryInterface, 2), QMK_SLOT(IX509RDN, GetCount, 3),
        QMK_SLOT(IX509RDN, GetATV, 4),         QMK_SLOT(IX509RDN, AddATV, 5),
    };
    ExpectSlots(rows);
}

// Getter and setter sit next to each other here, type at 3 and 4, value at 5 and 6. GetValueString
// follows at 7 instead of standing beside GetValue, because placing it there would push SetValue
// from 6 to 7.
TEST(SlotTable, IX509ATV) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509ATV, AddRef, 0),         QMK_SLOT(IX509ATV, Release, 1),
        QMK_SLOT(IX509ATV, QueryInterface, 2), QMK_SLOT(IX509ATV, GetType, 3),
        QMK_SLOT(IX509ATV, SetType, 4),        QMK_SLOT(IX509ATV, GetValue, 5),
        QMK_SLOT(IX509ATV, SetValue, 6),       QMK_SLOT(IX509ATV, GetValueString, 7),
    };
    ExpectSlots(rows);
}

// The longest table, with 46 slots numbered 0 to 45 without a gap. The order of similar methods
// differs between groups and must not be tidied up. For the public key the Bits form comes first
// (GetPublicKeyBits 17, GetPublicKey 18, and likewise 19 and 20 for the setters), while for the
// signature it comes second (GetSignature 42, GetSignatureBits 43, and likewise 44 and 45). A swap
// within such a pair would keep the table's length and still send slot callers to the wrong
// method.
TEST(SlotTable, IX509Certificate) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Certificate, AddRef, 0),
        QMK_SLOT(IX509Certificate, Release, 1),
        QMK_SLOT(IX509Certificate, QueryInterface, 2),
        QMK_SLOT(IX509Certificate, GetSerialNumber, 3),
        QMK_SLOT(IX509Certificate, SetSerialNumber, 4),
        QMK_SLOT(IX509Certificate, GetIssuerText, 5),
        QMK_SLOT(IX509Certificate, GetIssuerName, 6),
        QMK_SLOT(IX509Certificate, SetIssuerText, 7),
        QMK_SLOT(IX509Certificate, SetIssuerName, 8),
        QMK_SLOT(IX509Certificate, GetValidity, 9),
        QMK_SLOT(IX509Certificate, SetValidity, 10),
        QMK_SLOT(IX509Certificate, GetSubjectText, 11),
        QMK_SLOT(IX509Certificate, GetSubjectName, 12),
        QMK_SLOT(IX509Certificate, SetSubjectText, 13),
        QMK_SLOT(IX509Certificate, SetSubjectName, 14),
        QMK_SLOT(IX509Certificate, GetPublicKeyAlgorithm, 15),
        QMK_SLOT(IX509Certificate, SetPublicKeyAlgorithm, 16),
        QMK_SLOT(IX509Certificate, GetPublicKeyBits, 17),
        QMK_SLOT(IX509Certificate, GetPublicKey, 18),
        QMK_SLOT(IX509Certificate, SetPublicKeyBits, 19),
        QMK_SLOT(IX509Certificate, SetPublicKey, 20),
        QMK_SLOT(IX509Certificate, GetSubjectPublicKeyInfo, 21),
        QMK_SLOT(IX509Certificate, SetSubjectPublicKeyInfo, 22),
        QMK_SLOT(IX509Certificate, GetIssuerUniqueID, 23),
        QMK_SLOT(IX509Certificate, SetIssuerUniqueID, 24),
        QMK_SLOT(IX509Certificate, RemoveIssuerUniqueID, 25),
        QMK_SLOT(IX509Certificate, GetSubjectUniqueID, 26),
        QMK_SLOT(IX509Certificate, SetSubjectUniqueID, 27),
        QMK_SLOT(IX509Certificate, RemoveSubjectUniqueID, 28),
        QMK_SLOT(IX509Certificate, GetExtensionCount, 29),
        QMK_SLOT(IX509Certificate, GetExtension, 30),
        QMK_SLOT(IX509Certificate, GetExtensionByOID, 31),
        QMK_SLOT(IX509Certificate, FindExtension, 32),
        QMK_SLOT(IX509Certificate, AddExtension, 33),
        QMK_SLOT(IX509Certificate, InsertExtension, 34),
        QMK_SLOT(IX509Certificate, RemoveExtension, 35),
        QMK_SLOT(IX509Certificate, RemoveAllExtensions, 36),
        QMK_SLOT(IX509Certificate, GetExtensions, 37),
        QMK_SLOT(IX509Certificate, SetExtensions, 38),
        QMK_SLOT(IX509Certificate, EncodeTBSCertificate, 39),
        QMK_SLOT(IX509Certificate, GetSignatureAlgorithm, 40),
        QMK_SLOT(IX509Certificate, SetSignatureAlgorithm, 41),
        QMK_SLOT(IX509Certificate, GetSignature, 42),
        QMK_SLOT(IX509Certificate, GetSignatureBits, 43),
        QMK_SLOT(IX509Certificate, SetSignature, 44),
        QMK_SLOT(IX509Certificate, SetSignatureBits, 45),
    };
    ExpectSlots(rows);
}

// Slots 0 to 34. The eight extension methods from GetExtensionCount to RemoveAllExtensions keep
// the order they have in IX509Certificate but start at 17 instead of 29, and the six signature
// methods start at 26 instead of 40. The two shifts differ, 12 against 14, because GetExtensions
// and SetExtensions have no rows here. GetVersion, GetIssuerName and SetIssuerName stand at the
// very end, 32 to 34, away from the issuer text methods at 3 and 4. Grouping them by topic would
// renumber nearly the whole table.
TEST(SlotTable, IX509CertificateList) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509CertificateList, AddRef, 0),
        QMK_SLOT(IX509CertificateList, Release, 1),
        QMK_SLOT(IX509CertificateList, QueryInterface, 2),
        QMK_SLOT(IX509CertificateList, GetIssuerText, 3),
        QMK_SLOT(IX509CertificateList, SetIssuerText, 4),
        QMK_SLOT(IX509CertificateList, GetThisUpdate, 5),
        QMK_SLOT(IX509CertificateList, SetThisUpdate, 6),
        QMK_SLOT(IX509CertificateList, HasNextUpdate, 7),
        QMK_SLOT(IX509CertificateList, GetNextUpdate, 8),
        QMK_SLOT(IX509CertificateList, SetNextUpdate, 9),
        QMK_SLOT(IX509CertificateList, RemoveNextUpdate, 10),
        QMK_SLOT(IX509CertificateList, GetRevokedCount, 11),
        QMK_SLOT(IX509CertificateList, GetRevoked, 12),
        QMK_SLOT(IX509CertificateList, AddRevoked, 13),
        QMK_SLOT(IX509CertificateList, InsertRevoked, 14),
        QMK_SLOT(IX509CertificateList, RemoveRevoked, 15),
        QMK_SLOT(IX509CertificateList, RemoveAllRevoked, 16),
        QMK_SLOT(IX509CertificateList, GetExtensionCount, 17),
        QMK_SLOT(IX509CertificateList, GetExtension, 18),
        QMK_SLOT(IX509CertificateList, GetExtensionByOID, 19),
        QMK_SLOT(IX509CertificateList, FindExtension, 20),
        QMK_SLOT(IX509CertificateList, AddExtension, 21),
        QMK_SLOT(IX509CertificateList, InsertExtension, 22),
        QMK_SLOT(IX509CertificateList, RemoveExtension, 23),
        QMK_SLOT(IX509CertificateList, RemoveAllExtensions, 24),
        QMK_SLOT(IX509CertificateList, EncodeTBSCertList, 25),
        QMK_SLOT(IX509CertificateList, GetSignatureAlgorithm, 26),
        QMK_SLOT(IX509CertificateList, SetSignatureAlgorithm, 27),
        QMK_SLOT(IX509CertificateList, GetSignature, 28),
        QMK_SLOT(IX509CertificateList, GetSignatureBits, 29),
        QMK_SLOT(IX509CertificateList, SetSignature, 30),
        QMK_SLOT(IX509CertificateList, SetSignatureBits, 31),
        QMK_SLOT(IX509CertificateList, GetVersion, 32),
        QMK_SLOT(IX509CertificateList, GetIssuerName, 33),
        QMK_SLOT(IX509CertificateList, SetIssuerName, 34),
    };
    ExpectSlots(rows);
}

// Slots 0 to 14. The serial number methods at 3 and 4 match the first own slots of
// IX509Certificate, but the tables part at 5, where this one has GetRevocationDate and the
// certificate has GetIssuerText. The eight extension methods repeat the shared order from slot 7
// on, so GetExtensionByOID is 9 here, 19 in the list and 31 in the certificate. A slot number
// means nothing without its interface.
TEST(SlotTable, IX509Revoked) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Revoked, AddRef, 0),
        QMK_SLOT(IX509Revoked, Release, 1),
        QMK_SLOT(IX509Revoked, QueryInterface, 2),
        QMK_SLOT(IX509Revoked, GetSerialNumber, 3),
        QMK_SLOT(IX509Revoked, SetSerialNumber, 4),
        QMK_SLOT(IX509Revoked, GetRevocationDate, 5),
        QMK_SLOT(IX509Revoked, SetRevocationDate, 6),
        QMK_SLOT(IX509Revoked, GetExtensionCount, 7),
        QMK_SLOT(IX509Revoked, GetExtension, 8),
        QMK_SLOT(IX509Revoked, GetExtensionByOID, 9),
        QMK_SLOT(IX509Revoked, FindExtension, 10),
        QMK_SLOT(IX509Revoked, AddExtension, 11),
        QMK_SLOT(IX509Revoked, InsertExtension, 12),
        QMK_SLOT(IX509Revoked, RemoveExtension, 13),
        QMK_SLOT(IX509Revoked, RemoveAllExtensions, 14),
    };
    ExpectSlots(rows);
}

// Slots 0 to 9. The parameters have two ways out, GetParametersAs at 6 and DecodeParametersInto at
// 7, in the same order as the matching pairs in the extension, attribute and other-name tables.
// HasParameters stands before them at 5, and RemoveParameters closes the table at 9.
TEST(SlotTable, IX509Algorithm) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Algorithm, AddRef, 0),
        QMK_SLOT(IX509Algorithm, Release, 1),
        QMK_SLOT(IX509Algorithm, QueryInterface, 2),
        QMK_SLOT(IX509Algorithm, GetAlgorithmOID, 3),
        QMK_SLOT(IX509Algorithm, SetAlgorithmOID, 4),
        QMK_SLOT(IX509Algorithm, HasParameters, 5),
        QMK_SLOT(IX509Algorithm, GetParametersAs, 6),
        QMK_SLOT(IX509Algorithm, DecodeParametersInto, 7),
        QMK_SLOT(IX509Algorithm, SetParameters, 8),
        QMK_SLOT(IX509Algorithm, RemoveParameters, 9),
    };
    ExpectSlots(rows);
}

// Slots 0 to 11, two rows to a line, so read across before going down. The value has three getters
// in a row, GetValue 7, GetValueAs 8 and DecodeValueInto 9, followed by the two setters SetValue
// 10 and SetValueFrom 11.
TEST(SlotTable, IX509Extension) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Extension, AddRef, 0),         QMK_SLOT(IX509Extension, Release, 1),
        QMK_SLOT(IX509Extension, QueryInterface, 2), QMK_SLOT(IX509Extension, GetExtnID, 3),
        QMK_SLOT(IX509Extension, SetExtnID, 4),      QMK_SLOT(IX509Extension, GetCritical, 5),
        QMK_SLOT(IX509Extension, SetCritical, 6),    QMK_SLOT(IX509Extension, GetValue, 7),
        QMK_SLOT(IX509Extension, GetValueAs, 8),     QMK_SLOT(IX509Extension, DecodeValueInto, 9),
        QMK_SLOT(IX509Extension, SetValue, 10),      QMK_SLOT(IX509Extension, SetValueFrom, 11),
    };
    ExpectSlots(rows);
}

// Slots 0 to 11. AddEncodedValue is last at 11, behind the removal methods, and not beside
// AddValue at 8. Moving it up to 9 would renumber RemoveValue and RemoveAllValues, and a slot
// caller that meant to remove a value would add one instead.
TEST(SlotTable, IX509Attribute) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Attribute, AddRef, 0),
        QMK_SLOT(IX509Attribute, Release, 1),
        QMK_SLOT(IX509Attribute, QueryInterface, 2),
        QMK_SLOT(IX509Attribute, GetType, 3),
        QMK_SLOT(IX509Attribute, SetType, 4),
        QMK_SLOT(IX509Attribute, GetValueCount, 5),
        QMK_SLOT(IX509Attribute, GetValueAs, 6),
        QMK_SLOT(IX509Attribute, DecodeValueInto, 7),
        QMK_SLOT(IX509Attribute, AddValue, 8),
        QMK_SLOT(IX509Attribute, RemoveValue, 9),
        QMK_SLOT(IX509Attribute, RemoveAllValues, 10),
        QMK_SLOT(IX509Attribute, AddEncodedValue, 11),
    };
    ExpectSlots(rows);
}

// Slots 0 to 9, a different interface from the singular IX509Attribute above despite the
// near-identical name. Slot 3 is GetCount here and GetType there, so mixing up the two pointers
// compiles into a call to an unrelated method when the call goes by slot.
TEST(SlotTable, IX509Attributes) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509Attributes, AddRef, 0),
        QMK_SLOT(IX509Attributes, Release, 1),
        QMK_SLOT(IX509Attributes, QueryInterface, 2),
        QMK_SLOT(IX509Attributes, GetCount, 3),
        QMK_SLOT(IX509Attributes, GetAttribute, 4),
        QMK_SLOT(IX509Attributes, GetAttributeByOID, 5),
        QMK_SLOT(IX509Attributes, AddAttribute, 6),
        QMK_SLOT(IX509Attributes, RemoveAttribute, 7),
        QMK_SLOT(IX509Attributes, RemoveAllAttributes, 8),
        QMK_SLOT(IX509Attributes, Sort, 9),
    };
    ExpectSlots(rows);
}

// Three rows, all of them the base methods. The table lists no method of the interface's own, so a
// first one would take slot 3.
TEST(SlotTable, IX509GeneralNames) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509GeneralNames, AddRef, 0),
        QMK_SLOT(IX509GeneralNames, Release, 1),
        QMK_SLOT(IX509GeneralNames, QueryInterface, 2),
    };
    ExpectSlots(rows);
}

// Two own slots, GetName 3 and SetName 4, after the three base ones.
TEST(SlotTable, IX509GeneralName) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509GeneralName, AddRef, 0),         QMK_SLOT(IX509GeneralName, Release, 1),
        QMK_SLOT(IX509GeneralName, QueryInterface, 2), QMK_SLOT(IX509GeneralName, GetName, 3),
        QMK_SLOT(IX509GeneralName, SetName, 4),
    };
    ExpectSlots(rows);
}

// Slots 0 to 7. The getters GetValueAs 5 and DecodeValueInto 6 precede SetValue at 7, so the type
// id pair at 3 and 4 is the one place in this table where getter and setter touch.
TEST(SlotTable, IX509OtherName) {
    const SlotRow rows[] = {
        QMK_SLOT(IX509OtherName, AddRef, 0),          QMK_SLOT(IX509OtherName, Release, 1),
        QMK_SLOT(IX509OtherName, QueryInterface, 2),  QMK_SLOT(IX509OtherName, GetTypeId, 3),
        QMK_SLOT(IX509OtherName, SetTypeId, 4),       QMK_SLOT(IX509OtherName, GetValueAs, 5),
        QMK_SLOT(IX509OtherName, DecodeValueInto, 6), QMK_SLOT(IX509OtherName, SetValue, 7),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test
