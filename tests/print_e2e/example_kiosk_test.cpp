// print_photo as a kiosk uses it, against virtual printers: JPEG photos with
// an EXIF orientation, choosing the printer by serial number, the printer's
// own state before printing, waiting for a busy printer, progress, failures
// while the job is taken, a printer that does not answer, and exit codes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "photo_files.h"
#include "photo_fit.h"
#include "print_fixture.h"
#include "virtual_printer.h"

namespace printe2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// print_photo as a child process, its standard output and error in one file.
class PhotoRun {
public:
    PhotoRun(const std::string &logFile, const std::vector<std::string> &args) : m_log(logFile)
    {
        std::filesystem::remove(m_log);
        m_started = m_child.start(PRINT_PHOTO_BINARY, args, m_log);
    }
    // Waits until the output holds `part`; false after the time-out or when
    // the program ended without it.
    bool waitFor(const std::string &part, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (contains(output(), part)) return true;
            if (!m_child.running()) return contains(output(), part);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The exit code, or -1 when it did not end normally within the time.
    int finish(int timeoutMs = 90000)
    {
        const auto status = m_child.wait(timeoutMs);
        int code = -1;
        if (!status || !zylemu::ChildProcess::exitedNormally(*status, &code)) return -1;
        return code;
    }
    std::string output() const { return readText(m_log); }
    bool started() const { return m_started; }

private:
    std::string m_log;
    zylemu::ChildProcess m_child;
    bool m_started = false;
};

class Kiosk : public ::testing::Test {
protected:
    std::unique_ptr<zyltest::VirtualPrinter> startPrinter(zyltest::VirtualPrinterOptions options = {})
    {
        options.serial = freshSerial();
        if (!m_deviceDir.empty()) options.deviceDir = m_deviceDir;
        auto printer = std::make_unique<zyltest::VirtualPrinter>(options);
        if (m_deviceDir.empty()) {
            m_deviceDir = printer->deviceDir();
            m_work = printer->outDir() + "/../kiosk";
            std::filesystem::create_directories(m_work);
            ::setenv("QORUSB_DEVICE_DIR", m_deviceDir.c_str(), 1);
        }
        return printer;
    }
    std::string work(const std::string &name) const { return m_work + "/" + name; }
    std::string logFile() { return work("print_photo-" + std::to_string(++m_runs) + ".log"); }

    std::string m_deviceDir;
    std::string m_work;
    int m_runs = 0;
};

// The photo is a portrait (400 x 600, quadrants red, green / blue, yellow),
// stored turned anticlockwise with EXIF orientation 6, as cameras write it.
// The page must equal the stored pixels turned clockwise by hand and then
// fitted, which differs from the page of the photo taken as stored.
TEST_F(Kiosk, JpegWithExifOrientationSixPrintsUpright)
{
    auto printer = startPrinter();
    using phototest::turnClockwise;
    const example::Image upright = phototest::quadrants(400, 600);
    const example::Image stored = turnClockwise(turnClockwise(turnClockwise(upright)));
    const std::string photo = work("photo.jpg");
    ASSERT_TRUE(phototest::writeJpeg(photo, stored, phototest::exifSegment(6)));

    PhotoRun run(logFile(), {photo});
    ASSERT_TRUE(run.started());
    EXPECT_EQ(run.finish(), 0) << run.output();
    const std::string out = run.output();
    EXPECT_TRUE(contains(out, "JPEG, 400 x 600 pixels (upright by its EXIF orientation 6)")) << out;
    EXPECT_TRUE(contains(out, "sent 6859680 of 6859680 bytes (100%)")) << out;
    const auto pages = printer->waitForPages(1, std::chrono::seconds(90));
    ASSERT_EQ(pages.size(), 1u) << out;

    example::Image asStored;
    ASSERT_TRUE(phototest::decodeJpegAsStored(photo, asStored));
    const example::Image byHand = example::fitToPage(turnClockwise(asStored), 1844, 1240, nullptr);
    const example::Image ignoringExif = example::fitToPage(asStored, 1844, 1240, nullptr);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zyltest::readPngRgb(pages[0].pngPath, rgb, w, h));
    ASSERT_EQ(w, 1844u);
    ASSERT_EQ(h, 1240u);
    EXPECT_TRUE(rgb == byHand.rgb);
    EXPECT_FALSE(rgb == ignoringExif.rgb);
}

