// The daemon as a process: state kept across a clean restart and a crash,
// sockets removed on shutdown, several printers in one device directory, and
// its command-line checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "raw_client.h"
#include "sha256.h"
#include "virtual_printer.h"

using namespace emutest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Command number 1 in group 0 with a zero little-endian parameter length. Its reply starts with a
// 10-byte header, and on a fresh printer it is 51 bytes long with a 41-byte payload.
const Bytes kGetStatus = {0x01, 0x00, 0x00, 0x00};
// One 1844 by 1240 page at three bytes per pixel is 1844 × 1240 × 3 = 6,859,680 bytes. Sent in
// 4096-byte pieces, that is 1674 full pieces and a last one of 2976 bytes.
constexpr size_t kPageBytes = size_t(1844) * 3 * 1240;

Bytes bytesOf(const char *s)
{
    // The copy stops at the first NUL, so the terminator is never part of the result.
    return Bytes(s, s + std::strlen(s));
}

std::string sha256Hex(const Bytes &b)
{
    // The whole buffer's digest as text, in the form that the page metadata's "sha256" field is
    // compared against.
    return zylemu::Sha256::hex(b.data(), b.size());
}

std::string readWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads in binary mode up to end of file. A file that cannot be opened gives an empty string,
    // because the iterator meets end of file at once.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Changes everything the printer keeps through the protocol.
