// Transfers on Windows pipe handles as the device-access library hands them
// out: synchronous handles of message-mode named pipes, one direction each.
// One read is one message, a longer one is cut, a wait that runs out or is
// cancelled leaves no reader behind, and a pipe whose server is gone fails.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

using namespace zyl::platform;

namespace {

intptr_t asPipe(HANDLE h)
{
    return reinterpret_cast<intptr_t>(h);
}

// Two pipes of this test, as a printer's server would serve them: the
// printer's answers (server writes, `in` is the SDK's read handle) and the
// SDK's commands (`out` is the SDK's write handle, the server reads).
class Pipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        const std::wstring base = L"\\\\.\\pipe\\zyltest-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(counter.fetch_add(1));
        const DWORD message = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;
        m_answers =
            ::CreateNamedPipeW((base + L"-in").c_str(), PIPE_ACCESS_OUTBOUND, message, 1, 65536, 65536, 0, nullptr);
        m_commands =
            ::CreateNamedPipeW((base + L"-out").c_str(), PIPE_ACCESS_INBOUND, message, 1, 65536, 65536, 0, nullptr);
        ASSERT_NE(m_answers, INVALID_HANDLE_VALUE);
        ASSERT_NE(m_commands, INVALID_HANDLE_VALUE);
        m_in = ::CreateFileW((base + L"-in").c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                             0, nullptr);
        m_out = ::CreateFileW((base + L"-out").c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
        ASSERT_NE(m_in, INVALID_HANDLE_VALUE);
        ASSERT_NE(m_out, INVALID_HANDLE_VALUE);
        DWORD mode = PIPE_READMODE_MESSAGE;
        ASSERT_TRUE(::SetNamedPipeHandleState(m_in, &mode, nullptr, nullptr));
    }
    void TearDown() override
    {
        for (HANDLE h : {m_in, m_out, m_answers, m_commands})
            if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    void answer(const std::string &message)
    {
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(m_answers, message.data(), static_cast<DWORD>(message.size()), &n, nullptr));
    }
    void closeServer(HANDLE &h)
    {
        ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    // The messages the server has received so far, one per entry.
    std::vector<std::string> commandsReceived()
    {
        std::vector<std::string> got;
        DWORD available = 0;
        while (::PeekNamedPipe(m_commands, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[256];
            DWORD n = 0;
            if (!::ReadFile(m_commands, buffer, sizeof buffer, &n, nullptr)) break;
            got.emplace_back(buffer, n);
        }
        return got;
    }
    // One bounded read of at most size bytes; the text read, or the code.
    std::string readText(size_t size, long *result, int waitMs = 2000)
    {
        std::string buffer(size, '\0');
        *result = pipeRead(asPipe(m_in), buffer.data(), size, nullptr, waitMs);
        return buffer.substr(0, *result > 0 ? static_cast<size_t>(*result) : 0);
    }
    HANDLE m_answers = INVALID_HANDLE_VALUE, m_commands = INVALID_HANDLE_VALUE;
    HANDLE m_in = INVALID_HANDLE_VALUE, m_out = INVALID_HANDLE_VALUE;
};

struct ReadCase {
    const char *name;
    std::vector<std::string> messages;  // sent before reading
    size_t bufferSize;
    std::vector<std::string> reads;  // what each read returns, in order
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << c.name;
}

class Reads : public Pipes, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, TakeOneMessageEach)
{
    for (const auto &m : GetParam().messages) answer(m);
    for (const auto &expected : GetParam().reads) {
        long n = 0;
        EXPECT_EQ(readText(GetParam().bufferSize, &n), expected);
        EXPECT_EQ(n, static_cast<long>(expected.size()));
    }
    long n = 0;
    readText(GetParam().bufferSize, &n, 20);
    EXPECT_EQ(n, kPipeNotReady) << "nothing more is left in the pipe";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Reads,
    ::testing::Values(ReadCase{"OneReadIsOneMessage", {"first", "second!"}, 64, {"first", "second!"}},
                      // ERROR_MORE_DATA: a read of the buffer's size; the rest of that message is dropped.
                      ReadCase{"ALongerMessageIsCutAndItsRestDropped", {"0123456789", "next"}, 4, {"0123", "next"}},
                      ReadCase{"AMuchLongerMessageIsDroppedWhole",
                               {std::string(20000, 'a'), "tail"},
                               16,
                               {std::string(16, 'a'), "tail"}},
                      // An empty message is seen once one follows it: read as 0 bytes, in its place.
                      ReadCase{"AnEmptyMessageIsReadInItsPlace", {"", "after"}, 64, {"", "after"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(Pipes, ABoundedWaitThatRunsOutTakesNothing)
{
    long n = 0;
    const auto before = std::chrono::steady_clock::now();
    readText(64, &n, 30);
    EXPECT_EQ(n, kPipeNotReady);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30)) << "it did wait";
    answer("late");
    EXPECT_EQ(readText(64, &n, 30), "late");
}

TEST_F(Pipes, ASignalledTokenEndsAWaitingReadAndLeavesNoReaderBehind)
{
    CancelToken token;
    ASSERT_TRUE(token.valid());
    std::atomic<long> result{0};
    std::thread reader([&] {
        char buffer[64];
        result = pipeRead(asPipe(m_in), buffer, sizeof buffer, &token);  // no time limit
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    token.signal();
    reader.join();
    EXPECT_EQ(result.load(), -1);
    // A reader left blocked in ReadFile would take this answer.
    answer("for the next transfer");
    long n = 0;
    EXPECT_EQ(readText(64, &n), "for the next transfer");
}

TEST_F(Pipes, ASignalledTokenStopsEveryLaterTransferWithoutTouchingThePipes)
{
    CancelToken token;
    token.signal();
    answer("waiting");
    char buffer[64];
    EXPECT_EQ(pipeRead(asPipe(m_in), buffer, sizeof buffer, &token), -1);
    EXPECT_EQ(pipeWrite(asPipe(m_out), "cmd", 3, &token), -1);
    long n = 0;
    EXPECT_EQ(readText(64, &n), "waiting");
    EXPECT_TRUE(commandsReceived().empty());
}

TEST_F(Pipes, AWriteIsOneMessageAndABoundedOneIsLeftToAnUnboundedWriter)
{
    EXPECT_EQ(pipeWrite(asPipe(m_out), "\x01\x00\x00\x00", 4, nullptr), 4);
    EXPECT_EQ(pipeWrite(asPipe(m_out), "next", 4, nullptr), 4);
    // A synchronous write cannot give up when the pipe is full: a bounded
    // write sends nothing and says so.
    EXPECT_EQ(pipeWrite(asPipe(m_out), "bounded", 7, nullptr, 20), kPipeNotReady);
    EXPECT_EQ(commandsReceived(), (std::vector<std::string>{std::string("\x01\x00\x00\x00", 4), "next"}));
}

TEST_F(Pipes, AServerThatIsGoneFailsTransfersAfterWhatItLeft)
{
    answer("last");
    closeServer(m_answers);
    long n = 0;
    EXPECT_EQ(readText(64, &n), "last");
    readText(64, &n);
    EXPECT_EQ(n, -1) << "a broken pipe is a failure, not a wait that runs out";
    char buffer[8];
    EXPECT_EQ(pipeRead(asPipe(m_in), buffer, sizeof buffer, nullptr), -1) << "without a time limit too";
    closeServer(m_commands);
    EXPECT_EQ(pipeWrite(asPipe(m_out), "cmd", 3, nullptr), -1);
}

TEST(PipeHandles, ThatAreNoneFail)
{
    char buffer[8];
    for (intptr_t none : {intptr_t{-1}, intptr_t{0}}) {
        EXPECT_EQ(pipeRead(none, buffer, sizeof buffer, nullptr, 10), -1);
        EXPECT_EQ(pipeWrite(none, "x", 1, nullptr), -1);
    }
}

}  // namespace
