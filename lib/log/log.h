#pragma once
// The diagnostic log: one text file per thread and process,
// <dir>/ZylUsbLog-<thread id>-<process id>.txt, where <dir> is the platform's
// log directory (platform::logDirectory: c:\bin on Windows, elsewhere
// $ZYLUSB_LOG_DIR or else /var/log/zylusb). Logging happens exactly when that
// directory exists; it is never created here. Each line opens the file
// (append only, never following a symbolic link), writes and closes it.
// Every failure is silent: logging never affects the caller.
//
// Whether the directory exists is checked when its name changes and at
// refreshLogDirectory(), which every exported call makes first; lines in
// between trust that answer, so a missing directory costs no system call
// per line.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zyl {

enum LogKind : int {
    kLogPlain = 0,
    kLogResult = 1,
    kLogSize = 2,
    kLogData = 3,
};

enum ConnectWhich : int {
    kConnectRead = 1,
    kConnectWrite = 2,
};

// One line of kind 0-3; size is used by kinds 2 and 3, result by 1 and 2.
// Any other kind writes nothing but the header of a new file.
void writeLogLine(int kind, const char *text, int32_t size, uint16_t result);
// The connect lines for a pipe handle (which: kConnectRead or kConnectWrite).
void writeConnectLog(int which, intptr_t pipeHandle);
// A sent packet: its label from the command-label table, then its bytes in hex.
void writeSendLog(const uint8_t *packet, uint32_t length);
// A received transfer: its bytes in hex.
void writeReceiveLog(const uint8_t *bytes, uint32_t length);

// Checks again whether the log directory exists (one system call).
void refreshLogDirectory();

// printf-style helper: formats then writes a plain line.
void writeLogFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- pieces, also used by tests to compare lines byte for byte -------------

// What a line is stamped with: the time and the ids of the writer.
struct LogStamp {
    platform::LocalTime time;
    int32_t threadId = 0;
    int32_t processId = 0;
};
using LogStampSource = LogStamp (*)();
// Replaces the clock and ids (null restores the real ones). For tests.
void setLogStampSource(LogStampSource source);

std::string logFileName(int32_t threadId, int32_t processId);
std::string formatLogLine(int kind, const char *text, int32_t size, uint16_t result, const platform::LocalTime &time);
std::string formatConnectLog(int which, intptr_t pipeHandle, const platform::LocalTime &time);
std::string formatSendLog(const uint8_t *packet, uint32_t length, const platform::LocalTime &time);
std::string formatReceiveLog(const uint8_t *bytes, uint32_t length, const platform::LocalTime &time);
std::string formatLogHeader(int32_t threadId, int32_t processId);

}  // namespace zyl
