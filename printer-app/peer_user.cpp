/*
 * Finds the local account behind a TCP connection from this host. It reads both ends of the socket
 * with getsockname and getpeername and turns each into the form the kernel's /proc/net/tcp tables
 * print. It then looks for the row whose local end is the client and whose remote end is this
 * server, and takes that row's uid column. The uid becomes a user name through the password
 * database, or "uid N" when the database has none. If any step fails, the result is empty.
 */
#include "peer_user.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>

namespace zylapp {

namespace {

// An address as the kernel's tables print it: the 32-bit words of the address
// as stored, each in hexadecimal, then the port.
struct TableAddress {
    std::vector<uint32_t> words;
    unsigned port = 0;
    // The defaulted comparison also compares the number of words, so an IPv4 address never equals
    // an IPv6 one.
    bool operator==(const TableAddress &) const = default;
};

std::optional<TableAddress> fromSocket(const sockaddr_storage &a)
{
    TableAddress t;
    if (a.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&a);
        t.words.push_back(in->sin_addr.s_addr);
        // Unlike addresses, ports are printed as plain numbers, so they are turned into host
        // order.
        t.port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&a);
        uint32_t words[4];
        // The 16 address bytes are copied into four words as stored, matching the four 8-digit
        // groups of a tcp6 row.
        std::memcpy(words, &in6->sin6_addr, sizeof words);
        t.words.assign(words, words + 4);
        t.port = ntohs(in6->sin6_port);
    } else {
        return std::nullopt;
    }
    return t;
}

// "0100007F:1F40" (IPv4) or 32 hexadecimal digits and the port (IPv6).
std::optional<TableAddress> fromTable(const std::string &text)
{
    const size_t colon = text.find(':');
    // Only 8 or 32 digits before the colon make an address; other text gives nothing and so never
    // matches.
    if (colon == std::string::npos || (colon != 8 && colon != 32)) return std::nullopt;
    TableAddress t;
    for (size_t at = 0; at < colon; at += 8)
        t.words.push_back(static_cast<uint32_t>(std::stoul(text.substr(at, 8), nullptr, 16)));
    // The port is hexadecimal too: "1F40" is port 8000.
    t.port = static_cast<unsigned>(std::stoul(text.substr(colon + 1), nullptr, 16));
    return t;
}

std::optional<unsigned> ownerInTable(const char *table, const TableAddress &local, const TableAddress &remote)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(line);
        std::string slot, localText, remoteText, state, queues, timer, retransmits;
        unsigned uid = 0;
        // Lines without all eight leading fields are skipped; the uid is the eighth.
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >> uid)) continue;
        try {
            if (fromTable(localText) == local && fromTable(remoteText) == remote) return uid;
        } catch (const std::exception &) {
            // std::stoul throws on text that is not hexadecimal or is too large for its type.
            continue;  // not an address line
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> localPeerUser(int fd)
{
    sockaddr_storage ours{}, theirs{};
    socklen_t oursLength = sizeof ours, theirsLength = sizeof theirs;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&ours), &oursLength) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &theirsLength) != 0)
        return std::nullopt;
    const std::optional<TableAddress> server = fromSocket(ours), client = fromSocket(theirs);
    if (!server || !client) return std::nullopt;
    // The client's socket: its local address is our peer, its remote one us.
    const char *table = ours.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6";
    const std::optional<unsigned> uid = ownerInTable(table, *client, *server);
    if (!uid) return std::nullopt;
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // The reentrant lookup writes the entry's strings into the local buffer, so the name is copied
    // out before returning.
    if (getpwuid_r(*uid, &entry, buffer, sizeof buffer, &found) == 0 && found) return std::string(found->pw_name);
    // An account with no password entry, say uid 1000, gives "uid 1000".
    return "uid " + std::to_string(*uid);
}

}  // namespace zylapp
