// The device-access library from several threads at once: opens, closes,
// pipes, checks and exchanges interleave freely, and still no handle or pipe
// is ever given to two users and no transfer reaches the wrong connection.
#include "qorusb_fixture.h"

#include <atomic>
#include <thread>

namespace zyl::test {
namespace {

TEST_F(DeviceDirTest, ConcurrentUsersNeverShareAHandleOrATransfer)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    addPeer("7d3a-0b52-ZV000002.sock");
    std::atomic<int> owner[QORUSB_MAX_DEVICES] = {};
    std::atomic<int> doubleHanded{0}, wrongReply{0}, failures{0};

    auto user = [&](int id) {
        for (int round = 0; round < 60; ++round) {
            int32_t h = QorUsb_Open(round % 2);
            if (h < 0 || h >= QORUSB_MAX_DEVICES) {
                ++failures;
                continue;
            }
            int expected = 0;
            if (!owner[h].compare_exchange_strong(expected, id)) ++doubleHanded;
            intptr_t out = QorUsb_GetPipeHandle(h, 0, 0, 0), in = QorUsb_GetPipeHandle(h, 0, 1, 0);
            const std::string text = "thread " + std::to_string(id) + " round " + std::to_string(round);
            if (out < 0 || in < 0 || QorUsb_CheckDevice(h) == 0 || QorUsb_CheckDeviceName(round % 2) < 0) ++failures;
            if (exchange(out, in, text) != text) ++wrongReply;
            QorUsb_ClosePipe(out);
            QorUsb_ClosePipe(in);
            owner[h].store(0);
            if (QorUsb_Close(h) != 1) ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id) threads.emplace_back(user, id);
    for (auto &t : threads) t.join();
    EXPECT_EQ(doubleHanded.load(), 0);
    EXPECT_EQ(wrongReply.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zyl::test
