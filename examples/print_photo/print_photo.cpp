// print_photo: prints one photo on a ZYL-R7310 through libR7310usb.
//
// The steps an application takes, each reported with its result code and
// text: read the photo (PNG or JPEG, turned upright by its EXIF
// orientation), open the library, choose the printer (by number or serial
// number) and say which one it is, check the printer's state (waiting while
// it is busy), read the paper formats the loaded media offers and select
// one, set up correction (gamma tables, sharpening, ICC colour matching),
// declare the image, start the page, write the lines, end the page and wait
// until the printer has taken the job.
//
// Exit code: 0 printed, 1 failed, 2 wrong command line.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "call_watch.h"
#include "device_dir.h"
#include "photo_file.h"
#include "photo_fit.h"
#include "printer_choice.h"
#include "result_text.h"
#include "zylusb.h"
#include "zylusb_result.h"

namespace {

// Exit codes, the same ones that end kUsageText.
constexpr int kPrinted = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char *const kUsageText = "usage: print_photo [options] photo.(png|jpg)\n"
                               "  --printer N        the printer numbered N in the library's list (default 0)\n"
                               "  --serial S         the printer with serial number S instead\n"
                               "  --paper N          entry N of the paper list (default: the first one)\n"
                               "  --copies N         1 to 999 (default 1)\n"
                               "  --gamma FILE       gamma file (three 256-byte tables) for pre-correction\n"
                               "  --gamma-value WK   or a gamma curve made by the library, WK = gamma x 100 (e.g. 45)\n"
                               "  --mtf FILE         sharpening file (nine integers, scale 100)\n"
                               "  --icc IN OUT       ICC profiles of the photo and of the printer\n"
                               "  --intent N         rendering intent 0-3 (default 0, perceptual)\n"
                               "  --wait-seconds S   how long to wait for a busy printer, for the job to be\n"
                               "                     taken, and for any answer of the printer (default 60;\n"
                               "                     --wait is the same)\n"
                               "  -h, --help         this text\n"
                               "Exit code: 0 printed, 1 failed, 2 wrong command line.\n";

// Zero or null means a setting was not given, except for the defaults copies 1 and waitSeconds 60.
// printerGiven tells an explicit --printer 0 apart from the default, so that it can be refused
// together with --serial.
struct Options {
    const char *photo = nullptr;
    unsigned printer = 0;
    bool printerGiven = false;
    const char *serial = nullptr;
    unsigned paper = 0;
    unsigned copies = 1;
    const char *gamma = nullptr;
    unsigned gammaValue = 0;
    const char *mtf = nullptr;
    const char *iccIn = nullptr;
    const char *iccOut = nullptr;
    unsigned intent = 0;
    unsigned waitSeconds = 60;
    bool help = false;
};

// Prints one step's outcome; true when it succeeded. The code is taken by
// reference so that it is read after the call in the same statement stored it.
bool step(const char *what, int ok, const uint16_t &code)
{
    if (ok) {
        std::printf("  ok      %s\n", what);
        return true;
    }
    std::printf("  FAILED  %s: code %u (%s)\n", what, code, example::resultText(code));
    return false;
}

// Where the library looked for printers, on standard error (standard
// output keeps the step lines).
void noPrinterFound()
{
    // Flushes standard output first, so the step lines already printed come before this message
    // when both streams go to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", zyltools::noPrinterLine("print_photo").c_str());
}

// A whole unsigned decimal number.
bool parseNumber(const char *text, unsigned &to)
{
    // Refuses a missing value and any text not starting with a digit, so strtoul never gets a sign
    // or leading spaces. For example, "-1" fails here instead of wrapping around.
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char *end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The whole text must be digits, so "5x" fails. A value above 0xFFFFFFFF is refused before the
    // cast to unsigned.
    if (*end != '\0' || value > 0xFFFFFFFFul) return false;
    to = static_cast<unsigned>(value);
    return true;
}

// False with the reason when the command line is wrong.
bool parse(int argc, char **argv, Options &o, std::string &error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value is the following argument, or null after the last one. The number and text helpers
        // advance i only when they consume that argument.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](unsigned &to) {
            if (!parseNumber(value, to)) {
                error = a + " needs a number";
                return false;
            }
            ++i;
            return true;
        };
        // Takes any next argument as the value, even one that starts with a dash.
        auto text = [&](const char *&to) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            to = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "--printer")
            ok = number(o.printer) && (o.printerGiven = true);
        else if (a == "--serial")
            ok = text(o.serial);
        else if (a == "--paper")
            ok = number(o.paper);
        else if (a == "--copies")
            ok = number(o.copies);
        else if (a == "--gamma")
            ok = text(o.gamma);
        else if (a == "--gamma-value")
            ok = number(o.gammaValue);
        else if (a == "--mtf")
            ok = text(o.mtf);
        else if (a == "--icc")
            ok = text(o.iccIn) && text(o.iccOut);
        else if (a == "--intent")
            ok = number(o.intent);
        else if (a == "--wait-seconds" || a == "--wait")
            ok = number(o.waitSeconds);
        else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not treated as an option and falls through to become the photo path.
            error = "unknown option " + a;
            ok = false;
        } else if (o.photo != nullptr) {
            error = "one photo at a time";
            ok = false;
        } else
            o.photo = argv[i];
        if (!ok) return false;
    }
    // Help skips the checks below, so --help works without a photo or with both printer options.
    // Errors found while reading the arguments still come first.
    if (o.help) return true;
    if (o.printerGiven && o.serial != nullptr) {
        error = "--printer and --serial choose the printer both; give one";
        return false;
    }
    if (o.photo == nullptr) {
        error = "no photo given";
        return false;
    }
    return true;
}

