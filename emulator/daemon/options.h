#pragma once
// Command-line options of zyl-virtual-printer and where its files go.

#include <cstdint>
#include <optional>
#include <string>

namespace zylemu {

struct DaemonOptions {
    std::string dir;             // device directory (sockets)
    bool dirFromOption = false;  // given with --dir: no fallback
    std::string serial = "ZV000001";
    uint16_t vid = 0x7d3a;
    uint16_t pid = 0x0b52;
    std::optional<std::string> label;
    std::optional<std::string> media;
    int64_t printMs = 0;
    int64_t flashMs = 0;
    int64_t diagMs = 0;
    int64_t dataTimeoutMs = 5000;
    std::string outDir;
    std::string statePath;
    bool foreground = false;
    // --tcp: also serve the device on 127.0.0.1 at this port (0: any free
    // port), one length-prefixed message per transfer; -1: not served.
    int tcpPort = -1;
};

// Parses argv; on a bad option returns nullopt and sets *error (empty
// *error with nullopt means --help was asked for).
std::optional<DaemonOptions> parseOptions(int argc, char **argv, std::string *error);
std::string usage();
// `<vid>-<pid>-<serial>`: the base of the socket names.
std::string deviceBaseName(const DaemonOptions &options);

}  // namespace zylemu
