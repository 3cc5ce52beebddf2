// zyl-virtual-printer: a ZYL-R7310 on a Unix socket, for developing and
// testing without hardware.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "file_util.h"
#include "options.h"
#include "zyl_version.h"
#include "page_output.h"
#include "printer.h"
#include "server.h"

using namespace zylemu;

namespace {

// Creates the directory and its parents if needed, and accepts it only when this process may
// create and enter files there; a failed creation is caught by the checks that follow.
bool usableDirectory(const std::string &dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return std::filesystem::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Something already answers on that socket: another printer with that serial.
bool socketInUse(const std::string &path)
{
    sockaddr_un addr{};
    // A path too long to bind is reported as free, which leaves the error to the server's own
    // bind.
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A successful connect means a listener answers; a stale socket file with no owner fails to
    // connect and counts as free.
    bool inUse = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return inUse;
}

// The control tool, by its full path when it sits beside this program.
std::string controlTool()
{
    std::error_code ec;
    // Follows /proc/self/exe to the running binary so that the hint names the tool installed
    // beside it; otherwise the bare name is left to PATH.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto tool = self.parent_path() / "zyl-printer-ctl";
        if (std::filesystem::exists(tool, ec)) return tool.string();
    }
    return "zyl-printer-ctl";
}

// The ready line of the TCP side, empty when it is not served.
std::string tcpLine(int port)
{
    return port < 0 ? std::string() : "  tcp            127.0.0.1:" + std::to_string(port) + "\n";
}

PrinterState loadState(const DaemonOptions &o)
{
    // A missing state file leaves the factory state in place; a file that fails to parse is
    // renamed with .damaged, so the next save does not overwrite it, and the factory state is
    // used.
    PrinterState fresh = PrinterState::factory(o.serial);
    PrinterState state = fresh;
    if (auto text = readWholeFile(o.statePath)) {
        std::string error;
        if (auto loaded = PrinterState::parse(*text, fresh, &error)) {
            state = *loaded;
        } else {
            std::string kept = o.statePath + ".damaged";
            std::rename(o.statePath.c_str(), kept.c_str());
            std::fprintf(stderr, "zyl-virtual-printer: %s: %s; kept as %s, starting with a fresh printer\n",
                         o.statePath.c_str(), error.c_str(), kept.c_str());
        }
    }
    // The serial given on the command line is the printer's identity.
    state.serial = o.serial;
    state.mirrorSerial();
    // The label and media from the command line are applied after loading, so they override the
    // state file.
    if (o.label) state.setUniqueString(*o.label);
    if (o.media) state.media = *o.media;
    return state;
}

}  // namespace

