/*
 * Compares free space in the spool directory with a document's declared length plus
 * kSpoolReserveBytes. On a shortfall it logs the refusal. Each check sets or clears
 * spool-area-full on every printer of the system to match the result.
 */
#include "spool_room.h"

#include <cstdlib>

#include <sys/statvfs.h>

namespace zylapp {

namespace {

void showSpoolFull(pappl_printer_t *printer, void *data)
{
    const bool full = *static_cast<const bool *>(data);
    // A printer whose reason already matches is left alone, so only changes are written.
    if (((papplPrinterGetReasons(printer) & PAPPL_PREASON_SPOOL_AREA_FULL) != 0) == full) return;
    papplPrinterSetReasons(printer, full ? PAPPL_PREASON_SPOOL_AREA_FULL : PAPPL_PREASON_NONE,
                           full ? PAPPL_PREASON_NONE : PAPPL_PREASON_SPOOL_AREA_FULL);
}

}  // namespace

bool spoolHasRoom(pappl_client_t *client, const std::string &spoolDirectory)
{
    struct statvfs fs {};
    if (spoolDirectory.empty() || statvfs(spoolDirectory.c_str(), &fs) != 0)
        return true;  // nothing known: PAPPL reports what happens
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    const uint64_t available = uint64_t{fs.f_bavail} * fs.f_frsize;
    uint64_t needed = kSpoolReserveBytes;
    // Without a Content-Length only the reserve is needed. For example, 1 MiB free and a 900 KiB
    // document need 1156 KiB, so the document is refused.
    if (const char *length = httpGetField(papplClientGetHTTP(client), HTTP_FIELD_CONTENT_LENGTH); length && *length)
        needed += std::strtoull(length, nullptr, 10);
    const bool full = available < needed;
    pappl_system_t *system = papplClientGetSystem(client);
    if (full)
        papplLogClient(client, PAPPL_LOGLEVEL_ERROR,
                       "The spool directory %s has %llu bytes free, too few for this document (%llu bytes with "
                       "the reserve): it is refused.",
                       spoolDirectory.c_str(), static_cast<unsigned long long>(available),
                       static_cast<unsigned long long>(needed));
    // Runs on success too, which clears a spool-area-full reason left by an earlier refusal.
    papplSystemIteratePrinters(system, showSpoolFull, const_cast<bool *>(&full));
    return !full;
}

}  // namespace zylapp
