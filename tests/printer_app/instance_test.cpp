// One server instance and what is its own: its control socket (a second
// server of the same user does not take it over; a directory someone else
// made or can enter is refused), the printer-id of a printer attached while
// it runs (so the sub-commands can delete it), and a full spool (refused
// with the reason, not "Unable to write print file: Success").
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "app_fixture.h"
#include "tool_runner.h"

using namespace zylapptest;
using namespace std::chrono_literals;

namespace {

TEST(ControlSocket, SecondServerOfTheSameUserDoesNotTakeTheFirstOnesSocket)
{
    PrinterApp app;
    const std::string socket = app.controlSocket();
    ASSERT_FALSE(socket.empty()) << app.logText();
    const ToolResult second = app.runClient({"server", "-o", "server-port=" + std::to_string(freePort())}, 30000);
    EXPECT_TRUE(second.finished) << "the second server kept running";
    EXPECT_NE(second.exitCode, 0);
    EXPECT_NE(second.output.find("another server of this user answers on " + socket), std::string::npos)
        << second.output;
    // The first one still answers its sub-commands.
    const ToolResult printers = app.runClient({"printers"});
    EXPECT_EQ(printers.exitCode, 0) << printers.output;
    EXPECT_NE(printers.output.find(app.printerName()), std::string::npos) << printers.output;
}

struct DirectoryCase {
    const char *name;
    const char *prepare;  // shell commands on $D, the directory the socket would go into
    const char *message;
};

TEST(ControlSocket, DirectoryOfSomeoneElseOrOpenToOthersIsRefused)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to make a directory that belongs to another user";
    const DirectoryCase cases[] = {
        {"owned by nobody", "mkdir -m 0700 \"$D\" && chown nobody \"$D\"", "belongs to user"},
        {"open to others", "mkdir -m 0777 \"$D\"", "has mode 0777"},
        {"a link to a directory", "mkdir -m 0700 \"$D.real\" && ln -s \"$D.real\" \"$D\"", "is not a directory"},
    };
    for (const DirectoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = makeTempDir("zyl-socket-dir");
        const std::string dir = runtime + "/zyl-printer-app-0";
        ASSERT_EQ(std::system(("D='" + dir + "'; " + c.prepare).c_str()), 0);
        ScopedEnvironment environment(Environment{{"XDG_RUNTIME_DIR", runtime}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        const ToolResult server =
            runTool(ZYL_PRINTER_APP_BIN, {"server", "-o", "server-port=" + std::to_string(freePort())},
                    runtime + "/server.log", 30000);
        EXPECT_TRUE(server.finished) << "the server started anyway";
        EXPECT_NE(server.exitCode, 0);
        EXPECT_NE(server.output.find(c.message), std::string::npos) << server.output;
        struct stat st {};
        EXPECT_NE(lstat((dir + "/zyl-printer-app.sock").c_str(), &st), 0) << "a socket was made there";
        removeTree(runtime);
    }
}

// A second printer attached while the server runs gets a printer-id of its
// own, and the "delete" sub-command (which names the printer by its id)
// removes it.
TEST(HotPlug, PrinterAttachedLaterHasItsOwnIdAndCanBeDeleted)
{
    PrinterApp app;
    auto first = app.printerAttributes();
    const int firstId = ippGetInteger(ippFindAttribute(first.get(), "printer-id", IPP_TAG_INTEGER), 0);
    EXPECT_GT(firstId, 0);

    zyltest::VirtualPrinterOptions options;
    options.serial = "ZV000002";
    options.deviceDir = app.printer().deviceDir();
    zyltest::VirtualPrinter second(options);
    const std::string name = "zyl-r7310-zv000002";
    ToolResult listed;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    do {
        std::this_thread::sleep_for(1s);
        listed = app.runClient({"printers"});
    } while (listed.output.find(name) == std::string::npos && std::chrono::steady_clock::now() < deadline);
    ASSERT_NE(listed.output.find(name), std::string::npos) << listed.output << app.logText();

    http_t *http = httpConnect2("localhost", app.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    ASSERT_NE(http, nullptr);
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::string uri = "ipp://localhost:" + std::to_string(app.port()) + "/ipp/print/" + name;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ipp_t *response = cupsDoRequest(http, request, ("/ipp/print/" + name).c_str());
    const int secondId = ippGetInteger(ippFindAttribute(response, "printer-id", IPP_TAG_INTEGER), 0);
    ippDelete(response);
    httpClose(http);
    EXPECT_GT(secondId, 0);
    EXPECT_NE(secondId, firstId);

    const ToolResult deleted = app.runClient({"delete", "-d", name});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.output;
    const ToolResult after = app.runClient({"printers"});
    EXPECT_EQ(after.output.find(name), std::string::npos) << after.output;
    EXPECT_NE(after.output.find(app.printerName()), std::string::npos) << after.output;
}

// The spool on a file system of 2 MB: a 3 MB photo is refused before it is
// copied (503, spool-area-full on the printer), a small one prints and the
// reason goes.
TEST(Spool, FullSpoolRefusesTheDocumentWithTheReason)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string spool = makeTempDir("zyl-small-spool");
    if (mount("tmpfs", spool.c_str(), "tmpfs", 0, "size=2m,mode=0700") != 0) {
        removeTree(spool);
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    {
        AppOptions options;
        options.serverArgs = {"-o", "spool-directory=" + spool};
        PrinterApp app(zyltest::VirtualPrinterOptions{}, options);
        // Noise does not compress: about 3.5 MB.
        zylapp::RgbImage noise = testPicture(2000, 1500);
        uint32_t seed = 12345;
        for (uint8_t &v : noise.rgb) {
            seed = seed * 1103515245u + 12345u;
            v = static_cast<uint8_t>(seed >> 24);
        }
        const std::string big = app.dir() + "/big.jpg";
        writeJpeg(big, noise, 100);
        ASSERT_GT(readFile(big).size(), 3u << 20);
        ipp_status_t status = IPP_STATUS_OK;
        EXPECT_EQ(app.submit(big, "image/jpeg", {}, &status), 0);
        EXPECT_EQ(status, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) << ippErrorString(status);
        std::vector<std::string> reasons = app.printerReasons();
        EXPECT_NE(std::find(reasons.begin(), reasons.end(), "spool-area-full"), reasons.end());
        EXPECT_NE(app.logText().find("too few for this document"), std::string::npos);

        const std::string small = app.dir() + "/small.jpg";
        writeJpeg(small, testPicture(600, 400));
        EXPECT_EQ(app.waitForJob(app.submit(small, "image/jpeg"), 60s).state, IPP_JSTATE_COMPLETED);
        reasons = app.printerReasons();
        EXPECT_EQ(std::find(reasons.begin(), reasons.end(), "spool-area-full"), reasons.end());
    }
    umount(spool.c_str());
    removeTree(spool);
}

}  // namespace
