// CUPS in front of the application: a queue made with "lpadmin -m
// everywhere" on a cupsd of the test's own (its own configuration, spool and
// port on 127.0.0.1). Each document format that CUPS takes (JPEG and PNG as
// they are, PDF and PostScript as PDF) prints with lp onto the virtual
// printer on the loaded paper, with its copies, in colour or grey, and one
// landscape photo comes out the same way round from every format.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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
        m_dir = makeTempDir("zyl-cupsd");
        m_port = freePort();
        for (const char *sub : {"/conf", "/conf/ppd", "/spool", "/spool/tmp", "/cache", "/state", "/log"})
            std::system(("mkdir -p '" + m_dir + sub + "'").c_str());
        // The filters and backends run as lp: they need to reach the spool.
        std::system(("chmod 0755 '" + m_dir + "' && chmod 1777 '" + m_dir + "/spool/tmp' && chmod 0777 '" + m_dir +
                     "/spool' '" + m_dir + "/cache'")
                        .c_str());
        std::ofstream(m_dir + "/conf/cupsd.conf") << "Listen 127.0.0.1:" << m_port << "\n"
                                                  << "LogLevel debug\nBrowsing No\nWebInterface No\n"
                                                  << "DefaultAuthType None\n"
                                                  << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                  << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                  << "  </Limit>\n</Policy>\n";
        std::ofstream(m_dir + "/conf/cups-files.conf")
            << "ServerRoot " << m_dir << "/conf\nRequestRoot " << m_dir << "/spool\nTempDir " << m_dir
            << "/spool/tmp\nCacheDir " << m_dir << "/cache\nStateDir " << m_dir << "/state\nErrorLog " << m_dir
            << "/log/error_log\nAccessLog " << m_dir << "/log/access_log\nPageLog " << m_dir
            << "/log/page_log\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n"
            // As root, filters run as lp; otherwise everything runs as the user.
            << (getuid() == 0 ? "User lp\nGroup lp\nSystemGroup root\n" : "");
        if (!m_process.start(kCupsd, {"-f", "-c", m_dir + "/conf/cupsd.conf", "-s", m_dir + "/conf/cups-files.conf"},
                             m_dir + "/log/cupsd.out"))
            throw std::runtime_error("cupsd did not start");
        for (int i = 0; i < 100 && !accepts(m_port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~Cupsd()
    {
        if (!m_process.terminate(10000)) m_process.kill();
        removeTree(m_dir);
    }
    std::string server() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string log() const { return readFile(m_dir + "/log/error_log") + readFile(m_dir + "/log/cupsd.out"); }
    const std::string &dir() const { return m_dir; }
    bool running() { return m_process.running() && accepts(m_port); }

private:
    std::string m_dir;
    int m_port = 0;
    zylemu::ChildProcess m_process;
};

// A landscape photo of four coloured quadrants (red, green / blue, yellow).
zylapp::RgbImage quadrantPhoto()
{
    zylapp::RgbImage img;
    img.width = 1500;
    img.height = 1000;
    img.rgb.resize(size_t{1500} * 1000 * 3);
    for (uint32_t y = 0; y < 1000; ++y)
        for (uint32_t x = 0; x < 1500; ++x) {
            uint8_t *p = &img.rgb[(size_t{y} * 1500 + x) * 3];
            const bool right = x >= 750, bottom = y >= 500;
            const uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 30}, {30, 30, 220}, {230, 230, 30}};
            const uint8_t *c = colours[(bottom ? 2 : 0) + (right ? 1 : 0)];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    return img;
}

// The same four quadrants as PostScript fills on a 6 x 4 inch page.
void writePostScript(const std::string &path)
{
    std::ofstream(path) << "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 432 288\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                           "<< /PageSize [432 288] >> setpagedevice\n"
                           "0.863 0.118 0.118 setrgbcolor 0 144 216 144 rectfill\n"
                           "0.118 0.784 0.118 setrgbcolor 216 144 216 144 rectfill\n"
                           "0.118 0.118 0.863 setrgbcolor 0 0 216 144 rectfill\n"
                           "0.902 0.902 0.118 setrgbcolor 216 0 216 144 rectfill\nshowpage\n%%EOF\n";
}

