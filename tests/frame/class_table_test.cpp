// The class table and creation by class id, and the live-object total over
// objects made through creation functions.
#include "frame/class_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "asn1/integer.h"
#include "asn1/type_ptr.h"
#include "frame/object.h"
#include "frame/root.h"
#include "national/certs/certificate.h"
#include "national/certs/holders.h"
#include "national/params/rsa_keys.h"
#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "support/test_support.h"

namespace qmk::frame {
namespace {

// A counted class of the tests' own, built like the library's classes.
constexpr int32_t kTestIid = 0x7F01;

struct ITestValue : IQmkInterface {
    virtual uint32_t GetSeven(int32_t* out) = 0;  // 3

protected:
    ~ITestValue() = default;
};

// `Refusal` is the code it gives for an id it does not implement.
template <uint32_t Refusal>
class TestValue final : public Implements<ObjectCore, ITestValue> {
public:
    uint32_t QueryInterface(int32_t iid, void** out) override {
        if (out == nullptr) return QMK_E_INVALIDARG;
        if (iid == QMK_IID_IQmkInterface || iid == kTestIid) {
            return GiveInterface<ITestValue>(this, out);
        }
        return RefuseInterface(out, Refusal);
    }
    uint32_t GetSeven(int32_t* out) override {
        *out = 7;
        return QMK_OK;
    }

private:
    LiveCount live_;
};

template <uint32_t Refusal>
IQmkInterface* CreateTestValue() {
    auto* object = new (std::nothrow) TestValue<Refusal>();
    return static_cast<ITestValue*>(object);
}
IQmkInterface* CreateNothing() {
    return nullptr;
}
IQmkInterface* CreateThrowing() {
    throw QmkException(QMK_E_OUTOFMEMORY);
}

// The published order of the class table.
const int32_t kPublishedIds[kClassCount] = {
    0x1301, 0x1302, 0x1303, 0x1304, 0x1305, 0x1306, 0x1307, 0x1308, 0x1309, 0x130A, 0x130B, 0x130C,
    0x130D, 0x130E, 0x130F, 0x1310, 0x1311, 0x1312, 0x1313, 0x1314, 0x1315, 0x1316, 0x1317, 0x1318,
    0x1319, 0x131A, 0x131B, 0x131C, 0x131D, 0x131E, 0x131F, 0x1320, 0x1321, 0x1322, 0x1323, 0x1324,
    0x1325, 0x1326, 0x1327, 0x1328, 0x1329, 0x132A, 0x132B, 0x132C, 0x132D, 0x132E, 0x132F, 0x1330,
    0x1331, 0x1332, 0x1333, 0x1334, 0x1335, 0x1336, 0x1337, 0x1338, 0x1339, 0x0021, 0x1340, 0x1341,
    0x1342, 0x1343, 0x1344, 0x1345, 0x1346, 0x1347, 0x1348, 0x1349, 0x134A, 0x134B,
};

TEST(ClassTable, HoldsThe70RowsInPublishedOrder) {
    auto rows = ClassTable();
    ASSERT_EQ(rows.size(), 70u);
    std::set<int32_t> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].classId, kPublishedIds[i]) << "row " << i + 1;
        EXPECT_TRUE(seen.insert(rows[i].classId).second) << "id repeated at row " << i + 1;
    }
}

// A national provider registered with the module while it lives, for the
// classes that need one to be made (the certification request).
class NationalRegistered {
public:
    NationalRegistered() { Module().national = national_.Csp(); }
    ~NationalRegistered() { Module().national = nullptr; }

private:
    testing::NationalProvider national_;
};

// Every row either creates an object that answers id 1, or, while its class
// is not built, answers 2 without writing `out`. Classes that need the
// national provider to be made (the certification request) find one.
TEST(ClassTable, EveryRowCreatesOrAnswers2) {
    test::LiveObjectGuard guard;
    NationalRegistered registered;
    for (const ClassRow& row : ClassTable()) {
        int sentinel = 0;
        void* out = &sentinel;
        uint32_t rc = CreateObject(row.classId, QMK_IID_IQmkInterface, &out);
        if (row.create == nullptr) {
            EXPECT_EQ(rc, QMK_E_INVALIDARG) << std::hex << "class 0x" << row.classId;
            EXPECT_EQ(out, &sentinel) << std::hex << "class 0x" << row.classId;
        } else {
            ASSERT_EQ(rc, QMK_OK) << std::hex << "class 0x" << row.classId;
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(static_cast<IQmkInterface*>(out)->Release(), 0u)
                << std::hex << "class 0x" << row.classId << " must hand out one reference";
        }
    }
}

