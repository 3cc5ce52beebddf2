// The printer's state as IPP sees it: an error stops the job with the
// matching printer-state-reason and the job completes, printed once, when the
// error is cleared; the loaded media is media-ready and what a job without a
// media prints on; bad documents end their job with a reason and leave the
// application and the printer usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <fstream>
#include <thread>

#include <png.h>

#include "app_fixture.h"

using namespace zylapptest;
using namespace std::chrono_literals;

namespace {

bool hasReason(const std::vector<std::string> &reasons, const std::string &r)
{
    return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
}

struct FaultCase {
    const char *name;
    const char *inject;  // control commands, separated by ';'
    const char *clear;
    const char *reason;
    const char *message;  // the job's message while it waits
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

void control(zyltest::VirtualPrinter &printer, const std::string &commands)
{
    size_t start = 0;
    while (start <= commands.size()) {
        const size_t end = std::min(commands.find(';', start), commands.size());
        const std::string command = commands.substr(start, end - start);
        ASSERT_EQ(printer.control(command).rfind("ok", 0), 0u) << command;
        start = end + 1;
    }
}

TEST_P(FaultTest, JobWaitsWithTheReasonAndCompletesOnceCleared)
{
    const FaultCase c = GetParam();
    PrinterApp app;
    const std::string file = app.dir() + "/photo.jpg";
    writeJpeg(file, testPicture(900, 600));
    const std::string inject = c.inject;
    // A printer that goes away while a job waits for it (before the job
    // starts, PAPPL itself keeps the queue waiting for the device).
    const size_t later = inject.find(";");
    control(app.printer(), inject.substr(0, later));

    const int id = app.submit(file, "image/jpeg");
    ASSERT_GT(id, 0);
    // The job stays processing, stopped by the printer, with the printer's reason.
    if (later != std::string::npos) {
        for (int i = 0;
             i < 100 && app.job(id).state != IPP_JSTATE_PROCESSING && app.printerState() != IPP_PSTATE_STOPPED; ++i)
            std::this_thread::sleep_for(100ms);
        std::this_thread::sleep_for(500ms);
        control(app.printer(), inject.substr(later + 1));
    }
    // Either the job started and waits, stopped by the printer, or the
    // printer was already stopped for the condition and the job waits
    // pending until it recovers.
    bool stopped = false;
    JobState s;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
        s = app.job(id);
        // (the printer's reason may show before the job's next try sets its message)
        const bool waiting = s.state == IPP_JSTATE_PROCESSING && s.has("printer-stopped") && s.message == c.message;
        const bool queued = s.state == IPP_JSTATE_PENDING && app.printerState() == IPP_PSTATE_STOPPED;
        stopped = (waiting || queued) && hasReason(app.printerReasons(), c.reason);
        if (!stopped) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(stopped) << s.message << "\n" << app.logText();
    std::this_thread::sleep_for(1500ms);  // several retries happen meanwhile
    EXPECT_TRUE(app.printer().pages().empty());
    EXPECT_EQ(app.job(id).state, s.state);

    control(app.printer(), c.clear);
    const JobState done = app.waitForJob(id, 60s);
    EXPECT_EQ(done.state, IPP_JSTATE_COMPLETED) << done.message;
    EXPECT_FALSE(done.has("printer-stopped"));
    EXPECT_EQ(done.message, "Printed.");
    EXPECT_EQ(app.printer().waitForPages(1, 20s).size(), 1u);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.printer().stat("pages"), 1) << "printed exactly once";
    EXPECT_FALSE(hasReason(app.printerReasons(), c.reason));
    EXPECT_NE(app.printerState(), IPP_PSTATE_STOPPED);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{"paper_out", "media none", "media 4x6", "media-empty", "Out of paper: load paper to continue."},
        FaultCase{"cover_open", "state error 6 1", "state ready", "cover-open",
                  "Cover open: close the cover to continue."},
        FaultCase{"paper_jam", "state error 5 1", "state ready", "media-jam", "Paper jam: clear the jam to continue."},
        FaultCase{"ribbon_out", "remaining 0", "remaining 700", "marker-supply-empty",
                  "No ink ribbon: replace the ribbon to continue."},
        FaultCase{"unplugged", "media none;unplug", "replug;media 4x6", "offline", "The printer is not attached."}),
    [](const auto &p) { return std::string(p.param.name); });

