#pragma once
// The two named pipes of one served printer, <base>-out (host to printer)
// and <base>-in (printer to host): message mode, a new instance for every
// client, local clients only. Each connected instance first delivers the
// client's pairing token (pipe_pairing.h); an -out and an -in instance with
// the same token are one opened device, relayed to one TCP connection of
// the printer. A half whose other half does not come within the pairing
// time-out is dropped.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pipe_pairing.h"

namespace zylbridge {

class PipeServer {
public:
    PipeServer(std::wstring pipeBase, int port);
    ~PipeServer();
    PipeServer(const PipeServer &) = delete;
    PipeServer &operator=(const PipeServer &) = delete;

    // Creates the first instance of each pipe (they exist when it returns)
    // and starts accepting; false and a reason when a pipe cannot be made.
    bool start(std::string *error);
    // Disconnects every client and ends every thread.
    void stop();

private:
    enum Direction { Out = 0, In = 1 };
    HANDLE createInstance(Direction direction, bool first) const;
    void listen(Direction direction, HANDLE instance);
    void handshake(Direction direction, HANDLE pipe);
    void spawn(std::function<void()> work);

    std::wstring m_base;
    int m_port;
    HANDLE m_stop;
    std::thread m_listeners[2];

    struct Waiting {
        HANDLE pipe;
        HANDLE claimed;  // set when the other half takes this one
    };
    std::mutex m_pairingMutex;
    std::map<qorusb::pairing::Token, Waiting> m_waiting[2];

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::mutex m_workersMutex;
    std::list<Worker> m_workers;
};

}  // namespace zylbridge
