/*
 * Provides whole-file reading and crash-safe writing on top of POSIX calls. Content first goes to
 * a hidden temporary file beside the target, one per process, and is fsynced. It is then moved
 * into place, and the directory is fsynced. writeFileAtomically moves it with a rename that
 * replaces the target, while renameToNewName and createFileAtomically never overwrite. They use
 * renameat2 with RENAME_NOREPLACE, or a hard link and then removal of the old name where that flag
 * is unsupported. Failure paths remove the temporary file and report through an optional error
 * string built from errno.
 */
#include "file_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zylemu {

namespace {

// Examples: "a/b.png" gives "a", "/b.png" gives "/", and "b.png" without a slash gives ".", so the
// result can always be opened as a directory.
std::string directoryOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// A temporary name beside `path` that no other file of this or another
// process uses (the process id keeps two writers of one folder apart).
std::string temporaryFor(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "out/p.json" in process 42 this gives "out/.p.json.tmp42", a name that never equals the
    // final one.
    return directoryOf(path) + "/." + name + ".tmp" + std::to_string(getpid());
}

// Always returns false so callers can return it directly; errno must still hold the failing call's
// code here, which is why callers save and restore errno around close and unlink.
bool failWith(std::string *error, const char *what, const std::string &path)
{
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
}

// Writes `content` to `temp` and flushes it to the disk.
bool writeTemporary(const std::string &temp, const std::string &content, std::string *error)
{
    // O_TRUNC makes a leftover temporary from an earlier process with the same id start empty
    // instead of keeping old bytes.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failWith(error, "cannot create", temp);
    const char *p = content.data();
    size_t left = content.size();
    // write may accept fewer bytes than asked, so the loop advances until all are written; EINTR
    // is retried, and a zero return also fails so the loop cannot spin.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int saved = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = saved;
            return failWith(error, "cannot write", temp);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before a rename can make the final name point at it; otherwise a
    // crash could leave that name on a short or empty file.
    if (::fsync(fd) != 0) {
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return failWith(error, "cannot fsync", temp);
    }
    ::close(fd);
    return true;
}

// Makes a completed rename durable; an unopenable directory or a failing fsync is silently
// ignored.
void syncDirectory(const std::string &dir)
{
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

}  // namespace

bool writeFileAtomically(const std::string &path, const std::string &content, std::string *error)
{
    const std::string temp = temporaryFor(path);
    if (!writeTemporary(temp, content, error)) return false;
    // rename replaces `path` in one step; when it fails the old file is untouched and only the
    // temporary is removed.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return failWith(error, "cannot rename", temp);
    }
    syncDirectory(directoryOf(path));
    return true;
}

NewName renameToNewName(const std::string &from, const std::string &to, std::string *error)
{
    // One step where the file system offers it; else a second link, which
    // also fails on an existing name, and the old name removed.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return NewName::taken;
        // EINVAL and ENOSYS mean the file system or kernel lacks the no-replace flag; only these
        // fall back to link, and any other errno is a plain failure.
        if (errno != EINVAL && errno != ENOSYS) {
            failWith(error, "cannot rename", from);
            return NewName::failed;
        }
        // link also refuses an existing name, so the fallback keeps the never-replace rule.
        if (::link(from.c_str(), to.c_str()) != 0) {
            if (errno == EEXIST) return NewName::taken;
            failWith(error, "cannot link", from);
            return NewName::failed;
        }
        ::unlink(from.c_str());
    }
    syncDirectory(directoryOf(to));
    return NewName::done;
}

NewName createFileAtomically(const std::string &path, const std::string &content, std::string *error)
{
    const std::string temp = temporaryFor(path);
    if (!writeTemporary(temp, content, error)) return NewName::failed;
    const NewName result = renameToNewName(temp, path, error);
    // On taken or failed the temporary file is deleted, so nothing is left beside `path`.
    if (result != NewName::done) ::unlink(temp.c_str());
    return result;
}

std::optional<std::string> readWholeFile(const std::string &path)
{
    // An existing empty file yields an empty string, not nullopt; bad() separates a read error
    // from the normal end of file.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

}  // namespace zylemu
