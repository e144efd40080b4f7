// Helpers shared by the tests: paths of the shared sample and vector folders,
// file reading, the live-object guard and the host-side slot caller.
#ifndef QMK_TESTS_SUPPORT_H
#define QMK_TESTS_SUPPORT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/object.h"

namespace qmk::test {

// Folder with samples/ and vectors/: $QMK_SHARED_DIR, else the configured one.
std::string SharedDir();
// SharedDir() + "/" + relative.
std::string SharedPath(const std::string& relative);
// Whole file, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& path);
// Writes `data` to `path`; false on failure.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);
// Runs a shell command; its exit status and standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
// A fresh directory under the build tree for one test's files, unique to
// the running test and process.
std::string TempDir(const std::string& name);
// Hex text (no separators) to bytes and back.
std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t length);
inline std::string ToHex(const std::vector<uint8_t>& v) {
    return ToHex(v.data(), v.size());
}

// The hex bytes (upper case, no separators) of the dump lines that openssl
// prints ("  0000 - 30 44 02-20 ...   text") from line `from` on, up to the
// first line of another form.
std::string OpensslDumpHex(const std::vector<std::string>& lines, size_t from);

// Skips the current test unless the shared file exists; use as
//   QMK_REQUIRE_SHARED(path);
#define QMK_REQUIRE_SHARED(relative)                                             \
    do {                                                                         \
        if (!::qmk::test::ReadFile(::qmk::test::SharedPath(relative)))           \
            GTEST_SKIP() << "shared file " << (relative) << " not found under "  \
                         << ::qmk::test::SharedDir() << " (set QMK_SHARED_DIR)"; \
    } while (0)

// Checks at scope exit that the live-object total is back where it started.
class LiveObjectGuard {
public:
    LiveObjectGuard() : start_(LiveObjectTotal()) {}
    ~LiveObjectGuard() {
        EXPECT_EQ(LiveObjectTotal(), start_) << "objects leaked or over-released";
    }
    int32_t Delta() const { return LiveObjectTotal() - start_; }

private:
    int32_t start_;
};

// Calls slot `slot` of the interface `iface` through its vtable, as a host
// built from the published slot tables would.
template <class R, class... Args>
R CallSlot(const void* iface, int slot, Args... args) {
    using Fn = R (*)(const void*, Args...);
    Fn const* table = *static_cast<Fn const* const*>(iface);
    return table[slot](iface, args...);
}

// The vtable slot of a virtual member function, from its Itanium C++ ABI
// pointer-to-member form {1 + byte offset in the vtable, this adjustment}.
template <class Member>
size_t SlotOf(Member member) {
    struct Representation {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } rep;
    static_assert(sizeof(Member) == sizeof(Representation));
    std::memcpy(&rep, &member, sizeof rep);
    return (rep.pointer - 1) / sizeof(void*);
}

}  // namespace qmk::test

#endif