// One 10-byte paper entry as this code reads it: byte 0 is shown as the media, width and height
// are little-endian in bytes 1-2 and 3-4, and byte 6 is the cut mode.
struct PaperEntry {
    uint8_t bytes[10];
    uint16_t width() const { return static_cast<uint16_t>(bytes[1] | bytes[2] << 8); }
    uint16_t height() const { return static_cast<uint16_t>(bytes[3] | bytes[4] << 8); }
    uint8_t cutMode() const { return bytes[6]; }
};

using Clock = std::chrono::steady_clock;

// Whole seconds, truncated.
unsigned secondsSince(Clock::time_point start)
{
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count());
}

// Codes with which a printer says "not now": it is busy (both job slots
// taken, a busy state, initialising, the ribbon taken up, the panel in use)
// or another process is talking to it. Worth waiting for, unlike an error.
bool isBusy(uint16_t code)
{
    // Both ranges include their first and last codes.
    return code == ZYLUSB_USED_BY_ANOTHER_PROCESS || code == ZYLUSB_BUSY ||
           (code >= ZYLUSB_BUSY_STATE_FIRST && code <= ZYLUSB_BUSY_STATE_LAST) ||
           (code >= ZYLUSB_PRINTER_STATE_FIRST && code <= ZYLUSB_PRINTER_STATE_LAST);
}

