// The diagnostic log: every line format byte for byte (with a fixed clock and
// fixed ids), the header of a new file, and where files are (not) written.

#include <gtest/gtest.h>

#include "bounded_call.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "log/log.h"

using namespace zyl;

namespace {

// These ids feed both the fixed stamp and the header and file name, so every expected file is
// ZylUsbLog-1234-88.txt.
constexpr int32_t kThread = 1234;
constexpr int32_t kProcess = 88;

// The last of the seven time fields is rendered padded to three digits, so 12 appears as ".012" in
// every expected line.
LogStamp fixedStamp()
{
    LogStamp s;
    s.time = {2024, 3, 9, 7, 5, 4, 12};
    s.threadId = kThread;
    s.processId = kProcess;
    return s;
}

// The table rows are built when the suite is instantiated, so they take their time from this
// constant and not from the stamp source.
const platform::LocalTime kTime = fixedStamp().time;

// The line is formatted while the table is built, and each test only compares it with the expected
// text. The name becomes the suffix of the test's name.
struct LineCase {
    const char *name;
    std::string line;
    std::string expected;
};

class Formats : public ::testing::TestWithParam<LineCase> {};

TEST_P(Formats, AreByteForByte)
{
    EXPECT_EQ(GetParam().line, GetParam().expected);
}

// kGetStatus is named in its log line as "Get Status Command", while kUnknown gets no name. Each
// byte is dumped as two uppercase hex digits and a space.
const uint8_t kGetStatus[] = {0x01, 0x00, 0x00, 0x00};
const uint8_t kUnknown[] = {0x09, 0x40, 0xAB};
const uint8_t kReceived[] = {0x01, 0x00, 0x0F, 0xF0};

// The rows pin down these cases: kind 4 gives an empty line, a result is printed as unsigned
// 16-bit (0xFFFF prints as 65535), a data line shows only its size, connect handles print in
// unpadded hex (10 prints as A), and a null receive gives an empty dump line.
INSTANTIATE_TEST_SUITE_P(
    Table, Formats,
    ::testing::Values(LineCase{"Plain", formatLogLine(kLogPlain, "Start...zylusb_open", 0, 0, kTime),
                               "[2024/03/09 07:05:04.012  < Start...zylusb_open > ] \n"},
                      LineCase{"Result", formatLogLine(kLogResult, "End...zylusb_open", 0, 2600, kTime),
                               "[2024/03/09 07:05:04.012  < End...zylusb_open > result = 2600 ] \n"},
                      LineCase{"ResultIsUnsigned16", formatLogLine(kLogResult, "x", 0, 0xFFFF, kTime),
                               "[2024/03/09 07:05:04.012  < x > result = 65535 ] \n"},
                      LineCase{"Size", formatLogLine(kLogSize, "Start...zylusb_write", -5, 7, kTime),
                               "[2024/03/09 07:05:04.012  < Start...zylusb_write > size = -5 result = 7 ] \n"},
                      LineCase{"Data", formatLogLine(kLogData, "[UsbSend::m_hHandleWrite]", -1, 9, kTime),
                               "[2024/03/09 07:05:04.012  < [UsbSend::m_hHandleWrite] > data = -1 ] \n"},
                      LineCase{"OtherKind", formatLogLine(4, "x", 1, 1, kTime), ""},
                      LineCase{"ConnectRead", formatConnectLog(kConnectRead, 0x1F, kTime),
                               "[2024/03/09 07:05:04.012  < Connect Read Handle > ] \n1F\n"},
                      LineCase{"ConnectWrite", formatConnectLog(kConnectWrite, 10, kTime),
                               "[2024/03/09 07:05:04.012  < Connect Write Handle > ] \nA\n"},
                      LineCase{"SendKnownCommand", formatSendLog(kGetStatus, 4, kTime),
                               "[2024/03/09 07:05:04.012  < Send Command > Get Status Command] \n01 00 00 00 \n"},
                      LineCase{"SendUnknownCommand", formatSendLog(kUnknown, 3, kTime),
                               "[2024/03/09 07:05:04.012  < Send Command > ] \n09 40 AB \n"},
                      LineCase{"Receive", formatReceiveLog(kReceived, 4, kTime),
                               "[2024/03/09 07:05:04.012  < Receive Message > ] \n01 00 0F F0 \n"},
                      LineCase{"ReceiveNothing", formatReceiveLog(nullptr, 0, kTime),
                               "[2024/03/09 07:05:04.012  < Receive Message > ] \n\n"},
                      LineCase{"Header", formatLogHeader(kThread, kProcess), "Process ID = 88\nThread ID  = 1234\n"},
                      LineCase{"FileName", logFileName(kThread, kProcess), "ZylUsbLog-1234-88.txt"}),
    [](const auto &p) { return std::string(p.param.name); });

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart. remove_all first clears anything
        // left behind by an aborted earlier run.
        m_dir = std::filesystem::temp_directory_path() / ("zyltest-log-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        ::setenv("ZYLUSB_LOG_DIR", m_dir.c_str(), 1);
        // The fixed stamp replaces the clock and the ids, so the file name is constant. TearDown
        // clears it before later tests run.
        setLogStampSource(&fixedStamp);
    }
    void TearDown() override
    {
        setLogStampSource(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path file() const { return m_dir / "ZylUsbLog-1234-88.txt"; }
    // If the file is absent, this yields an empty string.
    std::string contents() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path m_dir;
};

// Only the call that creates the file writes the header. The second line is appended to the file
// without a header.
TEST_F(LogFiles, ANewFileBeginsWithTheHeaderOnceWhenWriteLogLineStartsIt)
{
    writeLogLine(kLogPlain, "first", 0, 0);
    writeLogLine(kLogResult, "second", 0, 1501);
    EXPECT_EQ(contents(), "Process ID = 88\nThread ID  = 1234\n"
                          "[2024/03/09 07:05:04.012  < first > ] \n"
                          "[2024/03/09 07:05:04.012  < second > result = 1501 ] \n");
}

// A file created by writeSendLog gets no header, and because the file then exists, the following
// writeLogLine adds none either.
TEST_F(LogFiles, AFileBegunByAnotherWriterGetsNoHeader)
{
    writeSendLog(kGetStatus, 4);
    writeLogLine(kLogPlain, "after", 0, 0);
    EXPECT_EQ(contents(), "[2024/03/09 07:05:04.012  < Send Command > Get Status Command] \n01 00 00 00 \n"
                          "[2024/03/09 07:05:04.012  < after > ] \n");
}

// Kind 9, like kind 4, formats to nothing, yet creating the file still writes the header.
TEST_F(LogFiles, AnUnknownKindWritesOnlyTheHeaderOfANewFile)
{
    writeLogLine(9, "ignored", 0, 0);
    EXPECT_EQ(contents(), "Process ID = 88\nThread ID  = 1234\n");
}

// Both writers skip a directory that is absent.
TEST_F(LogFiles, NothingIsWrittenWithoutTheDirectoryAndItIsNeverCreated)
{
    const auto missing = m_dir / "missing";
    ::setenv("ZYLUSB_LOG_DIR", missing.c_str(), 1);
    writeLogLine(kLogPlain, "lost", 0, 0);
    writeSendLog(kGetStatus, 4);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(LogFiles, ADirectoryMadeLaterIsWrittenFromTheNextCheckOnAndARemovedOneIsDropped)
{
    // Lines trust the last check; every exported call checks again first.
    const auto later = m_dir / "later";
    ::setenv("ZYLUSB_LOG_DIR", later.c_str(), 1);
    // The check made when the variable was set found no directory, so "before" and then "between"
    // are dropped. Only "after" lands, preceded by the header because it starts the file.
    writeLogLine(kLogPlain, "before", 0, 0);
    std::filesystem::create_directory(later);
    writeLogLine(kLogPlain, "between", 0, 0);
    refreshLogDirectory();
    writeLogLine(kLogPlain, "after", 0, 0);
    const auto path = later / "ZylUsbLog-1234-88.txt";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "Process ID = 88\nThread ID  = 1234\n[2024/03/09 07:05:04.012  < after > ] \n");

    // After the directory is removed and checked again, a write must not recreate it.
    std::filesystem::remove_all(later);
    refreshLogDirectory();
    writeLogLine(kLogPlain, "gone", 0, 0);
    EXPECT_FALSE(std::filesystem::exists(later));
}

TEST_F(LogFiles, ASymbolicLinkInPlaceOfTheFileIsNotFollowed)
{
    const auto target = m_dir / "target.txt";
    std::ofstream(target) << "keep";
    // A link from the log name to another file must leave that file's contents untouched.
    std::filesystem::create_symlink(target, file());
    writeLogLine(kLogPlain, "redirected?", 0, 0);
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
}

TEST_F(LogFiles, OnlyARegularFileAtTheNameIsWritten)
{
    // A FIFO without a reader would block the open for ever; one with a
    // reader, or a directory, must not receive the log either.
    zyltest::Fifo fifo(file().string());
    ASSERT_TRUE(fifo.made());
    // The write must return within 5 seconds. The second callable is handed over to unblock the
    // FIFO.
    EXPECT_TRUE(zyltest::returnsWithin(
        std::chrono::seconds(5), [] { writeLogLine(kLogPlain, "blocked?", 0, 0); }, [&] { fifo.unblock(); }));
    // A non-blocking reader makes the FIFO writable. A read of 0 or -1 afterwards means that no
    // log bytes reached it.
    const int reader = ::open(file().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    writeLogLine(kLogPlain, "into the fifo?", 0, 0);
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0) << "log text went into a FIFO";
    ::close(reader);

    ::unlink(file().c_str());
    // With the FIFO unlinked, a directory takes the name, and nothing may be created inside it.
    std::filesystem::create_directory(file());
    writeLogLine(kLogPlain, "into a directory?", 0, 0);
    EXPECT_TRUE(std::filesystem::is_empty(file()));
}

}  // namespace
