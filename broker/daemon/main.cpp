// zyl-usb-broker: serves ZYL-R7310 printers on USB as device sockets, so the
// printer kit reaches them exactly as it reaches a virtual printer.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "log.h"
#include "options.h"
#include "zyl_version.h"
#include "usb_monitor.h"

using namespace zylbroker;

namespace {

std::atomic<bool> gStop{false};

bool usableDirectory(const std::string &dir)
{
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(dir.c_str(), 0770) != 0) return false;
        return true;
    }
    return S_ISDIR(st.st_mode) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// Waits for SIGTERM, SIGINT or SIGHUP (blocked in every thread) and asks the
// monitor to stop; the monitor looks at the flag at least every 200 ms.
void waitForStop()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    int sig = 0;
    sigwait(&set, &sig);
    logLine(LogLevel::Info, "", "stopping (signal %d)", sig);
    gStop = true;
}

// Serves until a stop signal; `readyFd` (when not -1) learns whether the
// start worked.
int serve(const BrokerOptions &o, int readyFd)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    auto monitor = std::make_unique<UsbMonitor>(MonitorConfig{o.dir, o.transferTimeoutMs});
    std::string error;
    const char ok = monitor->start(&error) ? 1 : 0;
    if (!ok) logLine(LogLevel::Error, "", "%s", error.c_str());
    if (readyFd >= 0) {
        if (::write(readyFd, &ok, 1) != 1) return 1;
        ::close(readyFd);
    }
    if (!ok) return 1;
    logLine(LogLevel::Info, "", "serving printers in %s (pid %d)", o.dir.c_str(), int(::getpid()));
    std::thread signals(waitForStop);
    monitor->run(gStop);
    signals.join();
    monitor.reset();  // releases the printers, gives drivers back, removes the sockets
    logLine(LogLevel::Info, "", "stopped");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zyl-usb-broker %s\n", ZYL_VERSION);
            return 0;
        }
    }
    std::string error;
    auto parsed = parseOptions(argc, argv, &error);
    if (!parsed) {
        if (error.empty()) {
            std::fputs(usage().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "zyl-usb-broker: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    const BrokerOptions o = *parsed;
    setVerbose(o.verbose);
    if (!usableDirectory(o.dir)) {
        std::fprintf(stderr, "zyl-usb-broker: cannot use device directory %s\n", o.dir.c_str());
        return 1;
    }

    // Detach before any thread exists; the parent returns once the child serves.
    if (!o.foreground) {
        int ready[2];
        if (::pipe(ready) != 0) return 1;
        pid_t child = ::fork();
        if (child < 0) {
            std::perror("zyl-usb-broker: fork");
            return 1;
        }
        if (child > 0) {
            ::close(ready[1]);
            char ok = 0;
            if (::read(ready[0], &ok, 1) != 1 || ok != 1) {
                std::fprintf(stderr, "zyl-usb-broker: did not start\n");
                return 1;
            }
            std::printf("zyl-usb-broker running in the background (pid %d), device directory %s\n", int(child),
                        o.dir.c_str());
            return 0;
        }
        ::close(ready[0]);
        ::setsid();
        return serve(o, ready[1]);
    }
    return serve(o, -1);
}
