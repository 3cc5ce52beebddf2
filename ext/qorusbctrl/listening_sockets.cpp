#include "listening_sockets.h"

#include <errno.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace qorusb {
namespace {

// The socket state "listening" (TCP_LISTEN) in sock_diag's state mask.
constexpr uint32_t kListenState = 10;
// The kernel packs a device number as major << 20 | minor.
constexpr uint32_t kKernelMinorBits = 20;

uint32_t kernelDevice(dev_t dev)
{
    return static_cast<uint32_t>(major(dev) << kKernelMinorBits | (minor(dev) & ((1u << kKernelMinorBits) - 1)));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads the file (device, inode) pairs of one dump answer into `bound`;
// false when the dump failed, true once it is done.
bool readDump(int fd, uint32_t sequence, std::set<std::pair<uint32_t, uint32_t>> &bound)
{
    std::vector<char> buffer(32 * 1024);
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        size_t left = static_cast<size_t>(got);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != sequence) continue;
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg))) continue;
            const auto *message = static_cast<const unix_diag_msg *>(NLMSG_DATA(h));
            if (message->udiag_type != SOCK_SEQPACKET) continue;
            auto attributeLength = static_cast<unsigned int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            for (auto *a = reinterpret_cast<rtattr *>(const_cast<unix_diag_msg *>(message + 1));
                 RTA_OK(a, attributeLength); a = RTA_NEXT(a, attributeLength)) {
                if (a->rta_type != UNIX_DIAG_VFS || RTA_PAYLOAD(a) < sizeof(unix_diag_vfs)) continue;
                unix_diag_vfs file;
                std::memcpy(&file, RTA_DATA(a), sizeof file);
                bound.emplace(file.udiag_vfs_dev, file.udiag_vfs_ino);
            }
        }
    }
}

// A non-blocking connect that sends nothing: true when a server listens.
bool acceptsConnections(const std::string &path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    Descriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return true;
    // EAGAIN: the backlog is full, so a server is there. Everything else
    // (ECONNREFUSED above all, ENOENT, EPROTOTYPE, EACCES) means none this
    // process could use.
    return errno == EAGAIN;
}

}  // namespace

ListeningSockets ListeningSockets::now()
{
    ListeningSockets sockets;
    Descriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.get() < 0) return sockets;
    // A kernel that never answers must not hang the listing.
    const timeval limit = {1, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    constexpr uint32_t kSequence = 1;
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = kSequence;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = 1u << kListenState;
    ask.request.udiag_show = UDIAG_SHOW_VFS;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask))
        return sockets;
    // A dump cut short says nothing about the sockets it did not reach; the
    // connect then decides for every file.
    if (!readDump(fd.get(), kSequence, sockets.m_bound)) sockets.m_bound.clear();
    return sockets;
}

bool ListeningSockets::live(const std::string &path, dev_t dev, ino_t ino) const
{
    if (m_bound.count({kernelDevice(dev), static_cast<uint32_t>(ino)}) != 0) return true;
    return acceptsConnections(path);
}

}  // namespace qorusb
