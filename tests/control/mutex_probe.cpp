// Test helper: tries to take a printer's machine-wide mutex (by name) within
// 3 s. Prints "free" and gives it back, or prints "held"; the exit code is
// 0 for free, 1 for held.

#include <cstdio>

#include "platform/platform.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: control_mutex_probe <mutex name>\n");
        return 2;
    }
    zyl::platform::NamedMutex *mutex = zyl::platform::openNamedMutex(argv[1]);
    if (mutex == nullptr) return 2;
    const zyl::platform::WaitOutcome outcome = zyl::platform::waitNamedMutex(mutex, 3000);
    const bool free =
        outcome == zyl::platform::WaitOutcome::Acquired || outcome == zyl::platform::WaitOutcome::Abandoned;
    if (free) zyl::platform::releaseNamedMutex(mutex);
    std::printf(free ? "free\n" : "held\n");
    zyl::platform::closeNamedMutex(mutex);
    return free ? 0 : 1;
}
