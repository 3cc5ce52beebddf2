#pragma once
// The layout of the Get Status reply: the 10-byte response header (the
// printer state at byte 7) and the payload fields the kit reads. Payload
// offsets count from the first payload byte; whole-reply offsets add the
// header. The readiness check (both job slots occupied = busy) lives here
// once, for the status reader and the page start alike.

#include <cstdint>

#include "transport/response_decode.h"

namespace zyl::status_reply {

inline constexpr uint32_t kJobNumber1 = 24;     // job number held in slot 1
inline constexpr uint32_t kJobNumber2 = 25;     // job number held in slot 2
inline constexpr uint32_t kSlot1Record = 26;    // 6 bytes of slot 1's job record
inline constexpr uint32_t kSlot1State = 32;     // slot 1's state, 0 = free
inline constexpr uint32_t kSlot2Record = 33;    // 6 bytes of slot 2's job record
inline constexpr uint32_t kSlot2State = 39;     // slot 2's state, 0 = free
inline constexpr uint32_t kToneCurveByte = 40;  // the tone-curve byte
inline constexpr uint32_t kRecordSize = 6;
inline constexpr uint32_t kFieldsEnd = 41;  // payload bytes up to the last field read

// Whole-reply offset of a payload field.
constexpr uint32_t at(uint32_t payloadOffset)
{
    return kReplyHeaderSize + payloadOffset;
}

// A whole Get Status reply (at least at(kFieldsEnd) bytes readable) whose two
// job slots are both occupied: the printer cannot take a page.
inline bool bothJobSlotsBusy(const uint8_t *reply)
{
    return reply[at(kSlot1State)] != 0 && reply[at(kSlot2State)] != 0;
}

}  // namespace zyl::status_reply
