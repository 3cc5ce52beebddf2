// The IPP face of the application: CUPS's ipptool suites that apply to a
// printer pass, and the attributes IPP Everywhere requires are there with
// values that fit this printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app_fixture.h"
#include "tool_runner.h"

using namespace zylapptest;

namespace {

// The ipptool binary; each suite test checks it with haveProgram first and skips when it is
// absent, so a machine without it reports a skip rather than a failure.
constexpr const char *kIpptool = "/usr/bin/ipptool";
// Directory holding CUPS's .test suites: the first test runs copies of them, and the Everywhere
// test runs its file from here in place.
constexpr const char *kSuites = "/usr/share/cups/ipptool";

TEST(IppSuites, PassWithNoFailedTest)
{
    if (!haveProgram(kIpptool)) GTEST_SKIP() << "ipptool is not installed (scripts/test installs cups-ipp-utils)";
    PrinterApp app;
    // The suites name document files that Debian does not ship: they run from
    // a copy beside our own pictures (the tests needing PDF or PostScript are
    // skipped by the suites themselves for a printer without those formats).
    const std::string dir = app.dir() + "/suites";
    // The ASSERT stops the test when mkdir or cp fails, for instance when the glob matches no
    // .test file.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "' && cp " + kSuites + "/*.test '" + dir + "'").c_str()), 0);
    // A landscape 900x600 picture and a portrait 600x900 one, so both orientations are on hand.
    writeJpeg(dir + "/color.jpg", testPicture(900, 600));
    writeJpeg(dir + "/gray.jpg", testPicture(600, 900));
    // PDF pages of A4 and Letter size (PostScript is not offered: those tests skip).
    writePdfOfJpeg(dir + "/document-a4.pdf", readFile(dir + "/color.jpg"), 900, 600, 595, 842);
    // The same picture on a 612 by 792 page, Letter's 8.5 by 11 inches at 72 per inch, against
    // A4's 595 by 842 above.
    writePdfOfJpeg(dir + "/document-letter.pdf", readFile(dir + "/color.jpg"), 900, 600, 612, 792);
    // Empty files: they only make the PostScript names exist.
    for (const char *doc : {"document-a4.ps", "document-letter.ps"})
        ASSERT_EQ(std::system(("touch '" + dir + "/" + doc + "'").c_str()), 0);
    // Passed with -f as the file the suites print when a test names none of its own.
    const std::string photo = dir + "/color.jpg";
    // The suites want printer-up-time above 0: PAPPL counts it in whole
    // seconds from the printer's start, so a printer added within the last
    // second reports 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Each suite runs against the same printer, one after another, under its own trace label.
    for (const char *suite : {"ipp-1.1.test", "ipp-2.0.test", "get-printer-attributes.test", "print-job.test",
                              "validate-job.test", "create-job.test"}) {
        SCOPED_TRACE(suite);
        // -t asks ipptool for a test report, -T 30 gives each request 30 seconds, and the whole
        // run is allowed 240000 ms.
        const ToolResult r = runTool(kIpptool, {"-t", "-T", "30", "-f", photo, app.printerUri(), dir + "/" + suite},
                                     app.dir() + "/ipptool.log", 240000);
        // An unfinished run's output cannot be judged, so this ASSERT ends the loop instead of
        // checking partial text.
        ASSERT_TRUE(r.finished) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("[FAIL]"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("cannot be read"), std::string::npos) << r.output;
        // Requiring at least one [PASS] catches a run that tested nothing at all.
        EXPECT_NE(r.output.find("[PASS]"), std::string::npos) << r.output;
    }
}

// Flattens every value of an attribute to text so each case can compare plain strings: a range 1
// to 999 becomes "1-999", a 300 dpi resolution "300x300" (units dropped), enums and integers their
// number. A null attribute gives an empty vector, and values with none of these tags and no string
// value add nothing.
std::vector<std::string> strings(ipp_attribute_t *a)
{
    std::vector<std::string> out;
    for (int i = 0; a && i < ippGetCount(a); ++i) {
        if (ippGetValueTag(a) == IPP_TAG_ENUM || ippGetValueTag(a) == IPP_TAG_INTEGER)
            out.push_back(std::to_string(ippGetInteger(a, i)));
        else if (ippGetValueTag(a) == IPP_TAG_BOOLEAN)
            out.push_back(ippGetBoolean(a, i) ? "true" : "false");
        else if (ippGetValueTag(a) == IPP_TAG_RANGE) {
            int upper = 0;
            const int lower = ippGetRange(a, i, &upper);
            out.push_back(std::to_string(lower) + "-" + std::to_string(upper));
        } else if (ippGetValueTag(a) == IPP_TAG_RESOLUTION) {
            ipp_res_t units;
            int y = 0;
            const int x = ippGetResolution(a, i, &y, &units);
            out.push_back(std::to_string(x) + "x" + std::to_string(y));
        } else if (const char *s = ippGetString(a, i, nullptr))
            out.emplace_back(s);
    }
    return out;
}

// True when every wanted value appears somewhere in have; order and extra values do not matter.
bool containsAll(const std::vector<std::string> &have, std::initializer_list<const char *> want)
{
    for (const char *w : want)
        if (std::find(have.begin(), have.end(), w) == have.end()) return false;
    return true;
}

// One checked attribute: its name, and a predicate over the values as strings() renders them.
struct AttributeCase {
    const char *name;
    std::function<bool(const std::vector<std::string> &)> sound;
};

TEST(IppEverywhere, RequiredAttributesHaveSoundValues)
{
    PrinterApp app;
    auto attrs = app.printerAttributes();
    ASSERT_TRUE(attrs);
    using V = std::vector<std::string>;
    // Exact equality where the value must be just this; containsAll where the printer may offer
    // more.
    const AttributeCase cases[] = {
        {"document-format-supported",
         [](const V &v) {
             return containsAll(v, {"image/pwg-raster", "image/urf", "image/jpeg", "image/png", "application/pdf"});
         }},
        {"media-supported",
         [](const V &v) {
             // Exactly six sizes, which the media-col-database check below expects twice each.
             return v.size() == 6 && containsAll(v, {"na_index-4x6_4x6in", "oe_photo-l_3.5x5in", "na_5x7_5x7in",
                                                     "na_index-4x6-ext_6x8in", "na_6x9_6x9in", "oe_2x6_2x6in"});
         }},
        {"media-default", [](const V &v) { return v == V{"na_index-4x6_4x6in"}; }},
        {"media-ready", [](const V &v) { return v == V{"na_index-4x6_4x6in"}; }},
        {"media-left-margin-supported",
         [](const V &v) {
             // Margins are in hundredths of a millimetre: 0 for borderless, 300 for 3 mm.
             return v == V{"0", "300"};
         }},
        {"media-top-margin-supported",
         [](const V &v) {
             return v == V{"0", "300"};
         }},
        {"color-supported", [](const V &v) { return v == V{"true"}; }},
        {"print-color-mode-supported",
         [](const V &v) {
             return containsAll(v, {"auto", "color", "monochrome"});
         }},
        {"copies-supported", [](const V &v) { return v == V{"1-999"}; }},
        {"print-scaling-supported",
         [](const V &v) {
             return containsAll(v, {"fill", "fit"});
         }},
        {"print-scaling-default", [](const V &v) { return v == V{"fill"}; }},
        {"print-quality-supported",
         [](const V &v) {
             // print-quality enums 3, 4 and 5 are draft, normal and high.
             return containsAll(v, {"3", "4", "5"});
         }},
        {"orientation-requested-supported",
         [](const V &v) {
             // orientation-requested enums 3 to 6 are portrait, landscape, reverse-landscape and
             // reverse-portrait.
             return containsAll(v, {"3", "4", "5", "6"});
         }},
        {"printer-resolution-supported", [](const V &v) { return v == V{"300x300"}; }},
        {"pwg-raster-document-resolution-supported", [](const V &v) { return v == V{"300x300"}; }},
        {"pwg-raster-document-type-supported", [](const V &v) { return containsAll(v, {"srgb_8"}); }},
        {"urf-supported",
         [](const V &v) {
             return containsAll(v, {"RS300", "SRGB24"});
         }},
        {"sides-supported", [](const V &v) { return v == V{"one-sided"}; }},
        {"printer-kind", [](const V &v) { return containsAll(v, {"photo"}); }},
        {"printer-make-and-model", [](const V &v) { return v == V{"ZYL ZYL-R7310"}; }},
        {"printer-state", [](const V &v) { return v == V{"3"}; }},
        {"printer-state-reasons", [](const V &v) { return v == V{"none"}; }},
        {"marker-types", [](const V &v) { return v == V{"ink-ribbon"}; }},
        {"print-rendering-intent-supported",
         [](const V &v) {
             return v == V{"auto", "perceptual"};
         }},
        {"print-rendering-intent-default", [](const V &v) { return v == V{"auto"}; }},
        {"pwg-raster-document-sheet-back", [](const V &v) { return v == V{"normal"}; }},
        {"preferred-attributes-supported", [](const V &v) { return v == V{"false"}; }},
        {"identify-actions-supported",
         [](const V &v) {
             return v == V{"display", "flash"};
         }},
        {"identify-actions-default", [](const V &v) { return v == V{"flash"}; }},
        {"marker-levels", [](const V &v) { return v == V{"100"}; }},  // 700 prints left of 700
        {"printer-uuid", [](const V &v) { return v.size() == 1 && v[0].rfind("urn:uuid:", 0) == 0; }},
        {"ipp-versions-supported",
         [](const V &v) {
             return containsAll(v, {"1.1", "2.0"});
         }},
    };
    for (const AttributeCase &c : cases) {
        // IPP_TAG_ZERO finds the attribute whatever its value tag; a missing attribute yields an
        // empty vector, which every predicate here rejects.
        const V values = strings(ippFindAttribute(attrs.get(), c.name, IPP_TAG_ZERO));
        std::string shown;
        // Values joined with spaces for the failure message only.
        for (const std::string &s : values) shown += s + " ";
        EXPECT_TRUE(c.sound(values)) << c.name << " = " << shown;
    }

    // Every size is in media-col-database borderless and with the border
    // (each margin 3 mm), and each entry has the size of its name.
    ipp_attribute_t *db = ippFindAttribute(attrs.get(), "media-col-database", IPP_TAG_BEGIN_COLLECTION);
    ASSERT_NE(db, nullptr);
    // Twelve entries: the six sizes, each once borderless and once with margins.
    EXPECT_EQ(ippGetCount(db), 12);
    int borderless = 0;
    for (int i = 0; i < ippGetCount(db); ++i) {
        ipp_t *col = ippGetCollection(db, i);
        // The bottom margin is the reference: it must be 0 or 300, and the other three must equal
        // it, so an entry with mixed margins fails.
        const int first = ippGetInteger(ippFindAttribute(col, "media-bottom-margin", IPP_TAG_INTEGER), 0);
        EXPECT_TRUE(first == 0 || first == 300) << first;
        borderless += first == 0;
        for (const char *margin : {"media-left-margin", "media-right-margin", "media-top-margin"})
            EXPECT_EQ(ippGetInteger(ippFindAttribute(col, margin, IPP_TAG_INTEGER), 0), first) << margin;
        ipp_t *size = ippGetCollection(ippFindAttribute(col, "media-size", IPP_TAG_BEGIN_COLLECTION), 0);
        ASSERT_NE(size, nullptr);
        const int x = ippGetInteger(ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER), 0);
        const int y = ippGetInteger(ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER), 0);
        bool named = false;
        // Matches the entry's size against each media-supported name's PWG dimensions, in
        // hundredths of a millimetre, e.g. na_index-4x6_4x6in is 10160 by 15240; only the
        // orientation as given counts.
        for (const std::string &name : strings(ippFindAttribute(attrs.get(), "media-supported", IPP_TAG_ZERO)))
            if (pwg_media_t *m = pwgMediaForPWG(name.c_str())) named = named || (m->width == x && m->length == y);
        EXPECT_TRUE(named) << x << " x " << y << " is the size of no media-supported name";
    }
    // Half of the twelve entries must be borderless.
    EXPECT_EQ(borderless, 6);
}

