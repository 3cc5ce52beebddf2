/*
 * Filters each line by level against two process-wide flags, formats it into a fixed buffer and
 * writes it to stderr under a mutex, so lines logged from different threads never interleave.
 */
#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zylbroker {

namespace {
std::atomic<bool> gVerbose{false};
std::atomic<bool> gQuiet{false};
std::mutex gMutex;
}  // namespace

void setVerbose(bool v)
{
    gVerbose = v;
}
void setQuiet(bool q)
{
    gQuiet = q;
}

void logLine(LogLevel level, const std::string &serial, const char *format, ...)
{
    if (level == LogLevel::Debug && !gVerbose) return;
    if (level == LogLevel::Info && gQuiet) return;
    // Longer text is cut to 1023 characters by vsnprintf.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(gMutex);
    if (serial.empty())
        std::fprintf(stderr, "zyl-usb-broker: %s\n", text);
    else
        std::fprintf(stderr, "zyl-usb-broker[%s]: %s\n", serial.c_str(), text);
    std::fflush(stderr);
}

}  // namespace zylbroker