int main(int argc, char **argv)
{
    // --version is answered before any parsing, so it works even alongside invalid options.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version") {
            std::printf("zyl-virtual-printer %s\n", ZYL_VERSION);
            return 0;
        }
    }
    std::string error;
    auto parsed = parseOptions(argc, argv, &error);
    if (!parsed) {
        // An empty error means --help was asked for: usage goes to stdout and the exit code is 0.
        if (error.empty()) {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "zyl-virtual-printer: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    DaemonOptions o = *parsed;

    if (!usableDirectory(o.dir)) {
        // A directory given with --dir is never replaced; only the default falls back to
        // /tmp/qorusb.
        if (o.dirFromOption) {
            std::fprintf(stderr, "zyl-virtual-printer: cannot use device directory %s\n", o.dir.c_str());
            return 1;
        }
        std::string fallback = "/tmp/qorusb";
        std::fprintf(stderr,
                     "zyl-virtual-printer: %s is not writable; using %s instead.\n"
                     "  Point the SDK there with: export QORUSB_DEVICE_DIR=%s\n",
                     o.dir.c_str(), fallback.c_str(), fallback.c_str());
        o.dir = fallback;
        if (!usableDirectory(o.dir)) {
            std::fprintf(stderr, "zyl-virtual-printer: cannot use %s either\n", o.dir.c_str());
            return 1;
        }
    }
    // A bare file name has no parent part, so the current directory is used without a check.
    std::string stateDir = std::filesystem::path(o.statePath).parent_path().string();
    if (!stateDir.empty() && !usableDirectory(stateDir)) {
        std::fprintf(stderr, "zyl-virtual-printer: cannot write the state file's directory %s\n", stateDir.c_str());
        return 1;
    }
    if (!usableDirectory(o.outDir)) {
        std::fprintf(stderr, "zyl-virtual-printer: cannot write the page directory %s\n", o.outDir.c_str());
        return 1;
    }
    std::string base = o.dir + "/" + deviceBaseName(o);
    std::string devicePath = base + ".sock", controlPath = base + ".ctl";
    // Checked before the server unlinks and rebinds this path, which would otherwise take the
    // socket away from a running printer.
    if (socketInUse(devicePath)) {
        std::fprintf(stderr, "zyl-virtual-printer: a printer already serves %s\n", devicePath.c_str());
        return 1;
    }

    PrinterState state = loadState(o);
    // The unique string is a fixed array of at most kUniqueStringSize bytes that need not end in a
    // zero, hence strnlen.
    std::string label(reinterpret_cast<const char *>(state.uniqueString.data()),
                      strnlen(reinterpret_cast<const char *>(state.uniqueString.data()), kUniqueStringSize));
    std::string media = state.media;

    // Detach before any thread exists; the parent reports once the sockets are up.
    int readyPipe[2] = {-1, -1};
    if (!o.foreground) {
        if (::pipe(readyPipe) != 0) {
            std::perror("zyl-virtual-printer: pipe");
            return 1;
        }
        // The parent stays only to print the summary, and exits after the child reports through
        // the pipe, so whoever waits for the parent finds the sockets already listening.
        pid_t child = ::fork();
        if (child < 0) {
            std::perror("zyl-virtual-printer: fork");
            return 1;
        }
        if (child > 0) {
            ::close(readyPipe[1]);
            // The ready byte, then the TCP port served (two bytes, 0xFFFF for none).
            uint8_t ready[3] = {};
            size_t got = 0;
            // Reads until all three bytes have arrived; end of file means the child exited before
            // writing them, for example after server.open failed.
            while (got < sizeof ready) {
                ssize_t n = ::read(readyPipe[0], ready + got, sizeof ready - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got != sizeof ready || ready[0] != 1) {
                std::fprintf(stderr, "zyl-virtual-printer: the printer did not start\n");
                return 1;
            }
            // The port comes low byte first: bytes 0x90 and 0x1F give 8080.
            int port = ready[1] | ready[2] << 8;
            std::printf("zyl-virtual-printer %s running in the background (pid %d)\n", o.serial.c_str(), int(child));
            std::printf("  device socket  %s\n%s  control socket %s\n  pages          %s\n  state          %s\n",
                        devicePath.c_str(), tcpLine(port == 0xFFFF ? -1 : port).c_str(), controlPath.c_str(),
                        o.outDir.c_str(), o.statePath.c_str());
            std::printf("  stop it with:  %s --dir %s --serial %s quit   (or kill %d)\n", controlTool().c_str(),
                        o.dir.c_str(), o.serial.c_str(), int(child));
            return 0;
        }
        ::close(readyPipe[0]);
        ::setsid();
    }

    // Signals are taken from a signalfd by the event loop; block them before
    // the page writer's thread exists so that it never receives one.
    Server::blockSignals();

    PrinterConfig config;
    config.serial = o.serial;
    config.printMs = o.printMs;
    config.flashMs = o.flashMs;
    config.diagMs = o.diagMs;
    config.dataTimeoutMs = o.dataTimeoutMs;
    int status = 0;
    {
        // Declared in this order so that the server is destroyed before the printer it serves, and
        // the printer before the writer it writes through.
        PageWriter writer(o.outDir);
        Printer printer(config, std::move(state), writer);
        Server server(printer, devicePath, controlPath, o.statePath, o.tcpPort);
        if (!server.open(&error)) {
            std::fprintf(stderr, "zyl-virtual-printer: %s\n", error.c_str());
            return 1;
        }
        if (o.foreground) {
            std::printf("zyl-virtual-printer %s (%04x:%04x, label \"%s\", media %s), pid %d\n", o.serial.c_str(), o.vid,
                        o.pid, label.c_str(), media.c_str(), int(::getpid()));
            std::printf("  device socket  %s\n%s  control socket %s\n  pages          %s\n  state          %s\n",
                        devicePath.c_str(), tcpLine(server.tcpPort()).c_str(), controlPath.c_str(), o.outDir.c_str(),
                        o.statePath.c_str());
            std::printf("  stop it with Ctrl-C or:  %s --dir %s --serial %s quit\n", controlTool().c_str(),
                        o.dir.c_str(), o.serial.c_str());
            std::fflush(stdout);
        } else {
            // 0xFFFF is the no-TCP marker that the parent's reader turns back into -1.
            int port = server.tcpPort() < 0 ? 0xFFFF : server.tcpPort();
            const uint8_t ready[3] = {1, uint8_t(port), uint8_t(port >> 8)};
            // If this write fails the child exits, and the parent, reading end of file, reports
            // that the printer did not start.
            if (::write(readyPipe[1], ready, sizeof ready) != sizeof ready) return 1;
            ::close(readyPipe[1]);
            // The standard streams now go to /dev/null, so later messages from the detached
            // printer are discarded.
            int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
                ::close(devnull);
            }
        }
        // run returns once a quit command or a stop signal ends its loop; the writer is then
        // flushed so that every page is written before the objects are destroyed.
        status = server.run();
        writer.flush();
    }
    if (o.foreground) std::printf("zyl-virtual-printer %s stopped\n", o.serial.c_str());
    return status;
}
