#pragma once
// The control channel: one text command per line, one answer line each,
// "ok ..." or "error ...". Commands that concern the daemon (unplug, replug,
// quit) are answered here and handed to the daemon as an action.

#include <string>
#include <vector>

#include "printer.h"

namespace zylemu {

enum class ControlAction { None, Unplug, Replug, Quit };

struct ControlAnswer {
    std::string line;  // without the newline
    ControlAction action = ControlAction::None;
};

ControlAnswer runControl(Printer &printer, const std::string &line, Millis now, std::vector<Outgoing> &out);

// One line with the counters, as the `stats` command reports them.
std::string formatStats(const PrinterStats &stats);

}  // namespace zylemu
