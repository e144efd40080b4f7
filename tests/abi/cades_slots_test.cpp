// The CAdES reference and value interfaces and the signed record against
// their published slot tables, and a reference list called by slot number
// as a host does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "abi/slot_rows.h"
#include "frame/class_table.h"
#include "qmk/ids.h"
#include "qmk/national_cades.h"

namespace qmk::test {
namespace {

// Checks the CAdES interfaces in two ways: by name against expected slot numbers, and by creating
// objects through frame::CreateObject and calling them by number alone. The tables start at slot
// 3, and one array may hold rows of up to three interfaces, so the numbers restart at 3 where the
// interface changes. The host-call test repeats as literals some numbers pinned for
// IUACompleteCertRefs, so a change of that layout needs an edit in both places. It holds its
// objects as plain pointers and gives each back through slot 1.
TEST(SlotTable, IUAHashAlgAndValueAndIUAOtherCertID) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAHashAlgAndValue, GetHashValue, 3),
        QMK_SLOT(IUAHashAlgAndValue, SetHashValue, 4),
        QMK_SLOT(IUAHashAlgAndValue, GetHashAlgorithm, 5),
        QMK_SLOT(IUAHashAlgAndValue, SetHashAlgorithm, 6),
        QMK_SLOT(IUAOtherCertID, GetHash, 3),
        QMK_SLOT(IUAOtherCertID, SetHash, 4),
        QMK_SLOT(IUAOtherCertID, HasIssuerSerial, 5),
        QMK_SLOT(IUAOtherCertID, GetIssuerSerial, 6),
        QMK_SLOT(IUAOtherCertID, SetIssuerSerialText, 7),
        QMK_SLOT(IUAOtherCertID, SetIssuerSerialName, 8),
    };
    ExpectSlots(rows);
}

// GOST and SHA-1 forms of one operation are neighbours, such as 5 and 6 for reading and 8 and 9
// for adding. The value lists use a run of five: count, get, add, remove, remove all.
// IUARevocationValues has that run twice, CRLs from 3 and OCSP responses from 8.
TEST(SlotTable, IUACompleteCertRefsAndValues) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACompleteCertRefs, GetCount, 3),
        QMK_SLOT(IUACompleteCertRefs, GetRefHashKind, 4),
        QMK_SLOT(IUACompleteCertRefs, GetRefGOSTHash, 5),
        QMK_SLOT(IUACompleteCertRefs, GetRefSHA1Hash, 6),
        QMK_SLOT(IUACompleteCertRefs, GetRefIssuerSerial, 7),
        QMK_SLOT(IUACompleteCertRefs, AddRefGOST, 8),
        QMK_SLOT(IUACompleteCertRefs, AddRefSHA1, 9),
        QMK_SLOT(IUACompleteCertRefs, SetRefIssuerSerialText, 10),
        QMK_SLOT(IUACompleteCertRefs, SetRefIssuerSerialName, 11),
        QMK_SLOT(IUACompleteCertRefs, RemoveRef, 12),
        QMK_SLOT(IUACompleteCertRefs, RemoveAll, 13),
        QMK_SLOT(IUACompleteCertRefs, HashCertificateNational, 14),
        QMK_SLOT(IUACompleteCertRefs, HashCertificateSHA1, 15),
        QMK_SLOT(IUACertValues, GetCount, 3),
        QMK_SLOT(IUACertValues, GetCertificate, 4),
        QMK_SLOT(IUACertValues, AddCertificate, 5),
        QMK_SLOT(IUACertValues, RemoveCertificate, 6),
        QMK_SLOT(IUACertValues, RemoveAll, 7),
        QMK_SLOT(IUARevocationValues, GetCRLCount, 3),
        QMK_SLOT(IUARevocationValues, GetCRL, 4),
        QMK_SLOT(IUARevocationValues, AddCRL, 5),
        QMK_SLOT(IUARevocationValues, RemoveCRL, 6),
        QMK_SLOT(IUARevocationValues, RemoveAllCRLs, 7),
        QMK_SLOT(IUARevocationValues, GetOCSPCount, 8),
        QMK_SLOT(IUARevocationValues, GetOCSPResponse, 9),
        QMK_SLOT(IUARevocationValues, AddOCSPResponse, 10),
        QMK_SLOT(IUARevocationValues, RemoveOCSPResponse, 11),
        QMK_SLOT(IUARevocationValues, RemoveAllOCSPResponses, 12),
    };
    ExpectSlots(rows);
}