// A job's state on the cupsd.
int cupsJobState(const std::string &server, int id, std::string &message)
{
    const size_t colon = server.rfind(':');
    http_t *http = httpConnect2(server.substr(0, colon).c_str(), std::stoi(server.substr(colon + 1)), nullptr,
                                AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) return 0;
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://" + server + "/jobs/" + std::to_string(id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ipp_t *response = cupsDoRequest(http, request, "/");
    int state = 0;
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) state = ippGetInteger(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
        message = ippGetString(a, 0, nullptr);
    ippDelete(response);
    httpClose(http);
    return state;
}

// The queue's make and model on the cupsd: "... IPP Everywhere" once cupsd
// has written and loaded the PPD it makes from the printer's attributes
// (after lpadmin returned).
std::string cupsQueueModel(const std::string &server)
{
    const size_t colon = server.rfind(':');
    http_t *http = httpConnect2(server.substr(0, colon).c_str(), std::stoi(server.substr(colon + 1)), nullptr,
                                AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
    if (!http) return "";
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    const std::string uri = "ipp://" + server + "/printers/zyl";
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ipp_t *response = cupsDoRequest(http, request, "/");
    std::string model;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT))
        model = ippGetString(a, 0, nullptr);
    ippDelete(response);
    httpClose(http);
    return model;
}

// An application and a cupsd with an "everywhere" queue "zyl" for it.
class CupsQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram(kCupsd) || !haveProgram(kLpadmin) || !haveProgram(kLp))
            GTEST_SKIP() << "CUPS is not installed (scripts/test installs cups)";
        m_app = std::make_unique<PrinterApp>();
        m_cups = std::make_unique<Cupsd>();
        ASSERT_TRUE(m_cups->running()) << m_cups->log();
        const ToolResult added = runTool(
            kLpadmin, {"-h", m_cups->server(), "-p", "zyl", "-E", "-v", m_app->printerUri(), "-m", "everywhere"},
            m_cups->dir() + "/lpadmin.log", 60000);
        ASSERT_TRUE(added.finished && added.exitCode == 0) << added.output << m_cups->log();
        std::string model;
        for (int i = 0; i < 300 && model.find("IPP Everywhere") == std::string::npos; ++i) {
            model = cupsQueueModel(m_cups->server());
            if (model.find("IPP Everywhere") == std::string::npos)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_NE(model.find("IPP Everywhere"), std::string::npos) << model << m_cups->log();
    }

    // lp; returns the CUPS job id, 0 when lp failed.
    int print(const std::string &file, const std::vector<std::string> &options = {})
    {
        std::system(("chmod 0644 '" + file + "'").c_str());
        std::vector<std::string> args = {"-h", m_cups->server(), "-d", "zyl"};
        for (const std::string &o : options) args.insert(args.end(), {"-o", o});
        args.push_back(file);
        const ToolResult r = runTool(kLp, args, m_cups->dir() + "/lp.log", 30000);
        std::smatch m;
        if (!r.finished || r.exitCode != 0 || !std::regex_search(r.output, m, std::regex("zyl-([0-9]+)"))) return 0;
        return std::stoi(m[1]);
    }

    // Waits until CUPS has finished the job (completed, cancelled or aborted).
    int waitForCupsJob(int id, std::string &message)
    {
        int state = 0;
        for (int i = 0; i < 600 && state < IPP_JSTATE_CANCELED; ++i) {
            state = cupsJobState(m_cups->server(), id, message);
            if (state < IPP_JSTATE_CANCELED) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return state;
    }

    std::unique_ptr<PrinterApp> m_app;
    std::unique_ptr<Cupsd> m_cups;
};

const uint8_t *pixel(const zylapp::RgbImage &img, uint32_t x, uint32_t y)
{
    return &img.rgb[(size_t{y} * img.width + x) * 3];
}

struct CupsCase {
    const char *name;
    const char *file;  // photo.jpg, photo.png, photo.pdf, photo.ps
    std::vector<std::string> options;
    long copies;     // made by the printer
    bool grey;       // printed in grey
    bool samePhoto;  // the very same picture data as the JPEG (the PostScript is drawn, not decoded)
};

