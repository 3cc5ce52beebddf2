// Files on Windows: the append-only log files (created when missing, regular
// files only, reparse points not followed, no directory ever made), narrow
// paths in the ANSI code page, and the diagnostic log in c:\bin exactly.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <thread>

#include "log/log.h"
#include "platform/platform.h"

using namespace zyl;
using namespace zyl::platform;

namespace {

// Reads in binary mode so a CR the code under test might add stays visible. A missing file inserts
// nothing, so the result is an empty string.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Any readable attributes count as present, whether file or directory, which is why the
// missing-directory test also checks isDirectory.
bool exists(const std::string &path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void append(int fd, const std::string &text)
{
    // EXPECT, not ASSERT: a failed write is recorded but the caller still closes the descriptor.
    EXPECT_TRUE(writeAll(fd, text.data(), text.size()));
}

// A folder of this test run under the temporary directory.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        ASSERT_GT(::GetTempPathA(MAX_PATH, temp), 0u);
        // The process id in the folder name keeps concurrent runs apart; a folder left by an
        // earlier run with the same id is accepted below.
        dir = std::string(temp) + "zyltest-files-" + std::to_string(::GetCurrentProcessId());
        ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // RemoveDirectoryA only removes empty folders, so files go first; anything the tests made
    // without recording it keeps the folder in place.
    void TearDown() override
    {
        // Only what the tests made: files first, then the folder.
        for (const auto &made : files) ::DeleteFileA(made.c_str());
        for (const auto &made : folders) ::RemoveDirectoryA(made.c_str());
        ::RemoveDirectoryA(dir.c_str());
    }
    std::string file(const std::string &name)
    {
        // Only records the path for TearDown and returns it; no file is created here.
        files.push_back(dir + "\\" + name);
        return files.back();
    }

public:  // the table's target makers use them too
    // Public because the table's lambdas get a Files& and must reach dir and folders.
    std::string dir;
    std::vector<std::string> files, folders;
};

TEST_F(Files, AnAppendOpenCreatesOnceAndEveryWriteGoesToTheEnd)
{
    const std::string path = file("append.txt");
    bool created = false;
    int fd = openAppend(path.c_str(), &created);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(created);
    append(fd, "ab");
    closeFile(fd);
    // The second open of the same path must report created false, and its write must land after
    // "ab".
    fd = openAppend(path.c_str(), &created);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(created);
    append(fd, "cd\n");
    closeFile(fd);
    EXPECT_EQ(readAll(path), "abcd\n") << "bytes as given: no CR added";
}

struct RefusedCase {
    const char *name;
    // Makes the target in the test's folder and returns its path.
    std::function<std::string(Files &)> make;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const RefusedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefusedTargets : public Files, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTargets, AreNeitherAppendedToNorRead)
{
    const std::string path = GetParam().make(*this);
    // Starts true so the test can see that a refused open clears the flag.
    bool created = true;
    EXPECT_EQ(openAppend(path.c_str(), &created), -1);
    EXPECT_FALSE(created);
    EXPECT_EQ(openRegularRead(path.c_str()), nullptr);
}

// The last lambda turns each case's name into the test's name suffix, e.g.
// Table/RefusedTargets.ADirectory/….
INSTANTIATE_TEST_SUITE_P(Table, RefusedTargets,
                         ::testing::Values(RefusedCase{"ADirectory",
                                                       [](Files &f) {
                                                           const std::string sub = f.dir + "\\sub";
                                                           ::CreateDirectoryA(sub.c_str(), nullptr);
                                                           // Recorded so TearDown removes the subfolder; its
                                                           // creation result is not checked.
                                                           f.folders.push_back(sub);
                                                           return sub;
                                                       }},
                                           RefusedCase{"ADeviceName", [](Files &f) { return f.dir + "\\NUL"; }},
                                           RefusedCase{"EmptyPath", [](Files &) { return std::string(); }}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(Files, AMissingDirectoryIsNeverMade)
{
    const std::string missing = dir + "\\missing";
    // Recorded so that, should openAppend make the folder after all, TearDown still removes it.
    folders.push_back(missing);
    bool created = true;
    EXPECT_EQ(openAppend((missing + "\\log.txt").c_str(), &created), -1);
    EXPECT_FALSE(exists(missing));
    EXPECT_FALSE(isDirectory(missing.c_str()));
    EXPECT_TRUE(isDirectory(dir.c_str()));
}

TEST_F(Files, ASymbolicLinkAtTheNameIsNotFollowed)
{
    const std::string target = file("target.txt");
    std::ofstream(target, std::ios::binary) << "kept";
    const std::string link = file("link.txt");
    // Wine 8 reports success without making a link: look at what is there.
    if (!::CreateSymbolicLinkA(link.c_str(), target.c_str(), 0) ||
        ::GetFileAttributesA(link.c_str()) == INVALID_FILE_ATTRIBUTES ||
        (::GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        GTEST_SKIP() << "no symbolic links here";
    bool created = true;
    EXPECT_EQ(openAppend(link.c_str(), &created), -1);
    // The target still holds exactly "kept", so nothing was appended through the link.
    EXPECT_EQ(readAll(target), "kept");
}

TEST_F(Files, NarrowPathsAreInTheAnsiCodePage)
{
    // A name with a letter outside ASCII, made through the wide API; the
    // narrow functions must find it by its ANSI spelling.
    const std::wstring wideName = L"caf\u00e9-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    char ansi[MAX_PATH];
    BOOL lossy = FALSE;
    // lossy is set when the code page had to substitute a character, in which case the narrow name
    // would not name the same file.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, wideName.c_str(), -1, ansi, MAX_PATH, nullptr, &lossy);
    if (n <= 0 || lossy) GTEST_SKIP() << "the ANSI code page cannot spell the name";
    // Index 3 is where the accented letter falls after "caf"; a plain 'e' there would make the
    // name pure ASCII and test nothing about the code page.
    ASSERT_NE(static_cast<unsigned char>(ansi[3]), 'e') << "the name must be outside ASCII";
    // The ANSI spelling is what TearDown later passes to DeleteFileA, so cleanup also goes through
    // the narrow path.
    const std::string path = file(ansi);
    wchar_t wideDir[MAX_PATH];
    ::MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, wideDir, MAX_PATH);
    const std::wstring widePath = std::wstring(wideDir) + L"\\" + wideName;
    // CREATE_NEW fails if the name already exists, so the file read below is the one made here.
    HANDLE h = ::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, "x", 1, &written, nullptr);
    ::CloseHandle(h);

    std::FILE *f = openRegularRead(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fclose(f);
    bool created = true;
    const int fd = openAppend(path.c_str(), &created);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(created) << "the same file, not a new one under a mangled name";
    closeFile(fd);
}

// ---- the diagnostic log in c:\bin -------------------------------------------

constexpr int32_t kThread = 1234;

// A fixed stamp makes every line's prefix predictable: these fields come out as "2024/03/09
// 07:05:04.012" in the expected text below, and the thread as "Thread ID  = 1234".
LogStamp fixedStamp()
{
    LogStamp s;
    s.time = {2024, 3, 9, 7, 5, 4, 12};
    s.threadId = kThread;
    s.processId = currentProcessId();  // a file name no other run uses
    return s;
}

// c:\bin for the test: made when missing and then removed again; of the
// files in it only those of this process are removed.
class LogInCBin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // True only when this test created c:\bin, so TearDown removes the folder only in that
        // case.
        m_madeDir = ::CreateDirectoryA("c:\\bin", nullptr) != 0;
        ASSERT_TRUE(m_madeDir || ::GetLastError() == ERROR_ALREADY_EXISTS);
        // ZYLUSB_LOG_DIR is for other systems: an existing directory named
        // there must get nothing.
        ASSERT_TRUE(::CreateDirectoryA(m_elsewhere.c_str(), nullptr));
        _putenv_s("ZYLUSB_LOG_DIR", m_elsewhere.c_str());
        // Called after each change of ZYLUSB_LOG_DIR, here and in TearDown, before any logging.
        refreshLogDirectory();
    }
    void TearDown() override
    {
        // Later tests get real stamps again.
        setLogStampSource(nullptr);
        _putenv_s("ZYLUSB_LOG_DIR", "");
        for (const auto &made : m_files) ::DeleteFileA(made.c_str());
        if (m_madeDir) ::RemoveDirectoryA("c:\\bin");
        // RemoveDirectoryA fails on a non-empty folder, so success shows the log wrote nothing
        // there.
        EXPECT_TRUE(::RemoveDirectoryA(m_elsewhere.c_str())) << "something was written to ZYLUSB_LOG_DIR";
        refreshLogDirectory();
    }
    std::string logFile(int32_t thread, int32_t process)
    {
        // The expected name is ZylUsbLog-<thread>-<process>.txt; thread 1234 and process 5678 give
        // c:\bin\ZylUsbLog-1234-5678.txt. Recorded for deletion.
        m_files.push_back("c:\\bin\\ZylUsbLog-" + std::to_string(thread) + "-" + std::to_string(process) + ".txt");
        return m_files.back();
    }
    const std::string m_elsewhere = "c:\\zyltest-elsewhere-" + std::to_string(::GetCurrentProcessId());
    bool m_madeDir = false;
    std::vector<std::string> m_files;
};

TEST_F(LogInCBin, TheLogDirectoryIsCBin)
{
    EXPECT_EQ(logDirectory(), "c:\\bin");
    EXPECT_EQ(joinPath("c:\\bin", "ZylUsbLog-1-2.txt"), "c:\\bin\\ZylUsbLog-1-2.txt");
}

TEST_F(LogInCBin, ANewFileBeginsWithTheHeaderAndLinesAreAppendedByteForByte)
{
    setLogStampSource(&fixedStamp);
    const std::string path = logFile(kThread, currentProcessId());
    // No file exists yet, so this first line also writes the Process ID and Thread ID header.
    writeLogLine(kLogPlain, "Start...zylusb_open", 0, 0);
    const uint8_t packet[] = {0x01, 0x00, 0x00, 0x00};
    // The four packet bytes appear as "01 00 00 00 " on their own line after the "Send Command"
    // line.
    writeSendLog(packet, 4);
    // kLogResult lines end with "result = 2600"; kLogPlain lines carry only the text.
    writeLogLine(kLogResult, "End...zylusb_open", 0, 2600);
    EXPECT_EQ(readAll(path), "Process ID = " + std::to_string(currentProcessId()) +
                                 "\nThread ID  = 1234\n"
                                 "[2024/03/09 07:05:04.012  < Start...zylusb_open > ] \n"
                                 "[2024/03/09 07:05:04.012  < Send Command > Get Status Command] \n01 00 00 00 \n"
                                 "[2024/03/09 07:05:04.012  < End...zylusb_open > result = 2600 ] \n");
}

TEST_F(LogInCBin, EachThreadWritesItsOwnFileNamedWithTheSystemsIds)
{
    const int32_t process = static_cast<int32_t>(::GetCurrentProcessId());
    const int32_t self = static_cast<int32_t>(::GetCurrentThreadId());
    int32_t other = 0;
    writeLogLine(kLogPlain, "main", 0, 0);
    std::thread([&] {
        other = static_cast<int32_t>(::GetCurrentThreadId());
        writeLogLine(kLogPlain, "other", 0, 0);
    }).join();
    const std::string mine = readAll(logFile(self, process));
    const std::string theirs = readAll(logFile(other, process));
    EXPECT_EQ(
        mine.rfind("Process ID = " + std::to_string(process) + "\nThread ID  = " + std::to_string(self) + "\n", 0), 0u);
    EXPECT_NE(mine.find("< main > ] \n"), std::string::npos);
    EXPECT_EQ(
        theirs.rfind("Process ID = " + std::to_string(process) + "\nThread ID  = " + std::to_string(other) + "\n", 0),
        0u);
    EXPECT_NE(theirs.find("< other > ] \n"), std::string::npos);
    // The other thread's line must not appear in the main thread's file.
    EXPECT_EQ(mine.find("other"), std::string::npos);
}

}  // namespace