struct ConditionCase {
    const char *name;
    const char *inject, *clear;  // control commands
    const char *reason;          // printer-state-reasons while it lasts
    const char *words;           // the status page's sentence for it
};

// Waits until the printer's IPP state is `state` and its reasons hold `reason` (or none when null).
bool waitForState(PrinterApp &app, int state, const char *reason, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const std::vector<std::string> reasons = app.printerReasons();
        if (app.printerState() == state && (reason ? hasReason(reasons, reason) : !hasReason(reasons, "paused")))
            return true;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The words between the status page's state marker and the end of its paragraph.
std::string pageState(PrinterApp &app)
{
    const std::string html = app.webPage("/status");
    const size_t start = html.find("id=\"zyl-state\"");
    if (start == std::string::npos) return html;
    return html.substr(start, html.find("</p>", start) - start);
}

// With no job, a condition the printer reports stops the printer over IPP
// and on the status page, and its recovery makes it idle again.
TEST(DeviceCondition, StopsThePrinterAndRecoveryMakesItIdle)
{
    PrinterApp app;
    const ConditionCase cases[] = {
        {"cover open", "state error 6 1", "state ready", "cover-open", "Cover open: close the cover"},
        {"paper jam", "state error 5 1", "state ready", "media-jam", "Paper jam: clear the jam"},
        {"out of paper", "media none", "media 4x6", "media-empty", "Out of paper: load paper"},
        {"no prints left", "remaining 0", "remaining 700", "marker-supply-empty", "No prints left on the ink ribbon"},
        {"service call", "state error 1 1", "state ready", "other", "needs service"},
        {"not attached", "unplug", "replug", "offline", "not attached"},
    };
    ASSERT_TRUE(waitForState(app, IPP_PSTATE_IDLE, nullptr, 20s));
    EXPECT_NE(pageState(app).find("Idle"), std::string::npos) << pageState(app);
    for (const ConditionCase &c : cases) {
        SCOPED_TRACE(c.name);
        control(app.printer(), c.inject);
        ASSERT_TRUE(waitForState(app, IPP_PSTATE_STOPPED, c.reason, 20s)) << app.logText();
        const std::string words = pageState(app);
        EXPECT_NE(words.find("Stopped"), std::string::npos) << words;
        EXPECT_NE(words.find(c.words), std::string::npos) << words;

        control(app.printer(), c.clear);
        EXPECT_TRUE(waitForState(app, IPP_PSTATE_IDLE, nullptr, 20s)) << app.logText();
        EXPECT_FALSE(hasReason(app.printerReasons(), c.reason));
        EXPECT_NE(pageState(app).find("Idle"), std::string::npos) << pageState(app);
    }
    // A job sent once the printer recovered prints.
    const std::string file = app.dir() + "/photo.jpg";
    writeJpeg(file, testPicture(600, 400));
    EXPECT_EQ(app.waitForJob(app.submit(file, "image/jpeg"), 60s).state, IPP_JSTATE_COMPLETED);
}

// An operator's pause is never undone by the printer's recovery; an
// operator's resume during a condition leaves the printer stopped for it.
TEST(DeviceCondition, AnOperatorsPauseOutlastsTheCondition)
{
    PrinterApp app;
    const std::vector<std::string> printer = {"-d", app.printerName()};
    auto sub = [&](const char *command) {
        std::vector<std::string> args = {command};
        args.insert(args.end(), printer.begin(), printer.end());
        const ToolResult r = app.runClient(args);
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.output;
    };
    ASSERT_TRUE(waitForState(app, IPP_PSTATE_IDLE, nullptr, 20s));
    control(app.printer(), "state error 6 1");
    ASSERT_TRUE(waitForState(app, IPP_PSTATE_STOPPED, "cover-open", 20s));
    sub("pause");
    control(app.printer(), "state ready");
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < until && hasReason(app.printerReasons(), "cover-open"))
        std::this_thread::sleep_for(200ms);
    std::this_thread::sleep_for(2500ms);  // more looks at the recovered printer
    EXPECT_EQ(app.printerState(), IPP_PSTATE_STOPPED);
    EXPECT_FALSE(hasReason(app.printerReasons(), "cover-open"));
    EXPECT_NE(pageState(app).find("Paused by an operator"), std::string::npos) << pageState(app);
    sub("resume");
    EXPECT_TRUE(waitForState(app, IPP_PSTATE_IDLE, nullptr, 10s));

    // Resumed by hand while the cover is still open: stopped again for it.
    control(app.printer(), "state error 6 1");
    ASSERT_TRUE(waitForState(app, IPP_PSTATE_STOPPED, "cover-open", 20s));
    sub("resume");
    EXPECT_TRUE(waitForState(app, IPP_PSTATE_STOPPED, "cover-open", 20s));
    control(app.printer(), "state ready");
    EXPECT_TRUE(waitForState(app, IPP_PSTATE_IDLE, nullptr, 20s));
}