// GetHash and SetHash are 3 and 4 in the first interface but 12 and 13 in the second, where the
// responder and time methods come before them.
TEST(SlotTable, IUACRLValidatedIDAndIUAOCSPResponsesID) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLValidatedID, GetHash, 3),
        QMK_SLOT(IUACRLValidatedID, SetHash, 4),
        QMK_SLOT(IUACRLValidatedID, HasCRLIdentifier, 5),
        QMK_SLOT(IUACRLValidatedID, GetCRLIdentifier, 6),
        QMK_SLOT(IUACRLValidatedID, SetCRLIdentifier, 7),
        QMK_SLOT(IUAOCSPResponsesID, GetResponderIDKind, 3),
        QMK_SLOT(IUAOCSPResponsesID, GetResponderName, 4),
        QMK_SLOT(IUAOCSPResponsesID, SetResponderName, 5),
        QMK_SLOT(IUAOCSPResponsesID, GetResponderKeyHash, 6),
        QMK_SLOT(IUAOCSPResponsesID, SetResponderKeyHash, 7),
        QMK_SLOT(IUAOCSPResponsesID, GetProducedAt, 8),
        QMK_SLOT(IUAOCSPResponsesID, SetProducedAt, 9),
        QMK_SLOT(IUAOCSPResponsesID, SetResponderID, 10),
        QMK_SLOT(IUAOCSPResponsesID, HasHash, 11),
        QMK_SLOT(IUAOCSPResponsesID, GetHash, 12),
        QMK_SLOT(IUAOCSPResponsesID, SetHash, 13),
    };
    ExpectSlots(rows);
}

// The 35 slots of the revocation references, and the list around them.
TEST(SlotTable, IUACRLOCSPRefsAndIUACompleteRevocationRefs) {
    // The rows from 3 to 34 are 32 methods, and the three base slots bring the total to 35. CRL
    // references take 3 to 12, OCSP references 13 to 28, and the hash methods 29 to 34 in national
    // and SHA-1 pairs.
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLOCSPRefs, GetCRLRefCount, 3),
        QMK_SLOT(IUACRLOCSPRefs, GetCRLRefHashKind, 4),
        QMK_SLOT(IUACRLOCSPRefs, GetCRLRefGOSTHash, 5),
        QMK_SLOT(IUACRLOCSPRefs, GetCRLRefSHA1Hash, 6),
        QMK_SLOT(IUACRLOCSPRefs, GetCRLRefIdentifier, 7),
        QMK_SLOT(IUACRLOCSPRefs, AddCRLRefGOST, 8),
        QMK_SLOT(IUACRLOCSPRefs, AddCRLRefSHA1, 9),
        QMK_SLOT(IUACRLOCSPRefs, SetCRLRefIdentifier, 10),
        QMK_SLOT(IUACRLOCSPRefs, RemoveCRLRef, 11),
        QMK_SLOT(IUACRLOCSPRefs, RemoveAllCRLRefs, 12),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefCount, 13),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefResponderKind, 14),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefResponderName, 15),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefResponderKeyHash, 16),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefResponderKeyHashSHA1, 17),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefHashKind, 18),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefGOSTHash, 19),
        QMK_SLOT(IUACRLOCSPRefs, GetOCSPRefSHA1Hash, 20),
        QMK_SLOT(IUACRLOCSPRefs, AddOCSPRefByName, 21),
        QMK_SLOT(IUACRLOCSPRefs, AddOCSPRefByKeyHash, 22),
        QMK_SLOT(IUACRLOCSPRefs, AddOCSPRefByKeyHashSHA1, 23),
        QMK_SLOT(IUACRLOCSPRefs, AddOCSPRefByID, 24),
        QMK_SLOT(IUACRLOCSPRefs, SetOCSPRefGOSTHash, 25),
        QMK_SLOT(IUACRLOCSPRefs, SetOCSPRefSHA1Hash, 26),
        QMK_SLOT(IUACRLOCSPRefs, RemoveOCSPRef, 27),
        QMK_SLOT(IUACRLOCSPRefs, RemoveAllOCSPRefs, 28),
        QMK_SLOT(IUACRLOCSPRefs, HashCRLNational, 29),
        QMK_SLOT(IUACRLOCSPRefs, HashCRLSHA1, 30),
        QMK_SLOT(IUACRLOCSPRefs, HashOCSPResponseNational, 31),
        QMK_SLOT(IUACRLOCSPRefs, HashOCSPResponseSHA1, 32),
        QMK_SLOT(IUACRLOCSPRefs, HashBasicResponseNational, 33),
        QMK_SLOT(IUACRLOCSPRefs, HashBasicResponseSHA1, 34),
        QMK_SLOT(IUACompleteRevocationRefs, GetCount, 3),
        QMK_SLOT(IUACompleteRevocationRefs, GetCrlOcspRef, 4),
        QMK_SLOT(IUACompleteRevocationRefs, AddCrlOcspRef, 5),
        QMK_SLOT(IUACompleteRevocationRefs, RemoveCrlOcspRef, 6),
        QMK_SLOT(IUACompleteRevocationRefs, RemoveAll, 7),
    };
    ExpectSlots(rows);
}

