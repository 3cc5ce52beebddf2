#pragma once
// Log labels of the command packets, keyed by command number and group
// (bytes 0 and 1 of a packet), taken from the one command table
// (log/commands.def) that the transport layer's command table expands too.

#include <cstdint>
#include <string_view>

namespace zyl {

struct CommandLabel {
    uint8_t number;
    uint8_t group;
    std::string_view label;
};

// Command groups (byte 1 of a packet).
inline constexpr uint8_t kGroupStatus = 0x00;
inline constexpr uint8_t kGroupControl = 0x40;
inline constexpr uint8_t kGroupDownload = 0x80;
inline constexpr uint8_t kGroupMaintenance = 0xC0;

// The labels of the command table (log/commands.def), the printer kit's own
// texts, spelling included.
inline constexpr CommandLabel kCommandLabels[] = {
#define ZYL_COMMAND(id, number, group, label, paramLength, response) {number, group, label},
#include "log/commands.def"
#undef ZYL_COMMAND
};
static_assert(sizeof kCommandLabels / sizeof kCommandLabels[0] == 22);

// The label of a (number, group) pair; empty when the pair has none.
constexpr std::string_view commandLabel(uint8_t number, uint8_t group)
{
    for (const auto &row : kCommandLabels)
        if (row.number == number && row.group == group) return row.label;
    return {};
}

}  // namespace zyl
