#pragma once
// The daemon's event loop: the device socket (one SOCK_SEQPACKET connection
// per opened device handle), optionally the same device on a loopback TCP
// port (one connection per opened device handle, each message framed with
// its length), the control socket, signals and the printer model's timers,
// all on one thread with epoll.
//
// Order across connections follows the host: before a command is served,
// data that other connections already queued for their open phases is taken
// in, so a command sent after another process finished its data phase never
// lands inside that phase, whichever connection the loop looks at first.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "frame_decoder.h"
#include "printer.h"

namespace zylemu {

class Server {
public:
    // tcpPort: -1 for none, 0 for any free port of 127.0.0.1.
    Server(Printer &printer, std::string devicePath, std::string controlPath, std::string statePath, int tcpPort = -1);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Blocks the stop signals in the calling thread (and the threads it
    // starts later); call before any thread exists.
    static void blockSignals();
    // Creates both sockets; false and a reason when that fails.
    bool open(std::string *error);
    // Runs until SIGTERM, SIGINT or `quit`; then removes the sockets.
    int run();
    // The TCP port served once open() succeeded, or -1.
    int tcpPort() const { return m_tcpPort; }

private:
    struct DeviceConnection {
        ConnectionId id = 0;
        std::deque<Outgoing> pending;
        bool waitingToWrite = false;
        uint32_t watched = 0;  // epoll events currently asked for
        // TCP connections only: the length-prefixed stream, and how much of
        // the front answer's frame is already sent.
        std::unique_ptr<zylframe::FrameDecoder> frames;
        size_t sentOfFront = 0;
    };
    struct ControlConnection {
        std::string input;
        std::string output;
    };

    bool listenDevice(std::string *error);
    bool listenTcp(std::string *error);
    void closeDevice();
    void acceptDevice(int listener);
    void acceptControl();
    void readDevice(int fd);
    // Reads and handles one message of a device connection: its size, or -1
    // when there was none (nothing waiting, or the connection is gone).
    // `draining`: read while another connection's command waits for it.
    ssize_t receiveOne(int fd, bool draining);
    // The next message of a TCP connection into `buffer`: its size, -1 when
    // no whole message is there yet; -2 when the connection is closed.
    ssize_t receiveFramed(int fd, DeviceConnection &conn, std::vector<uint8_t> &buffer);
    // Sends what is due of one connection's front answer; false while the
    // socket takes no more.
    bool sendFront(int fd, DeviceConnection &conn);
    // TCP connections holding a whole message that epoll will not report.
    std::vector<int> framedReady() const;
    // Before a command of `commandFd` is served: the data phases of other
    // connections take in the messages they have already queued.
    void consumeQueuedData(int commandFd);
    void readControl(int fd);
    void flushControl(int fd);
    void closeConnection(int fd);
    void closeControl(int fd);
    void queue(std::vector<Outgoing> &out);
    void flush(int fd);
    void updateWatch(int fd, DeviceConnection &conn);
    void flushAll();
    void saveState(bool force = false);
    void watch(int fd, uint32_t events, bool modify = false);
    int64_t now() const;
    int timeoutMs();

    Printer &m_printer;
    std::string m_devicePath, m_controlPath, m_statePath;
    int m_epoll = -1;
    int m_deviceListen = -1;
    int m_tcpListen = -1;
    int m_tcpPort = -1;
    int m_controlListen = -1;
    int m_signals = -1;
    bool m_stop = false;
    std::map<int, DeviceConnection> m_devices;
    std::map<ConnectionId, int> m_fdOf;
    std::map<int, ControlConnection> m_controls;
    std::vector<uint8_t> m_commandBuffer, m_dataBuffer, m_streamChunk;
};

}  // namespace zylemu