TEST_F(CupsQueue, EveryFormatPrintsOnTheLoadedPaperWithItsCopiesTheSameWayRound)
{
    // The queue's default page size is the loaded paper, as a size that exists
    // in the queue; copies go to the printer (no copies "by hand").
    const std::string ppd = readFile(m_cups->dir() + "/conf/ppd/zyl.ppd");
    EXPECT_NE(ppd.find("*DefaultPageSize: 4x6\n"), std::string::npos) << ppd;
    EXPECT_NE(ppd.find("*PageSize 4x6:"), std::string::npos);
    EXPECT_EQ(ppd.find("cupsManualCopies: True"), std::string::npos);
    EXPECT_NE(ppd.find("*ColorModel Gray:"), std::string::npos);

    const std::string dir = m_app->dir();
    const zylapp::RgbImage photo = quadrantPhoto();
    writeJpeg(dir + "/photo.jpg", photo, 95);
    writePng(dir + "/photo.png", photo);
    writePdfOfJpeg(dir + "/photo.pdf", readFile(dir + "/photo.jpg"), photo.width, photo.height, 432, 288);
    writePostScript(dir + "/photo.ps");

    const CupsCase cases[] = {
        {"jpeg", "photo.jpg", {}, 1, false, true},
        {"jpeg, 2 copies", "photo.jpg", {"copies=2"}, 2, false, true},
        {"png, 3 copies", "photo.png", {"copies=3"}, 3, false, true},
        {"pdf", "photo.pdf", {}, 1, false, true},
        {"pdf, 2 copies", "photo.pdf", {"copies=2"}, 2, false, true},
        {"postscript", "photo.ps", {}, 1, false, false},
        {"jpeg, grey", "photo.jpg", {"print-color-mode=monochrome"}, 1, true, true},
        {"pdf, Gray colour model", "photo.pdf", {"ColorModel=Gray"}, 1, true, true},
    };
    zylapp::RgbImage jpegPage;
    size_t printed = 0;
    for (const CupsCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = print(dir + "/" + c.file, c.options);
        ASSERT_GT(id, 0);
        std::string message;
        EXPECT_EQ(waitForCupsJob(id, message), IPP_JSTATE_COMPLETED) << message << m_cups->log();
        const auto pages = m_app->printer().waitForPages(printed + 1, std::chrono::seconds(60));
        ASSERT_EQ(pages.size(), printed + 1) << m_app->logText();
        const zyltest::PageFile &page = pages.back();
        ++printed;
        EXPECT_EQ(page.number("width"), 1844);
        EXPECT_EQ(page.number("height"), 1240);
        EXPECT_EQ(page.number("media_code"), 0);
        EXPECT_EQ(page.number("copies"), c.copies);
        zylapp::RgbImage got;
        ASSERT_TRUE(zyltest::readPngRgb(page.pngPath, got.rgb, got.width, got.height));
        if (jpegPage.rgb.empty()) jpegPage = got;
        // Borderless, the whole paper covered: no white corner.
        for (auto [x, y] : {std::pair{2u, 2u}, {1841u, 2u}, {2u, 1237u}, {1841u, 1237u}})
            EXPECT_LT(std::min({pixel(got, x, y)[0], pixel(got, x, y)[1], pixel(got, x, y)[2]}), 200) << x << "," << y;
        // Each quadrant where the JPEG put it (the same way round), in grey when asked.
        for (auto [x, y] : {std::pair{400u, 300u}, {1400u, 300u}, {400u, 900u}, {1400u, 900u}}) {
            const uint8_t *p = pixel(got, x, y), *j = pixel(jpegPage, x, y);
            if (c.grey) {
                EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
                const int luma = (299 * j[0] + 587 * j[1] + 114 * j[2]) / 1000;
                EXPECT_NEAR(p[0], luma, 40) << x << "," << y;
            } else {
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], j[k], 12) << x << "," << y << " component " << k;
            }
        }
        if (c.samePhoto && !c.grey) {
            const Difference d = compare(got.rgb, jpegPage.rgb);
            EXPECT_LT(d.mean, 2.0) << "against the JPEG's page";
        }
    }
}

// A document the application cannot print ends in CUPS as not completed,
// with CUPS's message for a job the printer ended, and nothing is printed.
TEST_F(CupsQueue, ADamagedDocumentIsNotReportedCompleted)
{
    const std::string file = m_app->dir() + "/cut.jpg";
    writeJpeg(file, testPicture(1500, 1000));
    const std::string bytes = readFile(file);
    std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const int id = print(file);
    ASSERT_GT(id, 0);
    std::string message;
    const int state = waitForCupsJob(id, message);
    EXPECT_TRUE(state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED) << state << " " << message;
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(m_app->printer().pages().empty());
}

}  // namespace