TEST(LoadedMedia, IsMediaReadyAndWhatAJobWithoutMediaPrintsOn)
{
    zyltest::VirtualPrinterOptions options;
    options.media = "5x7";
    PrinterApp app(options);
    auto attrs = app.printerAttributes();
    ASSERT_TRUE(attrs);
    EXPECT_STREQ(ippGetString(ippFindAttribute(attrs.get(), "media-ready", IPP_TAG_ZERO), 0, nullptr), "na_5x7_5x7in");
    const std::string file = app.dir() + "/photo.png";
    writePng(file, testPicture(700, 500));
    const int id = app.submit(file, "image/png");
    EXPECT_EQ(app.waitForJob(id, 60s).state, IPP_JSTATE_COMPLETED);
    const auto pages = app.printer().waitForPages(1, 20s);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].number("width"), 1548);
    EXPECT_EQ(pages[0].number("height"), 2140);
    EXPECT_EQ(pages[0].number("media_code"), 3);

    // A job asking for paper that is not loaded waits for it.
    const int other = app.submit(file, "image/png", {{"media", "na_index-4x6_4x6in"}});
    ASSERT_GT(other, 0);
    JobState s;
    for (int i = 0; i < 100 && !hasReason(app.printerReasons(), "media-needed"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(hasReason(app.printerReasons(), "media-needed"));
    ASSERT_EQ(app.printer().control("media 4x6").rfind("ok", 0), 0u);
    s = app.waitForJob(other, 60s);
    EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << s.message;
    EXPECT_EQ(app.printer().waitForPages(2, 20s).size(), 2u);
}

TEST(HeldJob, WaitsWithItsReasonAndPrintsOnceReleased)
{
    PrinterApp app;
    const std::string file = app.dir() + "/photo.jpg";
    writeJpeg(file, testPicture(900, 600));
    const int id = app.submit(file, "image/jpeg", {{"job-hold-until", "indefinite"}});
    ASSERT_GT(id, 0);
    JobState held = app.job(id);
    EXPECT_EQ(held.state, IPP_JSTATE_HELD);
    EXPECT_EQ(held.reasons, std::vector<std::string>{"job-hold-until-specified"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(app.job(id).state, IPP_JSTATE_HELD);
    EXPECT_TRUE(app.printer().pages().empty());

    ASSERT_EQ(app.release(id), IPP_STATUS_OK);
    const JobState done = app.waitForJob(id, 60s);
    EXPECT_EQ(done.state, IPP_JSTATE_COMPLETED) << done.message;
    EXPECT_FALSE(done.has("job-hold-until-specified"));
    const auto pages = app.printer().waitForPages(1, 20s);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].number("width"), 1844);
    EXPECT_EQ(pages[0].number("height"), 1240);
    // A job that is no longer held cannot be released again.
    EXPECT_EQ(app.release(id), IPP_STATUS_ERROR_NOT_POSSIBLE);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.printer().stat("pages"), 1) << "printed exactly once";
}

void writeGrayPng(const std::string &path, uint32_t width, uint32_t height)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row((width + 7) / 8, 0xAA);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

