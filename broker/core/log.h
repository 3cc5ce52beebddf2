#pragma once
// Log lines on stderr (the journal under systemd), one per call, each with
// the printer's serial number when it concerns a printer:
//     zyl-usb-broker[ZV000001]: claimed 7d3a:0b52 on bus 1 address 5

#include <string>

namespace zylbroker {

enum class LogLevel { Error, Info, Debug };

// Error lines always; Info lines unless quiet; Debug lines when verbose.
void setVerbose(bool verbose);
void setQuiet(bool quiet);
void logLine(LogLevel level, const std::string &serial, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zylbroker
