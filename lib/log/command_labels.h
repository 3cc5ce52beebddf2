#pragma once
// Log labels of the command packets, keyed by command number and group
// (bytes 0 and 1 of a packet). This is the one table of labels: the send log
// and the command table of the transport layer both read it.

#include <cstdint>
#include <string_view>

namespace zyl {

struct CommandLabel {
    uint8_t number;
    uint8_t group;
    std::string_view label;
};

// The labels are the printer kit's own texts, spelling included.
inline constexpr CommandLabel kCommandLabels[] = {
    {0x01, 0x40, "Print Command"},
    {0x02, 0x40, "Cancel Print Job Command"},
    {0x03, 0x40, "Flash LED Command"},
    {0x04, 0x40, "Reset Command"},
    {0x05, 0x40, "Read Tone Curve Command"},
    {0x06, 0x40, "Operation Button Command"},
    {0x07, 0x40, "Reset Error Log Command"},
    {0x01, 0x00, "Get Status Command"},
    {0x02, 0x00, "Get Media Information Command"},
    {0x03, 0x00, "Get Model Name Command"},
    {0x04, 0x00, "Get Error Log Command"},
    {0x01, 0xC0, "Self-diagnosis execution Command"},
    {0x02, 0xC0, "Batch Self-diagnosis Result acquisition Command"},
    {0x03, 0xC0, "Get Firmware Information Command"},
    {0x04, 0xC0, "Update Command"},
    {0x05, 0xC0, "Get EEPROM Maintenance Command"},
    {0x06, 0xC0, "Set EEPROM Maintenance Command"},
    {0x07, 0xC0, "Set Printer Unique String Commnad"},
    {0x01, 0x80, "USB firmware download command"},
    {0x02, 0x80, "Maintenance Permission Command"},
    {0x03, 0x80, "Get Printer Unique String Commnad"},
    {0xFF, 0xC0, "Universal Command"},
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
