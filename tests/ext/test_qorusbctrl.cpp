// The device-access library through its entry points, against SOCK_SEQPACKET
// devices in a private device directory.
#include "device_tag.h"
#include "qorusb_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <set>

namespace zyl::test {
namespace {

// Suffix every listed path ends with, after the serial and the directory tag.
const std::string kGuid = "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// Entries are created out of order, so the expected list also checks that indexes follow sorted
// names.
TEST_F(DeviceDirTest, ListsDeviceSocketsInNameOrderAndNothingElse)
{
    // One directory entry: its name, whether it is a socket made with addPeer or a regular file,
    // and whether it must be listed.
    struct Entry {
        const char *name;
        bool socket;  // a listening socket, else a regular file
        bool isDevice;
    };
    // The first three are the only names that count; every other entry breaks that shape in the
    // one way its note gives.
    const Entry entries[] = {
        {"7d3a-0b52-ZB000002.sock", true, true},
        {"7d3a-0b52-ZA000001.sock", true, true},
        {"0001-00ff-aaaaaaaa.sock", true, true},
        {"7d3a-0b52-ZA000001.ctl", true, false},    // a control socket
        {"7D3A-0b52-ZC000003.sock", true, false},   // upper-case hex
        {"7d3a-0b52-ZC00003.sock", true, false},    // serial of 7
        {"7d3a-0b52-ZC0000033.sock", true, false},  // serial of 9
        {"7d3a-0b52-ZC_00003.sock", true, false},   // '_' in the serial
        {"7d3a_0b52-ZC000003.sock", true, false},   // wrong separator
        {"7d3a-0b52-ZC000003.sock.old", true, false},
        {"0000-0000-AAAAAAAA.sock", false, false},  // right name, not a socket
    };
    for (const Entry &e : entries) {
        if (e.socket) {
            addPeer(e.name);
        } else {
            // A regular file with a valid name is still not a device.
            std::ofstream(dir + "/" + e.name) << "x";
        }
    }
    // The serial segment carries the directory tag after the serial.
    const std::string tag = zyltest::deviceDirectoryTag(dir);
    // "0001-…" sorts before "7d3a-…" and "ZA" before "ZB", which fixes indexes 0, 1 and 2; the
    // serial keeps the case it has in the file name.
    const std::string expected[] = {
        "\\\\?\\usb#vid_0001&pid_00ff#aaaaaaaa" + tag + kGuid,
        "\\\\?\\usb#vid_7d3a&pid_0b52#ZA000001" + tag + kGuid,
        "\\\\?\\usb#vid_7d3a&pid_0b52#ZB000002" + tag + kGuid,
    };
    // Each index is opened, checked and closed before the next one is opened.
    for (int index = 0; index < 3; ++index) {
        int32_t h = QorUsb_Open(index);
        ASSERT_GE(h, 0) << index;
        ASSERT_LT(h, QORUSB_MAX_DEVICES);
        std::string path = pathOf(h);
        EXPECT_EQ(path, expected[index]);
        EXPECT_EQ(path.substr(12, 4), index == 0 ? "0001" : "7d3a");
        EXPECT_EQ(path.substr(21, 4), index == 0 ? "00ff" : "0b52");
        EXPECT_EQ(QorUsb_Close(h), 1);
    }
    // Only three entries qualify, so index 3 is past the end.
    EXPECT_EQ(QorUsb_Open(3), -1);
}

// Socket files at device names that no server listens on (a printer killed
// with SIGKILL leaves one), sorted before a live printer: none is listed, so
// index 0 is the live printer, and listing connects to nothing.
TEST_F(DeviceDirTest, SocketsNobodyListensOnAreNotListed)
{
    // A Unix socket bound at `name`; it listens when `backlog` >= 0 and is
    // closed again (its file stays) when `closed`.
    auto socketFile = [this](const char *name, int type, int backlog, bool closed) {
        const std::string path = dir + "/" + name;
        int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The zeroed sockaddr_un supplies the terminator that memcpy does not copy.
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << name;
        // A negative backlog leaves the socket bound but never listening, so connecting to it is
        // refused.
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd, backlog), 0) << name;
        }
        // Closing the descriptor leaves the socket file on disk with nothing behind it.
        if (closed) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    };
    struct Case {
        const char *what;
        const char *name;
        int type;
        int backlog;
        bool closed;
    };
    // All four names sort before the live peer's ZB000001, so if any were listed it would take
    // index 0; the stream listener does listen, but with the wrong socket type.
    const Case cases[] = {
        {"a listener closed (its process killed)", "7d3a-0b52-ZA000001.sock", SOCK_SEQPACKET, 16, true},
        {"bound, never listening", "7d3a-0b52-ZA000002.sock", SOCK_SEQPACKET, -1, false},
        {"bound and closed", "7d3a-0b52-ZA000003.sock", SOCK_SEQPACKET, -1, true},
        {"a stream listener", "7d3a-0b52-ZA000004.sock", SOCK_STREAM, 16, false},
    };
    // Sockets that stay open are kept until the end, so they still exist while the library lists
    // the directory.
    std::vector<int> open;
    for (const Case &c : cases) {
        int fd = socketFile(c.name, c.type, c.backlog, c.closed);
        if (fd >= 0) open.push_back(fd);
    }
    SeqpacketPeer &live = addPeer("7d3a-0b52-ZB000001.sock");

    // CheckDeviceName names an open handle, so before any open it gives -1 even for a listed
    // device.
    EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
    int32_t h = QorUsb_Open(0);
    ASSERT_GE(h, 0) << "a socket nobody listens on took index 0";
    EXPECT_NE(pathOf(h).find("#ZB000001"), std::string::npos) << pathOf(h);
    EXPECT_EQ(QorUsb_CheckDeviceName(0), h);
    EXPECT_EQ(QorUsb_Open(1), -1);
    // One accepted connection means the Open connected once and no other step connected to the
    // live peer.
    ASSERT_TRUE(live.waitAccepted(1));
    EXPECT_EQ(live.accepted(), 1) << "only the open connected";
    // Interface 0 pipe 0 is the outgoing pipe and pipe 1 the incoming one; the peer sends back
    // what it receives, so exchange returns its own message.
    intptr_t out = QorUsb_GetPipeHandle(h, 0, 0, 0), in = QorUsb_GetPipeHandle(h, 0, 1, 0);
    EXPECT_EQ(exchange(out, in, "ping"), "ping");
    QorUsb_ClosePipe(out);
    QorUsb_ClosePipe(in);
    QorUsb_Close(h);
    for (int fd : open) ::close(fd);
}

