// The diagnostic log writers.

#include "log/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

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

// Whether the log directory exists, as last checked. Checking costs a
// system call, and with no directory (the usual case) every line would pay
// for a failed open and its formatting; so the check is made when the
// directory's name changes and at the start of each exported call
// (refreshLogDirectory), and lines in between use its answer.
struct DirectoryCheck {
    std::mutex mutex;
    std::string dir;
    bool checked = false;
    bool exists = false;
};

DirectoryCheck &directoryCheck()
{
    static DirectoryCheck *check = new DirectoryCheck;  // never destroyed: lines may come from late threads
    return *check;
}

// The directory to write to, or empty while there is none.
std::string activeDirectory()
{
    std::string dir = platform::logDirectory();
    DirectoryCheck &c = directoryCheck();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.checked || c.dir != dir) {
        c.exists = platform::isDirectory(dir.c_str());
        c.dir = dir;
        c.checked = true;
    }
    if (!c.exists) dir.clear();
    return dir;
}

// Appends text to the calling thread's file in dir; with a header first when
// the file is new and the writer asks for one.
void append(const std::string &dir, const LogStamp &s, bool headerIfNew, const std::string &text)
{
    const std::string path = platform::joinPath(dir, logFileName(s.threadId, s.processId));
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

void refreshLogDirectory()
{
    std::string dir = platform::logDirectory();
    const bool exists = platform::isDirectory(dir.c_str());
    DirectoryCheck &c = directoryCheck();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.dir = std::move(dir);
    c.exists = exists;
    c.checked = true;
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
    const std::string dir = activeDirectory();
    if (dir.empty()) return;
    const LogStamp s = stamp();
    append(dir, s, true, formatLogLine(kind, text, size, result, s.time));
}

void writeConnectLog(int which, intptr_t pipeHandle)
{
    const std::string dir = activeDirectory();
    if (dir.empty()) return;
    const LogStamp s = stamp();
    append(dir, s, false, formatConnectLog(which, pipeHandle, s.time));
}

void writeSendLog(const uint8_t *packet, uint32_t length)
{
    const std::string dir = activeDirectory();
    if (dir.empty()) return;
    const LogStamp s = stamp();
    append(dir, s, false, formatSendLog(packet, length, s.time));
}

void writeReceiveLog(const uint8_t *bytes, uint32_t length)
{
    const std::string dir = activeDirectory();
    if (dir.empty()) return;
    const LogStamp s = stamp();
    append(dir, s, false, formatReceiveLog(bytes, length, s.time));
}

void writeLogFormat(const char *format, ...)
{
    if (activeDirectory().empty()) return;
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    writeLogLine(kLogPlain, buf, 0, 0);
}

}  // namespace zyl
