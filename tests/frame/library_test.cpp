// The built shared library as a host sees it: its dynamic symbols, its
// SONAME, every IQmkFormats slot called by index, and the example host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "qmk/formats.h"
#include "support/test_support.h"

namespace {

using qmk::test::CallSlot;
using qmk::test::RunCommand;

// The shell's own lookup answers with status 0 when the tool is found; its output is thrown away.
bool HaveTool(const std::string& tool) {
    return RunCommand("command -v " + tool + " >/dev/null 2>&1") == 0;
}

TEST(SharedLibrary, ExportsExactlyTheThreeFunctions) {
    if (!HaveTool("nm")) GTEST_SKIP() << "nm (binutils) is not on PATH";
    std::string listing;
    // The dynamic table is what a host can bind to, and --defined-only leaves out the symbols the
    // library itself imports.
    ASSERT_EQ(
        RunCommand(std::string("nm -D --defined-only '") + QMK_SHARED_LIBRARY + "'", &listing), 0);
    std::set<std::string> defined;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // A line with fewer than three fields is no symbol entry and is passed over.
        if (!(fields >> address >> type >> name)) continue;
        // The version node of the version script is listed as an absolute symbol.
        if (type == "A" && name == "QMKFORMATS_1") continue;
        // nm marks global code with T, so exported data or a weak symbol fails here.
        EXPECT_EQ(type, "T") << name << " is not a function";
        // Cuts the version suffix: "QmkFinalize@@QMKFORMATS_1" becomes "QmkFinalize". Without an
        // @, find gives npos and the whole name is kept.
        defined.insert(name.substr(0, name.find('@')));
    }
    // Comparing sets ignores the order of the listing and fails on a missing name as well as on an
    // extra one.
    EXPECT_EQ(defined, (std::set<std::string>{"QmkFinalize", "QmkGetInterface", "QmkInitialize"}))
        << listing;
}

TEST(SharedLibrary, HasAVersionedSoname) {
    if (!HaveTool("readelf")) GTEST_SKIP() << "readelf (binutils) is not on PATH";
    std::string dynamic;
    ASSERT_EQ(RunCommand(std::string("readelf -d '") + QMK_SHARED_LIBRARY + "'", &dynamic), 0);
    // The linker copies this name into each host it links, and the loader later searches for it,
    // so a change here would break hosts already built.
    EXPECT_NE(dynamic.find("Library soname: [libqmkformats.so.1]"), std::string::npos) << dynamic;
}

// The library loaded with dlopen, its exports found with dlsym.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves function references at once, so an unresolved one fails here and not
        // at its first call. RTLD_LOCAL keeps the exports out of the global scope, leaving dlsym
        // as the way to them.
        handle_ = dlopen(QMK_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        ASSERT_TRUE(Resolve("QmkInitialize", &initialize_));
        ASSERT_TRUE(Resolve("QmkGetInterface", &getInterface_));
        ASSERT_TRUE(Resolve("QmkFinalize", &finalize_));
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no handle to close.
        if (handle_ != nullptr) dlclose(handle_);
    }

    // Copies the address bytewise, because a cast from void* to a function pointer is only
    // conditionally supported in C++. This needs both pointer kinds to have the same size, as
    // POSIX systems provide. On failure `out` keeps its value.
    template <class Fn>
    bool Resolve(const char* name, Fn* out) {
        void* symbol = dlsym(handle_, name);
        if (symbol == nullptr) return false;
        std::memcpy(out, &symbol, sizeof symbol);
        return true;
    }

    void* handle_ = nullptr;
    // dlsym knows nothing of types, so these signatures must be kept in step with the exports by
    // hand; a mismatch would go unnoticed until the call.
    uint32_t (*initialize_)() = nullptr;
    uint32_t (*getInterface_)(void**) = nullptr;
    uint32_t (*finalize_)() = nullptr;
};

TEST_F(LoadedLibrary, LifecycleThroughTheExports) {
    EXPECT_EQ(finalize_(), QMK_OK) << "finalise before initialise";
    int sentinel = 0;
    void* out = &sentinel;
    EXPECT_EQ(getInterface_(&out), QMK_E_NOTINITIALIZED);
    EXPECT_EQ(out, &sentinel);

    // Two initialises bring the count to 2 and the finalise below to 1, so the root can still be
    // fetched; the second finalise ends it.
    ASSERT_EQ(initialize_(), QMK_OK);
    ASSERT_EQ(initialize_(), QMK_OK);
    EXPECT_EQ(finalize_(), QMK_OK);
    ASSERT_EQ(getInterface_(&out), QMK_OK) << "one initialise is still open";
    ASSERT_NE(out, nullptr);
    // Slot 1 is Release and gives back the reference just received.
    CallSlot<uint32_t>(out, 1);
    EXPECT_EQ(finalize_(), QMK_OK);
    // Set back because `out` still holds the root's address, which would hide whether the refused
    // call wrote to it.
    out = &sentinel;
    EXPECT_EQ(getInterface_(&out), QMK_E_NOTINITIALIZED);
    EXPECT_EQ(out, &sentinel);
}

