// The national attribute, signer-info and signing-certificate interfaces
// against their published slot tables.
#include <gtest/gtest.h>

#include <cstring>

#include "abi/slot_rows.h"
#include "frame/class_table.h"
#include "qmk/ids.h"
#include "qmk/national_attributes.h"
#include "qmk/national_signer.h"

namespace qmk::test {
namespace {

// Pairs method names with slot numbers 2 to 20, without a gap, and hands them to ExpectSlots. The
// typed accessors form pairs whose setter sits one slot after its getter: 14 and 15 for an OID, 16
// and 17 for an integer, 18 and 19 for an octet string. A method inserted before AddValueEncoded
// would move it off 20, and HostCall below relies on slots 4, 12, 13, 14 and 15 from this table.
TEST(SlotTable, IUAAttributeEx) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAAttributeEx, QueryInterface, 2),
        QMK_SLOT(IUAAttributeEx, IsKnownType, 3),
        QMK_SLOT(IUAAttributeEx, GetCode, 4),
        QMK_SLOT(IUAAttributeEx, GetTypeOID, 5),
        QMK_SLOT(IUAAttributeEx, GetValueCount, 6),
        QMK_SLOT(IUAAttributeEx, GetValueAt, 7),
        QMK_SLOT(IUAAttributeEx, GetValueEncoded, 8),
        QMK_SLOT(IUAAttributeEx, AddValue, 9),
        QMK_SLOT(IUAAttributeEx, RemoveValueAt, 10),
        QMK_SLOT(IUAAttributeEx, RemoveAllValues, 11),
        QMK_SLOT(IUAAttributeEx, IsSingleValued, 12),
        QMK_SLOT(IUAAttributeEx, SetTypeOID, 13),
        QMK_SLOT(IUAAttributeEx, GetOIDValue, 14),
        QMK_SLOT(IUAAttributeEx, SetOIDValue, 15),
        QMK_SLOT(IUAAttributeEx, GetIntegerValue, 16),
        QMK_SLOT(IUAAttributeEx, SetIntegerValue, 17),
        QMK_SLOT(IUAAttributeEx, GetOctetStringValue, 18),
        QMK_SLOT(IUAAttributeEx, SetOctetStringValue, 19),
        QMK_SLOT(IUAAttributeEx, AddValueEncoded, 20),
    };
    ExpectSlots(rows);
}

// Three getter and setter pairs start at the odd slots 3, 5 and 7. SetIssuerSerialName at 9 breaks
// that rhythm: it is a further setter beside SetIssuerSerial at 8 and has no getter row.
TEST(SlotTable, IUACertIDV2) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACertIDV2, GetHashAlgorithm, 3),    QMK_SLOT(IUACertIDV2, SetHashAlgorithm, 4),
        QMK_SLOT(IUACertIDV2, GetCertHash, 5),         QMK_SLOT(IUACertIDV2, SetCertHash, 6),
        QMK_SLOT(IUACertIDV2, GetIssuerSerial, 7),     QMK_SLOT(IUACertIDV2, SetIssuerSerial, 8),
        QMK_SLOT(IUACertIDV2, SetIssuerSerialName, 9),
    };
    ExpectSlots(rows);
}

// Where a method has a National form, that form takes the even slot and the plain form the next
// one: 4 and 5, 6 and 7, 10 and 11, 12 and 13. Swapping the two halves of a pair would keep the
// slot total but fail both rows.
TEST(SlotTable, IUASigningCertV2) {
    const SlotRow rows[] = {
        QMK_SLOT(IUASigningCertV2, GetCertIDCount, 3),
        QMK_SLOT(IUASigningCertV2, GetCertIDNational, 4),
        QMK_SLOT(IUASigningCertV2, GetCertID, 5),
        QMK_SLOT(IUASigningCertV2, AddCertIDNational, 6),
        QMK_SLOT(IUASigningCertV2, AddCertID, 7),
        QMK_SLOT(IUASigningCertV2, RemoveCertID, 8),
        QMK_SLOT(IUASigningCertV2, RemoveAllCertIDs, 9),
        QMK_SLOT(IUASigningCertV2, HashCertificateNational, 10),
        QMK_SLOT(IUASigningCertV2, HashCertificate, 11),
        QMK_SLOT(IUASigningCertV2, AddCertIDNationalEx, 12),
        QMK_SLOT(IUASigningCertV2, AddCertIDEx, 13),
    };
    ExpectSlots(rows);
}

