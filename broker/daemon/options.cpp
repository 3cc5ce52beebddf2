/*
 * Turns the daemon's command line into a BrokerOptions value and supplies the help text.
 * parseOptions starts from the defaults and takes the directory from QORUSB_DEVICE_DIR when that
 * is set and non-empty. Each option then overrides those values. Any bad argument returns nullopt
 * with a reason in *error, while --help returns nullopt with an empty error, so the caller can
 * tell the two apart.
 */
#include "options.h"

#include <cstdlib>
#include <cstring>

namespace zylbroker {

std::string usage()
{
    return "Usage: zyl-usb-broker [OPTION]...\n"
           "Serves every attached ZYL-R7310 printer on USB as a device socket\n"
           "<vid>-<pid>-<serial>.sock in the device directory, for the printer kit's\n"
           "device-access library. Printers plugged in later appear on their own.\n"
           "\n"
           "  --dir DIR               device directory (default $QORUSB_DEVICE_DIR, else /run/qorusb)\n"
           "  --foreground            stay attached to the terminal\n"
           "  --verbose               log every connection and dropped transfer\n"
           "  --transfer-timeout-ms MS  time one OUT transfer may take (default 5000)\n"
           "  --help, --version      this text, the kit's version\n"
           "\n"
           "Logs go to standard error (the journal under systemd); each line about a\n"
           "printer names its serial number. SIGTERM or SIGINT release the printers,\n"
           "give detached kernel drivers back and remove the sockets.\n";
}

std::optional<BrokerOptions> parseOptions(int argc, char **argv, std::string *error)
{
    BrokerOptions o;
    const char *env = std::getenv("QORUSB_DEVICE_DIR");
    // An empty variable counts as unset, so the fallback directory is used.
    o.dir = env && *env ? env : "/run/qorusb";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value by advancing the shared index i. At the
        // end of argv it sets the error and yields null.
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                *error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            error->clear();
            return std::nullopt;
        } else if (a == "--dir") {
            const char *v = value("--dir");
            if (!v) return std::nullopt;
            // Rejects an explicitly empty value such as --dir "".
            if (!*v) {
                *error = "--dir needs a directory";
                return std::nullopt;
            }
            o.dir = v;
            o.dirFromOption = true;
        } else if (a == "--foreground") {
            o.foreground = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--transfer-timeout-ms") {
            const char *v = value("--transfer-timeout-ms");
            if (!v) return std::nullopt;
            char *end = nullptr;
            long ms = std::strtol(v, &end, 10);
            // strtol leaves end at the first character it did not parse, so "50ms" fails on *end
            // and "" fails on *v. The range check also rejects values strtol clamped on overflow.
            // For example, "250" gives 250 and is accepted.
            if (*v == '\0' || *end != '\0' || ms < 100 || ms > 600000) {
                *error = "--transfer-timeout-ms takes 100 to 600000";
                return std::nullopt;
            }
            o.transferTimeoutMs = int(ms);
        } else {
            *error = "unknown option " + a;
            return std::nullopt;
        }
    }
    while (o.dir.size() > 1 && o.dir.back() == '/') o.dir.pop_back();
    // The directory is returned without trailing slashes, except a lone "/": "/run/qorusb//"
    // becomes "/run/qorusb".
    return o;
}

}  // namespace zylbroker
