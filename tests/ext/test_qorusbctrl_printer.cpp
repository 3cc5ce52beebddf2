// The device-access library against running virtual printers (real daemon
// processes): enumeration of their sockets, command exchanges over the pipes
// and every way a printer can go away.
#include "qorusbctrl.h"
#include "device_tag.h"
#include "virtual_printer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using zyltest::VirtualPrinter;
using zyltest::VirtualPrinterOptions;

const uint8_t kGetStatus[] = {0x01, 0x00, 0x00, 0x00};
constexpr size_t kStatusReplySize = 10 + 41;

std::string pathOf(int32_t handle)
{
    char path[QORUSB_PATH_SIZE] = {};
    return QorUsb_GetDeviceName(handle, path) == 1 ? path : "";
}

// An opened printer with both pipes; closes everything it holds.
struct OpenPrinter {
    int32_t handle;
    intptr_t out, in;
    explicit OpenPrinter(int32_t index) : handle(QorUsb_Open(index))
    {
        out = QorUsb_GetPipeHandle(handle, 0, 0, 0);
        in = QorUsb_GetPipeHandle(handle, 0, 1, 0);
    }
    ~OpenPrinter()
    {
        QorUsb_ClosePipe(out);
        QorUsb_ClosePipe(in);
        QorUsb_Close(handle);
    }
    // Sends Get Status and reads one response transfer of at most `room` bytes;
    // the number of bytes read, or -1 when the read failed.
    ssize_t status(std::vector<uint8_t> &reply, size_t room = 512) const
    {
        if (::send(static_cast<int>(out), kGetStatus, sizeof kGetStatus, MSG_NOSIGNAL) != sizeof kGetStatus) return -1;
        reply.assign(room, 0);
        ssize_t n = ::recv(static_cast<int>(in), reply.data(), reply.size(), 0);
        reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return n;
    }
};

class PrinterDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VirtualPrinterOptions first;
        first.serial = "ZV000002";
        m_printers.push_back(std::make_unique<VirtualPrinter>(first));
        VirtualPrinterOptions second;
        second.serial = "ZV000001";
        second.deviceDir = m_printers[0]->deviceDir();
        m_printers.push_back(std::make_unique<VirtualPrinter>(second));
        setenv("QORUSB_DEVICE_DIR", m_printers[0]->deviceDir().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("QORUSB_DEVICE_DIR");
        m_printers.clear();
    }

    // printers_[1] (ZV000001) sorts first: index 0.
    VirtualPrinter &byIndex(int index) { return *m_printers[index == 0 ? 1 : 0]; }

    static bool waitDetached(int32_t handle)
    {
        for (int i = 0; i < 200; ++i) {
            if (QorUsb_CheckDevice(handle) == 0) return true;
            ::usleep(10000);
        }
        return false;
    }

    std::vector<std::unique_ptr<VirtualPrinter>> m_printers;
};

