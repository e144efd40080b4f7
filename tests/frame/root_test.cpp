// The root interface IQmkFormats: its slot numbers, QueryInterface, version,
// provider checks and its deleting destructor.
#include "frame/root.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "qmk/formats.h"
#include "support/test_support.h"

namespace qmk::frame {
namespace {

using test::CallSlot;
using test::SlotOf;

// The header against the published slot table: a host built from that table
// must reach the same operation.
TEST(IQmkFormatsHeader, EveryOperationSitsAtItsSlot) {
    // The slot column holds hand-written literals while declared is taken from the header through
    // SlotOf. Keep them independent: generating the literals from the header would make the
    // comparison pass whatever order the methods are in.
    struct Row {
        const char* name;
        size_t slot;
        size_t declared;
    };
    const Row rows[] = {
        {"AddRef", 0, SlotOf(&IQmkFormats::AddRef)},
        {"Release", 1, SlotOf(&IQmkFormats::Release)},
        {"QueryInterface", 2, SlotOf(&IQmkFormats::QueryInterface)},
        {"GetVersion", 3, SlotOf(&IQmkFormats::GetVersion)},
        {"SetUACSP", 4, SlotOf(&IQmkFormats::SetUACSP)},
        {"SetIntlCSP", 5, SlotOf(&IQmkFormats::SetIntlCSP)},
        {"AllocBuffer", 6, SlotOf(&IQmkFormats::AllocBuffer)},
        {"FreeBuffer", 7, SlotOf(&IQmkFormats::FreeBuffer)},
        {"AnsiToWide", 8, SlotOf(&IQmkFormats::AnsiToWide)},
        {"WideToAnsi", 9, SlotOf(&IQmkFormats::WideToAnsi)},
        {"CreateObject", 10, SlotOf(&IQmkFormats::CreateObject)},
        {"GetObjectCount", 11, SlotOf(&IQmkFormats::GetObjectCount)},
        {"ResetObjectCount", 12, SlotOf(&IQmkFormats::ResetObjectCount)},
        {"ParseNameFields", 13, SlotOf(&IQmkFormats::ParseNameFields)},
        {"FormatNameFields", 14, SlotOf(&IQmkFormats::FormatNameFields)},
        {"HashNameUA", 15, SlotOf(&IQmkFormats::HashNameUA)},
        {"HashNameIntl", 16, SlotOf(&IQmkFormats::HashNameIntl)},
        {"HashRSAPublicKeyIntl", 17, SlotOf(&IQmkFormats::HashRSAPublicKeyIntl)},
        {"HashOctetStringUA", 18, SlotOf(&IQmkFormats::HashOctetStringUA)},
        {"GetEncodedLength", 19, SlotOf(&IQmkFormats::GetEncodedLength)},
        {"Transliterate", 20, SlotOf(&IQmkFormats::Transliterate)},
        {"AnsiToBMPBuffer", 21, SlotOf(&IQmkFormats::AnsiToBMPBuffer)},
        {"AnsiToBMPBufferNoNul", 22, SlotOf(&IQmkFormats::AnsiToBMPBufferNoNul)},
        {"AnsiToUTF8Buffer", 23, SlotOf(&IQmkFormats::AnsiToUTF8Buffer)},
        {"AnsiToUTF8BufferNul", 24, SlotOf(&IQmkFormats::AnsiToUTF8BufferNul)},
        {"HashObjectIntl", 25, SlotOf(&IQmkFormats::HashObjectIntl)},
        {"CompareNameText", 26, SlotOf(&IQmkFormats::CompareNameText)},
        {"HashObjectUA", 27, SlotOf(&IQmkFormats::HashObjectUA)},
        {"HashKeyBytesIntl", 28, SlotOf(&IQmkFormats::HashKeyBytesIntl)},
        {"GetNameAttributeValue", 29, SlotOf(&IQmkFormats::GetNameAttributeValue)},
        {"SetNameAttributeValue", 30, SlotOf(&IQmkFormats::SetNameAttributeValue)},
        {"AddNameAttribute", 31, SlotOf(&IQmkFormats::AddNameAttribute)},
        {"FormatNameText", 32, SlotOf(&IQmkFormats::FormatNameText)},
        {"CheckUACSP", 33, SlotOf(&IQmkFormats::CheckUACSP)},
        {"CheckIntlCSP", 34, SlotOf(&IQmkFormats::CheckIntlCSP)},
        {"DeletingDestructor", 35, SlotOf(&IQmkFormats::DeletingDestructor)},
    };
    // EXPECT_EQ lets the loop run on after a mismatch, so one inserted method shows as a run of
    // failures. A new method placed before AllocBuffer, for instance, would move AllocBuffer from
    // 6 to 7 and each later row by one as well.
    for (const Row& row : rows) EXPECT_EQ(row.declared, row.slot) << row.name;
}

// A root of its own per test; the module state is reset around it.
class RootTest : public ::testing::Test {
protected:
    // Initialization has to come before QmkGetInterface. The interface arrives with one reference,
    // which belongs to the fixture, so a test body starts with a count of 1 and has to leave it
    // there for TearDown.
    void SetUp() override {
        ASSERT_EQ(QmkInitialize(), QMK_OK);
        void* out = nullptr;
        ASSERT_EQ(QmkGetInterface(&out), QMK_OK);
        root_ = static_cast<IQmkFormats*>(out);
    }
    // Gives back the fixture's reference first, then finalizes until the module holds no root,
    // which also unwinds a test that initialized more than once. The provider pointers are cleared
    // by hand because module state outlives a test, and the provider test expects to start with
    // neither registered.
    void TearDown() override {
        root_->Release();
        while (Module().root != nullptr) QmkFinalize();
        Module().national = nullptr;
        Module().intl = nullptr;
    }

