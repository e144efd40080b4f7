// Live objects called the way a host built from the published slot tables
// calls them: through the vtable by slot number, never by member name.
#include <gtest/gtest.h>

#include <cstdint>

#include "asn1/value.h"
#include "frame/object.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/crl_values.h"
#include "qmk/national_ext.h"
#include "qmk/x509.h"
#include "structures/x509/algorithm.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

constexpr int kAddRef = 0;
constexpr int kRelease = 1;
constexpr int kQueryInterface = 2;

// Slots 0-2 on an object that holds one reference: counts go up and down by
// one, and QueryInterface for the object's own id hands back the same table.
void ExpectCountingSlots(void* object, int32_t iid) {
    EXPECT_EQ(CallSlot<uint32_t>(object, kAddRef), 2u);
    EXPECT_EQ(CallSlot<uint32_t>(object, kAddRef), 3u);
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 2u);
    void* again = nullptr;
    EXPECT_EQ(CallSlot<uint32_t>(object, kQueryInterface, iid, &again), QMK_OK);
    EXPECT_EQ(again, object);
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 2u);  // the query's reference
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 1u);  // the AddRef above
    void* none = reinterpret_cast<void*>(1);
    EXPECT_NE(CallSlot<uint32_t>(object, kQueryInterface, int32_t{0x7FFF}, &none), QMK_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(HostCall, X509AlgorithmBySlot) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<structures::X509Algorithm>(),
                                QMK_IID_IX509Algorithm, &out),
              QMK_OK);
    auto* direct = static_cast<IX509Algorithm*>(out);
    ExpectCountingSlots(out, QMK_IID_IX509Algorithm);

    // Slot 4 SetAlgorithmOID, read back through slot 3 and the member.
    const char oid[] = "1.2.804.2.1.1.1.1.3.1.1";
    ASSERT_EQ(CallSlot<uint32_t>(out, 4, oid), QMK_OK);
    char bySlot[64] = {};
    int32_t slotSize = sizeof bySlot;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, bySlot, &slotSize), QMK_OK);
    char byMember[64] = {};
    int32_t memberSize = sizeof byMember;
    ASSERT_EQ(direct->GetAlgorithmOID(byMember, &memberSize), QMK_OK);
    EXPECT_STREQ(bySlot, oid);
    EXPECT_STREQ(bySlot, byMember);
    EXPECT_EQ(slotSize, memberSize);

    // Slot 5 HasParameters agrees with the member.
    int32_t presentBySlot = -1, presentByMember = -2;
    ASSERT_EQ(CallSlot<uint32_t>(out, 5, &presentBySlot), QMK_OK);
    ASSERT_EQ(direct->HasParameters(&presentByMember), QMK_OK);
    EXPECT_EQ(presentBySlot, presentByMember);
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

TEST(HostCall, BasicConstraintsBySlot) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<national::UABasicConstraints>(),
                                QMK_IID_IUABasicConstraints, &out),
              QMK_OK);
    auto* direct = static_cast<IUABasicConstraints*>(out);
    ExpectCountingSlots(out, QMK_IID_IUABasicConstraints);

    // Slot 6 SetPathLen without cA answers 1; slot 4 SetCA, then slot 6 again.
    EXPECT_EQ(CallSlot<uint32_t>(out, 6, int32_t{3}), QMK_E_SPECIAL);
    ASSERT_EQ(CallSlot<uint32_t>(out, 4, int32_t{1}), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(out, 6, int32_t{2}), QMK_OK);
    int32_t ca = 0, path = 0;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &ca), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(out, 5, &path), QMK_OK);
    int32_t caMember = 0, pathMember = 0;
    ASSERT_EQ(direct->GetCA(&caMember), QMK_OK);
    ASSERT_EQ(direct->GetPathLen(&pathMember), QMK_OK);
    EXPECT_NE(ca, 0);
    EXPECT_EQ(ca, caMember);
    EXPECT_EQ(path, 2);
    EXPECT_EQ(path, pathMember);
    // Slot 7 RemovePathLen: slot 5 then reports the length absent.
    ASSERT_EQ(CallSlot<uint32_t>(out, 7), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(out, 5, &path), QMK_E_ABSENT);
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

TEST(HostCall, CRLReasonsBySlot) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(
        CreateFromFactory(asn1::FactoryOf<national::UACRLReasons>(), QMK_IID_IUACRLReasons, &out),
        QMK_OK);
    auto* direct = static_cast<IUACRLReasons*>(out);
    ExpectCountingSlots(out, QMK_IID_IUACRLReasons);

    ASSERT_EQ(CallSlot<uint32_t>(out, 4, int32_t{5}), QMK_OK);  // SetReason
    int32_t bySlot = 0, byMember = 0;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &bySlot), QMK_OK);  // GetReason
    ASSERT_EQ(direct->GetReason(&byMember), QMK_OK);
    EXPECT_EQ(bySlot, 5);
    EXPECT_EQ(byMember, 5);
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

}  // namespace
}  // namespace qmk::test