TEST_F(Kiosk, ChoosesThePrinterBySerialNumberAndSaysWhichItUses)
{
    auto first = startPrinter();
    auto second = startPrinter();
    const std::string chart = SAMPLE_CHART;
    {
        PhotoRun run(logFile(), {"--serial", second->serial(), "--wait-seconds", "20", chart});
        EXPECT_EQ(run.finish(), 0) << run.output();
        EXPECT_TRUE(contains(run.output(),
                             "serial number " + second->serial() + ", label \"ZYL-R7310 " + second->serial() + "\""))
            << run.output();
        EXPECT_EQ(second->waitForPages(1, std::chrono::seconds(90)).size(), 1u);
        EXPECT_TRUE(first->pages().empty());
    }
    {
        // By number the program names the printer it got.
        PhotoRun run(logFile(), {"--printer", "1", chart});
        EXPECT_EQ(run.finish(), 0) << run.output();
        const std::string serial1 = first->serial() < second->serial() ? second->serial() : first->serial();
        EXPECT_TRUE(contains(run.output(), "printer 1: serial number " + serial1)) << run.output();
    }
    {
        PhotoRun run(logFile(), {"--serial", "ZZ999999", chart});
        EXPECT_EQ(run.finish(), 1) << run.output();
        EXPECT_TRUE(contains(run.output(), "FAILED  no printer has the serial number ZZ999999 (found: "))
            << run.output();
        EXPECT_TRUE(contains(run.output(), first->serial())) << run.output();
    }
}

