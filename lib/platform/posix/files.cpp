// Append-only files of the diagnostic log; regular files opened for reading.

#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyl::platform {

namespace {

// Keeps fd when it is a regular file (and then lets it block again as an
// ordinary file); closes it otherwise.
int keepRegular(int fd)
{
    struct stat st;
    if (fd < 0) return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int openAppend(const char *path, bool *created)
{
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path, flags | O_CREAT | O_EXCL, 0644);
    bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path, flags);
    if (created) *created = made;
    return keepRegular(fd);
}

std::FILE *openRegularRead(const char *path)
{
    if (path == nullptr) return nullptr;
    const int fd = keepRegular(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd < 0) return nullptr;
    std::FILE *f = ::fdopen(fd, "rb");
    if (f == nullptr) ::close(fd);
    return f;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void closeFile(int fd)
{
    if (fd >= 0) ::close(fd);
}

bool isDirectory(const char *path)
{
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zyl::platform