void changeEverything(Link &link)
{
    // Command 7, group 0xC0, parameter length 8: the byte 0x07 and the seven characters of "Lab-7
    // A". expectEverythingKept reads these back through the unique-string command.
    Bytes unique = {0x07, 0xC0, 0x08, 0x00, 0x07};
    for (uint8_t c : bytesOf("Lab-7 A")) unique.push_back(c);
    ASSERT_EQ(link.exchange(unique), ack());
    ASSERT_EQ(link.exchange({0x02, 0x80, 0x02, 0x00, 0x64, 0x04}), ack());
    // Parameter length 6: the pair 0x64 0x04 and then four data bytes. The 0x05/0xC0 read with the
    // same pair returns exactly these four bytes, and the same read with 0x20 0x08 returns the
    // 8-byte serial.
    ASSERT_EQ(link.exchange({0x06, 0xC0, 0x06, 0x00, 0x64, 0x04, 0xDE, 0xAD, 0xBE, 0xEF}), ack());
    ASSERT_EQ(link.exchange({0x06, 0x40, 0x01, 0x00, 0x01}), ack());
    // Parameter bytes 5 to 8 are 0x00 0x06 0 0, a little-endian 1536, which is the size of the
    // block sent next. Those 1536 bytes of 0x5A come back from the tone-curve read in eight
    // 192-byte blocks.
    ASSERT_EQ(link.exchange({0x04, 0xC0, 0x09, 0x00, 0x03, 0, 0, 0, 0, 0x00, 0x06, 0, 0}), ack());
    ASSERT_TRUE(link.send(Bytes(1536, 0x5A)));
    Bytes firmware(4096, 0x11);
    // The 44 bytes placed in the last 64 are what the 38-byte record read later reflects: "RESTART
    // TEST" at record offsets 8 to 19, and the bytes 3 and 4 at offsets 34 and 35.
    std::memcpy(firmware.data() + 4096 - 64, "ZYLFWINFMAIN    RESTART TEST    2026/12/12\x03\x04", 44);
    // The same download command with another first parameter. Here 0x00 0x10 0 0 is a
    // little-endian 4096, the size of the image.
    ASSERT_EQ(link.exchange({0x04, 0xC0, 0x09, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x10, 0, 0}), ack());
    ASSERT_TRUE(link.send(firmware));
    // Announces an 1844 by 1240 page, so the loop below must send exactly kPageBytes for the
    // daemon to complete it.
    ASSERT_EQ(link.exchange(printCommand(3, 4, 1844, 1240, 0, 1, 0)), ack());
    for (size_t sent = 0; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(link.send(Bytes(std::min<size_t>(4096, kPageBytes - sent), 0x80)));
    // A status round trip after the page data. Answers keep their order, so once this one arrives
    // the daemon has taken in the whole page before the link is closed.
    ASSERT_EQ(head(link.exchange(kGetStatus)).size(), 10u);
}

void expectEverythingKept(Link &link)
{
    // 0x03/0x80 is the unique-string getter in the command table. Eight bytes are compared, so the
    // NUL after the seven characters is checked too.
    Bytes unique = payload(link.exchange({0x03, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::string(unique.begin(), unique.begin() + 8), std::string("Lab-7 A\0", 8));
    EXPECT_EQ(hex(payload(link.exchange({0x05, 0xC0, 0x02, 0x00, 0x64, 0x04}))), hex({0xDE, 0xAD, 0xBE, 0xEF}));
    Bytes record = payload(link.exchange({0x03, 0xC0, 0x01, 0x00, 0x02}));
    ASSERT_EQ(record.size(), 38u);
    EXPECT_EQ(std::string(record.begin() + 8, record.begin() + 20), "RESTART TEST");
    EXPECT_EQ(record[34], 3);
    EXPECT_EQ(record[35], 4);
    Bytes status = payload(link.exchange(kGetStatus));
    // The first eight payload bytes are two little-endian 32-bit counts: 4, and 0x02B8 = 696.
    EXPECT_EQ(hex(Bytes(status.begin(), status.begin() + 8)), hex({4, 0, 0, 0, 0xB8, 0x02, 0, 0}))
        << "lifetime 4 prints, 696 remaining";
    EXPECT_EQ(status[40], 1) << "custom tone curve";
    // The payload {0x00, 0x06} is a little-endian 1536, the tone-curve size. The curve itself
    // follows in eight separate blocks.
    ASSERT_EQ(payload(link.exchange({0x05, 0x40, 0x01, 0x00, 0x01})), (Bytes{0x00, 0x06}));
    // Each block carries its data from byte 2 on, so byte 2 is the first tone-curve byte, sent as
    // 0x5A.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(link.receive()[2], 0x5A);
}

TEST(Daemon, StateSurvivesACleanRestart)
{
    zyltest::VirtualPrinter printer;
    {
        // The link is scoped so that it is closed before the test waits for the page and stops the
        // daemon.
        Link link(printer.socketPath());
        changeEverything(link);
    }
    // Waits up to 30 s for the page file before the daemon is stopped.
    ASSERT_EQ(printer.waitForPages(1, 30s).size(), 1u);
    // A clean stop must remove both the protocol socket and the control endpoint, unlike kill() in
    // the crash test.
    ASSERT_TRUE(printer.stop());
    EXPECT_FALSE(fs::exists(printer.socketPath())) << "sockets removed on SIGTERM";
    EXPECT_FALSE(fs::exists(printer.controlPath()));
    // restart reuses the same paths, so the new daemon loads the state file saved by the stopped
    // one.
    printer.restart();
    Link link(printer.socketPath());
    expectEverythingKept(link);
}

TEST(Daemon, StateSurvivesACrashAndPagesAreNotOverwritten)
{
    zyltest::VirtualPrinter printer;
    {
        Link link(printer.socketPath());
        changeEverything(link);
    }
    ASSERT_EQ(printer.waitForPages(1, 30s).size(), 1u);
    // No clean shutdown happens, so whatever state is found after the restart was saved before
    // this point.
    printer.kill();
    EXPECT_TRUE(fs::exists(printer.socketPath())) << "a crash leaves the socket behind";
    printer.restart();  // replaces the stale socket
    Link link(printer.socketPath());
    expectEverythingKept(link);
    // Job 4 after the restart. Its page must take sequence 2 from the kept state, so it gets a new
    // name and the first page's file stays.
    ASSERT_EQ(link.exchange(printCommand(4, 1, 1844, 1240, 0, 1, 0)), ack());
    for (size_t sent = 0; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(link.send(Bytes(std::min<size_t>(4096, kPageBytes - sent), 0x40)));
    auto pages = printer.waitForPages(2, 30s);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].number("sequence"), 2);
    // The name is the serial, a six-digit sequence and a three-digit job: ZV000001, 000002,
    // job004.
    EXPECT_EQ(fs::path(pages[1].pngPath).filename(), "ZV000001-000002-job004.png");
}

TEST(Daemon, DamagedStateFileIsSetAsideNotTrusted)
{
    zyltest::VirtualPrinter printer;
    // Stopped first, so that no daemon is running while the state file is replaced.
    ASSERT_TRUE(printer.stop());
    {
        // "12zz" is not hex, so the eeprom line cannot be parsed and the whole file is refused.
        std::ofstream(printer.statePath()) << "zyl-virtual-printer-state 1\neeprom 12zz\n";
    }
    printer.restart();
    // The refused file is kept under the .damaged suffix rather than being loaded.
    EXPECT_TRUE(fs::exists(printer.statePath() + ".damaged"));
    Link link(printer.socketPath());
    // Factory state is used instead: the eight bytes at 0x20 read back the factory serial.
    EXPECT_EQ(hex(payload(link.exchange({0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}))), hex(bytesOf("ZV000001")));
}

TEST(Daemon, SeveralPrintersShareADeviceDirectory)
{
    zyltest::VirtualPrinter first;
    zyltest::VirtualPrinterOptions options;
    options.serial = "ZV000002";
    // Same device directory as the first printer; the different serial keeps the two from
    // clashing.
    options.deviceDir = first.deviceDir();
    options.label = "second";
    options.media = "5x7";
    zyltest::VirtualPrinter second(options);
    Link a(first.socketPath()), b(second.socketPath());
    // The same request gets different answers from the two daemons, so each socket reaches its own
    // daemon with its own options.
    EXPECT_EQ(payload(a.exchange({0x02, 0x00, 0x00, 0x00}))[0], 2);
    EXPECT_EQ(payload(b.exchange({0x02, 0x00, 0x00, 0x00}))[0], 1);
    Bytes label = payload(b.exchange({0x03, 0x80, 0x00, 0x00}));
    // Seven bytes compare "second" together with its NUL.
    EXPECT_EQ(std::string(label.begin(), label.begin() + 7), std::string("second\0", 7));
    EXPECT_EQ(hex(payload(b.exchange({0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}))), hex(bytesOf("ZV000002")));
    // A second daemon for a serial that is already served refuses to start.
    zylemu::ChildProcess twin;
    // The twin gets its own --out and --state, so only its serial and device directory clash with
    // the first printer.
    ASSERT_TRUE(twin.start(zyltest::virtualPrinterBinary(),
                           {"--foreground", "--dir", first.deviceDir(), "--serial", "ZV000001", "--out",
                            first.outDir() + "/twin", "--state", first.statePath() + ".twin"}));
    // An empty result means the twin was still running when the wait ran out.
    auto status = twin.wait(10000);
    ASSERT_TRUE(status.has_value());
    int code = -1;
    EXPECT_TRUE(zylemu::ChildProcess::exitedNormally(*status, &code));
    // code starts at -1, so a status that yields no exit code fails here too.
    EXPECT_EQ(code, 1);
    EXPECT_EQ(head(a.exchange(kGetStatus)), header(1, 0, 0, 0, 0, 41)) << "the first one is untouched";
}

// Sends one page of `fill` bytes as job `job` and waits for its ack.
void printPage(Link &link, uint8_t job, uint8_t fill)
{
    ASSERT_EQ(link.exchange(printCommand(job, 1, 1844, 1240, 0, 1, 0)), ack());
    for (size_t sent = 0; sent < kPageBytes; sent += 4096)
        ASSERT_TRUE(link.send(Bytes(std::min<size_t>(4096, kPageBytes - sent), fill)));
    ASSERT_EQ(head(link.exchange(kGetStatus)).size(), 10u);
}

// The user's data and state folders pointed at a scratch folder while a
// test runs (the daemons it starts inherit them).
class ScratchHome {
public:
    ScratchHome() : m_root(fs::temp_directory_path() / ("zylvp-home-" + std::to_string(::getpid())))
    {
        // Clears whatever an earlier run with the same process id left, for example one kept with
        // ZYL_KEEP_TEST_DIRS.
        fs::remove_all(m_root);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (m_root / "state").c_str(), 1);
    }
    ~ScratchHome()
    {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        // Setting ZYL_KEEP_TEST_DIRS keeps the folder for inspection. The error_code overload
        // keeps a failed removal from throwing out of the destructor.
        if (!std::getenv("ZYL_KEEP_TEST_DIRS")) fs::remove_all(m_root, ec);
    }
    const fs::path &root() const { return m_root; }

private:
    fs::path m_root;
};

std::vector<fs::path> filesUnder(const fs::path &dir, const std::string &extension)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // With the error_code overload, a missing folder yields no entries instead of an exception.
    for (const auto &e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == extension) found.push_back(e.path());
    // Sorted so that callers see a stable order.
    std::sort(found.begin(), found.end());
    return found;
}

