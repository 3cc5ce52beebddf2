#pragma once
// Command-line options of zyl-pipe-bridge.

#include <cstdint>
#include <optional>
#include <string>

namespace zylbridge {

struct BridgeOptions {
    int port = -1;  // the virtual printer's TCP port on 127.0.0.1
    std::string serial = "ZV000001";
    uint16_t vid = 0x7d3a;
    uint16_t pid = 0x0b52;
    std::string dir;        // registration folder; empty: %QORUSB_DEVICE_DIR%, else %ProgramData%\qorusb
    bool readStdin = true;  // take commands from standard input
    bool once = false;      // end when the printer goes away instead of waiting for it again
};

// Parses argv; on a bad option returns nullopt and sets *error (empty
// *error with nullopt means --help was asked for).
std::optional<BridgeOptions> parseOptions(int argc, char **argv, std::string *error);
std::string usage();
// <vid>-<pid>-<serial>: the base of the registration's file name.
std::string deviceBaseName(const BridgeOptions &options);

}  // namespace zylbridge
