// How fast the virtual printer takes in a page: an 1844 x 1240 page sent in
// 4096-byte messages (as the SDK streams it), finished by a Get Status whose
// answer proves every byte was received (the PNG is encoded while the timer is
// paused). Beside it, the same messages into a plain SEQPACKET sink in the
// same run, the ceiling the machine allows.
// Rates are bytes per second; usb2_ratio compares with USB 2.0's 60 MB/s.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "raw_page.h"
#include "seqpacket_client.h"
#include "sink_reference.h"
#include "virtual_printer.h"

namespace {

constexpr uint16_t kWidth = 1844, kHeight = 1240;
constexpr size_t kPageBytes = size_t(kWidth) * 3 * kHeight;
constexpr size_t kPiece = 4096;
constexpr double kUsb2BytesPerSecond = 60e6;

std::vector<uint8_t> testPage()
{
    // A smooth gradient: compresses well, so the written pages stay small.
    std::vector<uint8_t> page(kPageBytes);
    for (size_t y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < size_t(kWidth) * 3; ++x) page[y * kWidth * 3 + x] = uint8_t((x / 3 + y) & 0xFF);
    return page;
}

void report(benchmark::State &state)
{
    double bytes = double(state.iterations()) * double(kPageBytes);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["usb2_ratio"] = benchmark::Counter(bytes / kUsb2BytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_PageIntoVirtualPrinter(benchmark::State &state)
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
    size_t written = 0;  // pages in the page directory
    for (auto _ : state) {
        job = uint8_t(job % 255 + 1);
        const zylemu::RawPageResult sent = zylemu::printRawPage(link, job, kWidth, kHeight, page, kPiece);
        if (sent.outcome == zylemu::RawPageOutcome::Refused) {
            state.SkipWithError("print command refused");
            break;
        }
        if (sent.outcome != zylemu::RawPageOutcome::Done || sent.status->size() != 51) {
            state.SkipWithError("no status after the page");
            break;
        }
        // The page's PNG is encoded outside the timed part: this measures
        // receiving, and pages do not pile up behind the encoder.
        state.PauseTiming();
        ++written;
        if (printer.waitForPages(written, std::chrono::seconds(60)).size() < written) {
            state.SkipWithError("page not written");
            break;
        }
        if (written == 32) {  // keep the page directory small on long runs
            std::error_code ec;
            for (const auto &entry : std::filesystem::directory_iterator(printer.outDir(), ec))
                std::filesystem::remove(entry.path(), ec);
            written = 0;
        }
        state.ResumeTiming();
    }
    report(state);
}

// Reference: the same messages into a thread that only receives them.
void BM_PageIntoPlainSocketSink(benchmark::State &state)
{
    zylbench::pageIntoPlainSocketSink(state, testPage(), kPiece);
    report(state);
}

BENCHMARK(BM_PageIntoPlainSocketSink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageIntoVirtualPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
