// Cancellable pipe transfers on Linux descriptors, and the ids of threads
// and processes (the Windows cases are in tests/windows).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "platform/platform.h"

using namespace zyl::platform;

namespace {

class Pipes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, m_fds), 0); }
    void TearDown() override
    {
        ::close(m_fds[0]);
        if (m_fds[1] >= 0) ::close(m_fds[1]);
    }
    int m_fds[2] = {-1, -1};
};

TEST_F(Pipes, OneReadIsOneTransferCutToTheSizeAsked)
{
    const char message[] = "0123456789";
    ASSERT_EQ(pipeWrite(m_fds[1], message, 10, nullptr), 10);
    char buffer[4] = {};
    EXPECT_EQ(pipeRead(m_fds[0], buffer, 4, nullptr), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
}

TEST_F(Pipes, AZeroLengthTransferIsReadAsZeroWhileConnectedAndAHangUpFails)
{
    ASSERT_EQ(::send(m_fds[1], "", 0, 0), 0);
    char buffer[8];
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr), 0);
    ::close(m_fds[1]);
    m_fds[1] = -1;
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr), -1);
    EXPECT_EQ(pipeWrite(m_fds[0], "x", 1, nullptr), -1);  // and no SIGPIPE ends the test
}

TEST_F(Pipes, ASignalledTokenEndsAWaitingReadWithoutTakingData)
{
    CancelToken token;
    ASSERT_TRUE(token.valid());
    long result = 0;
    std::thread reader([&] {
        char buffer[8];
        result = pipeRead(m_fds[0], buffer, sizeof buffer, &token);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    token.signal();
    reader.join();
    EXPECT_EQ(result, -1);
    // Data that arrives later is still there for the next reader.
    ASSERT_EQ(pipeWrite(m_fds[1], "late", 4, nullptr), 4);
    char buffer[8];
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr), 4);
}

TEST_F(Pipes, ASignalledTokenStopsEveryLaterTransfer)
{
    CancelToken token;
    token.signal();
    char buffer[8];
    ASSERT_EQ(pipeWrite(m_fds[1], "data", 4, nullptr), 4);
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, &token), -1);
    EXPECT_EQ(pipeWrite(m_fds[0], "next", 4, &token), -1) << "a write fails although the socket has room";
    // Neither took nor sent anything.
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr), 4);
    EXPECT_EQ(::recv(m_fds[1], buffer, sizeof buffer, MSG_DONTWAIT), -1);
}

TEST_F(Pipes, ABoundedWaitThatRunsOutTransfersNothing)
{
    char buffer[8];
    // Nothing to read: not ready, and a message sent after is read whole.
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr, 20), kPipeNotReady);
    ASSERT_EQ(pipeWrite(m_fds[1], "late", 4, nullptr), 4);
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr, 20), 4);

    // No room to write: not ready, and the peer gets none of it.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(m_fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    const std::vector<char> block(2048, 'x');
    int queued = 0;
    while (::send(m_fds[0], block.data(), block.size(), MSG_DONTWAIT) > 0) ++queued;
    ASSERT_GT(queued, 0);
    EXPECT_EQ(pipeWrite(m_fds[0], "full", 4, nullptr, 20), kPipeNotReady);
    std::vector<char> in(4096);
    for (int i = 0; i < queued; ++i) EXPECT_EQ(::recv(m_fds[1], in.data(), in.size(), 0), 2048);
    EXPECT_EQ(::recv(m_fds[1], in.data(), in.size(), MSG_DONTWAIT), -1) << "the refused write went out";

    // A peer that is gone is a failure, not a wait that ran out.
    ::close(m_fds[1]);
    m_fds[1] = -1;
    EXPECT_EQ(pipeRead(m_fds[0], buffer, sizeof buffer, nullptr, 20), -1);
}

TEST(PlainPipe, ABoundedWriteIsLeftToAnUnboundedWriter)
{
    // Only a socket can be written without blocking; a plain pipe is left to
    // an unbounded writer.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_EQ(pipeWrite(p[1], "x", 1, nullptr, 20), kPipeNotReady);
    char byte = 0;
    EXPECT_EQ(pipeWrite(p[1], "y", 1, nullptr), 1);
    EXPECT_EQ(::read(p[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    ::close(p[0]);
    ::close(p[1]);
}

TEST(Basics, IdsAreTheCallersAndANewThreadHasItsOwn)
{
    EXPECT_EQ(currentProcessId(), ::getpid());
    EXPECT_EQ(currentThreadId(), ::gettid());
    EXPECT_EQ(currentThreadId(), ::gettid());
    int32_t other = 0, otherSystem = 0;
    std::thread([&] {
        other = currentThreadId();
        otherSystem = ::gettid();
    }).join();
    EXPECT_EQ(other, otherSystem);
    EXPECT_NE(other, currentThreadId());
}

TEST(Basics, AForkedChildHasItsOwnIds)
{
    const int32_t parent = currentProcessId();
    const int32_t parentThread = currentThreadId();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int32_t ids[2] = {currentProcessId(), currentThreadId()};
        const bool right = ids[0] == ::getpid() && ids[1] == ::gettid() && ids[0] != parent && ids[1] != parentThread;
        const char answer = right ? 'y' : 'n';
        (void)!::write(fds[1], &answer, 1);
        ::_exit(0);
    }
    char answer = 0;
    EXPECT_EQ(::read(fds[0], &answer, 1), 1);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(answer, 'y');
}

}  // namespace
