// Test helper: takes a printer's machine-wide mutex (by name, through the
// platform layer) and holds it until it is killed. Prints "held" once it
// owns the mutex.

#include <cstdio>

#include "platform/platform.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: control_mutex_holder <mutex name>\n");
        return 2;
    }
    zyl::platform::NamedMutex *mutex = zyl::platform::openNamedMutex(argv[1]);
    if (mutex == nullptr) return 1;
    const zyl::platform::WaitOutcome outcome = zyl::platform::waitNamedMutex(mutex, zyl::platform::kWaitForever);
    if (outcome != zyl::platform::WaitOutcome::Acquired && outcome != zyl::platform::WaitOutcome::Abandoned) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) zyl::platform::sleepMilliseconds(1000);
}