TEST_F(DeviceDirTest, MissingOrEmptyDirectoryHasNoDevices)
{
    // The fixture's directory starts without entries; after that QORUSB_DEVICE_DIR is overwritten
    // with a path that does not exist, and both cases list nothing.
    EXPECT_EQ(QorUsb_Open(0), -1);
    setenv("QORUSB_DEVICE_DIR", (dir + "/nowhere").c_str(), 1);
    EXPECT_EQ(QorUsb_Open(0), -1);
    EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
}

// A device that accepts no more connections makes the open fail, not hang.
TEST_F(DeviceDirTest, OpenDoesNotHangOnADeviceThatAcceptsNothing)
{
    const std::string path = dir + "/7d3a-0b52-ZV000009.sock";
    int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Nothing ever calls accept on this listener, so once its queue is full a further connect
    // cannot complete and Open must return -1 instead of blocking.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int32_t> opened;
    int32_t h = 0;
    // The assignment in the condition keeps the last result in h: after the loop h is -1 if an
    // open failed, otherwise the 16th handle, which fails the check below.
    for (int i = 0; i < 16 && (h = QorUsb_Open(0)) >= 0; ++i) opened.push_back(h);
    EXPECT_EQ(h, -1) << "the backlog never filled up";
    for (int32_t o : opened) QorUsb_Close(o);
    ::close(listener);
}

