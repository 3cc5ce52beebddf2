// PAPPL's web interface in headless Chromium: the printer's status page
// shows its state and jobs, the media page the loaded media; both render to
// screenshots.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "app_fixture.h"
#include "tool_runner.h"

using namespace zylapptest;

namespace {

constexpr const char *kChromium = "/usr/bin/chromium";

// A page as the test administrator (access_control.h): GET, or POST of a
// form when `form` is not empty; keeps PAPPL's session cookie in `cookie`.
std::string httpPage(int port, const std::string &path, const std::string &form, std::string &cookie)
{
    http_t *http = httpConnect2("localhost", port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
    if (!http) return "";
    char credentials[256];
    httpEncode64_2(credentials, sizeof credentials, "root:secret-root", 16);
    httpClearFields(http);
    httpSetAuthString(http, "Basic", credentials);
    httpSetField(http, HTTP_FIELD_AUTHORIZATION, httpGetAuthString(http));
    if (!cookie.empty()) httpSetCookie(http, cookie.c_str());
    int sent;
    if (form.empty()) {
        sent = httpGet(http, path.c_str());
    } else {
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/x-www-form-urlencoded");
        httpSetLength(http, form.size());
        sent = httpPost(http, path.c_str());
        if (sent == 0) httpWrite2(http, form.data(), form.size());
    }
    const std::string body = sent == 0 ? httpAnswer(http, &cookie) : "";
    httpClose(http);
    return body;
}

class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram(kChromium)) GTEST_SKIP() << "chromium is not installed (scripts/test installs it)";
    }

    ToolResult chromium(const std::vector<std::string> &what, const std::string &url)
    {
        std::vector<std::string> args = {"--headless",
                                         "--no-sandbox",
                                         "--disable-gpu",
                                         "--disable-quic",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--disable-dev-shm-usage",
                                         "--user-data-dir=" + makeTempDir("zyl-chromium"),
                                         "--window-size=1200,900"};
        const std::string profile = args[10].substr(std::string("--user-data-dir=").size());
        args.insert(args.end(), what.begin(), what.end());
        args.push_back(url);
        ToolResult r = runTool(kChromium, args, m_server->dir() + "/chromium.log", 90000);
        removeTree(profile);
        return r;
    }

    std::string dom(const std::string &url)
    {
        const ToolResult r = chromium({"--dump-dom"}, url);
        EXPECT_TRUE(r.finished);
        return r.output;
    }

    void screenshot(const std::string &url, const std::string &file)
    {
        const ToolResult r = chromium({"--screenshot=" + file}, url);
        EXPECT_TRUE(r.finished) << r.output;
        zylapp::RgbImage img;
        ASSERT_TRUE(zyltest::readPngRgb(file, img.rgb, img.width, img.height)) << r.output;
        EXPECT_EQ(img.width, 1200u);
        EXPECT_EQ(img.height, 900u);
        // Not a blank page: some pixels are dark (text).
        size_t dark = 0;
        for (size_t i = 0; i < img.rgb.size(); i += 3)
            dark += img.rgb[i] < 80 && img.rgb[i + 1] < 80 && img.rgb[i + 2] < 80;
        EXPECT_GT(dark, 500u);
    }

    std::unique_ptr<PrinterApp> m_server;
};

TEST_F(WebTest, StatusPageShowsThePrinterItsStateAndJobs)
{
    m_server = std::make_unique<PrinterApp>();
    PrinterApp &app = *m_server;
    const std::string file = app.dir() + "/photo.jpg";
    writeJpeg(file, testPicture(600, 400));
    EXPECT_EQ(app.waitForJob(app.submit(file, "image/jpeg"), std::chrono::seconds(60)).state, IPP_JSTATE_COMPLETED);

    const std::string html = dom(app.webUrl());
    EXPECT_NE(html.find(app.printerName()), std::string::npos) << html;
    EXPECT_NE(html.find("Idle"), std::string::npos) << html;
    EXPECT_NE(html.find("ZYL ZYL-R7310"), std::string::npos);
    EXPECT_NE(html.find("Completed"), std::string::npos);  // the job list
    screenshot(app.webUrl(), app.dir() + "/status.png");
    if (const char *keep = std::getenv("ZYL_WEB_SCREENSHOT"))
        std::system(("cp '" + app.dir() + "/status.png' '" + keep + "'").c_str());
}

struct PageCase {
    const char *name;    // docs/printer-app-status-<name>.png
    const char *inject;  // control command, or null
    const char *clear;
    const char *words;  // in the page's state line
};

