// The process-wide printer table.

#include "transport/printer_table.h"

#include <cstring>

namespace zyl {

void PrinterTable::reset(uint8_t serialFill)
{
    for (auto &e : entries) {
        // Closed here because the assignment below drops the only pointer to it.
        if (e.mutex != nullptr) platform::closeNamedMutex(e.mutex);
        e = PrinterEntry{};
        std::memset(e.serialNo, serialFill, sizeof e.serialNo);
    }
}

PrinterTable &printerTable()
{
    // Made once and never deleted, so the table outlives static destruction.
    static PrinterTable *table = new PrinterTable;
    return *table;
}

}  // namespace zyl