TEST_F(DeviceDirTest, EachOpenIsAConnectionWithItsOwnHandle)
{
    SeqpacketPeer &peer = addPeer("7d3a-0b52-ZV000001.sock");
    // Two opens of one index are two connections, so the peer must accept twice and the device
    // handles must differ.
    int32_t a = QorUsb_Open(0), b = QorUsb_Open(0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_NE(QorUsb_GetDeviceHandle(a), QorUsb_GetDeviceHandle(b));
    EXPECT_TRUE(peer.waitAccepted(2));
    EXPECT_EQ(peer.accepted(), 2);
    EXPECT_EQ(QorUsb_Close(a), 1);
    // A second close of the same handle returns 0.
    EXPECT_EQ(QorUsb_Close(a), 0) << "closing twice";
    EXPECT_EQ(QorUsb_GetDeviceHandle(a), -1);
    int32_t c = QorUsb_Open(0);
    // Closing a leaves it the lowest free handle while b is still held, so the next open must
    // return a.
    EXPECT_EQ(c, a) << "the lowest free handle is reused";
    QorUsb_Close(b);
    QorUsb_Close(c);
}

TEST_F(DeviceDirTest, HandlesStopAt128AndComeBackWhenClosed)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    std::set<int32_t> handles;
    // Every handle must be in [0, QORUSB_MAX_DEVICES); the set then shows they are all distinct.
    for (int i = 0; i < QORUSB_MAX_DEVICES; ++i) {
        int32_t h = QorUsb_Open(0);
        ASSERT_GE(h, 0) << "open " << i;
        ASSERT_LT(h, QORUSB_MAX_DEVICES);
        handles.insert(h);
    }
    EXPECT_EQ(handles.size(), size_t{QORUSB_MAX_DEVICES});
    EXPECT_EQ(QorUsb_Open(0), -1) << "no handle is left";
    // Closing 77 makes it the only free handle, so the next open must return exactly 77.
    EXPECT_EQ(QorUsb_Close(77), 1);
    EXPECT_EQ(QorUsb_Open(0), 77);
    for (int32_t h : handles) EXPECT_EQ(QorUsb_Close(h), 1);
}

TEST_F(DeviceDirTest, PipesCarryOneTransferPerCall)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    int32_t h = QorUsb_Open(0);
    ASSERT_GE(h, 0);
    intptr_t out = QorUsb_GetPipeHandle(h, 0, 0, 0), in = QorUsb_GetPipeHandle(h, 0, 1, 0);
    // Pipe handles are plain descriptors above stdin, stdout and stderr; send and recv are used on
    // them directly below.
    ASSERT_GE(out, 3);
    ASSERT_GE(in, 3);
    EXPECT_NE(out, in);

    EXPECT_EQ(exchange(out, in, "hello"), "hello");
    // Two writes are two transfers; each read returns one of them.
    ASSERT_EQ(::send(static_cast<int>(out), "first", 5, MSG_NOSIGNAL), 5);
    ASSERT_EQ(::send(static_cast<int>(out), "second!", 7, MSG_NOSIGNAL), 7);
    char buf[64];
    // SOCK_SEQPACKET keeps record boundaries: each recv returns one whole send, 5 then 7 bytes,
    // although 64 bytes would fit.
    EXPECT_EQ(::recv(static_cast<int>(in), buf, sizeof buf, 0), 5);
    EXPECT_EQ(::recv(static_cast<int>(in), buf, sizeof buf, 0), 7);
    // A longer transfer is cut to the size asked; the rest is gone.
    EXPECT_EQ(exchange(out, in, std::string(100, 'L'), 10), std::string(10, 'L'));
    EXPECT_EQ(exchange(out, in, "next"), "next");

    // Closing the device leaves its pipes working until they are closed.
    EXPECT_EQ(QorUsb_Close(h), 1);
    EXPECT_EQ(exchange(out, in, "still"), "still");
    // ResetPipe gives 1 on an open pipe and 0 once it is closed, just as ClosePipe does.
    EXPECT_EQ(QorUsb_ResetPipe(in), 1);
    EXPECT_EQ(QorUsb_ClosePipe(out), 1);
    EXPECT_EQ(QorUsb_ClosePipe(in), 1);
    EXPECT_EQ(QorUsb_ClosePipe(in), 0) << "closing twice";
    EXPECT_EQ(QorUsb_ResetPipe(in), 0);
}

