// The shipped libraries export exactly the names of their export table, read
// back from their dynamic symbol tables, and need nothing but the C and C++
// runtime (and, in sanitizer builds, the sanitizer runtimes).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "exports/export_table.h"

namespace {

// Runs a shell command and returns all it printed to standard output. If popen fails the pipe is
// null and the loop never runs, so the result is empty and the callers' expectations fail instead
// of crashing.
std::string run(const std::string &command)
{
    // pclose is the deleter, so the pipe is closed and the command waited for when the function
    // returns.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
    return out;
}

// The names `nm -D --defined-only` lists.
std::set<std::string> definedDynamicSymbols(const char *library)
{
    std::set<std::string> names;
    std::istringstream lines(run(std::string("nm -D --defined-only '") + library + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        // The name is the last field of an nm line, as in "0000000000001130 T
        // zylusb_universal_command"; a line with no space is taken whole.
        const auto space = line.rfind(' ');
        names.insert(space == std::string::npos ? line : line.substr(space + 1));
    }
    return names;
}

// With `mainte` every row of the export table counts; otherwise only rows marked Both. The
// maintenance library's set therefore holds every name of the plain one.
std::set<std::string> tableNames(bool mainte)
{
    std::set<std::string> names;
    for (const auto &row : zyl::kExportTable)
        if (mainte || row.library == zyl::ExportLibrary::Both) names.insert(row.name);
    return names;
}

// `count` is checked apart from the table, so a change to the table must also change the expected
// number here.
struct LibraryCase {
    const char *name;
    const char *path;
    bool mainte;
    size_t count;
};

class Exports : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(Exports, AreExactlyTheTableNames)
{
    const auto &c = GetParam();
    const auto symbols = definedDynamicSymbols(c.path);
    EXPECT_EQ(symbols.size(), c.count);
    EXPECT_EQ(symbols, tableNames(c.mainte));
    // This entry point must be exported by both libraries.
    EXPECT_EQ(symbols.count("zylusb_universal_command"), 1u);
}

TEST_P(Exports, NeedOnlyTheRuntimeLibraries)
{
    const std::set<std::string> allowed = {"libc.so.6",     "libstdc++.so.6",       "libm.so.6",
                                           "libgcc_s.so.1", "ld-linux-x86-64.so.2", "libasan.so.8",
                                           "libubsan.so.1", "libtsan.so.2"};
    // objdump -p prints the dynamic section; each "NEEDED <library>" line splits into key and
    // value.
    std::istringstream lines(run(std::string("objdump -p '") + GetParam().path + "'"));
    std::string line;
    int needed = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, value;
        words >> key >> value;
        if (key != "NEEDED") continue;
        ++needed;
        EXPECT_EQ(allowed.count(value), 1u) << value;
    }
    // At least one NEEDED entry must be seen, so empty output from a failed objdump cannot pass.
    EXPECT_GT(needed, 0);
}

// The case names become the parameter names of the tests; 29 and 67 are the export counts of each
// library.
INSTANTIATE_TEST_SUITE_P(Libraries, Exports,
                         ::testing::Values(LibraryCase{"R7310usb", ZTEST_USB_LIBRARY, false, 29},
                                           LibraryCase{"R7310Mainte", ZTEST_MAINTE_LIBRARY, true, 67}),
                         [](const auto &p) { return std::string(p.param.name); });

}  // namespace
