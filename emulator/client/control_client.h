#pragma once
// Client of a virtual printer's control socket: sends one command line and
// returns the answer line.

#include <optional>
#include <string>

namespace zylemu {

// Sends `command` to the control socket at `path` and returns the answer line
// without its newline; nullopt when the socket cannot be reached or does not
// answer within timeoutMs.
std::optional<std::string> controlRequest(const std::string &path, const std::string &command, int timeoutMs = 10000);

}  // namespace zylemu