// Creation by id finds the class of the id's own row: its primary interface
// has the dynamic class of what the row's creation function makes.
TEST(ClassTable, EveryIdCreatesTheClassOfItsRow) {
    test::LiveObjectGuard guard;
    NationalRegistered registered;
    for (const ClassRow& row : ClassTable()) {
        if (row.create == nullptr) continue;
        void* byId = nullptr;
        void* byRow = nullptr;
        ASSERT_EQ(CreateObject(row.classId, QMK_IID_IQmkInterface, &byId), QMK_OK)
            << std::hex << "class 0x" << row.classId;
        ASSERT_EQ(CreateFromFactory(row.create, QMK_IID_IQmkInterface, &byRow), QMK_OK)
            << std::hex << "class 0x" << row.classId;
        // The vtable pointer of one interface names the object's class.
        EXPECT_EQ(*static_cast<void**>(byId), *static_cast<void**>(byRow))
            << std::hex << "class 0x" << row.classId;
        static_cast<IQmkInterface*>(byId)->Release();
        static_cast<IQmkInterface*>(byRow)->Release();
    }
}

TEST(ClassTable, IdsOutsideTheTableGive2AndLeaveOut) {
    const int32_t outside[] = {0x1300, 0x133A, 0x133B, 0x133F, 0x134C, 0x0020, 0x0022, 0, -1};
    for (int32_t classId : outside) {
        int sentinel = 0;
        void* out = &sentinel;
        EXPECT_EQ(CreateObject(classId, QMK_IID_IQmkInterface, &out), QMK_E_INVALIDARG)
            << std::hex << "class 0x" << classId;
        EXPECT_EQ(out, &sentinel) << std::hex << "class 0x" << classId;
    }
}

// The creation steps on a table of test classes.
const ClassRow kTestRows[] = {
    {0x1301, &CreateTestValue<QMK_E_NOINTERFACE>},
    {0x1302, nullptr},
    {0x1303, &CreateNothing},
    {0x1304, &CreateThrowing},
    {0x1305, &CreateTestValue<QMK_E_INVALIDARG>},
    {0x1301, &CreateThrowing},  // never reached: the first match wins
};

