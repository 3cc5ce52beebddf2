#pragma once
// Who may do what, through PAPPL's authorization callback.
//
// - Printing, status, the job list, and holding, releasing or cancelling
//   one's own jobs stay open to loopback clients. Their user is the local
//   account that owns the client's socket (peer_user.h), not the
//   requesting-user-name they claim, so "one's own" holds: a job belongs to
//   the account that sent it (CUPS's backend sends as its own account, and
//   cancels the jobs it sent).
// - Administration (pause, resume, enable, disable, delete the printer, set
//   attributes, shut down, add printers, the web interface's settings pages
//   and log), cancelling the current or another user's job, needs HTTP Basic
//   authentication that the PAM service accepts, for the account the server
//   runs as or a member of the admin group.
// - Clients on other hosts (when the server listens beyond localhost) reach
//   the server only over TLS (PAPPL answers 426 Upgrade Required without
//   it); their user is their requesting-user-name at their host.
// - Documents are taken only while the spool has room for them (spool_room.h).
// - The control socket (PAPPL's domain socket for the sub-commands) is
//   trusted by PAPPL for everything; control_socket.h keeps it reachable by
//   the server's owner only.

#include <string>

#include <pappl/pappl.h>

namespace zylapp {

struct AccessSettings {
    std::string adminGroup = "lpadmin";           // -o admin-group=NAME
    std::string authService = "zyl-printer-app";  // -o auth-service=NAME (PAM service)
    std::string spoolDirectory;                   // where documents are copied to (spool_room.h)
};

// Installs the callback and the admin group; call again after the state
// file was loaded (it may name another admin group).
void installAccessControl(pappl_system_t *system, const AccessSettings &settings);

}  // namespace zylapp
