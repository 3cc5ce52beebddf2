#pragma once
// Who is on the other end of a TCP connection from this host: the local
// account that owns the client's socket, found in the kernel's socket tables
// (/proc/net/tcp and tcp6), the way an ident server answers. Used for
// loopback clients, whose requesting-user-name is only a claim.

#include <optional>
#include <string>

namespace zylapp {

// The user name (or "uid N" for an account without one) of the owner of the
// socket connected to `fd` from this host; nothing when the peer is not a
// local TCP socket or cannot be found.
std::optional<std::string> localPeerUser(int fd);

}  // namespace zylapp
