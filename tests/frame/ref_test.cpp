// Ref<T>: the reference holder releases exactly what it holds, moves without
// touching the count, and fills from typed and void out-pointers, queries
// and creation functions.
#include "frame/ref.h"

#include <gtest/gtest.h>

#include <new>
#include <utility>

#include "frame/object.h"
#include "qmk/ids.h"
#include "support/test_support.h"

namespace qmk {
namespace {

// The two ids must differ from each other and from the library ids used below, or QueryInterface
// would answer with the wrong interface.
constexpr int32_t kFirstIid = 0x7F11;
constexpr int32_t kSecondIid = 0x7F12;

// The protected destructor keeps callers from deleting through the interface, which leaves Release
// as the way to let go.
struct IFirst : IQmkInterface {
    virtual uint32_t First() = 0;

protected:
    ~IFirst() = default;
};
// Its one added function takes the same place in the virtual table as IFirst's, so a call through
// the wrong address would give 1 instead of 2.
struct ISecond : IQmkInterface {
    virtual uint32_t Second() = 0;

protected:
    ~ISecond() = default;
};

// Two interfaces on one count: the second one sits at an offset, so a wrong
// cast through void* shows as a wrong answer.
class Pair final : public Implements<ObjectCore, IFirst, ISecond> {
public:
    // A null `out` is refused before anything is stored. The object contains IQmkInterface twice,
    // once in each interface, so the base id is tied to the IFirst one and has a single answer.
    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        if (iid == QMK_IID_IQmkInterface || iid == kFirstIid)
            return GiveInterface<IFirst>(this, out);
        if (iid == kSecondIid) return GiveInterface<ISecond>(this, out);
        return RefuseInterface(out, QMK_E_NOINTERFACE);
    }
    uint32_t First() override { return 1; }
    uint32_t Second() override { return 2; }

private:
    // Lasts exactly as long as the object, which lets the tests notice a missed or an early
    // destruction.
    LiveCount live_;
};

// The cast names which of the two IQmkInterface bases is meant; a direct conversion would be
// ambiguous. A failed allocation stays null through both conversions.
IQmkInterface* CreatePair() {
    return static_cast<IFirst*>(new (std::nothrow) Pair());
}
IQmkInterface* CreateNothing() {
    return nullptr;
}

// Hands out a new object through a typed or a void out-pointer, as the
// library's getters do; `fail` stores null and refuses.
uint32_t MakeFirst(bool fail, IFirst** out) {
    *out = nullptr;
    if (fail) return QMK_E_NOELEMENT;
    *out = new Pair();
    return QMK_OK;
}
// Converts to ISecond* before the address becomes void*. A plain Pair* would store another
// address, and reading it back as ISecond* would reach the wrong table.
uint32_t MakeSecond(bool fail, void** out) {
    *out = nullptr;
    if (fail) return QMK_E_NOELEMENT;
    *out = static_cast<ISecond*>(new Pair());
    return QMK_OK;
}

// The count after one more reference, taken back at once.
uint32_t CountOf(IQmkInterface* object) {
    // With one holder, AddRef answers 2 and the result is 1. The object must already be held,
    // since otherwise the Release here would destroy it.
    uint32_t count = object->AddRef();
    object->Release();
    return count - 1;
}

TEST(Ref, ReleasesAtScopeExitAndOnReset) {
    // Declared before the holders, so it is destroyed after them; its delta counts from this
    // point.
    test::LiveObjectGuard guard;
    {
        Ref<IFirst> held(new Pair());
        EXPECT_EQ(guard.Delta(), 1);
        // The new object exists before Reset runs, so there are two for a moment and one
        // afterwards.
        held.Reset(new Pair());
        EXPECT_EQ(guard.Delta(), 1) << "Reset releases the old object";
        EXPECT_EQ(held->First(), 1u);
    }
    EXPECT_EQ(guard.Delta(), 0);
}

TEST(Ref, MovesWithoutTouchingTheCount) {
    test::LiveObjectGuard guard;
    Ref<IFirst> first(new Pair());
    IFirst* raw = first.Get();
    Ref<IFirst> second(std::move(first));
    // The source must be empty, or its destructor would release the same reference a second time.
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Get(), raw);
    EXPECT_EQ(CountOf(raw), 1u);

