// The fixed layout of the two provider objects: where the library finds the
// second interfaces and the default key context, and the slot numbers a
// host built from the published tables calls.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/csp_access.h"
#include "provider_test_util.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"

namespace qmk::test {
namespace {

using testing::IntlProvider;
using testing::NationalProvider;
using testing::ProviderInterface;

// Going through const char* makes the difference a count of bytes. The arguments must already
// point at the wanted interface, since the conversion to void* keeps that address.
ptrdiff_t Distance(const void* from, const void* to) {
    return static_cast<const char*>(to) - static_cast<const char*>(from);
}

TEST(ProviderLayout, NationalSecondInterfaceAndDefaultContextSitAtTheirOffsets) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    // The static_cast moves the pointer to the second base inside the same object, so the distance
    // is that base's offset from the first interface.
    EXPECT_EQ(Distance(csp, static_cast<IUACSPParams*>(&provider)), 376);
    EXPECT_EQ(UACSPParamsOf(csp), provider.Params());
    EXPECT_EQ(DefaultKeyContextOf(csp), 0u);
    // All eight bytes of the value differ, so reading from a shifted offset or in the wrong width
    // cannot give the same number by chance.
    provider.SetDefaultKeyContext(0x1122334455667788ull);
    EXPECT_EQ(DefaultKeyContextOf(csp), 0x1122334455667788ull);
    uint64_t raw;
    // Reads the field without the accessor, to pin the offset itself: 392 is 16 bytes past the
    // start of the second interface at 376. memcpy avoids aliasing trouble.
    std::memcpy(&raw, reinterpret_cast<const char*>(csp) + 392, sizeof raw);
    EXPECT_EQ(raw, 0x1122334455667788ull);
    EXPECT_EQ(UACSPParamsOf(nullptr), nullptr);
    EXPECT_EQ(DefaultKeyContextOf(nullptr), 0u);

    // The second interface reached by offset answers through its vtable.
    uint8_t sbox[64] = {};
    // The second interface returns a QMK_BOOL, where nonzero means success; the first interface's
    // slots return 0 for success.
    EXPECT_NE(CallSlot<QMK_BOOL>(UACSPParamsOf(csp), 15, uint32_t{0}, sbox), 0);
    EXPECT_EQ(std::memcmp(sbox, NationalProvider::DefaultSBox(), 64), 0);
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    // The braced types fix the width of each argument. A call by slot number has no named method
    // at the call site that would convert them.
    EXPECT_NE(CallSlot<QMK_BOOL>(UACSPParamsOf(csp), 3, int32_t{1}, uint32_t{6}, &curve, &point),
              0);
    EXPECT_EQ(point.L, 256u);
    EXPECT_EQ(CallSlot<QMK_BOOL>(UACSPParamsOf(csp), 9), 0) << "reserved";
}

TEST(ProviderLayout, IntlSecondInterfaceSitsAtItsOffset) {
    IntlProvider provider;
    IIntlCSP* csp = provider.Csp();
    EXPECT_EQ(Distance(csp, static_cast<IIntlCSPCurves*>(&provider)), 864);
    EXPECT_EQ(IntlCSPCurvesOf(csp), provider.Curves());
    EXPECT_EQ(IntlCSPCurvesOf(nullptr), nullptr);
    // The starting 99 shows that the slot really wrote the index.
    uint32_t index = 99;
    EXPECT_NE(CallSlot<QMK_BOOL>(IntlCSPCurvesOf(csp), 18, "1.2.840.10045.3.1.7", &index), 0);
    EXPECT_EQ(index, 2u);
    char oid[QMK_INTLCSP_OID_CHARS];
    // The reverse of the lookup above: index 2 must give back the same OID. The null pointers are
    // outputs the caller does not want, and the slot must accept them.
    EXPECT_NE(
        CallSlot<QMK_BOOL>(IntlCSPCurvesOf(csp), 17, uint32_t{2}, nullptr, nullptr, nullptr, oid),
        0);
    EXPECT_STREQ(oid, "1.2.840.10045.3.1.7");
    int32_t bits = 0, id = 0;
    EXPECT_NE(
        CallSlot<QMK_BOOL>(IntlCSPCurvesOf(csp), 9, uint32_t{1}, &bits, &id, nullptr, nullptr), 0);
    EXPECT_EQ(bits, 2048);
}

// Slots called by number reach the operation of that number: each call is
// recorded under the slot the provider implements it as.
TEST(ProviderLayout, NationalSlotsByNumber) {
    NationalProvider provider;
    // Recording is off by default, so it has to be switched on before the first call for the
    // sequence below to be complete.
    provider.Log().SetRecording(true);
    IUACSP* csp = provider.Csp();
    const uint8_t* sbox = NationalProvider::DefaultSBox();
    static const uint8_t kIV[32] = {};
    uint8_t data[4] = {1, 2, 3, 4}, out[32], key[32], iv[8];
    // One variable carries two states in turn: slot 9 opens a hash that slot 11 finishes, then
    // slot 84 opens a cipher that slot 80 closes.
    uint64_t state = 0;
    EXPECT_EQ(CallSlot<uint32_t>(csp, 5, out, uint32_t{8}), 0u);
    // The casts turn the arrays into pointers to const, so the argument types match the
    // operation's parameters when it is called by number.
    EXPECT_EQ(CallSlot<uint32_t>(csp, 8, static_cast<const uint8_t*>(data), uint32_t{4}, sbox,
                                 static_cast<const uint8_t*>(kIV), out),
              0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 9, sbox, static_cast<const uint8_t*>(kIV), &state), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 11, out, &state), 0u);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // The capability query takes its number from point.L; the rest of both records stays zero.
    point.L = 13;
    EXPECT_EQ(CallSlot<uint32_t>(csp, 30, &curve, &point, nullptr, nullptr), 0u);
    CSPContext ctx{{1, 2, 3}};
    EXPECT_EQ(CallSlot<uint32_t>(csp, 63, &ctx, out, uint32_t{4}), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 84, &ctx, sbox, key, iv, int32_t{1}, &state), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 80, &ctx, &state), 0u);
    uint8_t salt[32];
    EXPECT_EQ(CallSlot<uint32_t>(csp, 90, &ctx, static_cast<const uint8_t*>(data), uint32_t{4},
                                 salt, uint32_t{32}, int32_t{1}, uint32_t{2}, sbox,
                                 static_cast<const uint8_t*>(kIV), key),
              0u);
    // The log keeps call order, not numeric order, hence 84 before 80. It is compared before the
    // reserved slots are tried.
    EXPECT_EQ(provider.Log().SlotSequence(), (std::vector<int>{5, 8, 9, 11, 30, 63, 84, 80, 90}));
    // Reserved slots are called with no further arguments and must still answer with an error
    // code.
    for (int reserved : {3, 4, 12, 17, 23, 36, 52, 62, 64, 69, 75, 83})
        EXPECT_EQ(CallSlot<uint32_t>(csp, reserved), QMK_E_NOTSUPPORTED) << reserved;
    EXPECT_EQ(provider.OpenStates(), 0u);
}

