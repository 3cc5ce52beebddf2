#pragma once
// The call frame every export runs in, driven by the export's row of the
// export table: the global lock (locked exports), the Start and End log
// lines, the slot lookup and the result code.
//
// The frame keeps the code in a local variable that starts as the caller's
// value (or 0 when rResult is null) and copies it back on leaving, so the
// End line always shows the real code and nothing is ever stored through a
// null pointer.
//
// Most exports run the whole frame through inCallFrame (below); those that
// log their arguments or return something else than a BOOL drive a Frame
// themselves:
//
//     Frame f(ExportId::zylusb_copies, rResult);
//     f.startFormat(n);
//     ZYLUSB_BOOL ok = 0;
//     if (Zylusb *z = f.object()) ok = z->job().copies(n, f.code()); else f.noObject();
//     f.end();
//     return ok;

#include <cstdint>
#include <mutex>

#include "exports/export_table.h"
#include "frame/zylusb_object.h"
#include "transport/result.h"
#include <zylusb.h>

namespace zyl {

class Frame {
public:
    Frame(ExportId id, uint16_t *rResult);
    ~Frame();  // copies the code to the caller, leaves the lock
    Frame(const Frame &) = delete;
    Frame &operator=(const Frame &) = delete;

    // The Start line as the row gives it (plain or a result line showing its value).
    void start();
    // The Start line with the row's text as a format (arguments: int).
    template <typename... A>
    void startFormat(A... args)
    {
        lineFormat(m_row.startKind, m_row.startText, static_cast<int>(args)...);
    }
    // A size line (the row's Size kind) with this size and the current code.
    void startSize(int32_t size);

    // The calling thread's object by the row's slot rule, or null.
    Zylusb *object();
    // What the export failed with when there was no object: code 1501.
    void noObject() { m_code = ZYLUSB_NO_THREAD_SLOT; }

    uint16_t *code() { return &m_code; }
    uint16_t codeValue() const { return m_code; }
    void setCode(uint16_t code) { m_code = code; }

    void end();
    template <typename... A>
    void endFormat(A... args)
    {
        lineFormat(m_row.endKind, m_row.endText, static_cast<int>(args)...);
    }
    void endSize(int32_t size);

private:
    static void lineFormat(LineKind kind, const char *format, ...);

    const ExportRow &m_row;
    uint16_t *m_rResult;
    uint16_t m_code;
    bool m_locked = false;
};

// Runs an export that hands its call to the calling thread's object and
// returns a BOOL, in the frame of its row: the Start line, then
// call(object, code) on the calling thread's object (or the code
// ZYLUSB_NO_THREAD_SLOT when the thread has none, and 0 returned), then the
// End line. The frame copies the
// code to rResult and leaves the lock after the value is taken.
//
//     return inCallFrame(ExportId::zylusb_status, rResult,
//                        [&](Zylusb &z, uint16_t *code) { return z.link().status(code); });
template <typename Call>
ZYLUSB_BOOL inCallFrame(ExportId id, uint16_t *rResult, Call call)
{
    Frame f(id, rResult);
    f.start();
    ZYLUSB_BOOL ok = 0;
    if (Zylusb *z = f.object())
        ok = call(*z, f.code());
    else
        f.noObject();
    f.end();
    return ok;
}

}  // namespace zyl
