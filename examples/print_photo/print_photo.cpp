// print_photo: prints one photo on a ZYL-R7310 through libR7310usb.
//
// The steps an application takes, each reported with its result code:
// open the library, pick a printer, read the paper formats the loaded media
// offers and select one, set up correction (gamma tables, sharpening, ICC
// colour matching), declare the image, start the page, write the lines, end
// the page and wait until the printer has taken the job.
//
//   print_photo [options] photo.png
//     --printer N        printer number (default 0)
//     --paper N          entry N of the paper list (default: the first one)
//     --copies N         1 to 999 (default 1)
//     --gamma FILE       gamma file (three 256-byte tables) for pre-correction
//     --gamma-value WK   or a gamma curve made by the library, WK = gamma x 100 (e.g. 45)
//     --mtf FILE         sharpening file (nine integers, scale 100)
//     --icc IN OUT       ICC profiles of the photo and of the printer
//     --intent N         rendering intent 0-3 (default 0, perceptual)
//     --wait SECONDS     how long to wait for the printer to take the job (default 60)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "photo_fit.h"
#include "png_io.h"
#include "result_text.h"
#include "zylusb.h"

namespace {

constexpr uint32_t PINFTAG_PAPER = 0;
constexpr uint32_t PINFTAG_JOBSTATUS = 16;

struct Options {
    const char *photo = nullptr;
    unsigned printer = 0;
    unsigned paper = 0;
    unsigned copies = 1;
    const char *gamma = nullptr;
    unsigned gammaValue = 0;
    const char *mtf = nullptr;
    const char *iccIn = nullptr;
    const char *iccOut = nullptr;
    unsigned intent = 0;
    unsigned waitSeconds = 60;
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

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto number = [&](unsigned &to) {
            if (i + 1 >= argc)
                return false;
            to = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
            return true;
        };
        auto text = [&](const char *&to) {
            if (i + 1 >= argc)
                return false;
            to = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--printer")
            ok = number(o.printer);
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
        else if (a == "--wait")
            ok = number(o.waitSeconds);
        else if (a.size() > 1 && a[0] == '-')
            ok = false;
        else
            o.photo = argv[i];
        if (!ok)
            return false;
    }
    return o.photo != nullptr;
}

struct PaperEntry {
    uint8_t bytes[10];
    uint16_t width() const { return static_cast<uint16_t>(bytes[1] | bytes[2] << 8); }
    uint16_t height() const { return static_cast<uint16_t>(bytes[3] | bytes[4] << 8); }
    uint8_t cutMode() const { return bytes[6]; }
};

// Waits until neither job slot of the printer is busy with our job.
bool waitForJob(uint16_t pageId, unsigned seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        uint8_t jobs[18] = {};
        uint32_t length = sizeof jobs;
        if (zylusb_getPrinterInfo(PINFTAG_JOBSTATUS, jobs, &length)) {
            const uint8_t job = pageId & 0xFF;
            const bool inSlot1 = jobs[0] == job && jobs[10] != 0;
            const bool inSlot2 = jobs[2] == job && jobs[17] != 0;
            if (!inSlot1 && !inSlot2)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int run(const Options &o)
{
    uint16_t code = 0;

    std::printf("Reading %s\n", o.photo);
    example::Image photo;
    std::string error;
    if (!example::readPng(o.photo, photo, error)) {
        std::printf("  FAILED  %s\n", error.c_str());
        return 1;
    }
    std::printf("  ok      %u x %u pixels\n", photo.width, photo.height);

    std::printf("Opening the printer library\n");
    if (!step("zylusb_open", zylusb_open(&code), code))
        return 1;

    int exitCode = 1;
    do {
        uint8_t ids[128];
        const uint16_t count = zylusb_listupPrinter(ids);
        std::printf("  ok      %u printer(s) attached\n", count > 128 ? 0 : count);
        const uint8_t selected = zylusb_selectPrinter(o.printer, &code);
        if (!step("zylusb_selectPrinter", selected == o.printer && code == 0, code))
            break;

        std::printf("Choosing the paper\n");
        uint8_t list[101] = {};
        uint32_t length = sizeof list;
        if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length)) {
            std::printf("  FAILED  zylusb_getPrinterInfo(PINFTAG_PAPER): the printer list cannot be read"
                        " (this call reports no code)\n");
            break;
        }
        std::printf("  ok      zylusb_getPrinterInfo(PINFTAG_PAPER)\n");
        const unsigned entries = list[0] < 10 ? list[0] : 10;
        for (unsigned k = 0; k < entries; ++k) {
            PaperEntry e;
            std::memcpy(e.bytes, list + 1 + 10 * k, 10);
            std::printf("          paper %u: media %u, %u x %u, cut mode %u\n", k, e.bytes[0], e.width(), e.height(),
                        e.cutMode());
        }
        if (o.paper >= entries) {
            std::printf("  FAILED  the loaded media offers no paper %u\n", o.paper);
            break;
        }
        PaperEntry paper;
        std::memcpy(paper.bytes, list + 1 + 10 * o.paper, 10);
        uint32_t entryLength = sizeof paper.bytes;
        if (!step("zylusb_setPrinterInfo(PINFTAG_PAPER)",
                  zylusb_setPrinterInfo(PINFTAG_PAPER, paper.bytes, &entryLength, &code), code))
            break;

        std::printf("Fitting the photo to %u x %u\n", paper.width(), paper.height());
        bool rotated = false;
        const example::Image page = example::fitToPage(photo, paper.width(), paper.height(), &rotated);
        std::printf("  ok      scaled%s and centred\n", rotated ? ", turned a quarter" : "");

        std::printf("Setting up correction\n");
        uint8_t gamma[3][256];
        const bool withGamma = o.gamma != nullptr || o.gammaValue != 0;
        if (o.gamma != nullptr &&
            !step("zylusb_getGamma", zylusb_getGamma(o.gamma, gamma[0], gamma[1], gamma[2], &code), code))
            break;
        if (o.gamma == nullptr && o.gammaValue != 0) {
            zylusb_makeGamma(o.gammaValue, gamma[0], gamma[1], gamma[2]);
            std::printf("  ok      zylusb_makeGamma (%u)\n", o.gammaValue);
        }
        if (!step("zylusb_setIcctable",
                  zylusb_setIcctable(o.iccIn, o.iccOut, o.intent, withGamma ? gamma[0] : nullptr,
                                     withGamma ? gamma[1] : nullptr, withGamma ? gamma[2] : nullptr, nullptr, nullptr,
                                     nullptr, &code),
                  code))
            break;
        int32_t kernel[9];
        if (!step("zylusb_getMtf", zylusb_getMtf(o.mtf, kernel, &code), code))
            break;
        zylusb_setmtf(kernel);
        std::printf("  ok      zylusb_setmtf (%s)\n", o.mtf ? o.mtf : "no sharpening");

        std::printf("Printing\n");
        if (!step("zylusb_imageformat", zylusb_imageformat(3, 3, 8, page.width, page.height, &code), code))
            break;
        if (!step("zylusb_copies", zylusb_copies(o.copies, &code), code))
            break;
        uint16_t pageId = 0;
        if (!step("zylusb_startpage", zylusb_startpage(&pageId, &code), code))
            break;
        std::printf("          page id %u\n", pageId);
        // The two-image format takes two images for one sheet: the photo twice.
        const int images = paper.cutMode() == 2 ? 2 : 1;
        bool written = true;
        const uint32_t lineBytes = page.width * 3;
        const uint32_t linesPerCall = 64;
        for (int image = 0; image < images && written; ++image)
            for (uint32_t y = 0; y < page.height && written; y += linesPerCall) {
                const uint32_t lines = page.height - y < linesPerCall ? page.height - y : linesPerCall;
                uint32_t size = lines * lineBytes;
                written = zylusb_write(&page.rgb[static_cast<size_t>(y) * lineBytes], &size, &code) != 0;
            }
        step("zylusb_write", written, code);
        const bool ended = step("zylusb_endpage", zylusb_endpage(&code), code);
        if (!written || !ended)
            break;

        std::printf("Waiting for the printer to take the job\n");
        if (!waitForJob(pageId, o.waitSeconds)) {
            std::printf("  FAILED  the job is still in the printer after %u s\n", o.waitSeconds);
            break;
        }
        std::printf("  ok      job %u taken\n", pageId & 0xFF);
        exitCode = 0;
    } while (false);

    zylusb_close();
    std::printf("%s\n", exitCode == 0 ? "Done." : "Stopped.");
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--printer N] [--paper N] [--copies N] [--gamma FILE | --gamma-value WK]\n"
                     "          [--mtf FILE]"
                     " [--icc IN OUT] [--intent N] [--wait SECONDS] photo.png\n",
                     argv[0]);
        return 2;
    }
    return run(o);
}
