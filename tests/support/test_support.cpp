/*
 * Gives the tests their file, shell and hex plumbing. Shared inputs are found through the
 * environment or the configured folder, and scratch files go into directories that are removed
 * when the process ends. ReadFile, WriteFile and RunCommand report failure in their return values
 * and leave it to the caller to fail the test.
 */
#include "support/test_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <unistd.h>

namespace qmk::test {

std::string SharedDir() {
    // An empty variable counts as unset; otherwise shared paths would start at the file system
    // root.
    if (const char* env = std::getenv("QMK_SHARED_DIR"); env != nullptr && *env != '\0') return env;
    return QMK_SHARED_DIR;
}

std::string SharedPath(const std::string& relative) {
    return SharedDir() + "/" + relative;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives an empty vector, which callers can tell from the missing value of an
    // unreadable one.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char chunk[4096];
    size_t n;
    // Reads to the end even when the caller wants no output, so the command cannot block on a full
    // pipe while pclose waits for it.
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        if (output != nullptr) output->append(chunk, n);
    }
    int status = pclose(pipe);
    // A command that did not exit normally, such as one killed by a signal, gives -1, the same as
    // a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string TempDir(const std::string& name) {
    // CTest runs tests in parallel, each in its own process: the folder is
    // made unique per test so that no two processes share (or remove) it.
    std::string unique = name;
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
        unique += std::string("-") + info->test_suite_name() + "." + info->name();
    }
    for (char& c : unique) {
        // Names of parameterised tests contain slashes, which would otherwise create nested
        // folders.
        if (c == '/' || c == ' ') c = '_';
    }
    unique += "-" + std::to_string(getpid());
    std::filesystem::path dir = std::filesystem::path(QMK_BINARY_DIR) / "test-tmp" / unique;
    // Process ids are reused, so an earlier run may have left this folder behind. A second call
    // with the same name in one test also empties the first call's folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The folders of a process go when it ends: a full run makes thousands.
    static struct Made {
        std::vector<std::filesystem::path> dirs;
        ~Made() {
            // The overload with an error code does not throw for file system errors; an exception
            // leaving this destructor would end the process.
            std::error_code ignored;
            for (const auto& d : dirs) std::filesystem::remove_all(d, ignored);
        }
    } made;
    made.dirs.push_back(dir);
    return dir.string();
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Holds the first digit of a pair, or -1 when none is waiting. Separators do not reset it, so
    // "3:0" gives 30, and an odd last digit is dropped.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;  // separators are allowed
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

std::string OpensslDumpHex(const std::vector<std::string>& lines, size_t from) {
    // Each byte pair must be followed by one space or hyphen, and at most 16 are taken. The wider
    // gap after the bytes therefore ends the match before the text column.
    static const std::regex dump(R"(^\s+[0-9a-f]{4} - ((?:[0-9a-f]{2}[ -]){1,16}))");
    std::string hex;
    for (size_t i = from; i < lines.size(); ++i) {
        std::smatch m;
        // Stops at the first line of another form, so a later dump in the same output is not
        // joined on.
        if (!std::regex_search(lines[i], m, dump)) break;
        for (char c : m[1].str())
            if (c != ' ' && c != '-') hex += static_cast<char>(std::toupper(c));
    }
    return hex;
}

}  // namespace qmk::test