TEST(CreateFromTable, FollowsTheCreationSteps) {
    struct Case {
        const char* what;
        int32_t classId;
        int32_t iid;
        uint32_t result;
        bool outWritten;
    };
    const Case cases[] = {
        {"asked for its own interface", 0x1301, kTestIid, QMK_OK, true},
        {"asked for id 1", 0x1301, QMK_IID_IQmkInterface, QMK_OK, true},
        {"asked for an id it lacks", 0x1301, QMK_IID_IASN1Type, QMK_E_NOINTERFACE, true},
        {"a class that answers 2 for unknown ids", 0x1305, QMK_IID_IASN1Type, QMK_E_INVALIDARG,
         true},
        {"a row whose class is not built", 0x1302, QMK_IID_IQmkInterface, QMK_E_INVALIDARG, false},
        {"a creation function that gives nothing", 0x1303, QMK_IID_IQmkInterface,
         QMK_E_CREATEFAILED, true},
        {"a constructor that throws code 3", 0x1304, QMK_IID_IQmkInterface, QMK_E_OUTOFMEMORY,
         true},
        {"no row", 0x1306, QMK_IID_IQmkInterface, QMK_E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::LiveObjectGuard guard;
        int sentinel = 0;
        void* out = &sentinel;
        EXPECT_EQ(CreateFromTable(kTestRows, c.classId, c.iid, &out), c.result);
        if (!c.outWritten) {
            EXPECT_EQ(out, &sentinel);
            continue;
        }
        if (c.result != QMK_OK) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        auto* value = static_cast<ITestValue*>(out);
        EXPECT_EQ(guard.Delta(), 1);
        int32_t seven = 0;
        EXPECT_EQ(value->GetSeven(&seven), QMK_OK);
        EXPECT_EQ(seven, 7);
        // Exactly one reference: the next AddRef gives 2, two releases end it.
        EXPECT_EQ(value->AddRef(), 2u);
        EXPECT_EQ(value->Release(), 1u);
        EXPECT_EQ(value->Release(), 0u);
    }
}

// Creating and releasing leaves the total where it was; while objects live
// the total counts each of them.
TEST(LiveObjects, CreatingAndReleasingLeavesTheTotalUnchanged) {
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    void* rootOut = nullptr;
    ASSERT_EQ(QmkGetInterface(&rootOut), QMK_OK);
    auto* root = static_cast<IQmkFormats*>(rootOut);
    int32_t before = 0;
    ASSERT_EQ(root->GetObjectCount(&before), QMK_OK);
    {
        test::LiveObjectGuard guard;
        std::vector<ITestValue*> values;
        for (int i = 0; i < 3; ++i) {
            void* out = nullptr;
            ASSERT_EQ(CreateFromFactory(&CreateTestValue<QMK_E_NOINTERFACE>, kTestIid, &out),
                      QMK_OK);
            values.push_back(static_cast<ITestValue*>(out));
        }
        int32_t during = 0;
        ASSERT_EQ(root->GetObjectCount(&during), QMK_OK);
        EXPECT_EQ(during, before + 3);
        // More references on one object do not count it twice.
        values[0]->AddRef();
        ASSERT_EQ(root->GetObjectCount(&during), QMK_OK);
        EXPECT_EQ(during, before + 3);
        values[0]->Release();
        for (ITestValue* value : values) value->Release();
    }
    int32_t after = 0;
    ASSERT_EQ(root->GetObjectCount(&after), QMK_OK);
    EXPECT_EQ(after, before);
    root->Release();
    EXPECT_EQ(QmkFinalize(), QMK_OK);
}

// After a reset, an object made and released brings the total back to 0;
// one made before the reset takes it to -1.
TEST(LiveObjects, ResetCountsFromZero) {
    const int32_t saved = LiveObjectTotal();
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    void* rootOut = nullptr;
    ASSERT_EQ(QmkGetInterface(&rootOut), QMK_OK);
    auto* root = static_cast<IQmkFormats*>(rootOut);

    void* early = nullptr;
    ASSERT_EQ(CreateFromFactory(&CreateTestValue<QMK_E_NOINTERFACE>, kTestIid, &early), QMK_OK);
    EXPECT_EQ(root->ResetObjectCount(), QMK_OK);
    void* late = nullptr;
    ASSERT_EQ(CreateFromFactory(&CreateTestValue<QMK_E_NOINTERFACE>, kTestIid, &late), QMK_OK);
    static_cast<ITestValue*>(late)->Release();
    int32_t count = -99;
    ASSERT_EQ(root->GetObjectCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    static_cast<ITestValue*>(early)->Release();
    ASSERT_EQ(root->GetObjectCount(&count), QMK_OK);
    EXPECT_EQ(count, -1);

    root->Release();
    EXPECT_EQ(QmkFinalize(), QMK_OK);
    SetLiveObjectTotal(saved);
}

// Threads count in shares of their own: objects made on one thread and
// released on another, and shares of threads that ended, still sum to the
// exact total.
TEST(LiveObjects, TheTotalSpansThreadsThatMadeReleasedAndEnded) {
    const int32_t before = LiveObjectTotal();
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> makers;
    for (int t = 0; t < kThreads; ++t) {
        makers.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) {
                void* out = nullptr;
                if (CreateFromFactory(&CreateTestValue<QMK_E_NOINTERFACE>, kTestIid, &out) ==
                    QMK_OK)
                    made[t].push_back(out);
            }
        });
    }
    for (std::thread& m : makers) m.join();
    // Every maker has ended; its objects are still counted.
    EXPECT_EQ(LiveObjectTotal(), before + kThreads * kEach);

    // Each thread releases what another one made, while this one makes more.
    std::vector<std::thread> releasers;
    for (int t = 0; t < kThreads; ++t) {
        releasers.emplace_back([&made, t] {
            for (void* object : made[(t + 1) % kThreads])
                static_cast<ITestValue*>(object)->Release();
        });
    }
    void* here = nullptr;
    ASSERT_EQ(CreateFromFactory(&CreateTestValue<QMK_E_NOINTERFACE>, kTestIid, &here), QMK_OK);
    for (std::thread& r : releasers) r.join();
    EXPECT_EQ(LiveObjectTotal(), before + 1);
    static_cast<ITestValue*>(here)->Release();
    EXPECT_EQ(LiveObjectTotal(), before);
}

