// The daemon as a process: state kept across a clean restart and a crash,
// sockets removed on shutdown, several printers in one device directory, and
// its command-line checks.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "raw_client.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};
constexpr size_t kPageBytes = size_t(1844) * 3 * 1240;

Bytes bytesOf(const char *s) { return Bytes(s, s + std::strlen(s)); }

// Changes everything the printer keeps through the protocol.
void changeEverything(Link &link) {
    Bytes unique = {0x07, 0xC0, 0x08, 0x00, 0x07};
    for (uint8_t c : bytesOf("Lab-7 A")) unique.push_back(c);
    ASSERT_EQ(link.exchange(unique), ack());
    ASSERT_EQ(link.exchange({0x02, 0x80, 0x02, 0x00, 0x64, 0x04}), ack());
    ASSERT_EQ(link.exchange({0x06, 0xC0, 0x06, 0x00, 0x64, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}), ack());
    ASSERT_EQ(link.exchange({0x06, 0x40, 0x01, 0x00, 0x01}), ack());
    ASSERT_EQ(link.exchange({0x04, 0xC0, 0x09, 0x00, 0x03, 0, 0, 0, 0, 0x00, 0x06, 0, 0}), ack());
    ASSERT_TRUE(link.send(Bytes(1536, 0x5A)));
    Bytes firmware(4096, 0x11);
    std::memcpy(firmware.data() + 4096 - 64, "ZYLFWINFMAIN    RESTART TEST    2026/12/12\x03\x04", 44);
    ASSERT_EQ(link.exchange({0x04, 0xC0, 0x09, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x10, 0, 0}), ack());
    ASSERT_TRUE(link.send(firmware));
    ASSERT_EQ(link.exchange(printCommand(3, 4, 1844, 1240, 0, 1, 0)), ack());
    for (size_t sent = 0; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(link.send(Bytes(std::min<size_t>(4096, kPageBytes - sent), 0x80)));
    ASSERT_EQ(head(link.exchange(kGetStatus)).size(), 10u);
}

void expectEverythingKept(Link &link) {
    Bytes unique = payload(link.exchange({0x03, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::string(unique.begin(), unique.begin() + 8), std::string("Lab-7 A\0", 8));
    EXPECT_EQ(hex(payload(link.exchange({0x05, 0xC0, 0x02, 0x00, 0x64, 0x04}))), hex({0xDE, 0xAD, 0xBE, 0xEF}));
    Bytes record = payload(link.exchange({0x03, 0xC0, 0x01, 0x00, 0x02}));
    ASSERT_EQ(record.size(), 38u);
    EXPECT_EQ(std::string(record.begin() + 8, record.begin() + 20), "RESTART TEST");
    EXPECT_EQ(record[34], 3);
    EXPECT_EQ(record[35], 4);
    Bytes status = payload(link.exchange(kGetStatus));
    EXPECT_EQ(hex(Bytes(status.begin(), status.begin() + 8)), hex({4, 0, 0, 0, 0xB8, 0x02, 0, 0}))
        << "lifetime 4 prints, 696 remaining";
    EXPECT_EQ(status[40], 1) << "custom tone curve";
    ASSERT_EQ(payload(link.exchange({0x05, 0x40, 0x01, 0x00, 0x01})), (Bytes{0x00, 0x06}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(link.receive()[2], 0x5A);
}

TEST(Daemon, StateSurvivesACleanRestart) {
    zyltest::VirtualPrinter printer;
    {
        Link link(printer.socketPath());
        changeEverything(link);
    }
    ASSERT_EQ(printer.waitForPages(1, 30s).size(), 1u);
    ASSERT_TRUE(printer.stop());
    EXPECT_FALSE(fs::exists(printer.socketPath())) << "sockets removed on SIGTERM";
    EXPECT_FALSE(fs::exists(printer.controlPath()));
    printer.restart();
    Link link(printer.socketPath());
    expectEverythingKept(link);
}

TEST(Daemon, StateSurvivesACrashAndPagesAreNotOverwritten) {
    zyltest::VirtualPrinter printer;
    {
        Link link(printer.socketPath());
        changeEverything(link);
    }
    ASSERT_EQ(printer.waitForPages(1, 30s).size(), 1u);
    printer.kill();
    EXPECT_TRUE(fs::exists(printer.socketPath())) << "a crash leaves the socket behind";
    printer.restart();  // replaces the stale socket
    Link link(printer.socketPath());
    expectEverythingKept(link);
    ASSERT_EQ(link.exchange(printCommand(4, 1, 1844, 1240, 0, 1, 0)), ack());
    for (size_t sent = 0; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(link.send(Bytes(std::min<size_t>(4096, kPageBytes - sent), 0x40)));
    auto pages = printer.waitForPages(2, 30s);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].number("sequence"), 2);
    EXPECT_EQ(fs::path(pages[1].pngPath).filename(), "ZV000001-000002-job004.png");
}

TEST(Daemon, DamagedStateFileIsSetAsideNotTrusted) {
    zyltest::VirtualPrinter printer;
    ASSERT_TRUE(printer.stop());
    { std::ofstream(printer.statePath()) << "zyl-virtual-printer-state 1\neeprom 12zz\n"; }
    printer.restart();
    EXPECT_TRUE(fs::exists(printer.statePath() + ".damaged"));
    Link link(printer.socketPath());
    EXPECT_EQ(hex(payload(link.exchange({0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}))), hex(bytesOf("ZV000001")));
}

TEST(Daemon, SeveralPrintersShareADeviceDirectory) {
    zyltest::VirtualPrinter first;
    zyltest::VirtualPrinterOptions options;
    options.serial = "ZV000002";
    options.deviceDir = first.deviceDir();
    options.label = "second";
    options.media = "5x7";
    zyltest::VirtualPrinter second(options);
    Link a(first.socketPath()), b(second.socketPath());
    EXPECT_EQ(payload(a.exchange({0x02, 0x00, 0x00, 0x00}))[0], 2);
    EXPECT_EQ(payload(b.exchange({0x02, 0x00, 0x00, 0x00}))[0], 1);
    Bytes label = payload(b.exchange({0x03, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::string(label.begin(), label.begin() + 7), std::string("second\0", 7));
    EXPECT_EQ(hex(payload(b.exchange({0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}))), hex(bytesOf("ZV000002")));
    // A second daemon for a serial that is already served refuses to start.
    zylemu::ChildProcess twin;
    ASSERT_TRUE(twin.start(zyltest::virtualPrinterBinary(),
                           {"--foreground", "--dir", first.deviceDir(), "--serial", "ZV000001", "--out",
                            first.outDir() + "/twin", "--state", first.statePath() + ".twin"}));
    auto status = twin.wait(10000);
    ASSERT_TRUE(status.has_value());
    int code = -1;
    EXPECT_TRUE(zylemu::ChildProcess::exitedNormally(*status, &code));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(head(a.exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41)) << "the first one is untouched";
}

TEST(Daemon, QuitThroughTheControlChannel) {
    zyltest::VirtualPrinter printer;
    EXPECT_EQ(printer.control("quit"), "ok bye");
    for (int i = 0; i < 500 && printer.running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(printer.running());
    EXPECT_FALSE(fs::exists(printer.socketPath()));
}

TEST(Daemon, RefusesBadOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--serial", "ZV00001"},          // 7 characters
        {"--serial", "ZV00000-1"},        // 9 characters
        {"--serial", "ZV0000_1"},         // not alphanumeric
        {"--vid", "7d3"},
        {"--media", "A4"},
        {"--label", "a label that is far too long"},
        {"--print-ms", "soon"},
        {"--tcp", "65536"},               // not a port
        {"--tcp", "-1"},
        {"--tcp"},                        // no value
        {"--frobnicate"},
        {"--dir", "/proc/no-such-dir"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        zylemu::ChildProcess daemon;
        std::vector<std::string> all = {"--foreground", "--out", fs::temp_directory_path().string() + "/zylvp-unused",
                                        "--state", fs::temp_directory_path().string() + "/zylvp-unused.state"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_TRUE(daemon.start(zyltest::virtualPrinterBinary(), all, "/dev/null"));
        auto status = daemon.wait(10000);
        ASSERT_TRUE(status.has_value()) << "did not refuse";
        int code = 0;
        EXPECT_TRUE(zylemu::ChildProcess::exitedNormally(*status, &code));
        EXPECT_NE(code, 0);
    }
}

}  // namespace