// CUPS's IPP Everywhere suite: everything passes or skips but the one
// attribute the application does not claim (per-page overrides, which PAPPL
// does not hand to it).
TEST(IppSuites, EverywhereFailsOnlyOnOverrides)
{
    if (!haveProgram(kIpptool)) GTEST_SKIP() << "ipptool is not installed (scripts/test installs cups-ipp-utils)";
    PrinterApp app;
    const std::string photo = app.dir() + "/color.jpg";
    writeJpeg(photo, testPicture(900, 600));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // printer-up-time above 0
    // The Everywhere suite runs from the installed directory with the one photo as its default
    // file.
    const ToolResult r = runTool(
        kIpptool, {"-t", "-T", "30", "-f", photo, app.printerUri(), std::string(kSuites) + "/ipp-everywhere.test"},
        app.dir() + "/ipptool.log", 240000);
    ASSERT_TRUE(r.finished) << r.output;
    std::vector<std::string> failed, expected;
    size_t start = 0;
    // Splits the output into lines: for the last line without a newline find gives npos, min
    // clamps it to the end, and start then passes the size and ends the loop.
    while (start < r.output.size()) {
        const size_t end = std::min(r.output.find('\n', start), r.output.size());
        const std::string line = r.output.substr(start, end - start);
        if (line.find("[FAIL]") != std::string::npos) failed.push_back(line);
        // ipptool's EXPECTED and GOT lines detail the failed expectations; each of them must
        // concern overrides-supported.
        if (line.find("EXPECTED:") != std::string::npos || line.find("GOT:") != std::string::npos)
            expected.push_back(line);
        start = end + 1;
    }
    // Exactly one failed test, and it must be the Required Operations and Attributes one.
    ASSERT_EQ(failed.size(), 1u) << r.output;
    EXPECT_NE(failed[0].find("Required Operations and Attributes"), std::string::npos) << r.output;
    ASSERT_FALSE(expected.empty()) << r.output;
    for (const std::string &line : expected) EXPECT_NE(line.find("overrides-supported"), std::string::npos) << line;
}

