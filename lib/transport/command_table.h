#pragma once
// The printer's command set, written once as data. Each row gives the
// command's identifier, number, group, parameter length (-1 when it depends
// on the caller's data) and the reader that takes its response. A command's
// label is keyed by its number and group in the one label table of the log
// (log/command_labels.h), which the send log reads as well.

#include <cstdint>

#include "log/command_labels.h"

namespace zyl {

inline constexpr uint8_t GROUP_STATUS = 0x00;
inline constexpr uint8_t GROUP_CONTROL = 0x40;
inline constexpr uint8_t GROUP_DOWNLOAD = 0x80;
inline constexpr uint8_t GROUP_MAINTENANCE = 0xC0;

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

// X(identifier, number, group, parameter length, response)
#define ZYL_COMMAND_TABLE(X)                                               \
    X(CMD_PRINT, 0x01, GROUP_CONTROL, 10, commandStatus)                   \
    X(CMD_CANCEL_PRINT_JOB, 0x02, GROUP_CONTROL, 1, commandStatus)         \
    X(CMD_FLASH_LED, 0x03, GROUP_CONTROL, 0, commandStatus)                \
    X(CMD_RESET, 0x04, GROUP_CONTROL, 1, commandStatus)                    \
    X(CMD_READ_TONE_CURVE, 0x05, GROUP_CONTROL, 1, toneCurveSize)          \
    X(CMD_OPERATION_BUTTON, 0x06, GROUP_CONTROL, 1, commandStatus)         \
    X(CMD_RESET_ERROR_LOG, 0x07, GROUP_CONTROL, 0, commandStatus)          \
    X(CMD_GET_STATUS, 0x01, GROUP_STATUS, 0, StatusOrWhole)                \
    X(CMD_GET_MEDIA_INFO, 0x02, GROUP_STATUS, 0, responseData)             \
    X(CMD_GET_MODEL_NAME, 0x03, GROUP_STATUS, 0, responseData)             \
    X(CMD_GET_ERROR_LOG, 0x04, GROUP_STATUS, 0, responseData)              \
    X(CMD_SELF_DIAGNOSIS, 0x01, GROUP_MAINTENANCE, 3, StatusOrData)        \
    X(CMD_GET_DIAGNOSIS_RESULTS, 0x02, GROUP_MAINTENANCE, 0, responseData) \
    X(CMD_GET_FIRMWARE_INFO, 0x03, GROUP_MAINTENANCE, 1, responseData)     \
    X(CMD_UPDATE, 0x04, GROUP_MAINTENANCE, 9, commandStatus)               \
    X(CMD_GET_EEPROM, 0x05, GROUP_MAINTENANCE, 2, responseData)            \
    X(CMD_SET_EEPROM, 0x06, GROUP_MAINTENANCE, -1, commandStatus)          \
    X(CMD_SET_UNIQUE_STRING, 0x07, GROUP_MAINTENANCE, -1, commandStatus)   \
    X(CMD_UNIVERSAL, 0xFF, GROUP_MAINTENANCE, -1, universalResponse)       \
    X(CMD_USB_FIRMWARE_DOWNLOAD, 0x01, GROUP_DOWNLOAD, 5, commandStatus)   \
    X(CMD_MAINTENANCE_PERMISSION, 0x02, GROUP_DOWNLOAD, 2, commandStatus)  \
    X(CMD_GET_UNIQUE_STRING, 0x03, GROUP_DOWNLOAD, 0, responseData)

enum class Command : uint8_t {
#define ZYL_COMMAND_ENUM(id, number, group, paramLength, response) id,
    ZYL_COMMAND_TABLE(ZYL_COMMAND_ENUM)
#undef ZYL_COMMAND_ENUM
    // The malformed-command probe shares number and group with Get Model
    // Name (and so its log label); it is built apart from the table.
    CMD_UNDEFINED_PROBE,
};

struct CommandInfo {
    Command id;
    uint8_t number;
    uint8_t group;
    const char *label;    // from the label table
    int16_t paramLength;  // -1: given by the caller's data
    ResponseKind response;
};

inline constexpr CommandInfo kCommands[] = {
#define ZYL_COMMAND_ROW(id, number, group, paramLength, response) \
    {Command::id, number, group, commandLabel(number, group).data(), paramLength, ResponseKind::response},
    ZYL_COMMAND_TABLE(ZYL_COMMAND_ROW)
#undef ZYL_COMMAND_ROW
};

inline constexpr unsigned kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);
static_assert(kCommandCount == 22, "the printer knows 22 commands");

// The table row of a command (the probe yields the Get Model Name row).
const CommandInfo &commandInfo(Command id);

}  // namespace zyl
