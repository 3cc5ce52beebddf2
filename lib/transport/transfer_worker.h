#pragma once
// TransferWorker: the long-lived worker of one transfer direction of a
// printer object, with the transfer record it alone works on.
//
// A worker transfer first runs on the caller's own thread for at most
// kCallerWaitMs: a printer's usual answer comes well within that, and then
// the exchange costs no thread handoff. A transfer still waiting by then is
// handed to the worker, and the caller waits for it for the rest of its
// time-out. A transfer that overruns the time-out is abandoned: its cancel
// signal is raised and the worker is dropped together with its record, so
// the late worker never touches a later transfer; the next transfer makes a
// fresh worker with a fresh record.
//
// Transfer: default-constructible, with a `platform::CancelToken cancel`, a
// `void run()` that performs one transfer with that token, and a
// `bool runFor(int ms)` that performs it waiting at most ms and returns
// false, having transferred nothing, when the pipe was not ready by then.

#include <cstdint>
#include <exception>
#include <memory>

#include "platform/platform.h"

namespace zyl {

// How long a worker transfer waits on the caller's thread before the handoff.
constexpr uint32_t kCallerWaitMs = 20;

template <class Transfer>
class TransferWorker {
public:
    TransferWorker() { renew(); }

    // A worker for an object, or null when memory is short.
    static std::shared_ptr<TransferWorker> make()
    {
        try {
            return std::make_shared<TransferWorker>();
        } catch (const std::exception &) {
            return nullptr;
        }
    }

    // The record of the next transfer, made together with a worker when there
    // is none; null when no worker could be made.
    Transfer *prepare()
    {
        renew();
        return m_worker ? m_transfer.get() : nullptr;
    }
    // Performs the prepared transfer within timeoutMs: on the calling thread
    // when it completes within kCallerWaitMs, else on the worker (see wait).
    platform::ThreadWait transfer(uint32_t timeoutMs)
    {
        if (!m_worker) return platform::ThreadWait::Failed;
        const uint32_t first = timeoutMs < kCallerWaitMs ? timeoutMs : kCallerWaitMs;
        if (m_transfer->runFor(static_cast<int>(first))) return platform::ThreadWait::Ended;
        if (!m_worker->run()) return platform::ThreadWait::Failed;
        return wait(timeoutMs - first);
    }
    // A number identifying the worker for the diagnostic log (0: none).
    int32_t handleValue() const { return m_worker ? m_worker->handleValue() : 0; }

private:
    // Waits for the transfer handed over. On TimedOut the worker is cancelled
    // and abandoned; the record may then no longer be read.
    platform::ThreadWait wait(uint32_t timeoutMs)
    {
        const platform::ThreadWait outcome = m_worker ? m_worker->waitFor(timeoutMs) : platform::ThreadWait::Failed;
        if (outcome == platform::ThreadWait::TimedOut) {
            m_transfer->cancel.signal();
            m_worker.reset();  // the thread keeps the record until its transfer returns
            m_transfer.reset();
        }
        return outcome;
    }

    void renew()
    {
        if (m_worker) return;
        try {
            auto transfer = std::make_shared<Transfer>();
            if (!transfer->cancel.valid()) return;
            auto worker = std::make_unique<platform::Worker>([transfer] { transfer->run(); });
            if (!worker->started()) return;
            m_transfer = std::move(transfer);
            m_worker = std::move(worker);
        } catch (const std::exception &) {
            // Out of memory: no worker now; the next transfer tries again.
        }
    }

    std::shared_ptr<Transfer> m_transfer;
    std::unique_ptr<platform::Worker> m_worker;
};

}  // namespace zyl