TEST_F(DeviceDirTest, OnlyInterfaceZeroPipesZeroAndOneExist)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    int32_t h = QorUsb_Open(0);
    ASSERT_GE(h, 0);
    struct Case {
        int32_t handle, interfaceIndex;
        uint32_t pipe;
    };
    // Each case breaks one requirement: interface 1 or -1; pipe 2, 256 or UINT32_MAX; handle -1 or
    // 128, out of range; or (h + 1) % 128, in range but not open.
    const Case cases[] = {{h, 1, 0},          {h, -1, 1}, {h, 0, 2},   {h, 0, 256},
                          {h, 0, UINT32_MAX}, {-1, 0, 0}, {128, 0, 1}, {(h + 1) % 128, 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(QorUsb_GetPipeHandle(c.handle, c.interfaceIndex, c.pipe, 0), -1)
            << c.handle << "/" << c.interfaceIndex << "/" << c.pipe;
    QorUsb_Close(h);
}

// The device is gone in each of these ways; CheckDevice says so and the
// process no longer counts it as open.
TEST_F(DeviceDirTest, CheckDeviceTurnsFalseWhenTheDeviceGoes)
{
    // Each case takes the connected device away in its own way, given the fixture and the live
    // peer.
    struct Case {
        const char *how;
        void (*unplug)(DeviceDirTest &, SeqpacketPeer &);
    };
    const Case cases[] = {
        {"socket file removed", [](DeviceDirTest &, SeqpacketPeer &p) { p.removeSocketFile(); }},
        {"peer closed", [](DeviceDirTest &, SeqpacketPeer &p) { p.closeConnections(); }},
        {"replaced by a new socket",
         [](DeviceDirTest &t, SeqpacketPeer &p) {
             p.removeSocketFile();
             t.addPeer("7d3a-0b52-ZV000001.sock");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        peers.clear();
        SeqpacketPeer &peer = addPeer("7d3a-0b52-ZV000001.sock");
        int32_t h = QorUsb_Open(0);
        ASSERT_GE(h, 0);
        intptr_t in = QorUsb_GetPipeHandle(h, 0, 1, 0);
        EXPECT_NE(QorUsb_CheckDevice(h), 0);
        EXPECT_EQ(QorUsb_CheckDeviceName(0), h);
        // The unplug must act on an established connection, so the test waits until the peer has
        // accepted it.
        ASSERT_TRUE(peer.waitAccepted(1));
        c.unplug(*this, peer);
        int32_t attached = 1;
        // Detection may lag, so CheckDevice is polled every 10 ms up to 100 times, about one
        // second, stopping at the first 0.
        for (int i = 0; i < 100 && (attached = QorUsb_CheckDevice(h)) != 0; ++i) usleep(10000);
        EXPECT_EQ(attached, 0);
        // Even when a new device appears at index 0, h is no longer its open handle.
        EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
        QorUsb_ClosePipe(in);
        // A handle whose device is gone must still close with 1.
        EXPECT_EQ(QorUsb_Close(h), 1);
    }
}

TEST_F(DeviceDirTest, CheckDeviceNameNamesTheOpenHandleOfAnIndex)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    addPeer("7d3a-0b52-ZV000002.sock");
    EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
    EXPECT_EQ(QorUsb_CheckDeviceName(1), -1);
    int32_t h = QorUsb_Open(1);
    ASSERT_GE(h, 0);
    // The handle is reported for index 1, the device it was opened on, and not for index 0.
    EXPECT_EQ(QorUsb_CheckDeviceName(1), h);
    EXPECT_EQ(QorUsb_CheckDeviceName(0), -1);
    // Only indexes 0 and 1 are listed, so every other index gives -1.
    for (int32_t index : {-1, 2, 127, 128, INT_MAX}) EXPECT_EQ(QorUsb_CheckDeviceName(index), -1) << index;
    // A device added in front shifts the indexes; the handle follows its device.
    addPeer("0000-0000-AAAAAAAA.sock");
    // "0000-…" sorts first, moving the opened device from index 1 to index 2.
    EXPECT_EQ(QorUsb_CheckDeviceName(2), h);
    EXPECT_EQ(QorUsb_CheckDeviceName(1), -1);
    QorUsb_Close(h);
    EXPECT_EQ(QorUsb_CheckDeviceName(2), -1);
}

TEST_F(DeviceDirTest, DeviceIdStringFitsTheBufferOrSaysWhatItNeeds)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    int32_t h = QorUsb_Open(0);
    ASSERT_GE(h, 0);
    char buf[QORUSB_PATH_SIZE] = {};
    // len goes in as the buffer size and comes back as the string length without the terminator.
    uint32_t len = sizeof buf;
    ASSERT_EQ(QorUsb_GetDeviceIDString(h, buf, &len), 1);
    EXPECT_EQ(len, std::strlen(buf));
    // The ID spells the file name's lower-case 7d3a-0b52 as VID_7D3A&PID_0B52.
    EXPECT_NE(std::string(buf).find("VID_7D3A&PID_0B52"), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find("ZV000001"), std::string::npos) << buf;

    // A caller must supply the string length plus one byte for the terminator.
    const uint32_t needed = len + 1;
    char small[4] = {'a', 'b', 'c', 'd'};
    len = sizeof small;
    // A buffer that is too small fails, reports the size it needs in len and keeps its old bytes.
    EXPECT_EQ(QorUsb_GetDeviceIDString(h, small, &len), 0);
    EXPECT_EQ(len, needed);
    EXPECT_EQ(std::string(small, 4), "abcd");
    len = sizeof buf;
    // A null buffer or a null length fails.
    EXPECT_EQ(QorUsb_GetDeviceIDString(h, nullptr, &len), 0);
    EXPECT_EQ(QorUsb_GetDeviceIDString(h, buf, nullptr), 0);
    QorUsb_Close(h);
}

// Calls with handles and pipes that are not (or no longer) the library's
// fail without side effects; in particular no foreign descriptor is closed.
TEST_F(DeviceDirTest, BadCallsFailCleanly)
{
    addPeer("7d3a-0b52-ZV000001.sock");
    // A handle and a pipe that were the library's and are now closed join the invalid values
    // below.
    int32_t closed = QorUsb_Open(0);
    ASSERT_GE(closed, 0);
    intptr_t oldPipe = QorUsb_GetPipeHandle(closed, 0, 0, 0);
    QorUsb_ClosePipe(oldPipe);
    QorUsb_Close(closed);

    for (int32_t h : {-1, 128, 1000, INT_MIN, INT_MAX, closed}) {
        SCOPED_TRACE(h);
        // Pre-filled so a failed GetDeviceName can be seen to write nothing.
        char path[QORUSB_PATH_SIZE] = "untouched";
        uint32_t len = sizeof path;
        EXPECT_EQ(QorUsb_Close(h), 0);
        EXPECT_EQ(QorUsb_GetDeviceName(h, path), 0);
        EXPECT_STREQ(path, "untouched");
        EXPECT_EQ(QorUsb_GetDeviceIDString(h, path, &len), 0);
        EXPECT_EQ(QorUsb_GetDeviceHandle(h), -1);
        EXPECT_EQ(QorUsb_CheckDevice(h), 0);
        EXPECT_EQ(QorUsb_GetPipeHandle(h, 0, 0, 0), -1);
        EXPECT_EQ(QorUsb_ResetDevice(h), 0);
    }
    // Index 1 is past the single listed device; OpenEx fails like Open.
    for (int32_t index : {-1, 1, 128, INT_MIN}) {
        EXPECT_EQ(QorUsb_Open(index), -1) << index;
        EXPECT_EQ(QorUsb_OpenEx(index, 0), -1) << index;
    }

    // Descriptors the library never handed out; afterwards fcntl F_GETFD, which fails on a closed
    // descriptor, shows both stayed open.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    for (intptr_t foreign : {intptr_t{fds[0]}, intptr_t{fds[1]}, intptr_t{0}, intptr_t{-1}, oldPipe}) {
        EXPECT_EQ(QorUsb_ClosePipe(foreign), 0) << foreign;
        EXPECT_EQ(QorUsb_ResetPipe(foreign), 0) << foreign;
        EXPECT_EQ(QorUsb_AbortPipe(foreign), 0) << foreign;
    }
    EXPECT_NE(::fcntl(fds[0], F_GETFD), -1) << "a descriptor the library did not hand out stays open";
    EXPECT_NE(::fcntl(fds[1], F_GETFD), -1);
    ::close(fds[0]);
    ::close(fds[1]);

    // On a live handle from OpenEx, GetDeviceName with a null buffer and ResetDevice both return
    // 0, and the handle stays valid.
    int32_t h = QorUsb_OpenEx(0, 0x7FFF);
    ASSERT_GE(h, 0);
    EXPECT_EQ(QorUsb_GetDeviceName(h, nullptr), 0);
    EXPECT_EQ(QorUsb_ResetDevice(h), 0);
    EXPECT_GE(QorUsb_GetDeviceHandle(h), 0);
    QorUsb_Close(h);
}

}  // namespace
}  // namespace zyl::test