// Without --out and --state, a printer's files are kept per device
// directory: two printers of one serial in two directories (each counting
// its pages from 1) write one page each, and both pages stay; nothing is
// written into the device directories.
TEST(Daemon, DefaultFoldersKeepPrintersOfOneSerialInTwoDeviceDirectoriesApart)
{
    // Built before the printers, so their daemons inherit the scratch variables.
    ScratchHome home;
    zyltest::VirtualPrinterOptions options;
    options.defaultFiles = true;
    zyltest::VirtualPrinter first(options);
    zyltest::VirtualPrinter second(options);
    // Each VirtualPrinter gets its own device directory, and with default files the output folders
    // follow from it.
    ASSERT_NE(first.deviceDir(), second.deviceDir());
    ASSERT_NE(first.outDir(), second.outDir());
    {
        Link a(first.socketPath()), b(second.socketPath());
        printPage(a, 1, 0x11);
        printPage(b, 1, 0x22);
    }
    const auto pagesA = first.waitForPages(1, 30s), pagesB = second.waitForPages(1, 30s);
    ASSERT_EQ(pagesA.size(), 1u);
    ASSERT_EQ(pagesB.size(), 1u);
    // Same serial and both counting from 1, so the file names are equal and only the folders keep
    // the pages apart.
    EXPECT_EQ(fs::path(pagesA[0].pngPath).filename(), fs::path(pagesB[0].pngPath).filename());
    EXPECT_EQ(pagesA[0].json.at("sha256"), sha256Hex(Bytes(kPageBytes, 0x11)));
    EXPECT_EQ(pagesB[0].json.at("sha256"), sha256Hex(Bytes(kPageBytes, 0x22)));
    // Exactly the two pages lie under the scratch data folder.
    EXPECT_EQ(filesUnder(home.root() / "data", ".png").size(), 2u);
    for (const auto *p : {&first, &second}) {
        // <XDG_DATA_HOME>/zyl-virtual-printer/<16 hex digits>/7d3a-0b52-ZV000001
        const fs::path out = p->outDir();
        EXPECT_EQ(out.filename(), "7d3a-0b52-ZV000001");
        EXPECT_EQ(out.parent_path().filename().string().size(), 16u);
        EXPECT_EQ(out.parent_path().parent_path(), home.root() / "data" / "zyl-virtual-printer");
        EXPECT_EQ(fs::path(p->statePath()).parent_path().parent_path(), home.root() / "state" / "zyl-virtual-printer");
        std::vector<std::string> inDeviceDir;
        // Only extensions are collected: the daemon's two endpoints are there, and no page or
        // state file is.
        for (const auto &e : fs::directory_iterator(p->deviceDir())) inDeviceDir.push_back(e.path().extension());
        std::sort(inDeviceDir.begin(), inDeviceDir.end());
        EXPECT_EQ(inDeviceDir, (std::vector<std::string>{".ctl", ".sock"}));
    }
    EXPECT_NE(first.statePath(), second.statePath());
}

