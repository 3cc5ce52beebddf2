#pragma once
// Command packets: a 4-byte header (number, group, 16-bit little-endian
// parameter length) and the parameters. One builder per command; a builder
// whose arguments are refused returns a packet marked with 1006, which
// sendPacket reports without sending anything.

#include <cstdint>

#include "transport/result.h"
#include "transport/command_table.h"

namespace zyl {

class UsbSend;

inline constexpr uint32_t kPacketCapacity = 520;
inline constexpr uint32_t kMaxUniqueStringLength = 23;
inline constexpr uint32_t kMaxUniversalLength = 247;

struct Packet {
    uint32_t length = 0;   // bytes to write: 4 + parameter bytes
    uint16_t refused = 0;  // 1006 when the arguments were refused
    uint8_t bytes[kPacketCapacity] = {};
};

namespace packet {

// Commands without parameters (Get Status, Flash LED, ...).
Packet simple(Command id);

Packet print(uint16_t pageId, uint16_t copies, uint16_t printWidth, uint16_t printHeight, uint8_t mediaCode,
             uint8_t printMode, uint8_t cutMode);
Packet cancelPrintJob(uint8_t jobNumber);
Packet reset(uint8_t what);
Packet readToneCurve(uint8_t type);
Packet operationButton(uint8_t value);
Packet selfDiagnosis(uint8_t number, uint8_t firstArg, uint8_t secondArg);
Packet firmwareInfo(uint8_t component);
Packet update(uint8_t target, uint32_t startOffset, uint32_t length);
Packet getEepromItem(uint32_t itemIndex);
Packet getEepromAt(uint8_t address, uint8_t size);
// By item: the declared length is the item's size + 2, the data bytes are the
// caller's dataLength (low 8 bits) bytes.
Packet setEepromItem(uint32_t itemIndex, const uint8_t *data, uint32_t dataLength);
// By address: size n and n data bytes.
Packet setEepromAt(uint8_t address, uint8_t size, const uint8_t *data);
Packet setUniqueString(const uint8_t *text, uint32_t length);
Packet universal(const uint8_t *bytes, uint32_t length);
Packet usbFirmwareDownload(uint8_t subCommand, uint16_t startOffset, uint16_t length);
Packet maintenancePermission(uint32_t itemIndex);
Packet undefinedProbe();

}  // namespace packet

// Writes a built packet with the worker write (UsbSend::send). A refused
// packet fails with its code (1006) and nothing is written.
int sendPacket(UsbSend &send, const Packet &p, uint16_t *rResult);

}  // namespace zyl
