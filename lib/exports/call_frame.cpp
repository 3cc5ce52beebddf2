// The call frame of the exports.

#include "exports/call_frame.h"

#include <cstdarg>
#include <cstdio>

#include "frame/process_state.h"
#include "log/log.h"
#include "platform/platform.h"
#include "transport/result.h"

namespace zyl {

namespace {

// Maps a line kind to a log call: Plain drops size and code, Result keeps the code, Size keeps
// both, and None writes nothing.
void writeLine(LineKind kind, const char *text, int32_t size, uint16_t code)
{
    switch (kind) {
    case LineKind::None:
        return;
    case LineKind::Plain:
        writeLogLine(kLogPlain, text, 0, 0);
        return;
    case LineKind::Result:
        writeLogLine(kLogResult, text, 0, code);
        return;
    case LineKind::Size:
        writeLogLine(kLogSize, text, size, code);
        return;
    }
}

void writeFormatted(LineKind kind, const char *format, va_list args)
{
    if (kind == LineKind::None) return;
    // A formatted line longer than 511 characters is cut by vsnprintf, which still ends the buffer
    // with a NUL.
    char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    // Whatever its kind (other than None), a formatted line is written as a plain line, so no code
    // or size goes with it.
    writeLogLine(kLogPlain, text, 0, 0);
}

}  // namespace

Frame::Frame(ExportId id, uint16_t *rResult)
    : m_row(exportRow(id)), m_rResult(rResult), m_code(rResult != nullptr ? *rResult : 0)
{
    refreshLogDirectory();
    // A GetSlot row starts at 1501 even over the caller's value, so the code stays 1501 if the
    // call never sets it.
    if (m_row.slot == SlotRule::GetSlot)
        m_code = ZYLUSB_NO_THREAD_SLOT;  // the selections report 1501 before anything else
    if (m_row.locked) {
        // Held from construction to destruction, so the whole export, log lines included, runs
        // under the one global lock.
        platform::globalLock().lock();
        m_locked = true;
    }
}

Frame::~Frame()
{
    // The code reaches the caller before the lock is released.
    if (m_rResult != nullptr) *m_rResult = m_code;
    if (m_locked) platform::globalLock().unlock();
}

void Frame::start()
{
    writeLine(m_row.startKind, m_row.startText, 0, m_row.startValue);
}

void Frame::lineFormat(LineKind kind, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeFormatted(kind, format, args);
    va_end(args);
}

void Frame::startSize(int32_t size)
{
    writeLine(m_row.startKind, m_row.startText, size, m_row.startValue);
}

Zylusb *Frame::object()
{
    ProcessState &ps = processState();
    int slot = -1;
    switch (m_row.slot) {
    case SlotRule::FirstObject:
        slot = 0;
        break;
    case SlotRule::GetSlot:
    case SlotRule::TablesThenGet:
        slot = getThreadSlot();
        break;
    case SlotRule::FindSlot:
    case SlotRule::Tables:
        slot = findThreadSlot();
        break;
    }
    // A negative slot from either lookup yields null, which the exports turn into 1501 or a 0
    // result.
    return slot < 0 ? nullptr : ps.objects[slot].load();
}

void Frame::end()
{
    // The End line carries the frame's current code, not the row's start value.
    writeLine(m_row.endKind, m_row.endText, 0, m_code);
}

void Frame::endSize(int32_t size)
{
    writeLine(m_row.endKind, m_row.endText, size, m_code);
}

}  // namespace zyl
