#pragma once
// Command line of zyl-usb-broker.

#include <optional>
#include <string>

namespace zylbroker {

struct BrokerOptions {
    std::string dir;  // device directory
    bool dirFromOption = false;
    bool foreground = false;
    bool verbose = false;
    int transferTimeoutMs = 5000;
};

// nullopt with an empty error for --help, with a reason for a bad line.
std::optional<BrokerOptions> parseOptions(int argc, char **argv, std::string *error);
std::string usage();

}  // namespace zylbroker
