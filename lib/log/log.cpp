// The diagnostic log writers.

#include "log/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "log/command_labels.h"

namespace zyl {

namespace {

LogStamp realStamp()
{
    LogStamp s;
    s.time = platform::localTime();
    s.threadId = platform::currentThreadId();
    s.processId = platform::currentProcessId();
    return s;
}

std::atomic<LogStampSource> g_stampSource{nullptr};

LogStamp stamp()
{
    LogStampSource source = g_stampSource.load();
    return source != nullptr ? source() : realStamp();
}

std::string timePrefix(const platform::LocalTime &t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%04d/%02d/%02d %02d:%02d:%02d.%03d  < ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

std::string hexDump(const uint8_t *bytes, uint32_t length)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<size_t>(length) * 3 + 1);
    for (uint32_t i = 0; bytes != nullptr && i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
        out += ' ';
    }
    out += '\n';
    return out;
}

// Appends text to the calling thread's file; with a header first when the
// file is new and the writer asks for one.
void append(const LogStamp &s, bool headerIfNew, const std::string &text)
{
    const std::string dir = logDirectory();
    const std::string path = dir + "/" + logFileName(s.threadId, s.processId);
    bool created = false;
    int fd = platform::openAppend(path.c_str(), &created);
    if (fd < 0) return;
    std::string out;
    if (created && headerIfNew) out = formatLogHeader(s.threadId, s.processId);
    out += text;
    platform::writeAll(fd, out.data(), out.size());
    platform::closeFile(fd);
}

}  // namespace

void setLogStampSource(LogStampSource source)
{
    g_stampSource.store(source);
}

std::string logDirectory()
{
    const char *dir = platform::environment("ZYLUSB_LOG_DIR");
    return (dir != nullptr && *dir != '\0') ? dir : "/var/log/zylusb";
}

std::string logFileName(int32_t threadId, int32_t processId)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s-%d-%d.txt", "ZylUsbLog", threadId, processId);
    return buf;
}

std::string formatLogHeader(int32_t threadId, int32_t processId)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "Process ID = %d\nThread ID  = %d\n", processId, threadId);
    return buf;
}

std::string formatLogLine(int kind, const char *text, int32_t size, uint16_t result, const platform::LocalTime &time)
{
    if (kind < kLogPlain || kind > kLogData) return {};
    std::string line = timePrefix(time);
    line += text != nullptr ? text : "";
    char tail[96];
    switch (kind) {
    case kLogPlain:
        std::snprintf(tail, sizeof tail, " > ] \n");
        break;
    case kLogResult:
        std::snprintf(tail, sizeof tail, " > result = %d ] \n", static_cast<int>(result));
        break;
    case kLogSize:
        std::snprintf(tail, sizeof tail, " > size = %d result = %d ] \n", static_cast<int>(size),
                      static_cast<int>(result));
        break;
    default:
        std::snprintf(tail, sizeof tail, " > data = %d ] \n", static_cast<int>(size));
        break;
    }
    return line + tail;
}

std::string formatConnectLog(int which, intptr_t pipeHandle, const platform::LocalTime &time)
{
    std::string line = timePrefix(time);
    line += which == kConnectRead ? "Connect Read Handle" : "Connect Write Handle";
    char value[32];
    // The handle as the 32-bit value a handle slot holds, in hex.
    std::snprintf(value, sizeof value, "%X\n", static_cast<unsigned>(static_cast<uint32_t>(pipeHandle)));
    return line + " > ] \n" + value;
}

std::string formatSendLog(const uint8_t *packet, uint32_t length, const platform::LocalTime &time)
{
    std::string line = timePrefix(time) + "Send Command > ";
    if (packet != nullptr && length >= 2) line += commandLabel(packet[0], packet[1]);
    line += "] \n";
    return line + hexDump(packet, length);
}

std::string formatReceiveLog(const uint8_t *bytes, uint32_t length, const platform::LocalTime &time)
{
    return timePrefix(time) + "Receive Message > ] \n" + hexDump(bytes, length);
}

void writeLogLine(int kind, const char *text, int32_t size, uint16_t result)
{
    const LogStamp s = stamp();
    append(s, true, formatLogLine(kind, text, size, result, s.time));
}

void writeConnectLog(int which, intptr_t pipeHandle)
{
    const LogStamp s = stamp();
    append(s, false, formatConnectLog(which, pipeHandle, s.time));
}

void writeSendLog(const uint8_t *packet, uint32_t length)
{
    const LogStamp s = stamp();
    append(s, false, formatSendLog(packet, length, s.time));
}

void writeReceiveLog(const uint8_t *bytes, uint32_t length)
{
    const LogStamp s = stamp();
    append(s, false, formatReceiveLog(bytes, length, s.time));
}

void writeLogFormat(const char *format, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    writeLogLine(kLogPlain, buf, 0, 0);
}

}  // namespace zyl
