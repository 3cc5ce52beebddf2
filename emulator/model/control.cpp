/*
 * Parses one text line from the control socket and runs the matching command against the printer
 * model. runControl() splits the line into words, advances the printer's clock, then looks up the
 * first word in kControlCommands and passes a Request to that handler. Each handler checks its own
 * arguments and returns an "ok …" or "error …" answer, plus an action for unplug, replug and quit.
 * Most handlers only set a state or arm a fault flag on the printer. debuglog is the one command
 * that may add device output to `out`.
 */
#include "control.h"

#include <array>
#include <sstream>

namespace zylemu {
namespace {

using Words = std::vector<std::string>;

// Every field refers to runControl's locals or arguments, so a Request is valid only for the
// duration of that call.
struct Request {
    Printer &printer;
    const Words &words;       // words[0] is the command
    const std::string &rest;  // the line after the command word, as typed
    Millis now;
    std::vector<Outgoing> &out;
};

// Accepts only plain decimal digits, so signs, spaces and empty text fail. Leading zeros are
// allowed: "0255" with max 255 gives 255. On any failure `value` is left untouched.
bool number(const std::string &text, unsigned long max, unsigned long &value)
{
    if (text.empty() || text.size() > 10) return false;
    unsigned long v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + static_cast<unsigned long>(ch - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

ControlAnswer ok(std::string text = "")
{
    return {text.empty() ? "ok" : "ok " + text, ControlAction::None};
}
ControlAnswer error(const std::string &text)
{
    return {"error " + text, ControlAction::None};
}

// The answer is the same wording that `state` takes as input, so it can be sent back as a command.
std::string describeState(const Printer &p)
{
    uint8_t s = p.stateByte();
    if (s == kStateReady) return "ready";
    if (s == kStateError) {
        auto [cat, det] = p.errorCode();
        return "error " + std::to_string(cat) + " " + std::to_string(det);
    }
    // Init states are shown counting from 1: the byte kStateInitFirst reads "init 1".
    if (s >= kStateInitFirst && s <= kStateInitLast) return "init " + std::to_string(s - kStateInitFirst + 1);
    // Any other state byte is shown as the character it holds.
    return std::string("busy ") + char(s);
}

ControlAnswer cmdState(Request &r)
{
    const Words &w = r.words;
    // A bare `state` only reports. Every setter form reports the state read back from the printer
    // afterwards.
    if (w.size() == 1) return ok(describeState(r.printer));
    unsigned long a = 0, b = 0;
    if (w[1] == "ready" && w.size() == 2) {
        r.printer.setReady();
    } else if (w[1] == "error" && w.size() == 4 && number(w[2], 255, a) && number(w[3], 255, b)) {
        r.printer.setError(uint8_t(a), uint8_t(b));
    } else if (w[1] == "init" && w.size() == 3 && number(w[2], 7, a) && a >= 1) {
        r.printer.setInit(uint8_t(a));
    } else if (w[1] == "busy" && w.size() == 3 && w[2].size() == 1 && w[2][0] >= 'a' && w[2][0] <= 'm') {
        r.printer.setBusy(w[2][0]);
    } else {
        return error("usage: state ready|error CAT DETAIL|init 1-7|busy a-m");
    }
    return ok(describeState(r.printer));
}

ControlAnswer cmdMedia(Request &r)
{
    // The name is checked by the printer's setMedia(). The usage text only lists the names.
    if (r.words.size() != 2 || !r.printer.setMedia(r.words[1])) return error("usage: media 4x6|3.5x5|5x7|6x8|6x9|none");
    return ok(r.words[1]);
}

ControlAnswer cmdRemaining(Request &r)
{
    unsigned long n = 0;
    if (r.words.size() != 2 || !number(r.words[1], 0xFFFFFFFFul, n)) return error("usage: remaining N");
    r.printer.setRemaining(uint32_t(n));
    return ok(std::to_string(n));
}

ControlAnswer cmdHang(Request &r)
{
    r.printer.faults().hang = true;
    return ok("the next command gets no answer");
}

ControlAnswer cmdDelay(Request &r)
{
    unsigned long ms = 0;
    if (r.words.size() != 2 || !number(r.words[1], 600000, ms)) return error("usage: delay MS (0-600000)");
    r.printer.faults().delayMs = Millis(ms);
    return ok(std::to_string(ms));
}

ControlAnswer cmdShort(Request &r)
{
    r.printer.faults().shortReply = true;
    return ok("the next response is one byte short");
}

ControlAnswer cmdOversize(Request &r)
{
    unsigned long n = 0;
    if (r.words.size() != 2 || !number(r.words[1], 65536, n) || n == 0) return error("usage: oversize N (1-65536)");
    r.printer.faults().oversize = n;
    return ok(std::to_string(n));
}

ControlAnswer cmdReply(Request &r)
{
    unsigned long reason = 0, cat = 0, det = 0;
    const Words &w = r.words;
    // With only a reason given, cat and det stay 0.
    bool good = (w.size() == 2 || w.size() == 4) && number(w[1], 255, reason);
    if (good && w.size() == 4) good = number(w[2], 255, cat) && number(w[3], 255, det);
    if (!good) return error("usage: reply REASON [CAT DETAIL]");
    r.printer.faults().reply = std::array<uint8_t, 3>{uint8_t(reason), uint8_t(cat), uint8_t(det)};
    return ok();
}

ControlAnswer cmdBadblock(Request &r)
{
    r.printer.faults().badBlock = true;
    return ok();
}

ControlAnswer cmdEmpty(Request &r)
{
    r.printer.faults().empty = true;
    return ok();
}

ControlAnswer cmdDebuglog(Request &r)
{
    if (!r.printer.sendDebugLog(r.rest, r.now, r.out)) return error("no connection");
    // The count reported is the text's length plus one, so an empty message reports 1 byte.
    return ok(std::to_string(r.rest.size() + 1) + " bytes");
}

ControlAnswer cmdStats(Request &r)
{
    return ok(formatStats(r.printer.stats()));
}

ControlAnswer cmdJobs(Request &r)
{
    std::ostringstream s;
    auto slots = r.printer.slots(r.now);
    for (size_t i = 0; i < slots.size(); ++i) {
        if (i) s << ' ';
        // job and state are cast to int so they print as numbers. Slots are numbered from 1.
        s << "slot" << (i + 1) << "=job:" << int(slots[i].job) << ",state:" << int(slots[i].state)
          << ",copies:" << slots[i].copies << ",remaining:" << slots[i].copiesRemaining;
    }
    return ok(s.str());
}

ControlAnswer cmdUnplug(Request &)
{
    return {"ok unplugged", ControlAction::Unplug};
}
ControlAnswer cmdReplug(Request &)
{
    return {"ok plugged in", ControlAction::Replug};
}
ControlAnswer cmdQuit(Request &)
{
    return {"ok bye", ControlAction::Quit};
}

struct ControlCommand {
    const char *name;
    ControlAnswer (*run)(Request &);
};

// Lookup is by exact, case-sensitive match in this order. The unknown-command error lists the
// names in this same order.
constexpr std::array kControlCommands = {
    ControlCommand{"state", cmdState},         ControlCommand{"media", cmdMedia},
    ControlCommand{"remaining", cmdRemaining}, ControlCommand{"hang", cmdHang},
    ControlCommand{"delay", cmdDelay},         ControlCommand{"short", cmdShort},
    ControlCommand{"oversize", cmdOversize},   ControlCommand{"reply", cmdReply},
    ControlCommand{"badblock", cmdBadblock},   ControlCommand{"empty", cmdEmpty},
    ControlCommand{"debuglog", cmdDebuglog},   ControlCommand{"stats", cmdStats},
    ControlCommand{"jobs", cmdJobs},           ControlCommand{"unplug", cmdUnplug},
    ControlCommand{"replug", cmdReplug},       ControlCommand{"quit", cmdQuit},
};

}  // namespace

std::string formatStats(const PrinterStats &stats)
{
    std::ostringstream s;
    uint64_t total = 0;
    // The total covers every counter, including the zero counters skipped below.
    for (uint64_t n : stats.commands) total += n;
    s << "pages=" << stats.pages << " interleaved=" << stats.interleaved << " protocol_errors=" << stats.protocolErrors
      << " dropped=" << stats.droppedPhases << " led=" << stats.ledFlashes << " downloads=" << stats.downloads
      << " commands=" << total;
    for (size_t i = 0; i < kCommandCount; ++i) {
        if (stats.commands[i] == 0) continue;
        std::string label(kCommands[i].label);
        // Spaces in a label become underscores, so each counter stays a single key=value word.
        for (char &ch : label)
            if (ch == ' ') ch = '_';
        s << ' ' << label << '=' << stats.commands[i];
    }
    return s.str();
}

ControlAnswer runControl(Printer &printer, const std::string &rawLine, Millis now, std::vector<Outgoing> &out)
{
    std::string line = rawLine;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    Words words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) return error("empty command");
    // find() locates the command word past any leading blanks. Only the one character after the
    // word is dropped, so "debuglog  hi" gives a rest of " hi". A line holding only the word gives
    // an empty rest.
    size_t start = line.find(words[0]) + words[0].size();
    std::string rest = start < line.size() ? line.substr(start + 1) : "";
    // Time is advanced before any command, so reports and changes apply to the state as of `now`.
    printer.tick(now);
    for (const ControlCommand &cmd : kControlCommands) {
        if (words[0] != cmd.name) continue;
        Request request{printer, words, rest, now, out};
        return cmd.run(request);
    }
    std::string known;
    for (const ControlCommand &cmd : kControlCommands) known += std::string(known.empty() ? "" : ", ") + cmd.name;
    return error("unknown command '" + words[0] + "' (known: " + known + ")");
}

}  // namespace zylemu
