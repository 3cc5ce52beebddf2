#pragma once
// The label exchange of the printer listing: asks a printer for its unique
// string, the label under which applications select it.

#include <cstdint>

namespace zyl {

class UsbSend;
class UsbRecv;

inline constexpr uint32_t kLabelSize = 23;

// Sends the Get Printer Unique String command and reads its reply. Returns 1
// with the first 23 payload bytes in label (zero-padded when the payload is
// shorter) and code 0 (2600 when the reply was longer than it declared), or
// 0 with the reply's code (2602 from a printer that refuses the command, 2600
// for a failed or malformed transfer, ...); label is left unchanged on
// failure.
int exchangeUniqueString(UsbSend &send, UsbRecv &recv, uint8_t label[kLabelSize], uint16_t *rResult);

}  // namespace zyl
