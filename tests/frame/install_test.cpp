// The installed tree: `cmake --install` of this build into a fresh prefix,
// then hosts built against it the three ways a host can: the CMake package
// (the example program), pkg-config, and the bare headers as C++17.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_support.h"

namespace {

using qmk::test::RunCommand;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro, while Clang answers through
// __has_feature; both ways lead to the same define.
#define QMK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query sits in a nested condition because a preprocessor without __has_feature could
// not parse it if both were joined in one expression.
#define QMK_TEST_SANITIZED 1
#endif
#endif

// A host of a sanitized library must be sanitized too.
#ifdef QMK_TEST_SANITIZED
const std::string kSanitizeFlags = "-fsanitize=address,undefined -fno-omit-frame-pointer";
#else
// Empty for a plain build; the tests use that to leave out the extra CMake arguments.
const std::string kSanitizeFlags;
#endif

// Single quotes make the shell take spaces and dollar signs literally. The text must not contain a
// single quote itself, as that would end the quoting early.
std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// A value of this build's CMakeCache.txt, or "" when absent.
std::string CacheValue(const std::string& key) {
    std::ifstream cache(std::string(QMK_BINARY_DIR) + "/CMakeCache.txt");
    std::string line;
    while (std::getline(cache, line)) {
        // Cache lines read KEY:TYPE=value. Matching the key with its colon at position 0 keeps
        // CMAKE_CXX_COMPILER from also matching CMAKE_CXX_COMPILER_AR. For example,
        // "CMAKE_CXX_COMPILER:FILEPATH=/usr/bin/c++" gives "/usr/bin/c++".
        if (line.rfind(key + ":", 0) != 0) continue;
        // The first equals sign ends the type, so a value that contains further equals signs is
        // returned whole.
        size_t eq = line.find('=');
        if (eq != std::string::npos) return line.substr(eq + 1);
    }
    return "";
}

// Gives each test its own fresh install, together with the compiler and library directory this
// build was configured with.
class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check for
        // cmake of their own.
        if (RunCommand("command -v cmake >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "cmake is not on PATH";
        }
        // Hosts are built with the library's own compiler, so that the two agree on ABI and
        // sanitizer runtime.
        compiler_ = CacheValue("CMAKE_CXX_COMPILER");
        ASSERT_FALSE(compiler_.empty());
        libdir_ = CacheValue("CMAKE_INSTALL_LIBDIR");
        if (libdir_.empty()) libdir_ = "lib";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the directory name, which keeps one test's prefix apart from
        // another's.
        work_ = qmk::test::TempDir(std::string("install-") + info->name());
        prefix_ = work_ + "/prefix";
        std::string log;
        ASSERT_EQ(RunCommand("cmake --install " + Quote(QMK_BINARY_DIR) + " --prefix " +
                                 Quote(prefix_) + " 2>&1",
                             &log),
                  0)
            << log;
    }

    // Runs `command`, failing the test with its output when it fails.
    static std::string MustRun(const std::string& command) {
        // The failure is recorded without leaving the calling test, since a function that returns
        // a string cannot use ASSERT. Callers check HasFailure() before a step that depends on
        // this one. Standard error is merged into the result, so exact comparisons cover it too.
        std::string output;
        int status = RunCommand(command + " 2>&1", &output);
        EXPECT_EQ(status, 0) << command << "\n" << output;
        return output;
    }

    std::string compiler_;
    std::string libdir_;
    std::string work_;
    std::string prefix_;
};

TEST_F(InstalledTree, HoldsHeadersLibraryPackageAndPkgConfig) {
    const std::string lib = prefix_ + "/" + libdir_;
    const char* expected[] = {
        "/include/qmk/types.h",
        "/include/qmk/ids.h",
        "/include/qmk/formats.h",
    };
    for (const char* file : expected) EXPECT_TRUE(fs::is_regular_file(prefix_ + file)) << file;
    // The fully versioned name is the real file. The link ending in .so.1 is the name the loader
    // looks up at run time, and the bare .so is what the linker finds for -lqmkformats.
    EXPECT_TRUE(fs::is_regular_file(lib + "/libqmkformats.so.1.0.0"));
    EXPECT_TRUE(fs::is_symlink(lib + "/libqmkformats.so.1"));
    EXPECT_TRUE(fs::is_symlink(lib + "/libqmkformats.so"));
    EXPECT_TRUE(fs::is_regular_file(lib + "/cmake/qmkformats/qmkformatsConfig.cmake"));
    EXPECT_TRUE(fs::is_regular_file(lib + "/cmake/qmkformats/qmkformatsConfigVersion.cmake"));
    EXPECT_TRUE(fs::is_regular_file(lib + "/pkgconfig/qmkformats.pc"));
    // Nothing internal is installed beside the public headers.
    for (const auto& entry : fs::recursive_directory_iterator(prefix_ + "/include")) {
        // The walk is recursive so that a header in a deeper directory is caught as well.
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path().parent_path().string(), prefix_ + "/include/qmk");
            EXPECT_EQ(entry.path().extension().string(), ".h") << entry.path().string();
        }
    }
}

