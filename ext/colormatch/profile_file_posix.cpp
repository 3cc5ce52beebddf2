/*
 * Reads a whole profile file into memory on POSIX systems after checking through fstat that it is
 * a regular file within the size limits.
 */
#include "profile_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorcm {

bool readProfileFile(const char *path, std::vector<uint8_t> &data)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kMinProfileBytes &&
              st.st_size <= kMaxProfileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            // A read interrupted by a signal is retried; end of file before the size fstat gave
            // fails.
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace qorcm