TEST(ProviderLayout, IntlSlotsByNumber) {
    IntlProvider provider;
    provider.Log().SetRecording(true);
    IIntlCSP* csp = provider.Csp();
    const uint8_t data[3] = {'a', 'b', 'c'};
    uint8_t out[64];
    uint64_t state = 0, code = 5;
    EXPECT_EQ(CallSlot<uint32_t>(csp, 11, data, uint32_t{3}, uint32_t{160}, out), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 17, static_cast<const uint64_t*>(&code), nullptr, nullptr),
              0u);
    // As in the national test, state is reused: the hash opened here is finished by slot 45 before
    // slot 64 opens a cipher in it. An unfinished one would show in OpenStates.
    EXPECT_EQ(CallSlot<uint32_t>(csp, 43, uint32_t{256}, &state), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 45, out, &state), 0u);
    uint8_t key[32], iv[16];
    EXPECT_EQ(CallSlot<uint32_t>(csp, 64, key, uint32_t{128}, iv, int32_t{1}, &state), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(csp, 69, &state), 0u);
    EXPECT_EQ(provider.Log().SlotSequence(), (std::vector<int>{11, 17, 43, 45, 64, 69}));
    for (int reserved : {3, 4, 6, 10, 18, 23, 26, 35, 37, 42, 54, 55, 57})
        EXPECT_EQ(CallSlot<uint32_t>(csp, reserved), QMK_E_NOTSUPPORTED) << reserved;
    EXPECT_EQ(provider.OpenStates(), 0u);
}

// The provider lives on the stack, so a Release must not destroy it. The count starts at 1, goes
// to 2 and back to 1, and one Release too many leaves it at 1.
TEST(ProviderLayout, ReferenceCountingLeavesTheObjectToItsOwner) {
    NationalProvider provider;
    IUACSP* csp = provider.Csp();
    EXPECT_EQ(csp->AddRef(), 2u);
    EXPECT_EQ(csp->Release(), 1u);
    EXPECT_EQ(csp->Release(), 1u) << "never reaches zero";
    void* out = nullptr;
    EXPECT_EQ(csp->QueryInterface(1, &out), 0u);
    EXPECT_EQ(out, csp);
    // Balances the reference that goes with a successful QueryInterface.
    csp->Release();
    EXPECT_EQ(csp->QueryInterface(16, &out), QMK_E_NOINTERFACE);
    // out still held csp from the query before, so null here shows that a failed query clears it.
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace qmk::test