TEST_F(PrinterDeviceTest, ListsPrintersBySerialAndIgnoresControlSockets)
{
    OpenPrinter a(0), b(1);
    ASSERT_GE(a.handle, 0);
    ASSERT_GE(b.handle, 0);
    const std::string tag = zyltest::deviceDirectoryTag(m_printers[0]->deviceDir());
    EXPECT_EQ(pathOf(a.handle),
              "\\\\?\\usb#vid_7d3a&pid_0b52#ZV000001" + tag + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    EXPECT_EQ(pathOf(b.handle),
              "\\\\?\\usb#vid_7d3a&pid_0b52#ZV000002" + tag + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    EXPECT_EQ(QorUsb_Open(2), -1) << "the control sockets beside the devices are no devices";
}

TEST_F(PrinterDeviceTest, PipesCarryCommandsAndWholeResponses)
{
    OpenPrinter p(0);
    ASSERT_GE(p.handle, 0);
    ASSERT_GE(p.out, 0);
    ASSERT_GE(p.in, 0);
    std::vector<uint8_t> reply;
    ASSERT_EQ(p.status(reply), static_cast<ssize_t>(kStatusReplySize));
    EXPECT_EQ(reply[0], 1) << "a normal reply";
    EXPECT_EQ(reply[8] | reply[9] << 8, 41);

    // A read smaller than the response gets its start; the rest is dropped and
    // the next exchange starts clean.
    ASSERT_EQ(p.status(reply, 10), 10);
    EXPECT_EQ(reply[8] | reply[9] << 8, 41);
    ASSERT_EQ(p.status(reply), static_cast<ssize_t>(kStatusReplySize));

    // Two handles on one printer are two connections of this process.
    OpenPrinter q(0);
    ASSERT_GE(q.handle, 0);
    EXPECT_EQ(q.status(reply), static_cast<ssize_t>(kStatusReplySize));
    EXPECT_EQ(byIndex(0).stat("interleaved"), 0);
}

TEST_F(PrinterDeviceTest, UnplugAndReplugAreSeen)
{
    OpenPrinter p(0);
    ASSERT_GE(p.handle, 0);
    EXPECT_EQ(QorUsb_CheckDeviceName(0), p.handle);
    ASSERT_EQ(byIndex(0).control("unplug").rfind("ok", 0), 0u);
    EXPECT_TRUE(waitDetached(p.handle));
    EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
    // The read pipe reports the end of the connection instead of blocking.
    pollfd pfd = {static_cast<int>(p.in), POLLIN | POLLRDHUP, 0};
    ASSERT_EQ(::poll(&pfd, 1, 1000), 1);
    EXPECT_NE(pfd.revents & (POLLHUP | POLLRDHUP), 0);
    // The other printer is now index 0 and untouched.
    OpenPrinter other(0);
    EXPECT_EQ(pathOf(other.handle).substr(26, 8), "ZV000002");
    EXPECT_NE(QorUsb_CheckDevice(other.handle), 0);

    ASSERT_EQ(byIndex(0).control("replug").rfind("ok", 0), 0u);
    OpenPrinter again(0);
    ASSERT_GE(again.handle, 0);
    EXPECT_EQ(pathOf(again.handle).substr(26, 8), "ZV000001");
    std::vector<uint8_t> reply;
    EXPECT_EQ(again.status(reply), static_cast<ssize_t>(kStatusReplySize));
    EXPECT_EQ(QorUsb_CheckDevice(p.handle), 0) << "the old attachment stays gone";
    EXPECT_EQ(QorUsb_CheckDeviceName(0), again.handle);
}

TEST_F(PrinterDeviceTest, StoppedOrCrashedPrinterIsGone)
{
    OpenPrinter stopped(0), crashed(1);
    ASSERT_GE(stopped.handle, 0);
    ASSERT_GE(crashed.handle, 0);
    byIndex(0).stop();
    byIndex(1).kill();
    EXPECT_TRUE(waitDetached(stopped.handle));
    EXPECT_TRUE(waitDetached(crashed.handle));
    // The crashed printer left its socket file behind; nobody listens on it,
    // so it is not listed.
    EXPECT_EQ(QorUsb_Open(0), -1);
    std::vector<uint8_t> reply;
    EXPECT_LE(crashed.status(reply), 0) << "no response comes from a dead printer";
}

// A printer killed with SIGKILL sorted before a live one: the socket file it
// leaves takes no index, so index 0 is the live printer and answers.
TEST_F(PrinterDeviceTest, AKilledPrinterHidesNoOther)
{
    byIndex(0).kill();
    ASSERT_EQ(::access(byIndex(0).socketPath().c_str(), F_OK), 0) << "the killed printer's socket file stays";
    OpenPrinter live(0);
    ASSERT_GE(live.handle, 0);
    EXPECT_NE(pathOf(live.handle).find("#ZV000002"), std::string::npos) << pathOf(live.handle);
    std::vector<uint8_t> reply;
    EXPECT_EQ(live.status(reply), static_cast<ssize_t>(kStatusReplySize));
    EXPECT_EQ(QorUsb_CheckDeviceName(0), live.handle);
    EXPECT_EQ(QorUsb_Open(1), -1);
}

}  // namespace
