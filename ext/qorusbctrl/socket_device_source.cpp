#include "socket_device_source.h"

#include "device_file_name.h"
#include "device_path.h"
#include "listening_sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace qorusb {
namespace {

constexpr char kSuffix[] = ".sock";

// Pipe descriptors start above the standard streams, so that a process with
// a closed stdin never gets descriptor 0, which callers may take for "none".
constexpr int kLowestPipeDescriptor = 3;

class SocketConnection : public DeviceConnection {
public:
    SocketConnection(int fd, std::string path, dev_t dev, ino_t ino)
        : m_fd(fd), m_path(std::move(path)), m_dev(dev), m_ino(ino)
    {}
    ~SocketConnection() override { ::close(m_fd); }

    intptr_t deviceHandle() const override { return m_fd; }

    // Both pipes are descriptors of the one connection; the index only tells
    // which direction the caller will use it for.
    intptr_t openPipe(uint32_t /*pipeIndex*/) override { return ::fcntl(m_fd, F_DUPFD_CLOEXEC, kLowestPipeDescriptor); }

    bool attached() const override
    {
        struct stat st;
        if (::stat(m_path.c_str(), &st) != 0 || st.st_dev != m_dev || st.st_ino != m_ino) return false;
        struct pollfd p = {m_fd, POLLRDHUP, 0};
        int n = ::poll(&p, 1, 0);
        return n == 0 || (n == 1 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0);
    }

private:
    int m_fd;
    std::string m_path;
    dev_t m_dev;
    ino_t m_ino;
};

bool fitsSocketAddress(const std::string &path)
{
    return path.size() < sizeof(sockaddr_un::sun_path);
}

// The directory's absolute path with links resolved, as the tag hashes it.
std::string resolved(const std::string &directory)
{
    char path[PATH_MAX];
    return ::realpath(directory.c_str(), path) != nullptr ? std::string(path) : directory;
}

}  // namespace

std::vector<std::unique_ptr<DeviceSource>> platformSources()
{
    std::vector<std::unique_ptr<DeviceSource>> sources;
    sources.push_back(std::make_unique<SocketDeviceSource>());
    return sources;
}

std::string SocketDeviceSource::directory()
{
    const char *value = std::getenv(kDirectoryVariable);
    std::string dir = (value && *value) ? value : kDefaultDirectory;
    // One spelling per directory, so a device keeps its location string.
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

bool SocketDeviceSource::parseName(const std::string &name, DeviceEntry &device)
{
    return parseDeviceFileName(name, kSuffix, device);
}

std::vector<DeviceEntry> SocketDeviceSource::list() const
{
    const std::string dir = directory();
    std::vector<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (struct dirent *e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<DeviceEntry> devices;
    const std::string tag = names.empty() ? std::string() : directoryTag(resolved(dir));
    // Asked once per listing, and only when there is a socket to decide on.
    std::optional<ListeningSockets> listening;
    for (const std::string &name : names) {
        DeviceEntry device;
        if (!parseName(name, device)) continue;
        device.location = dir + "/" + name;
        device.directoryTag = tag;
        struct stat st;
        if (!fitsSocketAddress(device.location) || ::stat(device.location.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        // A socket file nobody listens on (its printer was killed) is no
        // device: listed, it would take an index that no open can use.
        if (!listening) listening = ListeningSockets::now();
        if (!listening->live(device.location, st.st_dev, st.st_ino)) continue;
        devices.push_back(std::move(device));
    }
    return devices;
}

void SocketDeviceSource::closePipe(intptr_t pipe) const
{
    ::close(static_cast<int>(pipe));
}

std::unique_ptr<DeviceConnection> SocketDeviceSource::open(const DeviceEntry &device) const
{
    if (!fitsSocketAddress(device.location)) return nullptr;
    struct stat before;
    if (::stat(device.location.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode)) return nullptr;
    // Connect without blocking, so a printer that accepts nothing more (its
    // backlog full) fails the open instead of hanging it; then block again for
    // the caller's transfers.
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, device.location.c_str(), device.location.size());
    bool ok = ::connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) == 0;
    int flags = ok ? ::fcntl(fd, F_GETFL) : -1;
    ok = ok && flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    // The file we connected through identifies this attachment; a socket
    // created later under the same name is another one.
    struct stat after;
    ok = ok && ::stat(device.location.c_str(), &after) == 0 && after.st_dev == before.st_dev &&
         after.st_ino == before.st_ino;
    if (!ok) {
        ::close(fd);
        return nullptr;
    }
    try {
        return std::make_unique<SocketConnection>(fd, device.location, after.st_dev, after.st_ino);
    } catch (...) {
        ::close(fd);
        return nullptr;
    }
}

}  // namespace qorusb
