// CUPS in front of the application: a queue made with "lpadmin -m
// everywhere" on a cupsd of the test's own (its own configuration,
// spool and port on 127.0.0.1) prints a JPEG with lp onto the virtual
// printer as a correct 4x6 page.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app_fixture.h"
#include "tool_runner.h"

using namespace zylapptest;

namespace {

constexpr const char *kCupsd = "/usr/sbin/cupsd";
constexpr const char *kLpadmin = "/usr/sbin/lpadmin";
constexpr const char *kLp = "/usr/bin/lp";

bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// A cupsd with everything under one directory, stopped and removed at the end.
class Cupsd {
public:
    Cupsd()
    {
        dir_ = makeTempDir("zyl-cupsd");
        port_ = freePort();
        for (const char *sub : {"/conf", "/conf/ppd", "/spool", "/spool/tmp", "/cache", "/state", "/log"})
            std::system(("mkdir -p '" + dir_ + sub + "'").c_str());
        // The filters and backends run as lp: they need to reach the spool.
        std::system(("chmod 0755 '" + dir_ + "' && chmod 1777 '" + dir_ + "/spool/tmp' && chmod 0777 '" + dir_ +
                     "/spool' '" + dir_ + "/cache'")
                        .c_str());
        std::ofstream(dir_ + "/conf/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                                 << "LogLevel debug\nBrowsing No\nWebInterface No\n"
                                                 << "DefaultAuthType None\n"
                                                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 << "  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/conf/cups-files.conf")
            << "ServerRoot " << dir_ << "/conf\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_
            << "/spool/tmp\nCacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\nErrorLog " << dir_
            << "/log/error_log\nAccessLog " << dir_ << "/log/access_log\nPageLog " << dir_
            << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n"
            // As root, filters run as lp; otherwise everything runs as the user.
            << (getuid() == 0 ? "User lp\nGroup lp\nSystemGroup root\n" : "");
        if (!process_.start(kCupsd, {"-f", "-c", dir_ + "/conf/cupsd.conf", "-s", dir_ + "/conf/cups-files.conf"},
                            dir_ + "/log/cupsd.out"))
            throw std::runtime_error("cupsd did not start");
        for (int i = 0; i < 100 && !accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Cupsd()
    {
        if (!process_.terminate(10000))
            process_.kill();
        removeTree(dir_);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log() const { return readFile(dir_ + "/log/error_log") + readFile(dir_ + "/log/cupsd.out"); }
    const std::string &dir() const { return dir_; }
    bool running() { return process_.running() && accepts(port_); }

private:
    std::string dir_;
    int port_ = 0;
    zylemu::ChildProcess process_;
};

TEST(Cups, EverywhereQueuePrintsAJpegOntoTheVirtualPrinter)
{
    if (!haveProgram(kCupsd) || !haveProgram(kLpadmin) || !haveProgram(kLp))
        GTEST_SKIP() << "CUPS is not installed (scripts/test installs cups)";
    PrinterApp app;
    Cupsd cups;
    ASSERT_TRUE(cups.running()) << cups.log();
    const std::string uri = "ipp://localhost:" + std::to_string(app.port()) + "/ipp/print/" + app.printerName();
    const ToolResult added = runTool(kLpadmin, {"-h", cups.server(), "-p", "zyl", "-E", "-v", uri, "-m", "everywhere"},
                                     cups.dir() + "/lpadmin.log", 60000);
    ASSERT_TRUE(added.finished && added.exitCode == 0) << added.output << cups.log();

    const std::string photo = app.dir() + "/photo.jpg";
    writeJpeg(photo, testPicture(1500, 1000));
    std::system(("chmod 0644 '" + photo + "'").c_str());
    const ToolResult printed = runTool(kLp, {"-h", cups.server(), "-d", "zyl", photo}, cups.dir() + "/lp.log", 30000);
    ASSERT_TRUE(printed.finished && printed.exitCode == 0) << printed.output;

    const auto pages = app.printer().waitForPages(1, std::chrono::seconds(120));
    ASSERT_EQ(pages.size(), 1u) << cups.log() << app.logText();
    EXPECT_EQ(pages[0].number("width"), 1844);
    EXPECT_EQ(pages[0].number("height"), 1240);
    EXPECT_EQ(pages[0].number("media_code"), 0);
    zylapp::RgbImage got;
    ASSERT_TRUE(zyltest::readPngRgb(pages[0].pngPath, got.rgb, got.width, got.height));
    const zylapp::RgbImage reference =
        referencePage(photo, false, 1844, 1240, zylapp::Scaling::Fill, zylapp::Turn::Auto);
    const Difference d = compare(got.rgb, reference.rgb);
    EXPECT_LE(d.maximum, 3) << app.logText();
    EXPECT_LT(d.mean, 0.5);
}

}  // namespace
