/*
 * Builds the byte packets of the printer's commands and hands them to the send worker. Each
 * builder takes the 4-byte header from the command's table row and appends its parameters through
 * the put helpers, which write at Packet::length and advance it. It then returns the packet by
 * value. A builder that rejects its arguments returns an empty packet with refused set, and
 * sendPacket reports that as the result code without writing anything.
 */
#include "transport/command_packets.h"

#include <cstring>

#include "transport/eeprom_items.h"
#include "transport/usb_send.h"
#include "transport/result.h"

namespace zyl {
namespace {

// Writes the header of a table command and returns a packet ready for its
// parameters; declaredLength is the header's parameter length field.
Packet headerWithLength(Command id, uint32_t declaredLength)
{
    // Only the low 16 bits of declaredLength fit the field, least significant byte first, so 25
    // gives bytes 0x19, 0x00.
    const CommandInfo &row = commandInfo(id);
    Packet p;
    p.bytes[0] = row.number;
    p.bytes[1] = row.group;
    p.bytes[2] = static_cast<uint8_t>(declaredLength & 0xFF);
    p.bytes[3] = static_cast<uint8_t>((declaredLength >> 8) & 0xFF);
    p.length = 4;
    return p;
}

// The header of a command whose parameter length is fixed by its table row.
Packet header(Command id)
{
    return headerWithLength(id, static_cast<uint32_t>(commandInfo(id).paramLength));
}

void put8(Packet &p, uint8_t v)
{
    p.bytes[p.length++] = v;
}

void put16(Packet &p, uint16_t v)
{
    // Little-endian: 0x1234 is written as 0x34 then 0x12, and put32 likewise writes its low half
    // first.
    put8(p, static_cast<uint8_t>(v & 0xFF));
    put8(p, static_cast<uint8_t>(v >> 8));
}

void put32(Packet &p, uint32_t v)
{
    put16(p, static_cast<uint16_t>(v & 0xFFFF));
    put16(p, static_cast<uint16_t>(v >> 16));
}

void putBytes(Packet &p, const uint8_t *data, uint32_t n)
{
    // A null data pointer writes n zero bytes instead, so length still grows by n and keeps
    // matching the declared length.
    if (n != 0 && data != nullptr)
        std::memcpy(p.bytes + p.length, data, n);
    else if (n != 0)
        std::memset(p.bytes + p.length, 0, n);
    p.length += n;
}

Packet refusedPacket()
{
    Packet p;
    // length stays 0, so the packet carries no bytes and only refused matters to sendPacket.
    p.refused = ZYLUSB_PARAMETER_ERROR;
    return p;
}

// A one-byte-parameter command.
Packet withByte(Command id, uint8_t value)
{
    Packet p = header(id);
    put8(p, value);
    return p;
}

// A command on an EEPROM area: its address and size follow the header, then
// dataLength bytes of data are declared for the caller to add.
Packet eepromArea(Command id, uint8_t address, uint8_t size, uint32_t dataLength)
{
    // Rows with -1 declare dataLength plus 2 for the address and size bytes, so setting a 23-byte
    // area declares 25.
    Packet p = commandInfo(id).paramLength >= 0 ? header(id) : headerWithLength(id, dataLength + 2u);
    put8(p, address);
    put8(p, size);
    return p;
}

}  // namespace

namespace packet {

Packet simple(Command id)
{
    return header(id);
}

Packet print(uint16_t pageId, uint16_t copies, uint16_t printWidth, uint16_t printHeight, uint8_t mediaCode,
             uint8_t printMode, uint8_t cutMode)
{
    Packet p = header(Command::CMD_PRINT);
    // Only the low byte of pageId goes out; the ten parameter bytes make a 14-byte packet.
    put8(p, static_cast<uint8_t>(pageId & 0xFF));
    put16(p, copies);
    put16(p, printWidth);
    put16(p, printHeight);
    put8(p, mediaCode);
    put8(p, printMode);
    put8(p, cutMode);
    return p;
}

Packet cancelPrintJob(uint8_t jobNumber)
{
    return withByte(Command::CMD_CANCEL_PRINT_JOB, jobNumber);
}
Packet reset(uint8_t what)
{
    return withByte(Command::CMD_RESET, what);
}
Packet readToneCurve(uint8_t type)
{
    return withByte(Command::CMD_READ_TONE_CURVE, type);
}
Packet operationButton(uint8_t value)
{
    return withByte(Command::CMD_OPERATION_BUTTON, value);
}
Packet firmwareInfo(uint8_t component)
{
    return withByte(Command::CMD_GET_FIRMWARE_INFO, component);
}

Packet selfDiagnosis(uint8_t number, uint8_t firstArg, uint8_t secondArg)
{
    Packet p = header(Command::CMD_SELF_DIAGNOSIS);
    put8(p, number);
    put8(p, firstArg);
    put8(p, secondArg);
    return p;
}

Packet update(uint8_t target, uint32_t startOffset, uint32_t length)
{
    Packet p = header(Command::CMD_UPDATE);
    put8(p, target);
    put32(p, startOffset);
    put32(p, length);
    return p;
}

Packet getEepromAt(uint8_t address, uint8_t size)
{
    return eepromArea(Command::CMD_GET_EEPROM, address, size, 0);
}

Packet getEepromItem(uint32_t itemIndex)
{
    const EepromItem *item = findEepromItem(itemIndex);
    if (item == nullptr) return refusedPacket();
    return getEepromAt(item->address, item->size);
}

Packet setEepromItem(uint32_t itemIndex, const uint8_t *data, uint32_t dataLength)
{
    const EepromItem *item = findEepromItem(itemIndex);
    if (item == nullptr) return refusedPacket();
    // Only the low 8 bits of dataLength count: 258 writes 2 bytes, while the declared length still
    // follows item->size.
    const uint32_t n = dataLength & 0xFF;
    Packet p = eepromArea(Command::CMD_SET_EEPROM, item->address, item->size, item->size);
    putBytes(p, data, n);
    return p;
}

Packet setEepromAt(uint8_t address, uint8_t size, const uint8_t *data)
{
    Packet p = eepromArea(Command::CMD_SET_EEPROM, address, size, size);
    // size is both the size byte and the count of data bytes copied from data.
    putBytes(p, data, size);
    return p;
}

Packet setUniqueString(const uint8_t *text, uint32_t length)
{
    // Accepts 1 to kMaxUniqueStringLength bytes; the declared length adds 1 for the count byte put
    // before the text, so 10 bytes declare 11.
    if (length == 0 || length > kMaxUniqueStringLength) return refusedPacket();
    Packet p = headerWithLength(Command::CMD_SET_UNIQUE_STRING, length + 1);
    put8(p, static_cast<uint8_t>(length));
    putBytes(p, text, length);
    return p;
}

Packet universal(const uint8_t *bytes, uint32_t length)
{
    if (length == 0 || length > kMaxUniversalLength) return refusedPacket();
    // Unlike the unique string, no count byte precedes the caller's bytes, so the declared length
    // equals length.
    Packet p = headerWithLength(Command::CMD_UNIVERSAL, length);
    putBytes(p, bytes, length);
    return p;
}

Packet usbFirmwareDownload(uint8_t subCommand, uint16_t startOffset, uint16_t length)
{
    Packet p = header(Command::CMD_USB_FIRMWARE_DOWNLOAD);
    put8(p, subCommand);
    put16(p, startOffset);
    put16(p, length);
    return p;
}

Packet maintenancePermission(uint32_t itemIndex)
{
    const EepromItem *item = findEepromItem(itemIndex);
    if (item == nullptr) return refusedPacket();
    return eepromArea(Command::CMD_MAINTENANCE_PERMISSION, item->address, item->size, 0);
}

Packet undefinedProbe()
{
    // Sent as these 16 raw bytes, with no header from the table; refused stays 0.
    static constexpr uint8_t kProbe[16] = {0x03, 0x00, 'Z', 'Y', 'L', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Packet p;
    putBytes(p, kProbe, sizeof(kProbe));
    return p;
}

}  // namespace packet

int sendPacket(UsbSend &send, const Packet &p, uint16_t *rResult)
{
    // A refused packet stores its code and returns 0 before the worker is touched.
    if (p.refused != 0) {
        setResult(rResult, p.refused);
        return 0;
    }
    return send.Send(p.bytes, p.length, nullptr, rResult);
}

}  // namespace zyl
