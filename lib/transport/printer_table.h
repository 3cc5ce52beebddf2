#pragma once
// The process-wide printer table: up to 128 printers indexed by the device
// handle the device-access library gave them. Shared by every printer object;
// written only under the global lock.

#include <cstdint>

#include "platform/platform.h"
#include "transport/result.h"
#include <zylusb.h>

namespace zyl {

inline constexpr int kMaxPrinters = ZYLUSB_MAX_PRINTERS;

struct PrinterEntry {
    int32_t deviceHandle = -1;              // equal to the entry's index; -1: no printer
    platform::NamedMutex *mutex = nullptr;  // the printer's named mutex; null: none
    uint32_t kind = 0;                      // vendor id x 65536 + product id
    uint8_t serialNo[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t label[23] = {};
    intptr_t writePipe = -1;
    intptr_t readPipe = -1;
};

struct PrinterTable {
    PrinterEntry entries[kMaxPrinters];
    int32_t ready = 0;  // 1 after the first successful listing; 0 again when all printers are closed

    // Resets every entry (handles, mutex, pipes, kind, label) with this serial-number fill.
    // Mutex handles still held are closed (forgotten), never leaked.
    void reset(uint8_t serialFill);
};

PrinterTable &printerTable();

}  // namespace zyl
