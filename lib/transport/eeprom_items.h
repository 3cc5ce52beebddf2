#pragma once
// The EEPROM item table: item index -> EEPROM address and size in bytes.
// The maintenance EEPROM functions and the permission command address the
// printer's EEPROM through it.

#include <cstdint>

namespace zyl {

struct EepromItem {
    uint8_t index;
    uint8_t address;
    uint8_t size;
};

inline constexpr EepromItem kEepromItems[] = {
    {0, 0x00, 16}, {1, 0x10, 2},  {2, 0x12, 2},  {3, 0x14, 2},  {4, 0x16, 2},  {5, 0x20, 8},  {6, 0x28, 23},
    {7, 0x3F, 1},  {8, 0x40, 1},  {9, 0x50, 1},  {10, 0x51, 1}, {11, 0x52, 2}, {12, 0x54, 1}, {13, 0x55, 1},
    {14, 0x56, 1}, {15, 0x57, 1}, {16, 0x58, 1}, {17, 0x59, 1}, {18, 0x5A, 1}, {19, 0x5B, 1}, {20, 0x5C, 1},
    {21, 0x5D, 1}, {22, 0x60, 4}, {23, 0x64, 4}, {24, 0x68, 4}, {25, 0x6C, 4}, {26, 0x70, 1}, {27, 0x71, 1},
    {28, 0x72, 1}, {29, 0x73, 1}, {30, 0x74, 1}, {31, 0x75, 1}, {32, 0x80, 2}, {33, 0x82, 4}, {34, 0xB0, 1},
    {35, 0xB1, 1}, {36, 0xB2, 1}, {37, 0xB3, 1}, {38, 0xB4, 1}, {39, 0xB5, 1}, {40, 0xB6, 1}, {41, 0xB7, 1},
    {42, 0xB8, 1}, {43, 0xB9, 1}, {44, 0xBA, 1}, {45, 0xBB, 1}, {46, 0xBC, 1}, {47, 0xBD, 1}, {48, 0xBE, 1},
    {49, 0xC9, 1}, {50, 0xCA, 1}, {51, 0xCB, 1}, {52, 0xCC, 1}, {53, 0xCD, 1}, {54, 0xCE, 1}, {55, 0xD0, 4},
    {56, 0xD4, 4}, {57, 0xD8, 4}, {58, 0xDC, 4}, {59, 0xE0, 4}, {60, 0xE4, 4}, {61, 0xE8, 4}, {62, 0xEC, 4},
    {63, 0xF0, 4}, {64, 0xF4, 4}, {65, 0x5E, 1}, {66, 0x42, 1}, {67, 0x43, 1}, {68, 0x45, 1}, {69, 0x46, 2},
    {70, 0x41, 1}, {71, 0x48, 1}, {72, 0x49, 1}, {73, 0x4A, 1}, {74, 0x4B, 1}, {75, 0x88, 1},
};

inline constexpr unsigned kEepromItemCount = sizeof(kEepromItems) / sizeof(kEepromItems[0]);
static_assert(kEepromItemCount == 76, "76 EEPROM items");

// The item with the given index (low 8 bits), or null when there is none.
const EepromItem *findEepromItem(uint32_t index);

}  // namespace zyl
