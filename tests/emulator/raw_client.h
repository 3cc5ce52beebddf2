#pragma once
// Helpers of the emulator tests: build command packets and talk to a
// virtual printer through a raw SEQPACKET connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "seqpacket_client.h"

namespace emutest {

using Bytes = std::vector<uint8_t>;

// A command packet: number, group, the 16-bit parameter length, parameters.
inline Bytes packet(uint8_t number, uint8_t group, const Bytes &params = {})
{
    Bytes p(4 + params.size());
    p[0] = number;
    p[1] = group;
    p[2] = uint8_t(params.size() & 0xFF);
    p[3] = uint8_t(params.size() >> 8);
    std::copy(params.begin(), params.end(), p.begin() + 4);
    return p;
}

// The reply header the printer sends: kind, reason, category, detail, state,
// payload length.
inline Bytes header(uint8_t kind, uint8_t reason, uint8_t category, uint8_t detail, uint8_t state, uint16_t length)
{
    return {kind, reason, category, detail, 0, 0, 0, state, uint8_t(length & 0xFF), uint8_t(length >> 8)};
}
inline Bytes ack(uint8_t state = 0)
{
    return header(1, 0, 0, 0, state, 0);
}
inline Bytes errorReply(uint8_t reason, uint8_t category = 0, uint8_t detail = 0, uint8_t state = 0)
{
    return header(2, reason, category, detail, state, 0);
}

inline Bytes printCommand(uint8_t job, uint16_t copies, uint16_t width, uint16_t height, uint8_t media, uint8_t mode,
                          uint8_t cut)
{
    return packet(0x01, 0x40,
                  {job, uint8_t(copies), uint8_t(copies >> 8), uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                   uint8_t(height >> 8), media, mode, cut});
}

inline Bytes le32Bytes(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

inline std::string hex(const Bytes &b)
{
    static const char *d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
        s += ' ';
    }
    return s;
}

// A connection to the printer's device socket.
class Link {
public:
    explicit Link(const std::string &socketPath) { m_connected = m_client.connect(socketPath); }
    bool connected() const { return m_connected; }
    bool send(const Bytes &b) { return m_client.send(b); }
    // The next message; an empty vector with `timedOut` set when none came.
    Bytes receive(int timeoutMs = 5000, bool *timedOut = nullptr)
    {
        auto m = m_client.receive(timeoutMs);
        if (timedOut) *timedOut = !m.has_value();
        return m ? *m : Bytes{};
    }
    // Sends a command and returns its one reply.
    Bytes exchange(const Bytes &command)
    {
        EXPECT_TRUE(send(command));
        bool timedOut = false;
        Bytes reply = receive(5000, &timedOut);
        EXPECT_FALSE(timedOut) << "no reply to " << hex(command);
        return reply;
    }
    // True when nothing arrives within timeoutMs.
    bool silent(int timeoutMs)
    {
        bool timedOut = false;
        receive(timeoutMs, &timedOut);
        return timedOut;
    }
    bool peerClosed()
    {
        m_client.receive(2000);
        return m_client.peerClosed();
    }
    zylemu::SeqpacketClient &client() { return m_client; }

private:
    zylemu::SeqpacketClient m_client;
    bool m_connected = false;
};

// The reply's header (first 10 bytes) and payload, split.
inline Bytes head(const Bytes &reply)
{
    return Bytes(reply.begin(), reply.begin() + std::min<size_t>(10, reply.size()));
}
inline Bytes payload(const Bytes &reply)
{
    return reply.size() > 10 ? Bytes(reply.begin() + 10, reply.end()) : Bytes{};
}

}  // namespace emutest
