// Command packets: exact bytes of the documented examples, argument checks,
// and the label lookup that the send log uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_link.h"
#include "transport/link_state.h"
#include "log/command_labels.h"
#include "transport/command_packets.h"
#include "transport/eeprom_items.h"
#include "transport/usb_send.h"

namespace zyl {
namespace {

using test::Bytes;

// Copies only the first length bytes of the packet buffer, so bytes past the length never take
// part in a comparison.
Bytes bytesOf(const Packet &p)
{
    return Bytes(p.bytes, p.bytes + p.length);
}

struct PacketCase {
    const char *name;
    Packet packet;
    Bytes expected;
};

TEST(CommandPackets, BuildExactBytes)
{
    const uint8_t data254[254] = {};
    const uint8_t text23[23] = {'A'};
    const uint8_t universal[247] = {0x42};
    // Each packet starts with the command number and group, then a two-byte little-endian argument
    // length, then the arguments. usbFirmwareDownload(1, 0x1234, 0x0800) yields length 5 and
    // arguments 0x01, 0x34 0x12, 0x00 0x08. getEepromItem sends the item's address and size from
    // the EEPROM table, so item 5 becomes 0x20 0x08, as the lookup test below expects.
    const PacketCase cases[] = {
        {"get status", packet::simple(Command::CMD_GET_STATUS), {0x01, 0x00, 0x00, 0x00}},
        {"print page 0x0105",
         packet::print(0x0105, 2, 1844, 1240, 0, 1, 0),
         {0x01, 0x40, 0x0A, 0x00, 0x05, 0x02, 0x00, 0x34, 0x07, 0xD8, 0x04, 0x00, 0x01, 0x00}},
        {"update tone curve 2",
         packet::update(4, 0, 1536),
         {0x04, 0xC0, 0x09, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00}},
        {"cancel job 7", packet::cancelPrintJob(7), {0x02, 0x40, 0x01, 0x00, 0x07}},
        {"reset 3", packet::reset(3), {0x04, 0x40, 0x01, 0x00, 0x03}},
        {"read tone curve 1", packet::readToneCurve(1), {0x05, 0x40, 0x01, 0x00, 0x01}},
        {"self diagnosis", packet::selfDiagnosis(2, 3, 4), {0x01, 0xC0, 0x03, 0x00, 0x02, 0x03, 0x04}},
        {"firmware info 7", packet::firmwareInfo(7), {0x03, 0xC0, 0x01, 0x00, 0x07}},
        {"get eeprom item 5", packet::getEepromItem(5), {0x05, 0xC0, 0x02, 0x00, 0x20, 0x08}},
        {"get eeprom item 75", packet::getEepromItem(75), {0x05, 0xC0, 0x02, 0x00, 0x88, 0x01}},
        {"permission item 64", packet::maintenancePermission(64), {0x02, 0x80, 0x02, 0x00, 0xF4, 0x04}},
        {"usb download",
         packet::usbFirmwareDownload(1, 0x1234, 0x0800),
         {0x01, 0x80, 0x05, 0x00, 0x01, 0x34, 0x12, 0x00, 0x08}},
        {"probe", packet::undefinedProbe(), {0x03, 0x00, 0x5A, 0x59, 0x4C, 0x46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // EXPECT rather than ASSERT, so every mismatching row is reported, named by its first field.
    for (const PacketCase &c : cases) EXPECT_EQ(bytesOf(c.packet), c.expected) << c.name;

    // Lengths and high length bytes of the variable-length commands.
    const Packet set254 = packet::setEepromAt(0x10, 254, data254);
    // With 254 data bytes, the packet is 260 long (4 header bytes, 2 argument bytes, 254 data),
    // and the length field reads 0x00 0x01 = 256 = 254 + 2.
    EXPECT_EQ(set254.length, 260u);
    EXPECT_EQ(set254.bytes[2], 0x00);
    EXPECT_EQ(set254.bytes[3], 0x01);
    const uint8_t data255[255] = {};
    const Packet set255 = packet::setEepromAt(0x10, 255, data255);
    // With one byte more, the length field becomes 0x01 0x01 = 257, so the high byte carries the
    // overflow of 2 + 255.
    EXPECT_EQ(set255.length, 261u);
    EXPECT_EQ(set255.bytes[2], 0x01);
    EXPECT_EQ(set255.bytes[3], 0x01);

    const Packet unique = packet::setUniqueString(text23, 23);
    // 23 text bytes give 28 = 4 header bytes + 1 count byte + 23. The length field is 24 and the
    // count byte at offset 4 is 23.
    EXPECT_EQ(unique.length, 28u);
    EXPECT_EQ(unique.bytes[2], 24);
    EXPECT_EQ(unique.bytes[4], 23);
    EXPECT_EQ(unique.bytes[5], 'A');

    const Packet uni = packet::universal(universal, 247);
    // 247 bytes, the largest accepted, give 251 = 4 + 247, with command 0xFF in group 0xC0.
    EXPECT_EQ(uni.length, 251u);
    EXPECT_EQ(uni.bytes[0], 0xFF);
    EXPECT_EQ(uni.bytes[1], 0xC0);
    EXPECT_EQ(uni.bytes[2], 247);
    EXPECT_EQ(uni.bytes[4], 0x42);
}

TEST(CommandPackets, SetEepromByItemKeepsDeclaredLengthAndCallersData)
{
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    const Packet p = packet::setEepromItem(33, data, 5);  // item 33: 0x82, 4 bytes
    // Item 33's declared size of 4 sets both the size byte and the length field of 6, yet all five
    // caller bytes follow the header.
    EXPECT_EQ(bytesOf(p), (Bytes{0x06, 0xC0, 0x06, 0x00, 0x82, 0x04, 1, 2, 3, 4, 5}));
    const uint8_t many[255] = {};
    // A data length of 0x1FF is cut to its low eight bits, 255, so the packet holds 6 header and
    // argument bytes plus 255.
    EXPECT_EQ(packet::setEepromItem(0, many, 0x1FF).length, 6u + 255u);  // 8-bit data length
}

TEST(CommandPackets, RefusedArgumentsAreNeverSent)
{
    const uint8_t bytes[300] = {};
    struct Refused {
        const char *name;
        Packet packet;
    };
    // Each refused argument lies just past an accepted edge: unique string 1 to 23 bytes,
    // universal 1 to 247 bytes, EEPROM items up to 75.
    const Refused cases[] = {
        {"unique string 0", packet::setUniqueString(bytes, 0)},
        {"unique string 24", packet::setUniqueString(bytes, 24)},
        {"universal 0", packet::universal(bytes, 0)},
        {"universal 248", packet::universal(bytes, 248)},
        {"get eeprom item 76", packet::getEepromItem(76)},
        {"set eeprom item 76", packet::setEepromItem(76, bytes, 1)},
        {"permission item 76", packet::maintenancePermission(76)},
    };
    LinkState state;
    UsbSend send(state);
    for (const Refused &c : cases) {
        // Cleared per case, so an empty writes list proves that this refused packet in particular
        // reached no transfer.
        test::link().clear();
        uint16_t code = 0;
        EXPECT_EQ(sendPacket(send, c.packet, &code), 0) << c.name;
        // Refusal reports 1006, distinct from the 2600 of a failed transfer below.
        EXPECT_EQ(code, 1006) << c.name;
        EXPECT_TRUE(test::link().writes.empty()) << c.name;
    }
}

TEST(CommandPackets, SendWritesThePacketAndReportsTransferFailure)
{
    LinkState state;
    UsbSend send(state);
    test::link().clear();
    EXPECT_EQ(sendPacket(send, packet::simple(Command::CMD_FLASH_LED), nullptr), 1);
    ASSERT_EQ(test::link().writes.size(), 1u);
    EXPECT_EQ(test::link().writes[0], (Bytes{0x03, 0x40, 0x00, 0x00}));

    // The scripted Send then fails with 2600, which sendPacket passes on through its result
    // pointer.
    test::link().failWrites = true;
    uint16_t code = 0;
    EXPECT_EQ(sendPacket(send, packet::simple(Command::CMD_FLASH_LED), &code), 0);
    EXPECT_EQ(code, 2600);
}

TEST(CommandTable, LabelsComeFromThePacketsFirstTwoBytes)
{
    struct LabelCase {
        uint8_t number, group;
        std::string label;
    };
    // The lookup needs both bytes: number 0x01 gives different labels in groups 0x00 and 0x40, and
    // an unknown pair gives an empty string. Labels are compared verbatim, spelling included.
    const LabelCase cases[] = {
        {0x01, 0x00, "Get Status Command"},
        {0x01, 0x40, "Print Command"},
        {0x02, 0xC0, "Batch Self-diagnosis Result acquisition Command"},
        {0x07, 0xC0, "Set Printer Unique String Commnad"},
        {0x03, 0x80, "Get Printer Unique String Commnad"},
        {0xFF, 0xC0, "Universal Command"},
        {0x09, 0x40, ""},
        {0xFF, 0x00, ""},
    };
    for (const LabelCase &c : cases) EXPECT_EQ(commandLabel(c.number, c.group), c.label);

    const Packet probe = packet::undefinedProbe();
    // The probe's first two bytes are 0x03 0x00, which the table labels like any other command.
    EXPECT_EQ(commandLabel(probe.bytes[0], probe.bytes[1]), "Get Model Name Command");

    // Every command of the table has a label of its own.
    for (const CommandInfo &row : kCommands) {
        // ASSERT stops the loop before a null label would be turned into a std::string.
        ASSERT_NE(row.label, nullptr);
        EXPECT_NE(std::string(row.label), "") << int(row.number) << "/" << int(row.group);
    }
}

TEST(EepromItems, LookupUsesTheLowEightBitsAndRefusesUnknownItems)
{
    struct ItemCase {
        uint32_t index;
        bool found;
        uint8_t address, size;
    };
    // Indices are looked up by their low eight bits, so 256 + 5 finds item 5 (0x20, 8 bytes),
    // while 76 and 255 have no entry.
    const ItemCase cases[] = {
        {0, true, 0x00, 16}, {6, true, 0x28, 23}, {21, true, 0x5D, 1},      {25, true, 0x6C, 4}, {48, true, 0xBE, 1},
        {49, true, 0xC9, 1}, {55, true, 0xD0, 4}, {64, true, 0xF4, 4},      {69, true, 0x46, 2}, {75, true, 0x88, 1},
        {76, false, 0, 0},   {255, false, 0, 0},  {256 + 5, true, 0x20, 8},
    };
    for (const ItemCase &c : cases) {
        const EepromItem *item = findEepromItem(c.index);
        ASSERT_EQ(item != nullptr, c.found) << c.index;
        // A missing item has no fields to compare.
        if (item == nullptr) continue;
        EXPECT_EQ(item->address, c.address) << c.index;
        EXPECT_EQ(item->size, c.size) << c.index;
    }
}

}  // namespace
}  // namespace zyl