// A page never replaces a file of the page folder: two printers of one
// serial sharing a folder, each with its own count from 1, and a file
// already holding the first name. Each page takes the next free number.
TEST(Daemon, PagesTakeTheNextFreeNameInsteadOfReplacingAFile)
{
    zyltest::VirtualPrinter first;
    // Planted under the name the first printer's first job-4 page would get.
    const std::string kept = first.outDir() + "/ZV000001-000001-job004.png";
    std::ofstream(kept) << "not a page of this printer";
    zyltest::VirtualPrinterOptions options;
    // Shares the first printer's output folder, with the same default serial and its own count
    // from 1.
    options.outDir = first.outDir();
    zyltest::VirtualPrinter second(options);
    {
        Link a(first.socketPath());
        printPage(a, 4, 0x11);
        // The planted file counts as one of the two pages, so this waits for the first printer's
        // page before the second printer prints.
        ASSERT_EQ(first.waitForPages(2, 30s).size(), 2u);
        Link b(second.socketPath());
        printPage(b, 4, 0x22);
    }
    // waitForPages lists the shared folder, so it returns the planted file plus both printers'
    // pages.
    const auto pages = first.waitForPages(3, 30s);
    std::vector<std::string> names;
    for (const auto &p : pages) names.push_back(fs::path(p.pngPath).filename());
    // The first printer skips the taken 000001. The second, also counting from 1, finds 1 and 2
    // taken and uses 000003.
    EXPECT_EQ(names, (std::vector<std::string>{"ZV000001-000001-job004.png", "ZV000001-000002-job004.png",
                                               "ZV000001-000003-job004.png"}));
    EXPECT_EQ(readWhole(kept), "not a page of this printer");
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].number("sequence"), 2);
    // The metadata names the file actually written, not the one the count first pointed at.
    EXPECT_EQ(pages[1].json.at("png"), "ZV000001-000002-job004.png");
    EXPECT_EQ(pages[1].json.at("sha256"), sha256Hex(Bytes(kPageBytes, 0x11)));
    EXPECT_EQ(pages[2].number("sequence"), 3);
    EXPECT_EQ(pages[2].json.at("sha256"), sha256Hex(Bytes(kPageBytes, 0x22)));
}

