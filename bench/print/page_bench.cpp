// A whole 1844 x 1240 page to a virtual printer: through the SDK
// (zylusb_startpage, one zylusb_write of the page, zylusb_endpage) beside the
// same page written straight to the printer's socket (Print Command, the
// page in 4096-byte messages). Both end with a Get Status whose answer shows
// the printer has taken every byte; the printer's writing of the page file
// happens outside the timed part.
//
// The same with colour management (sRGB to a wide-gamut profile, made with
// LittleCMS): through the SDK with zylusb_setIcctable, beside cmsDoTransform
// of the page followed by the same direct socket writes.

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <zylusb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "icc_profiles.h"
#include "raw_page.h"
#include "seqpacket_client.h"
#include "virtual_printer.h"

namespace {

constexpr uint16_t kWidth = 1844, kHeight = 1240;
constexpr size_t kPageBytes = size_t(kWidth) * 3 * kHeight;
constexpr size_t kBlock = 4096;

std::vector<uint8_t> testPage()
{
    std::vector<uint8_t> page(kPageBytes);
    for (size_t y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < size_t(kWidth) * 3; ++x) page[y * kWidth * 3 + x] = uint8_t((x / 3 + y) & 0xFF);
    return page;
}

// Outside the timing: waits until the printer has written the page out (so
// that its page writing never holds up the next page's data) and keeps its
// page directory small.
void settle(benchmark::State &state, zyltest::VirtualPrinter &printer)
{
    state.PauseTiming();
    printer.waitForPages(1, std::chrono::seconds(10));
    // The printer finishes its own work on the page (its record, its state
    // file) before the next page is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(printer.outDir(), ec))
        std::filesystem::remove(entry.path(), ec);
    state.ResumeTiming();
}

// Opens the library on the printer, selects its first paper, runs `setUp`
// (more settings before the image format) and declares the page's format.
// On failure the benchmark is skipped and the library closed again.
bool openForPages(benchmark::State &state, zyltest::VirtualPrinter &printer,
                  const std::function<bool(uint16_t *)> &setUp = {})
{
    ::setenv("QORUSB_DEVICE_DIR", printer.deviceDir().c_str(), 1);
    uint16_t code = 0;
    if (!zylusb_open(&code)) {
        state.SkipWithError("zylusb_open failed");
        return false;
    }
    uint8_t list[101] = {};
    uint32_t length = sizeof list;
    uint32_t entryLength = 10;
    if (!zylusb_getPrinterInfo(PINFTAG_PAPER, list, &length) ||
        !zylusb_setPrinterInfo(PINFTAG_PAPER, list + 1, &entryLength, &code) || (setUp && !setUp(&code)) ||
        !zylusb_imageformat(3, 3, 8, kWidth, kHeight, &code)) {
        state.SkipWithError("paper or page set-up failed");
        zylusb_close();
        return false;
    }
    return true;
}

// One page through the SDK, ending with a status answer that shows the
// printer took every byte; a failed page is ended.
bool printPage(const std::vector<uint8_t> &page)
{
    uint16_t pageId = 0;
    uint16_t code = 0;
    uint32_t size = uint32_t(kPageBytes);
    const bool ok = zylusb_startpage(&pageId, &code) && zylusb_write(page.data(), &size, &code) &&
                    zylusb_endpage(&code) && zylusb_status(&code);
    if (!ok) zylusb_endpage(&code);
    return ok;
}

void BM_PageStraightToSocket(benchmark::State &state)
{
    zyltest::VirtualPrinter printer;
    printer.control("remaining 4000000000");
    zylemu::SeqpacketClient link;
    if (!link.connect(printer.socketPath())) {
        state.SkipWithError("cannot connect to the virtual printer");
        return;
    }
    const std::vector<uint8_t> page = testPage();
    uint8_t job = 0;
    for (auto _ : state) {
        job = uint8_t(job % 255 + 1);
        const zylemu::RawPageResult sent = zylemu::printRawPage(link, job, kWidth, kHeight, page, kBlock);
        if (sent.outcome == zylemu::RawPageOutcome::Refused) {
            state.SkipWithError("print command refused");
            break;
        }
        if (sent.outcome != zylemu::RawPageOutcome::Done) {
            state.SkipWithError("no status after the page");
            break;
        }
        settle(state, printer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_PageStraightToSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PageThroughZylusbWrite(benchmark::State &state)
{
    zyltest::VirtualPrinter printer;
    printer.control("remaining 4000000000");
    if (!openForPages(state, printer)) return;
    const std::vector<uint8_t> page = testPage();
    for (auto _ : state) {
        if (!printPage(page)) {
            state.SkipWithError("the page failed");
            break;
        }
        settle(state, printer);
    }
    zylusb_close();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_PageThroughZylusbWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- colour-managed pages ---------------------------------------------------------

struct Profiles {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "zyl-page-bench-icc";
    std::string srgb, wide;
    Profiles()
    {
        std::filesystem::create_directories(dir);
        srgb = zyl::test::writeSrgbProfile(dir.string());
        wide = zyl::test::writeWideRgbProfile(dir.string());
    }
};
const Profiles &profiles()
{
    static const Profiles p;
    return p;
}

void BM_ColourManagedPageLcmsPlusSocket(benchmark::State &state)
{
    zyltest::VirtualPrinter printer;
    printer.control("remaining 4000000000");
    zylemu::SeqpacketClient link;
    if (!link.connect(printer.socketPath())) {
        state.SkipWithError("cannot connect to the virtual printer");
        return;
    }
    cmsHPROFILE in = cmsOpenProfileFromFile(profiles().srgb.c_str(), "r");
    cmsHPROFILE out = cmsOpenProfileFromFile(profiles().wide.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const std::vector<uint8_t> page = testPage();
    std::vector<uint8_t> matched(page.size());
    uint8_t job = 0;
    for (auto _ : state) {
        cmsDoTransform(t, page.data(), matched.data(), uint32_t(size_t(kWidth) * kHeight));
        job = uint8_t(job % 255 + 1);
        const zylemu::RawPageResult sent = zylemu::printRawPage(link, job, kWidth, kHeight, matched, kBlock);
        if (sent.outcome != zylemu::RawPageOutcome::Done) {
            state.SkipWithError("the page failed");
            break;
        }
        settle(state, printer);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_ColourManagedPageLcmsPlusSocket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourManagedPageThroughZylusb(benchmark::State &state)
{
    zyltest::VirtualPrinter printer;
    printer.control("remaining 4000000000");
    const auto colour = [](uint16_t *code) {
        return zylusb_setIcctable(profiles().srgb.c_str(), profiles().wide.c_str(), 0, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, code) != 0;
    };
    if (!openForPages(state, printer, colour)) return;
    const std::vector<uint8_t> page = testPage();
    // The colour library samples its grid once a world has converted about
    // a page (on its own thread); a kiosk prints pages in a row, so the
    // timed pages are the ones after that.
    if (!printPage(page)) {
        state.SkipWithError("the first page failed");
        zylusb_close();
        return;
    }
    printer.waitForPages(1, std::chrono::seconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (auto _ : state) {
        if (!printPage(page)) {
            state.SkipWithError("the page failed");
            break;
        }
        settle(state, printer);
    }
    zylusb_close();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}
BENCHMARK(BM_ColourManagedPageThroughZylusb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