// Identify-Printer does what identify-actions promise: "flash" flashes the
// printer's light, "display" shows the message on the operator's page.
TEST(Identify, FlashesThePrintersLightAndShowsTheNotice)
{
    PrinterApp app;
    // One Identify-Printer request and the printer's LED count expected after it.
    struct Case {
        const char *action;
        const char *message;
        int flashes;  // the printer's LED count afterwards
    };
    // The counts are cumulative: "flash" makes 1, "display" leaves it at 1, and a request with no
    // action flashes again, giving 2.
    const Case cases[] = {{"flash", nullptr, 1}, {"display", "Kiosk 3: this one", 1}, {nullptr, nullptr, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action ? c.action : "default");
        // A fresh connection for each case, with a 30 second timeout.
        http_t *http =
            httpConnect2("localhost", app.port(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
        ASSERT_NE(http, nullptr);
        ipp_t *req = ippNewRequest(IPP_OP_IDENTIFY_PRINTER);
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, app.printerUri().c_str());
        ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "tester");
        if (c.action) ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "identify-actions", nullptr, c.action);
        if (c.message) ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_TEXT, "message", nullptr, c.message);
        ipp_t *resp = cupsDoRequest(http, req, ("/ipp/print/" + app.printerName()).c_str());
        // cupsLastError holds the status of the request just made.
        EXPECT_EQ(cupsLastError(), IPP_STATUS_OK) << cupsLastErrorString();
        ippDelete(resp);
        httpClose(http);
        // Read straight after the reply, so a flash must already be counted when the response
        // arrives.
        EXPECT_EQ(app.printer().stat("led"), c.flashes);
        if (c.message) {
            // A displayed message shows on the /status page after "Identify: ".
            EXPECT_NE(app.webPage("/status").find(std::string("Identify: ") + c.message), std::string::npos)
                << app.webPage("/status");
        }
    }
}

}  // namespace