// The printer's own state, with its code and text, before anything is sent.
TEST_F(Kiosk, ReportsThePrintersStateInsteadOfPrinting)
{
    auto printer = startPrinter();
    struct Case {
        const char *state;
        const char *restore;
        std::vector<const char *> lines;
    };
    const Case cases[] = {
        {"media none", "media 4x6", {"FAILED  the printer's state: code 2305 (No Paper)"}},
        {"state error 6 1", "state ready", {"FAILED  the printer's state: code 2309 (Cover Open)"}},
        {"state error 6 2", "state ready", {"FAILED  the printer's state: code 2306 (No Ink Ribbon)"}},
        // Busy: waited for, then given up with the code.
        {"state busy b",
         "state ready",
         {"zylusb_startpage: busy, code 2201 (Printer busy state b)", "gave up waiting after 1 s",
          "FAILED  zylusb_startpage: code 2201 (Printer busy state b)"}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(printer->control(c.state).rfind("ok", 0), 0u) << c.state;
        PhotoRun run(logFile(), {"--wait-seconds", "1", SAMPLE_CHART});
        EXPECT_EQ(run.finish(), 1) << c.state << "\n" << run.output();
        for (const char *line : c.lines) EXPECT_TRUE(contains(run.output(), line)) << c.state << "\n" << run.output();
        EXPECT_FALSE(contains(run.output(), "no text for this code")) << run.output();
        printer->control(c.restore);
    }
    EXPECT_TRUE(printer->pages().empty());
}

TEST_F(Kiosk, WaitsForABusyPrinterAndPrintsOnceItIsReady)
{
    auto printer = startPrinter();
    ASSERT_EQ(printer->control("state busy d").rfind("ok", 0), 0u);
    PhotoRun run(logFile(), {"--wait-seconds", "40", SAMPLE_CHART});
    ASSERT_TRUE(run.waitFor("busy, code 2203 (Printer busy state d)")) << run.output();
    printer->control("state ready");
    EXPECT_EQ(run.finish(), 0) << run.output();
    EXPECT_TRUE(contains(run.output(), "Done.")) << run.output();
    EXPECT_EQ(printer->waitForPages(1, std::chrono::seconds(90)).size(), 1u);
}

// While the printer takes the job, its state is shown, and an unplug or a
// printer error ends the wait within a second or two with the code.
TEST_F(Kiosk, FailuresWhileTheJobIsTakenAreReportedAtOnce)
{
    struct Case {
        const char *action;
        std::vector<std::string> codes;  // one of them is reported
    };
    const Case cases[] = {
        {"unplug", {"code 2600 (USB communication error)", "code 2000 (The printer cannot be recognized)"}},
        {"state error 6 1", {"code 2309 (Cover Open)"}},
    };
    for (const Case &c : cases) {
        zyltest::VirtualPrinterOptions slow;
        slow.printMs = 60000;
        auto printer = startPrinter(slow);
        PhotoRun run(logFile(), {"--wait-seconds", "120", SAMPLE_CHART});
        ASSERT_TRUE(run.waitFor(": printing (")) << c.action << "\n" << run.output();
        const auto acted = Clock::now();
        ASSERT_EQ(printer->control(c.action).rfind("ok", 0), 0u) << c.action;
        EXPECT_EQ(run.finish(), 1) << c.action << "\n" << run.output();
        EXPECT_LT(Clock::now() - acted, std::chrono::seconds(3)) << c.action;
        const std::string out = run.output();
        EXPECT_TRUE(contains(out, "FAILED  the printer while it takes job")) << c.action << "\n" << out;
        bool coded = false;
        for (const std::string &code : c.codes) coded = coded || contains(out, code);
        EXPECT_TRUE(coded) << c.action << "\n" << out;
        printer.reset();
        m_deviceDir.clear();
    }
}

// A printer that swallows a command: lines while there is no answer, then
// the step fails once the allowed time is over.
TEST_F(Kiosk, APrinterThatDoesNotAnswerIsReportedNotWaitedForSilently)
{
    auto printer = startPrinter();
    ASSERT_EQ(printer->control("hang").rfind("ok", 0), 0u);
    const auto start = Clock::now();
    PhotoRun run(logFile(), {"--wait-seconds", "5", SAMPLE_CHART});
    EXPECT_EQ(run.finish(), 1) << run.output();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    const std::string out = run.output();
    EXPECT_TRUE(contains(out, "no answer from the printer to zylusb_open for 2 s")) << out;
    EXPECT_TRUE(contains(out, "FAILED  zylusb_open: the printer has not answered for 5 s")) << out;
}

TEST_F(Kiosk, CommandLineErrorsExitWithTwoAndHelpWithZero)
{
    auto printer = startPrinter();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char *says;
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: print_photo [options] photo.(png|jpg)"},
        {{"-h"}, 0, "--serial S"},
        {{}, 2, "print_photo: no photo given"},
        {{"--copies", "two", SAMPLE_CHART}, 2, "print_photo: --copies needs a number"},
        {{"--printer", "0", "--serial", "ZV000001", SAMPLE_CHART}, 2, "give one"},
        {{"--colour", SAMPLE_CHART}, 2, "print_photo: unknown option --colour"},
        {{"--wait-seconds"}, 2, "--wait-seconds needs a number"},
    };
    for (const Case &c : cases) {
        PhotoRun run(logFile(), c.args);
        EXPECT_EQ(run.finish(), c.exitCode) << run.output();
        EXPECT_TRUE(contains(run.output(), c.says)) << run.output();
        EXPECT_FALSE(contains(run.output(), "Opening the printer library")) << run.output();
    }
    EXPECT_TRUE(printer->pages().empty());
}

}  // namespace
}  // namespace printe2e
