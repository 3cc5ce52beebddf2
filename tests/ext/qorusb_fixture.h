// A fresh device directory per test, named through QORUSB_DEVICE_DIR, and
// small helpers for one exchange over a device's pipes.
#pragma once

#include "qorusbctrl.h"
#include "seqpacket_peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace zyl::test {

class DeviceDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zyl-usb-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        setenv("QORUSB_DEVICE_DIR", dir.c_str(), 1);
    }
    void TearDown() override
    {
        peers.clear();
        unsetenv("QORUSB_DEVICE_DIR");
        std::filesystem::remove_all(dir);
    }

public:
    SeqpacketPeer &addPeer(const std::string &name)
    {
        peers.push_back(std::make_unique<SeqpacketPeer>(dir + "/" + name));
        return *peers.back();
    }

    static std::string pathOf(int32_t handle)
    {
        char path[QORUSB_PATH_SIZE];
        std::memset(path, 'Z', sizeof path);
        if (QorUsb_GetDeviceName(handle, path) != 1) return "";
        return path;
    }

    // Sends `text` on the write pipe and reads one transfer of at most `room`
    // bytes from the read pipe.
    static std::string exchange(intptr_t writePipe, intptr_t readPipe, const std::string &text, size_t room = 4096)
    {
        if (::send(static_cast<int>(writePipe), text.data(), text.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(text.size()))
            return "<send failed>";
        std::string buf(room, '\0');
        ssize_t n = ::recv(static_cast<int>(readPipe), buf.data(), buf.size(), 0);
        if (n < 0) return "<recv failed>";
        buf.resize(static_cast<size_t>(n));
        return buf;
    }

    std::string dir;
    std::vector<std::unique_ptr<SeqpacketPeer>> peers;
};

}  // namespace zyl::test