// The signed record's 13 slots.
TEST(SlotTable, IUASignExtInfo) {
    // Slots 3 to 12 are ten rows, which with the three base slots make 13.
    const SlotRow rows[] = {
        QMK_SLOT(IUASignExtInfo, Encode, 3),      QMK_SLOT(IUASignExtInfo, Decode, 4),
        QMK_SLOT(IUASignExtInfo, Sign, 5),        QMK_SLOT(IUASignExtInfo, Verify, 6),
        QMK_SLOT(IUASignExtInfo, GetTime, 7),     QMK_SLOT(IUASignExtInfo, SetTime, 8),
        QMK_SLOT(IUASignExtInfo, HasSigner, 9),   QMK_SLOT(IUASignExtInfo, GetSigner, 10),
        QMK_SLOT(IUASignExtInfo, SetSigner, 11),  QMK_SLOT(IUASignExtInfo, RemoveSigner, 12),
    };
    ExpectSlots(rows);
}

// Each class id answers its interface; a reference list made by class id
// and filled and read by slot number only.
TEST(HostCall, CadesClassesByIdAndReferencesBySlot) {
    // Declared first so that its destructor runs at the very end, after the objects below have
    // been released by hand.
    LiveObjectGuard live;
    const struct {
        int32_t classId;
        int32_t iid;
    } classes[] = {
        {QMK_CLSID_UASignExtInfo, QMK_IID_IUASignExtInfo},
        {QMK_CLSID_UACRLOCSPRefs, QMK_IID_IUACRLOCSPRefs},
        {QMK_CLSID_UACompleteRevocationRefs, QMK_IID_IUACompleteRevocationRefs},
        {QMK_CLSID_UARevocationValues, QMK_IID_IUARevocationValues},
        {QMK_CLSID_UACompleteCertRefs, QMK_IID_IUACompleteCertRefs},
        {QMK_CLSID_UACertValues, QMK_IID_IUACertValues},
    };
    for (const auto& row : classes) {
        // Puts the class id into failure messages, since all six rows fail on the same source
        // lines.
        SCOPED_TRACE(row.classId);
        void* object = nullptr;
        // An ASSERT, because the slot calls below need a valid object to go through.
        ASSERT_EQ(frame::CreateObject(row.classId, row.iid, &object), QMK_OK);
        // Starts non-null, so the null check below proves that the refused query wrote its output.
        void* none = reinterpret_cast<void*>(1);
        // Slot 2 is QueryInterface. The braces fix the argument as int32_t, the type interface ids
        // have in the table above, because a call by number has no declaration to convert it.
        EXPECT_EQ(CallSlot<uint32_t>(object, 2, int32_t{0x7FFF}, &none), QMK_E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        // Slot 1 is Release. A result of 0 means that creation gave one reference and the refused
        // query added none.
        EXPECT_EQ(CallSlot<uint32_t>(object, 1), 0u);
    }

    void* refs = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACompleteCertRefs, QMK_IID_IUACompleteCertRefs, &refs),
              QMK_OK);
    uint8_t hash[32];
    // Byte i holds i, from 0 to 31, so a shifted or shortened copy cannot compare equal.
    for (int i = 0; i < 32; ++i) hash[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(CallSlot<uint32_t>(refs, 8, static_cast<const uint8_t*>(hash)), QMK_OK);  // AddRefGOST
    // The same buffer serves again, as a SHA-1 digest needs only 20 of its 32 bytes.
    EXPECT_EQ(CallSlot<uint32_t>(refs, 9, static_cast<const uint8_t*>(hash)), QMK_OK);  // AddRefSHA1
    int32_t count = 0;
    EXPECT_EQ(CallSlot<uint32_t>(refs, 3, &count), QMK_OK);  // GetCount
    EXPECT_EQ(count, 2);
    int32_t kind = 0;
    // Index 1 must be the second reference added, which checks that indexes start at 0 and
    // additions go to the end.
    EXPECT_EQ(CallSlot<uint32_t>(refs, 4, int32_t{1}, &kind), QMK_OK);  // GetRefHashKind
    EXPECT_EQ(kind, QMK_CADES_HASH_SHA1);
    uint8_t out[32] = {};
    // Slot 5 is GetRefGOSTHash. The output starts as zeros, so a call that wrote nothing would
    // fail the comparison at byte 1.
    EXPECT_EQ(CallSlot<uint32_t>(refs, 5, int32_t{0}, static_cast<uint8_t*>(out)), QMK_OK);
    EXPECT_EQ(std::memcmp(out, hash, 32), 0);
    EXPECT_EQ(CallSlot<uint32_t>(refs, 12, int32_t{0}), QMK_OK);  // RemoveRef
    // count still holds 2, so reading 1 takes both the removal and a fresh write.
    EXPECT_EQ(CallSlot<uint32_t>(refs, 3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    // The list goes away with one reference still in it; emptying it first is not required.
    EXPECT_EQ(CallSlot<uint32_t>(refs, 1), 0u);
}

}  // namespace
}  // namespace qmk::test
