#include "profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qorcm {
namespace {

// Profiles larger than this are refused rather than read into memory.
constexpr long kMaxProfileBytes = 64L * 1024 * 1024;

// Reads a regular file whole. The open does not block (a FIFO at the path
// would wait for a writer) and anything but a regular file is refused.
bool readFile(const char *path, std::vector<uint8_t> &data)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 128 && st.st_size <= kMaxProfileBytes;
    if (ok) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (ok && got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::shared_ptr<Profile> Profile::open(const char *path)
{
    std::vector<uint8_t> data;
    if (!path || !readFile(path, data)) return nullptr;
    // A profile whose tags lie outside it cannot be used; refusing it here
    // makes the caller report an unreadable profile, not a failed world.
    if (!iccLayoutSound(data.data(), data.size())) return nullptr;
    // LittleCMS copies the block; it checks the signature and the tag table.
    cmsHPROFILE handle = cmsOpenProfileFromMem(data.data(), static_cast<cmsUInt32Number>(data.size()));
    if (!handle) return nullptr;
    return std::make_shared<Profile>(handle, headerToHostOrder(data.data()));
}

Profile::Profile(cmsHPROFILE handle, const IccHeader &hostHeader) : handle_(handle), hostHeader_(hostHeader) {}

Profile::~Profile()
{
    cmsCloseProfile(handle_);
}

}  // namespace qorcm
