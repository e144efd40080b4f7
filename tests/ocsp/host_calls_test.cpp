// The OCSP classes called the way a host built from the published slot
// tables calls them: through the vtable by slot number.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "national/ocsp/basic_response.h"
#include "national/ocsp/request.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/response.h"
#include "national/ocsp/values.h"
#include "ocsp/ocsp_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

// These tests call the OCSP objects by vtable slot number alone, with no interface declaration to
// check the arguments against. The first test runs one table of seven classes through creation,
// QueryInterface and Release, and compares pointers, codes and the final count. The second carries
// one entry object through a request and then through a response, reading back by slot what it set
// by slot. References are released by hand, so each successful query or getter that hands out an
// object needs its own Release.
constexpr int kRelease = 1;
constexpr int kQueryInterface = 2;

// One class under test. The refusal code is kept per row because the classes differ: `single` and
// `revinfo` give QMK_E_INVALIDARG, the other five QMK_E_NOINTERFACE.
struct QueryRow {
    const char* name;
    QmkCreateFunction create;
    int32_t primary;
    std::vector<int32_t> same;  // ids that give the primary table
    // The first two rows hold such an id; the other five use 0x7FFF instead.
    int32_t refused;            // an id of the standard base the class does not answer
    uint32_t unknownCode;
};

// Each class answers its ids with one table, 275 with its ASN.1 view, and
// refuses the others as its Part says.
TEST(OcspHostCall, QueryInterfaceOfEveryClass) {
    const QueryRow rows[] = {
        {"request",
         asn1::FactoryOf<national::UAOCSPRequest>(),
         QMK_IID_IUAOCSPRequestEx,
         {1, QMK_IID_IUAOCSPRequest},
         QMK_IID_IOCSPRequest,
         QMK_E_NOINTERFACE},
        {"response",
         asn1::FactoryOf<national::UAOCSPResponse>(),
         QMK_IID_IUAOCSPResponseEC,
         {1, QMK_IID_IUAOCSPResponse, QMK_IID_IUAOCSPResponseEx},
         QMK_IID_IOCSPResponse,
         QMK_E_NOINTERFACE},
        {"basic",
         asn1::FactoryOf<national::UAOCSPBasicResp>(),
         QMK_IID_IUAOCSPBasicResp,
         {1, QMK_IID_IUAOCSPInnerResp, QMK_IID_IUAOCSPBasicRespEx},
         0x7FFF,
         QMK_E_NOINTERFACE},
        {"single",
         asn1::FactoryOf<national::UAOCSPSingleResp>(),
         QMK_IID_IUAOCSPSingleResp,
         {1},
         0x7FFF,
         QMK_E_INVALIDARG},
        {"revinfo",
         asn1::FactoryOf<national::UAOCSPRevInfo>(),
         QMK_IID_IUAOCSPRevInfo,
         {1},
         0x7FFF,
         QMK_E_INVALIDARG},
        {"crlid",
         asn1::FactoryOf<national::UAOCSPCRLID>(),
         QMK_IID_IUAOCSPCRLID,
         {1},
         0x7FFF,
         QMK_E_NOINTERFACE},
        {"nonce",
         asn1::FactoryOf<national::UAOCSPNonce>(),
         QMK_IID_IUAOCSPNonce,
         {1},
         0x7FFF,
         QMK_E_NOINTERFACE},
    };
    for (const QueryRow& row : rows) {
        SCOPED_TRACE(row.name);
        LiveObjectGuard live;
        void* object = nullptr;
        ASSERT_EQ(CreateFromFactory(row.create, row.primary, &object), QMK_OK);
        // Each successful query adds a reference, so it is given back within the loop; one left
        // over would keep the last Release from returning 0.
        for (int32_t iid : row.same) {
            void* again = nullptr;
            ASSERT_EQ(CallSlot<uint32_t>(object, kQueryInterface, iid, &again), QMK_OK) << iid;
            // Equal pointers mean the same table, so a host may use the slot numbers of the
            // primary interface whichever of these ids it asked for.
            EXPECT_EQ(again, object) << iid;
            CallSlot<uint32_t>(again, kRelease);
        }
        void* type = nullptr;
        ASSERT_EQ(CallSlot<uint32_t>(object, kQueryInterface, QMK_IID_IASN1Type, &type), QMK_OK);
        CallSlot<uint32_t>(type, kRelease);
        // Starts as a non-null address, so the null check below shows that the refused call
        // cleared the pointer itself.
        void* none = &type;
        EXPECT_EQ(CallSlot<uint32_t>(object, kQueryInterface, row.refused, &none), row.unknownCode);
        EXPECT_EQ(none, nullptr);
        // Zero also shows that the refused query took no reference.
        EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 0u);
    }
}