// The 115 slots of the signer info, pinned at every group boundary.
TEST(SlotTable, IUASignerInfo) {
    // Only chosen slots have rows, so a method added inside a gap shows up as a shift in the rows
    // after it. The signed and unsigned attribute groups run in parallel, 13 slots apart: the
    // counts are at 5 and 18, the finds at 12 and 25, the full removals at 15 and 28. HashAndSign
    // is five slots before Verify for both RSA (87, 92) and ECDSA (109, 114).
    const SlotRow rows[] = {
        QMK_SLOT(IUASignerInfo, GetSignerID, 3),
        QMK_SLOT(IUASignerInfo, SetSignerID, 4),
        QMK_SLOT(IUASignerInfo, GetSignedAttributeCount, 5),
        QMK_SLOT(IUASignerInfo, GetSignedAttributeByCode, 7),
        QMK_SLOT(IUASignerInfo, FindSignedAttribute, 12),
        QMK_SLOT(IUASignerInfo, RemoveAllSignedAttributes, 15),
        QMK_SLOT(IUASignerInfo, HashSignedAttributesNational, 16),
        QMK_SLOT(IUASignerInfo, HashSignedAttributes, 17),
        QMK_SLOT(IUASignerInfo, GetUnsignedAttributeCount, 18),
        QMK_SLOT(IUASignerInfo, FindUnsignedAttribute, 25),
        QMK_SLOT(IUASignerInfo, RemoveAllUnsignedAttributes, 28),
        QMK_SLOT(IUASignerInfo, GetContentType, 29),
        QMK_SLOT(IUASignerInfo, GetMessageDigest, 32),
        QMK_SLOT(IUASignerInfo, GetSigningCertificateV2, 35),
        QMK_SLOT(IUASignerInfo, HasSignExtInfo, 38),
        QMK_SLOT(IUASignerInfo, IsCAdESBES, 40),
        QMK_SLOT(IUASignerInfo, GetSigningTime, 41),
        QMK_SLOT(IUASignerInfo, GetTimeStampToken, 44),
        QMK_SLOT(IUASignerInfo, HasContentTimestamp, 47),
        QMK_SLOT(IUASignerInfo, GetCertificateRefCount, 51),
        QMK_SLOT(IUASignerInfo, GetRevocationRefCount, 55),
        QMK_SLOT(IUASignerInfo, GetCertificateValueCount, 59),
        QMK_SLOT(IUASignerInfo, GetCRLValueCount, 63),
        QMK_SLOT(IUASignerInfo, RemoveRevocationValues, 69),
        QMK_SLOT(IUASignerInfo, GetSignatureValue, 70),
        QMK_SLOT(IUASignerInfo, SetSignatureValue, 71),
        QMK_SLOT(IUASignerInfo, BeginHashNational, 72),
        QMK_SLOT(IUASignerInfo, SetDigestNational, 76),
        QMK_SLOT(IUASignerInfo, HashAndSignNational, 77),
        QMK_SLOT(IUASignerInfo, VerifyWithStoredKey, 82),
        QMK_SLOT(IUASignerInfo, VerifyNational, 83),
        QMK_SLOT(IUASignerInfo, BeginHashForRSAKey, 84),
        QMK_SLOT(IUASignerInfo, HashAndSignRSA, 87),
        QMK_SLOT(IUASignerInfo, VerifyRSA, 92),
        QMK_SLOT(IUASignerInfo, GetSignatureKind, 93),
        QMK_SLOT(IUASignerInfo, IsHashing, 94),
        QMK_SLOT(IUASignerInfo, Encode, 95),
        QMK_SLOT(IUASignerInfo, Decode, 96),
        QMK_SLOT(IUASignerInfo, GetDigestBits, 97),
        QMK_SLOT(IUASignerInfo, GetSignerIssuer, 99),
        QMK_SLOT(IUASignerInfo, PrepareSignNational, 100),
        QMK_SLOT(IUASignerInfo, GetCertificateRefs, 101),
        QMK_SLOT(IUASignerInfo, FindCertificateRef, 105),
        QMK_SLOT(IUASignerInfo, BeginHash, 106),
        QMK_SLOT(IUASignerInfo, SetDigest, 108),
        QMK_SLOT(IUASignerInfo, HashAndSignECDSA, 109),
        QMK_SLOT(IUASignerInfo, VerifyECDSA, 114),
    };
    ExpectSlots(rows);
}

