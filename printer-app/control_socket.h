#pragma once
// The control socket: the domain socket through which PAPPL's sub-commands
// (submit, status, jobs, cancel, shutdown ...) reach the server. PAPPL
// trusts every request on it and derives its path from the temporary
// directory (a user's server) or /run (root's). Before PAPPL picks the path,
// the application makes it one of a directory of the user's own:
// `zyl-printer-app-<uid>` in $XDG_RUNTIME_DIR, else in $TMPDIR, else in /run
// (root) or /tmp, created with mode 0700 and refused when it belongs to
// another user, is not a directory or lets others in. So only the owner
// reaches the socket, nobody can put a socket of their own in its place, and
// a second server of the same user (same directory) does not take over the
// first one's socket: it refuses to start.

#include <string>

namespace zylapp {

struct ControlSocket {
    std::string directory;
    std::string path;
};

// Prepares the directory and points PAPPL at it (for the server and the
// sub-commands alike). False with a message when the directory cannot be
// used.
bool prepareControlSocket(const char *appName, ControlSocket &socket, std::string &error);

// For a starting server: false with a message when the socket's path is
// taken by a server that answers, or by something that is not a socket of
// this user. A socket left behind by a server that ended is replaced.
bool controlSocketFree(const ControlSocket &socket, std::string &error);

}  // namespace zylapp
