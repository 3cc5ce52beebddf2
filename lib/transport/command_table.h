#pragma once
// The printer's command set as the transport layer uses it: every row of the
// one command table (log/commands.def, which the log's labels expand too)
// with its identifier, number, group, label, parameter length (-1 when it
// depends on the caller's data) and the reader that takes its response.

#include <cstdint>

#include "log/command_labels.h"

namespace zyl {

// How the response to a command is read.
enum class ResponseKind : uint8_t {
    commandStatus,      // acknowledgement: header only
    StatusOrWhole,      // readiness decode, or the whole transfer
    toneCurveSize,      // byte count, then tone-curve blocks
    responseData,       // payload of an information command
    StatusOrData,       // acknowledgement or payload (self-diagnosis)
    universalResponse,  // direct read of the universal reply
    PlainRead,          // one worker read, not decoded
};

enum class Command : uint8_t {
#define ZYL_COMMAND(id, number, group, label, paramLength, response) id,
#include "log/commands.def"
#undef ZYL_COMMAND
    // The malformed-command probe shares number and group with Get Model
    // Name (and so its log label); it is built apart from the table.
    CMD_UNDEFINED_PROBE,
};

struct CommandInfo {
    Command id;
    uint8_t number;
    uint8_t group;
    const char *label;    // the log label of the command table
    int16_t paramLength;  // -1: given by the caller's data
    ResponseKind response;
};

inline constexpr CommandInfo kCommands[] = {
#define ZYL_COMMAND(id, number, group, label, paramLength, response) \
    {Command::id, number, group, label, paramLength, ResponseKind::response},
#include "log/commands.def"
#undef ZYL_COMMAND
};

inline constexpr unsigned kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
static_assert(kCommandCount == 22, "the printer knows 22 commands");

// The table row of a command (the probe yields the Get Model Name row).
const CommandInfo &commandInfo(Command id);

}  // namespace zyl