// A host reaches the attribute and the signer info through slot numbers.
TEST(HostCall, AttributeAndSignerInfoBySlot) {
    // Declared first, so it is destroyed last, after both Release calls at the end of the body.
    LiveObjectGuard guard;
    constexpr int kRelease = 1;
    void* attribute = nullptr;
    // ASSERT ends the test here on failure, before any slot is called through a null pointer.
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAAttribute, QMK_IID_IUAAttributeEx, &attribute),
              QMK_OK);
    // The type is set first, through slot 13, and the value second, through slot 15. The later
    // checks depend on this type: it yields the content type code and the single-valued answer.
    ASSERT_EQ(CallSlot<uint32_t>(attribute, 13, "1.2.840.113549.1.9.3"), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(attribute, 15, "1.2.840.113549.1.7.1"), QMK_OK);
    int32_t code = 0, single = 0;
    ASSERT_EQ(CallSlot<uint32_t>(attribute, 4, &code), QMK_OK);
    EXPECT_EQ(code, QMK_ATTR_CONTENT_TYPE);
    ASSERT_EQ(CallSlot<uint32_t>(attribute, 12, &single), QMK_OK);
    EXPECT_EQ(single, 1);
    char oid[32] = {};
    // Capacity goes in by address: the 20-character OID and its terminator need 21 of the 32
    // bytes.
    int32_t size = sizeof oid;
    ASSERT_EQ(CallSlot<uint32_t>(attribute, 14, oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.2.840.113549.1.7.1");

    void* signer = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASignerInfo, QMK_IID_IUASignerInfo, &signer), QMK_OK);
    // Slot 94 gets no out argument; the answer is the return value itself, 0xFFFFFFFF for a signer
    // on which no hash was begun.
    EXPECT_EQ(CallSlot<uint32_t>(signer, 94), 0xFFFFFFFFu) << "IsHashing";
    // The same number, 13, means SetTypeOID on the attribute but takes an attribute here, since
    // slots count per interface. The cast gives the argument an interface pointer type in place of
    // void*.
    ASSERT_EQ(CallSlot<uint32_t>(signer, 13, static_cast<IQmkInterface*>(attribute)), QMK_OK);
    const uint8_t digest[] = {1, 2, 3, 4};
    ASSERT_EQ(CallSlot<uint32_t>(signer, 33, digest, uint32_t{4}), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(CallSlot<uint32_t>(signer, 9, QMK_ATTR_MESSAGE_DIGEST, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    // One attribute passed in through slot 13 plus the message digest stored through slot 33 make
    // 2.
    ASSERT_EQ(CallSlot<uint32_t>(signer, 5, &count), QMK_OK);
    EXPECT_EQ(count, 2);
    // The earlier call received the address of size and may have changed it, so the full capacity
    // is restored.
    size = sizeof oid;
    ASSERT_EQ(CallSlot<uint32_t>(signer, 29, oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.2.840.113549.1.7.1");
    // Starts at -1 so that an output left unwritten cannot pass for the expected 0.
    int32_t bes = -1;
    ASSERT_EQ(CallSlot<uint32_t>(signer, 40, &bes), QMK_OK);
    EXPECT_EQ(bes, 0) << "no signing certificate";
    CallSlot<uint32_t>(signer, kRelease);
    CallSlot<uint32_t>(attribute, kRelease);
}

}  // namespace
}  // namespace qmk::test
