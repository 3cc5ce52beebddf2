#pragma once
// Test fixture: a virtual printer (real daemon) and zyl-printer-app (real
// server process) on a free port on 127.0.0.1, with a home, temporary and
// configuration directory of their own; both are stopped at the end. IPP
// requests go through libcups.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cups/cups.h>

#include "child_process.h"
#include "image_fit.h"
#include "virtual_printer.h"

namespace zylapptest {

struct JobState {
    int state = 0;  // IPP job-state (3 pending ... 9 completed), 0 when unknown
    std::vector<std::string> reasons;
    std::string message;
    bool has(const std::string &reason) const;
};

using Options = std::vector<std::pair<std::string, std::string>>;

int freePort();
std::string makeTempDir(const std::string &prefix);
void removeTree(const std::string &dir);
std::string readFile(const std::string &path);

class PrinterApp {
public:
    explicit PrinterApp(zyltest::VirtualPrinterOptions printer = {});
    ~PrinterApp();

    zyltest::VirtualPrinter &printer() { return *printer_; }
    int port() const { return port_; }
    const std::string &dir() const { return dir_; }
    std::string printerName() const { return "zyl-r7310-" + lower(printer_->serial()); }
    std::string printerUri() const;
    std::string webUrl(const std::string &page = "") const;
    int pid() const { return app_.pid(); }
    std::string logText() const;

    // Print-Job; returns the job id, or 0 with the IPP status in *status.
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

private:
    static std::string lower(std::string s);
    std::unique_ptr<zyltest::VirtualPrinter> printer_;
    std::string dir_;
    int port_ = 0;
    zylemu::ChildProcess app_;
};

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

}  // namespace zylapptest
