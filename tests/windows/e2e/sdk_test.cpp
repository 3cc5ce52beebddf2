// A Windows program of the end-to-end tests that uses R7310usb.dll as an
// application does, and asks its harness (run_e2e.py) for actions with
// "CUE <action>" lines, each answered by "done" on standard input.
//
//   sdk_test watch   the printer is pulled (the bridge broadcasts
//                    WM_DEVICECHANGE); the SDK must deselect it
//   sdk_test hold    owns the printer's named mutex from page start to page
//                    end while a second process asks for the status
//   sdk_test probe   opens, prints "ready", then for every line on standard
//                    input prints "status <code>" of zylusb_status
//
// Exit code 0 when every step held, 1 otherwise.
#include <zylusb.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

bool cue(const char *action)
{
    std::printf("CUE %s\n", action);
    std::fflush(stdout);
    std::string answer;
    return static_cast<bool>(std::getline(std::cin, answer)) && answer == "done";
}

bool check(bool ok, const char *what, uint16_t code)
{
    std::printf("%s %s (code %u)\n", ok ? "ok:" : "FAILED:", what, static_cast<unsigned>(code));
    std::fflush(stdout);
    return ok;
}

bool openWithOnePrinter()
{
    uint16_t code = 0xFFFF;
    if (!check(zylusb_open(&code) == 1, "zylusb_open", code)) return false;
    uint8_t ids[128];
    const uint16_t count = zylusb_listupPrinter(ids);
    return check(count == 1, "one printer listed", count);
}

int watch()
{
    if (!openWithOnePrinter()) return 1;
    uint16_t code = 0xFFFF;
    bool ok = check(zylusb_selectPrinter(255, &code) == 0 && code == 0, "printer 0 selected", code);
    ok = ok && cue("bridge unplug");
    // Nothing is sent to the printer from here on: only the device-change
    // message can tell the SDK that it went away.
    const auto start = std::chrono::steady_clock::now();
    bool deselected = false;
    long elapsed = 0;
    while (ok && !deselected && elapsed < 5000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        deselected = zylusb_selectPrinter(255, &code) == 255 && code == 1008;
        elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }
    if (ok) std::printf("deselected after %ld ms\n", elapsed);
    ok = ok && check(deselected, "the pulled printer is deselected by the device watch", code);
    zylusb_close();
    return ok ? 0 : 1;
}

int hold()
{
    if (!openWithOnePrinter()) return 1;
    uint8_t list[101] = {};
    uint32_t length = sizeof list;
    uint16_t code = 0xFFFF;
    bool ok = check(zylusb_getPrinterInfo(0, list, &length) == 1 && list[0] >= 1, "paper list read", 0);
    uint32_t entryLength = 10;
    ok = ok && check(zylusb_setPrinterInfo(0, list + 1, &entryLength, &code) == 1, "paper selected", code);
    const uint32_t width = list[2] | (list[3] << 8), height = list[4] | (list[5] << 8);
    ok = ok && check(zylusb_imageformat(3, 3, 8, width, height, &code) == 1, "image format", code);
    ok = ok && check(zylusb_copies(1, &code) == 1, "copies", code);
    uint16_t pageId = 0;
    ok = ok && check(zylusb_startpage(&pageId, &code) == 1, "page started: the named mutex is owned", code);
    ok = ok && cue("probe busy");
    // The page is ended without its image: the SDK fills it with white.
    zylusb_endpage(&code);
    ok = ok && cue("probe free");
    zylusb_close();
    return ok ? 0 : 1;
}

int probe()
{
    uint16_t code = 0xFFFF;
    if (!check(zylusb_open(&code) == 1, "zylusb_open", code)) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        code = 0xFFFF;
        zylusb_status(&code);
        std::printf("status %u\n", static_cast<unsigned>(code));
        std::fflush(stdout);
    }
    zylusb_close();
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "watch") return watch();
    if (mode == "hold") return hold();
    if (mode == "probe") return probe();
    std::fprintf(stderr, "usage: sdk_test watch|hold|probe\n");
    return 2;
}
