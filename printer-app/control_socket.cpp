/*
 * Picks a per-user directory for PAPPL's control socket, makes sure it is private, and steers
 * PAPPL's socket path into it. The base comes from XDG_RUNTIME_DIR, else TMPDIR (only absolute
 * values count), else /run for root or /tmp. Root's path is steered through SNAP_COMMON. Other
 * users' path is steered by setting TMPDIR just while papplGetTempDir reads it. controlSocketFree
 * then looks at that path: nothing there, or a socket no server answers on, counts as free.
 */
#include "control_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <pappl/pappl.h>

namespace zylapp {

namespace {

std::string baseDirectory()
{
    // A relative value such as TMPDIR=tmp is skipped, and the next candidate is tried.
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char *dir = std::getenv(name); dir && dir[0] == '/') return dir;
    return getuid() == 0 ? "/run" : "/tmp";
}

std::string describeMode(mode_t mode)
{
    char text[8];
    // Only the permission bits are shown; a directory with mode 040755 reads "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The directory exists (made here when missing), is a directory of this
// user and only this user can enter or change it.
bool privateDirectory(const std::string &dir, std::string &error)
{
    // An existing path is accepted here and checked below. lstat does not follow a symbolic link,
    // so a link at the path fails the directory test.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) {
        error = "cannot look at " + dir + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = dir + " is not a directory";
        return false;
    }
    if (st.st_uid != getuid()) {
        error = dir + " belongs to user " + std::to_string(st.st_uid) + ", not to this user (" +
                std::to_string(getuid()) + ")";
        return false;
    }
    // Any group or other bit refuses the directory, for example 0750 or 0701.
    if (st.st_mode & 077) {
        error = dir + " has mode " + describeMode(st.st_mode) + ": others may enter it (it must be 0700)";
        return false;
    }
    return true;
}

}  // namespace

bool prepareControlSocket(const char *appName, ControlSocket &socket, std::string &error)
{
    const uid_t uid = getuid();
    // For uid 1000 with XDG_RUNTIME_DIR set, this is "$XDG_RUNTIME_DIR/<appName>-1000".
    socket.directory = baseDirectory() + "/" + appName + "-" + std::to_string(uid);
    if (!privateDirectory(socket.directory, error)) {
        error = "the control socket's directory cannot be used: " + error;
        return false;
    }
    if (uid == 0) {
        // PAPPL puts root's socket in /run unless it runs as a snap, whose
        // directory it then uses instead.
        setenv("SNAP_COMMON", socket.directory.c_str(), 1);
        socket.path = socket.directory + "/" + appName + ".sock";
    } else {
        // A user's socket goes into PAPPL's temporary directory, which PAPPL
        // reads once: it is this directory from here on (the process's own
        // TMPDIR is left as it was).
        const char *old = std::getenv("TMPDIR");
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TMPDIR", socket.directory.c_str(), 1);
        const std::string used = papplGetTempDir();
        if (saved)
            setenv("TMPDIR", saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
        // If PAPPL had already fixed its temporary directory before TMPDIR was set, the two differ
        // and preparation fails rather than leave the socket elsewhere.
        if (used != socket.directory) {
            error = "PAPPL's temporary directory is " + used + ", not " + socket.directory;
            return false;
        }
        socket.path = socket.directory + "/" + appName + std::to_string(uid) + ".sock";
    }
    return true;
}

bool controlSocketFree(const ControlSocket &socket, std::string &error)
{
    struct stat st {};
    // Any lstat failure, not only a missing path, is taken as free.
    if (lstat(socket.path.c_str(), &st) != 0) return true;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
        error = socket.path + " is taken by something that is not a socket of this user";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence >=.
    if (socket.path.size() >= sizeof address.sun_path) {
        error = socket.path + " is too long for a socket";
        return false;
    }
    std::memcpy(address.sun_path, socket.path.c_str(), socket.path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A successful connect means a live server is listening. A refused connect means the socket
    // was left by a server that ended, and it may be replaced.
    const bool answers = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    if (answers) {
        error = "another server of this user answers on " + socket.path +
                " (stop it first, or give this one another XDG_RUNTIME_DIR or TMPDIR)";
        return false;
    }
    return true;
}

}  // namespace zylapp