struct BadCase {
    const char *name;
    const char *format;
    std::function<void(const std::string &)> make;
    const char *reason;   // job-state-reasons value
    const char *message;  // part of job-state-message
};

TEST(BadInput, EndsTheJobWithAReasonAndLeavesEverythingUsable)
{
    PrinterApp app;
    const BadCase cases[] = {
        {"corrupt.jpg", "image/jpeg",
         [](const std::string &p) {
             std::ofstream(p, std::ios::binary)
                 << std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << std::string(4000, '\x55');
         },
         "document-format-error", "JPEG file is damaged"},
        {"tiny.png", "image/png", [](const std::string &p) { writePng(p, testPicture(1, 1)); }, "document-format-error",
         "too small"},
        {"huge.png", "image/png", [](const std::string &p) { writeGrayPng(p, 20000, 20000); }, "document-format-error",
         "larger than"},
        {"half.jpg", "image/jpeg",
         [](const std::string &p) {
             writeJpeg(p, testPicture(900, 600));
             const std::string bytes = readFile(p);
             std::ofstream(p, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
         },
         "document-format-error", "Premature end of JPEG file"},
        {"claims-16384.jpg", "image/jpeg",
         [](const std::string &p) {
             writeJpeg(p, testPicture(64, 64));
             claimJpegSize(p, 16384, 16384);
         },
         "document-format-error", "JPEG file is damaged"},
        {"30000dpi.pwg", "image/pwg-raster", [](const std::string &p) { writePwgHeader(p, 180000, 120000, 30000, 0); },
         "document-format-error", "this printer takes 72 to 1200 dpi"},
        {"3000dpi.pwg", "image/pwg-raster", [](const std::string &p) { writePwgHeader(p, 18000, 12000, 3000, 2); },
         "document-format-error", "this printer takes 72 to 1200 dpi"},
        // (libcups drops the last partial buffer of a stream: fewer lines may arrive.)
        {"short.pwg", "image/pwg-raster", [](const std::string &p) { writePwgHeader(p, 1800, 1200, 300, 40); },
         "document-format-error", "of its 1200 lines"},
        {"text-as.jpg", "image/jpeg", [](const std::string &p) { std::ofstream(p) << "just some text\n"; },
         "document-format-error", "JPEG file is damaged"},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = app.dir() + "/" + c.name;
        c.make(file);
        const int id = app.submit(file, c.format);
        ASSERT_GT(id, 0);
        const JobState s = app.waitForJob(id, 60s);
        EXPECT_EQ(s.state, IPP_JSTATE_ABORTED);
        EXPECT_TRUE(s.has(c.reason)) << s.message;
        EXPECT_NE(s.message.find(c.message), std::string::npos) << s.message;
    }
    // A format the printer does not take ends its job with a reason (or is
    // refused when it is sent).
    const std::string text = app.dir() + "/note.txt";
    std::ofstream(text) << "hello\n";
    ipp_status_t status = IPP_STATUS_OK;
    const int textJob = app.submit(text, "text/plain", {}, &status);
    if (textJob == 0) {
        EXPECT_EQ(status, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED);
    } else {
        const JobState s = app.waitForJob(textJob, 60s);
        // PAPPL 1.3 takes the job (it looks for document-format-supported
        // among the wrong attributes); the application ends it with the reason.
        EXPECT_EQ(s.state, IPP_JSTATE_ABORTED) << s.message;
        JobState later = s;
        for (int i = 0; i < 50 && !later.has("document-format-error"); ++i) {
            std::this_thread::sleep_for(100ms);
            later = app.job(textJob);
        }
        EXPECT_TRUE(later.has("document-format-error"));
        EXPECT_EQ(later.message, "Documents of type text/plain cannot be printed.");
    }

    // Nothing reached the printer, the server lives on, and a good photo still prints.
    EXPECT_TRUE(app.printer().pages().empty());
    EXPECT_TRUE(app.running()) << app.logText();
    const std::string good = app.dir() + "/good.jpg";
    writeJpeg(good, testPicture(900, 600));
    EXPECT_EQ(app.waitForJob(app.submit(good, "image/jpeg"), 60s).state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(app.printer().waitForPages(1, 20s).size(), 1u);
}

}  // namespace
