#pragma once
// Looks at every printer once a second, on a thread of its own (PAPPL's
// timers run under its system lock, which pausing a printer and adding a
// page take too): the printer's reasons, supplies and ready media from its
// report, its stopped state (device_hold.h), and its status page
// (status_page.h). So the state follows the printer without a client
// asking for it.

#include <pappl/pappl.h>

namespace zylapp {

void startPrinterWatch(pappl_system_t *system);
// Waits for the thread to end; before the system is deleted.
void stopPrinterWatch();

}  // namespace zylapp