// The total as a thread that has made and released nothing reads it.
int32_t TotalReadElsewhere() {
    int32_t total = 0;
    std::thread([&total] { total = LiveObjectTotal(); }).join();
    return total;
}

// Objects of every way the library makes them, made and released one step
// at a time. Each step's counts reach the total as the step returns: a
// thread that did not take part reads what the thread that did reads.
TEST(LiveObjects, EveryWayOfMakingAndReleasingCountsWhenItReturns) {
    ASSERT_EQ(QmkInitialize(), QMK_OK);
    void* rootOut = nullptr;
    ASSERT_EQ(QmkGetInterface(&rootOut), QMK_OK);
    auto* root = static_cast<IQmkFormats*>(rootOut);
    const int32_t start = LiveObjectTotal();

    std::vector<IQmkInterface*> made;
    auto keep = [&made](void* object) {
        if (object != nullptr) made.push_back(static_cast<IQmkInterface*>(object));
        return object != nullptr;
    };
    struct Step {
        const char* what;
        std::function<bool()> make;
    };
    const Step steps[] = {
        {"a national certificate through the root",
         [&] {
             void* out = nullptr;
             return root->CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate, &out) ==
                        QMK_OK &&
                    keep(out);
         }},
        {"a runtime value through its creation function",
         [&] {
             void* out = nullptr;
             return CreateFromFactory(asn1::FactoryOf<asn1::ASN1Integer>(), QMK_IID_IASN1Type,
                                      &out) == QMK_OK &&
                    keep(out);
         }},
        {"a clone of that value",
         [&] {
             void* out = nullptr;
             return static_cast<IASN1Type*>(made.back())->Clone(QMK_IID_IASN1Type, &out) ==
                        QMK_OK &&
                    keep(out);
         }},
        {"a holder made directly",
         [&] {
             return keep(static_cast<IASN1Type*>(
                 asn1::ASN1TypePtr::Make(asn1::FactoryOf<asn1::ASN1Integer>())));
         }},
        {"an RSA key of a creation function of its own",
         [&] { return keep(national::UARSAPrivKeyStandard::CreateWithoutVersion()); }},
        {"a CMP message holder", [&] { return keep(national::UACMPMessage::Create()); }},
        {"an encodable holder", [&] { return keep(national::UATypeEncodable::Create()); }},
    };
    int32_t previous = start;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.make());
        const int32_t elsewhere = TotalReadElsewhere();
        EXPECT_GT(elsewhere, previous);
        EXPECT_EQ(elsewhere, LiveObjectTotal());
        previous = elsewhere;
    }
    // Released last made first, the encodable holder through its own
    // deleting destructor.
    while (!made.empty()) {
        SCOPED_TRACE(made.size());
        made.back()->Release();
        made.pop_back();
        const int32_t elsewhere = TotalReadElsewhere();
        EXPECT_LT(elsewhere, previous);
        EXPECT_EQ(elsewhere, LiveObjectTotal());
        previous = elsewhere;
    }
    EXPECT_EQ(LiveObjectTotal(), start);
    root->Release();
    EXPECT_EQ(QmkFinalize(), QMK_OK);
}

// Objects a thread's own thread-local destructors release as the thread
// ends, after its share of the total was settled (the holder below is made
// before the thread's first count, so its destructor runs last), still
// leave the total exact.
TEST(LiveObjects, ReleasesAtTheEndOfAThreadAreCounted) {
    const int32_t before = LiveObjectTotal();
    struct HeldUntilThreadEnds {
        std::vector<IQmkInterface*> objects;
        ~HeldUntilThreadEnds() {
            for (IQmkInterface* object : objects) object->Release();
        }
    };
    std::thread([] {
        thread_local HeldUntilThreadEnds held;
        for (int i = 0; i < 3; ++i) {
            void* out = nullptr;
            if (CreateFromFactory(asn1::FactoryOf<national::UACertificate>(), QMK_IID_IASN1Type,
                                  &out) == QMK_OK)
                held.objects.push_back(static_cast<IQmkInterface*>(out));
        }
        held.objects.push_back(national::UATypeEncodable::Create());
        // One made and released before the end as well.
        national::UACMPMessage::Create()->Release();
    }).join();
    EXPECT_EQ(LiveObjectTotal(), before);
}

}  // namespace
}  // namespace qmk::frame
