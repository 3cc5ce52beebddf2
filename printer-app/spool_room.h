#pragma once
// Room in the spool directory for a document. PAPPL copies a document into
// the spool as it arrives and, when the disk fills up, answers "Unable to
// write print file: Success" (a short write leaves no error code). So a
// document is taken only while the spool has room for it (its declared
// length, when the request has one) and a reserve; otherwise the request is
// refused with 503 Service Unavailable (clients try again later), the
// printers show spool-area-full and the log says why. The reason goes once
// a document fits again.

#include <cstdint>
#include <string>

#include <pappl/pappl.h>

namespace zylapp {

// Room kept free beside each document (state file, logs, other jobs).
constexpr uint64_t kSpoolReserveBytes = uint64_t{256} << 10;

bool spoolHasRoom(pappl_client_t *client, const std::string &spoolDirectory);

}  // namespace zylapp
