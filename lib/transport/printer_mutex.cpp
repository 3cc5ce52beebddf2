/*
 * Takes the named mutex of the printer selected in a LinkState, as recorded in the process-wide
 * printer table, and turns the platform's wait outcome into a result code. The mutex is handed out
 * only after an Acquired wait; the caller then owns it and must release it, which PrinterMutexHold
 * does.
 */
#include "transport/printer_mutex.h"

#include "transport/printer_table.h"
#include "transport/result.h"
#include "log/log.h"
#include "transport/response_decode.h"

namespace zyl {

int doWaitObject(const LinkState &state, platform::NamedMutex **rMutex, uint16_t *rResult)
{
    writeLogLine(kLogPlain, "Start...doWaitObject", 0, 0);
    uint16_t code = ZYLUSB_NOT_RECOGNIZED;
    platform::NamedMutex *mutex = nullptr;
    const uint8_t id = state.m_bySelectPrinter;
    // An out-of-range id, a closed entry or a missing mutex skips the wait and keeps
    // ZYLUSB_NOT_RECOGNIZED.
    if (id < kMaxPrinters && printerTable().entries[id].deviceHandle != -1 &&
        printerTable().entries[id].mutex != nullptr) {
        mutex = printerTable().entries[id].mutex;
        switch (platform::waitNamedMutex(mutex, kPrinterMutexWaitMs)) {
        case platform::WaitOutcome::Acquired:
            code = ZYLUSB_SUCCESS;
            break;
        case platform::WaitOutcome::Abandoned:
            // The wait made this thread the owner of a mutex whose previous
            // owner died; hand it back so that it does not stay held.
            platform::releaseNamedMutex(mutex);
            code = ZYLUSB_USED_BY_ANOTHER_PROCESS;
            break;
        case platform::WaitOutcome::TimedOut:
            code = ZYLUSB_USED_BY_ANOTHER_PROCESS;
            break;
        case platform::WaitOutcome::Failed:
            code = ZYLUSB_UNDEFINED_ERROR;
            break;
        }
    }
    writeLogLine(kLogResult, "End...doWaitObject", 0, code);
    setResult(rResult, code);
    if (code != ZYLUSB_SUCCESS) return 0;
    // On failure *rMutex is left as it was, so a PrinterMutexHold keeps its null pointer.
    if (rMutex != nullptr) *rMutex = mutex;
    return 1;
}

}  // namespace zyl
