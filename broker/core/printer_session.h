#pragma once
// Serves one printer as a device socket: `<dir>/<vid>-<pid>-<serial>.sock`
// (SOCK_SEQPACKET), one connection per opened device handle, one message per
// bulk transfer in either direction.
//
// The socket appears only once the printer is ready (bound under a hidden
// temporary name, then renamed) and disappears when the printer goes or the
// session stops. Two threads: the socket thread accepts, reads clients and
// sends each message as one OUT transfer; the IN thread keeps an IN transfer
// waiting and hands each one to the socket thread, which passes it to the
// connection whose command waits for it (the one that sent last).
//
// Order across connections: the SDK holds the printer's named mutex across
// an exchange and a whole page, so at most one connection speaks at a time.
// Before a message of another connection goes out, whatever the previous
// speaker has already queued goes out first: a process that let go of the
// printer right after its last data message never sees a command of another
// process land inside its data phase.
//
// A client that goes away in the middle of a data phase (killed during a
// page) would leave the printer taking the next client's commands as data.
// The session follows the phases (DataPhaseTracker) and, before anything
// else reaches the printer, completes an abandoned page itself: the missing
// bytes as white, then the Cancel Print Job Command for its job. Firmware
// and tone-curve data are never made up (they would be written into the
// printer): for those the printer gets the printer class's SOFT_RESET.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "bulk_pipe.h"
#include "data_phase.h"

namespace zylbroker {

struct SessionConfig {
    std::string directory;          // the device directory
    std::string socketName;         // `<vid>-<pid>-<serial>.sock`
    std::string serial;             // for log lines
    int transferTimeoutMs = 5000;   // one OUT transfer
    int readWaitMs = 200;           // one IN transfer waits this long before the next
    size_t inCapacity = 64 * 1024;  // largest IN transfer taken
};

class PrinterSession {
public:
    PrinterSession(BulkPipe &pipe, SessionConfig config);
    ~PrinterSession();  // stop()
    PrinterSession(const PrinterSession &) = delete;
    PrinterSession &operator=(const PrinterSession &) = delete;

    // Creates the socket and starts serving; false and a reason on failure.
    bool start(std::string *error);
    // Removes the socket, closes every connection, waits for both threads.
    void stop();
    // True once the printer has vanished (a transfer reported no device);
    // the socket is gone and every connection is closed by then.
    bool vanished() const { return m_vanished; }
    std::string socketPath() const;
    // Connections currently open.
    size_t connectionCount() const { return m_connectionCount; }

private:
    enum class InKind { Data, Fault, Vanished };
    struct InEvent {
        InKind kind;
        std::vector<uint8_t> bytes;
        std::string reason;
    };
    struct Connection {
        uint64_t id = 0;
        std::deque<std::vector<uint8_t>> pending;  // IN messages the client has not taken yet
        bool watchingOut = false;
    };

    void socketLoop();
    void inLoop();
    void accept();
    void readConnection(int fd);
    // Largest client message: far above the SDK's largest write.
    static constexpr size_t kMessageBuffer = 256 * 1024;
    static constexpr size_t kBatch = 8;
    struct Batch {
        Batch();
        std::unique_ptr<uint8_t[]> bytes;  // kBatch messages of kMessageBuffer bytes
        iovec iov[kBatch];
        mmsghdr headers[kBatch];
    };

    // Reads the messages a connection has queued (up to a batch) and
    // forwards them in order: false when no more may follow now or the
    // connection closed.
    bool receiveBatch(int fd, bool draining);
    void drainSpeaker();
    // Before a message of `fd` goes out: the end of a connection that has a
    // phase open and hung up is read first.
    void settleGoneOwner(int fd);
    bool forward(int fd, const uint8_t *data, size_t size);
    void takeInEvents();
    void handleInEvent(InEvent &event);
    void deliver(std::vector<uint8_t> bytes);
    // A phase announced or open by a connection that is gone: waits for the
    // printer's answer to the announcement, then completes or resets.
    void settleAbandoned();
    void finishAbandoned(DataPhaseTracker::Phase phase);  // a copy: the tracker changes under it
    // The next IN event taken directly (the socket thread waits for it):
    // true with an answer's bytes; false after `timeoutMs`, a fault or the
    // printer's going.
    bool awaitAnswer(int timeoutMs, std::vector<uint8_t> &answer);
    bool answerQueued();
    // Answers already in that nobody waits for.
    void dropQueuedAnswers();
    bool alive(uint64_t connection) const;
    void flush(int fd);
    void closeConnection(int fd, const char *why);
    void vanish(const char *why);
    void removeSocket();
    void wake();
    void watch(int fd, uint32_t events, bool modify);

    BulkPipe &m_pipe;
    SessionConfig m_config;
    std::string m_path;
    uint64_t m_inode = 0;
    int m_listen = -1, m_epoll = -1, m_wake = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_vanished{false};
    std::atomic<size_t> m_connectionCount{0};
    std::thread m_socketThread, m_inThread;

    // Socket thread only.
    std::map<int, Connection> m_connections;
    uint64_t m_nextId = 1;
    int m_speaker = -1;  // the connection that sent last; IN transfers go to it
    Batch m_batch, m_drainBatch;

    DataPhaseTracker m_phases;
    bool m_settling = false;

    std::mutex m_inMutex;
    std::condition_variable m_inReady;
    std::deque<InEvent> m_inEvents;
};

}  // namespace zylbroker