// Runs `attempt` until it succeeds, fails with a code that is not a busy
// state, or `seconds` have passed; a line every few seconds shows the wait.
bool retryWhileBusy(const char *what, unsigned seconds, const std::function<bool(uint16_t &)> &attempt, uint16_t &code)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    auto nextLine = start;
    while (true) {
        // Reset so that a code left from the previous attempt is never mistaken for this
        // attempt's.
        code = 0;
        if (attempt(code)) return true;
        if (!isBusy(code)) return false;
        // The deadline is checked only after a busy answer, so at least one attempt always runs,
        // even with 0 seconds.
        if (Clock::now() >= deadline) {
            std::printf("          gave up waiting after %u s\n", secondsSince(start));
            return false;
        }
        // nextLine starts at start, so the first busy answer is shown at once and later ones every
        // 2 s. nextLine advances in fixed steps, so after one long call several lines can follow a
        // quarter second apart.
        if (Clock::now() >= nextLine) {
            std::printf("          %s: busy, code %u (%s); waited %u of %u s\n", what, code, example::resultText(code),
                        secondsSince(start), seconds);
            std::fflush(stdout);
            nextLine += std::chrono::seconds(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// States 1 and 2 have names, and any other value is shown as "in the printer". waitForJob treats a
// zero state as an empty slot, so zero never reaches this function.
const char *slotStateText(uint8_t state)
{
    switch (state) {
    case 1:
        return "receiving";
    case 2:
        return "printing";
    default:
        return "in the printer";
    }
}

// Waits until neither job slot of the printer holds our job, showing the
// job's state. Reports a printer error, an unplugged printer or a lost
// connection as soon as the next status read sees it (a quarter second).
bool waitForJob(uint16_t pageId, unsigned seconds, example::CallWatch &watch)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    // The status bytes are compared one byte at a time, so only the low byte of the page id is
    // used. For example, page id 0x0105 is looked for as job 5.
    const uint8_t job = pageId & 0xFF;
    // -1 matches no byte value, so the first state seen is always shown.
    int shownState = -1;
    // The first periodic line comes after 5 s, while a change of state is shown at once.
    auto nextLine = start + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        uint16_t code = 0;
        const bool ready = watch("zylusb_status", [&] { return zylusb_status(&code); }) != 0;
        // A busy code is expected while the printer takes the job, so only other codes end the
        // wait early.
        if (!ready && !isBusy(code)) {
            std::printf("  FAILED  the printer while it takes job %u: code %u (%s)\n", job, code,
                        example::resultText(code));
            return false;
        }
        uint8_t jobs[ZYLUSB_INFO_SIZE_JOBSTATUS] = {};
        uint32_t length = sizeof jobs;
        // When the job status cannot be read, the loop just pauses and tries again.
        if (watch("zylusb_getPrinterInfo(PINFTAG_JOBSTATUS)",
                  [&] { return zylusb_getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &length); })) {
            // A slot holds the job when its number byte matches and its state byte is non-zero.
            // Here jobs[0] and jobs[10] are read for the first slot, and jobs[2] and jobs[17] for
            // the second.
            const bool inSlot1 = jobs[0] == job && jobs[10] != 0;
            const bool inSlot2 = jobs[2] == job && jobs[17] != 0;
            if (!inSlot1 && !inSlot2) return true;
            const uint8_t state = inSlot1 ? jobs[10] : jobs[17];
            if (state != shownState || Clock::now() >= nextLine) {
                std::printf("          job %u: %s (%u s)\n", job, slotStateText(state), secondsSince(start));
                std::fflush(stdout);
                shownState = state;
                nextLine = Clock::now() + std::chrono::seconds(5);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    std::printf("  FAILED  the job is still in the printer after %u s\n", seconds);
    return false;
}

// Prints the share of the page sent each time it passes another tenth.
class PageProgress {
public:
    // A line appears only when the whole tenth grows, so a page gets at most ten lines. With 1000
    // bytes, chunks of 250 print 25% and then 50%, skipping the tenths in between.
    explicit PageProgress(uint64_t total) : m_total(total) {}
    void sent(uint64_t bytes)
    {
        m_sent += bytes;
        const unsigned tenth = m_total == 0 ? 10 : static_cast<unsigned>(m_sent * 10 / m_total);
        if (tenth > m_shownTenth) {
            m_shownTenth = tenth;
            std::printf("          sent %llu of %llu bytes (%u%%)\n", static_cast<unsigned long long>(m_sent),
                        static_cast<unsigned long long>(m_total), static_cast<unsigned>(m_sent * 100 / m_total));
            std::fflush(stdout);
        }
    }

private:
    uint64_t m_total;
    uint64_t m_sent = 0;
    unsigned m_shownTenth = 0;
};

int print(const Options &o, const example::Image &photo, example::CallWatch &watch)
{
    uint16_t code = 0;
    uint8_t ids[ZYLUSB_MAX_PRINTERS];
    // The return value is a count, but a value above ZYLUSB_MAX_PRINTERS is a result code, which
    // the next line prints as such.
    const uint16_t count = watch("zylusb_listupPrinter", [&] { return zylusb_listupPrinter(ids); });
    if (count > ZYLUSB_MAX_PRINTERS) {
        std::printf("  FAILED  zylusb_listupPrinter: code %u (%s)\n", count, example::resultText(count));
        return kFailed;
    }
    std::printf("  ok      %u printer(s) attached\n", count);
    // With no printer found, the message says where the library looked. The run still goes on, and
    // the selection below reports the failure.
    if (count == 0) noPrinterFound();

    std::printf("Choosing the printer\n");
    example::PrinterIdentity printer;
    if (o.serial != nullptr) {
        std::string others;
        // selectBySerial lists and selects the printers itself and collects in others the serials
        // of those that did not match.
        if (!watch("choosing the printer", [&] { return selectBySerial(o.serial, printer, others, code); })) {
            std::printf("  FAILED  no printer has the serial number %s (found: %s)\n", o.serial,
                        others.empty() ? "none" : others.c_str());
            return kFailed;
        }
    } else if (!watch("zylusb_selectPrinter", [&] { return selectById(o.printer, printer, code); })) {
        // code holds what selectById left there, which is ZYLUSB_PRINTER_NOT_FOUND when the
        // library reported no code.
        step("zylusb_selectPrinter", false, code);
        return kFailed;
    }
    std::printf("  ok      printer %u: serial number %s, label \"%s\"\n", printer.id,
                printer.serial.empty() ? "(not reported)" : printer.serial.c_str(), printer.label.c_str());

    std::printf("Checking the printer's state\n");
    // zylusb_status is retried while it answers busy, up to --wait-seconds. Each attempt goes
    // through watch.
    if (!retryWhileBusy(
            "the printer", o.waitSeconds,
            [&](uint16_t &c) { return watch("zylusb_status", [&] { return zylusb_status(&c); }) != 0; }, code)) {
        std::printf("  FAILED  the printer's state: code %u (%s)\n", code, example::resultText(code));
        return kFailed;
    }
    std::printf("  ok      ready\n");

    std::printf("Choosing the paper\n");
    uint8_t list[ZYLUSB_INFO_SIZE_PAPER] = {};
    // length starts as the size of the buffer.
    uint32_t length = sizeof list;
    if (!watch("zylusb_getPrinterInfo(PINFTAG_PAPER)",
               [&] { return zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length); })) {
        std::printf("  FAILED  zylusb_getPrinterInfo(PINFTAG_PAPER): the printer list cannot be read"
                    " (this call reports no code)\n");
        return kFailed;
    }
    std::printf("  ok      zylusb_getPrinterInfo(PINFTAG_PAPER)\n");
    // list[0] is the entry count, capped here at 10. Entry k starts at byte 1 + 10 * k.
    const unsigned entries = list[0] < 10 ? list[0] : 10;
    for (unsigned k = 0; k < entries; ++k) {
        PaperEntry e;
        std::memcpy(e.bytes, list + 1 + 10 * k, 10);
        std::printf("          paper %u: media %u, %u x %u, cut mode %u\n", k, e.bytes[0], e.width(), e.height(),
                    e.cutMode());
    }
    // The index is checked against the entries shown, so with three entries only 0 to 2 are
    // accepted.
    if (o.paper >= entries) {
        std::printf("  FAILED  the loaded media offers no paper %u\n", o.paper);
        return kFailed;
    }
    PaperEntry paper;
    std::memcpy(paper.bytes, list + 1 + 10 * o.paper, 10);
    uint32_t entryLength = sizeof paper.bytes;
    // The chosen entry goes back to the printer unchanged.
    if (!step("zylusb_setPrinterInfo(PINFTAG_PAPER)",
              watch("zylusb_setPrinterInfo(PINFTAG_PAPER)",
                    [&] { return zylusb_setPrinterInfo(PINFTAG_PAPER, paper.bytes, &entryLength, &code); }),
              code))
        return kFailed;

    std::printf("Fitting the photo to %u x %u\n", paper.width(), paper.height());
    bool rotated = false;
    // The paper's width and height, as the printer listed them, become the pixel size of the page
    // image.
    const example::Image page = example::fitToPage(photo, paper.width(), paper.height(), &rotated);
    std::printf("  ok      scaled%s and centred\n", rotated ? ", turned a quarter" : "");

    std::printf("Setting up correction\n");
    uint8_t gamma[3][256];
    // --gamma takes precedence: its tables are read from the file, and otherwise --gamma-value
    // makes them. With neither, zylusb_setIcctable gets null tables.
    const bool withGamma = o.gamma != nullptr || o.gammaValue != 0;
    if (o.gamma != nullptr &&
        !step("zylusb_getGamma", zylusb_getGamma(o.gamma, gamma[0], gamma[1], gamma[2], &code), code))
        return kFailed;
    if (o.gamma == nullptr && o.gammaValue != 0) {
        zylusb_makeGamma(o.gammaValue, gamma[0], gamma[1], gamma[2]);
        std::printf("  ok      zylusb_makeGamma (%u)\n", o.gammaValue);
    }
    // This runs even without --icc, in which case the profile paths are null.
    if (!step("zylusb_setIcctable",
              zylusb_setIcctable(o.iccIn, o.iccOut, o.intent, withGamma ? gamma[0] : nullptr,
                                 withGamma ? gamma[1] : nullptr, withGamma ? gamma[2] : nullptr, nullptr, nullptr,
                                 nullptr, &code),
              code))
        return kFailed;
    int32_t kernel[9];
    // Without --mtf the path passed is null. The kernel that zylusb_getMtf fills is set either
    // way, and the line then says no sharpening.
    if (!step("zylusb_getMtf", zylusb_getMtf(o.mtf, kernel, &code), code)) return kFailed;
    zylusb_setmtf(kernel);
    std::printf("  ok      zylusb_setmtf (%s)\n", o.mtf ? o.mtf : "no sharpening");

    std::printf("Printing\n");
    // Declares the size of the fitted page, so the lines written below must add up to page.height
    // lines of page.width * 3 bytes.
    if (!step("zylusb_imageformat", zylusb_imageformat(3, 3, 8, page.width, page.height, &code), code)) return kFailed;
    if (!step("zylusb_copies", zylusb_copies(o.copies, &code), code)) return kFailed;
    uint16_t pageId = 0;
    // zylusb_startpage is retried while busy. On success, pageId is the id that waitForJob looks
    // for.
    const bool started = retryWhileBusy(
        "zylusb_startpage", o.waitSeconds,
        [&](uint16_t &c) { return watch("zylusb_startpage", [&] { return zylusb_startpage(&pageId, &c); }) != 0; },
        code);
    if (!step("zylusb_startpage", started, code)) return kFailed;
    std::printf("          page id %u\n", pageId);
    // The two-image format takes two images for one sheet: the photo twice.
    const int images = paper.cutMode() == 2 ? 2 : 1;
    bool written = true;
    const uint32_t lineBytes = page.width * 3;
    const uint32_t linesPerCall = 64;
    PageProgress progress(uint64_t(images) * page.rgb.size());
    // Both loops stop at the first failed write. When images is 2, the same page data is sent a
    // second time.
    for (int image = 0; image < images && written; ++image)
        for (uint32_t y = 0; y < page.height && written; y += linesPerCall) {
            // The last chunk is shorter: a height of 1000 gives 15 calls of 64 lines and one call
            // of 40.
            const uint32_t lines = page.height - y < linesPerCall ? page.height - y : linesPerCall;
            // size goes in as the byte count, and progress adds the value left in it after the
            // call.
            uint32_t size = lines * lineBytes;
            written = watch("zylusb_write", [&] {
                          return zylusb_write(&page.rgb[static_cast<size_t>(y) * lineBytes], &size, &code);
                      }) != 0;
            if (written) progress.sent(size);
        }
    // The write result is reported even after a failure, and zylusb_endpage still runs before the
    // failed return.
    step("zylusb_write", written, code);
    const bool ended = step("zylusb_endpage", zylusb_endpage(&code), code);
    if (!written || !ended) return kFailed;

    std::printf("Waiting for the printer to take the job\n");
    // Uses the same time limit as the busy waits.
    if (!waitForJob(pageId, o.waitSeconds, watch)) return kFailed;
    std::printf("  ok      job %u taken\n", pageId & 0xFF);
    return kPrinted;
}

int run(const Options &o)
{
    std::printf("Reading %s\n", o.photo);
    example::Image photo;
    example::PhotoInfo info;
    std::string error;
    // A photo that cannot be read stops the run before the library is opened.
    if (!example::readPhoto(o.photo, photo, info, error)) {
        std::printf("  FAILED  %s\n", error.c_str());
        std::printf("Stopped.\n");
        return kFailed;
    }
    std::printf("  ok      %s, %u x %u pixels", info.kind, photo.width, photo.height);
    if (info.orientation != 1) std::printf(" (upright by its EXIF orientation %d)", info.orientation);
    std::printf("\n");

    // A thread that speaks up while the printer keeps an answer waiting.
    example::CallWatch watch(o.waitSeconds < 5 ? 5 : o.waitSeconds);
    std::printf("Opening the printer library\n");
    uint16_t code = 0;
    if (!step("zylusb_open", watch("zylusb_open", [&] { return zylusb_open(&code); }), code)) {
        // Only this code shows where the library looked for printers. Other open failures just
        // stop.
        if (code == ZYLUSB_CANNOT_OPEN_PORT) noPrinterFound();
        std::printf("Stopped.\n");
        return kFailed;
    }
    const int exitCode = print(o, photo, watch);
    // Once zylusb_open has succeeded, zylusb_close runs whatever print returns.
    zylusb_close();
    std::printf("%s\n", exitCode == kPrinted ? "Done." : "Stopped.");
    return exitCode;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    std::string error;
    // Command-line errors go to standard error with the usage text and exit with 2, while --help
    // prints the usage to standard output and exits with 0.
    if (!parse(argc, argv, o, error)) {
        std::fprintf(stderr, "print_photo: %s\n%s", error.c_str(), kUsageText);
        return kUsage;
    }
    if (o.help) {
        std::fputs(kUsageText, stdout);
        return kPrinted;
    }
    return run(o);
}
