// Test helper: one SDK process of the two-process test. Selects the printer
// whose label is "ZYL-R7310 <serial>" and prints <pages> pages of the
// pattern given by <seed>, each followed by 20 status calls. A call that
// finds the printer held by the other process (1500 after its 500 ms wait)
// is tried again.
// Exits 0 when every page went out, 1 otherwise (printing the failed step).
// With <stop-after>, the first page stops once that many of its bytes were
// written (0: right after the page start): the worker prints "stopped" and
// waits to be killed, holding the printer in the middle of the page.
//
//     usb_sdk_worker <serial> <pages> <seed> [<stop-after>]

#include <unistd.h>
#include <zylusb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "worker_page.h"

namespace {

int failed(const char *step, uint16_t code)
{
    std::fprintf(stderr, "%s failed: code %u\n", step, unsigned(code));
    zylusb_close();
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: usb_sdk_worker <serial> <pages> <seed> [<stop-after>]\n");
        return 2;
    }
    const long stopAfter = argc == 5 ? std::atol(argv[4]) : -1;
    const std::string wanted = std::string("ZYL-R7310 ") + argv[1];
    const int pages = std::atoi(argv[2]);
    const std::vector<uint8_t> page = usbtest::workerPage(uint8_t(std::atoi(argv[3])));
    uint16_t code = 0;
    if (!zylusb_open(&code)) return failed("open", code);
    std::vector<uint8_t> labels(128 * 23);
    const uint16_t n = zylusb_listupPrinterLbl(labels.data());
    int index = -1;
    for (int k = 0; k < n; ++k)
        if (std::string(reinterpret_cast<char *>(labels.data() + 23 * k),
                        strnlen(reinterpret_cast<char *>(labels.data() + 23 * k), 23)) == wanted)
            index = k;
    if (index < 0 || !zylusb_selectPrinterLbl(labels.data() + 23 * index, &code) || code != 0)
        return failed("select", code);
    uint8_t list[101] = {};
    bool listed = false;
    for (int tries = 0; tries < 200 && !listed; ++tries) {
        uint32_t length = sizeof list;
        listed = zylusb_getPrinterInfo(0, list, &length) && list[0] != 0;
    }
    if (!listed) return failed("paper list", 0);
    for (int p = 0; p < pages; ++p) {
        uint32_t entryLength = 10;
        if (!zylusb_setPrinterInfo(0, list + 1, &entryLength, &code)) return failed("paper", code);
        if (!zylusb_imageformat(3, 3, 8, usbtest::kWorkerWidth, usbtest::kWorkerHeight, &code))
            return failed("imageformat", code);
        if (!zylusb_copies(1, &code)) return failed("copies", code);
        uint16_t pageId = 0;
        int started = 0;
        for (int tries = 0; tries < 200 && !started; ++tries) {
            started = zylusb_startpage(&pageId, &code);
            if (!started && code != 1500) return failed("startpage", code);
        }
        if (!started) return failed("startpage (printer never free)", code);
        const uint32_t perCall = usbtest::kWorkerBytesPerCall;
        for (size_t at = 0; at < page.size(); at += perCall) {
            if (p == 0 && stopAfter >= 0 && at >= size_t(stopAfter)) {
                std::printf("stopped\n");
                std::fflush(stdout);
                for (;;) ::pause();
            }
            uint32_t size = uint32_t(std::min<size_t>(perCall, page.size() - at));
            if (!zylusb_write(page.data() + at, &size, &code)) return failed("write", code);
        }
        if (!zylusb_endpage(&code)) return failed("endpage", code);
        for (int k = 0; k < 20; ++k) {
            bool statusOk = false;
            for (int tries = 0; tries < 200 && !statusOk; ++tries) {
                statusOk = zylusb_status(&code) && code == 0;
                if (!statusOk && code != 1500) return failed("status", code);
            }
            if (!statusOk) return failed("status (printer never free)", code);
        }
    }
    zylusb_close();
    return 0;
}
