#pragma once
// Follows the printer's data phases through the messages the broker passes
// on, so that the broker knows when a client that goes away leaves the
// printer expecting data.
//
// Over USB the printer has one stream for every process: once it has
// acknowledged a Print Command (Update, USB firmware download) it takes the
// next width x 3 x height (the announced length) bytes as data, whoever sends
// them. A client killed in the middle of a page therefore leaves the printer
// counting, and the next client's commands would be swallowed as page data.
// The tracker knows just enough of the protocol for this: the three commands
// that open a data phase, the first byte of their answer (1: accepted), and
// the byte count. Everything else passes unread.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zylbroker {

class DataPhaseTracker {
public:
    enum class Kind : uint8_t { Page, Firmware, ToneCurve };
    struct Phase {
        Kind kind = Kind::Page;
        uint32_t remaining = 0;  // bytes the printer still expects
        uint8_t job = 0;         // the page's job number (Page only)
        uint64_t owner = 0;      // the connection that opened it
    };

    // An OUT transfer of `connection` went to the printer.
    void sent(uint64_t connection, const uint8_t *data, size_t size);
    // An IN transfer came from the printer.
    void answered(const uint8_t *data, size_t size);
    // The phase a command announced whose answer has not come yet, if any.
    const std::optional<Phase> &announced() const { return m_awaiting; }
    // The phase open now, if any.
    const std::optional<Phase> &open() const { return m_open; }
    // Forget everything (the printer was reset, or its state is unknown).
    void reset();

private:
    std::optional<Phase> m_awaiting;  // announced, not yet acknowledged
    std::optional<Phase> m_open;
};

// The Cancel Print Job Command for `job`.
constexpr size_t kCancelCommandSize = 5;
void cancelCommand(uint8_t job, uint8_t (&packet)[kCancelCommandSize]);

}  // namespace zylbroker
