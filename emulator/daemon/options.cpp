/*
 * Turns argv into DaemonOptions in one pass, accepting both "--opt value" and "--opt=value",
 * checking each value as it is read and stopping at the first bad one with a message. The defaults
 * for the state file, the page directory and the device directory are filled in only after the
 * loop, because they depend on the final vid, pid and serial. deviceBaseName gives the shared name
 * from which the socket, state and page paths are built.
 */
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media.h"
#include "printer_state.h"

namespace zylemu {
namespace {

bool parseHex16(const std::string &text, uint16_t &out)
{
    // Exactly four digits are required, in either case, so 7d3a passes but 0x7d3a and 7d3 fail.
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

bool parseDecimal(const std::string &text, int64_t &out)
{
    // At most nine digits keeps the value below 10^9, so it cannot overflow; signs are refused.
    if (text.empty() || text.size() > 9) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool parsePort(const std::string &text, int &out)
{
    int64_t v = 0;
    // Port 0 passes and asks for any free port.
    if (!parseDecimal(text, v) || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

std::string envOr(const char *name, const std::string &fallback)
{
    const char *v = std::getenv(name);
    // An empty variable counts as unset.
    return (v && *v) ? std::string(v) : fallback;
}

}  // namespace

std::string usage()
{
    return "usage: zyl-virtual-printer [options]\n"
           "  --dir DIR              device directory (default $QORUSB_DEVICE_DIR or /run/qorusb,\n"
           "                         falling back to /tmp/qorusb when that is not writable)\n"
           "  --serial SERIAL        8 characters of [A-Za-z0-9] (default ZV000001)\n"
           "  --vid HEX, --pid HEX   USB ids, 4 hex digits (default 7d3a, 0b52)\n"
           "  --label TEXT           printer unique string (1-23 characters)\n"
           "  --media NAME           4x6 (default), 3.5x5, 5x7, 6x8, 6x9 or none\n"
           "  --print-ms MS          printing time per copy (default 0)\n"
           "  --flash-ms MS          flash rewrite time after a firmware download (default 0)\n"
           "  --diag-ms MS           self-diagnosis run time (default 0)\n"
           "  --data-timeout-ms MS   idle time after which a data phase is dropped (default 5000)\n"
           "  --out DIR              where pages are written (PNG + JSON)\n"
           "  --state FILE           state file (EEPROM, firmware records, counters ...)\n"
           "  --tcp PORT             also serve the device on 127.0.0.1:PORT (0: a free port, shown\n"
           "                         when ready), each message a 4-byte little-endian length and its bytes\n"
           "  --foreground           stay in the foreground (default: detach once ready)\n"
           "  --help, --version      this text, the kit's version\n";
}

std::string deviceBaseName(const DaemonOptions &o)
{
    char name[64];
    // With the default ids and serial this gives 7d3a-0b52-ZV000001.
    std::snprintf(name, sizeof name, "%04x-%04x-%s", o.vid, o.pid, o.serial.c_str());
    return name;
}

std::optional<DaemonOptions> parseOptions(int argc, char **argv, std::string *error)
{
    DaemonOptions o;
    auto fail = [&](const std::string &why) -> std::optional<DaemonOptions> {
        *error = why;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        size_t eq = arg.find('=');
        // Only arguments that start with -- are split, and only at the first '=', so --label=a=b
        // gives the value a=b.
        bool hasInline = arg.rfind("--", 0) == 0 && eq != std::string::npos;
        if (hasInline) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto next = [&]() -> bool {
            // An inline value is already in place, even when empty, so the next argument is never
            // consumed.
            if (hasInline) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            // Clearing error marks this nullopt as a help request for the caller.
            error->clear();
            return std::nullopt;
        } else if (arg == "--foreground") {
            o.foreground = true;
        } else if (arg == "--dir" || arg == "--serial" || arg == "--vid" || arg == "--pid" || arg == "--label" ||
                   arg == "--media" || arg == "--print-ms" || arg == "--flash-ms" || arg == "--diag-ms" ||
                   arg == "--data-timeout-ms" || arg == "--out" || arg == "--state" || arg == "--tcp") {
            if (!next()) return fail(arg + " needs a value");
            if (arg == "--dir") {
                o.dir = value;
                o.dirFromOption = true;
            } else if (arg == "--serial") {
                if (!validSerial(value)) return fail("--serial must be exactly 8 of [A-Za-z0-9], not '" + value + "'");
                o.serial = value;
            } else if (arg == "--vid" || arg == "--pid") {
                if (!parseHex16(value, arg == "--vid" ? o.vid : o.pid)) return fail(arg + " must be 4 hex digits");
            } else if (arg == "--label") {
                // The bound is kUniqueStringSize bytes, the size of the printer's unique string.
                if (value.empty() || value.size() > kUniqueStringSize)
                    return fail("--label must be 1 to 23 characters");
                o.label = value;
            } else if (arg == "--media") {
                if (!findMedia(value)) return fail("unknown media '" + value + "' (4x6, 3.5x5, 5x7, 6x8, 6x9, none)");
                o.media = value;
            } else if (arg == "--out") {
                o.outDir = value;
            } else if (arg == "--state") {
                o.statePath = value;
            } else if (arg == "--tcp") {
                if (!parsePort(value, o.tcpPort)) return fail("--tcp needs a port number 0-65535");
            } else {
                // The three timing options share one parser; only the data timeout must be
                // positive, while the others may be 0.
                int64_t ms = 0;
                if (!parseDecimal(value, ms)) return fail(arg + " needs a number of milliseconds");
                if (arg == "--print-ms")
                    o.printMs = ms;
                else if (arg == "--flash-ms")
                    o.flashMs = ms;
                else if (arg == "--diag-ms")
                    o.diagMs = ms;
                else {
                    if (ms < 1) return fail("--data-timeout-ms must be at least 1");
                    o.dataTimeoutMs = ms;
                }
            }
        } else {
            // Any argument not matched above is refused, including positional ones.
            return fail("unknown option '" + arg + "'");
        }
    }
    // Pages and state stay out of the device directory: every file created
    // there looks like a device change to the SDK's watcher.
    std::string home = envOr("HOME", "/tmp");
    std::string base = deviceBaseName(o);
    // With HOME=/home/u and no XDG_STATE_HOME, the default state file is
    // /home/u/.local/state/zyl-virtual-printer/7d3a-0b52-ZV000001.state.
    if (o.statePath.empty())
        o.statePath = envOr("XDG_STATE_HOME", home + "/.local/state") + "/zyl-virtual-printer/" + base + ".state";
    if (o.outDir.empty()) o.outDir = envOr("XDG_DATA_HOME", home + "/.local/share") + "/zyl-virtual-printer/" + base;
    // This is only the preferred device directory; main may still fall back when it is not
    // writable.
    if (o.dir.empty()) o.dir = envOr("QORUSB_DEVICE_DIR", "/run/qorusb");
    return o;
}

}  // namespace zylemu