TEST(Daemon, QuitThroughTheControlChannel)
{
    zyltest::VirtualPrinter printer;
    EXPECT_EQ(printer.control("quit"), "ok bye");
    // Polls every 10 ms for at most 500 rounds, about 5 s, for the process to exit.
    for (int i = 0; i < 500 && printer.running(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(printer.running());
    // Quitting through the control channel removes the socket, as a SIGTERM stop does.
    EXPECT_FALSE(fs::exists(printer.socketPath()));
}

TEST(Daemon, RefusesBadOptions)
{
    // Each option is appended to the shared arguments below, and every case must end the daemon
    // with a nonzero exit code. 65536 is above the largest port, 65535.
    const std::vector<std::vector<std::string>> cases = {
        {"--serial", "ZV00001"},    // 7 characters
        {"--serial", "ZV00000-1"},  // 9 characters
        {"--serial", "ZV0000_1"},   // not alphanumeric
        {"--vid", "7d3"},
        {"--media", "A4"},
        {"--label", "a label that is far too long"},
        {"--print-ms", "soon"},
        {"--tcp", "65536"},  // not a port
        {"--tcp", "-1"},
        {"--tcp"},  // no value
        {"--frobnicate"},
        {"--dir", "/proc/no-such-dir"},
    };
    for (const auto &args : cases) {
        // The trace shows the option and its first value, for example "--tcp 65536".
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        zylemu::ChildProcess daemon;
        std::vector<std::string> all = {"--foreground", "--out", fs::temp_directory_path().string() + "/zylvp-unused",
                                        "--state", fs::temp_directory_path().string() + "/zylvp-unused.state"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_TRUE(daemon.start(zyltest::virtualPrinterBinary(), all, "/dev/null"));
        auto status = daemon.wait(10000);
        // A daemon that accepted its options keeps running, so the wait runs out and the status is
        // empty.
        ASSERT_TRUE(status.has_value()) << "did not refuse";
        // code starts at 0, so a status that is not a normal exit also fails EXPECT_NE.
        int code = 0;
        EXPECT_TRUE(zylemu::ChildProcess::exitedNormally(*status, &code));
        EXPECT_NE(code, 0);
    }
}

}  // namespace
