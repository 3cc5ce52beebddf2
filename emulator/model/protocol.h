#pragma once
// Wire format of the printer's side of the command protocol: the command
// table, the reply header and the constants of the printer's answers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zylemu {

using Bytes = std::vector<uint8_t>;

enum class Command : uint8_t {
#define ZYL_COMMAND(name, number, group, label, length) name,
#include "commands.def"
#undef ZYL_COMMAND
};

struct CommandInfo {
    Command command;
    uint8_t number;
    uint8_t group;
    std::string_view label;
    int parameterLength;  // -1: depends on the data
};

inline constexpr std::array kCommands = {
#define ZYL_COMMAND(name, number, group, label, length) CommandInfo{Command::name, number, group, label, length},
#include "commands.def"
#undef ZYL_COMMAND
};

inline constexpr size_t kCommandCount = kCommands.size();
static_assert(kCommandCount == 22, "the printer knows 22 commands");

// The command with this number and group, if the printer knows one.
std::optional<CommandInfo> findCommand(uint8_t number, uint8_t group);
const CommandInfo &commandInfo(Command command);

inline constexpr size_t kPacketHeaderSize = 4;
inline constexpr size_t kReplyHeaderSize = 10;

// Reply kinds (header byte 0).
inline constexpr uint8_t kReplyNormal = 1;
inline constexpr uint8_t kReplyError = 2;

// Reasons of error replies (header byte 1) and printer states (byte 7).
inline constexpr uint8_t kReasonParameter = 0x01;
inline constexpr uint8_t kReasonUnknownCommand = 0x02;
inline constexpr uint8_t kReasonNoPermission = 0x04;
inline constexpr uint8_t kStateReady = 0x00;
inline constexpr uint8_t kStateError = 0x11;
inline constexpr uint8_t kReasonSlotsFull = 0x21;
inline constexpr uint8_t kStateInitFirst = 0x31;  // "1"
inline constexpr uint8_t kStateInitLast = 0x37;   // "7"
inline constexpr uint8_t kStateFlashing = 0x31;   // "1": rewriting flash
inline constexpr uint8_t kReasonDiagnosisRunning = 0x36;
inline constexpr uint8_t kStateBusyFirst = 0x61;  // "a"
inline constexpr uint8_t kStateBusyLast = 0x6D;   // "m"

// Error categories and details the printer raises on its own.
inline constexpr uint8_t kCategoryMedia = 6;
inline constexpr uint8_t kDetailNoRibbon = 2;
inline constexpr uint8_t kDetailNoPaper = 5;

// Sizes of payloads and records.
inline constexpr size_t kStatusPayloadSize = 41;
inline constexpr size_t kStatusBlockSize = 24;
inline constexpr size_t kModelNamePayloadSize = 48;
inline constexpr size_t kModelTextSize = 40;
inline constexpr size_t kErrorLogSize = 61;
inline constexpr size_t kErrorLogEntries = 10;
inline constexpr size_t kUniqueStringSize = 23;
inline constexpr size_t kEepromSize = 256;
inline constexpr size_t kFirmwareRecordSize = 38;
inline constexpr size_t kFirmwareComponents = 7;
inline constexpr size_t kToneCurveSize = 1536;
inline constexpr size_t kToneCurveBlockData = 192;
inline constexpr size_t kDiagnosisResultSize = 40;
inline constexpr size_t kLogBlockMax = 63;
inline constexpr size_t kSerialSize = 8;
inline constexpr uint8_t kSerialEepromAddress = 0x20;
inline constexpr uint16_t kMaxCopies = 999;

// A firmware file may carry its own record in a 64-byte trailer that starts
// with this marker; the 38 bytes after the marker are the record.
inline constexpr std::string_view kFirmwareMarker = "ZYLFWINF";
inline constexpr size_t kFirmwareTrailerSize = 64;

// Update targets and the firmware component each one rewrites (0: none).
inline constexpr std::array<uint8_t, 5> kUpdateTargetComponent = {4, 2, 7, 0, 0};
inline constexpr uint8_t kUsbComponent = 6;
inline constexpr uint8_t kUpdateToneCurve1 = 3;
inline constexpr uint8_t kUpdateToneCurve2 = 4;

// Builds one reply: the 10-byte header and the payload.
Bytes makeReply(uint8_t kind, uint8_t reason, uint8_t category, uint8_t detail, uint8_t state, const uint8_t *payload,
                size_t payloadSize);
inline Bytes makeError(uint8_t reason, uint8_t category = 0, uint8_t detail = 0, uint8_t state = 0)
{
    return makeReply(kReplyError, reason, category, detail, state, nullptr, 0);
}

inline uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace zylemu
