// A status round trip through the SDK (zylusb_status: mutex wait, worker
// write, worker read, decoding, log checks) beside the same Get Status
// request and response exchanged raw over a socket to the same virtual
// printer. The ratio shows what the library adds to the printer's own time.
// The argument is the printer's answer time in milliseconds: 0 is the
// virtual printer as fast as it goes, 1 a printer that needs a millisecond
// per answer, as a USB device's bulk turnaround and firmware do.

#include <benchmark/benchmark.h>
#include <zylusb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

#include "seqpacket_client.h"
#include "virtual_printer.h"

namespace {

zyltest::VirtualPrinter &printer()
{
    static std::unique_ptr<zyltest::VirtualPrinter> instance = [] {
        zyltest::VirtualPrinterOptions options;
        char serial[16];
        std::snprintf(serial, sizeof serial, "B%07d", static_cast<int>(::getpid() % 10000000));
        options.serial = serial;
        auto p = std::make_unique<zyltest::VirtualPrinter>(options);
        ::setenv("QORUSB_DEVICE_DIR", p->deviceDir().c_str(), 1);
        // No log directory: logging is off, as in production without c:\bin.
        ::setenv("ZYLUSB_LOG_DIR", (p->deviceDir() + "/no-log-dir").c_str(), 1);
        return p;
    }();
    return *instance;
}

bool setAnswerDelay(benchmark::State &state)
{
    const std::string answer = printer().control("delay " + std::to_string(state.range(0)));
    if (answer.rfind("ok", 0) != 0) {
        state.SkipWithError("the printer refused the answer delay");
        return false;
    }
    return true;
}

void BM_ZylusbStatus(benchmark::State &state)
{
    if (!setAnswerDelay(state)) return;
    uint16_t code = 0;
    if (!zylusb_open(&code)) {
        state.SkipWithError("zylusb_open failed");
        return;
    }
    for (auto _ : state) {
        if (!zylusb_status(&code)) {
            state.SkipWithError("zylusb_status failed");
            break;
        }
    }
    zylusb_close();
}
BENCHMARK(BM_ZylusbStatus)->ArgName("answer_ms")->Arg(0)->Arg(1)->UseRealTime();

void BM_RawStatusExchange(benchmark::State &state)
{
    if (!setAnswerDelay(state)) return;
    zylemu::SeqpacketClient client;
    if (!client.connect(printer().socketPath())) {
        state.SkipWithError("cannot connect to the printer");
        return;
    }
    const uint8_t getStatus[4] = {0x01, 0x00, 0x00, 0x00};
    for (auto _ : state) {
        if (!client.send(getStatus, sizeof getStatus)) {
            state.SkipWithError("send failed");
            break;
        }
        auto reply = client.receive(5000);
        if (!reply || reply->size() < 51) {
            state.SkipWithError("no status reply");
            break;
        }
        benchmark::DoNotOptimize(reply->data());
    }
}
BENCHMARK(BM_RawStatusExchange)->ArgName("answer_ms")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