// The example's own CMakeLists, standalone: find_package(qmkformats) and the
// imported target qmkformats::qmkformats; the program loads the installed
// library.
TEST_F(InstalledTree, ExampleHostBuildsWithFindPackageAndRuns) {
    const std::string build = work_ + "/example";
    // CMAKE_PREFIX_PATH sends find_package to the fresh prefix, and the build directory lies
    // outside the source tree, which stays untouched.
    std::string configure = "cmake -S " + Quote(std::string(QMK_SOURCE_DIR) + "/examples") +
                            " -B " + Quote(build) + " -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo" +
                            " -DCMAKE_PREFIX_PATH=" + Quote(prefix_) +
                            " -DCMAKE_CXX_COMPILER=" + Quote(compiler_);
    // The flags go to both compiling and linking, because instrumented objects need the sanitizer
    // runtime linked in.
    if (!kSanitizeFlags.empty()) {
        configure += " -DCMAKE_CXX_FLAGS=" + Quote(kSanitizeFlags) +
                     " -DCMAKE_EXE_LINKER_FLAGS=" + Quote(kSanitizeFlags);
    }
    MustRun(configure);
    // Stops here so that a failed configure is not followed by misleading build errors.
    if (HasFailure()) return;
    MustRun("cmake --build " + Quote(build));
    if (HasFailure()) return;
    std::string output = MustRun(Quote(build + "/qmk_example"));
    // The program prints the path of the library it loaded. The slash after the prefix makes sure
    // the match ends at a directory boundary.
    EXPECT_NE(output.find("library: " + prefix_ + "/"), std::string::npos)
        << "the example must load the installed library\n"
        << output;
    EXPECT_NE(output.find("qmkformats version 266 (0x10A)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("live objects: 0\n"), std::string::npos) << output;
}

// A host that links the library at build time, with the flags pkg-config
// gives.
TEST_F(InstalledTree, PkgConfigLinksAHost) {
    if (RunCommand("command -v pkg-config >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pkg-config is not on PATH";
    }
    // An assignment in front of a command holds for that command alone, so it is repeated for each
    // pkg-config call.
    const std::string env =
        "PKG_CONFIG_PATH=" + Quote(prefix_ + "/" + libdir_ + "/pkgconfig") + " ";
    std::string version = MustRun(env + "pkg-config --modversion qmkformats");
    EXPECT_EQ(version, "1.0.0\n");
    std::string flags = MustRun(env + "pkg-config --cflags --libs qmkformats");
    std::string libdir = MustRun(env + "pkg-config --variable=libdir qmkformats");
    if (HasFailure()) return;
    // Trailing blanks and the newline go, since a newline inside the flags would cut the compile
    // command in two. With nothing but blanks, find_last_not_of gives npos, npos + 1 wraps to 0,
    // and the whole string is erased.
    flags.erase(flags.find_last_not_of(" \n") + 1);
    libdir.erase(libdir.find_last_not_of(" \n") + 1);
    // Compares the directories themselves and not their spelling, so a differently written path to
    // the same place passes.
    EXPECT_TRUE(fs::equivalent(libdir, prefix_ + "/" + libdir_)) << libdir;

    const std::string source = work_ + "/linked_host.cpp";
    // The unnamed stream closes at the end of this statement, so the source is complete on disk
    // before the compiler reads it. The program's exit codes 1, 2 and 3 tell which call failed.
    std::ofstream(source) << R"(#include <cstdio>
#include "qmk/formats.h"
int main() {
    if (QmkInitialize() != QMK_OK) return 1;
    void* out = nullptr;
    if (QmkGetInterface(&out) != QMK_OK) return 2;
    IQmkFormats* root = static_cast<IQmkFormats*>(out);
    int32_t version = 0;
    uint32_t rc = root->GetVersion(&version);
    root->Release();
    QmkFinalize();
    std::printf("version %d\n", version);
    return rc == QMK_OK ? 0 : 3;
}
)";
    const std::string program = work_ + "/linked_host";
    // The flags stay unquoted so that the shell splits them into words, and follow the source
    // because linkers may resolve libraries from left to right. The rpath lets the program find
    // the library outside the system directories.
    MustRun(Quote(compiler_) + " -std=c++17 " + kSanitizeFlags + " " + Quote(source) + " -o " +
            Quote(program) + " " + flags + " -Wl,-rpath," + Quote(libdir));
    if (HasFailure()) return;
    EXPECT_EQ(MustRun(Quote(program)), "version 266\n");
}

// Every installed header compiles on its own as strict C++17, so hosts on
// older compilers can use them.
TEST_F(InstalledTree, EveryPublicHeaderCompilesAsCxx17) {
    // Counts the headers so that an empty directory cannot pass the test without compiling
    // anything.
    int headers = 0;
    for (const auto& entry : fs::directory_iterator(prefix_ + "/include/qmk")) {
        if (entry.path().extension() != ".h") continue;
        ++headers;
        const std::string name = entry.path().filename().string();
        const std::string source = work_ + "/include_" + name + ".cpp";
        // The source holds a single include, so no other header can supply a declaration this one
        // forgot.
        std::ofstream(source) << "#include \"qmk/" << name << "\"\n";
        MustRun(Quote(compiler_) + " -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I" +
                Quote(prefix_ + "/include") + " " + Quote(source));
    }
    EXPECT_GE(headers, 3);
}

}  // namespace
