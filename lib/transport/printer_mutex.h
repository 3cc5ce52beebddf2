#pragma once
// The selected printer's named mutex, shared by every process on the machine:
// doWaitObject waits for it at most 500 ms, and PrinterMutexHold releases
// what a successful wait took, exactly once, on every path.

#include <cstdint>

#include "transport/link_state.h"
#include "platform/platform.h"

namespace zyl {

inline constexpr int32_t kPrinterMutexWaitMs = 500;

// Waits for the mutex of the printer selected in state. Returns 1 with code 0
// and the mutex in *rMutex when it was obtained; else 0 with 2000 (no printer
// selected, or its entry is gone), 1500 (held elsewhere for 500 ms, or left
// abandoned by an owner that ended: that ownership is handed back at once so
// the mutex never stays held) or 2504 (the wait failed otherwise).
int doWaitObject(const LinkState &state, platform::NamedMutex **rMutex, uint16_t *rResult);

// Runs doWaitObject on construction; releases the mutex on destruction when
// the wait succeeded.
class PrinterMutexHold {
public:
    explicit PrinterMutexHold(const LinkState &state) { m_ok = doWaitObject(state, &m_mutex, &m_code); }
    ~PrinterMutexHold()
    {
        if (m_ok) platform::releaseNamedMutex(m_mutex);
    }
    PrinterMutexHold(const PrinterMutexHold &) = delete;
    PrinterMutexHold &operator=(const PrinterMutexHold &) = delete;

    bool acquired() const { return m_ok != 0; }
    uint16_t code() const { return m_code; }

private:
    platform::NamedMutex *m_mutex = nullptr;
    uint16_t m_code = 0;
    int m_ok = 0;
};

}  // namespace zyl