struct FakeProvider {
    int tag;
};

// Every slot of IQmkFormats, called by index with the argument types of the
// slot table, reaches its own operation.
TEST_F(LoadedLibrary, EverySlotOfIQmkFormatsByIndex) {
    // A call by index passes no compiler check, so casts and braces such as int32_t{1} give each
    // argument the exact type its slot takes.
    ASSERT_EQ(initialize_(), QMK_OK);
    void* root = nullptr;
    ASSERT_EQ(getInterface_(&root), QMK_OK);
    ASSERT_NE(root, nullptr);

    // Reference counting and interfaces.
    EXPECT_EQ(CallSlot<uint32_t>(root, 0), 2u);
    EXPECT_EQ(CallSlot<uint32_t>(root, 1), 1u);
    void* same = nullptr;
    EXPECT_EQ(CallSlot<uint32_t>(root, 2, int32_t{1}, &same), QMK_OK);
    EXPECT_EQ(same, root);
    // The successful query added a reference, which goes back here so that the count is 1 again.
    CallSlot<uint32_t>(root, 1);
    // Starts non-null to show that a refused query stores null, unlike QmkGetInterface, which
    // leaves the pointer alone.
    void* none = &same;
    EXPECT_EQ(CallSlot<uint32_t>(root, 2, int32_t{275}, &none), QMK_E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);

    int32_t version = 0;
    EXPECT_EQ(CallSlot<uint32_t>(root, 3, &version), QMK_OK);
    EXPECT_EQ(version, 266);

    // Provider registration and the checks of slots 33 and 34.
    FakeProvider national{1};
    FakeProvider intl{2};
    EXPECT_EQ(CallSlot<uint32_t>(root, 33), QMK_E_ABSENT);
    EXPECT_EQ(CallSlot<uint32_t>(root, 34), QMK_E_ABSENT);
    // Registering through slot 4 must change the answer of slot 33 alone; slot 34 staying absent
    // shows that the two pairs are not crossed.
    EXPECT_EQ(CallSlot<uint32_t>(root, 4, reinterpret_cast<IUACSP*>(&national)), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(root, 33), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(root, 34), QMK_E_ABSENT);
    EXPECT_EQ(CallSlot<uint32_t>(root, 5, reinterpret_cast<IIntlCSP*>(&intl)), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(root, 34), QMK_OK);
    // A null pointer takes the registration back. This also leaves no address of a local behind,
    // and the hash helpers below count on there being no provider.
    EXPECT_EQ(CallSlot<uint32_t>(root, 4, static_cast<IUACSP*>(nullptr)), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(root, 33), QMK_E_ABSENT);
    EXPECT_EQ(CallSlot<uint32_t>(root, 5, static_cast<IIntlCSP*>(nullptr)), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(root, 34), QMK_E_ABSENT);

    // Creation by class id and the live-object total.
    for (int32_t classId : {0x1300, 0x133A, 0x134C}) {
        int sentinel = 0;
        void* out = &sentinel;
        EXPECT_EQ(CallSlot<uint32_t>(root, 10, classId, int32_t{1}, &out), QMK_E_INVALIDARG)
            << std::hex << "class 0x" << classId;
        // A refused creation leaves the pointer as it was, in contrast to the refused query above.
        EXPECT_EQ(out, &sentinel);
    }
    // Starts at a value no count can have, so a call that stores nothing is noticed. The expected
    // 0 also shows that the root itself is not part of the total.
    int32_t live = -99;
    EXPECT_EQ(CallSlot<uint32_t>(root, 11, &live), QMK_OK);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(CallSlot<uint32_t>(root, 12), QMK_OK);

    ByteBuffer buffer{0, nullptr};
    NameFields fields{};
    qmk_wchar_t wide[2048] = {};
    char narrow[2048] = {};
    uint8_t bytes[1200] = {};
    uint8_t hash[64] = {};
    uint32_t length = 0;
    int32_t count = 0;
    IQmkInterface* object = nullptr;
    const qmk_wchar_t* text = u"CN=a";
    const char* ansi = "a";
    const char* oid = "2.5.4.3";

    // Byte buffers and code-page-1251 text.
    EXPECT_EQ(CallSlot<uint32_t>(root, 6, &buffer, uint32_t{3}), QMK_OK);
    EXPECT_EQ(buffer.length, 3u);
    EXPECT_EQ(CallSlot<uint32_t>(root, 7, &buffer), QMK_OK);
    EXPECT_EQ(buffer.data, nullptr);
    // Byte 0xC0 in code page 1251 is the Cyrillic capital A, U+0410; slot 9 then makes the way
    // back.
    EXPECT_EQ(CallSlot<uint32_t>(root, 8, "\xC0", wide), QMK_OK);
    EXPECT_EQ(wide[0], 0x0410);
    EXPECT_EQ(CallSlot<uint32_t>(root, 9, static_cast<const qmk_wchar_t*>(u"\u0410"), narrow),
              QMK_OK);
    EXPECT_EQ(narrow[0], '\xC0');
    const struct {
        int slot;
        uint32_t length;
    } conversions[] = {{21, 4}, {22, 2}, {23, 1}, {24, 2}};
    // For the input "a" the lengths are 4, 2, 1 and 2. Each differs from its neighbour's, so an
    // index that is off by one shows up.
    for (const auto& c : conversions) {
        EXPECT_EQ(CallSlot<uint32_t>(root, c.slot, ansi, &buffer), QMK_OK) << "slot " << c.slot;
        EXPECT_EQ(buffer.length, c.length) << "slot " << c.slot;
        // Frees each result before the next conversion overwrites the buffer.
        EXPECT_EQ(CallSlot<uint32_t>(root, 7, &buffer), QMK_OK);
    }

    // The record, hashing, transliteration and name helpers by slot number:
    // with no provider registered the hashes answer 11, and a null object
    // is refused by the name helpers.
    struct Helper {
        // Repeats the index used inside the call, so that a failure message can name the slot.
        int slot;
        uint32_t expected;
        std::function<uint32_t()> call;
    };
    // The lambdas capture by reference and run later in table order. Slot 13 fills the fields that
    // slot 14 then reads, so these two rows must keep their order.
    const Helper helpers[] = {
        {13, QMK_OK, [&] { return CallSlot<uint32_t>(root, 13, text, &fields); }},
        {14, QMK_OK,
         [&] {
             return CallSlot<uint32_t>(root, 14, static_cast<const NameFields*>(&fields), wide,
                                       &count);
         }},
        {15, QMK_E_ABSENT, [&] { return CallSlot<uint32_t>(root, 15, text, hash); }},
        {16, QMK_E_ABSENT, [&] { return CallSlot<uint32_t>(root, 16, text, int32_t{160}, hash); }},
        {17, QMK_E_ABSENT,
         [&] { return CallSlot<uint32_t>(root, 17, static_cast<const uint8_t*>(bytes), hash); }},
        {18, QMK_E_ABSENT,
         [&] {
             return CallSlot<uint32_t>(root, 18, static_cast<const uint8_t*>(bytes), uint32_t{1},
                                       static_cast<const uint8_t*>(bytes), hash);
         }},
        {19, QMK_OK,
         [&] { return CallSlot<uint32_t>(root, 19, static_cast<const uint8_t*>(bytes), &length); }},
        {20, QMK_OK,
         [&] {
             // Set just before the call because slot 14 was handed the same variable; 1200 is the
             // size of `bytes`.
             count = 1200;
             return CallSlot<uint32_t>(root, 20, int32_t{1}, ansi, bytes, &count);
         }},
        {25, QMK_E_ABSENT,
         [&] { return CallSlot<uint32_t>(root, 25, object, int32_t{160}, hash); }},
        {26, QMK_E_INVALIDARG, [&] { return CallSlot<uint32_t>(root, 26, object, text, &count); }},
        {27, QMK_E_ABSENT, [&] { return CallSlot<uint32_t>(root, 27, object, hash); }},
        {28, QMK_E_ABSENT,
         [&] { return CallSlot<uint32_t>(root, 28, static_cast<const uint8_t*>(bytes), hash); }},
        {29, QMK_E_INVALIDARG,
         [&] { return CallSlot<uint32_t>(root, 29, object, oid, int32_t{0}, wide); }},
        {30, QMK_E_INVALIDARG,
         [&] { return CallSlot<uint32_t>(root, 30, object, oid, int32_t{0}, text); }},
        {31, QMK_E_INVALIDARG, [&] { return CallSlot<uint32_t>(root, 31, object, oid, text); }},
        {32, QMK_E_INVALIDARG,
         [&] {
             return CallSlot<uint32_t>(root, 32, object, wide, int32_t{2048}, text, char16_t{u';'});
         }},
    };
    for (const Helper& h : helpers) EXPECT_EQ(h.call(), h.expected) << "slot " << h.slot;

    // The root still answers after all that; slot 35 is QmkFinalize's.
    EXPECT_EQ(CallSlot<uint32_t>(root, 3, &version), QMK_OK);
    // The last reference goes and the count is 0, yet the root stays until the finalise below,
    // which matches the one initialise.
    EXPECT_EQ(CallSlot<uint32_t>(root, 1), 0u);
    EXPECT_EQ(finalize_(), QMK_OK);
}

TEST(ExampleHost, PrintsTheVersionAndLiveObjects) {
    const std::string example = std::string(QMK_BINARY_DIR) + "/examples/qmk_example";
    std::string output;
    ASSERT_EQ(RunCommand("'" + example + "' 2>&1", &output), 0) << output;
    // The two notations are the same number: 0x10A is 1 * 256 + 10 = 266.
    EXPECT_NE(output.find("qmkformats version 266 (0x10A)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("live objects: 0\n"), std::string::npos) << output;
}

}  // namespace
