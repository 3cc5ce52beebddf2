// The print_photo example run as a program against a virtual printer: what
// it prints, and how it reports a failing step with its code and text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "photo_fit.h"
#include "png_io.h"
#include "print_fixture.h"
#include "virtual_printer.h"

namespace printe2e {
namespace {

// The result of one run. exitCode stays -1 when the program did not start or did not end normally
// within the wait.
struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and, unless kept apart, standard error
    std::string errors;  // standard error when kept apart
};

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExampleProgram : public ::testing::Test {
protected:
    // Each test gets its own virtual printer with a fresh serial. QORUSB_DEVICE_DIR is pointed at
    // that printer's device directory before any run, so the child process inherits it.
    void SetUp() override
    {
        zyltest::VirtualPrinterOptions options;
        options.serial = freshSerial();
        m_printer = std::make_unique<zyltest::VirtualPrinter>(options);
        ::setenv("QORUSB_DEVICE_DIR", m_printer->deviceDir().c_str(), 1);
        m_logFile = m_printer->outDir() + "/../print_photo.log";
    }

    ProgramRun run(const std::vector<std::string> &args, bool errorsApart = false)
    {
        // An empty errorFile keeps standard error in the log together with standard output.
        const std::string errorFile = errorsApart ? m_logFile + ".err" : std::string();
        // Old files are removed first, so a run that writes nothing cannot show the previous run's
        // text.
        std::filesystem::remove(m_logFile);
        if (errorsApart) std::filesystem::remove(errorFile);
        zylemu::ChildProcess child;
        ProgramRun r;
        if (!child.start(PRINT_PHOTO_BINARY, args, m_logFile, errorFile)) return r;
        // Waits up to 60 s. A run still going or killed by a signal leaves exitCode at -1.
        const auto status = child.wait(60000);
        int code = -1;
        if (status && zylemu::ChildProcess::exitedNormally(*status, &code)) r.exitCode = code;
        r.output = readText(m_logFile);
        if (errorsApart) r.errors = readText(errorFile);
        return r;
    }

    std::unique_ptr<zyltest::VirtualPrinter> m_printer;
    std::string m_logFile;
};

TEST_F(ExampleProgram, PrintsTheSampleFittedToThePaper)
{
    const ProgramRun r = run({SAMPLE_CHART});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto pages = m_printer->waitForPages(1, std::chrono::seconds(20));
    ASSERT_EQ(pages.size(), 1u) << r.output;
    // The page is the chart fitted to 1844 x 1240, unchanged by the pipeline.
    example::Image chart;
    std::string error;
    ASSERT_TRUE(example::readPng(SAMPLE_CHART, chart, error)) << error;
    // The expected page is the chart fitted to 1844 x 1240 with nothing else changed. The pixels
    // and the printer's recorded sha256 must both match it.
    const example::Image fitted = example::fitToPage(chart, 1844, 1240, nullptr);
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(zyltest::readPngRgb(pages[0].pngPath, rgb, w, h));
    EXPECT_EQ(w, 1844u);
    EXPECT_EQ(h, 1240u);
    EXPECT_TRUE(rgb == fitted.rgb);
    EXPECT_EQ(pages[0].json.at("sha256"), sha256Hex(fitted.rgb));
}

TEST_F(ExampleProgram, ReportsTheFailingStepWithItsCodeAndText)
{
    // A path under outDir that is never created, used both as the two profiles and as the photo.
    const std::string missing = m_printer->outDir() + "/missing.icc";
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *expected;
    };
    const Case cases[] = {
        {"copies out of range",
         {"--copies", "1000", SAMPLE_CHART},
         "FAILED  zylusb_copies: code 1006 (Parameter error)"},
        {"a profile that cannot be read",
         {"--icc", missing, missing, SAMPLE_CHART},
         "FAILED  zylusb_setIcctable: code 1005 (Cannot access the specified profile)"},
        {"a paper the media does not offer", {"--paper", "5", SAMPLE_CHART}, "the loaded media offers no paper 5"},
        {"a photo that is no PNG", {missing}, "FAILED  cannot open"},
    };
    for (const Case &c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.name << "\n" << r.output;
    }
    // None of the failing cases may have produced a page.
    EXPECT_TRUE(m_printer->pages().empty());
}

// With no printer the failing step is on standard output as for any step,
// and standard error names the directory the library searched.
TEST_F(ExampleProgram, WithoutPrinterNamesTheDeviceDirectorySearched)
{
    // A device directory holding no printers, so opening fails with code 1004. Standard error is
    // kept apart so it can be compared whole.
    const std::string empty = m_printer->outDir() + "/../no-devices";
    std::filesystem::create_directories(empty);
    ::setenv("QORUSB_DEVICE_DIR", empty.c_str(), 1);
    const ProgramRun r = run({SAMPLE_CHART}, true);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("  FAILED  zylusb_open: code 1004 (Cannot open the USB port)\nStopped.\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.errors, "print_photo: no printer found in " + empty + " (QORUSB_DEVICE_DIR)\n");
}

}  // namespace
}  // namespace printe2e