    Ref<IFirst> third(new Pair());
    // Two objects are alive before this line; the target's own one goes and the moved one keeps
    // its count of 1.
    third = std::move(second);
    EXPECT_EQ(guard.Delta(), 1) << "move-assignment releases what the target held";
    EXPECT_EQ(third.Get(), raw);
    EXPECT_EQ(CountOf(raw), 1u);
}

TEST(Ref, ShareAddsAReferenceAndDetachGivesItUp) {
    test::LiveObjectGuard guard;
    IFirst* raw = new Pair();
    {
        // Adds to the reference `raw` already has, making 2; leaving the block takes it back to 1.
        Ref<IFirst> shared = Ref<IFirst>::Share(raw);
        EXPECT_EQ(CountOf(raw), 2u);
    }
    EXPECT_EQ(CountOf(raw), 1u);
    // The constructor takes over the first reference without adding one, so `raw` needs no Release
    // of its own.
    Ref<IFirst> held(raw);
    IFirst* given = held.Detach();
    EXPECT_FALSE(held);
    EXPECT_EQ(given, raw);
    // After Detach the caller owns the reference. The answer 0 shows it was the last one.
    EXPECT_EQ(given->Release(), 0u);
}

TEST(Ref, OutPointerTakesWhatTheCallStored) {
    test::LiveObjectGuard guard;
    Ref<IFirst> first;
    ASSERT_EQ(MakeFirst(false, first.Out()), QMK_OK);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->First(), 1u);
    // The holder keeps the reference the call handed over; a count of 2 would mean it had added
    // its own.
    EXPECT_EQ(CountOf(first.Get()), 1u);

    Ref<ISecond> second;
    ASSERT_EQ(MakeSecond(false, second.Out()), QMK_OK);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Second(), 2u) << "a void out-pointer keeps the interface's own address";

    // Refilling releases the old object first; a refusal leaves it empty.
    EXPECT_EQ(MakeFirst(true, first.Out()), QMK_E_NOELEMENT);
    EXPECT_FALSE(first);
    // The one object left is the one `second` holds; the first is gone although the refill failed.
    EXPECT_EQ(guard.Delta(), 1);
}

TEST(Ref, QueryHoldsTheAnswerOrNothing) {
    test::LiveObjectGuard guard;
    Ref<IFirst> first(new Pair());
    Ref<ISecond> second;
    ASSERT_EQ(second.Query(first.Get(), kSecondIid), QMK_OK);
    EXPECT_EQ(second->Second(), 2u);
    // Both interfaces share one count, so the reference held by `second` is visible through
    // `first`.
    EXPECT_EQ(CountOf(first.Get()), 2u);

    EXPECT_EQ(second.Query(first.Get(), QMK_IID_IASN1Type), QMK_E_NOINTERFACE);
    EXPECT_FALSE(second);
    EXPECT_EQ(CountOf(first.Get()), 1u) << "a failed query releases what was held";
    EXPECT_EQ(second.Query(nullptr, kSecondIid), QMK_E_INVALIDARG);
}

TEST(Ref, CreateFollowsCreateFromFactory) {
    test::LiveObjectGuard guard;
    // One row for each way creation can end: the function, the id asked for and the expected
    // result.
    struct Case {
        const char* what;
        QmkCreateFunction create;
        int32_t iid;
        uint32_t result;
    };
    const Case cases[] = {
        {"the second interface", &CreatePair, kSecondIid, QMK_OK},
        {"an interface the class lacks", &CreatePair, QMK_IID_IASN1Type, QMK_E_NOINTERFACE},
        {"a function that gives nothing", &CreateNothing, kSecondIid, QMK_E_CREATEFAILED},
        {"no function", nullptr, kSecondIid, QMK_E_NOVALUE},
    };
    for (const Case& c : cases) {
        // A new holder for each row, so nothing from the row before can make it look filled.
        Ref<ISecond> made;
        EXPECT_EQ(made.Create(c.create, c.iid), c.result) << c.what;
        EXPECT_EQ(static_cast<bool>(made), c.result == QMK_OK) << c.what;
        if (made) {
            EXPECT_EQ(made->Second(), 2u) << c.what;
            // Creation gives one reference and the query another. A count of 1 shows that the
            // first was given back and the holder owns the rest.
            EXPECT_EQ(CountOf(made.Get()), 1u) << c.what;
        }
    }
}

}  // namespace
}  // namespace qmk
