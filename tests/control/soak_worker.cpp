// Test helper: one process of the soak test. Opens the SDK, selects the
// printer given, and polls its status, cancels all its jobs and writes tone
// curve 1 (every byte 0x40 + printer id) for the given number of seconds.
// Exits 0 when every call returned a code of the allowed set, 3 otherwise
// (printing the first stray code).

#include <zylusb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: control_soak_worker <seconds> <printer id>\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const uint32_t id = static_cast<uint32_t>(std::atoi(argv[2]));
    uint16_t code = 0;
    if (!zylusb_open(&code)) {
        std::fprintf(stderr, "open failed: %d\n", code);
        return 1;
    }
    if (zylusb_selectPrinter(id, &code) != id) {
        std::fprintf(stderr, "select failed: %d\n", code);
        zylusb_close();
        return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long calls = 0;
    int rc = 0;
    const std::vector<uint8_t> curve(1536, static_cast<uint8_t>(0x40 + id));
    long curvesWritten = 0;
    while (std::chrono::steady_clock::now() < end && rc == 0) {
        static const char *const names[] = {"status", "cancelCopies", "setPrinterToneCurve"};
        for (int step = 0; step < 3 && rc == 0; ++step) {
            code = 0xFFFF;
            if (step == 0)
                zylusb_status(&code);
            else if (step == 1)
                zylusb_cancelCopies(0xFFFF, &code);
            else
                curvesWritten += zylusb_setPrinterToneCurve(1, curve.data(), &code) == 1 ? 1 : 0;
            ++calls;
            if (code != 0 && code != 1500 && code != 2100) {
                std::fprintf(stderr, "stray code %d from %s\n", code, names[step]);
                rc = 3;
            }
        }
    }
    zylusb_close();
    std::printf("calls=%ld curves=%ld\n", calls, curvesWritten);
    return rc;
}