// A request entry filled by slot goes into a request by slot and comes back
// out; the response's status and basic response by slot.
TEST(OcspHostCall, RequestEntryRequestAndResponseBySlot) {
    LiveObjectGuard live;
    void* entry = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<national::UAOCSPRequestEntry>(),
                                QMK_IID_IUAOCSPRequestEntry, &entry),
              QMK_OK);
    std::vector<uint8_t> serial = Serial20(kGoodSerial);
    // The casts spell out each argument's type, since a call by slot number has no declaration
    // that would convert it.
    ASSERT_EQ(CallSlot<uint32_t>(entry, 13, static_cast<const uint8_t*>(serial.data())), QMK_OK);
    uint8_t hash32[32];
    // Both issuer hashes get the same 32 bytes; setting them through the 32-byte slots is what
    // makes the hash kind read as GOST 34.311.
    std::memset(hash32, 0x5A, sizeof hash32);
    ASSERT_EQ(CallSlot<uint32_t>(entry, 5, static_cast<const uint8_t*>(hash32)), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(entry, 7, static_cast<const uint8_t*>(hash32)), QMK_OK);
    int32_t kind = 0;
    ASSERT_EQ(CallSlot<uint32_t>(entry, 3, &kind), QMK_OK);  // GetHashKind
    EXPECT_EQ(kind, QMK_OCSP_HASH_GOST34311);

    void* request = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<national::UAOCSPRequest>(),
                                QMK_IID_IUAOCSPRequestEx, &request),
              QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(request, 11, int32_t{0}, entry), QMK_OK);  // InsertRequest
    int32_t count = 0;
    ASSERT_EQ(CallSlot<uint32_t>(request, 9, &count), QMK_OK);  // GetRequestCount
    EXPECT_EQ(count, 1);
    void* back = nullptr;
    ASSERT_EQ(CallSlot<uint32_t>(request, 12, int32_t{0}, &back), QMK_OK);  // GetRequest
    uint8_t read[20] = {};
    // Slot numbers belong to an interface: 12 reads the serial on an entry, but is GetRequest on
    // the request above.
    ASSERT_EQ(CallSlot<uint32_t>(back, 12, static_cast<uint8_t*>(read)), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 20), serial);
    // Starts at 1 so that the expected 0 must have been written by the call.
    int32_t present = 1;
    ASSERT_EQ(CallSlot<uint32_t>(request, 27, &present), QMK_OK);  // HasSignature
    EXPECT_EQ(present, 0);
    CallSlot<uint32_t>(back, kRelease);

    void* response = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<national::UAOCSPResponse>(),
                                QMK_IID_IUAOCSPResponseEC, &response),
              QMK_OK);
    // A status other than 0 together with a basic response is accepted; the two arguments are read
    // back separately below.
    ASSERT_EQ(CallSlot<uint32_t>(response, 7, int32_t{3}, int32_t{1}), QMK_OK);  // Init
    int32_t status = 0;
    ASSERT_EQ(CallSlot<uint32_t>(response, 13, &status), QMK_OK);  // GetResponseStatus
    EXPECT_EQ(status, 3);
    ASSERT_EQ(CallSlot<uint32_t>(response, 14, &present), QMK_OK);  // HasBasicResponse
    EXPECT_EQ(present, 1);
    uint8_t hash[20] = {};
    // Setting a 20-byte key hash is what selects the responder kind read next; the zero bytes
    // themselves do not matter.
    ASSERT_EQ(CallSlot<uint32_t>(response, 21, static_cast<const uint8_t*>(hash)), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(response, 15, &kind), QMK_OK);  // GetResponderIDType
    EXPECT_EQ(kind, QMK_OCSP_RESPONDER_BY_KEY);
    // The third field is the day of the week, left 0, so this is 2 January 2025, 03:04:05.
    const SYSTEMTIME at{2025, 1, 0, 2, 3, 4, 5, 0};
    // The flag 0 goes with the null nextUpdate, and a good status needs neither a revocation time
    // nor a reason.
    ASSERT_EQ(CallSlot<uint32_t>(response, 9, static_cast<IUAOCSPRequestEntry*>(entry),
                                 static_cast<const SYSTEMTIME*>(&at), int32_t{0},
                                 static_cast<const SYSTEMTIME*>(nullptr), int32_t{QMK_OCSP_GOOD},
                                 static_cast<const SYSTEMTIME*>(nullptr), int32_t{0}),
              QMK_OK);                                            // AddSingleResponse
    ASSERT_EQ(CallSlot<uint32_t>(response, 10, &count), QMK_OK);  // GetSingleResponseCount
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CallSlot<uint32_t>(response, kRelease), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(request, kRelease), 0u);
    // The entry goes last: any reference the request or the response held on it is gone by now, so
    // its count must reach 0.
    EXPECT_EQ(CallSlot<uint32_t>(entry, kRelease), 0u);
}

}  // namespace
}  // namespace qmk::test
