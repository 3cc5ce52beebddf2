// Which device socket files a server listens on, found without a word to any
// server. A printer killed with SIGKILL leaves its socket file behind; such a
// file must not be listed, or the device indexes stop matching the printers
// that can be opened.
//
// First the kernel is asked (sock_diag, one netlink dump) for the listening
// Unix sockets of this network namespace with the device and inode of the
// file each is bound to; a file among them is live. That asks no server
// anything, and it finds a socket even when it was bound under another name
// and renamed into place (the USB broker does so). A file not among them -
// a server in another network namespace, or a kernel without sock_diag for
// Unix sockets - is tried with a non-blocking connect: refused (nobody
// listens), gone, or a socket of another type means no device; a connection
// made is closed at once, unused; a full backlog means a server is there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace qorusb {

class ListeningSockets {
public:
    // The listening SOCK_SEQPACKET Unix sockets of this network namespace
    // now; empty when the kernel does not tell.
    static ListeningSockets now();

    // True when a server listens on the socket file at `path`, whose stat
    // gave `dev` and `ino`.
    bool live(const std::string &path, dev_t dev, ino_t ino) const;

private:
    // (device, inode) of bound files, as the kernel reports them: the
    // kernel's device number and the low 32 bits of the inode.
    std::set<std::pair<uint32_t, uint32_t>> m_bound;
};

}  // namespace qorusb
