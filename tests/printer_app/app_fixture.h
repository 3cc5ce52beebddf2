#pragma once
// Test fixture: a virtual printer (real daemon) and zyl-printer-app (real
// server process) on a free port on 127.0.0.1, with a home, temporary and
// configuration directory of their own; both are stopped at the end. IPP
// requests go through libcups.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cups/cups.h>

#include "child_process.h"
#include "image_fit.h"
#include "tool_runner.h"
#include "virtual_printer.h"

namespace zylapptest {

struct JobState {
    int state = 0;  // IPP job-state (3 pending ... 9 completed), 0 when unknown
    std::vector<std::string> reasons;
    std::string message;
    bool has(const std::string &reason) const;
};

using Options = std::vector<std::pair<std::string, std::string>>;
using Environment = std::map<std::string, std::string>;

// Sets environment variables for its lifetime and puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment &values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// How the application is started beside the defaults.
struct AppOptions {
    std::vector<std::string> serverArgs;  // more arguments after "server"
    Environment environment;              // more (or other) environment variables
};

// Administrators for a server through a PAM test service of pam_wrapper (in
// `dir`, which others may read): "root" with password "secret-root" is one
// (admin group root), "nobody" with "secret-nobody" has a password but is no
// administrator. False when libpam-wrapper is not installed.
bool addTestAdministrators(const std::string &dir, AppOptions &options);

int freePort();
std::string makeTempDir(const std::string &prefix);
void removeTree(const std::string &dir);
std::string readFile(const std::string &path);

class PrinterApp {
public:
    explicit PrinterApp(zyltest::VirtualPrinterOptions printer = {}, AppOptions options = {});
    ~PrinterApp();

    zyltest::VirtualPrinter &printer() { return *m_printer; }
    int port() const { return m_port; }
    const std::string &dir() const { return m_dir; }
    std::string printerName() const { return "zyl-r7310-" + lower(m_printer->serial()); }
    std::string printerUri() const;
    std::string webUrl(const std::string &page = "") const;
    int pid() const { return m_app.pid(); }
    std::string logText() const;
    // The environment the server runs in (its own home, temporary, runtime
    // and configuration directories, the printer's device directory).
    const Environment &environment() const { return m_env; }
    // Runs one of the program's sub-commands (status, printers, delete ...)
    // in the server's environment.
    ToolResult runClient(const std::vector<std::string> &args, int timeoutMs = 60000);
    // The control socket the server listens on (from its log).
    std::string controlSocket() const;
    bool running() { return m_app.running(); }

    // Print-Job as "tester"; returns the job id, or 0 with the IPP status in *status.
    int submit(const std::string &file, const std::string &format, const Options &options = {},
               ipp_status_t *status = nullptr);
    JobState job(int id);
    // Release-Job; returns the IPP status.
    ipp_status_t release(int id);
    // Waits until the job is completed, aborted or cancelled.
    JobState waitForJob(int id, std::chrono::seconds timeout);
    // Get-Printer-Attributes with requested-attributes "all" and media-col-database.
    std::unique_ptr<ipp_t, void (*)(ipp_t *)> printerAttributes();
    std::vector<std::string> printerReasons();
    // IPP printer-state (3 idle, 4 processing, 5 stopped), 0 when not answered.
    int printerState();
    // A page of the printer's web interface (page "/status": /<printer>/status)
    // over plain HTTP; "HTTP <status>" first when it is not 200.
    std::string webPage(const std::string &page);

private:
    static std::string lower(std::string s);
    std::unique_ptr<zyltest::VirtualPrinter> m_printer;
    std::string m_dir;
    int m_port = 0;
    Environment m_env;
    zylemu::ChildProcess m_app;
};

// The answer to a request sent on http: its body, after "HTTP <status>" when
// the status is not 200; PAPPL's session cookie into *cookie when given.
std::string httpAnswer(http_t *http, std::string *cookie = nullptr);

// The page the application should print for a picture file: decoded and
// fitted with the application's own steps, then matched from sRGB to the
// printer profile with LittleCMS.
zylapp::RgbImage referencePage(const std::string &file, bool png, uint32_t width, uint32_t height,
                               zylapp::Scaling scaling, zylapp::Turn turn);
zylapp::RgbImage colourMatched(const zylapp::RgbImage &page);

struct Difference {
    int maximum = 0;
    double mean = 0;
};
Difference compare(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

// Test pictures.
zylapp::RgbImage testPicture(uint32_t width, uint32_t height);
void writeJpeg(const std::string &path, const zylapp::RgbImage &image, int quality = 90);
void writePng(const std::string &path, const zylapp::RgbImage &image);
// A one-page sRGB PWG raster of the picture at the given resolution.
void writePwgRaster(const std::string &path, const zylapp::RgbImage &image, unsigned dpi);
// A PWG raster page header of width x height pixels at dpi followed by only
// `lines` white lines (fewer than the header promises when lines < height).
void writePwgHeader(const std::string &path, uint32_t width, uint32_t height, unsigned dpi, uint32_t lines);
// The test's own JPEG writer, with an APP1 (EXIF) segment when given, and
// progressive when asked.
void writeJpeg(const std::string &path, const zylapp::RgbImage &image, const std::vector<uint8_t> &app1,
               bool progressive = false);
// A one-page PDF of pageWidth x pageHeight points whose page is a JPEG
// (its bytes, width x height pixels) stretched over the whole page.
void writePdfOfJpeg(const std::string &path, const std::string &jpeg, uint32_t width, uint32_t height,
                    unsigned pageWidth, unsigned pageHeight);
// The same with one page per JPEG (all of the same pixel size).
void writePdfOfJpegs(const std::string &path, const std::vector<std::string> &jpegs, uint32_t width, uint32_t height,
                     unsigned pageWidth, unsigned pageHeight);
// JPEG bytes whose frame header claims another size than the data has.
void claimJpegSize(const std::string &path, uint16_t width, uint16_t height);

}  // namespace zylapptest
