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

class WebTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveProgram(kChromium))
            GTEST_SKIP() << "chromium is not installed (scripts/test installs it)";
    }

    ToolResult chromium(const std::vector<std::string> &what, const std::string &url)
    {
        std::vector<std::string> args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                         "--no-first-run", "--disable-background-networking",
                                         "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                                         "--user-data-dir=" + makeTempDir("zyl-chromium"), "--window-size=1200,900"};
        const std::string profile = args[10].substr(std::string("--user-data-dir=").size());
        args.insert(args.end(), what.begin(), what.end());
        args.push_back(url);
        ToolResult r = runTool(kChromium, args, server->dir() + "/chromium.log", 90000);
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

    std::unique_ptr<PrinterApp> server;
};

TEST_F(WebTest, StatusPageShowsThePrinterItsStateAndJobs)
{
    server = std::make_unique<PrinterApp>();
    PrinterApp &app = *server;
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

// The media page is a settings form: an administrator's (access_control.h).
TEST_F(WebTest, MediaPageShowsTheLoadedMediaAndFollowsIt)
{
    const std::string admins = makeTempDir("zyl-web-admins");
    AppOptions options;
    if (!addTestAdministrators(admins, options)) {
        removeTree(admins);
        GTEST_SKIP() << "libpam-wrapper is not installed (scripts/test installs it)";
    }
    server = std::make_unique<PrinterApp>(zyltest::VirtualPrinterOptions{}, options);
    PrinterApp &app = *server;
    const std::string page = "http://root:secret-root@localhost:" + std::to_string(app.port()) + "/" +
                             app.printerName() + "/media";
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
    removeTree(admins);
}

}  // namespace
