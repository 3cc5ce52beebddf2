/*
 * Looks up entries of the command table and assembles replies from the 10-byte header and a
 * payload.
 */
#include "protocol.h"

namespace zylemu {

std::optional<CommandInfo> findCommand(uint8_t number, uint8_t group)
{
    for (const CommandInfo &info : kCommands)
        if (info.number == number && info.group == group) return info;
    return std::nullopt;
}

// The enum and kCommands are generated from the same list in the same order, so the enum value is
// the table index.
const CommandInfo &commandInfo(Command command)
{
    return kCommands[static_cast<size_t>(command)];
}

// Bytes 4-6 stay zero; bytes 8-9 carry the payload size little-endian, so a 41-byte status payload
// gives 29 00 and a 51-byte reply.
Bytes makeReply(uint8_t kind, uint8_t reason, uint8_t category, uint8_t detail, uint8_t state, const uint8_t *payload,
                size_t payloadSize)
{
    Bytes reply(kReplyHeaderSize + payloadSize, 0);
    reply[0] = kind;
    reply[1] = reason;
    reply[2] = category;
    reply[3] = detail;
    reply[7] = state;
    putLe16(&reply[8], static_cast<uint16_t>(payloadSize));
    for (size_t i = 0; i < payloadSize; ++i) reply[kReplyHeaderSize + i] = payload[i];
    return reply;
}

}  // namespace zylemu
