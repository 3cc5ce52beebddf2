// How a device opened on Windows gets its two pipe instances, one per
// direction, paired by the server that serves the printer: the contract
// between QorUsbCtrl.dll and that server (docs/outside-libraries.md, "Device access on Windows").
//
// A printer is registered as <vid>-<pid>-<serial>.pipe in the device folder;
// the file holds the base name of its pipes, \\.\pipe\<something>, and its
// server keeps it open (write access, write sharing refused) while it
// serves. To open the device, the client
//   1. connects to <base>-out (host to printer) and writes the token there,
//   2. connects to <base>-in (printer to host), sets message read mode and
//      writes the same token there,
//   3. reads one message of one byte, kPaired, on <base>-in: the server has
//      paired the two instances and connected the printer.
// Everything after that is transfers, one message each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qorusb::pairing {

constexpr char kRegistrationSuffix[] = ".pipe";
constexpr wchar_t kOutSuffix[] = L"-out";
constexpr wchar_t kInSuffix[] = L"-in";

// 'Q' 'U' 'P' '1', then the client's process id, a sequence number of the
// process and a tick count, each 32-bit little-endian: unique among the
// opens in progress.
constexpr size_t kTokenSize = 16;
using Token = std::array<uint8_t, kTokenSize>;
constexpr uint8_t kTokenMagic[4] = {'Q', 'U', 'P', '1'};

constexpr uint8_t kPaired = 0x01;
// How long either side waits for the other half of an open.
constexpr uint32_t kPairingTimeoutMs = 5000;

inline Token makeToken(uint32_t processId, uint32_t sequence, uint32_t tick)
{
    Token t{};
    for (size_t i = 0; i < 4; ++i) {
        t[i] = kTokenMagic[i];
        t[4 + i] = uint8_t(processId >> (8 * i));
        t[8 + i] = uint8_t(sequence >> (8 * i));
        t[12 + i] = uint8_t(tick >> (8 * i));
    }
    return t;
}

inline bool isToken(const uint8_t *data, size_t size)
{
    if (size != kTokenSize) return false;
    for (size_t i = 0; i < 4; ++i)
        if (data[i] != kTokenMagic[i]) return false;
    return true;
}

}  // namespace qorusb::pairing
