/*
 * Turns the bridge's command line into BridgeOptions, checking each value with a small strict
 * parser before storing it, and builds the usage text and the device's base name from the result.
 * parseOptions walks argv once. Options that take a value consume the next argument, and the first
 * bad argument ends parsing with a message in *error. Defaults come from BridgeOptions, so only
 * the port has to be given, and a repeated option keeps its last value.
 */
#include "options.h"

#include <cstdio>

namespace zylbridge {
namespace {

// Accepts exactly four hex digits of either case, so v is at most 0xffff and the cast loses
// nothing; on failure out is left untouched. Example: "0B52" gives 11*256 + 5*16 + 2 = 2898.
bool parseHex16(const std::string &text, uint16_t &out)
{
    if (text.size() != 4) return false;
    unsigned v = 0;
    for (char c : text) {
        int d = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    out = static_cast<uint16_t>(v);
    return true;
}

// At most five digits keeps v below 100000, so the int cannot overflow, and the range check then
// rejects 0 and values such as 99999. A sign or a space is refused, and out changes only on
// success.
bool parsePort(const std::string &text, int &out)
{
    if (text.empty() || text.size() > 5) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > 65535) return false;
    out = v;
    return true;
}

// Exactly eight ASCII letters or digits; this length check is what keeps the name built by
// deviceBaseName short.
bool validSerial(const std::string &s)
{
    if (s.size() != 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}  // namespace

std::string usage()
{
    return "usage: zyl-pipe-bridge --port PORT [options]\n"
           "Serves a virtual printer's TCP side (zyl-virtual-printer --tcp) to Windows programs as the\n"
           "named pipes QorUsbCtrl.dll opens, and registers it where QorUsbCtrl.dll lists printers.\n"
           "  --port PORT        the printer's TCP port on 127.0.0.1 (required)\n"
           "  --serial SERIAL    its serial number, 8 of [A-Za-z0-9] (default ZV000001)\n"
           "  --vid HEX, --pid HEX  its USB ids, 4 hex digits (default 7d3a, 0b52)\n"
           "  --dir FOLDER       registration folder (default %QORUSB_DEVICE_DIR%, else\n"
           "                     %ProgramData%\\qorusb)\n"
           "  --once             end when the printer goes away (default: wait for it to come back)\n"
           "  --no-stdin         take no commands from standard input\n"
           "Commands on standard input, one per line: unplug, replug, quit (end of input: quit).\n"
           "Each change is reported on standard output as one line: waiting, serving FILE PIPES,\n"
           "removed REASON, stopped.\n";
}

std::string deviceBaseName(const BridgeOptions &o)
{
    char name[64];
    // Each id becomes four lowercase hex digits. For example, vid 0x7d3a, pid 0x0b52 and serial
    // ZV000001 give "7d3a-0b52-ZV000001", 18 characters, well inside the buffer.
    std::snprintf(name, sizeof name, "%04x-%04x-%s", o.vid, o.pid, o.serial.c_str());
    return name;
}

std::optional<BridgeOptions> parseOptions(int argc, char **argv, std::string *error)
{
    BridgeOptions o;
    // Every error path returns through this lambda, which fills *error before yielding nullopt.
    auto fail = [&](const std::string &why) -> std::optional<BridgeOptions> {
        *error = why;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help ends parsing at once, ignoring later arguments; the empty *error is how the caller
        // tells it apart from a failure.
        if (arg == "--help" || arg == "-h") {
            error->clear();
            return std::nullopt;
        } else if (arg == "--once") {
            o.once = true;
        } else if (arg == "--no-stdin") {
            o.readStdin = false;
        } else if (arg == "--port" || arg == "--serial" || arg == "--vid" || arg == "--pid" || arg == "--dir") {
            // A value option given as the last argument has nothing left to consume.
            if (i + 1 >= argc) return fail(arg + " needs a value");
            // The value is consumed here, so the loop's ++i moves past it; a value that itself
            // looks like an option is still taken as the value.
            std::string value = argv[++i];
            if (arg == "--port") {
                if (!parsePort(value, o.port)) return fail("--port needs a port number 1-65535");
            } else if (arg == "--serial") {
                if (!validSerial(value)) return fail("--serial must be exactly 8 of [A-Za-z0-9], not '" + value + "'");
                o.serial = value;
            } else if (arg == "--vid" || arg == "--pid") {
                // The conditional picks which field the parser writes through its reference.
                if (!parseHex16(value, arg == "--vid" ? o.vid : o.pid)) return fail(arg + " must be 4 hex digits");
            } else {
                if (value.empty()) return fail("--dir needs a folder");
                o.dir = value;
            }
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }
    // port stays -1 unless a --port value was accepted, so this is the only check that --port
    // appeared.
    if (o.port < 0) return fail("--port is required");
    return o;
}

}  // namespace zylbridge
