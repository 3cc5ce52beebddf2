#include "transport/printer_mutex.h"

#include "frame/printer_table.h"
#include "frame/zylusb.h"
#include "log/log.h"
#include "transport/response_decode.h"

namespace zyl {

int doWaitObject(const DeviceState &state, platform::NamedMutex **rMutex, uint16_t *rResult) {
    writeLogLine(kLogPlain, "Start...doWaitObject", 0, 0);
    uint16_t code = kCodeNotRecognized;
    platform::NamedMutex *mutex = nullptr;
    const uint8_t id = state.m_bySelectPrinter;
    if (id < kMaxPrinters && printerTable().entries[id].deviceHandle != -1 &&
        printerTable().entries[id].mutex != nullptr) {
        mutex = printerTable().entries[id].mutex;
        switch (platform::waitNamedMutex(mutex, kPrinterMutexWaitMs)) {
        case platform::WaitOutcome::Acquired:
            code = kCodeOk;
            break;
        case platform::WaitOutcome::Abandoned:
            // The wait made this thread the owner of a mutex whose previous
            // owner died; hand it back so that it does not stay held.
            platform::releaseNamedMutex(mutex);
            code = kCodeUsedByAnotherProcess;
            break;
        case platform::WaitOutcome::TimedOut:
            code = kCodeUsedByAnotherProcess;
            break;
        case platform::WaitOutcome::Failed:
            code = kCodeUndefined;
            break;
        }
    }
    writeLogLine(kLogResult, "End...doWaitObject", 0, code);
    if (rResult != nullptr) *rResult = code;
    if (code != kCodeOk) return 0;
    if (rMutex != nullptr) *rMutex = mutex;
    return 1;
}

}  // namespace zyl
