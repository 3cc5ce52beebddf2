#pragma once
// The application's one door to the SDK (zylusb.h). Every SDK call of the
// process goes through here, under one lock: the SDK keeps one object per
// thread slot and the application leaves the slot count at one, so all
// threads share that object and must not interleave their sequences (a page
// runs from paper selection to zylusb_endpage on one thread). PAPPL runs
// jobs, clients and timers on threads of its own. Once the server keeps the
// SDK open (keepOpen), every call runs on one thread of the SDK's own
// (sdk_thread.h), which opened it once; before that, or when that open
// failed, each call opens the SDK on the thread that runs it and closes it
// again (zylusb_open / zylusb_close).
//
// Printers are named by their label (the printer unique string), which the
// SDK's label listing reports and selection by label finds.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zylapp {

struct PaperEntry {
    uint8_t bytes[10] = {};
    uint8_t mediaCode() const { return bytes[0]; }
    uint16_t width() const { return static_cast<uint16_t>(bytes[1] | bytes[2] << 8); }
    uint16_t height() const { return static_cast<uint16_t>(bytes[3] | bytes[4] << 8); }
    uint8_t cutMode() const { return bytes[6]; }
};

// What the printer says about itself.
struct PrinterReport {
    bool listed = false;             // the SDK sees the printer
    uint16_t statusCode = 0;         // result code of zylusb_status (0: ready)
    bool busy = false;               // the SDK lock was taken by a page; nothing was asked
    std::vector<PaperEntry> papers;  // paper entries of the loaded media
    bool hasRemaining = false;
    uint32_t remaining = 0;  // prints left on the ribbon
    uint32_t lifetime = 0;   // prints made over the printer's life (with hasRemaining)
};

// One firmware program of the printer.
struct FirmwareProgram {
    std::string name;  // MAIN, DSP, USB, TABLE
    unsigned major = 0, minor = 0;
    std::string date;
};

// Who the printer is: read for the operator's page.
struct PrinterDetails {
    bool read = false;   // the printer answered
    std::string serial;  // 8 characters, or hexadecimal when not printable
    std::string model;
    std::vector<FirmwareProgram> firmware;
};

struct PageRequest {
    PaperEntry paper;
    const uint8_t *rgb = nullptr;  // paper.width() x lines x 3
    // Lines written for the page: the paper's image height, or both images
    // of the two-image mode (the SDK collects them into one sheet).
    uint32_t lines = 0;
    unsigned copies = 1;
    bool sharpen = false;
    std::string inputProfile, outputProfile;
};

enum class PageOutcome {
    Printed,          // the printer took the page
    PrinterNotReady,  // refused or interrupted by the printer's state: try again once it is ready
    PaperMissing,     // the loaded media offers no entry for the page's paper
    Failed,           // the page itself cannot be printed (message says why)
};

class Sdk {
public:
    // At server start and end (main thread).
    static bool keepOpen(uint16_t &code);
    static void release();

    static std::vector<std::string> labels();
    // The same after an open of the SDK on the calling thread, which probes
    // the devices again and so finds printers attached since the last probe;
    // it drops the SDK's colour world, which the next page sets up again.
    // For the look for new printers, not for every call.
    static std::vector<std::string> probeLabels();
    // Reads state, loaded media and remaining prints. Waits at most `wait`
    // for the SDK lock; when a page holds it, reports busy.
    static PrinterReport report(const std::string &label, std::chrono::milliseconds wait);
    // Serial number, model and firmware versions (nothing when busy or absent).
    static PrinterDetails details(const std::string &label, std::chrono::milliseconds wait);
    // Flashes the printer's light; false (with the SDK's code) when it cannot.
    static bool blink(const std::string &label, uint16_t &code);
    // Prints one page and waits (at most `takeTimeout`) until the printer has
    // taken the job. `code` is the SDK result code behind the outcome.
    static PageOutcome printPage(const std::string &label, const PageRequest &request, uint16_t &code,
                                 std::string &message, std::chrono::seconds takeTimeout);
};

}  // namespace zylapp