    // Holds the one reference taken in SetUp. Tests that add references must release them again
    // themselves.
    IQmkFormats* root_ = nullptr;
};

TEST_F(RootTest, QueryInterfaceAnswersOnly1And16) {
    void* asBase = nullptr;
    void* asFormats = nullptr;
    ASSERT_EQ(root_->QueryInterface(QMK_IID_IQmkInterface, &asBase), QMK_OK);
    ASSERT_EQ(root_->QueryInterface(QMK_IID_IQmkFormats, &asFormats), QMK_OK);
    // Both ids must lead to the same address as root_, so a caller can compare pointers to tell
    // whether two interfaces belong to one object.
    EXPECT_EQ(asBase, asFormats);
    EXPECT_EQ(asBase, static_cast<void*>(root_));
    // Each success added a reference: 1 from QmkGetInterface, 2 more here.
    EXPECT_EQ(root_->Release(), 2u);
    // The count goes 1, 3 after the two queries, then 2 and 1. What remains is the fixture's
    // reference, so the object is still alive for the refusals below.
    EXPECT_EQ(root_->Release(), 1u);

    // 0 and 2 sit on either side of the accepted id 1, and -1 covers a negative id, so a range
    // test or a sloppy comparison in QueryInterface would show up here.
    const int32_t refused[] = {0, 2, 32, QMK_IID_IASN1Type, QMK_IID_IASN1TypeEx, 0x1001, -1};
    for (int32_t iid : refused) {
        // The out-pointer starts at a real address. Finding null afterwards proves that the
        // refusal cleared it, which a pointer initialized to null could not show.
        int sentinel = 0;
        void* out = &sentinel;
        EXPECT_EQ(root_->QueryInterface(iid, &out), QMK_E_NOINTERFACE) << "iid " << iid;
        EXPECT_EQ(out, nullptr) << "iid " << iid;
    }
    // AddRef serves as a probe because it returns the new count: 2 means the count was still 1
    // after the seven refusals. The Release that follows takes the probe's own reference back.
    EXPECT_EQ(root_->AddRef(), 2u) << "a refused id must not add a reference";
    root_->Release();
}

// A null out-pointer is refused with 2 instead of being written through.
TEST_F(RootTest, NullOutPointersGive2) {
    // Both calls would normally hand out a reference. The AddRef below returning 2 shows that
    // neither had counted one before noticing the null pointer.
    EXPECT_EQ(root_->QueryInterface(QMK_IID_IQmkFormats, nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(QmkGetInterface(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(root_->AddRef(), 2u) << "a refused call must not add a reference";
    root_->Release();
    EXPECT_EQ(root_->GetVersion(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(root_->GetObjectCount(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(root_->CreateObject(0x1300, QMK_IID_IQmkInterface, nullptr), QMK_E_INVALIDARG);
}

TEST_F(RootTest, VersionIs266) {
    int32_t version = 0;
    EXPECT_EQ(root_->GetVersion(&version), QMK_OK);
    // The same number as in the test's name: 0x10A is 256 + 10 = 266.
    EXPECT_EQ(version, 0x10A);
}

// Has no virtual table and becomes a provider only through the reinterpret_casts below. The test
// therefore works only while registering and checking a provider store and compare the pointer; a
// call through it would be undefined behaviour. The tag merely gives the objects content.
struct FakeProvider {
    int tag;
};

// Slot 33 follows SetUACSP, slot 34 SetIntlCSP; each setter leaves the other
// provider alone.
TEST_F(RootTest, ProviderChecksFollowTheRegistrations) {
    FakeProvider first{1};
    FakeProvider second{2};
    auto* uaFirst = reinterpret_cast<IUACSP*>(&first);
    auto* uaSecond = reinterpret_cast<IUACSP*>(&second);
    auto* intlFirst = reinterpret_cast<IIntlCSP*>(&first);
    auto* intlSecond = reinterpret_cast<IIntlCSP*>(&second);

    EXPECT_EQ(root_->CheckUACSP(), QMK_E_ABSENT);
    EXPECT_EQ(root_->CheckIntlCSP(), QMK_E_ABSENT);

    EXPECT_EQ(root_->SetUACSP(uaFirst), QMK_OK);
    EXPECT_EQ(root_->CheckUACSP(), QMK_OK);
    EXPECT_EQ(root_->CheckIntlCSP(), QMK_E_ABSENT);
    EXPECT_EQ(NationalProvider(), uaFirst);
    // A second registration replaces the first without an unregistering call in between, and the
    // check keeps answering QMK_OK.
    EXPECT_EQ(root_->SetUACSP(uaSecond), QMK_OK);
    EXPECT_EQ(root_->CheckUACSP(), QMK_OK);
    EXPECT_EQ(NationalProvider(), uaSecond);

    EXPECT_EQ(root_->SetIntlCSP(intlFirst), QMK_OK);
    EXPECT_EQ(root_->CheckIntlCSP(), QMK_OK);
    EXPECT_EQ(IntlProvider(), intlFirst);
    EXPECT_EQ(root_->SetIntlCSP(intlSecond), QMK_OK);
    EXPECT_EQ(IntlProvider(), intlSecond);

    // Null is accepted and unregisters the national provider. The international one, still set to
    // second, must stay registered until its own setter gets null.
    EXPECT_EQ(root_->SetUACSP(nullptr), QMK_OK);
    EXPECT_EQ(root_->CheckUACSP(), QMK_E_ABSENT);
    EXPECT_EQ(root_->CheckIntlCSP(), QMK_OK);
    EXPECT_EQ(root_->SetIntlCSP(nullptr), QMK_OK);
    EXPECT_EQ(root_->CheckIntlCSP(), QMK_E_ABSENT);
}

// Slot 35 frees the root only when bit 0 is set. The sanitizer build is the
// check: freeing without bit 0 is a use after free below, not freeing with it
// a leak.
TEST(RootDestructor, FreesOnlyWithBit0) {
    auto* root = static_cast<IQmkFormats*>(new QmkFormatsLib());
    CallSlot<void>(root, 35, 0u);
    // 2 is nonzero but has bit 0 clear, so it tells a test of the bit from a test for any nonzero
    // flag. The GetVersion call below then needs the object to be still alive.
    CallSlot<void>(root, 35, 2u);
    int32_t version = 0;
    EXPECT_EQ(root->GetVersion(&version), QMK_OK);
    CallSlot<void>(root, 35, 1u);
}

}  // namespace
}  // namespace qmk::frame
