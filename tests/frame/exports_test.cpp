// The three exports and the life of the root object.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

#include "frame/root.h"
#include "qmk/formats.h"
#include "support/test_support.h"

namespace {

// Nothrow allocations still to fail; lets a test make the root's allocation
// fail. Every other allocation goes to the usual operator new.
int g_failNothrowAllocations = 0;

}  // namespace

// Replacing this global form changes it for the whole test program, the code under test included,
// so the counter has to stand at 0 outside the stretch a test wants to fail. Each failing call
// uses up one unit: with 1 set, the first nothrow allocation gives null and the second succeeds.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowAllocations > 0) {
        --g_failNothrowAllocations;
        return nullptr;
    }
    // The ordinary form reports exhaustion by throwing. This function is noexcept, so an exception
    // that got out would end the program through std::terminate; it becomes the null that nothrow
    // callers check for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace qmk::frame {
namespace {

// Each test starts and ends with the library uninitialised and no provider
// registered (the module state is process-wide).
class ExportsTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so state left over from elsewhere
    // is reported as such and not as a failure of the test itself.
    void SetUp() override {
        ASSERT_EQ(Module().root, nullptr);
        ASSERT_EQ(Module().initCount, 0);
    }
    // Initialises are counted, so a test that stopped at an ASSERT after two of them needs two
    // finalises; the loop runs until the root is gone.
    void TearDown() override {
        while (Module().root != nullptr) QmkFinalize();
        // Finalising keeps the registrations, so they are cleared by hand; otherwise the next test
        // would start with the addresses of locals that no longer exist.
        Module().national = nullptr;
        Module().intl = nullptr;
    }

    // The caller owns one reference and gives it back with Release. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value; callers therefore test the result
    // for null themselves.
    static IQmkFormats* GetRoot() {
        void* out = nullptr;
        EXPECT_EQ(QmkGetInterface(&out), QMK_OK);
        return static_cast<IQmkFormats*>(out);
    }
};

// Stand-ins for the providers: the root only stores their addresses.
struct FakeProvider {
    // Gives the object some content; the tests compare addresses and do not read it.
    int tag;
};

TEST_F(ExportsTest, FinalizeBeforeAnyInitializeDoesNothing) {
    // The count has to stay at 0 here. If it went to -1, the next initialise would bring it to 0
    // instead of 1.
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().root, nullptr);
    EXPECT_EQ(Module().initCount, 0);
    // A following initialise still counts from zero: one finalise ends it.
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().root, nullptr);
}

TEST_F(ExportsTest, GetInterfaceBeforeInitializeGives6AndLeavesOut) {
    int sentinel = 0;
    // A non-null start value shows up both a stored null and a stored object, which an initial
    // null could not.
    void* out = &sentinel;
    EXPECT_EQ(QmkGetInterface(&out), QMK_E_NOTINITIALIZED);
    EXPECT_EQ(out, &sentinel);
}

TEST_F(ExportsTest, RootLivesUntilTheLastFinalize) {
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    QmkFormatsLib* first = Module().root;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    EXPECT_EQ(Module().root, first) << "a second initialise must not create another root";
    EXPECT_EQ(Module().initCount, 2);

    // The count goes from 2 to 1, so the same root must stay in place and still be handed out.
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().root, first);
    IQmkFormats* root = GetRoot();
    ASSERT_NE(root, nullptr);
    int32_t version = 0;
    EXPECT_EQ(root->GetVersion(&version), QMK_OK);
    root->Release();

    // This call takes the count from 1 to 0 and ends the root.
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().root, nullptr);
    EXPECT_EQ(Module().initCount, 0);
    int sentinel = 0;
    void* out = &sentinel;
    EXPECT_EQ(QmkGetInterface(&out), QMK_E_NOTINITIALIZED);
    EXPECT_EQ(out, &sentinel);
    // Finalising again is harmless.
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().initCount, 0);
}

TEST_F(ExportsTest, FailedRootAllocationGives4AndCanBeRepeated) {
    g_failNothrowAllocations = 1;
    EXPECT_EQ(QmkInitialize(), QMK_E_CREATEFAILED);
    // Reset in case the initialise did not use up the failure, so that it cannot hit a later
    // allocation.
    g_failNothrowAllocations = 0;
    EXPECT_EQ(Module().root, nullptr);
    EXPECT_EQ(Module().initCount, 0) << "a failed initialise must not count";
    void* out = nullptr;
    EXPECT_EQ(QmkGetInterface(&out), QMK_E_NOTINITIALIZED);

    ASSERT_EQ(QmkInitialize(), QMK_OK);
    // The count is 1 and not 2. Had the failed attempt counted, the single finalise below would
    // leave the root alive.
    EXPECT_EQ(Module().initCount, 1);
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Module().root, nullptr) << "one finalise must match the one successful initialise";
}

TEST_F(ExportsTest, RootCountStartsAtZeroAndReleaseNeverDestroys) {
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    IQmkFormats* root = GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, static_cast<IQmkFormats*>(Module().root));
    // QmkGetInterface handed out the one reference there is.
    EXPECT_EQ(root->AddRef(), 2u);
    EXPECT_EQ(root->Release(), 1u);
    EXPECT_EQ(root->Release(), 0u);
    // Still alive at count 0: the root serves further calls and interfaces.
    int32_t version = 0;
    EXPECT_EQ(root->GetVersion(&version), QMK_OK);
    EXPECT_EQ(version, 266);
    // Asking again at count 0 takes it to 1, which is why the Release below answers 0 once more.
    IQmkFormats* again = GetRoot();
    EXPECT_EQ(again, root);
    EXPECT_EQ(again->Release(), 0u);
}

TEST_F(ExportsTest, ProviderRegistrationsSurviveFinalize) {
    FakeProvider national{1};
    FakeProvider intl{2};
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    IQmkFormats* root = GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->SetUACSP(reinterpret_cast<IUACSP*>(&national)), QMK_OK);
    EXPECT_EQ(root->SetIntlCSP(reinterpret_cast<IIntlCSP*>(&intl)), QMK_OK);
    root->Release();
    ASSERT_EQ(QmkFinalize(), QMK_OK);
    // With the first root gone, the answers below must come from the module state and not from the
    // old object.
    ASSERT_EQ(Module().root, nullptr);

    ASSERT_EQ(QmkInitialize(), QMK_OK);
    IQmkFormats* fresh = GetRoot();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->CheckUACSP(), QMK_OK);
    EXPECT_EQ(fresh->CheckIntlCSP(), QMK_OK);
    EXPECT_EQ(NationalProvider(), reinterpret_cast<IUACSP*>(&national));
    EXPECT_EQ(IntlProvider(), reinterpret_cast<IIntlCSP*>(&intl));
    fresh->Release();
}

TEST_F(ExportsTest, RootPointerAndStartVectorAccessors) {
    EXPECT_EQ(Root(), nullptr);
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    EXPECT_EQ(Root(), static_cast<IQmkFormats*>(Module().root));
    const uint8_t* start = StartVector();
    ASSERT_NE(start, nullptr);
    // The vector is read while the root exists; the byte index in the message tells which position
    // differs.
    for (size_t i = 0; i < kStartVectorSize; ++i) EXPECT_EQ(start[i], 0) << "byte " << i;
    ASSERT_EQ(QmkFinalize(), QMK_OK);
    EXPECT_EQ(Root(), nullptr);
}

}  // namespace
}  // namespace qmk::frame
