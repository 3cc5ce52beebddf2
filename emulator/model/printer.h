#pragma once
// The printer model: everything the ZYL-R7310 does on its side of the USB
// protocol, without any I/O. The daemon feeds it the messages of each
// connection and the passing time; the model answers with the messages to
// send back and reports what to save. Not thread-safe: one thread drives it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "page_output.h"
#include "printer_state.h"
#include "protocol.h"

namespace zylemu {

using Millis = int64_t;  // a monotonic clock in milliseconds
using ConnectionId = uint64_t;

struct Outgoing {
    ConnectionId connection;
    Bytes bytes;
    Millis due;  // send no earlier than this
};

struct PrinterConfig {
    std::string serial = "ZV000001";
    Millis printMs = 0;  // per copy
    Millis flashMs = 0;  // flash rewrite after a firmware download
    Millis diagMs = 0;   // one self-diagnosis run
    Millis dataTimeoutMs = 5000;
};

struct PrinterStats {
    std::array<uint64_t, kCommandCount> commands{};
    uint64_t pages = 0;
    uint64_t interleaved = 0;
    uint64_t protocolErrors = 0;
    uint64_t droppedPhases = 0;
    uint64_t ledFlashes = 0;
    uint64_t downloads = 0;  // firmware data phases completed
};

// Fault injections of the control channel; each one-shot flag is used up by
// the next response it applies to.
struct Faults {
    bool hang = false;                            // next command: not executed, no answer
    Millis delayMs = 0;                           // every answer waits this long
    bool shortReply = false;                      // next response one byte short
    size_t oversize = 0;                          // next response padded to this size
    std::optional<std::array<uint8_t, 3>> reply;  // next command: this error reply
    bool badBlock = false;                        // next tone-curve or log block: length byte + 1
    bool empty = false;                           // next response: zero-length message
};

enum class Condition { Ready, Error, Init, Busy };

struct SlotView {
    uint8_t job = 0;
    uint8_t state = 0;  // 0 free, 1 receiving, 2 printing
    uint16_t copies = 0;
    uint16_t copiesRemaining = 0;
};

class Printer {
public:
    Printer(PrinterConfig config, PrinterState state, PageSink &sink);

    ConnectionId connect(Millis now);
    // The peer went away; a data phase it had open is dropped.
    void disconnect(ConnectionId id, Millis now);
    // One message (one USB transfer) from a connection.
    void receive(ConnectionId id, const uint8_t *data, size_t size, Millis now, std::vector<Outgoing> &out);
    // A zero-length or oversized message that cannot be a command or data.
    void receiveMalformed(ConnectionId id, Millis now);
    // Lets time pass: print and flash timers, diagnosis, data-phase time-outs.
    void tick(Millis now);
    // When tick() next has something to do, or nullopt.
    std::optional<Millis> nextDeadline() const;

    // Persistent state and whether it changed since the last call.
    const PrinterState &state() const { return m_state; }
    bool takeStateChanged();

    // Control-channel operations.
    void setReady();
    void setError(uint8_t category, uint8_t detail);
    void setInit(uint8_t n);    // 1..7
    void setBusy(char letter);  // 'a'..'m'
    bool setMedia(const std::string &name);
    void setRemaining(uint32_t n);
    Faults &faults() { return m_faults; }
    // Sends TEXT and a zero byte as debug-log blocks on the most recently
    // active connection; false when there is none.
    bool sendDebugLog(const std::string &text, Millis now, std::vector<Outgoing> &out);
    void disconnectAll(Millis now);

    const PrinterStats &stats() const { return m_stats; }
    std::array<SlotView, 2> slots(Millis now) const;
    Condition condition() const { return m_condition; }
    uint8_t stateByte() const;
    std::pair<uint8_t, uint8_t> errorCode() const { return {m_errorCategory, m_errorDetail}; }
    size_t connectionCount() const { return m_connections.size(); }
    // True while the connection has a page or data phase open: its next
    // message is data, not a command.
    bool phaseOpen(ConnectionId id) const;
    const PrinterConfig &config() const { return m_config; }

private:
    enum class PhaseKind { None, Page, Firmware, UsbFirmware, ToneData };

    struct Phase {
        PhaseKind kind = PhaseKind::None;
        uint32_t expected = 0;
        uint32_t received = 0;
        bool cancelled = false;  // the job was cancelled: swallow silently
        int slot = -1;           // page: the job slot
        uint8_t target = 0;      // firmware: Update target; tone curve: 1 or 2
        Bytes data;              // page or tone-curve bytes
        Bytes head, tail;        // firmware: first and last 64 bytes
        Millis lastActivity = 0;
    };

    struct Connection {
        Phase phase;
        std::optional<std::pair<uint8_t, uint8_t>> permission;  // address, size
    };

    struct Slot {
        uint8_t job = 0;
        uint8_t state = 0;
        uint16_t copies = 0;
        Millis printStart = 0;
        Millis printEnd = 0;
        // Page parameters, kept until the page is handed to the sink.
        uint16_t width = 0, height = 0;
        uint8_t mediaCode = 0, printMode = 0, cutMode = 0;
    };

    struct Context {
        ConnectionId id;
        Connection &connection;
        const uint8_t *params;
        size_t length;
        Millis now;
        std::vector<Outgoing> &out;
        Bytes reply;                // the one response
        std::vector<Bytes> blocks;  // tone-curve blocks that follow it
    };

    using Handler = void (Printer::*)(Context &);
#define ZYL_COMMAND(name, number, group, label, length) void on##name(Context &c);
#include "commands.def"
#undef ZYL_COMMAND
    static const std::array<Handler, kCommandCount> kHandlers;

    void handleCommand(ConnectionId id, Connection &conn, const uint8_t *data, size_t size, Millis now,
                       std::vector<Outgoing> &out);
    void handleData(ConnectionId id, Connection &conn, const uint8_t *data, size_t size, Millis now);
    void finishPhase(ConnectionId id, Connection &conn, Millis now);
    void dropPhase(Connection &conn);
    void freeSlot(int slot);
    void cancelSlot(int slot);
    bool otherPhaseOpen(ConnectionId id) const;
    void emit(ConnectionId id, Bytes bytes, Millis now, std::vector<Outgoing> &out);
    void appendErrorLog(uint8_t category, uint8_t detail);

    Bytes normal(const uint8_t *payload = nullptr, size_t size = 0) const;
    Bytes normal(const Bytes &payload) const
    {
        return normal(payload.data(), payload.size());
    }
    bool readyForWork(Context &c);  // false: c.reply holds the refusal
    void changed()
    {
        m_stateChanged = true;
    }

    PrinterConfig m_config;
    PrinterState m_state;
    PageSink &m_sink;
    std::map<ConnectionId, Connection> m_connections;
    ConnectionId m_nextConnection = 1;
    ConnectionId m_lastActive = 0;
    std::array<Slot, 2> m_slots{};
    Condition m_condition = Condition::Ready;
    uint8_t m_conditionByte = 0;  // init or busy state byte
    uint8_t m_errorCategory = 0, m_errorDetail = 0;
    Millis m_flashUntil = -1;
    Millis m_diagnosisUntil = -1;
    std::array<uint8_t, kDiagnosisResultSize> m_diagnosis{};
    Faults m_faults;
    PrinterStats m_stats;
    bool m_stateChanged = false;
};

}  // namespace zylemu
