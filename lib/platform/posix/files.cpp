// Append-only files of the diagnostic log.

#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace zyl::platform {

int openAppend(const char *path, bool *created)
{
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path, flags | O_CREAT | O_EXCL, 0644);
    bool made = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = ::open(path, flags);
    if (created)
        *created = made;
    return fd;
}

bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

}  // namespace zyl::platform