// The operator's page at each state of the printer: its state in words,
// the numbers the printer reports, a screenshot each. With
// ZYL_WEB_SCREENSHOTS=<dir> the screenshots are kept there.
TEST_F(WebTest, OperatorsPageShowsEachStateAndThePrintersNumbers)
{
    zyltest::VirtualPrinterOptions options;
    options.media = "6x9";
    m_server = std::make_unique<PrinterApp>(options);
    PrinterApp &app = *m_server;
    const std::string file = app.dir() + "/photo.jpg";
    writeJpeg(file, testPicture(600, 400));
    EXPECT_EQ(app.waitForJob(app.submit(file, "image/jpeg"), std::chrono::seconds(60)).state, IPP_JSTATE_COMPLETED);
    const PageCase cases[] = {
        {"idle", nullptr, nullptr, "Idle"},
        {"cover-open", "state error 6 1", "state ready", "Cover open: close the cover to continue."},
        {"out-of-paper", "media none", "media 6x9", "Out of paper: load paper to continue."},
        {"no-prints-left", "remaining 0", "remaining 700", "No prints left on the ink ribbon"},
    };
    const std::regex state(R"(id="zyl-state"[^>]*>([^\n]*)</p>)");
    for (const PageCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inject) {
            ASSERT_EQ(app.printer().control(c.inject).rfind("ok", 0), 0u);
        }
        // The printer is looked at every second; the state shows once stopped.
        std::string html, words;
        for (int i = 0; i < 20; ++i) {
            html = dom(app.webUrl("/status"));
            std::smatch m;
            words = std::regex_search(html, m, state) ? m[1].str() : "";
            if (words.find(c.words) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_NE(words.find(c.words), std::string::npos) << html;
        EXPECT_EQ(words.find("Stopped") != std::string::npos, c.inject != nullptr) << words;
        // The printer's own numbers: one print made, 699 left of 700 (none
        // left once the ribbon is out), its serial number, firmware and media.
        EXPECT_NE(html.find(c.inject && std::string(c.name) == "no-prints-left" ? "<strong>0</strong> prints left"
                                                                                : "<strong>699</strong> prints left"),
                  std::string::npos)
            << html;
        EXPECT_NE(html.find(R"(id="zyl-lifetime">1<)"), std::string::npos);
        EXPECT_NE(html.find(R"(id="zyl-serial">ZV000001<)"), std::string::npos);
        EXPECT_NE(html.find(R"(id="zyl-firmware">MAIN 01.00)"), std::string::npos);
        EXPECT_NE(html.find(std::string(R"(id="zyl-version">)") + ZYLAPP_TEST_VERSION), std::string::npos);
        EXPECT_NE(html.find(std::string(c.name) == "out-of-paper" ? R"(id="zyl-media">none<)"
                                                                  : R"(id="zyl-media">6x9 (na_6x9_6x9in)<)"),
                  std::string::npos);
        const std::string shot = app.dir() + "/printer-app-status-" + c.name + ".png";
        screenshot(app.webUrl("/status"), shot);
        if (const char *keep = std::getenv("ZYL_WEB_SCREENSHOTS"))
            std::system(("cp '" + shot + "' '" + keep + "/'").c_str());
        if (c.clear) {
            ASSERT_EQ(app.printer().control(c.clear).rfind("ok", 0), 0u);
        }
    }
}

// The media page is a settings form: an administrator's (access_control.h).
TEST_F(WebTest, MediaPageShowsTheLoadedMediaAndFollowsIt)
{
    const std::string admins = makeTempDir("zyl-web-admins");
    AppOptions options;
    if (!addTestAdministrators(admins, options)) {
        removeTree(admins);
        GTEST_SKIP() << "libpam-wrapper is not installed (scripts/test installs it)";
    }
    m_server = std::make_unique<PrinterApp>(zyltest::VirtualPrinterOptions{}, options);
    PrinterApp &app = *m_server;
    const std::string page =
        "http://root:secret-root@localhost:" + std::to_string(app.port()) + "/" + app.printerName() + "/media";
    // Without the password the page is not shown.
    EXPECT_EQ(dom(app.webUrl("/media")).find("na_index-4x6_4x6in"), std::string::npos);
    const std::regex ready4x6(R"(value="na_index-4x6_4x6in" selected)");
    EXPECT_TRUE(std::regex_search(dom(page), ready4x6));
    screenshot(page, app.dir() + "/media.png");

    // Other media loaded: the page shows it once the printer was asked again.
    ASSERT_EQ(app.printer().control("media 6x9").rfind("ok", 0), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    app.printerAttributes();  // the status is read when asked for, at most every few seconds
    const std::regex ready6x9(R"(value="na_6x9_6x9in" selected)");
    EXPECT_TRUE(std::regex_search(dom(page), ready6x9));

    // The form: other media than the loaded one is not set and the page
    // says why; the loaded media saves as before.
    std::string cookie;
    const std::string path = "/" + app.printerName() + "/media";
    const std::string form = httpPage(app.port(), path, "", cookie);
    std::smatch session;
    ASSERT_TRUE(std::regex_search(form, session, std::regex(R"re(name="session" value="([0-9a-f]+)")re"))) << form;
    const std::string other =
        httpPage(app.port(), path,
                 "session=" + session[1].str() + "&ready0-size=na_5x7_5x7in&ready0-type=photographic-glossy", cookie);
    EXPECT_NE(other.find("Nothing was changed: the loaded media follows the printer (6x9 is loaded)."),
              std::string::npos)
        << other;
    EXPECT_EQ(other.find("Changes saved."), std::string::npos);
    EXPECT_TRUE(std::regex_search(other, ready6x9)) << other;
    EXPECT_FALSE(std::regex_search(other, std::regex(R"(value="na_5x7_5x7in" selected)"))) << other;
    auto attrs = app.printerAttributes();
    EXPECT_STREQ(ippGetString(ippFindAttribute(attrs.get(), "media-ready", IPP_TAG_ZERO), 0, nullptr), "na_6x9_6x9in");
    const std::string same =
        httpPage(app.port(), path,
                 "session=" + session[1].str() + "&ready0-size=na_6x9_6x9in&ready0-type=photographic-glossy", cookie);
    EXPECT_NE(same.find("Changes saved."), std::string::npos) << same;
    removeTree(admins);
}

}  // namespace
