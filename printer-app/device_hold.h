#pragma once
// The printer's IPP state follows the device: while the printer reports a
// condition that stops it (cover open, no paper, no ribbon, jam, not
// attached, an error), printer-state is "stopped" with the reason, and it is
// idle again once the printer recovers.
//
// PAPPL 1.3 shows "stopped" only for a paused printer, so the application
// pauses an idle printer for such a condition and resumes it on recovery.
// It resumes only a printer it paused itself: an operator's pause (Pause
// Printer, the web page's button, the `pause` sub-command: all of them call
// papplPrinterPause, which this file wraps to tell them from its own) is
// never undone here, and an operator's resume during a device condition
// lets the next look pause the printer again. A printer with a job in
// progress is not paused (PAPPL would keep it "processing" and turn it
// idle on resume in the middle of the job): the job waits with
// printer-stopped and the printer shows the reason.

#include <pappl/pappl.h>

namespace zylapp {

// Reasons that stop the printer.
constexpr pappl_preason_t kStopReasons = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_JAM |
                                         PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_MARKER_SUPPLY_EMPTY |
                                         PAPPL_PREASON_MEDIA_NEEDED | PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER;

// Pauses or resumes the printer after its reasons were set from a report.
void followDevice(pappl_printer_t *printer);

// Who stopped the printer.
enum class StopCause { None, Device, Operator };
StopCause stopCause(pappl_printer_t *printer);

}  // namespace zylapp
